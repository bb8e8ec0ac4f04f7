; Boot sector of the CP/M disk: track 0, side 0, sector 1.
;
; The monitor's B command loads it to 0x2000 and calls it with A = the boot
; drive (0). It loads the system's memory image (CCP_BASE to 0xFFFF, the 26
; sectors that follow on the system tracks) to a staging area through the
; monitor's sector service. Then, with interrupts off, it hands the keys still
; waiting in the monitor's ring to the BIOS's ring in the staged image (so a
; command typed right after B is not lost), switches the boot ROM off, makes
; the MMU flat, copies the system into place and starts the BIOS's cold boot.

        .module boot
        .hd64
        .include "board.inc"
        .include "layout.inc"
        .include "bios.inc"

STAGE   = 0x3000                        ; page aligned, below CCP_BASE
SYSSIZE = 0x10000 - CCP_BASE
SECTORS = 9                             ; a track side

MON_RING  = 0xF000                      ; the monitor's key ring
MON_HEAD  = 0xF100
MON_TAIL  = 0xF101

        .area BOOT (ABS)
        .org PROGRAM
boot:   ld hl,#s_loading
        call MON_PUTS
        ld hl,#STAGE
        ld b,#0                         ; track
        ld c,#2                         ; sector
        ld d,#0                         ; side
        ld e,#SYSSIZE / 512
1$:     xor a                           ; drive 0
        call MON_READ                   ; HL moves on by a sector
        jr nz,failed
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

2$:     di
        ; The monitor's waiting keys, oldest first, into the staged ring.
        ld a,(MON_HEAD)
        ld b,a
        ld a,(MON_TAIL)
        ld c,a
        ld e,#0                         ; the staged ring's head
3$:     ld a,c
        cp b
        jr z,4$
        ld h,#>MON_RING
        ld l,c
        ld a,(hl)
        ld h,#>(STAGE + RXRING - CCP_BASE)
        ld l,e
        ld (hl),a
        inc c
        inc e
        jr 3$
4$:     ld a,e
        ld (STAGE + RXHEAD - CCP_BASE),a
        xor a
        ld (STAGE + RXTAIL - CCP_BASE),a
        out0 (ROM_OFF),a
        out0 (BBR),a
        out0 (CBR),a
        ld a,#0xF0
        out0 (CBAR),a                   ; logical = physical 0x0000-0xFFFF
        ld hl,#STAGE
        ld de,#CCP_BASE
        ld bc,#SYSSIZE
        ldir
        xor a                           ; the boot drive
        jp BIOS_BOOT

failed: push af
        ld hl,#s_failed
        call MON_PUTS
        pop af
        call MON_HEX2
        jp MON_WARM

s_loading:
        .db 0x0D, 0x0A
        .asciz "Loading CP/M..."
s_failed:
        .db 0x0D, 0x0A
        .asciz "CP/M boot: read error, status "

        .org PROGRAM + 510
        .db 0x55, 0xAA
