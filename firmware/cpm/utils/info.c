/* INFO: free space of the drives, sizes and attributes of files.
 *
 *   INFO                       every logged-in drive: R/O or R/W, free space
 *   INFO d:                    drive d
 *   INFO [du:]afn              the files: records, kilobytes, attributes
 *   INFO [du:]afn RO|RW|SYS|DIR   makes them read-only or read-write,
 *                              system files (hidden from DIR) or ordinary
 *
 * Sizes come from the BDOS (function 35: the highest record + 1); free space
 * from the drive's allocation vector and disk parameter block, out of the
 * blocks that are not the directory's. */
#include "cpm.h"

#define MAXFILES 255

static spec_t filespec;
static unsigned char names[MAXFILES][11]; /* with their attribute bits */
static unsigned int fileCount;
static fcb_t f;

/* Free and total kilobytes, directory entries used, of drive d (0 = A:). */
static void showDrive(unsigned char d) {
  const dpb_t* dpb;
  const unsigned char* alv;
  unsigned int b, freeBlocks = 0, used = 0, dirBlocks = 0, al;
  unsigned char kb, r;
  bdos(DRV_SET, d);
  dpb = (const dpb_t*)bdoshl(DRV_DPB, 0);
  alv = (const unsigned char*)bdoshl(DRV_ALLOCVEC, 0);
  kb = (unsigned char)(1 << (dpb->bsh - 3));
  for (b = 0; b <= dpb->dsm; ++b)
    if (!(alv[b >> 3] & (0x80 >> (b & 7)))) ++freeBlocks;
  /* The directory's blocks are no room for files. */
  for (al = (unsigned int)dpb->al0 << 8 | dpb->al1; al; al <<= 1)
    if (al & 0x8000) ++dirBlocks;
  /* Every directory entry: '?' as the drive byte finds free ones too. */
  for (r = 0; r < sizeof f; ++r) ((unsigned char*)&f)[r] = '?';
  bdos(F_DMAOFF, 0x80);
  for (r = bdos(F_SFIRST, (unsigned int)&f); r != 0xFF; r = bdos(F_SNEXT, 0))
    if (DEFDMA[32 * r] != 0xE5) ++used;
  putch((char)('A' + d));
  putstr(bdoshl(DRV_ROVEC, 0) & (1u << d) ? ": R/O, " : ": R/W, ");
  putdec((unsigned long)freeBlocks * kb);
  putstr("K free of ");
  putdec((unsigned long)(dpb->dsm + 1 - dirBlocks) * kb);
  putstr("K, ");
  putdec(used);
  putstr(" of ");
  putdec(dpb->drm + 1);
  putstr(" directory entries used");
  crlf();
}

static void collect(unsigned char drive) {
  unsigned char r, i;
  specFcb(&filespec, &f);
  f.dr = drive + 1;
  bdos(F_DMAOFF, 0x80);
  for (r = bdos(F_SFIRST, (unsigned int)&f); r != 0xFF && fileCount < MAXFILES; r = bdos(F_SNEXT, 0)) {
    for (i = 0; i < 11; ++i) names[fileCount][i] = DEFDMA[32 * r + 1 + i];
    ++fileCount;
  }
}

static void nameFcb(unsigned char drive, const unsigned char* name) {
  unsigned char i;
  for (i = 0; i < sizeof f; ++i) ((unsigned char*)&f)[i] = 0;
  f.dr = drive + 1;
  for (i = 0; i < 11; ++i) f.name[i] = name[i];
}

static unsigned char word(const char* p, const char* w) {
  while (*w)
    if (*p++ != *w++) return 0;
  return *p == 0 || *p == ' ';
}

static void listFiles(unsigned char drive, unsigned char user) {
  unsigned int n;
  unsigned long records, totalK = 0;
  putstr("Name            Records    Size  Attributes\r\n");
  for (n = 0; n < fileCount; ++n) {
    unsigned char w;
    nameFcb(drive, names[n]);
    bdos(F_SIZE, (unsigned int)&f);
    records = f.r0 | (unsigned int)f.r1 << 8 | (unsigned long)f.r2 << 16;
    putdu(drive, user);
    w = putname(names[n]) + 2 + (user > 9 ? 2 : user ? 1 : 0);
    while (w++ < 14) putch(' ');
    putdecw(records, 9);
    putdecw((records + 7) / 8, 7);
    putstr("K  ");
    putstr(names[n][8] & 0x80 ? "R/O" : "R/W");
    putstr(names[n][9] & 0x80 ? " SYS" : " DIR");
    crlf();
    totalK += (records + 7) / 8;
  }
  putdec(fileCount);
  putstr(fileCount == 1 ? " file, " : " files, ");
  putdec(totalK);
  putstr("K\r\n");
}

/* Sets (bit 1) or clears the attribute bit of type byte which. */
static void setAttribute(unsigned char drive, unsigned char user, unsigned char which, unsigned char on) {
  unsigned int n;
  for (n = 0; n < fileCount; ++n) {
    unsigned char* name = names[n];
    if (on)
      name[8 + which] |= 0x80;
    else
      name[8 + which] &= 0x7F;
    nameFcb(drive, name);
    bdos(F_ATTRIB, (unsigned int)&f);
    putdu(drive, user);
    putname(name);
    putstr(which ? (on ? " is a system file" : " is listed by DIR") : (on ? " is read-only" : " is read-write"));
    crlf();
  }
}

void main(void) {
  const char* p = tail();
  unsigned char drive = bdos(DRV_GET, 0);
  unsigned char userWas = currentUser(), user;
  unsigned char d;
  unsigned int logged;

  p = parseSpec(p, &filespec);
  if (!p) {
    putstr("Usage: INFO [d:] | INFO [du:]afn [RO|RW|SYS|DIR]\r\n");
    return;
  }
  p = skipBlanks(p);
  if (!filespec.hasName) {
    if (*p) {
      putstr("Usage: INFO [d:] | INFO [du:]afn [RO|RW|SYS|DIR]\r\n");
      return;
    }
    if (filespec.drive) {
      showDrive(filespec.drive - 1);
    } else {
      logged = bdoshl(DRV_LOGINVEC, 0) | 1u << drive;
      for (d = 0; d < 16; ++d)
        if (logged & 1u << d) showDrive(d);
    }
    bdos(DRV_SET, drive);
    return;
  }

  d = filespec.drive ? filespec.drive - 1 : drive;
  user = filespec.user != 0xFF ? filespec.user : userWas;
  setUser(user);
  collect(d);
  if (!fileCount) {
    putstr("No file\r\n");
  } else if (!*p) {
    listFiles(d, user);
    showDrive(d);
  } else if (word(p, "RO")) {
    setAttribute(d, user, 0, 1);
  } else if (word(p, "RW")) {
    setAttribute(d, user, 0, 0);
  } else if (word(p, "SYS")) {
    setAttribute(d, user, 1, 1);
  } else if (word(p, "DIR")) {
    setAttribute(d, user, 1, 0);
  } else {
    putstr("Attributes: RO, RW, SYS or DIR\r\n");
  }
  setUser(userWas);
  bdos(DRV_SET, drive);
}
