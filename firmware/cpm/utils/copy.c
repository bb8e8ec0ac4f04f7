/* COPY: copies files between drives and user areas.
 *
 *   COPY dest=source [V]      COPY B:=A:*.COM   COPY B3:=*.TXT [V]
 *   COPY source dest [V]      COPY A:X.TXT B:Y.TXT
 *
 * A name is [d][u]:name.typ; the drive and user default to the current
 * ones. The source may hold wildcards (* and ?); the destination is a drive
 * and user alone (same names), a name (one file), or a pattern whose '?'
 * take the source's characters (B:*.BAK). [V] reads both files back and
 * compares them. The copy goes through all free memory, so whole tracks
 * move at a time. */
#include "cpm.h"

#define MAXFILES 128

static unsigned char names[MAXFILES][11];
static unsigned char fileCount;
static spec_t src, dst;
static unsigned char srcUser, dstUser, srcDrive, dstDrive;
static fcb_t srcFcb, dstFcb;
static unsigned char* buf;
static unsigned int bufRecords;

static void fail(const char* why) {
  putstr(why);
  crlf();
}

/* Reads up to n records of f into memory at to; returns how many came. */
static unsigned int readRecords(fcb_t* f, unsigned char* to, unsigned int n) {
  unsigned int k;
  for (k = 0; k < n; ++k) {
    bdos(F_DMAOFF, (unsigned int)to);
    if (bdos(F_READ, (unsigned int)f)) break;
    to += 128;
  }
  return k;
}

static unsigned char openIn(fcb_t* f, unsigned char drive, const unsigned char* name) {
  unsigned char i;
  unsigned char* b = (unsigned char*)f;
  for (i = 0; i < sizeof(fcb_t); ++i) b[i] = 0;
  f->dr = drive;
  for (i = 0; i < 11; ++i) f->name[i] = name[i];
  return bdos(F_OPEN, (unsigned int)f) != 0xFF;
}

/* One file; 1 when it was copied whole. */
static unsigned char copyFile(const unsigned char* name, const unsigned char* to) {
  unsigned int k;
  unsigned char r;
  setUser(srcUser);
  if (!openIn(&srcFcb, srcDrive, name)) {
    fail(" - cannot open");
    return 0;
  }
  setUser(dstUser);
  openIn(&dstFcb, dstDrive, to);
  bdos(F_DELETE, (unsigned int)&dstFcb);
  openIn(&dstFcb, dstDrive, to); /* make wants ex, s2 and cr 0 again */
  if (bdos(F_MAKE, (unsigned int)&dstFcb) == 0xFF) {
    fail(" - directory full");
    return 0;
  }
  do {
    setUser(srcUser);
    k = readRecords(&srcFcb, buf, bufRecords);
    setUser(dstUser);
    {
      unsigned char* p = buf;
      unsigned int i;
      for (i = 0; i < k; ++i, p += 128) {
        bdos(F_DMAOFF, (unsigned int)p);
        r = bdos(F_WRITE, (unsigned int)&dstFcb);
        if (r) {
          bdos(F_CLOSE, (unsigned int)&dstFcb);
          bdos(F_DELETE, (unsigned int)&dstFcb);
          fail(r == 1 ? " - directory full" : " - disk full");
          return 0;
        }
      }
    }
  } while (k == bufRecords);
  if (bdos(F_CLOSE, (unsigned int)&dstFcb) == 0xFF) {
    fail(" - cannot close");
    return 0;
  }
  return 1;
}

/* Reads both files again and compares them, half the buffer each. */
static unsigned char verifyFile(const unsigned char* name, const unsigned char* to) {
  unsigned int half = bufRecords / 2;
  unsigned char* second = buf + half * 128;
  unsigned int k, k2, i;
  setUser(srcUser);
  if (!openIn(&srcFcb, srcDrive, name)) return 0;
  setUser(dstUser);
  if (!openIn(&dstFcb, dstDrive, to)) return 0;
  do {
    setUser(srcUser);
    k = readRecords(&srcFcb, buf, half);
    setUser(dstUser);
    k2 = readRecords(&dstFcb, second, half);
    if (k != k2) return 0;
    for (i = 0; i < k * 128; ++i)
      if (buf[i] != second[i]) return 0;
  } while (k == half);
  return 1;
}

/* The source names that match, from the directory. */
static void collect(void) {
  fcb_t f;
  unsigned char r, i;
  specFcb(&src, &f);
  f.dr = srcDrive;
  setUser(srcUser);
  bdos(F_DMAOFF, 0x80);
  for (r = bdos(F_SFIRST, (unsigned int)&f); r != 0xFF && fileCount < MAXFILES; r = bdos(F_SNEXT, 0)) {
    const unsigned char* e = DEFDMA + 32 * r;
    for (i = 0; i < 11; ++i) names[fileCount][i] = e[1 + i] & 0x7F;
    ++fileCount;
  }
}

static unsigned char hasOption(const char* p, char option) {
  for (; *p; ++p)
    if (*p == '[') {
      for (++p; *p && *p != ']'; ++p)
        if (*p == option) return 1;
      if (!*p) break;
    }
  return 0;
}

static void usage(void) { fail("Usage: COPY dest=source [V]  or  COPY source dest [V]"); }

void main(void) {
  const char* t = tail();
  const char* p;
  unsigned char user = currentUser();
  unsigned char drive = bdos(DRV_GET, 0) + 1;
  unsigned char verify = hasOption(t, 'V');
  unsigned char n, i, copied = 0;
  unsigned char to[11];
  unsigned int top;

  for (p = t; *p && *p != '='; ++p) {
  }
  if (*p == '=') {
    p = parseSpec(t, &dst);
    if (p) p = skipBlanks(p);
    if (!p || *p != '=') {
      usage();
      return;
    }
    p = parseSpec(p + 1, &src);
  } else {
    p = parseSpec(t, &src);
    if (p) p = parseSpec(p, &dst);
  }
  if (!p) {
    usage();
    return;
  }
  p = skipBlanks(p);
  if (*p && *p != '[') {
    usage();
    return;
  }
  if (!src.hasName) {
    usage();
    return;
  }

  srcDrive = src.drive ? src.drive : drive;
  dstDrive = dst.drive ? dst.drive : drive;
  srcUser = src.user != 0xFF ? src.user : user;
  dstUser = dst.user != 0xFF ? dst.user : user;
  if (src.wild && dst.hasName && !dst.wild) {
    fail("Several files need a drive or a pattern as destination");
    return;
  }

  /* All memory from the program's end to below the stack. */
  buf = cpm_heap;
  top = *(unsigned int*)6 & 0xFF00;
  bufRecords = (top - 256 - (unsigned int)cpm_heap) / 128;

  collect();
  if (!fileCount) {
    fail("No file");
    setUser(user);
    return;
  }
  for (n = 0; n < fileCount; ++n) {
    const unsigned char* name = names[n];
    unsigned char same = srcDrive == dstDrive && srcUser == dstUser;
    for (i = 0; i < 11; ++i) {
      to[i] = dst.hasName && dst.name[i] != '?' ? dst.name[i] : name[i];
      if (to[i] != name[i]) same = 0;
    }
    putdu(srcDrive - 1, srcUser);
    putname(name);
    putstr(" -> ");
    putdu(dstDrive - 1, dstUser);
    putname(to);
    if (same) {
      fail(" - the same file");
      continue;
    }
    if (!copyFile(name, to)) continue;
    if (verify && !verifyFile(name, to)) {
      fail(" - VERIFY ERROR");
      continue;
    }
    fail(verify ? " - verified" : "");
    ++copied;
  }
  putdec(copied);
  fail(copied == 1 ? " file copied" : " files copied");
  setUser(user);
}
