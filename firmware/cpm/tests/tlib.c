/*
 * Shared helpers for the BDOS tests: bdos calls the entry at address 5, the print routines turn
 * results into the hex and decimal text the tests compare, fcbname and setrec/getrec build FCBs,
 * fill and filled mark each record with its own number, and word and number read the command tail
 * at 0x80.
 */
#include "tlib.h"

// Naked with stack arguments: past the 2-byte return address come fn (one byte) and de, loaded
// into C and DE; IX and IY are saved around the call, and HL as the BDOS left it is the result.
unsigned int bdos(unsigned char fn, unsigned int de) __sdcccall(0) __naked {
  (void)fn;
  (void)de;
  // clang-format off
  __asm
    ld hl,#2
    add hl,sp
    ld c,(hl)
    inc hl
    ld e,(hl)
    inc hl
    ld d,(hl)
    push ix
    push iy
    call 5
    pop iy
    pop ix
    ret
  __endasm;
  // clang-format on
}

void putch(char c) { bdos(2, (unsigned char)c); }

void say(const char* s) {
  while (*s) putch(*s++);
}

void nl(void) { say("\r\n"); }

void hex2(unsigned char v) {
  static const char digits[] = "0123456789ABCDEF";
  putch(digits[v >> 4]);
  putch(digits[v & 15]);
}

void hex4(unsigned int v) {
  hex2(v >> 8);
  hex2(v & 0xFF);
}

// Digits are stored lowest first and printed in reverse; 6 bytes hold the 5 digits of 65535. For
// 120: t gets '0','2','1', printed as 1, 2, 0.
void dec(unsigned int v) {
  char t[6];
  unsigned char n = 0;
  do {
    t[n++] = '0' + v % 10;
    v /= 10;
  } while (v);
  while (n) putch(t[--n]);
}

void show(const char* label, unsigned char v) {
  putch(' ');
  say(label);
  putch('=');
  hex2(v);
}

void showdir(const char* label, unsigned char v) {
  if (v > 3) {
    show(label, v);
    return;
  }
  putch(' ');
  say(label);
  say("=ok");
}

void fcbname(fcb_t* f, const char* filespec) {
  unsigned char* p = (unsigned char*)f;
  unsigned char i;
  for (i = 0; i < 36; ++i) p[i] = 0;
  for (i = 0; i < 11; ++i) f->name[i] = ' ';
  // A drive prefix gives 1 for A:, 2 for B:, or keeps '?'; without one dr stays 0.
  if (filespec[0] && filespec[1] == ':') {
    f->dr = filespec[0] == '?' ? '?' : filespec[0] - 'A' + 1;
    filespec += 2;
  }
  for (i = 0; i < 8 && *filespec && *filespec != '.'; ++filespec) {
    if (*filespec == '*') {
      while (i < 8) f->name[i++] = '?';
    } else {
      f->name[i++] = *filespec;
    }
  }
  while (*filespec && *filespec != '.') ++filespec;
  if (*filespec == '.') ++filespec;
  for (i = 8; i < 11 && *filespec; ++filespec) {
    if (*filespec == '*') {
      while (i < 11) f->name[i++] = '?';
    } else {
      f->name[i++] = *filespec;
    }
  }
}

void setrec(fcb_t* f, unsigned int rec, unsigned char r2) {
  f->r0 = rec & 0xFF;
  f->r1 = rec >> 8;
  f->r2 = r2;
}

unsigned int getrec(fcb_t* f) { return f->r0 | (f->r1 << 8); }

void fill(unsigned char* p, unsigned int rec) {
  unsigned char i;
  p[0] = rec & 0xFF;
  p[1] = rec >> 8;
  // For rec 1: bytes 01 00, then p[2] = 5, p[3] = 6, each byte rec * 3 + i truncated to 8 bits.
  for (i = 2; i < 128; ++i) p[i] = (unsigned char)(rec * 3 + i);
}

unsigned int filled(const unsigned char* p) {
  unsigned int rec = p[0] | (p[1] << 8);
  unsigned char i;
  for (i = 2; i < 128; ++i)
    if (p[i] != (unsigned char)(rec * 3 + i)) return 0xFFFF;
  return rec;
}

void word(unsigned char n, char* out) {
  // The tail's length is at 0x80 and its text from 0x81; words are split by spaces only, and out
  // gets no length check.
  const char* t = (const char*)0x81;
  unsigned char left = *(const unsigned char*)0x80;
  for (;;) {
    while (left && *t == ' ') {
      ++t;
      --left;
    }
    if (!left) break;
    if (n == 0) {
      while (left && *t != ' ') {
        *out++ = *t++;
        --left;
      }
      break;
    }
    while (left && *t != ' ') {
      ++t;
      --left;
    }
    --n;
  }
  *out = 0;
}

unsigned int number(const char* s) {
  unsigned int v = 0;
  while (*s >= '0' && *s <= '9') v = v * 10 + (*s++ - '0');
  return v;
}
