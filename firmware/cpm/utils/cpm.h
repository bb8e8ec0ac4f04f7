/* The CP/M interface for the utilities: BDOS calls, the file control block,
 * console output, and file names with a drive and user prefix. */
#ifndef CPM_H
#define CPM_H

/* BDOS functions used here. */
#define C_READ 1
#define C_WRITE 2
#define C_RAWIO 6
#define C_WRITESTR 9
#define C_READSTR 10
#define C_STAT 11
#define DRV_RESET 13
#define DRV_SET 14
#define F_OPEN 15
#define F_CLOSE 16
#define F_SFIRST 17
#define F_SNEXT 18
#define F_DELETE 19
#define F_READ 20
#define F_WRITE 21
#define F_MAKE 22
#define F_RENAME 23
#define DRV_LOGINVEC 24
#define DRV_GET 25
#define F_DMAOFF 26
#define DRV_ALLOCVEC 27
#define DRV_ROVEC 29
#define F_ATTRIB 30
#define DRV_DPB 31
#define F_USERNUM 32
#define F_SIZE 35

unsigned char bdos(unsigned char fn, unsigned int de);
unsigned int bdoshl(unsigned char fn, unsigned int de);

typedef struct {
  unsigned char dr; /* 0 current drive, 1 A: ... 16 P: */
  unsigned char name[11];
  unsigned char ex, s1, s2, rc;
  unsigned char d[16];
  unsigned char cr, r0, r1, r2;
} fcb_t;

typedef struct {
  unsigned int spt;
  unsigned char bsh, blm, exm;
  unsigned int dsm, drm;
  unsigned char al0, al1;
  unsigned int cks, off;
} dpb_t;

/* Page zero. */
#define CDISK (*(unsigned char*)0x0004)
#define TAIL ((char*)0x0080)
#define DEFDMA ((unsigned char*)0x0080)

/* The first free byte after the program (crt0.s). */
extern unsigned char cpm_heap[];

/* A file name as typed: [d][u]:name.typ, each part optional. */
typedef struct {
  unsigned char drive; /* 0 current, 1 A: ... 16 P: */
  unsigned char user;  /* 0xFF: the current user */
  unsigned char name[11];
  unsigned char hasName; /* a name or type was given */
  unsigned char wild;    /* it holds '?' */
} spec_t;

/* The command tail as a C string (copied before the DMA buffer is reused). */
char* tail(void);

/* Parses a file name at p (blanks before it skipped); '*' fills the rest
 * of its field with '?'. Returns the character after it, or 0 when the name
 * is bad (drive not A-P, user above 15, a part too long). */
const char* parseSpec(const char* p, spec_t* s);
const char* skipBlanks(const char* p);

/* An FCB of the filespec's drive and name, every other byte 0. */
void specFcb(const spec_t* s, fcb_t* f);
/* Works in the filespec's user area (if it names one). */
void useUser(const spec_t* s);

unsigned char currentUser(void);
void setUser(unsigned char u);

void putch(char c);
void putstr(const char* s);
void crlf(void);
void putdec(unsigned long n);
/* n right-aligned in width characters. */
void putdecw(unsigned long n, unsigned char width);
void puthex2(unsigned char b);
void puthex4(unsigned int w);
/* NAME.TYP from 11 name bytes, attribute bits dropped; returns its length. */
unsigned char putname(const unsigned char* name);
/* A drive and user prefix: A3: (the user only when it is not 0). */
void putdu(unsigned char drive, unsigned char user);

/* The key that waits, or 0 (no echo). */
char keyPressed(void);

#endif
