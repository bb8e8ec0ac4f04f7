/* TFULL DIR | DISK [d]: drive d (B if not given) runs out of directory
 * entries or of blocks. */
#include "tlib.h"

static fcb_t f, big;
static unsigned char rec[128];
static char arg[12];

static char drive[8];

static void named(unsigned int n) {
  fcbname(&f, "B:F000.DAT");
  f.dr = drive[0] - 'A' + 1;
  f.name[1] = '0' + n / 100;
  f.name[2] = '0' + n / 10 % 10;
  f.name[3] = '0' + n % 10;
}

/* Writes up to limit records to BIG, stopping at a failed write: how many
 * went, and the last code. */
static void fillbig(unsigned int limit) {
  unsigned int n = 0;
  unsigned char code = 0;
  while (n < limit) {
    fill(rec, n);
    code = BD(21, &big);
    if (code) break;
    ++n;
  }
  say(" written=");
  dec(n);
  show("code", code);
}

void main(void) {
  unsigned int n;
  word(0, arg);
  bdos(26, (unsigned int)rec);
  word(1, drive);
  if (!drive[0]) drive[0] = 'B';
  fcbname(&big, "B:BIG.DAT");
  big.dr = drive[0] - 'A' + 1;
  BD(19, &big);
  if (arg[2] == 'R') {
    for (n = 0; n < 1000; ++n) {
      named(n);
      if (BD(22, &f) == 0xFF) break;
    }
    say("made=");
    dec(n);
    named(n - 1);
    show("era", BD(19, &f));
    showdir("make", BD(22, &big));
    fillbig(5000);
    setrec(&big, 9000, 0);
    show("rand", BD(34, &big));
    showdir("close", BD(16, &big));
    fcbname(&f, "B:F*.DAT");
    f.dr = big.dr;
    show("era", BD(19, &f));
    nl();
  } else {
    showdir("make", BD(22, &big));
    fillbig(0xFFFF);
    showdir("close", BD(16, &big));
    bdos(35, (unsigned int)&big);
    say(" size=");
    hex4(getrec(&big));
    setrec(&big, 7000, 0);
    show("rand", BD(34, &big));
    nl();
    /* The blocks of a deleted file are free again. */
    show("era", BD(19, &big));
    big.ex = big.s2 = big.cr = 0;
    showdir("make", BD(22, &big));
    fillbig(100);
    showdir("close", BD(16, &big));
    nl();
  }
}
