/* TDIR: the directory functions on B: (search with '?', rename, attributes,
 * delete, user areas), the drive functions, and function 13's '$' file
 * report on A:. */
#include "tlib.h"

/* Prints one line per group of directory and drive calls for the tests to compare: drive queries,
   files made on B: in users 0 and 3, searches, renames, attribute changes, erasures, then function
   13 with a '$' file on A: and a drive reset. f and g are shared FCBs that each helper refills
   with fcbname, and every search reads its entry from dma, which main sets as the DMA address at
   the start and again around function 13. */
static fcb_t f, g;
static unsigned char dma[128];

/* Deleting first means make never meets an old copy; the one record written carries fill(1)
   contents, so each file made here is one record long. */
static void mk(const char* filespec) {
  fcbname(&f, filespec);
  BD(19, &f);
  BD(22, &f);
  fill(dma, 1);
  BD(21, &f);
  BD(16, &f);
}

/* e is a 32-byte directory entry: bytes 1-11 hold the name with attribute bits in bit 7, printed
   without blanks; bit 7 of byte 9 marks R/O, of byte 10 system. */
static void name(const unsigned char* e) {
  unsigned char i;
  for (i = 1; i < 12; ++i) {
    if (i == 9) putch('.');
    if ((e[i] & 0x7F) != ' ') putch(e[i] & 0x7F);
  }
  if (e[9] & 0x80) say("/r");
  if (e[10] & 0x80) say("/s");
}

/* Search first/next: the names found, each with its user for a '?' drive
 * byte (then free entries are only counted). */
static void list(const char* filespec) {
  unsigned char c, free = 0;
  fcbname(&g, filespec);
  say(filespec);
  putch(':');
  /* Search returns 0-3, the entry's slot in the 128-byte DMA record, or 0xFF at the end; any other
     value prints BAD and stops the listing. */
  for (c = BD(17, &g); c != 0xFF; c = BD(18, &g)) {
    const unsigned char* e = dma + 32 * c;
    if (c > 3) {
      say(" BAD");
      break;
    }
    if (e[0] == 0xE5) {
      ++free;
      continue;
    }
    putch(' ');
    if (g.dr == '?') {
      hex2(e[0]);
      putch('/');
    }
    name(e);
  }
  if (g.dr == '?') {
    say(" free=");
    dec(free);
  }
  nl();
}

static void rename(const char* from, const char* to) {
  fcbname(&g, from);
  fcbname(&f, to);
  {
    unsigned char i;
    /* Function 23 takes the new name in the FCB's second half: bytes 0-15 of f (drive, name, ex,
       s1, s2, rc) go to bytes 16-31 of g. */
    for (i = 0; i < 16; ++i) ((unsigned char*)&g)[16 + i] = ((unsigned char*)&f)[i];
  }
  say("ren ");
  say(from);
  show("", BD(23, &g));
  nl();
}

static void attrib(const char* filespec, unsigned char ro, unsigned char sys) {
  fcbname(&g, filespec);
  if (ro) g.name[8] |= 0x80;
  if (sys) g.name[9] |= 0x80;
  say("attr");
  show("", BD(30, &g));
  nl();
}

void main(void) {
  unsigned char i;
  const unsigned char* dpb;
  bdos(26, (unsigned int)dma);

  say("drv");
  show("cur", BD(25, 0));
  show("sel", BD(14, 1));
  show("cur", BD(25, 0));
  say(" login=");
  hex4(bdos(24, 0));
  say(" ro=");
  hex4(bdos(29, 0));
  say(" dpb=");
  dpb = (const unsigned char*)bdos(31, 0);
  for (i = 0; i < 15; ++i) hex2(dpb[i]);
  say(" alv=");
  hex2(*(const unsigned char*)bdos(27, 0));
  nl();

  mk("B:A.X");
  mk("B:B.X");
  mk("B:C.Y");
  mk("B:LONGNAME.TXT");
  /* D.X is made in user 3 only, so the user 0 searches below must not list it. */
  bdos(32, 3);
  mk("B:D.X");
  show("user", BD(32, 0xFF));
  nl();
  list("B:*.*");
  bdos(32, 0);
  list("B:*.X");
  list("B:*.*");
  list("B:?.?");
  list("B:A.?");
  list("B:LONG*.T?T");
  list("B:NONE.X");
  /* A '?' drive byte matches every user and free entries too, so this listing shows user numbers
     and a free count. */
  list("?:*.*");

  rename("B:A.X", "E.X");
  /* Runs after A.X became E.X, so it prints what function 23 returns for a name not on the disk. */
  rename("B:A.X", "F.X");
  list("B:*.X");

  attrib("B:E.X", 1, 1);
  list("B:E.X");
  fcbname(&f, "B:E.X");
  showdir("open", BD(15, &f));
  show("t1", f.name[8] & 0x80);
  show("t2", f.name[9] & 0x80);
  bdos(35, (unsigned int)&f);
  show("size", f.r0);
  nl();
  attrib("B:E.X", 0, 0);
  list("B:E.X");

  fcbname(&f, "B:*.X");
  say("era");
  show("", BD(19, &f));
  show("again", BD(19, &f));
  nl();
  list("B:*.*");
  /* D.X stays in user 3, since the erase above ran in user 0. */
  bdos(32, 3);
  list("B:*.*");
  bdos(32, 0x13);
  show("user", BD(32, 0xFF));
  bdos(32, 0);
  fcbname(&f, "B:D.X");
  show("open0", BD(15, &f));
  fcbname(&f, "B:C.Y");
  showdir("open", BD(15, &f));
  showdir("close", BD(16, &f));
  /* Open starts from module 0 whatever s2 held. */
  f.s2 = 0x45;
  f.ex = 0;
  showdir("reopen", BD(15, &f));
  nl();

  mk("A:$TEST.$$$");
  /* The DMA is set to dma again just before function 13, so the dma80 check below shows whether
     the reset moved it. */
  bdos(26, (unsigned int)dma);
  show("reset$", BD(13, 0));
  fcbname(&f, "A:$TEST.$$$");
  BD(19, &f);
  show("reset", BD(13, 0));
  say(" login=");
  hex4(bdos(24, 0));
  show("cur", BD(25, 0));
  fcbname(&f, "TDIR.COM");
  i = BD(17, &f);
  /* The entry is looked for at 0x80, not in dma, so this is 1 only when the DMA address is 0x80
     after the reset; i < 4 rules out 0xFF. */
  show("dma80", i < 4 && ((unsigned char*)0x80)[32 * i + 1] == 'T');
  nl();

  bdos(26, (unsigned int)dma);
  BD(14, 1);
  say("resetdrv");
  /* Function 37 takes a drive bit vector: 2 is bit 1, drive B:. */
  show("", BD(37, 2));
  say(" login=");
  hex4(bdos(24, 0));
  say(" v=");
  hex4(bdos(12, 0));
  say(" f38=");
  hex4(bdos(38, 0));
  say(" f41=");
  hex4(bdos(41, 0));
  say(" f99=");
  hex4(bdos(99, 0));
  nl();
}
