; The monitor's services for C (SDCC's register calling convention: the
; first byte argument in A, byte results in A, word results in DE).

        .module monitor
        .hd64
        .include "board.inc"

        .area _CODE

; void mon_putc(char c)
_mon_putc::
        jp MON_PUTC

; char mon_key(void): the next key, or 0 when none is waiting
_mon_key::
        jp MON_KEY

; unsigned int mon_ticks(void): the low 16 bits of the tick counter
_mon_ticks::
        call MON_TICKS
        ex de,hl
        ret
