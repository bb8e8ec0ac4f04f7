/* TSUB N: what the CCP does with a batch file, on B:$$$.SUB: N records are
 * written, then taken from the end one at a time: open, read the last record
 * (cr = rc - 1), write the FCB back one record shorter with close, and
 * delete the file once it is empty. */
#include "tlib.h"

static fcb_t f;
static unsigned char rec[128];
static char arg[8];

void main(void) {
  unsigned char n, i, rc;
  word(0, arg);
  n = number(arg);
  bdos(26, (unsigned int)rec);
  fcbname(&f, "B:$$$.SUB");
  BD(19, &f);
  showdir("make", BD(22, &f));
  for (i = 0; i < n; ++i) {
    fill(rec, i);
    BD(21, &f);
  }
  showdir("close", BD(16, &f));
  nl();
  for (i = 0; i <= n; ++i) {
    fcbname(&f, "B:$$$.SUB");
    showdir("open", BD(15, &f));
    if (f.rc == 0 || f.name[0] == 0xFF) break;
    rc = f.rc - 1;
    f.cr = rc;
    show("rc", f.rc);
    show("r", BD(20, &f));
    putch(':');
    hex4(filled(rec));
    f.rc = rc;
    f.s2 &= 0x7F;
    showdir("close", BD(16, &f));
    if (rc == 0) show("era", BD(19, &f));
    nl();
  }
  nl();
}
