; STAND-IN BDOS, used by the build only while firmware/cpm/bdos.s does not
; exist: console functions 0, 1, 2, 6, 9, 10, 11, 12 through the BIOS,
; everything else returns 0. The bdos helper's firmware/cpm/bdos.s replaces
; it (the build picks that file as soon as it exists).

        .module bdos
        .hd64
        .include "layout.inc"

        .area BDOS (ABS)
        .org BDOS_BASE
        .db 0, 0, 0, 0, 0, 0            ; serial number
entry:  ld a,c
        or a
        jp z,BIOS_WBOOT
        cp #1
        jr z,f1
        cp #2
        jr z,f2
        cp #6
        jr z,f6
        cp #9
        jr z,f9
        cp #10
        jr z,f10
        cp #11
        jr z,f11
        cp #12
        jr z,f12
        xor a
        ld l,a
        ld h,a
        ret
f1:     call BIOS_CONIN
        push af
        ld c,a
        call BIOS_CONOUT
        pop af
        ld l,a
        ret
f2:     ld c,e
        jp BIOS_CONOUT
f6:     ld a,e
        inc a
        jr nz,f2
        call BIOS_CONST
        or a
        ret z
        call BIOS_CONIN
        ld l,a
        ret
f9:     ld a,(de)
        cp #'$
        ret z
        push de
        ld c,a
        call BIOS_CONOUT
        pop de
        inc de
        jr f9
f10:    ex de,hl                        ; HL = buffer
        inc hl
        ld (hl),#0
        push hl
1$:     call BIOS_CONIN
        pop hl
        push hl
        cp #0x0D
        jr z,2$
        ld c,a
        inc (hl)
        ld e,(hl)
        ld d,#0
        push hl
        add hl,de
        ld (hl),a
        call BIOS_CONOUT
        pop hl
        jr 1$
2$:     pop hl
        ret
f11:    call BIOS_CONST
        ld l,a
        ret
f12:    ld hl,#0x0022
        ld a,l
        ret
