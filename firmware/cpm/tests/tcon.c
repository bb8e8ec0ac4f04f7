/* TCON: the console functions. Prints a prompt before each input so the
 * test knows when to type. TCON LOOP prints 150 numbered lines instead, for
 * ^S while output runs; TCON DEV uses list, punch and reader. */
#include "tlib.h"

static unsigned char buf[42];
static char arg[8];

static void line(unsigned char capacity) {
  unsigned char i;
  buf[0] = capacity;
  bdos(10, (unsigned int)buf);
  say("\r\n=");
  hex2(buf[1]);
  putch(':');
  for (i = 0; i < buf[1]; ++i) hex2(buf[2 + i]);
  nl();
}

void main(void) {
  unsigned char c;
  word(0, arg);
  if (arg[0] == 'L') {
    for (c = 1; c <= 150; ++c) {
      say("LINE ");
      dec(c);
      nl();
    }
    say("DONE");
    nl();
    return;
  }
  if (arg[0] == 'D') {
    bdos(5, 'L');
    bdos(5, '\t');
    bdos(4, 'P');
    show("rdr", BD(3, 0));
    nl();
    return;
  }
  say("V=");
  hex4(bdos(12, 0));
  nl();
  say("T:a");
  putch('\t');
  putch('b');
  nl();
  bdos(9, (unsigned int)"x\ty$");
  nl();
  bdos(8, 0x94);
  show("io", BD(7, 0));
  bdos(8, 0);
  nl();
  for (;;) {
    say("L>");
    line(40);
    if (buf[1] == 1 && buf[2] == '.') break;
  }
  say("S>");
  line(3);
  say("C>");
  for (c = 0; c < 3; ++c) hex2(BD(1, 0));
  nl();
  say("K>");
  show("st", BD(11, 0));
  while (BD(11, 0) == 0) {
  }
  show("st", BD(11, 0));
  show("in", BD(1, 0));
  nl();
  say("D>");
  show("d", BD(6, 0xFF));
  while ((c = BD(6, 0xFF)) == 0) {
  }
  show("d", c);
  putch(' ');
  bdos(6, 'X');
  bdos(6, '\t');
  bdos(6, 'Y');
  nl();
  say("E>");
  line(40);
  say("NOBOOT");
  nl();
}
