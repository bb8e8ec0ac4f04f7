; Tessaline boot ROM monitor.
;
; Lives in the 8 KB boot ROM at 0x0000-0x1FFF. Sets up the MMU (CBAR = 0xF2:
; ROM and monitor in common area 0, programs in the bank area from 0x2000,
; workspace and stack in common area 1 at 0xF000), the console on ASCI0 at
; 8N1 with keys arriving under receive interrupts into a ring buffer, PRT0 as
; a 100 Hz tick (at 18.432 MHz), and mode 2 interrupts through I and IL.
; Then it reads command lines from the console. Programs call its services
; through the jump table at 0x0040 (see board.inc).

        .module monitor
        .hd64
        .include "board.inc"
        .include "hex.inc"

; ---------------------------------------------------------------- workspace
RXBUF   = 0xF000        ; 256-byte key ring; its high byte is RXPAGE
RXPAGE  = 0xF0
rxhead  = 0xF100        ; next slot the receive interrupt fills
rxtail  = 0xF101        ; next slot getc takes (must follow rxhead)
ticks   = 0xF102        ; 32-bit tick counter, low byte first
curdrv  = 0xF106        ; selected drive, 0xFF before the first selection
dctl    = 0xF107        ; last value written to the drive control latch
dumpadr = 0xF108        ; where D continues
fdcount = 0xF10A        ; bytes moved by the last sector transfer
why     = 0xF10C        ; how the monitor was entered: 0 reset/trap, 1 break
havebrk = 0xF10E        ; nonzero once registers were saved by a break or trap
argp    = 0xF128        ; 2: where the argument parser stands in LINE
savregs = 0xF110        ; registers at the last break, in showregs order:
sav_af  = 0xF110
sav_bc  = 0xF112
sav_de  = 0xF114
sav_hl  = 0xF116
sav_ix  = 0xF118
sav_iy  = 0xF11A
sav_sp  = 0xF11C
sav_pc  = 0xF11E
sav_af2 = 0xF120
sav_bc2 = 0xF122
sav_de2 = 0xF124
sav_hl2 = 0xF126
LINE    = 0xF140        ; command line, zero-terminated
LINEMAX = 62
SECBUF  = 0xF200        ; sector buffer of R (512 bytes)
WSEND   = 0xF400        ; end of the cleared workspace
STACK   = 0x0000        ; the first push lands at 0xFFFF

TICK_RELOAD = 9216      ; 20 x 9216 clocks = 10 ms at 18.432 MHz

CR      = 0x0D
LF      = 0x0A
ESC     = 0x1B
BS      = 0x08
DEL     = 0x7F

        .area ROM (ABS)

; ---------------------------------------------------------------- entries
; Reset, power-on and the undefined-opcode trap all start here; ITC bit 7
; tells the trap apart. Registers are saved before anything changes them.
        .org 0x0000
        di
        ld (sav_hl),hl
        jp entry0

; RST 38h (opcode 0xFF) breaks into the monitor.
        .org 0x0038
        di
        ld (sav_hl),hl
        jp entry38

; Services (board.inc).
        .org 0x0040
        jp warm
        jp getc
        jp key
        jp putc
        jp puts
        jp rdsec
        jp wrsec
        jp getticks
        jp crlf
        jp hex2

; Mode 2 vector table: I = 0x00, IL = 0x80.
        .org 0x0080
vectors:
        .dw spurious    ; 0x00 INT1 (not wired)
        .dw spurious    ; 0x02 INT2 (not wired)
        .dw tickint     ; 0x04 PRT0
        .dw spurious    ; 0x06 PRT1
        .dw spurious    ; 0x08 DMA0
        .dw spurious    ; 0x0A DMA1
        .dw spurious    ; 0x0C CSIO (not wired)
        .dw rxint       ; 0x0E ASCI0
        .dw spurious    ; 0x10 ASCI1

entry0: ld hl,#0        ; ld leaves the flags alone
        ld (why),hl
        jr saveall
entry38:
        ld hl,#1
        ld (why),hl
saveall:
        pop hl          ; the pushed PC (meaningless at power-on)
        ld (sav_pc),hl
        ld (sav_sp),sp
        ld sp,#STACK
        push af
        pop hl
        ld (sav_af),hl
        ld (sav_bc),bc
        ld (sav_de),de
        ld (sav_ix),ix
        ld (sav_iy),iy
        exx
        ex af,af'
        ld (sav_bc2),bc
        ld (sav_de2),de
        ld (sav_hl2),hl
        push af
        pop hl
        ld (sav_af2),hl
        ex af,af'
        exx
        ld a,(why)
        or a
        jr nz,brkrep
        in0 a,(ITC)
        bit ITC_TRAP_B,a
        jp z,cold
; An undefined opcode: the pushed PC is 2 bytes past its first byte, or 4
; when UFO says the third opcode byte of DD CB d or FD CB d was undefined.
        ld b,a
        and #ITC_ITE
        out0 (ITC),a    ; TRAP written 0 clears it
        ld hl,(sav_pc)
        dec hl
        dec hl
        bit ITC_UFO_B,b
        jr z,1$
        dec hl
        dec hl
1$:     ld (sav_pc),hl
        call hwinit
        ei
        ld hl,#s_trap
        jr report
brkrep: ld hl,(sav_pc)
        dec hl          ; the RST 38h itself
        ld (sav_pc),hl
        call hwinit
        ei
        ld hl,#s_break
report: call puts
        ld hl,(sav_pc)
        call hex4
        call crlf
        ld a,#1
        ld (havebrk),a
        call showregs
        jp prompt

; ---------------------------------------------------------------- start-up
cold:   ld sp,#STACK
        ; A form feed clears the screen. With the transmitter still off it
        ; waits in TDR0 and goes out once the transmitter comes on.
        in0 a,(CNTLA0)
        bit CNTLA_TE_B,a
        jr z,2$
1$:     in0 a,(STAT0)
        and #STAT_TDRE
        jr z,1$
2$:     ld a,#0x0C
        out0 (TDR0),a
        xor a
        out0 (ICR),a    ; internal registers at 0x00-0x3F
        ld hl,#RXBUF
        ld de,#RXBUF+1
        ld bc,#WSEND-RXBUF-1
        ld (hl),a
        ldir
        ld a,#0xFF
        ld (curdrv),a
        ld a,#FDC_RESET ; reset the floppy controller
        out0 (FDC_CONTROL),a
        xor a
        out0 (FDC_CONTROL),a
        ld hl,#PROGRAM
        ld (dumpadr),hl
        call hwinit
        ei
        ld hl,#s_banner
        call puts
        jr prompt

; Back from a program: set the hardware up again and show the prompt.
warm:   di
        ld sp,#STACK
        call hwinit
        ei
        call crlf
        ; fall through

; ---------------------------------------------------------------- command loop
prompt: ld sp,#STACK
        ld hl,#s_prompt
        call puts
        call getline
        ld hl,#LINE
        call skipsp
        or a
        jr z,prompt
        inc hl
        ld (argp),hl    ; the arguments follow the command letter
        ld hl,#cmdtab
        ld b,a
1$:     ld a,(hl)
        or a
        jr z,unknown
        inc hl
        cp b
        jr z,2$
        inc hl
        inc hl
        jr 1$
2$:     ld a,(hl)
        inc hl
        ld h,(hl)
        ld l,a
        jp (hl)

unknown:
        ld hl,#e_cmd
        ; fall through
; Prints "Error: " and the text at HL, then back to the prompt.
error:  push hl
        ld hl,#e_head
        call puts
        pop hl
        call puts
        call crlf
        jr prompt

cmdtab: .db '?
        .dw cmd_help
        .db 'H
        .dw cmd_help
        .db 'D
        .dw cmd_dump
        .db 'E
        .dw cmd_enter
        .db 'F
        .dw cmd_fill
        .db 'G
        .dw cmd_go
        .db 'X
        .dw cmd_regs
        .db 'T
        .dw cmd_ticks
        .db 'R
        .dw cmd_read
        .db 'W
        .dw cmd_write
        .db 'B
        .dw cmd_boot
        .db 'C
        .dw cmd_clear
        .db 0

; ---------------------------------------------------------------- commands
cmd_help:
        call endargs
        ld hl,#s_help
        call puts
        jp prompt

; D [from [to]]: 256 bytes from where the last dump ended, or from "from",
; or the bytes from "from" to "to".
cmd_dump:
        call optnum
        jr c,1$
        ld (dumpadr),hl
        ex de,hl        ; DE = from
        call optnum
        jr nc,2$
1$:     call endargs
        ld hl,(dumpadr)
        ld de,#255      ; DE = to - from
        jr 3$
2$:     call endargs    ; HL = to
        or a
        sbc hl,de
        jp c,badrange
        ex de,hl        ; HL = from, DE = to - from
3$:     call dump
        ld (dumpadr),hl
        jp prompt

; E addr byte ...: stores the bytes from addr on.
cmd_enter:
        call neednum
        ex de,hl        ; DE = address
        call needbyte
1$:     ld (de),a
        inc de
        call optnum
        jr c,2$
        call bytearg
        jr 1$
2$:     jp prompt

; F from to byte: fills from..to with byte.
cmd_fill:
        call neednum
        push hl
        call neednum
        push hl
        call needbyte
        ld c,a
        call endargs
        pop hl          ; to
        pop de          ; from
        or a
        sbc hl,de       ; HL = count - 1
        jp c,badrange
        ex de,hl        ; HL = from, DE = count - 1
1$:     ld (hl),c
        inc hl
        ld a,d
        or e
        jr z,2$
        dec de
        jr 1$
2$:     jp prompt

; G addr: calls addr; a RET there comes back to the prompt.
cmd_go: call neednum
        push hl
        call endargs
        pop hl
        ld de,#warm
        push de
        jp (hl)

; X: the registers as they were at the last break or trap.
cmd_regs:
        call endargs
        ld a,(havebrk)
        or a
        ld hl,#s_nobrk
        jr nz,1$
        call puts
        jp prompt
1$:     call showregs
        jp prompt

; T: the tick counter.
cmd_ticks:
        call endargs
        ld hl,#s_ticks
        call puts
        call getticks
        ex de,hl
        call hex4
        ex de,hl
        call hex4
        call crlf
        jp prompt

; R drive track side sector [addr]: reads a sector and dumps it.
cmd_read:
        call diskargs
        call optnum
        jr nc,1$
        ld hl,#SECBUF
1$:     call endargs
        ld a,e
        push hl
        call rdsec
        pop hl
        jp nz,diskerr
        ld de,(fdcount)
        ld a,d
        or e
        jp z,prompt
        dec de
        call dump
        jp prompt

; W drive track side sector addr: writes a sector from memory.
cmd_write:
        call diskargs
        call neednum
        call endargs
        ld a,e
        call wrsec
        jp nz,diskerr
        ld hl,#s_ok
        call puts
        jp prompt

; B: loads track 0, side 0, sector 1 of drive 0 to 0x2000 and calls it if
; the sector ends in 0x55 0xAA.
cmd_boot:
        call endargs
        ld hl,#s_boot
        call puts
        xor a
        ld b,a
        ld d,a
        ld c,#1
        ld hl,#PROGRAM
        call rdsec
        jp nz,diskerr
        ld hl,(fdcount)
        ld de,#PROGRAM-2
        add hl,de
        ld a,(hl)
        cp #0x55
        jr nz,1$
        inc hl
        ld a,(hl)
        cp #0xAA
        jr nz,1$
        ld hl,#warm
        push hl
        xor a           ; A = boot drive
        jp PROGRAM
1$:     ld hl,#e_noboot
        jp error

; C: clears the screen to white.
cmd_clear:
        call endargs
        call cls
        jp prompt

diskerr:
        push af
        ld hl,#e_head
        call puts
        ld hl,#e_disk
        call puts
        pop af
        call hex2
        call crlf
        jp prompt

badrange:
        ld hl,#e_range
        jp error

; ---------------------------------------------------------------- argument parsing
; Arguments: hex numbers separated by spaces or commas.

; Skips spaces and commas at HL; A = the next character (0 at the end).
skipsp: ld a,(hl)
        cp #' 
        jr z,1$
        cp #',
        ret nz
1$:     inc hl
        jr skipsp

; Parses the next argument, a hex number, into HL. Carry set when no
; argument is left; a malformed number is an error. Keeps BC and DE.
optnum: push bc
        push de
        ld hl,(argp)
        call skipsp
        or a
        scf
        jr z,9$
        ld de,#0
1$:     ld a,(hl)
        call hexval
        jr c,2$
        inc hl
        ld c,a
        ld a,d
        and #0xF0
        jr nz,toobig
        ex de,hl
        add hl,hl
        add hl,hl
        add hl,hl
        add hl,hl
        ld a,l
        or c
        ld l,a
        ex de,hl
        jr 1$
2$:     ld a,(hl)       ; only a space, a comma or the end may follow
        or a
        jr z,3$
        cp #' 
        jr z,3$
        cp #',
        jr nz,badnum
3$:     ld (argp),hl
        ex de,hl
        or a
9$:     pop de
        pop bc
        ret
toobig: ld hl,#e_big
        jp error
badnum: ld hl,#e_num
        jp error

; A = value of the hex digit in A (upper case), carry set if none.
hexval: sub #'0
        ret c
        cp #10
        ccf
        ret nc
        sub #'A-'0
        ret c
        cp #6
        ccf
        ret c
        add a,#10
        ret

; Like optnum, but the argument must be there.
neednum:
        call optnum
        ret nc
        ld hl,#e_arg
        jp error

; A = a byte argument that must be there.
needbyte:
        call neednum
        ; fall through
; A = the byte in HL, or an error when it does not fit.
bytearg:
        ld a,h
        or a
        ld a,l
        ret z
        ld hl,#e_big
        jp error

; Nothing may follow.
endargs:
        push hl
        ld hl,(argp)
        call skipsp
        pop hl
        or a
        ret z
        ld hl,#e_extra
        jp error

; Drive, track, side and sector: E = drive, B = track, D = side, C = sector.
diskargs:
        call needbyte
        cp #2
        jr nc,1$
        ld e,a
        call needbyte
        ld b,a
        call needbyte
        cp #2
        jr nc,2$
        ld d,a
        call needbyte
        ld c,a
        ret
1$:     ld hl,#e_drive
        jp error
2$:     ld hl,#e_side
        jp error

; ---------------------------------------------------------------- output
; Dumps DE + 1 bytes from HL, 16 a line with their characters; HL ends after
; the last byte. Esc typed during a long dump stops it.
dump:   call hex4
        ld a,#' 
        call putc
        ld b,#16
        push hl
1$:     ld a,#' 
        call putc
        ld a,d          ; past the end on this line?
        or a
        jr nz,2$
        ld a,#16
        sub b
        cp e
        jr z,2$
        jr nc,3$
2$:     ld a,(hl)
        call hex2
        jr 4$
3$:     ld a,#' 
        call putc
        call putc
4$:     inc hl
        djnz 1$
        ld a,#' 
        call putc
        call putc
        pop hl
        ld b,#16
5$:     ld a,(hl)
        cp #0x20
        jr c,6$
        cp #0x7F
        jr c,7$
6$:     ld a,#'.
7$:     call putc
        inc hl
        ld a,d
        or e
        jr z,8$         ; that was the last byte
        dec de
        djnz 5$
        call crlf
        call peekesc
        jr nz,dump
        ret
8$:     call crlf
        ret

; Shows the saved registers.
showregs:
        ld hl,#s_regs
        ld de,#savregs
        ld b,#12
1$:     call puts       ; the name, HL after it
        push hl
        ex de,hl
        ld e,(hl)
        inc hl
        ld d,(hl)
        inc hl
        ex de,hl        ; HL = value, DE = next saved register
        call hex4
        pop hl
        djnz 1$
        jp crlf

; Sends HL as four hex digits; keeps HL.
hex4:   ld a,h
        call hex2
        ld a,l
        ; fall through
; Sends A as two hex digits.
hex2:   HEX2
        jp putc

crlf:   ld a,#CR
        call putc
        ld a,#LF
        jp putc

; Sends the zero-terminated text at HL; HL ends after the zero.
puts:   ld a,(hl)
        inc hl
        or a
        ret z
        call putc
        jr puts

; Clears the screen with white background in every cell: erasing alone keeps
; the cells' background colours, writing a space in the default colours does
; not.
cls:    ld hl,#s_plain
        call puts
        ld bc,#24*80
1$:     ld a,#' 
        call putc
        dec bc
        ld a,b
        or c
        jr nz,1$
        ld a,#0x0C
        jp putc

; ---------------------------------------------------------------- console
; Sends A once the transmitter takes it; keeps every register and flag.
putc:   PUTC0
        ret

; A = the next key; waits for one.
getc:   call key
        jr nc,getc
        ret

; A = the next key and carry set, or A = 0 and carry clear.
key:    push hl
        ld hl,(rxhead)  ; L = head, H = tail
        ld a,l
        sub h
        jr z,1$         ; empty (carry clear)
        ld l,h
        ld h,#RXPAGE
        ld a,(hl)
        ld hl,#rxtail
        inc (hl)
        push af
        ld a,#STAT_RIE  ; there is room again: receive interrupts on
        out0 (STAT0),a
        pop af
        scf
1$:     pop hl
        ret

; Z set when the next key waiting is Esc, which is then taken.
peekesc:
        push hl
        ld hl,(rxhead)
        ld a,l
        cp h
        jr z,2$         ; nothing waiting
        ld l,h
        ld h,#RXPAGE
        ld a,(hl)
        cp #ESC
        jr nz,1$
        call key
        xor a
        jr 1$
2$:     or #1           ; Z clear
1$:     pop hl
        ret

; Reads a line into LINE, upper case, with backspace; Esc drops the line.
getline:
        ld hl,#LINE
        ld b,#0         ; characters in the line
1$:     call getc
        cp #CR
        jr z,4$
        cp #ESC
        jr z,5$
        cp #DEL
        jr z,2$
        cp #BS
        jr z,2$
        cp #0x20
        jr c,1$         ; other control characters are ignored
        cp #0x7F
        jr nc,1$
        ld c,a
        ld a,b
        cp #LINEMAX
        jr nc,1$        ; the line is full
        ld a,c
        call putc
        cp #'a
        jr c,6$
        cp #'z+1
        jr nc,6$
        sub #0x20
6$:     ld (hl),a
        inc hl
        inc b
        jr 1$
2$:     ld a,b
        or a
        jr z,1$
        dec hl
        dec b
        ld a,#BS        ; the terminal's backspace erases the cell
        call putc
        jr 1$
5$:     ld hl,#LINE
4$:     ld (hl),#0
        jp crlf

; ---------------------------------------------------------------- interrupts
; ASCI0 receive: one key from RDR0 into the ring. With the ring full the key
; stays in RDR0 and receive interrupts go off until getc makes room, so the
; terminal keeps further keys in its queue.
rxint:  push af
        push hl
        in0 a,(STAT0)
        bit STAT_OVRN_B,a ; RDR0 full and another key shifted in
        jr z,1$
        push af
        ld a,#CNTLA_RE|CNTLA_TE|CNTLA_MOD2 ; the same set-up, EFR 0 clears OVRN
        out0 (CNTLA0),a
        pop af
1$:     bit STAT_RDRF_B,a
        jr z,3$
        ld hl,(rxhead)
        ld a,l
        inc a
        cp h
        jr z,2$
        ld (rxhead),a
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

; PRT0: counts ticks.
tickint:
        push af
        push hl
        in0 a,(TCR)     ; reading TCR and TMDR0L clears TIF0
        in0 a,(TMDR0L)
        ld hl,#ticks
        inc (hl)
        jr nz,1$
        inc hl
        inc (hl)
        jr nz,1$
        inc hl
        inc (hl)
        jr nz,1$
        inc hl
        inc (hl)
1$:     pop hl
        pop af
        ei
        reti

spurious:
        ei
        reti

; DE:HL = the tick counter.
getticks:
        di
        ld hl,(ticks)
        ld de,(ticks+2)
        ei
        ret

; ---------------------------------------------------------------- hardware
; Sets up the MMU, the console channel, the tick timer and the interrupt
; vectors. Interrupts stay off; the caller enables them.
hwinit: xor a
        out0 (DCNTL),a  ; no memory or I/O wait states
        out0 (BBR),a
        out0 (CBR),a
        ld a,#0xF2      ; common 1 from 0xF000, bank area from 0x2000
        out0 (CBAR),a
        xor a
        ld i,a
        ld a,#<vectors
        out0 (IL),a
        im 2
        xor a
        out0 (CNTLB0),a ; 160 clocks a bit: 115200 baud at 18.432 MHz
        ld a,#CNTLA_RE|CNTLA_TE|CNTLA_MOD2 ; 8 data bits, 1 stop bit
        out0 (CNTLA0),a
        ld a,#STAT_RIE
        out0 (STAT0),a
        ld hl,#TICK_RELOAD
        out0 (RLDR0L),l
        out0 (RLDR0H),h
        out0 (TMDR0L),l
        out0 (TMDR0H),h
        ld a,#TCR_TIE0|TCR_TDE0 ; PRT0 counts and interrupts
        out0 (TCR),a
        ret

; ---------------------------------------------------------------- floppy
; Reads (rdsec) or writes (wrsec) one sector: A = drive, B = track,
; C = sector, D = side, HL = buffer. A = 0 and Z set on success, otherwise
; A = error bits and Z clear. HL ends after the bytes moved, BC and DE kept.
rdsec:  push bc
        push de
        ld e,#FDC_READ
        jr fdxfer
wrsec:  push bc
        push de
        ld e,#FDC_WRITE
fdxfer: cp #2
        jr c,1$
        ld a,#FDC_RNF
        jr 9$
1$:     call fdselect
        ld a,#FDC_FORCE ; end whatever a failed transfer left behind
        out0 (FDC_CMD),a
        in0 a,(FDC_TRACK)
        cp b
        jr z,2$
        ld a,b
        out0 (FDC_DATA),a
        ld a,#FDC_SEEK
        out0 (FDC_CMD),a
        call fdwait
        in0 a,(FDC_TRACK)
        cp b            ; the track register tells whether the seek worked
        ld a,#FDC_RNF
        jr nz,9$
2$:     ld a,c
        out0 (FDC_SECTOR),a
        ld bc,#0        ; bytes moved
        ld a,e
        out0 (FDC_CMD),a
        bit FDC_WRITE_B,e
        jr nz,5$
3$:     in0 a,(FDC_STATUS)
        bit FDC_DRQ_B,a
        jr z,4$
        in0 a,(FDC_DATA)
        ld (hl),a
        inc hl
        inc bc
        jr 3$
4$:     bit FDC_LOST_B,a ; lost data leaves the controller busy
        jr nz,8$
        bit FDC_BUSY_B,a
        jr nz,3$
        jr 7$
5$:     in0 a,(FDC_STATUS)
        bit FDC_DRQ_B,a
        jr z,6$
        ld a,(hl)
        out0 (FDC_DATA),a
        inc hl
        inc bc
        jr 5$
6$:     bit FDC_LOST_B,a
        jr nz,8$
        bit FDC_BUSY_B,a
        jr nz,5$
7$:     ld (fdcount),bc
        and #FDC_WPROT|FDC_RNF|FDC_CRC|FDC_LOST
        jr 9$
8$:     ld (fdcount),bc
        ld a,#FDC_FORCE
        out0 (FDC_CMD),a
        ld a,#FDC_LOST
9$:     pop de
        pop bc
        or a
        ret

; Waits until the controller is no longer busy; A = status.
fdwait: in0 a,(FDC_STATUS)
        bit FDC_BUSY_B,a
        jr nz,fdwait
        ret

; Selects drive A and side D. A drive is selected by a rising edge of its
; latch bit, which also stops the motor, so this happens only when the drive
; changes or the disk in it was changed.
fdselect:
        push bc
        ld b,a
        ld a,(curdrv)
        cp b
        jr nz,1$
        in0 a,(FDC_SIGNALS)
        bit FDC_CHANGED_B,a ; select again to use the new disk
        jr z,3$
1$:     ld a,(dctl)
        and #FDC_SIDE1
        out0 (FDC_CONTROL),a
        ld c,#FDC_DRIVE0
        bit 0,b
        jr z,2$
        ld c,#FDC_DRIVE1
2$:     or c
        out0 (FDC_CONTROL),a
        ld (dctl),a
        ld a,b
        ld (curdrv),a
3$:     ld a,(dctl)
        and #FDC_DRIVES
        bit 0,d
        jr z,4$
        or #FDC_SIDE1
4$:     ld (dctl),a
        out0 (FDC_CONTROL),a
        pop bc
        ret

; ---------------------------------------------------------------- texts
s_banner:
        .db ESC
        .ascii "[1m"
        .db ESC
        .ascii "[34mTessaline Z180 Monitor 1.0"
        .db ESC
        .ascii "[0m"
        .db CR, LF
        .db ESC
        .ascii "[32m8 KB ROM 0000-1FFF, programs from 2000, monitor RAM F000-FFFF"
        .db ESC
        .ascii "[0m"
        .db CR, LF
        .ascii "Type ? for help."
        .db CR, LF, 0
s_prompt:
        .db ESC
        .ascii "[34m>"
        .db ESC
        .ascii "[0m "
        .db 0
s_help:
        .ascii "D [from [to]]               dump memory (hex addresses)"
        .db CR, LF
        .ascii "E addr byte ...             enter bytes"
        .db CR, LF
        .ascii "F from to byte              fill memory"
        .db CR, LF
        .ascii "G addr                      go to addr (RET comes back)"
        .db CR, LF
        .ascii "X                           registers at the last break"
        .db CR, LF
        .ascii "T                           tick counter (100 a second)"
        .db CR, LF
        .ascii "R drive track side sector [addr]  read a sector and dump it"
        .db CR, LF
        .ascii "W drive track side sector addr    write a sector from memory"
        .db CR, LF
        .ascii "B                           boot from drive 0"
        .db CR, LF
        .ascii "C                           clear the screen"
        .db CR, LF
        .ascii "? or H                      this help"
        .db CR, LF, 0
s_plain:
        .db ESC
        .ascii "[0m"
        .db 0x0C, 0
s_trap: .db CR, LF, ESC
        .ascii "[31mTrap:"
        .db ESC
        .ascii "[0m undefined opcode at "
        .db 0
s_break:
        .db CR, LF
        .asciz "Break at "
s_regs: .asciz "AF="
        .asciz " BC="
        .asciz " DE="
        .asciz " HL="
        .asciz " IX="
        .asciz " IY="
        .asciz " SP="
        .asciz " PC="
        .db CR, LF
        .asciz "AF'="
        .asciz " BC'="
        .asciz " DE'="
        .asciz " HL'="
s_nobrk:
        .ascii "No break yet."
        .db CR, LF, 0
s_ticks:
        .asciz "Ticks "
s_ok:   .ascii "OK"
        .db CR, LF, 0
s_boot: .ascii "Booting from drive 0..."
        .db CR, LF, 0
e_head: .db ESC
        .ascii "[31mError:"
        .db ESC
        .ascii "[0m "
        .db 0
e_cmd:  .asciz "unknown command, ? for help"
e_num:  .asciz "bad number"
e_big:  .asciz "number too large"
e_arg:  .asciz "missing argument"
e_extra:
        .asciz "too many arguments"
e_range:
        .asciz "end before start"
e_drive:
        .asciz "drive must be 0 or 1"
e_side: .asciz "side must be 0 or 1"
e_disk: .asciz "disk status "
e_noboot:
        .asciz "no boot sector (no 55 AA at its end)"

; The image is exactly 8 KB; the build checks that nothing runs past 0x1FFF.
        .org 0x1FFF
        .db 0xFF
