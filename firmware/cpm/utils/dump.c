/* DUMP: a file in hexadecimal and as text, 16 bytes a line.
 *
 *   DUMP [du:]name.typ
 *
 * Each line: the offset in the file (6 hex digits), the bytes, and the same
 * bytes as characters ('.' for those that do not print). A key stops it. */
#include "cpm.h"

static spec_t filespec;
static fcb_t f;

void main(void) {
  const char* p = tail();
  unsigned long offset = 0;
  unsigned char user = currentUser();
  unsigned char i, j;

  p = parseSpec(p, &filespec);
  if (!p || !filespec.hasName || filespec.wild || *skipBlanks(p)) {
    putstr("Usage: DUMP [du:]name.typ\r\n");
    return;
  }
  specFcb(&filespec, &f);
  useUser(&filespec);
  if (bdos(F_OPEN, (unsigned int)&f) == 0xFF) {
    putname(filespec.name);
    putstr(" not found\r\n");
    setUser(user);
    return;
  }
  bdos(F_DMAOFF, 0x80);
  while (!bdos(F_READ, (unsigned int)&f)) {
    for (i = 0; i < 128; i += 16) {
      const unsigned char* line = DEFDMA + i;
      puthex2((unsigned char)(offset >> 16));
      puthex4((unsigned int)offset);
      putch(' ');
      for (j = 0; j < 16; ++j) {
        putch(' ');
        puthex2(line[j]);
      }
      putstr("  ");
      for (j = 0; j < 16; ++j) putch(line[j] >= 0x20 && line[j] < 0x7F ? (char)line[j] : '.');
      crlf();
      offset += 16;
    }
    if (keyPressed()) break;
  }
  setUser(user);
}
