/* TBIG d:NAME.TYP: the last record a file can have, 65535 (r2 = 0), written
 * randomly into an empty file; then what the sequential functions and
 * functions 35 and 36 make of a file of 65536 records. */
#include "tlib.h"

static fcb_t f;
static unsigned char rec[128];
static char arg[20];

static void where(const char* label) {
  bdos(36, (unsigned int)&f);
  putch(' ');
  say(label);
  putch('=');
  hex2(f.r2);
  hex4(getrec(&f));
}

static void size(void) {
  bdos(35, (unsigned int)&f);
  say(" size=");
  hex2(f.r2);
  hex4(getrec(&f));
}

void main(void) {
  word(0, arg);
  fcbname(&f, arg);
  bdos(26, (unsigned int)rec);
  BD(19, &f);
  showdir("make", BD(22, &f));
  fill(rec, 0xFFFF);
  setrec(&f, 0xFFFF, 0);
  show("w", BD(34, &f));
  where("at");
  show("seqw", BD(21, &f));
  where("at");
  show("seqw", BD(21, &f));
  showdir("close", BD(16, &f));
  size();
  nl();
  setrec(&f, 0xFFFF, 0);
  show("r", BD(33, &f));
  show("seqr", BD(20, &f));
  putch(':');
  hex4(filled(rec));
  show("seqr", BD(20, &f));
  setrec(&f, 0, 1);
  show("r", BD(33, &f));
  nl();
}
