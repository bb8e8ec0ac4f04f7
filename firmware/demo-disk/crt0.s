; Start-up of the demo program, loaded at 0x2200 by the boot sector. Sets
; the C globals up (zeroed, then the initialised ones copied into place),
; calls main and goes back to the monitor when main returns.

        .module crt0
        .hd64
        .include "board.inc"
        .globl _main

        ; The order of the areas in memory: code and the initial values
        ; from 0x2200 (loaded from disk), variables at the data address.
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
start:
        .include "c-start.inc"
        call _main
        jp MON_WARM
