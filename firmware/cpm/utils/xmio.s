; Serial channel 1 and a time base for XMODEM.COM (sdcc's register
; convention: an 8-bit argument in A, a 16-bit one in HL; a byte result in
; A, a word result in DE).
;
; The program talks to ASCI1 directly rather than through READER and PUNCH:
; READER answers 0x1A when nothing is there, which XMODEM cannot tell from
; a data byte. Timeouts count turns of PRT1, which the program runs with
; RLDR1 = 9216 and its interrupt off: one turn every 184320 clocks, 10 ms at
; the board's 18.432 MHz. The CP/M BIOS leaves PRT1 alone.
;
;   void xmTimerStart(void);           PRT1 on, 10 ms a turn, no interrupt
;   void xmTimerStop(void);            PRT1 off again
;   int  xmGet(unsigned int ticks);    the next byte from ASCI1, or -1 when
;                                      none came within `ticks` turns
;   void xmPut(unsigned char c);       c to ASCI1 (waits for TDRE)

        .module xmio
        .hd64

CNTLA1  = 0x01
STAT1   = 0x05
TDR1    = 0x07
RDR1    = 0x09
TCR     = 0x10
TMDR1L  = 0x14
TMDR1H  = 0x15
RLDR1L  = 0x16
RLDR1H  = 0x17

        .area _CODE
_xmTimerStart::
        xor a
        out0 (RLDR1L),a
        out0 (TMDR1L),a
        ld a,#0x24                      ; 9216
        out0 (RLDR1H),a
        out0 (TMDR1H),a
        in0 a,(TCR)
        and #0xDF                       ; TIE1 off
        or #0x02                        ; TDE1 on
        out0 (TCR),a
        ret

_xmTimerStop::
        in0 a,(TCR)
        and #0xDD                       ; TDE1 and TIE1 off
        out0 (TCR),a
        ret

_xmGet::
        in0 a,(TMDR1L)                  ; reading L latches H
        in0 a,(TMDR1H)
        ld c,a                          ; the counter's high byte last seen
1$:     in0 a,(STAT1)
        bit 7,a                         ; RDRF
        jr nz,8$
        and #0x70                       ; OVRN, PE, FE
        jr z,2$
        in0 a,(CNTLA1)                  ; EFR written as 0 clears them
        and #0xF7
        out0 (CNTLA1),a
2$:     in0 a,(TMDR1L)
        in0 a,(TMDR1H)
        cp c
        ld c,a
        jr z,1$
        jr c,1$                         ; still counting down
        ld a,h                          ; it was reloaded: one turn more
        or l
        jr z,7$
        dec hl
        ld a,h
        or l
        jr nz,1$
7$:     ld de,#0xFFFF
        ret
8$:     in0 a,(RDR1)
        ld e,a
        ld d,#0
        ret

_xmPut::
        ld l,a
1$:     in0 a,(STAT1)
        and #0x02                       ; TDRE
        jr z,1$
        ld a,l
        out0 (TDR1),a
        ret
