; The stand-in: just enough of a CP/M machine for EXER.COM to run on the bare
; board, loaded together with it (exerciser.ihx) by tessaline-run --load,
; without the boot ROM and without a disk:
;   0x0000  JP to the start; once started, the warm boot: ends the run
;   0x0005  the BDOS: function 0 ends the run, 2 writes E, 9 the string
;           at DE up to '$', to ASCI0 (the console); others do nothing
;   0x0040  the start of a short run: the command tail " 8" (level 8)
;   0x0048  the start of a sixteenth of the full run (level 4), every group
;           at a sixteenth of its cases: the benchmark's workload
; The run ends with interrupts off and HALT, for --until-halt:
;   tessaline-run --load exerciser.ihx --until-halt            (full run)
;   tessaline-run --load exerciser.ihx --pc 40 --until-halt    (short run)
        .module standin
        .hd64
        .include "board.inc"
        .area STANDIN (ABS)

        .org 0x0000
        jp cold
        .org 0x0005
        jp bdos
        .org 0x0040
short:: ld hl,#t_short
        jp start
        .org 0x0048
bench:: ld hl,#t_bench
        jp start

        .org 0xF000
cold:   ld hl,#t_full
start:  di
        ld sp,#0x0000
        ld de,#0x0080           ; the command tail: length, characters
        ld c,(hl)
        inc c
        ld b,#0
        ldir
        ld hl,#finish           ; from now on JP 0 ends the run
        ld (1),hl
        xor a
        out0 (DCNTL),a          ; no wait states
        ld a,#0x0D              ; sent when the transmitter comes on
        out0 (TDR0),a
        xor a
        out0 (CNTLB0),a         ; 160 clocks a bit, as the monitor has it
        ld a,#CNTLA_RE|CNTLA_TE|CNTLA_MOD2
        out0 (CNTLA0),a
        jp 0x0100

bdos:   ld a,c
        or a
        jr z,finish
        cp #2
        jr z,conout
        cp #9
        ret nz
1$:     ld a,(de)
        cp #'$
        ret z
        call putc
        inc de
        jr 1$
conout: ld a,e
putc:   PUTC0
        ret

finish: di
        halt

t_full:  .db 0
t_short: .db 2
        .ascii " 8"
t_bench: .db 2
        .ascii " 4"
