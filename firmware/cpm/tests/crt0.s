; Start-up of the BDOS test programs (sdcc -mz180, loaded at 0x0100 by the
; CCP): stack below the BDOS, variables zeroed and set, main, then a warm
; boot.

        .module tcrt0
        .hd64
        .globl _main
        .globl l__DATA, s__DATA, l__INITIALIZER, s__INITIALIZER, s__INITIALIZED

        .area _CODE
        .area _INITIALIZER
        .area _HOME
        .area _GSINIT
        .area _GSFINAL
        .area _DATA
        .area _INITIALIZED
        .area _BSEG
        .area _BSS
        .area _HEAP

        .area _CODE
start:  ld hl,(6)
        ld l,#0
        ld sp,hl
        ld hl,#s__DATA
        ld bc,#l__DATA
1$:     ld a,b
        or c
        jr z,2$
        ld (hl),#0
        inc hl
        dec bc
        jr 1$
2$:     ld bc,#l__INITIALIZER
        ld a,b
        or c
        jr z,3$
        ld de,#s__INITIALIZED
        ld hl,#s__INITIALIZER
        ldir
3$:     call _main
        jp 0
