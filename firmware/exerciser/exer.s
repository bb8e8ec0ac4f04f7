; EXER: an instruction exerciser for the Z180, a CP/M program (EXER.COM).
;
; For each group of instructions below it runs the instruction under test
; over many register, flag and memory values and folds every result (the
; registers, the alternate registers, the flags with the undocumented bits 5
; and 3 masked off, the eight memory operand bytes, SP and whether a jump
; was taken) into a CRC-32, and prints one line per group:
;
;   alu a,n ....................... CRC 1A2B3C4D
;
; The values come from a 32-byte vector per group (the test state below):
; a base, a counter mask and a shifter mask. Each execution uses
; base ^ counter ^ shifter, where the counter runs through every subset of
; the counter mask's bits and, for each shifter position (none, then every
; single bit of the shifter mask in turn), the counter runs once more. So a
; group runs 2^(counter bits) x (1 + shifter bits) times.
;
; The command tail takes a digit, the level: EXER 8 leaves out the 8 lowest
; counter bits of every group (each halves the group's count), for a short
; run of some 20 million instructions. Without one the full run takes some
; 4 million executions, 4.47 thousand million instructions: nearly all of
; them the exerciser's own (the vector, the CRC), about 1200 per execution.
;
; Left out: what would make the results depend on the machine around the
; processor (IN/OUT and the Z180's I/O instructions, HALT, SLP, DI/EI, IM,
; RETI/RETN, LD A,I/R, RST to page zero), the undefined opcodes (they trap
; on the Z180: CB 30-37, DD/FD before anything but an IX/IY instruction,
; undocumented ED codes).
;
; The summary checks the CRC routine itself on "123456789" (CBF43926).
; The program talks only through BDOS functions 2 and 9 and ends with JP 0;
; it runs with interrupts off while a group runs (the test stack and SP are
; the instruction's), and on only around BDOS calls if they were on at
; the start. Nothing here touches an I/O port.
        .module exer
        .hd64
        .include "hex.inc"
        .area EXER (ABS)
        .org 0x0100

BDOS    = 0x0005
TAIL    = 0x0080        ; command tail: length, then the characters
CRCT    = 0x7000        ; CRC-32 table: four pages, byte 0..3 of each entry
                        ; (above the program, below any CP/M system)

start:  jp main

; ---------------------------------------------------------------- the test
; The state the instruction under test runs on. The result bytes (rsp,
; taken) lie just before it, so that one CRC block covers everything.
; Vector offsets:
;   0-7   memory operands (HL, IX+d, IY+d, (nn), the stack point to them)
;   8     F'   9 A'   10 BC'   12 DE'   14 HL'
;   16    IY  18 IX   20 HL    22 DE    24 BC    26 F   27 A
;   28-31 the instruction's bytes (padded with NOPs)
rsp:    .dw 0           ; SP after the instruction
taken:  .db 0           ; 1: it jumped (or called or returned) to alt
state:  .ds 28
insn:   .ds 4
        ld (rsp),sp
        ld sp,#state+28
        push af
        push bc
        push de
        push hl
        push ix
        push iy
        exx
        push hl
        push de
        push bc
        exx
        ex af,af'
        push af
        xor a
        jr stored
; The jump target of the jumps, calls and returns under test.
alt:    ld (rsp),sp
        ld sp,#state+28
        push af
        push bc
        push de
        push hl
        push ix
        push iy
        exx
        push hl
        push de
        push bc
        exx
        ex af,af'
        push af
        ld a,#1
stored: ld (taken),a
        ld sp,(savesp)
        ret

TSP     = state+4       ; SP for the instruction: pops read bytes 4-5,
                        ; pushes write bytes 2-3
PT      = state+3       ; HL for (HL) operands
PIX     = state+0x80    ; IX and IY: d = 0x80..0x87 reach bytes 0-7

; Runs the instruction on the state, the results replace it.
exec:   ld (savesp),sp
        ld sp,#state+8
        pop af
        ex af,af'
        exx
        pop bc
        pop de
        pop hl
        exx
        pop iy
        pop ix
        pop hl
        pop de
        pop bc
        pop af
        ld sp,#TSP
        jp insn

; ----------------------------------------------------------- the program
main:   ld sp,#stack
        ld a,i                  ; P/V = IFF2: were interrupts on?
        ld a,#0
        jp po,1$
        inc a
1$:     ld (iff),a
        di
        call getlvl
        call mktab
        ld de,#m_head
        call puts
        ld a,(lvl)
        add a,#'0
        call putc
        call crlf
        ld hl,#0xFFFF
        ld (allcrc),hl
        ld (allcrc+2),hl
        ld hl,#groups
2$:     ld a,(hl)
        inc hl
        or (hl)
        dec hl
        jr z,3$
        call group
        jr 2$
        ; the summary: the CRC routine on a known string, all groups
3$:     call crcini
        ld hl,#m_known
        ld b,#9
        call crcblk
        call crcfin
        ld de,#m_check
        call pline
        ld hl,(allcrc)
        ld (crc),hl
        ld hl,(allcrc+2)
        ld (crc+2),hl
        call crcfin
        ld de,#m_all
        call pline
        ld de,#m_done
        call puts
        ld a,(iff)
        or a
        jr z,4$
        ei
4$:     jp 0

; The level from the command tail: its first digit, 0 without one.
getlvl: ld hl,#TAIL
        ld a,(hl)
        or a
        ret z
        ld b,a
1$:     inc hl
        ld a,(hl)
        sub #'0
        cp #10
        jr c,2$
        djnz 1$
        ret
2$:     ld (lvl),a
        ret

; One group: HL = its descriptor; returns HL = the next one.
group:  ld de,#desc
        ld bc,#DESCLEN
        ldir
        push hl
        ld de,(dname)
        call pname
        ld a,(lvl)              ; the level takes the lowest counter bits
        or a
        jr z,2$
        ld b,a
1$:     call dropbit
        djnz 1$
2$:     ld a,(dskip)            ; where the opcode filter looks
        ld e,a
        ld d,#0
        ld hl,#state
        add hl,de
        ld (skipad),hl
        call crcini
        ld hl,#sval
        call zero32
        ld hl,#0xFFFF           ; shifter: no bit yet
        ld (sidx),hl
3$:     ld hl,#cval
        call zero32
4$:     call one
        call cadv
        jr nc,4$
        call sadv
        jr nc,3$
        call crcfin
        ; fold the group's CRC into the one of all groups
        ld hl,(crc)
        ld (gcrc),hl
        ld hl,(crc+2)
        ld (gcrc+2),hl
        ld hl,(allcrc)
        ld (crc),hl
        ld hl,(allcrc+2)
        ld (crc+2),hl
        ld hl,#gcrc
        ld b,#4
        call crcblk
        ld hl,(crc)
        ld (allcrc),hl
        ld hl,(crc+2)
        ld (allcrc+2),hl
        ld hl,(gcrc)
        ld (crc),hl
        ld hl,(gcrc+2)
        ld (crc+2),hl
        call pcrc
        pop hl
        ret

; One execution: the state from the vectors, the filter, the instruction,
; the results into the CRC.
one:    ld ix,#dshf
        ld hl,#state
        ld b,#32
1$:     ld a,-64(ix)            ; base
        xor 32(ix)              ; counter
        xor 64(ix)              ; shifter
        ld (hl),a
        inc hl
        inc ix
        djnz 1$
        ld hl,(skipad)          ; an opcode the processor has not (a trap)
        ld a,(dskip+1)          ; or that would stop it
        and (hl)
        ld hl,#dskip+2
        cp (hl)
        ret z
        call exec
        ld hl,#state+8          ; F': bits 5 and 3 undocumented
        ld a,(hl)
        and #0xD7
        ld (hl),a
        ld hl,#state+26         ; F
        ld a,(hl)
        and #0xD7
        ld (hl),a
        ld hl,#rsp
        ld b,#3+28
        jp crcblk

; Next subset of the counter mask in cval; carry when it wrapped to 0.
cadv:   ld hl,#cval
        ld de,#dcnt
        ld b,#32
1$:     ld a,(de)
        or a
        jr z,3$
        ld c,a
        cpl
        or (hl)                 ; the bits outside the mask carry through
        add a,#1
        jr c,2$
        and c
        ld (hl),a
        ret                     ; carry clear
2$:     ld (hl),#0
3$:     inc hl
        inc de
        djnz 1$
        scf
        ret

; Next shifter bit in sval (sidx its number, 0xFFFF none); carry when done.
sadv:   ld hl,(sidx)
        ld a,h
        inc a
        jr z,1$
        call bitpos
        ld hl,#sval
        add hl,de
        ld (hl),#0
1$:     ld hl,(sidx)
2$:     inc hl
        ld a,h
        or a
        jr nz,4$
        ld (sidx),hl
        call bitpos
        ld hl,#dshf
        add hl,de
        ld a,(hl)
        and c
        jr nz,3$
        ld hl,(sidx)
        jr 2$
3$:     ld hl,#sval
        add hl,de
        ld (hl),c
        or a
        ret
4$:     scf
        ret

; Bit number L: DE = its byte, C = its mask.
bitpos: ld a,l
        and #7
        ld b,a
        inc b
        ld a,#0x80
1$:     rlca
        djnz 1$
        ld c,a
        ld a,l
        rrca
        rrca
        rrca
        and #0x1F
        ld e,a
        ld d,#0
        ret

; Clears the lowest set bit of the counter mask.
dropbit:
        push bc
        ld hl,#dcnt
        ld b,#32
1$:     ld a,(hl)
        or a
        jr nz,2$
        inc hl
        djnz 1$
        pop bc
        ret
2$:     ld c,a
        dec a
        and c
        ld (hl),a
        pop bc
        ret

zero32: ld b,#32
1$:     ld (hl),#0
        inc hl
        djnz 1$
        ret

; ------------------------------------------------------------------ CRC-32
; The reflected CRC-32 (polynomial 0xEDB88320), start value 0xFFFFFFFF,
; complemented at the end; crc holds it, low byte first.
mktab:  xor a
1$:     push af
        ld e,a
        ld d,#0
        ld bc,#0
        ld h,#8
2$:     srl b
        rr c
        rr d
        rr e
        jr nc,3$
        ld a,b
        xor #0xED
        ld b,a
        ld a,c
        xor #0xB8
        ld c,a
        ld a,d
        xor #0x83
        ld d,a
        ld a,e
        xor #0x20
        ld e,a
3$:     dec h
        jr nz,2$
        pop af
        ld l,a
        ld h,#>CRCT
        ld (hl),e
        inc h
        ld (hl),d
        inc h
        ld (hl),c
        inc h
        ld (hl),b
        inc a
        jr nz,1$
        ret

crcini: ld hl,#0xFFFF
        ld (crc),hl
        ld (crc+2),hl
        ret

crcfin: ld hl,#crc
        ld b,#4
1$:     ld a,(hl)
        cpl
        ld (hl),a
        inc hl
        djnz 1$
        ret

; B bytes from HL into crc.
crcblk: push hl
        push bc
        exx
        pop bc
        pop hl
        exx
        ld de,(crc)
        ld bc,(crc+2)
        exx
1$:     ld a,(hl)
        inc hl
        exx
        xor e
        ld l,a
        ld h,#>CRCT
        ld a,(hl)
        xor d
        ld e,a
        inc h
        ld a,(hl)
        xor c
        ld d,a
        inc h
        ld a,(hl)
        xor b
        ld c,a
        inc h
        ld b,(hl)
        exx
        djnz 1$
        exx
        ld (crc),de
        ld (crc+2),bc
        ret

; ------------------------------------------------------------------ output
; BDOS calls keep BC, DE, HL, IX and IY; interrupts are on during the call
; if they were at the start.
bdos:   push bc
        push de
        push hl
        push ix
        push iy
        ld a,(iff)
        or a
        jr z,1$
        ei
1$:     call BDOS
        di
        pop iy
        pop ix
        pop hl
        pop de
        pop bc
        ret

putc:   push bc
        push de
        ld e,a
        ld c,#2
        call bdos
        pop de
        pop bc
        ret

puts:   push bc
        ld c,#9
        call bdos
        pop bc
        ret

crlf:   ld a,#13
        call putc
        ld a,#10
        jr putc

; The name at DE ('$' at its end), then dots to column 31.
pname:  call puts
        ld b,#0
1$:     ld a,(de)
        cp #'$
        jr z,2$
        inc de
        inc b
        jr 1$
2$:     ld a,#' 
        call putc
3$:     ld a,#'.
        call putc
        inc b
        ld a,b
        cp #30
        jr c,3$
        ret

; The name at DE and the CRC.
pline:  call pname
        ; fall through
; " CRC XXXXXXXX" and a new line.
pcrc:   ld de,#m_crc
        call puts
        ld hl,#crc+3
        ld b,#4
1$:     ld a,(hl)
        call phex
        dec hl
        djnz 1$
        jp crlf

phex:   HEX2
        jp putc

m_head: .ascii "Tessaline instruction exerciser, level $"
m_crc:  .ascii " CRC $"
m_check:.ascii "crc-32 of 123456789$"
m_all:  .ascii "all groups$"
m_done: .ascii "Done."
        .db 13, 10
        .ascii "$"
m_known:.ascii "123456789"

; ------------------------------------------------------------------ groups
; A group: its name, the opcode filter (offset in the vector, mask, value:
; an execution whose byte there, masked, has that value is left out), then
; base, counter mask and shifter mask.
.macro GROUP name, off, mask, val
        .dw name
        .db off, mask, val
.endm
.macro VEC m01,m23,m45,m67,afx,bcx,dex,hlx,iy1,ix1,hl1,de1,bc1,af1,i0,i1,i2,i3
        .dw m01,m23,m45,m67,afx,bcx,dex,hlx,iy1,ix1,hl1,de1,bc1,af1
        .db i0,i1,i2,i3
.endm
NONE    = 0                     ; no filter: (byte & 0) is never 0xFF
MEM     = 0xFFFF                ; all bits of a memory word
ALL     = 0xFFFF

groups:
        GROUP n_alur, 28,NONE,0xFF
        VEC 0x5C3A,0x8E27,0xF081,0xB9C4, 0x6B92,0x3C96,0xA5E1,0x0F48, 0x9C3E,0x47D2,PT,0x5E8B,0xA316,0x2C00, 0x80,0,0,0
        VEC 0,0,0,0, 0,0,0,0, 0,0,0,0,0,0xFF01, 0x3F,0,0,0
        VEC 0,0xFF00,0,0, 0,0,0,0, 0,0,0,0,ALL,0, 0,0,0,0

        GROUP n_alun, 28,NONE,0xFF
        VEC 0x5C3A,0x8E27,0xF081,0xB9C4, 0x6B92,0x3C96,0xA5E1,0x0F48, 0x9C3E,0x47D2,0xD16A,0x5E8B,0xA316,0x7300, 0xC6,0,0,0
        VEC 0,0,0,0, 0,0,0,0, 0,0,0,0,0,0xFF01, 0x38,0xFF,0,0
        VEC 0,0,0,0, 0,0,0,0, 0,0,0,0,0,0, 0,0,0,0

        GROUP n_alux, 28,NONE,0xFF
        VEC 0x5C3A,0xF081,0x276E,0xB9C4, 0x6B92,0x3C96,0xA5E1,0x0F48, PIX,PIX,0xD16A,0x5E8B,0xA316,0x9100, 0xDD,0x86,0x80,0
        VEC 0,0,0,0, 0,0,0,0, 0,0,0,0,0,0x0F01, 0x20,0x38,0x07,0
        VEC MEM,MEM,MEM,MEM, 0,0,0,0, 0,0,0,0,0,0xF000, 0,0,0,0

        GROUP n_incr, 28,NONE,0xFF
        VEC 0x5C3A,0x00C4,0xF081,0xB9C4, 0x6B92,0x3C96,0xA5E1,0x0F48, 0x9C3E,0x47D2,PT,0xFF80,0x7F0F,0x3A00, 0x04,0,0,0
        VEC 0,0,0,0, 0,0,0,0, 0,0,0,0,0,0xFF01, 0x39,0,0,0
        VEC 0,0xFF00,0,0, 0,0,0,0, 0,0,0,ALL,ALL,0, 0,0,0,0

        GROUP n_incx, 28,NONE,0xFF
        VEC 0x7F80,0xFF00,0x0F10,0x7E01, 0x6B92,0x3C96,0xA5E1,0x0F48, PIX,PIX,0xD16A,0x5E8B,0xA316,0x5500, 0xDD,0x34,0x80,0
        VEC 0x8080,0,0,0, 0,0,0,0, 0,0,0,0,0,0x0001, 0x20,0x01,0x07,0
        VEC MEM,MEM,MEM,MEM, 0,0,0,0, 0,0,0,0,0,0, 0,0,0,0

        GROUP n_addhl, 28,NONE,0xFF
        VEC 0x5C3A,0x8E27,0xF081,0xB9C4, 0x6B92,0x3C96,0xA5E1,0x0F48, 0x9C3E,0x47D2,0x7FF0,0x0FFF,0x8010,0x4200, 0x09,0,0,0
        VEC 0,0,0,0, 0,0,0,0, 0,0,0xF00F,0,0,0x0001, 0x30,0,0,0
        VEC 0,0,0,0, 0,0,0,0, 0,0,ALL,ALL,ALL,0, 0,0,0,0

        GROUP n_adchl, 28,NONE,0xFF
        VEC 0x5C3A,0x8E27,0xF081,0xB9C4, 0x6B92,0x3C96,0xA5E1,0x0F48, 0x9C3E,0x47D2,0x8001,0x0001,0x7FFF,0x1800, 0xED,0x42,0,0
        VEC 0,0,0,0, 0,0,0,0, 0,0,0xF00F,0,0,0x0001, 0,0x38,0,0
        VEC 0,0,0,0, 0,0,0,0, 0,0,ALL,ALL,ALL,0, 0,0,0,0

        GROUP n_addix, 28,NONE,0xFF
        VEC 0x5C3A,0x8E27,0xF081,0xB9C4, 0x6B92,0x3C96,0xA5E1,0x0F48, 0xF00F,0x7FF8,0xD16A,0x8FF0,0x0808,0x6600, 0xDD,0x09,0,0
        VEC 0,0,0,0, 0,0,0,0, 0x0003,0x800F,0,0,0,0x0001, 0x20,0x30,0,0
        VEC 0,0,0,0, 0,0,0,0, ALL,ALL,0,ALL,ALL,0, 0,0,0,0

        GROUP n_incrr, 28,NONE,0xFF
        VEC 0x5C3A,0x8E27,0xF081,0xB9C4, 0x6B92,0x3C96,0xA5E1,0x0F48, 0x9C3E,0x47D2,0x7FFF,0xFFFF,0x00FF,0xE700, 0x03,0,0,0
        VEC 0,0,0,0, 0,0,0,0, 0,0,0x0101,0x0101,0x0101,0, 0x38,0,0,0
        VEC 0,0,0,0, 0,0,0,0, 0,0,ALL,ALL,ALL,0, 0,0,0,0

        GROUP n_incix, 28,NONE,0xFF
        VEC 0x5C3A,0x8E27,0xF081,0xB9C4, 0x6B92,0x3C96,0xA5E1,0x0F48, 0xFFFF,0x00FF,0xD16A,0x5E8B,0xA316,0x2100, 0xDD,0x23,0,0
        VEC 0,0,0,0, 0,0,0,0, 0x0101,0x0101,0,0,0,0, 0x20,0x08,0,0
        VEC 0,0,0,0, 0,0,0,0, ALL,ALL,0,0,0,0, 0,0,0,0

        GROUP n_rlca, 28,NONE,0xFF
        VEC 0x5C3A,0x8E27,0xF081,0xB9C4, 0x6B92,0x3C96,0xA5E1,0x0F48, 0x9C3E,0x47D2,0xD16A,0x5E8B,0xA316,0x0000, 0x07,0,0,0
        VEC 0,0,0,0, 0,0,0,0, 0,0,0,0,0,0xFF01, 0x18,0,0,0
        VEC 0,0,0,0, 0,0,0,0, 0,0,0,0,0,0x00D6, 0,0,0,0

        GROUP n_rotr, 29,0xF8,0x30      ; CB 30-37 are no Z180 instructions
        VEC 0x5C3A,0xAAC4,0xF081,0xB9C4, 0x6B92,0x3C96,0xA5E1,0x0F48, 0x9C3E,0x47D2,PT,0x7E55,0x8001,0x9600, 0xCB,0,0,0
        VEC 0,0,0,0, 0,0,0,0, 0,0,0,0,0,0x0F01, 0,0x3F,0,0
        VEC 0,0xFF00,0,0, 0,0,0,0, 0,0,0,ALL,ALL,0xF000, 0,0,0,0

        GROUP n_rotx, 31,0xFF,0x36      ; DD CB d 36 is none either
        VEC 0x5C3A,0xF081,0x276E,0xB9C4, 0x6B92,0x3C96,0xA5E1,0x0F48, PIX,PIX,0xD16A,0x5E8B,0xA316,0x3300, 0xDD,0xCB,0x80,0x06
        VEC 0,0,0,0, 0,0,0,0, 0,0,0,0,0,0x0001, 0x20,0,0x07,0x38
        VEC MEM,MEM,MEM,MEM, 0,0,0,0, 0,0,0,0,0,0, 0,0,0,0

        GROUP n_bitr, 28,NONE,0xFF
        VEC 0x5C3A,0x6DC4,0xF081,0xB9C4, 0x6B92,0x3C96,0xA5E1,0x0F48, 0x9C3E,0x47D2,PT,0x5E8B,0xA316,0xB400, 0xCB,0x40,0,0
        VEC 0,0,0,0, 0,0,0,0, 0,0,0,0,0,0x0001, 0,0x3F,0,0
        VEC 0,0xFF00,0,0, 0,0,0,0, 0,0,0,ALL,ALL,0xFF00, 0,0,0,0

        GROUP n_bitx, 28,NONE,0xFF
        VEC 0x5C3A,0xF081,0x276E,0xB9C4, 0x6B92,0x3C96,0xA5E1,0x0F48, PIX,PIX,0xD16A,0x5E8B,0xA316,0x4D00, 0xDD,0xCB,0x80,0x46
        VEC 0,0,0,0, 0,0,0,0, 0,0,0,0,0,0x0001, 0x20,0,0x07,0x38
        VEC MEM,MEM,MEM,MEM, 0,0,0,0, 0,0,0,0,0,0, 0,0,0,0

        GROUP n_setr, 28,NONE,0xFF
        VEC 0x5C3A,0x6DC4,0xF081,0xB9C4, 0x6B92,0x3C96,0xA5E1,0x0F48, 0x9C3E,0x47D2,PT,0x5E8B,0xA316,0xB400, 0xCB,0x80,0,0
        VEC 0,0,0,0, 0,0,0,0, 0,0,0,0,0,0, 0,0x7F,0,0
        VEC 0,0xFF00,0,0, 0,0,0,0, 0,0,0,ALL,ALL,0xFF00, 0,0,0,0

        GROUP n_setx, 28,NONE,0xFF
        VEC 0x5C3A,0xF081,0x276E,0xB9C4, 0x6B92,0x3C96,0xA5E1,0x0F48, PIX,PIX,0xD16A,0x5E8B,0xA316,0x4D00, 0xDD,0xCB,0x80,0x86
        VEC 0,0,0,0, 0,0,0,0, 0,0,0,0,0,0, 0x20,0,0x07,0x78
        VEC MEM,MEM,MEM,MEM, 0,0,0,0, 0,0,0,0,0,0, 0,0,0,0

        GROUP n_daa, 28,NONE,0xFF
        VEC 0x5C3A,0x8E27,0xF081,0xB9C4, 0x6B92,0x3C96,0xA5E1,0x0F48, 0x9C3E,0x47D2,0xD16A,0x5E8B,0xA316,0x0000, 0x27,0,0,0
        VEC 0,0,0,0, 0,0,0,0, 0,0,0,0,0,0xFF13, 0x18,0,0,0
        VEC 0,0,0,0, 0,0,0,0, 0,0,0,0,0,0x00C4, 0,0,0,0

        GROUP n_neg, 28,NONE,0xFF
        VEC 0x5C3A,0x8E27,0xF081,0xB9C4, 0x6B92,0x3C96,0xA5E1,0x0F48, 0x9C3E,0x47D2,0xD16A,0x5E8B,0xA316,0x0000, 0xED,0x44,0,0
        VEC 0,0,0,0, 0,0,0,0, 0,0,0,0,0,0xFF01, 0,0,0,0
        VEC 0,0,0,0, 0,0,0,0, 0,0,0,0,0,0x00D6, 0,0,0,0

        GROUP n_rld, 28,NONE,0xFF
        VEC 0x5C3A,0x8E27,0xF081,0xB9C4, 0x6B92,0x3C96,0xA5E1,0x0F48, 0x9C3E,0x47D2,PT,0x5E8B,0xA316,0x5A00, 0xED,0x67,0,0
        VEC 0,0x0F00,0,0, 0,0,0,0, 0,0,0,0,0,0xFF01, 0,0x08,0,0
        VEC 0,0xF000,0,0, 0,0,0,0, 0,0,0,0,0,0, 0,0,0,0

        GROUP n_ldi, 28,NONE,0xFF
        VEC 0x5C3A,0x8E27,0xF081,0xB9C4, 0x6B92,0x3C96,0xA5E1,0x0F48, 0x9C3E,0x47D2,state+3,state+5,0x0001,0x6100, 0xED,0xA0,0,0
        VEC 0,0x0101,0x0101,0, 0,0,0,0, 0,0,0,0,0x0002,0x0001, 0,0x18,0,0
        VEC MEM,MEM,MEM,MEM, 0,0,0,0, 0,0,0,0,0,0, 0,0,0,0

        GROUP n_cpi, 28,NONE,0xFF
        VEC 0x2211,0x1413,0x1622,0x1813, 0x6B92,0x3C96,0xA5E1,0x0F48, 0x9C3E,0x47D2,state+3,0x5E8B,0x0001,0x1000, 0xED,0xA1,0,0
        VEC 0,0,0,0, 0,0,0,0, 0,0,0,0,0x0006,0x0F01, 0,0x18,0,0
        VEC MEM,MEM,MEM,MEM, 0,0,0,0, 0,0,0,0,0,0, 0,0,0,0

        GROUP n_mlt, 28,NONE,0xFF
        VEC 0x5C3A,0x8E27,0xF081,0xB9C4, 0x6B92,0x3C96,0xA5E1,0x0F48, 0x9C3E,0x47D2,0x1234,0x8001,0xFF7F,0x8800, 0xED,0x4C,0,0
        VEC 0,0,0,0, 0,0,0,0, 0,0,0,0,0xFF03,0, 0,0x30,0,0
        VEC 0,0,0,0, 0,0,0,0, 0,0,ALL,ALL,ALL,0, 0,0,0,0

        GROUP n_tstr, 28,NONE,0xFF
        VEC 0x5C3A,0x8E27,0xF081,0xB9C4, 0x6B92,0x3C96,0xA5E1,0x0F48, 0x9C3E,0x47D2,PT,0x5E8B,0xA316,0x0000, 0xED,0x04,0,0
        VEC 0,0,0,0, 0,0,0,0, 0,0,0,0,0,0xFF01, 0,0x38,0,0
        VEC 0,0xFF00,0,0, 0,0,0,0, 0,0,0,ALL,ALL,0, 0,0,0,0

        GROUP n_tstn, 28,NONE,0xFF
        VEC 0x5C3A,0x8E27,0xF081,0xB9C4, 0x6B92,0x3C96,0xA5E1,0x0F48, 0x9C3E,0x47D2,0xD16A,0x5E8B,0xA316,0x0000, 0xED,0x64,0,0
        VEC 0,0,0,0, 0,0,0,0, 0,0,0,0,0,0xFF01, 0,0,0xFF,0
        VEC 0,0,0,0, 0,0,0,0, 0,0,0,0,0,0, 0,0,0,0

        GROUP n_ldrr, 28,0xFF,0x76      ; 76 is HALT
        VEC 0x5C3A,0x8E27,0xF081,0xB9C4, 0x6B92,0x3C96,0xA5E1,0x0F48, 0x9C3E,0x47D2,PT,0x5E8B,0xA316,0x2C00, 0x40,0,0,0
        VEC 0,0,0,0, 0,0,0,0, 0,0,0,0x0101,0x0101,0, 0x3F,0,0,0
        VEC 0,0xFF00,0,0, 0,0,0,0, 0,0,0,ALL,ALL,0xFF00, 0,0,0,0

        GROUP n_ldrn, 28,NONE,0xFF
        VEC 0x5C3A,0x8E27,0xF081,0xB9C4, 0x6B92,0x3C96,0xA5E1,0x0F48, 0x9C3E,0x47D2,PT,0x5E8B,0xA316,0x2C00, 0x06,0,0,0
        VEC 0,0,0,0, 0,0,0,0, 0,0,0,0,0,0, 0x38,0xFF,0,0
        VEC 0,0,0,0, 0,0,0,0, 0,0,0,0,0,0, 0,0,0,0

        GROUP n_ldrx, 29,0xFF,0x76      ; DD 76 is none
        VEC 0x5C3A,0xF081,0x276E,0xB9C4, 0x6B92,0x3C96,0xA5E1,0x0F48, PIX,PIX,0xD16A,0x5E8B,0xA316,0x2C00, 0xDD,0x46,0x80,0
        VEC 0,0,0,0, 0,0,0,0, 0,0,0,0,0,0, 0x20,0x38,0x07,0
        VEC MEM,MEM,MEM,MEM, 0,0,0,0, 0,0,0,0,0,0, 0,0,0,0

        GROUP n_ldxr, 29,0xFF,0x76
        VEC 0x5C3A,0xF081,0x276E,0xB9C4, 0x6B92,0x3C96,0xA5E1,0x0F48, PIX,PIX,0xD16A,0x5E8B,0xA316,0x2C00, 0xDD,0x70,0x80,0
        VEC 0,0,0,0, 0,0,0,0, 0,0,0,0,0,0, 0x20,0x07,0x07,0
        VEC 0,0,0,0, 0,0,0,0, 0,0,ALL,ALL,ALL,0xFF00, 0,0,0,0

        GROUP n_ldxn, 28,NONE,0xFF
        VEC 0x5C3A,0xF081,0x276E,0xB9C4, 0x6B92,0x3C96,0xA5E1,0x0F48, PIX,PIX,0xD16A,0x5E8B,0xA316,0x2C00, 0xDD,0x36,0x80,0
        VEC 0,0,0,0, 0,0,0,0, 0,0,0,0,0,0, 0x20,0,0x07,0xFF
        VEC 0,0,0,0, 0,0,0,0, 0,0,0,0,0,0, 0,0,0,0

        GROUP n_ldabc, 28,NONE,0xFF
        VEC 0x5C3A,0xF081,0x276E,0xB9C4, 0x6B92,0x3C96,0xA5E1,0x0F48, 0x9C3E,0x47D2,0xD16A,state+6,state+1,0xC300, 0x02,0,0,0
        VEC 0,0,0,0, 0,0,0,0, 0,0,0,0,0,0x0F00, 0x18,0,0,0
        VEC MEM,MEM,MEM,MEM, 0,0,0,0, 0,0,0,0,0,0xFF00, 0,0,0,0

        GROUP n_ldnn, 28,NONE,0xFF
        VEC 0x5C3A,0xF081,0x276E,0xB9C4, 0x6B92,0x3C96,0xA5E1,0x0F48, 0x9C3E,0x47D2,0xD16A,0x5E8B,0xA316,0xC300, 0x22,<(state+2),>(state+2),0
        VEC 0,0,0,0, 0,0,0,0, 0,0,0x0F0F,0,0,0, 0x18,0,0,0
        VEC MEM,MEM,MEM,MEM, 0,0,0,0, 0,0,ALL,0,0,0xFF00, 0,0,0,0

        GROUP n_ldrrnn, 28,NONE,0xFF
        VEC 0x5C3A,0xF081,0x276E,0xB9C4, 0x6B92,0x3C96,0xA5E1,0x0F48, 0x9C3E,0x47D2,0xD16A,0x5E8B,0xA316,0xC300, 0xED,0x43,<(state+2),>(state+2)
        VEC 0,0,0,0, 0,0,0,0, 0,0,0,0x0101,0x0101,0, 0,0x38,0,0
        VEC MEM,MEM,MEM,MEM, 0,0,0,0, 0,0,ALL,ALL,ALL,0, 0,0,0,0

        GROUP n_ldixnn, 28,NONE,0xFF
        VEC 0x5C3A,0xF081,0x276E,0xB9C4, 0x6B92,0x3C96,0xA5E1,0x0F48, 0x9C3E,0x47D2,0xD16A,0x5E8B,0xA316,0xC300, 0xDD,0x22,<(state+2),>(state+2)
        VEC 0,0,0,0, 0,0,0,0, 0x0101,0x0101,0,0,0,0, 0x20,0x08,0,0
        VEC MEM,MEM,MEM,MEM, 0,0,0,0, ALL,ALL,0,0,0,0, 0,0,0,0

        GROUP n_ldimm, 28,NONE,0xFF
        VEC 0x5C3A,0xF081,0x276E,0xB9C4, 0x6B92,0x3C96,0xA5E1,0x0F48, 0x9C3E,0x47D2,0xD16A,0x5E8B,0xA316,0xC300, 0x01,0x3C,0x5A,0
        VEC 0,0,0,0, 0,0,0,0, 0,0,0,0,0,0, 0x30,0xFF,0x81,0
        VEC 0,0,0,0, 0,0,0,0, 0,0,0,0,0,0, 0,0,0,0

        GROUP n_push, 28,NONE,0xFF
        VEC 0x5C3A,0xF081,0x8ACE,0xB9C4, 0x6B92,0x3C96,0xA5E1,0x0F48, 0x9C3E,0x47D2,0xD16A,0x5E8B,0xA316,0xC300, 0xC1,0,0,0
        VEC 0,0,0x0303,0, 0,0,0,0, 0,0,0,0,0,0, 0x34,0,0,0
        VEC 0,0,ALL,0, 0,0,0,0, 0,0,ALL,ALL,ALL,ALL, 0,0,0,0

        GROUP n_pushix, 28,NONE,0xFF
        VEC 0x5C3A,0xF081,0x8ACE,0xB9C4, 0x6B92,0x3C96,0xA5E1,0x0F48, 0x9C3E,0x47D2,0xD16A,0x5E8B,0xA316,0xC300, 0xDD,0xE1,0,0
        VEC 0,0,0x0303,0, 0,0,0,0, 0,0,0,0,0,0, 0x20,0x04,0,0
        VEC 0,0,ALL,0, 0,0,0,0, ALL,ALL,0,0,0,0, 0,0,0,0

        GROUP n_exsp, 28,NONE,0xFF
        VEC 0x5C3A,0xF081,0x8ACE,0xB9C4, 0x6B92,0x3C96,0xA5E1,0x0F48, 0x9C3E,0x47D2,0xD16A,0x5E8B,0xA316,0xC300, 0xE3,0xEB,0xF9,0
        VEC 0,0,0x0101,0, 0,0,0,0, 0,0,0x0101,0,0,0, 0,0,0,0
        VEC 0,0,ALL,0, 0,0,0,0, 0,0,ALL,ALL,0,0, 0,0,0,0

        GROUP n_exspix, 28,NONE,0xFF
        VEC 0x5C3A,0xF081,0x8ACE,0xB9C4, 0x6B92,0x3C96,0xA5E1,0x0F48, 0x9C3E,0x47D2,0xD16A,0x5E8B,0xA316,0xC300, 0xDD,0xE3,0xDD,0xF9
        VEC 0,0,0x0101,0, 0,0,0,0, 0,0,0,0,0,0, 0x20,0,0x20,0
        VEC 0,0,ALL,0, 0,0,0,0, ALL,ALL,0,0,0,0, 0,0,0,0

        GROUP n_exx, 28,NONE,0xFF
        VEC 0x5C3A,0xF081,0x8ACE,0xB9C4, 0x6B92,0x3C96,0xA5E1,0x0F48, 0x9C3E,0x47D2,0xD16A,0x5E8B,0xA316,0xC300, 0xD9,0x08,0xEB,0
        VEC 0,0,0,0, 0x0101,0,0,0, 0,0,0,0,0,0x0101, 0,0,0,0
        VEC 0,0,0,0, 0,ALL,ALL,ALL, 0,0,ALL,ALL,ALL,0, 0,0,0,0

        GROUP n_jp, 28,NONE,0xFF
        VEC 0x5C3A,0xF081,0x8ACE,0xB9C4, 0x6B92,0x3C96,0xA5E1,0x0F48, 0x9C3E,0x47D2,0xD16A,0x5E8B,0xA316,0xC300, 0xC2,<alt,>alt,0
        VEC 0,0,0,0, 0,0,0,0, 0,0,0,0,0,0x00C5, 0x38,0,0,0
        VEC 0,0,0,0, 0,0,0,0, 0,0,0,0,0,0xFF00, 0,0,0,0

        GROUP n_call, 28,NONE,0xFF
        VEC 0x5C3A,0xF081,0x8ACE,0xB9C4, 0x6B92,0x3C96,0xA5E1,0x0F48, 0x9C3E,0x47D2,0xD16A,0x5E8B,0xA316,0xC300, 0xC4,<alt,>alt,0
        VEC 0,0,0,0, 0,0,0,0, 0,0,0,0,0,0x00C5, 0x38,0,0,0
        VEC 0,0,0,0, 0,0,0,0, 0,0,0,0,0,0xFF00, 0,0,0,0

        GROUP n_ret, 28,NONE,0xFF
        VEC 0x5C3A,0xF081,alt,0xB9C4, 0x6B92,0x3C96,0xA5E1,0x0F48, 0x9C3E,0x47D2,0xD16A,0x5E8B,0xA316,0xC300, 0xC0,0,0,0
        VEC 0,0,0,0, 0,0,0,0, 0,0,0,0,0,0x00C5, 0x38,0,0,0
        VEC 0,0,0,0, 0,0,0,0, 0,0,0,0,0,0xFF00, 0,0,0,0

        GROUP n_jr, 28,NONE,0xFF       ; with 00 (NOP) and 08 (EX AF,AF')
        VEC 0x5C3A,0xF081,0x8ACE,0xB9C4, 0x6B92,0x3C96,0xA5E1,0x0F48, 0x9C3E,0x47D2,0xD16A,0x5E8B,0x0116,0xC300, 0x10,0x01,0x0C,0
        VEC 0,0,0,0, 0,0,0,0, 0,0,0,0,0,0x00C5, 0x38,0,0,0
        VEC 0,0,0,0, 0,0,0,0, 0,0,0,0,0xFF00,0, 0,0,0,0

        GROUP n_jpix, 28,NONE,0xFF
        VEC 0x5C3A,0xF081,0x8ACE,0xB9C4, 0x6B92,0x3C96,0xA5E1,0x0F48, alt,alt,0xD16A,0x5E8B,0xA316,0xC300, 0xDD,0xE9,0,0
        VEC 0,0,0,0, 0,0,0,0, 0,0,0,0,0,0, 0x20,0,0,0
        VEC 0,0,0,0, 0,0,0,0, 0,0,0,0,0,0, 0,0,0,0

        GROUP n_jpnn, 28,NONE,0xFF
        VEC 0x5C3A,0xF081,0x8ACE,0xB9C4, 0x6B92,0x3C96,0xA5E1,0x0F48, 0x9C3E,0x47D2,0xD16A,0x5E8B,0xA316,0xC300, 0xC3,<alt,>alt,0
        VEC 0,0,0,0, 0,0,0,0, 0,0,0,0,0,0, 0,0,0,0
        VEC 0,0,0,0, 0,0,0,0, 0,0,0,ALL,ALL,ALL, 0,0,0,0

        GROUP n_callnn, 28,NONE,0xFF
        VEC 0x5C3A,0xF081,0x8ACE,0xB9C4, 0x6B92,0x3C96,0xA5E1,0x0F48, 0x9C3E,0x47D2,0xD16A,0x5E8B,0xA316,0xC300, 0xCD,<alt,>alt,0
        VEC 0,0,0,0, 0,0,0,0, 0,0,0,0,0,0, 0,0,0,0
        VEC 0,0,0,0, 0,0,0,0, 0,0,0,ALL,ALL,ALL, 0,0,0,0

        GROUP n_retu, 28,NONE,0xFF      ; C9 RET, E9 JP (HL)
        VEC 0x5C3A,0xF081,alt,0xB9C4, 0x6B92,0x3C96,0xA5E1,0x0F48, 0x9C3E,0x47D2,alt,0x5E8B,0xA316,0xC300, 0xC9,0,0,0
        VEC 0,0,0,0, 0,0,0,0, 0,0,0,0,0,0, 0x20,0,0,0
        VEC 0,0,0,0, 0,0,0,0, 0,0,0,ALL,ALL,ALL, 0,0,0,0

        .dw 0

n_alur:   .ascii "alu a,r/(hl)$"
n_alun:   .ascii "alu a,n$"
n_alux:   .ascii "alu a,(ix/iy+d)$"
n_incr:   .ascii "inc/dec r/(hl)$"
n_incx:   .ascii "inc/dec (ix/iy+d)$"
n_addhl:  .ascii "add hl,rr$"
n_adchl:  .ascii "adc/sbc hl,rr$"
n_addix:  .ascii "add ix/iy,rr$"
n_incrr:  .ascii "inc/dec rr$"
n_incix:  .ascii "inc/dec ix/iy$"
n_rlca:   .ascii "rlca/rrca/rla/rra$"
n_rotr:   .ascii "rlc/rrc/rl/rr/sla/sra/srl r$"
n_rotx:   .ascii "rotate/shift (ix/iy+d)$"
n_bitr:   .ascii "bit n,r$"
n_bitx:   .ascii "bit n,(ix/iy+d)$"
n_setr:   .ascii "res/set n,r$"
n_setx:   .ascii "res/set n,(ix/iy+d)$"
n_daa:    .ascii "daa/cpl/scf/ccf$"
n_neg:    .ascii "neg$"
n_rld:    .ascii "rld/rrd$"
n_ldi:    .ascii "ldi/ldd/ldir/lddr$"
n_cpi:    .ascii "cpi/cpd/cpir/cpdr$"
n_mlt:    .ascii "mlt rr$"
n_tstr:   .ascii "tst a,r$"
n_tstn:   .ascii "tst a,n$"
n_ldrr:   .ascii "ld r,r$"
n_ldrn:   .ascii "ld r,n$"
n_ldrx:   .ascii "ld r,(ix/iy+d)$"
n_ldxr:   .ascii "ld (ix/iy+d),r$"
n_ldxn:   .ascii "ld (ix/iy+d),n$"
n_ldabc:  .ascii "ld a,(bc)/(de)/(bc),a/(de),a$"
n_ldnn:   .ascii "ld hl/a,(nn)/(nn),hl/a$"
n_ldrrnn: .ascii "ld rr,(nn)/(nn),rr$"
n_ldixnn: .ascii "ld ix/iy,(nn)/(nn),ix/iy$"
n_ldimm:  .ascii "ld rr,nn$"
n_push:   .ascii "push/pop rr$"
n_pushix: .ascii "push/pop ix/iy$"
n_exsp:   .ascii "ex (sp),hl/ex de,hl/ld sp,hl$"
n_exspix: .ascii "ex (sp),ix/iy/ld sp,ix/iy$"
n_exx:    .ascii "exx/ex af,af'/ex de,hl$"
n_jp:     .ascii "jp cc,nn$"
n_call:   .ascii "call cc,nn$"
n_ret:    .ascii "ret cc$"
n_jr:     .ascii "djnz/jr/jr cc$"
n_jpix:   .ascii "jp (ix)/(iy)$"
n_jpnn:   .ascii "jp nn$"
n_callnn: .ascii "call nn$"
n_retu:   .ascii "ret/jp (hl)$"

; --------------------------------------------------------------- variables
DESCLEN = 2+3+96
desc:
dname:  .ds 2
dskip:  .ds 3           ; offset, mask, value
dbase:  .ds 32
dcnt:   .ds 32          ; the counter mask, less the level's bits
dshf:   .ds 32
cval:   .ds 32          ; the counter: a subset of dcnt
sval:   .ds 32          ; the shifter: no bit or one bit of dshf
sidx:   .ds 2
skipad: .ds 2
crc:    .ds 4
gcrc:   .ds 4
allcrc: .ds 4
savesp: .ds 2
lvl:    .db 0
iff:    .db 0
        .ds 96
stack:
exer_end::
