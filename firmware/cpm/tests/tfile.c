/* TFILE d:NAME.TYP N: a file of N records written sequentially over as many
 * extents as it takes, read back, then random access around it. Prints one
 * line per step for the tests to compare. Records that start a directory
 * entry are multiples of 128 * (EXM + 1), EXM from the drive's DPB. */
#include "tlib.h"

static fcb_t f;
static unsigned char rec[128];
static char arg[20];

/* Random read of record r (r2 as given): " r=code:number". */
static void rread(unsigned int r, unsigned char r2) {
  unsigned char code;
  setrec(&f, r, r2);
  rec[0] = rec[1] = 0xEE;
  code = BD(33, &f);
  putch(' ');
  hex4(r);
  putch('=');
  hex2(code);
  if (code == 0) {
    putch(':');
    hex4(filled(rec));
  }
}

static unsigned char rwrite(unsigned int r, unsigned int contents, unsigned char fn) {
  fill(rec, contents);
  setrec(&f, r, 0);
  return BD(fn, &f);
}

/* Reads the file from the start, sequentially: how many records carry
 * their own number, then the result that ended the reading. */
static void verify(unsigned int n) {
  unsigned int good = 0, i;
  unsigned char code = 0;
  f.ex = f.s2 = 0;
  showdir("open", BD(15, &f));
  f.cr = 0;
  for (i = 0; i < n; ++i) {
    code = BD(20, &f);
    if (code) break;
    if (filled(rec) == i) ++good;
  }
  say(" good=");
  dec(good);
  show("end", BD(20, &f));
  bdos(36, (unsigned int)&f);
  say(" next=");
  hex2(f.r2);
  hex4(getrec(&f));
  nl();
}

static void size(void) {
  bdos(35, (unsigned int)&f);
  say(" size=");
  hex2(f.r2);
  hex4(getrec(&f));
}

void main(void) {
  unsigned int n, i, entry, written = 0;
  unsigned char code = 0;
  word(0, arg);
  fcbname(&f, arg);
  word(1, arg);
  n = number(arg);
  bdos(26, (unsigned int)rec);
  if (f.dr) bdos(14, f.dr - 1);
  entry = 128 * (((const unsigned char*)bdos(31, 0))[4] + 1);

  bdos(19, (unsigned int)&f);
  showdir("make", BD(22, &f));
  for (i = 0; i < n; ++i) {
    fill(rec, i);
    code = BD(21, &f);
    if (code) break;
    ++written;
  }
  say(" written=");
  dec(written);
  show("last", code);
  showdir("close", BD(16, &f));
  size();
  nl();

  say("seq");
  verify(n);

  say("rand");
  rread(0, 0);
  rread(127, 0);
  rread(128, 0);
  rread(n - 1, 0);
  rread(n, 0);
  rread(n + 1024, 0);
  rread(0, 1);
  nl();

  /* A random read leaves the FCB at that record: the sequential read that
   * follows reads it again, the next one the record after it. */
  say("mix");
  rread(n - 50, 0);
  BD(20, &f);
  putch(' ');
  hex4(filled(rec));
  BD(20, &f);
  putch(' ');
  hex4(filled(rec));
  /* A sequential write after a random write writes the same record again. */
  show("w", rwrite(10, 60000u, 34));
  fill(rec, 10);
  show("w", BD(21, &f));
  fill(rec, 11);
  show("w", BD(21, &f));
  showdir("close", BD(16, &f));
  nl();
  say("mixseq");
  verify(n);

  /* Past the end: record 5 of an entry after one never written. The
   * directory knows the new size once the extent is closed. */
  say("sparse");
  i = (n / entry + 2) * entry + 5;
  show("w", rwrite(i, i, 34));
  rread(i, 0);
  rread(i - entry, 0);
  fill(rec, 5);
  setrec(&f, 5, 1);
  show("w6", BD(34, &f));
  showdir("close", BD(16, &f));
  size();
  nl();

  /* Write random with zero fill: the records of the new block before the
   * one written read as zeros; without it they keep what the disk held. */
  i = (n / entry + 4) * entry;
  say("zero");
  show("w", rwrite(i + 2, i + 2, 40));
  setrec(&f, i + 1, 0);
  show("r", BD(33, &f));
  show("b", rec[0] | rec[77]);
  i += entry;
  show("w", rwrite(i + 2, i + 2, 34));
  setrec(&f, i + 1, 0);
  show("r", BD(33, &f));
  show("b", rec[0] & rec[77]);
  showdir("close", BD(16, &f));
  size();
  nl();
}
