/* TXFORM d:IN d:OUT: OUT = IN with its letters turned by 13 places (rot13),
 * read and written record by record with functions 20 and 21. */
#include "tlib.h"

static fcb_t in, out;
static unsigned char rec[128];
static char arg[20];

void main(void) {
  unsigned int n = 0;
  unsigned char i, code;
  word(0, arg);
  fcbname(&in, arg);
  word(1, arg);
  fcbname(&out, arg);
  bdos(26, (unsigned int)rec);
  showdir("open", BD(15, &in));
  BD(19, &out);
  showdir("make", BD(22, &out));
  while ((code = BD(20, &in)) == 0) {
    for (i = 0; i < 128; ++i) {
      unsigned char c = rec[i], l = c | 0x20;
      if (l >= 'a' && l <= 'z') rec[i] = (l <= 'm') ? c + 13 : c - 13;
    }
    if (BD(21, &out)) break;
    ++n;
  }
  show("end", code);
  showdir("close", BD(16, &out));
  say(" records=");
  dec(n);
  nl();
}
