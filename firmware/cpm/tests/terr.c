/* TERR CASE: the errors the BDOS reports itself, on B:. Each case ends in
 * the error; what the program prints after it shows how it went on.
 *   RO    function 28, then make          -> R/O
 *   FRO   write and delete a R/O file     -> File R/O (twice)
 *   CKS   the directory changed behind the BDOS's back, then make -> R/O
 *   SEL   select drive F:                 -> Select
 *   BAD   read a record beyond the disk   -> Bad Sector */
#include "tlib.h"

static fcb_t f;
static unsigned char dma[128];
static char arg[12];

unsigned int res_hl;
unsigned char res_a;

/* BIOS entry n (0 = BOOT) with BC and DE; res_a and res_hl as it left A, HL. */
void bios(unsigned char n, unsigned int bc, unsigned int de) __sdcccall(0) __naked {
  (void)n;
  (void)bc;
  (void)de;
  // clang-format off
  __asm
    ld hl,#2
    add hl,sp
    ld a,(hl)
    inc hl
    ld c,(hl)
    inc hl
    ld b,(hl)
    inc hl
    ld e,(hl)
    inc hl
    ld d,(hl)
    push bc
    ld c,a
    add a,a
    add a,c
    ld c,a
    ld b,#0
    ld hl,(1)
    dec hl
    dec hl
    dec hl
    add hl,bc
    pop bc
    push ix
    push iy
    push hl
    ld hl,#1$
    ex (sp),hl
    jp (hl)
1$: ld (_res_a),a
    ld (_res_hl),hl
    pop iy
    pop ix
    ret
  __endasm;
  // clang-format on
}

#define SELDSK 9
#define SETTRK 10
#define SETSEC 11
#define SETDMA 12
#define READ 13
#define WRITE 14

/* Directory record 0 of B: through the BIOS, read (write = 0) or written. */
static unsigned char dirrec0(unsigned char write) {
  const unsigned char *dph, *dpb;
  bios(SELDSK, 1, 1);
  dph = (const unsigned char*)res_hl;
  dpb = *(const unsigned char**)(dph + 10);
  bios(SETTRK, dpb[13] | (dpb[14] << 8), 0);
  bios(SETSEC, 0, 0);
  bios(SETDMA, (unsigned int)dma, 0);
  if (write)
    bios(WRITE, 1, 0);
  else
    bios(READ, 0, 0);
  return res_a;
}

static void mk(const char* filespec) {
  fcbname(&f, filespec);
  BD(19, &f);
  showdir("make", BD(22, &f));
  fill(dma, 7);
  show("w", BD(21, &f));
  showdir("close", BD(16, &f));
}

void main(void) {
  unsigned char i;
  word(0, arg);
  bdos(26, (unsigned int)dma);
  BD(14, 1);
  say("case ");
  say(arg);
  nl();
  if (arg[0] == 'R') {
    bdos(28, 0);
    say("ro=");
    hex4(bdos(29, 0));
    nl();
    mk("B:RO.X");
    nl();
  } else if (arg[0] == 'F') {
    mk("B:F.X");
    f.name[8] |= 0x80;
    show("attr", BD(30, &f));
    f.name[8] &= 0x7F;
    f.ex = f.s2 = 0;
    showdir("open", BD(15, &f));
    nl();
    show("w", BD(21, &f));
    nl();
    show("era", BD(19, &f));
    nl();
  } else if (arg[0] == 'C') {
    mk("B:M.X");
    show("bios", dirrec0(0));
    for (i = 0; i < 128 && dma[i] != 0xE5; i += 32) {
    }
    dma[i + 1] = 'Z';
    show("bios", dirrec0(1));
    fcbname(&f, "B:*.*");
    show("search", BD(17, &f));
    say(" ro=");
    hex4(bdos(29, 0));
    nl();
    mk("B:N.X");
    nl();
  } else if (arg[0] == 'S') {
    show("sel", BD(14, 5));
    nl();
  } else if (arg[0] == 'B') {
    mk("B:BAD.X");
    show("bios", dirrec0(0));
    /* The file's first block pointer (16-bit) far beyond the disk. */
    for (i = 0; i < 128 && dma[i] != 0; i += 32) {
    }
    dma[i + 16] = 0x90;
    dma[i + 17] = 0x01;
    show("bios", dirrec0(1));
    show("reset", BD(37, 2));
    fcbname(&f, "B:BAD.X");
    showdir("open", BD(15, &f));
    nl();
    show("r", BD(20, &f));
    nl();
  }
  say("end");
  nl();
}
