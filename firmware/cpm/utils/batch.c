/* BATCH: runs the commands of a .SUB file, one by one, through the CCP.
 *
 *   BATCH name [param1 ... param9]
 *
 * name defaults to type .SUB and may carry a drive and user (B:MAKE). In the
 * lines, $1 ... $9 become the parameters (nothing when one is missing) and
 * $$ a single $. Blank lines and NULs are left out. The commands go into
 * A:$$$.SUB (user 0), one 128-byte record each (length byte, text), the first
 * command in the last record, as the CCP takes them from the end. Started
 * from a batch, the new commands run before the rest of the running one. At
 * most 128 commands in all. */
#include "cpm.h"

#define MAXLINES 128
#define LINEMAX 127

static spec_t filespec;
static fcb_t in, out;
static const char* params[9];
static unsigned char paramLen[9];
static unsigned char rec;    /* next byte of the record in DEFDMA */
static unsigned char done;   /* end of the file reached */
static unsigned char* lines; /* 128 bytes a command, in free memory */
static unsigned char lineCount;

static int nextChar(void) {
  if (done) return -1;
  if (rec == 128) {
    bdos(F_DMAOFF, 0x80);
    if (bdos(F_READ, (unsigned int)&in)) {
      done = 1;
      return -1;
    }
    rec = 0;
  }
  if (DEFDMA[rec] == 0x1A) {
    done = 1;
    return -1;
  }
  return DEFDMA[rec++];
}

/* The next character that counts: NULs (a last record padded with zeros
   instead of ^Z) are left out. */
static int nextTextChar(void) {
  int c;
  while ((c = nextChar()) == 0) {
  }
  return c;
}

/* Appends c to the line being built; 0 when it is full. */
static unsigned char add(unsigned char* line, char c) {
  if (line[0] == LINEMAX) return 0;
  line[1 + line[0]++] = (unsigned char)c;
  return 1;
}

static void complain(const char* what) {
  putstr(what);
  crlf();
}

void main(void) {
  char* t = tail();
  const char* p;
  unsigned char i, n, user = currentUser();
  int c;

  p = parseSpec(t, &filespec);
  if (!p || !filespec.hasName || filespec.wild) {
    complain("Usage: BATCH name [parameters]");
    return;
  }
  if (filespec.name[8] == ' ') {
    filespec.name[8] = 'S';
    filespec.name[9] = 'U';
    filespec.name[10] = 'B';
  }
  for (n = 0; n < 9; ++n) {
    p = skipBlanks(p);
    params[n] = p;
    while (*p && *p != ' ' && *p != '\t') ++p;
    paramLen[n] = (unsigned char)(p - params[n]);
  }
  if (*skipBlanks(p)) {
    complain("More than 9 parameters");
    return;
  }

  specFcb(&filespec, &in);
  useUser(&filespec);
  if (bdos(F_OPEN, (unsigned int)&in) == 0xFF) {
    putname(filespec.name);
    complain(" not found");
    setUser(user);
    return;
  }

  /* The lines, as records, into free memory. */
  lines = cpm_heap;
  rec = 128;
  for (;;) {
    unsigned char* line = lines + 128 * lineCount;
    for (i = 0; i < 128; ++i) line[i] = 0;
    while ((c = nextTextChar()) >= 0 && c != '\r' && c != '\n') {
      if (c == '$') {
        c = nextTextChar();
        if (c >= '1' && c <= '9') {
          n = (unsigned char)(c - '1');
          for (i = 0; i < paramLen[n]; ++i)
            if (!add(line, params[n][i])) goto tooLong;
          continue;
        }
        if (!add(line, '$')) goto tooLong;
        if (c == '$') continue;
        if (c < 0 || c == '\r' || c == '\n') break;
      }
      if (!add(line, (char)c)) goto tooLong;
    }
    if (line[0] && ++lineCount > MAXLINES) {
      complain("More than 128 commands");
      setUser(user);
      return;
    }
    if (c < 0) break;
  }
  setUser(user);
  if (!lineCount) {
    complain("No commands");
    return;
  }

  /* Onto the end of A:$$$.SUB, the first command last. */
  setUser(0);
  for (i = 0; i < sizeof out; ++i) ((unsigned char*)&out)[i] = 0;
  out.dr = 1;
  for (i = 0; i < 11; ++i) out.name[i] = "$$$     SUB"[i];
  if (bdos(F_OPEN, (unsigned int)&out) != 0xFF) {
    if (out.rc + lineCount > MAXLINES) {
      complain("More than 128 commands");
      setUser(user);
      return;
    }
    out.cr = out.rc;
  } else if (bdos(F_MAKE, (unsigned int)&out) == 0xFF) {
    complain("Directory full");
    setUser(user);
    return;
  }
  for (n = lineCount; n--;) {
    bdos(F_DMAOFF, (unsigned int)(lines + 128 * n));
    if (bdos(F_WRITE, (unsigned int)&out)) {
      bdos(F_DELETE, (unsigned int)&out);
      complain("Disk full");
      setUser(user);
      return;
    }
  }
  bdos(F_CLOSE, (unsigned int)&out);
  setUser(user);
  return;

tooLong:
  complain("Line too long");
  setUser(user);
}
