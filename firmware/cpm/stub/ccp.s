; STAND-IN CCP, used by the build only while firmware/cpm/ccp.s does not
; exist. It lets the BIOS, the boot and the test fixture run before the real
; CCP is there: it shows the prompt, reads a line and answers "NAME?".
; The ccp helper's firmware/cpm/ccp.s replaces it (the build picks that file
; as soon as it exists); then this directory can go.

        .module ccp
        .hd64
        .include "layout.inc"

        .area CCP (ABS)
        .org CCP_BASE
start:  ld sp,#stack
        ld a,c
        ld (CDISK),a
1$:     ld de,#s_prompt
        ld c,#9
        call BDOS
        ld hl,#line
        ld (hl),#80
        ex de,hl
        ld c,#10
        call BDOS
        ld a,(line+1)
        or a
        jr z,1$
        ld l,a
        ld h,#0
        ld de,#line+2
        add hl,de
        ld (hl),#'?
        inc hl
        ld (hl),#'$
        ld de,#s_crlf
        ld c,#9
        call BDOS
        ld de,#line+2
        ld c,#9
        call BDOS
        jr 1$

s_prompt:
        .db 0x0D, 0x0A
        .ascii "A>$"
s_crlf: .db 0x0D, 0x0A
        .ascii "$"
line:   .ds 84
        .ds 64
stack:
