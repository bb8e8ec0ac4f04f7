/* What the BDOS test programs share: the BDOS call, FCBs, and the output
 * they print for the tests to compare. */
#ifndef TLIB_H
#define TLIB_H

typedef struct {
  unsigned char dr;
  unsigned char name[11];
  unsigned char ex, s1, s2, rc;
  unsigned char d[16];
  unsigned char cr, r0, r1, r2;
} fcb_t;

/* C = fn, DE = de; the result HL (a byte result in its low byte). */
unsigned int bdos(unsigned char fn, unsigned int de) __sdcccall(0);
#define BD(fn, de) ((unsigned char)bdos((fn), (unsigned int)(de)))

void putch(char c);
void say(const char* s);
void nl(void);
void hex2(unsigned char v);
void hex4(unsigned int v);
void dec(unsigned int v);
/* Prints " label=XX". */
void show(const char* label, unsigned char v);
/* A directory code: " label=ok" for 0-3, else as show. */
void showdir(const char* label, unsigned char v);

/* An FCB for "[d:]NAME.TYP" ('*' fills with '?'), all other bytes zero. */
void fcbname(fcb_t* f, const char* filespec);
/* Sets r0-r2. */
void setrec(fcb_t* f, unsigned int rec, unsigned char r2);
unsigned int getrec(fcb_t* f);

/* The contents the tests give record rec of a file: its number in the
 * first two bytes, then bytes that depend on it. */
void fill(unsigned char* p, unsigned int rec);
/* The record number a filled record carries, or 0xFFFF when it is not one. */
unsigned int filled(const unsigned char* p);

/* The command tail's words: copies word n (0 = first) to out, "" if none. */
void word(unsigned char n, char* out);
unsigned int number(const char* s);

#endif
