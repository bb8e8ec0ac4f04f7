/* Console output and file names for the CP/M utilities. */
#include "cpm.h"

/* Holds the command tail as a C string, so later use of the DMA buffer at 0x80 cannot overwrite
   it. */
static char tailBuf[128];

char* tail(void) {
  /* TAIL[0] is the length byte; capping it at 127 keeps the terminating 0 inside tailBuf's 128
     bytes. */
  unsigned char n = (unsigned char)TAIL[0];
  unsigned char i;
  if (n > 127) n = 127;
  for (i = 0; i < n; ++i) tailBuf[i] = TAIL[1 + i];
  tailBuf[n] = 0;
  return tailBuf;
}

const char* skipBlanks(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

static unsigned char isDelimiter(char c) {
  /* Any control character or blank, NUL included, ends a field, so parsing also stops at the end
     of the string. */
  if ((unsigned char)c <= ' ') return 1;
  switch (c) {
    case '.':
    case ':':
    case '=':
    case ';':
    case '<':
    case '>':
    case ',':
    case '[':
    case ']':
    case '|': return 1;
  }
  return 0;
}

/* One field of the name: up to width characters into out. */
static const char* field(const char* p, unsigned char* out, unsigned char width, spec_t* s) {
  unsigned char i = 0;
  while (!isDelimiter(*p)) {
    if (*p == '*') {
      while (i < width) out[i++] = '?';
      s->wild = 1;
    } else {
      if (i == width) return 0;
      if (*p == '?') s->wild = 1;
      out[i++] = (unsigned char)*p;
    }
    ++p;
    s->hasName = 1;
  }
  return p;
}

const char* parseSpec(const char* p, spec_t* s) {
  const char* q;
  unsigned char i;
  s->drive = 0;
  s->user = 0xFF;
  s->hasName = 0;
  s->wild = 0;
  for (i = 0; i < 11; ++i) s->name[i] = ' ';
  p = skipBlanks(p);
  /* A prefix ends with ':' before any other delimiter. */
  for (q = p; !isDelimiter(*q); ++q) {
  }
  if (*q == ':') {
    if (*p >= 'A' && *p <= 'P') s->drive = (unsigned char)(*p++ - 'A' + 1);
    if (p != q) {
      unsigned char u = 0;
      for (; p != q; ++p) {
        if (*p < '0' || *p > '9') return 0;
        u = (unsigned char)(u * 10 + (*p - '0'));
        /* Checking after each digit keeps u small; "16" is refused at its second digit. */
        if (u > 15) return 0;
      }
      s->user = u;
    }
    ++p;
  }
  p = field(p, s->name, 8, s);
  if (!p) return 0;
  if (*p == '.') {
    p = field(p + 1, s->name + 8, 3, s);
    if (!p) return 0;
    /* A '.' alone counts as a name even with an empty type. */
    s->hasName = 1;
  }
  if (*p == ':') return 0;
  return p;
}

void specFcb(const spec_t* s, fcb_t* f) {
  unsigned char* b = (unsigned char*)f;
  unsigned char i;
  for (i = 0; i < sizeof(fcb_t); ++i) b[i] = 0;
  f->dr = s->drive;
  for (i = 0; i < 11; ++i) f->name[i] = s->name[i];
}

/* Function 32 with 0xFF returns the current user; any other value sets it. */
unsigned char currentUser(void) { return bdos(F_USERNUM, 0xFF); }

void setUser(unsigned char u) { bdos(F_USERNUM, u); }

void useUser(const spec_t* s) {
  if (s->user != 0xFF) setUser(s->user);
}

void putch(char c) { bdos(C_WRITE, (unsigned char)c); }

void putstr(const char* s) {
  while (*s) putch(*s++);
}

void crlf(void) { putstr("\r\n"); }

/* Digits come out least significant first and print reversed; putdecw(42, 5) prints three blanks
   and then "42". */
void putdecw(unsigned long n, unsigned char width) {
  char digits[10];
  unsigned char i = 0;
  do {
    digits[i++] = (char)('0' + (unsigned char)(n % 10));
    n /= 10;
  } while (n);
  while (width > i) {
    putch(' ');
    --width;
  }
  while (i) putch(digits[--i]);
}

void putdec(unsigned long n) { putdecw(n, 0); }

void puthex2(unsigned char b) {
  static const char hex[] = "0123456789ABCDEF";
  putch(hex[b >> 4]);
  putch(hex[b & 15]);
}

void puthex4(unsigned int w) {
  puthex2((unsigned char)(w >> 8));
  puthex2((unsigned char)w);
}

/* The count returned lets callers pad to a column; the dot appears only when the type's first byte
   is not blank. */
unsigned char putname(const unsigned char* name) {
  unsigned char i, n = 0;
  for (i = 0; i < 8; ++i) {
    char c = (char)(name[i] & 0x7F);
    if (c != ' ') {
      putch(c);
      ++n;
    }
  }
  if ((name[8] & 0x7F) != ' ') {
    putch('.');
    ++n;
    for (i = 8; i < 11; ++i) {
      char c = (char)(name[i] & 0x7F);
      if (c != ' ') {
        putch(c);
        ++n;
      }
    }
  }
  return n;
}

void putdu(unsigned char drive, unsigned char user) {
  /* Here the drive is 0-based (0 = A), unlike spec_t. */
  putch((char)('A' + drive));
  if (user) putdec(user);
  putch(':');
}

char keyPressed(void) { return (char)bdos(C_RAWIO, 0xFF); }
