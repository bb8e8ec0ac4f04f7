; Boot sector of the demo disk: track 0, side 0, sector 1.
;
; The monitor's B command loads this sector to 0x2000 and calls it because it
; ends in 0x55 0xAA. It loads the program that follows on the disk (sector 2
; onwards, side 0 then side 1, then the next track) to 0x2200 through the
; monitor's sector service and jumps there. demo-size.inc, written by the
; build, gives the number of sectors.

        .module boot
        .hd64
        .include "board.inc"
        .include "demo-size.inc"        ; PROGRAM_SECTORS

LOAD    = PROGRAM + 512
SECTORS = 9                             ; sectors a track side on this disk

        .area BOOT (ABS)
        .org PROGRAM
boot:   ld hl,#s_loading
        call MON_PUTS
        ld hl,#LOAD
        ld b,#0                         ; track
        ld c,#2                         ; sector
        ld d,#0                         ; side
        ld e,#PROGRAM_SECTORS
1$:     xor a                           ; drive 0
        call MON_READ                   ; HL moves on by a sector
        jr nz,failed
        ld a,#'.
        call MON_PUTC
        dec e
        jr z,2$
        inc c
        ld a,c
        cp #SECTORS+1
        jr c,1$
        ld c,#1                         ; next side, or the next track
        inc d
        bit 1,d
        jr z,1$
        ld d,#0
        inc b
        jr 1$
2$:     jp LOAD

failed: push af
        ld hl,#s_failed
        call MON_PUTS
        pop af
        call MON_HEX2
        jp MON_WARM

s_loading:
        .asciz "Loading the demo"
s_failed:
        .db 0x0D, 0x0A
        .asciz "Demo disk: read error, status "

        .org PROGRAM + 510
        .db 0x55, 0xAA
