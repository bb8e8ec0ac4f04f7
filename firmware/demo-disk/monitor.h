/* The monitor's services, for C programs on the Tessaline board. */
#ifndef MONITOR_H
#define MONITOR_H

void mon_putc(char c);
char mon_key(void);           /* the next key, or 0 when none is waiting */
unsigned int mon_ticks(void); /* 100 ticks a second at 18.432 MHz */

#endif
