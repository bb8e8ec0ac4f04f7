; Tessaline CP/M BIOS.
;
; Sits at BIOS_BASE (layout.inc) with the boot ROM off and the MMU flat. The
; console is ASCI0 at 8N1: keys arrive under receive interrupts in a 256-byte
; ring (bios.inc), so type-ahead and pasted text wait there until read; the
; boot sector puts the keys still waiting in the monitor's ring into it before
; the system starts. LIST and PUNCH send on ASCI1, READER takes from ASCI1
; and gives 0x1A (end of file) when nothing is there; on this board ASCI1
; goes nowhere, so they never hang.
;
; Drives A: and B: are floppy drives 0 and 1, 2 sides x 80 tracks x 9
; sectors x 512 bytes. CP/M's track is the logical track cylinder * 2 + side,
; which is the order of the image file; its 128-byte records are packed into
; the 512-byte sectors through one host buffer (deblocking). The buffer is
; written through at every directory write, before another sector is read
; into it, and at a warm boot.
;
; WBOOT is also where the undefined-opcode trap lands (page zero jumps
; there): with ITC's TRAP bit set it reports the instruction's address first.

        .module bios
        .hd64
        .include "board.inc"
        .include "hex.inc"
        .include "layout.inc"
        .include "bios.inc"

CR      = 0x0D
LF      = 0x0A
EOF     = 0x1A

SECTORS     = 9         ; a track side
SECBYTES    = 512
LTRACKS     = 160       ; logical tracks: 80 cylinders x 2 sides
RECORDS     = SECTORS * SECBYTES / 128

FD_SEEK     = 0x18      ; Seek, 6 ms steps, no spin-up wait
FD_READ     = 0x88      ; Read Sector, no spin-up wait
FD_WRITE    = 0xA8      ; Write Sector, no spin-up wait
FD_ABORT    = 0xD0      ; Force Interrupt

        .area BIOS (ABS)
        .org BIOS_BASE

        jp boot
        jp wboot
        jp const
        jp conin
        jp conout
        jp list
        jp punch
        jp reader
        jp home
        jp seldsk
        jp settrk
        jp setsec
        jp setdma
        jp read
        jp write
        jp listst
        jp sectran

; ---------------------------------------------------------------- disk tables
; Disk parameter block: 36 records a track, 2 KB blocks (BSH 4, BLM 15,
; EXM 0 because DSM >= 256), 353 blocks on logical tracks 3-159
; (157 x 4608 bytes = 353.25 blocks), 128 directory entries in the first two
; blocks, checksums over all 32 directory records, 3 system tracks.
dpb::   .dw RECORDS     ; SPT
        .db 4           ; BSH
        .db 15          ; BLM
        .db 0           ; EXM
        .dw 352         ; DSM
        .dw 127         ; DRM
        .db 0xC0        ; AL0
        .db 0x00        ; AL1
        .dw 32          ; CKS
        .dw SYS_TRACKS  ; OFF
dpb_end::

; Disk parameter headers: no sector translation, three words for the BDOS,
; the shared directory buffer, the block, checksums and allocation vector.
dph_a:  .dw 0, 0, 0, 0, DIRBUF, dpb, CSV_A, ALV_A
dph_b:  .dw 0, 0, 0, 0, DIRBUF, dpb, CSV_B, ALV_B

; ---------------------------------------------------------------- variables
sekdsk: .db 0           ; drive, track, record and DMA the BDOS asked for
sektrk: .dw 0
seksec: .dw 0
dmaadr: .dw DEFDMA
wrtype: .db 0           ; WRITE's C: 0 ordinary, 1 directory, 2 new block
hstact: .db 0           ; nonzero: the host buffer holds hstdsk/hsttrk/hstsec
hstwrt: .db 0           ; nonzero: the host buffer differs from the disk
hstdsk: .db 0
hsttrk: .db 0           ; logical track
hstsec: .db 0           ; sector on the track side, from 0
fdrv:   .db 0           ; the next floppy transfer: drive, logical track,
ftrk:   .db 0           ; sector from 1, command
fsec:   .db 0
fcmd:   .db 0
curdrv: .db 0xFF        ; drive the controller selected last
dctl:   .db 0           ; last value written to the drive control latch

; ---------------------------------------------------------------- cold start
boot:   di
        ld sp,#BIOS_STACK
        call hwinit
        in0 a,(ITC)
        and #0x07       ; no trap pending
        out0 (ITC),a
        xor a
        ld (hstact),a
        ld (hstwrt),a
        ld (dctl),a
        ld (IOBYTE),a
        ld (CDISK),a
        ld (BDOS_KBCHAR),a
        dec a
        ld (curdrv),a
        ei
        ld hl,#s_hello
        call print
        jr gocpm

; ---------------------------------------------------------------- warm start
; Also the landing place of the undefined-opcode trap: the processor pushed
; the address 2 bytes past the instruction's first byte, or 4 bytes when ITC
; says (UFO) that the undefined byte was the last of DD CB d op / FD CB d op.
wboot:  di
        in0 a,(ITC)
        bit 7,a
        jr z,1$
        ld b,a
        and #0x07       ; writing TRAP as 0 clears it
        out0 (ITC),a
        pop hl
        dec hl
        dec hl
        bit 6,b
        jr z,2$
        dec hl
        dec hl
2$:     ld sp,#BIOS_STACK
        push hl
        call hwinit
        ei
        ld hl,#s_trap
        call print
        pop hl
        call hex4
        call crlf
1$:     ld sp,#BIOS_STACK
        call hwinit
        ei
        call flush      ; an error here has been reported before, if ever
3$:     call reload
        jr z,4$
        ld hl,#s_noload
        call print
        call conin
        jr 3$
4$:     ld hl,#BDOS_KBCHAR
        ld a,(hl)
        cp #0x03        ; a ^C the BDOS put aside has done its work:
        jr nz,5$        ; it is why we are here
        ld (hl),#0
5$:     ld a,(CDISK)
        and #0x0E       ; only A: and B: exist
        jr z,gocpm
        xor a
        ld (CDISK),a
gocpm:  ld a,#0xC3      ; JP WBOOT at 0, JP BDOS at 5
        ld (0x0000),a
        ld (BDOS),a
        ld hl,#BIOS_WBOOT
        ld (0x0001),hl
        ld hl,#BDOS_ENTRY
        ld (BDOS+1),hl
        ld hl,#DEFDMA
        ld (dmaadr),hl
        ld a,(CDISK)
        ld c,a
        jp CCP_BASE

; Reads CCP and BDOS (CCP_BASE to BIOS_BASE - 1) from drive 0's system
; tracks: they follow the boot sector. Z set when all went well.
reload: ld hl,#CCP_BASE
        xor a
        ld (fdrv),a
        ld (ftrk),a
        ld a,#2
        ld (fsec),a
        ld b,#(BIOS_BASE - CCP_BASE) / SECBYTES
1$:     push bc
        ld a,#FD_READ
        call fdio       ; HL moves on by a sector
        pop bc
        ret nz
        ld a,(fsec)
        inc a
        cp #SECTORS+1
        jr c,2$
        ld a,(ftrk)
        inc a
        ld (ftrk),a
        ld a,#1
2$:     ld (fsec),a
        djnz 1$
        xor a
        ret

; Sets up the MMU (flat), ASCI0 (8N1, receive interrupts), ASCI1, the
; interrupt vectors; the PRT0 tick of the monitor goes off. Keeps the key
; ring. Interrupts stay off.
hwinit: xor a
        out0 (DCNTL),a  ; no wait states
        out0 (BBR),a
        out0 (CBR),a
        ld a,#0xF0
        out0 (CBAR),a   ; logical = physical 0x0000-0xFFFF
        xor a
        out0 (TCR),a
        ld a,#>VECTORS
        ld i,a
        ld a,#<VECTORS
        out0 (IL),a
        im 2
        xor a
        out0 (CNTLB0),a ; 115200 baud at 18.432 MHz
        out0 (CNTLB1),a
        ld a,#0x64      ; receiver and transmitter on, 8N1, clear OVRN
        out0 (CNTLA0),a
        out0 (CNTLA1),a
        ld a,#0x08      ; receive interrupts
        out0 (STAT0),a
        xor a
        out0 (STAT1),a
        ret

; ---------------------------------------------------------------- console
; Keys come from the ring. A program that switched interrupts off still gets
; them: then CONST and CONIN look at the channel itself.
const:  ld a,(RXHEAD)
        ld hl,#RXTAIL
        sub (hl)
        jr nz,1$
        ld a,i          ; P/V = IFF2
        ld a,#0
        ret pe          ; interrupts on: the ring is the truth
        in0 a,(STAT0)
        and #0xC0       ; RDRF or OVRN
        ret z
1$:     ld a,#0xFF
        ret

conin:  ld hl,(RXHEAD)  ; L = head, H = tail
        ld a,l
        cp h
        jr nz,2$
        ld a,i
        jp pe,conin     ; interrupts on: the receive interrupt fills the ring
        in0 a,(STAT0)
        bit 6,a         ; OVRN
        jr z,1$
        ld a,#0x64      ; EFR 0 clears it
        out0 (CNTLA0),a
        in0 a,(STAT0)
1$:     rla             ; RDRF
        jr nc,conin
        in0 a,(RDR0)
        and #0x7F
        ret
2$:     ld l,h
        ld h,#RXPAGE
        ld a,(hl)
        and #0x7F
        ld hl,#RXTAIL
        inc (hl)
        ld l,a
        ld a,#0x08      ; there is room again: receive interrupts on
        out0 (STAT0),a
        ld a,l
        ret

conout: in0 a,(STAT0)
        and #0x02       ; TDRE
        jr z,conout
        out0 (TDR0),c
        ret

; ASCI0 receive: one key into the ring. With the ring full the key stays in
; RDR0 and receive interrupts go off until conin makes room.
rxint:  push af
        push hl
        in0 a,(STAT0)
        bit 6,a         ; OVRN
        jr z,1$
        push af
        ld a,#0x64      ; EFR 0 clears OVRN
        out0 (CNTLA0),a
        pop af
1$:     bit 7,a         ; RDRF
        jr z,3$
        ld hl,(RXHEAD)
        ld a,l
        inc a
        cp h
        jr z,2$
        ld (RXHEAD),a
        ld h,#RXPAGE
        in0 a,(RDR0)
        ld (hl),a
        jr 3$
2$:     xor a           ; ring full
        out0 (STAT0),a
3$:     pop hl
        pop af
        ei
        reti

spurious:
        ei
        reti

; ---------------------------------------------------------------- ASCI1
list:
punch:  in0 a,(STAT1)
        and #0x02
        jr z,punch
        out0 (TDR1),c
        ret

listst: in0 a,(STAT1)
        and #0x02
        ret z
        ld a,#0xFF
        ret

reader: in0 a,(STAT1)
        rla             ; RDRF
        ld a,#EOF
        ret nc
        in0 a,(RDR1)
        ret

; ---------------------------------------------------------------- disk entries
home:   ld bc,#0
settrk: ld (sektrk),bc
        ret

setsec: ld (seksec),bc
        ret

setdma: ld (dmaadr),bc
        ret

sectran:
        ld h,b
        ld l,c
        ld a,d
        or e
        ret z
        ex de,hl
        add hl,de
        ld l,(hl)
        ld h,#0
        ret

seldsk: ld hl,#0
        ld a,c
        cp #2
        ret nc
        ld (sekdsk),a
        ld hl,#dph_a
        or a
        ret z
        ld hl,#dph_b
        ret

; READ: the record sekdsk/sektrk/seksec to the DMA address.
read:   xor a
        ld (wrtype),a
        call locate
        jr nz,bad
        ex de,hl        ; DE = the record in the host buffer
        ld hl,(dmaadr)
        ex de,hl
        ld bc,#128
        ldir
        xor a
        ret
bad:    ld a,#1
        ret

; WRITE: the record at the DMA address into the host buffer; C = 1 writes
; the buffer through at once, C = 2 (a new block) needs no pre-read.
write:  ld a,c
        ld (wrtype),a
        call locate
        jr nz,bad
        ex de,hl        ; DE = the record in the host buffer
        ld hl,(dmaadr)
        ld bc,#128
        ldir
        ld a,#1
        ld (hstwrt),a
        ld a,(wrtype)
        dec a
        jr nz,1$
        call flush
        jr nz,bad
1$:     xor a
        ret

; Brings the sector that holds the requested record into the host buffer.
; Z set and HL = the record's place in the buffer, or NZ on any error.
locate: ld a,(sekdsk)
        cp #2
        jp nc,9$
        ld hl,(sektrk)
        ld a,h
        or a
        jp nz,9$
        ld a,l
        cp #LTRACKS
        jp nc,9$
        ld hl,(seksec)
        ld a,h
        or a
        jp nz,9$
        ld a,l
        cp #RECORDS
        jp nc,9$
        call chkchg
        ld a,(seksec)
        srl a
        srl a
        ld c,a          ; C = sector on the track side, from 0
        ld a,(hstact)
        or a
        jr z,2$
        ld a,(sekdsk)
        ld hl,#hstdsk
        cp (hl)
        jr nz,2$
        ld a,(sektrk)
        ld hl,#hsttrk
        cp (hl)
        jr nz,2$
        ld a,(hstsec)
        cp c
        jr z,5$         ; already there
2$:     push bc
        call flush
        pop bc
        ret nz
        xor a
        ld (hstact),a
        ld a,(sekdsk)
        ld (hstdsk),a
        ld (fdrv),a
        ld a,(sektrk)
        ld (hsttrk),a
        ld (ftrk),a
        ld a,c
        ld (hstsec),a
        inc a
        ld (fsec),a
        ld a,(wrtype)
        cp #2
        jr z,3$         ; a new block: nothing on the disk worth reading
        ld hl,#HSTBUF
        ld a,#FD_READ
        call fdio
        ret nz
        jr 4$
3$:     ld hl,#HSTBUF   ; not needed, but never shows older data
        ld de,#HSTBUF+1
        ld bc,#SECBYTES-1
        ld (hl),#0xE5
        ldir
4$:     ld a,#1
        ld (hstact),a
5$:     ld a,(seksec)   ; HL = HSTBUF + (record & 3) * 128
        and #3          ; carry clear
        rra
        ld h,a          ; bit 1 of the record: 0x100
        ld a,#0
        rra
        ld l,a          ; bit 0: 0x80
        ld de,#HSTBUF
        add hl,de
        xor a
        ret
9$:     or #1
        ret

; A disk changed in the drive the host buffer belongs to makes the buffer
; worthless: it is dropped, written or not, rather than put on another disk.
chkchg: ld a,(hstact)
        or a
        ret z
        ld a,(curdrv)
        ld hl,#hstdsk
        cp (hl)
        ret nz
        in0 a,(FDC_SIGNALS)
        bit 3,a
        ret z
        xor a
        ld (hstact),a
        ld (hstwrt),a
        ret

; Writes the host buffer if it differs from the disk. Z set when all went
; well; after an error the buffer is dropped.
flush:  ld a,(hstwrt)
        or a
        ret z
        xor a
        ld (hstwrt),a
        ld a,(hstdsk)
        ld (fdrv),a
        ld a,(hsttrk)
        ld (ftrk),a
        ld a,(hstsec)
        inc a
        ld (fsec),a
        ld hl,#HSTBUF
        ld a,#FD_WRITE
        call fdio
        ret z
        xor a
        ld (hstact),a
        inc a           ; Z clear
        ret

; ---------------------------------------------------------------- floppy
; One sector transfer with command A (FD_READ or FD_WRITE) for fdrv, ftrk
; (logical), fsec (from 1) and the buffer at HL. A = 0 and Z set on
; success, otherwise A = the controller's error bits (0x10 not found or bad
; seek, 0x08 CRC, 0x04 lost data: the image could not be read or written)
; and Z clear. HL ends after the bytes moved.
fdio:   ld (fcmd),a
        call fdselect
        ld a,#FD_ABORT  ; end whatever a failed transfer left behind
        out0 (FDC_CMD),a
        ld a,(ftrk)
        srl a           ; cylinder
        ld b,a
        in0 a,(FDC_TRACK)
        cp b
        jr z,2$
        ld a,b
        out0 (FDC_DATA),a
        ld a,#FD_SEEK
        out0 (FDC_CMD),a
1$:     in0 a,(FDC_STATUS)
        rra             ; Busy
        jr c,1$
        in0 a,(FDC_TRACK)
        cp b            ; the track register tells whether the seek worked
        ld a,#0x10
        jr nz,9$
2$:     ld a,(fsec)
        out0 (FDC_SECTOR),a
        ld a,(fcmd)
        out0 (FDC_CMD),a
        bit 5,a
        jr nz,5$
3$:     in0 a,(FDC_STATUS)
        bit 1,a         ; DRQ
        jr z,4$
        in0 a,(FDC_DATA)
        ld (hl),a
        inc hl
        jr 3$
4$:     bit 2,a         ; Lost Data leaves the controller busy
        jr nz,8$
        bit 0,a         ; Busy
        jr nz,3$
        jr 7$
5$:     in0 a,(FDC_STATUS)
        bit 1,a
        jr z,6$
        ld a,(hl)
        out0 (FDC_DATA),a
        inc hl
        jr 5$
6$:     bit 2,a
        jr nz,8$
        bit 0,a
        jr nz,5$
7$:     and #0x5C       ; write protect, not found, CRC, lost data
        ret
8$:     ld a,#FD_ABORT
        out0 (FDC_CMD),a
        ld a,#0x04
9$:     or a
        ret

; Selects drive fdrv and the side of ftrk. A drive is selected by a rising
; edge of its latch bit, which also shows the motor off, so that happens only
; when the drive changes or its disk was changed.
fdselect:
        ld a,(fdrv)
        ld b,a
        ld a,(curdrv)
        cp b
        jr nz,1$
        in0 a,(FDC_SIGNALS)
        bit 3,a         ; disk changed: select again to use the new one
        jr z,3$
1$:     ld a,(dctl)
        and #0x10
        out0 (FDC_CONTROL),a
        ld c,#0x08      ; drive 0
        bit 0,b
        jr z,2$
        ld c,#0x04      ; drive 1
2$:     or c
        out0 (FDC_CONTROL),a
        ld (dctl),a
        ld a,b
        ld (curdrv),a
3$:     ld a,(dctl)
        and #0x0C
        ld c,a
        ld a,(ftrk)
        rra
        ld a,c
        jr nc,4$
        or #0x10        ; side 1
4$:     ld (dctl),a
        out0 (FDC_CONTROL),a
        ret

; ---------------------------------------------------------------- output
; Sends the zero-terminated text at HL.
print:  ld a,(hl)
        or a
        ret z
        inc hl
        push hl
        ld c,a
        call conout
        pop hl
        jr print

crlf:   ld hl,#s_crlf
        jr print

; Sends HL as four hex digits.
hex4:   ld a,h
        call hex2
        ld a,l
hex2:   HEX2
        push hl
        ld c,a
        call conout
        pop hl
        ret

s_hello:
        .db CR, LF
        .ascii "Tessaline CP/M 2.2, 64K (TPA 0100-CBFF)"
s_crlf: .db CR, LF, 0
s_trap: .db CR, LF
        .asciz "Illegal instruction at "
s_noload:
        .db CR, LF
        .ascii "Warm boot: cannot read the system from drive A:, any key retries"
        .db CR, LF, 0

bios_end::

; ---------------------------------------------------------------- vectors
        .org VECTORS
        .dw spurious    ; 0x00 INT1 (not wired)
        .dw spurious    ; 0x02 INT2 (not wired)
        .dw spurious    ; 0x04 PRT0
        .dw spurious    ; 0x06 PRT1
        .dw spurious    ; 0x08 DMA0
        .dw spurious    ; 0x0A DMA1
        .dw spurious    ; 0x0C CSIO (not wired)
        .dw rxint       ; 0x0E ASCI0
        .dw spurious    ; 0x10 ASCI1

; The image runs to 0xFFFF, buffers and all.
        .org 0xFFFF
        .db 0
