/* ARGS: a test program, not on the system disk. It prints what the CCP set
 * up for it: the default FCBs and the command tail, page zero 0x5C-0xFF as
 * hex lines "005C: xx xx ...", 16 bytes a line, then "ARGS END". Tests load
 * it, run it and read the lines. */
#include "cpm.h"

void main(void) {
  unsigned char copy[0x100 - 0x5C];
  const unsigned char* from = (const unsigned char*)0x5C;
  unsigned char i;
  /* A copy first: console output must not disturb what is shown. */
  for (i = 0; i < sizeof copy; ++i) copy[i] = from[i];
  for (i = 0; i < sizeof copy; ++i) {
    if (i % 16 == 0) {
      if (i) crlf();
      puthex4(0x5C + i);
      putch(':');
    }
    putch(' ');
    puthex2(copy[i]);
  }
  putstr("\r\nARGS END\r\n");
}
