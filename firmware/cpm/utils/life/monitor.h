/* The services Life (firmware/demo-disk/life.c) takes from the monitor, here
 * from the BDOS, so the same program runs as LIFE.COM under CP/M: direct
 * console output (no TAB expansion, no ^S check), keys without waiting, ^C
 * ends it like Esc. */
#ifndef MONITOR_H
#define MONITOR_H

#define LIFE_QUIT_LABEL "quit"

void mon_putc(char c);
char mon_key(void);
unsigned int mon_ticks(void);

#endif
