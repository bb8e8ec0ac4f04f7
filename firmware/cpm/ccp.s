; Tessaline CP/M: the console command processor (CCP).
;
; Loaded at CCP_BASE from the system tracks and entered there by the BIOS at
; cold and warm boot with C = drive (bits 0-3) and user (bits 4-7). It resets
; the disk system, sets the user, selects the drive, and then reads command
; lines: from the batch file A:$$$.SUB (user 0) while there is one, else from
; the console. Built-in commands: d:, DIR, ERA, REN, SAVE, TYPE, USER; any
; other word is loaded as NAME.COM at 0x0100 and called there with the default
; FCBs and the command tail set up. A program that returns with RET comes back
; to ccpret, which starts the CCP again as a warm boot would.
;
; Output convention: after a line is read the CCP goes to the start of the
; next, so every command starts on a fresh line and ends its own lines with
; CR LF. The CCP's variables and its stack live at the top of its 3 KB.

        .module ccp
        .hd64
        .include "layout.inc"

CR      = 0x0D
LF      = 0x0A
TAB     = 0x09
EOFCHR  = 0x1A

C_WRITE  = 2            ; BDOS functions the CCP calls
C_RAWIO  = 6
C_READSTR = 10
C_STAT   = 11
DRV_RESET = 13
DRV_SET  = 14
F_OPEN   = 15
F_CLOSE  = 16
F_SFIRST = 17
F_SNEXT  = 18
F_DELETE = 19
F_READ   = 20
F_WRITE  = 21
F_MAKE   = 22
F_RENAME = 23
F_DMA    = 26
F_USERNUM = 32

LINEMAX = 127           ; the longest command line; with the tail's length
                        ; byte and a closing 0 it fits 0x80-0xFF
STACKSIZE = 96

        .area CCP (ABS)
        .org CCP_BASE

; ---------------------------------------------------------------- start
; C = drive and user. Page zero gets drive A: until the drive is selected:
; if it does not exist, the select error's warm boot comes back on A:.
ccp:    ld sp,#stack
        ld a,c
        ld (entrydu),a
        and #0xF0
        ld (CDISK),a
        call setuser
        ld c,#DRV_RESET
        call BDOS
        ld a,(entrydu)
        and #0x0F
        ld e,a
        ld c,#DRV_SET
        call BDOS
        ld a,(entrydu)
        ld (CDISK),a
        ld a,#0xFF              ; look for a batch file at the first prompt
        ld (subflag),a
        call crlf

; ---------------------------------------------------------------- prompt
prompt: ld sp,#stack
        ld de,#DEFDMA
        ld c,#F_DMA
        call BDOS
        call curdrv
        add a,#'A'
        call putc
        ld a,#'>'
        call putc
        ld a,(subflag)
        or a
        jr z,1$
        call subnext
        jr z,havecmd
1$:     ld hl,#cbuf
        ld (hl),#LINEMAX
        ex de,hl
        ld c,#C_READSTR
        call BDOS
        call afterln
; Upper case, 0 at the end, then the first word.
havecmd:
        ld hl,#cbuf+1
        ld b,(hl)
        inc hl
        inc b
        jr 2$
1$:     ld a,(hl)
        call upcase
        ld (hl),a
        inc hl
2$:     djnz 1$
        ld (hl),#0
        ld hl,#cbuf+2
        call skipbl
        or a
        jr z,prompt
        ld de,#cmdfcb
        call parse
        jp c,wrong
        ld (tailp),hl
        ld b,a                  ; '?' count
        ld a,(cmdfcb+1)
        cp #' '
        jr nz,named
; d: alone makes drive d current.
        ld a,(cmdfcb+9)         ; nothing but the drive
        cp #' '
        jp nz,wrong
        ld a,(cmdfcb)
        or a
        jp z,wrong
        call chkend
        jp nz,wrong
        ld a,(cmdfcb)
        dec a
        ld (newdrv),a
        ld e,a
        ld c,#DRV_SET
        call BDOS
        ld a,(CDISK)
        and #0xF0
        ld hl,#newdrv
        or (hl)
        ld (CDISK),a
        jp prompt

; A built-in is a plain word: no drive, no type, no wildcard.
named:  ld a,(cmdfcb)
        or b
        jr nz,transient
        ld a,(cmdfcb+9)
        cp #' '
        jr nz,transient
        ld hl,#builtins
1$:     ld a,(hl)
        or a
        jr z,transient
        ld de,#cmdfcb+1
        ld b,#8
        push hl
2$:     ld a,(de)
        cp (hl)
        jr nz,3$
        inc de
        inc hl
        djnz 2$
        ld e,(hl)               ; found: jump through the table
        inc hl
        ld d,(hl)
        ex de,hl
        pop de
        jp (hl)
3$:     pop hl
        ld de,#10
        add hl,de
        jr 1$

builtins:
        .ascii "DIR     "
        .dw dir
        .ascii "ERA     "
        .dw era
        .ascii "REN     "
        .dw ren
        .ascii "SAVE    "
        .dw save
        .ascii "TYPE    "
        .dw type
        .ascii "USER    "
        .dw user
        .db 0

; ---------------------------------------------------------------- programs
; NAME.COM from the given or current drive, loaded at TPA up to the CCP.
transient:
        ld a,(qcount)           ; no wildcards, no type of its own
        or a
        jp nz,wrong
        ld a,(cmdfcb+9)
        cp #' '
        jp nz,wrong
        ld hl,#comtype
        ld de,#cmdfcb+9
        ld bc,#3
        ldir
        xor a
        ld (cmdfcb+32),a
        ld de,#cmdfcb
        ld c,#F_OPEN
        call BDOS
        inc a
        jp z,wrong
        ld hl,#TPA
load:   ld (loadp),hl
        ld a,h                  ; the next record would reach the CCP: is
        cp #>CCP_BASE           ; there one?
        jr nz,1$
        ld hl,#DEFDMA
1$:     ex de,hl
        ld c,#F_DMA
        call BDOS
        ld de,#cmdfcb
        ld c,#F_READ
        call BDOS
        or a
        jr nz,loaded
        ld hl,(loadp)
        ld a,h
        cp #>CCP_BASE
        ld hl,#m_badload
        jp z,message
        ld hl,(loadp)
        ld de,#128
        add hl,de
        jr load

; The default FCBs from the first two arguments, the tail at 0x80.
loaded: ld hl,#DEFFCB
        ld b,#DEFDMA-DEFFCB
1$:     ld (hl),#0
        inc hl
        djnz 1$
        ld hl,(tailp)
        ld de,#DEFFCB
        call parse
        call skipbl
        cp #'='                 ; new=old: the second FCB gets old
        jr nz,2$
        inc hl
2$:     ld de,#DEFFCB2
        call parse
        xor a
        ld (DEFFCB+32),a
        ld hl,(tailp)
        ld de,#DEFDMA+1
        ld b,#0
3$:     ld a,(hl)
        ld (de),a
        or a
        jr z,4$
        inc hl
        inc de
        inc b
        jr 3$
4$:     ld a,b
        ld (DEFDMA),a
        ld de,#DEFDMA
        ld c,#F_DMA
        call BDOS
        call TPA
; A program's RET: start again as after a warm boot.
ccpret: ld a,(CDISK)
        ld c,a
        jp ccp

; ---------------------------------------------------------------- DIR
; No name: every name (DIR .COM), and with no type every file.
dir:    call argfcb
        jp c,wrong
        ld a,(ufcb+1)
        cp #' '
        jr nz,1$
        ld hl,#ufcb+1
        ld b,#8
        call fillq
        ld a,(hl)
        cp #' '
        jr nz,1$
        ld b,#3
        call fillq
1$:     ld a,(ufcb)             ; the drive letter the lines show
        dec a
        jp p,3$
        call curdrv
3$:     add a,#'A'
        ld (dirdrv),a
        xor a
        ld (dircol),a
        ld (dirany),a
        ld c,#F_SFIRST
4$:     ld de,#ufcb
        call BDOS
        cp #0xFF
        jr z,dirend
        rrca                    ; the entry at DEFDMA + 32 * A
        rrca
        rrca
        add a,#<DEFDMA
        ld l,a
        ld h,#>DEFDMA
        push hl
        ld de,#10               ; system files are left out
        add hl,de
        bit 7,(hl)
        pop hl
        jr nz,6$
        ld (dirany),a           ; A = L, not 0
        ld a,(dircol)
        or a
        jr nz,5$
        ld a,(dirdrv)
        call putc
        ld a,#':'
        call putc
        jr 7$
5$:     ld a,#' '
        call putc
        ld a,#':'
        call putc
7$:     inc hl
        ld b,#8
        call putname
        ld b,#3
        call putname
        ld hl,#dircol
        inc (hl)
        ld a,(hl)
        cp #4
        jr nz,6$
        ld (hl),#0
        call crlf
6$:     ld c,#F_SNEXT
        jr 4$
dirend: ld a,(dircol)
        or a
        call nz,crlf
        ld a,(dirany)
        or a
        jp nz,prompt
nofile: ld hl,#m_nofile
        jr message

; B '?' from HL on.
fillq:  ld (hl),#'?'
        inc hl
        djnz fillq
        ret

; B characters at HL without their attribute bits, each after a blank.
putname:
        ld a,#' '
        call putc
1$:     ld a,(hl)
        and #0x7F
        call putc
        inc hl
        djnz 1$
        ret

; ---------------------------------------------------------------- ERA
era:    call argfcb
        jp c,wrong
        ld a,(ufcb+1)
        cp #' '
        jp z,wrong
        ld hl,#ufcb+1           ; *.* asks first
        ld b,#11
1$:     ld a,(hl)
        cp #'?'
        jr nz,2$
        inc hl
        djnz 1$
        ld hl,#m_all
        call puts
        ld de,#cbuf
        ld a,#LINEMAX
        ld (de),a
        ld c,#C_READSTR
        call BDOS
        call afterln
        ld a,(cbuf+1)
        or a
        jp z,prompt
        ld a,(cbuf+2)
        call upcase
        cp #'Y'
        jp nz,prompt
2$:     ld de,#ufcb
        ld c,#F_DELETE
        call BDOS
        inc a
        jp nz,prompt
        jr nofile

; ---------------------------------------------------------------- messages
; The text at HL, then CR LF, then the next command.
message:
        call puts
        call crlf
        jp prompt

; Unusable input: the word at wordp and '?'.
wrong:  ld hl,(wordp)
1$:     ld a,(hl)
        cp #' '+1
        jr c,2$
        call putc
        inc hl
        jr 1$
2$:     ld hl,#m_query
        jr message

; ---------------------------------------------------------------- REN
; REN new=old: old goes into ufcb, new into ufcb+16 as function 23 wants.
ren:    ld hl,(tailp)
        ld de,#ufcb+16
        call fname
        jp c,wrong
        call skipbl
        cp #'='
        jp nz,wrong
        inc hl
        ld de,#ufcb
        call fname
        jp c,wrong
        call chkend
        jp nz,wrong
        ld a,(ufcb+16)          ; one drive for both names
        ld b,a
        ld a,(ufcb)
        or a
        jr nz,1$
        ld a,b
        ld (ufcb),a
1$:     cp b
        jr z,2$
        inc b
        dec b
        jr z,2$
        ld hl,(tailp)           ; two drives: the whole argument is wrong
        call skipbl
        ld (wordp),hl
        jp wrong
2$:     ld hl,#ufcb+16          ; is the new name taken?
        ld de,#tmpfcb
        ld bc,#16
        ldir
        ld (tmpfcb),a
        ld de,#tmpfcb
        ld c,#F_SFIRST
        call BDOS
        inc a
        ld hl,#m_exists
        jr nz,message
        ld de,#ufcb
        ld c,#F_RENAME
        call BDOS
        inc a
        jp nz,prompt
        jp nofile

; ---------------------------------------------------------------- SAVE
; SAVE n ufn: n pages of 256 bytes from TPA.
save:   ld hl,(tailp)
        call getnum
        jp c,wrong
        ld l,a                  ; records to write: 2 n
        ld h,#0
        add hl,hl
        ld (count),hl
        ld hl,(numend)
        ld de,#ufcb
        call fname
        jp c,wrong
        call chkend
        jp nz,wrong
        ld de,#ufcb
        ld c,#F_DELETE
        call BDOS
        ld de,#ufcb
        ld c,#F_MAKE
        call BDOS
        inc a
        jr z,nospace
        xor a
        ld (ufcb+32),a
        ld hl,#TPA
1$:     ld (loadp),hl
        ld hl,(count)
        ld a,h
        or l
        jr z,2$
        dec hl
        ld (count),hl
        ld de,(loadp)
        ld c,#F_DMA
        call BDOS
        ld de,#ufcb
        ld c,#F_WRITE
        call BDOS
        or a
        jr nz,nospace
        ld hl,(loadp)
        ld de,#128
        add hl,de
        jr 1$
2$:     ld de,#ufcb
        ld c,#F_CLOSE
        call BDOS
        inc a
        jp nz,prompt
nospace:
        ld hl,#m_nospace
        jp message

; ---------------------------------------------------------------- TYPE
; Up to the first 0x1A or the end; a key ends it early.
type:   ld hl,(tailp)
        ld de,#ufcb
        call fname
        jp c,wrong
        call chkend
        jp nz,wrong
        ld de,#ufcb
        ld c,#F_OPEN
        call BDOS
        inc a
        jp z,nofile
        xor a
        ld (ufcb+32),a
1$:     ld de,#ufcb
        ld c,#F_READ
        call BDOS
        or a
        jr nz,3$
        ld hl,#DEFDMA
        ld b,#128
2$:     ld a,(hl)
        cp #EOFCHR
        jr z,3$
        call putc
        inc hl
        djnz 2$
        call keyhit
        jr z,1$
3$:     call crlf
        jp prompt

; ---------------------------------------------------------------- USER
user:   ld hl,(tailp)
        call getnum
        jp c,wrong
        cp #16
        jp nc,wrong
        ld b,a
        ld hl,(numend)
        call chkend
        jp nz,wrong
        ld a,b
        add a,a
        add a,a
        add a,a
        add a,a
        ld b,a
        ld a,(CDISK)
        and #0x0F
        or b
        ld (CDISK),a
        call setuser
        jp prompt

; ---------------------------------------------------------------- batch
; The next command from A:$$$.SUB (user 0): its last record, which is then
; taken off the file; an empty file is deleted. A key typed while a batch
; runs ends it: the key stays for the console line. Out: Z with the command
; in cbuf, NZ when there is none (subflag cleared).
subnext:
        call batchuser
        ld hl,#subfcb           ; A:$$$     SUB, extent 0
        ld (hl),#1
        inc hl
        ld de,#subname
        ex de,hl
        ld bc,#11
        ldir
        ex de,hl
        ld b,#36-12
1$:     ld (hl),#0
        inc hl
        djnz 1$
        ld de,#subfcb
        ld c,#F_OPEN
        call BDOS
        inc a
        jr z,subnone
        call keyhit
        jr nz,subend
        ld a,(subfcb+15)
        or a
        jr z,subend
        dec a
        ld (subfcb+32),a
        ld (subrc),a
        ld de,#subfcb
        ld c,#F_READ
        call BDOS
        or a
        jr nz,subend
        ld a,(subrc)            ; one record shorter, written back
        ld (subfcb+15),a
        ld hl,#subfcb+14
        res 7,(hl)
        ld de,#subfcb
        ld c,#F_CLOSE
        call BDOS
        inc a
        jr z,subend
        ld a,(subrc)
        or a
        call z,subdel
        call setuser
        ld hl,#DEFDMA           ; the command, shown after the prompt
        ld a,(hl)
        cp #LINEMAX+1
        jr c,2$
        ld a,#LINEMAX
2$:     ld de,#cbuf+1
        ld (de),a
        inc de
        ld b,a
        inc b
        inc hl
        jr 4$
3$:     ld a,(hl)
        ld (de),a
        call putc
        inc hl
        inc de
4$:     djnz 3$
        ld a,#CR
        call putc
        call afterln
        xor a
        ret
subend: call subdel
subnone:
        xor a
        ld (subflag),a
        call setuser
        or #1                   ; NZ
        ret

subdel: ld de,#subfcb
        ld c,#F_DELETE
        call BDOS
        xor a
        ld (subflag),a
        ret

; ---------------------------------------------------------------- helpers
; The user number from page zero, or 0 for the batch file.
batchuser:
        xor a
        jr setu
setuser:
        ld a,(CDISK)
        rrca
        rrca
        rrca
        rrca
        and #0x0F
setu:   ld e,a
        ld c,#F_USERNUM
        jp BDOS

; A = current drive.
curdrv: ld a,(CDISK)
        and #0x0F
        ret

; NZ when a key waits; the key is taken (through direct input, no echo).
keyhit: ld c,#C_STAT
        call BDOS
        or a
        ret z
        ld e,#0xFF
        ld c,#C_RAWIO
        call BDOS
        or #1
        ret

; After a line was read: to the start of the next (the BDOS echoed the CR
; that ended it, but not when the line ended full).
afterln:
crlf:   ld a,#CR
        call putc
        ld a,#LF
; A to the console; keeps BC, DE, HL.
putc:   push bc
        push de
        push hl
        ld e,a
        ld c,#C_WRITE
        call BDOS
        pop hl
        pop de
        pop bc
        ret

; The text at HL up to its 0.
puts:   ld a,(hl)
        or a
        ret z
        call putc
        inc hl
        jr puts

upcase: cp #'a'
        ret c
        cp #'z'+1
        ret nc
        sub #0x20
        ret

; HL past blanks and tabs; A = the character there.
skipbl: ld a,(hl)
        cp #' '
        jr z,1$
        cp #TAB
        ret nz
1$:     inc hl
        jr skipbl

; Z when only blanks follow HL; else wordp marks the extra word.
chkend: call skipbl
        ld (wordp),hl
        or a
        ret

; Z when A ends a name: a control character, blank, or . : = ; < > , [ ] |
isdelim:
        cp #' '+1
        jr c,2$
        push hl
        push bc
        ld hl,#delims
        ld b,#ndelims
1$:     cp (hl)
        jr z,3$
        inc hl
        djnz 1$
3$:     pop bc
        pop hl
        ret
2$:     cp a
        ret
delims: .ascii ".:=;<>,[]|"
ndelims = . - delims

; The built-ins' file argument into ufcb (from tailp).
argfcb: ld hl,(tailp)
        ld de,#ufcb
        call parse
        ret c
        call chkend
        ret z
        scf
        ret

; An unambiguous file name into the 16 bytes at DE; CY when it is missing,
; ambiguous or bad.
fname:  push de
        call parse
        pop de
        ret c
        or a
        scf
        ret nz
        inc de
        ld a,(de)
        cp #' '
        scf
        ret z
        or a
        ret

; parse: the file name at HL into the 16 bytes at DE (drive, name, type,
; four zeros; '*' fills the rest of its field with '?'). Out: HL after the
; name, A = number of '?', CY when the name is bad (drive not A-P, a ':'
; after the name). wordp marks the name for the error message.
parse:  call skipbl
        ld (wordp),hl
        push hl
        ld h,d
        ld l,e
        ld (hl),#0
        inc hl
        ld b,#11
1$:     ld (hl),#' '
        inc hl
        djnz 1$
        ld b,#4
2$:     ld (hl),#0
        inc hl
        djnz 2$
        pop hl
        xor a
        ld (qcount),a
        ld a,(hl)               ; a drive prefix: one character and ':'
        call isdelim
        jr z,3$
        inc hl
        ld a,(hl)
        dec hl
        cp #':'
        jr nz,3$
        ld a,(hl)
        sub #'A'
        cp #16
        ccf
        ret c
        inc a
        ld (de),a
        inc hl
        inc hl
3$:     inc de
        ld b,#8
        call field
        ld a,(hl)
        cp #'.'
        jr nz,4$
        inc hl
        ld b,#3
        call field
4$:     ld a,(hl)
        cp #':'
        scf
        ret z
        ld a,(qcount)
        or a
        ret

; One field of B characters at DE from HL, up to a delimiter; characters
; beyond the field are skipped. DE ends past the field.
field:  ld a,(hl)
        call isdelim
        jr z,3$
        inc hl
        cp #'*'
        jr z,2$
        ld c,a
        ld a,b
        or a
        jr z,field
        ld a,c
        ld (de),a
        inc de
        dec b
        cp #'?'
        call z,qinc
        jr field
2$:     ld a,b
        or a
        jr z,field
4$:     ld a,#'?'
        ld (de),a
        inc de
        call qinc
        djnz 4$
        jr field
3$:     ld a,b
        or a
        ret z
5$:     inc de
        djnz 5$
        ret

qinc:   push hl
        ld hl,#qcount
        inc (hl)
        pop hl
        ret

; A decimal number 0-255 at HL; CY when there is none or it is too big.
; numend = where the number ends.
getnum: call skipbl
        ld (wordp),hl
        ld bc,#0                ; B digits, C value
1$:     ld a,(hl)
        call isdelim
        jr z,2$
        sub #'0'
        ret c
        cp #10
        ccf
        ret c
        ld d,a
        ld a,c
        cp #26
        ccf
        ret c
        ld e,a
        add a,a
        add a,a
        add a,e
        add a,a
        add a,d
        ret c
        ld c,a
        inc b
        inc hl
        jr 1$
2$:     ld (numend),hl
        ld a,b
        or a
        scf
        ret z
        ld a,c
        or a
        ret

comtype:
        .ascii "COM"
subname:
        .ascii "$$$     SUB"
m_nofile:
        .asciz "NO FILE"
m_exists:
        .asciz "FILE EXISTS"
m_nospace:
        .asciz "NO SPACE"
m_badload:
        .asciz "BAD LOAD"
m_all:  .asciz "ALL (Y/N)?"
m_query:
        .asciz "?"

; ---------------------------------------------------------------- variables
ccpend:
entrydu:  .ds 1         ; C at entry
subflag:  .ds 1         ; nonzero while a batch file may be there
subrc:    .ds 1
newdrv:   .ds 1
qcount:   .ds 1
dirdrv:   .ds 1
dircol:   .ds 1
dirany:   .ds 1
wordp:    .ds 2         ; the word an error message shows
tailp:    .ds 2         ; the command line after the command word
numend:   .ds 2
loadp:    .ds 2
count:    .ds 2
cbuf:     .ds 2+LINEMAX+1
cmdfcb:   .ds 36
ufcb:     .ds 36
tmpfcb:   .ds 36
subfcb:   .ds 36
varend:

stack = CCP_BASE + CCP_SIZE

        .ifgt varend - ccp - (CCP_SIZE - STACKSIZE)
        .error 1        ; the CCP and its variables leave too little stack
        .endif
