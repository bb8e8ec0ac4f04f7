; Start-up of a CP/M program written in C (sdcc -mz180). The CCP loads the
; .COM file at 0x0100 and calls it there. The stack goes to the top of the
; TPA, just below the page that holds the BDOS entry (the word at 0x0006);
; the C variables are zeroed or set to their initial values, main runs, and
; the program ends with JP 0, a warm boot, so it may use all memory up to
; the stack (the CCP included). cpm_heap marks the first free byte after
; the program and its variables.

        .module crt0
        .hd64
        .globl _main

        ; The order of the areas in memory: code and the initial values in
        ; the file, then the variables right after them.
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
        .include "c-start.inc"
        call _main
        jp 0

        .area _HEAP
_cpm_heap::
