/* The monitor services of life.c through the BDOS (see monitor.h here). */
#include "monitor.h"
#include "../cpm.h"

static unsigned int calls;

void mon_putc(char c) { bdos(C_RAWIO, (unsigned char)c); }

char mon_key(void) {
  char k = (char)bdos(C_RAWIO, 0xFF);
  ++calls;
  return k == 0x03 ? 0x1B : k;
}

/* No clock: the number of key polls so far seeds the random field. */
unsigned int mon_ticks(void) { return calls; }
