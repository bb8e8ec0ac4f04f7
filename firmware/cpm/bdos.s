; Tessaline CP/M: the BDOS, the system's file and console services.
;
; Programs call BDOS_ENTRY (through the JP at 0x0005) with C = function and
; DE = parameter. The BDOS switches to a stack of its own, keeps the caller's
; IX and IY, and returns a byte result in A and L (H = B = 0), a word result in
; HL and B:A. Functions above 40 return 0.
;
; Drives are reached only through the BIOS jump table: SELDSK gives the disk
; parameter header, whose DPB describes the geometry (nothing here assumes
; one), whose ALV and CSV the BDOS fills at login, and whose DIRBUF holds the
; directory record being worked on. Records are 128 bytes; the BIOS packs
; them into its physical sectors.
;
; The whole BDOS, code and variables, is reloaded from the system tracks at
; every warm boot, so its variables start from the values assembled here.
; The first call after loading takes drive and user from 0x0004; function 13
; logs every drive out. The CCP calls 13 at each start (see docs/cpm.md).

        .module bdos
        .hd64
        .include "layout.inc"

CTRL_C  = 0x03
CTRL_E  = 0x05
BS      = 0x08
TAB     = 0x09
LF      = 0x0A
CR      = 0x0D
CTRL_P  = 0x10
CTRL_R  = 0x12
CTRL_S  = 0x13
CTRL_U  = 0x15
CTRL_X  = 0x18
DEL     = 0x7F
QMARK   = 0x3F
FREE    = 0xE5              ; first byte of an unused directory entry

; FCB offsets
F_EX    = 12
F_S2    = 14
F_RC    = 15
F_D0    = 16
F_CR    = 32
F_R0    = 33
F_R1    = 34
F_R2    = 35

        .area BDOS (ABS)
        .org BDOS_BASE

        .db 0, 0, 0, 0, 0, 0        ; serial number
        jp bdos_entry               ; BDOS_ENTRY

; ---------------------------------------------------------------- entry

bdos_entry:
        ld (caller_sp),sp
        ld sp,#bdos_stack
        push ix
        push iy
        ld (param),de
        ld hl,#0
        ld (result),hl
        dec hl
        ld (dirbuf_rec),hl          ; DIRBUF holds nothing we know of
        xor a
        ld (badsec_told),a
        ld a,(started)
        or a
        call z,first_call
        ld a,c
        cp #41
        jr nc,bdos_exit
        ld hl,#bdos_exit
        push hl
        ld l,a
        ld h,#0
        add hl,hl
        ld de,#fn_table
        add hl,de
        ld a,(hl)
        inc hl
        ld h,(hl)
        ld l,a
        ld de,(param)
        jp (hl)

bdos_exit:
        pop iy
        pop ix
        ld hl,(result)
        ld sp,(caller_sp)
        ld a,l
        ld b,h
        ret

; Drive and user as the system left them in page zero.
first_call:
        ld a,(CDISK)
        and #0x0F
        ld (curdsk),a
        ld a,(CDISK)
        rrca
        rrca
        rrca
        rrca
        and #0x0F
        ld (user),a
        ld a,#1
        ld (started),a
        ret

set_a:
        ld l,a
        ld h,#0
set_hl:
        ld (result),hl
        ret

fn_table:
        .dw warm_boot, f_conin, f_conout, f_reader, f_punch
        .dw f_list, f_direct, f_getio, f_setio, f_print
        .dw f_readbuf, f_const, f_version, f_reset, f_seldsk
        .dw f_open, f_close, f_sfirst, f_snext, f_delete
        .dw f_readseq, f_writeseq, f_make, f_rename, f_loginv
        .dw f_curdsk, f_setdma, f_alv, f_wprot, f_rov
        .dw f_attrib, f_dpb, f_user, f_readrand, f_writerand
        .dw f_size, f_setrand, f_resetdrv, f_none, f_none
        .dw f_writezero

f_none:
        ret

warm_boot:
        jp BIOS_WBOOT

; ---------------------------------------------------------------- BIOS calls
; The BIOS may use IX; the BDOS keeps its FCB pointer there.

x_const:   ld hl,#BIOS_CONST
           jr xcall
x_conin:   ld hl,#BIOS_CONIN
           jr xcall
x_conout:  ld hl,#BIOS_CONOUT
           jr xcall
x_list:    ld hl,#BIOS_LIST
           jr xcall
x_punch:   ld hl,#BIOS_PUNCH
           jr xcall
x_reader:  ld hl,#BIOS_READER
           jr xcall
x_seldsk:  ld hl,#BIOS_SELDSK
           jr xcall
x_settrk:  ld hl,#BIOS_SETTRK
           jr xcall
x_setsec:  ld hl,#BIOS_SETSEC
           jr xcall
x_setdma:  ld hl,#BIOS_SETDMA
           jr xcall
x_read:    ld hl,#BIOS_READ
           jr xcall
x_write:   ld hl,#BIOS_WRITE
           jr xcall
x_sectran: ld hl,#BIOS_SECTRAN
xcall:
        push ix
        call 1$
        pop ix
        ret
1$:     jp (hl)

; ---------------------------------------------------------------- console

; A = next key: the one put aside while output was watched, else a new one.
; The key put aside lives at BDOS_KBCHAR (0 = none) in the BIOS's workspace,
; so it survives the reload of the BDOS at a warm boot.
conin:
        ld hl,#BDOS_KBCHAR
        ld a,(hl)
        or a
        jp z,x_conin
        ld (hl),#0
        ret

; Looks at a key typed while output runs: ^S pauses until the next key (^C
; then warm-boots), ^P switches the printer echo, any other key is put aside
; for the next input.
con_break:
        ld a,(BDOS_KBCHAR)
        or a
        ret nz
        call x_const
        or a
        ret z
        call x_conin
        cp #CTRL_S
        jr nz,1$
        call x_conin
        cp #CTRL_C
        jp z,warm_boot
        ret
1$:     cp #CTRL_P
        jr nz,2$
        ld hl,#prnecho
        ld a,(hl)
        cpl
        ld (hl),a
        ret
2$:     ld (BDOS_KBCHAR),a
        ret

; C to the console (and the printer under ^P), counting the column. The
; keyboard is not looked at while a line is read or a key echoed: those keys
; belong to the input, in their order.
conout:
        ld a,(echoing)
        or a
        jr nz,4$
        push bc
        call con_break
        pop bc
4$:     push bc
        call x_conout
        pop bc
        ld a,(prnecho)
        or a
        jr z,1$
        push bc
        call x_list
        pop bc
1$:     ld hl,#column
        ld a,c
        cp #CR
        jr nz,2$
        ld (hl),#0
        ret
2$:     cp #BS
        jr nz,3$
        ld a,(hl)
        or a
        ret z
        dec (hl)
        ret
3$:     cp #0x20
        ret c
        cp #DEL
        ret z
        inc (hl)
        ret

; C to the console with TAB expanded to the next multiple of 8 columns.
outc:
        ld a,c
        cp #TAB
        jr nz,conout
1$:     ld c,#0x20
        call conout
        ld a,(column)
        and #7
        jr nz,1$
        ret

crlf:
        ld c,#CR
        call conout
        ld c,#LF
        jr conout

; HL -> zero-terminated text to the console.
print0:
        ld a,(hl)
        or a
        ret z
        push hl
        ld c,a
        call conout
        pop hl
        inc hl
        jr print0

; A to the console as the line editor shows it: TAB expanded, other control
; characters as ^X.
echo_char:
        ld c,a
        cp #TAB
        jr z,outc
        cp #0x20
        jr nc,conout
        push bc
        ld c,#'^
        call conout
        pop bc
        ld a,c
        add a,#0x40
        ld c,a
        jr conout

f_conin:
        call conin
        ld hl,#echoing
        ld (hl),#1
        push af
        cp #0x20
        jr nc,1$
        cp #CR
        jr z,1$
        cp #LF
        jr z,1$
        cp #TAB
        jr z,1$
        cp #BS
        jr nz,2$
1$:     ld c,a
        call outc
2$:     xor a
        ld (echoing),a
        pop af
        jp set_a

f_conout:
        ld c,e
        jr outc

f_reader:
        call x_reader
        jp set_a

f_punch:
        ld c,e
        jp x_punch

f_list:
        ld c,e
        jp x_list

f_direct:
        ld a,e
        inc a
        jr z,1$
        ld c,e
        jp x_conout
1$:     ld hl,#BDOS_KBCHAR
        ld a,(hl)
        ld (hl),#0
        or a
        jp nz,set_a
        call x_const
        or a
        ret z
        call x_conin
        jp set_a

f_getio:
        ld a,(IOBYTE)
        jp set_a

f_setio:
        ld a,e
        ld (IOBYTE),a
        ret

f_print:
        ex de,hl
1$:     ld a,(hl)
        cp #'$
        ret z
        push hl
        ld c,a
        call outc
        pop hl
        inc hl
        jr 1$

f_const:
        ld a,(BDOS_KBCHAR)
        or a
        jr nz,2$
        call x_const
        or a
        ret z
        call x_conin
        cp #CTRL_S
        jr nz,1$
        call x_conin
        cp #CTRL_C
        jp z,warm_boot
        ret
1$:     ld (BDOS_KBCHAR),a
2$:     ld a,#0xFF
        jp set_a

f_version:
        ld hl,#0x0022
        jp set_hl

; ---------------------------------------------------------------- line input

f_readbuf:
        ld a,#1
        ld (echoing),a
        ld (rb_buf),de
        ld a,(column)
        ld (rb_start),a
        xor a
        ld (rb_cnt),a
rb_loop:
        ld hl,(rb_buf)
        ld a,(rb_cnt)
        cp (hl)
        jr nc,rb_done               ; buffer full
        call conin
        cp #CR
        jr z,rb_end
        cp #LF
        jr z,rb_end
        cp #BS
        jr z,rb_bs
        cp #DEL
        jr z,rb_del
        cp #CTRL_U
        jr z,rb_ctlu
        cp #CTRL_X
        jr z,rb_ctlx
        cp #CTRL_R
        jr z,rb_ctlr
        cp #CTRL_E
        jp z,rb_ctle
        cp #CTRL_P
        jp z,rb_ctlp
        cp #CTRL_C
        jr nz,rb_store
        ld b,a
        ld a,(rb_cnt)
        or a
        ld a,b
        jr nz,rb_store
        call echo_char              ; ^C first: warm boot
        jp warm_boot
rb_store:
        push af
        call rb_tail
        pop af
        ld (hl),a
        ld hl,#rb_cnt
        inc (hl)
        call echo_char
        jr rb_loop
rb_end:
        ld c,a
        call conout
rb_done:
        ld hl,(rb_buf)
        inc hl
        ld a,(rb_cnt)
        ld (hl),a
        xor a
        ld (echoing),a
        ret

rb_bs:
        ld hl,#rb_cnt
        ld a,(hl)
        or a
        jr z,rb_loop
        dec (hl)
        call rb_width
        call rb_erase
        jr rb_loop

rb_del:
        ld hl,#rb_cnt
        ld a,(hl)
        or a
        jr z,rb_loop
        dec (hl)
        call rb_tail
        ld a,(hl)
        call echo_char
        jp rb_loop

rb_ctlu:
        call rb_newline
        xor a
        ld (rb_cnt),a
        jp rb_loop

rb_ctlx:
        xor a
        ld (rb_cnt),a
        ld a,(rb_start)
        call rb_erase
        jp rb_loop

rb_ctlr:
        call rb_newline
        ld hl,(rb_buf)
        inc hl
        inc hl
        ld a,(rb_cnt)
        or a
        jp z,rb_loop
        ld b,a
1$:     ld a,(hl)
        push hl
        push bc
        call echo_char
        pop bc
        pop hl
        inc hl
        djnz 1$
        jp rb_loop

rb_ctle:
        call crlf
        jp rb_loop

rb_ctlp:
        ld hl,#prnecho
        ld a,(hl)
        cpl
        ld (hl),a
        jp rb_loop

; HL -> the buffer slot after the last character.
rb_tail:
        ld hl,(rb_buf)
        inc hl
        inc hl
        ld a,(rb_cnt)
        ld e,a
        ld d,#0
        add hl,de
        ret

; '#', a new line, and blanks up to the column where the input began.
rb_newline:
        ld c,#'#
        call conout
        call crlf
1$:     ld a,(rb_start)
        ld hl,#column
        cp (hl)
        ret z
        ret c
        ld c,#0x20
        call conout
        jr 1$

; A = the column after the stored characters, counted from the start.
rb_width:
        ld a,(rb_start)
        ld c,a
        ld hl,(rb_buf)
        inc hl
        inc hl
        ld a,(rb_cnt)
        or a
        jr z,4$
        ld b,a
1$:     ld a,(hl)
        cp #TAB
        jr nz,2$
        ld a,c
        or #7
        ld c,a
        jr 3$
2$:     cp #0x20
        jr nc,3$
        inc c
3$:     inc c
        inc hl
        djnz 1$
4$:     ld a,c
        ret

; Backspace, blank, backspace until the cursor is back at column A.
rb_erase:
        ld (rb_target),a
1$:     ld a,(rb_target)
        ld hl,#column
        cp (hl)
        ret nc
        ld c,#BS
        call conout
        ld c,#0x20
        call conout
        ld c,#BS
        call conout
        jr 1$

; ---------------------------------------------------------------- errors

; Shows "Bdos Err On X: <HL text>" for the active drive and waits for a key:
; ^C warm-boots, any other key goes on as if nothing happened.
bdos_err:
        push bc
        push de
        push hl
        call err_show
        call x_conin
        cp #CTRL_C
        jp z,warm_boot
        call crlf
        xor a
        ld (echoing),a
        pop hl
        pop de
        pop bc
        ret

err_show:
        ld a,#1
        ld (echoing),a              ; no keyboard look: the next key answers
        push hl
        call crlf
        ld hl,#msg_err
        call print0
        ld a,(actdsk)
        add a,#'A
        ld c,a
        call conout
        ld hl,#msg_colon
        call print0
        pop hl
        jp print0

; Reported once a call: a drive without a medium fails every record of a
; directory scan, and one answer covers them all.
err_badsec:
        ld a,(badsec_told)
        or a
        ret nz
        inc a
        ld (badsec_told),a
        ld hl,#msg_badsec
        jr bdos_err

; SELDSK refused the drive: any key warm-boots, on drive A: so the CCP does
; not select the missing drive again.
err_select:
        ld hl,#msg_select
        call err_show
        call x_conin
        ld a,(CDISK)
        and #0xF0
        ld (CDISK),a
        jp warm_boot

; The active drive must be writable.
check_rw:
        call act_bit
        ld a,(rov)
        and l
        ld b,a
        ld a,(rov+1)
        and h
        or b
        ret z
        ld hl,#msg_ro
        jr bdos_err

; HL -> a directory entry or FCB; its file must not be read-only (t1 bit 7).
check_file_ro:
        ld de,#9
        add hl,de
        bit 7,(hl)
        ret z
        ld hl,#msg_filero
        jr bdos_err

msg_err:    .asciz "Bdos Err On "
msg_colon:  .asciz ": "
msg_badsec: .asciz "Bad Sector"
msg_select: .asciz "Select"
msg_ro:     .asciz "R/O"
msg_filero: .asciz "File R/O"

; ---------------------------------------------------------------- drives

; HL = 1 << A
drive_bit:
        ld hl,#1
        or a
        ret z
        ld b,a
1$:     add hl,hl
        djnz 1$
        ret

act_bit:
        ld a,(actdsk)
        jr drive_bit

; Z when the active drive is not logged in.
act_logged:
        call act_bit
        ld a,(loginv)
        and l
        ld b,a
        ld a,(loginv+1)
        and h
        or b
        ret

; Selects the current drive.
sel_cur:
        ld a,(curdsk)
        ld (actdsk),a

; Selects the active drive through the BIOS, takes over its parameters and
; logs it in when it is not. A = 0xFF when that login found a file of the
; current user whose name begins with '$', else 0.
select_act:
        ld hl,#0xFFFF
        ld (dirbuf_rec),hl
        call act_logged
        ld e,#0
        jr z,1$
        inc e
1$:     ld a,(actdsk)
        ld c,a
        call x_seldsk
        ld a,h
        or l
        jp z,err_select
        ld e,(hl)
        inc hl
        ld d,(hl)
        ld (xlt),de
        ld de,#7
        add hl,de
        ld de,#dirbuf
        ld bc,#8
        ldir                        ; DIRBUF, DPB, CSV, ALV
        ld hl,(dpbp)
        ld de,#dpb
        ld bc,#15
        ldir
        ld a,(dsm+1)
        ld (dsm16),a
        call act_logged
        ld a,#0
        ret nz
        ; fall into login

; Builds the allocation vector and the directory checksums of the active
; drive from its directory.
login:
        ld hl,(dsm)
        srl h
        rr l
        srl h
        rr l
        srl h
        rr l
        inc hl
        ld b,h
        ld c,l
        ld hl,(alv)
1$:     ld (hl),#0
        inc hl
        dec bc
        ld a,b
        or c
        jr nz,1$
        ld hl,(alv)
        ld a,(al0)
        ld (hl),a
        inc hl
        ld a,(al1)
        ld (hl),a
        xor a
        ld (dollar),a
        inc a
        ld (logging),a
        call dir_start
2$:     call dir_next
        jr c,4$
        ld a,(hl)
        cp #16
        jr nc,2$                    ; free, or not a file
        push hl
        ld a,#1
        call entry_blocks
        pop hl
        ld a,(user)
        cp (hl)
        jr nz,2$
        inc hl
        ld a,(hl)
        and #0x7F
        cp #'$
        jr nz,2$
        ld a,#0xFF
        ld (dollar),a
        jr 2$
4$:     xor a
        ld (logging),a
        call act_bit
        ld a,(loginv)
        or l
        ld (loginv),a
        ld a,(loginv+1)
        or h
        ld (loginv+1),a
        ld a,(dollar)
        ret

; Marks (A = 1) or frees (A = 0) the blocks of the directory entry at HL.
entry_blocks:
        ld (eb_op),a
        ld de,#F_D0
        add hl,de
        ld b,#16
        ld a,(dsm16)
        or a
        jr z,1$
        ld b,#8
1$:     ld e,(hl)
        inc hl
        ld d,#0
        ld a,(dsm16)
        or a
        jr z,2$
        ld d,(hl)
        inc hl
2$:     ld a,d
        or e
        jr z,3$
        push hl
        push bc
        ld hl,(dsm)
        or a
        sbc hl,de
        jr c,4$                     ; not on this disk
        ld a,(eb_op)
        call alv_set
4$:     pop bc
        pop hl
3$:     djnz 1$
        ret

; DE = block -> HL = its byte in the ALV, A = its bit (block 0 is bit 7 of
; the first byte). DE is kept.
alv_locate:
        ld a,e
        and #7
        ld b,a
        ld h,d
        ld l,e
        srl h
        rr l
        srl h
        rr l
        srl h
        rr l
        push de
        ld de,(alv)
        add hl,de
        pop de
        ld a,#0x80
        inc b
        dec b
        ret z
1$:     rrca
        djnz 1$
        ret

; Marks (A != 0) or frees (A = 0) block DE. DE is kept.
alv_set:
        push af
        call alv_locate
        ld c,a
        pop af
        or a
        ld a,c
        jr z,1$
        or (hl)
        ld (hl),a
        ret
1$:     cpl
        and (hl)
        ld (hl),a
        ret

; Finds a free block after block DE (wrapping round), marks it used: DE = it.
; Carry when the disk is full.
alloc:
        ld hl,(dsm)
        inc hl
        ld (al_count),hl
1$:     inc de
        ld hl,(dsm)
        or a
        sbc hl,de
        jr nc,2$
        ld de,#0
2$:     call alv_locate
        and (hl)
        jr z,3$
        ld hl,(al_count)
        dec hl
        ld (al_count),hl
        ld a,h
        or l
        jr nz,1$
        scf
        ret
3$:     ld a,#1
        call alv_set
        or a
        ret

; ---------------------------------------------------------------- records

; AC = HL / DE, HL = remainder (DE < 0x8000).
div16:
        ld a,h
        ld c,l
        ld hl,#0
        ld b,#16
1$:     sla c
        rla
        adc hl,hl
        or a
        sbc hl,de
        jr nc,2$
        add hl,de
        jr 3$
2$:     inc c
3$:     djnz 1$
        ret

; Points the BIOS at record HL of the drive (counted from the first track
; after the reserved ones) and at buffer DE.
seek:
        push de
        ld de,(spt)
        call div16
        push hl
        ld h,a
        ld l,c
        ld de,(off)
        add hl,de
        ld b,h
        ld c,l
        call x_settrk
        pop bc
        ld de,(xlt)
        call x_sectran
        ld b,h
        ld c,l
        call x_setsec
        pop bc
        jp x_setdma

; Record HL into buffer DE.
read_rec:
        call seek
        call x_read
        or a
        ret z
        jp err_badsec

; Record HL from buffer DE, WRITE's C from wmode.
write_rec:
        call seek
        ld a,(wmode)
        ld c,a
        call x_write
        or a
        ret z
        jp err_badsec

; ---------------------------------------------------------------- directory

dir_start:
        ld hl,#0xFFFF
        ld (dirent),hl
        ret

; HL -> the next directory entry (its record read into DIRBUF when needed).
; Carry at the end of the directory.
dir_next:
        ld hl,(dirent)
        inc hl
        ld (dirent),hl
        ld de,(drm)
        ex de,hl
        or a
        sbc hl,de
        ret c
        ex de,hl
        srl h
        rr l
        srl h
        rr l
        ld de,(dirbuf_rec)
        or a
        sbc hl,de
        add hl,de
        call nz,dir_read
        ld a,(dirent)
        and #3
        rrca
        rrca
        rrca
        ld e,a
        ld d,#0
        ld hl,(dirbuf)
        add hl,de
        or a
        ret

; Directory record HL into DIRBUF. While logging in its checksum is noted;
; afterwards a checksum that differs means the medium was changed, and the
; drive becomes read-only.
dir_read:
        ld (dirbuf_rec),hl
        push hl
        ld de,(dirbuf)
        call read_rec
        pop hl
        call csv_slot
        ret nc
        ld a,(logging)
        or a
        jr nz,1$
        ld a,c
        cp (hl)
        ret z
        call act_bit
        ld a,(rov)
        or l
        ld (rov),a
        ld a,(rov+1)
        or h
        ld (rov+1),a
        ret
1$:     ld (hl),c
        ret

; Writes the record of the current entry from DIRBUF (WRITE C = 1) and notes
; its new checksum.
dir_write:
        ld hl,(dirent)
        srl h
        rr l
        srl h
        rr l
        push hl
        ld a,#1
        ld (wmode),a
        ld de,(dirbuf)
        call write_rec
        pop hl
        call csv_slot
        ret nc
        ld (hl),c
        ret

; For directory record HL: carry when it is checked, then HL -> its CSV byte
; and C = the checksum of DIRBUF.
csv_slot:
        ld de,(cks)
        res 7,d
        or a
        sbc hl,de
        add hl,de
        ret nc
        ld de,(csv)
        add hl,de
        push hl
        ld hl,(dirbuf)
        ld b,#128
        xor a
1$:     rlca
        add a,(hl)
        inc hl
        djnz 1$
        ld c,a
        pop hl
        scf
        ret

; Z when the entry at HL matches the FCB at fcbptr: same user, name and type
; (bit 7 ignored, '?' matches anything), and, unless mflags says any extent,
; the same extent under the extent mask and the same s2.
match:
        ld de,(fcbptr)
        ld a,(user)
        cp (hl)
        ret nz
        ld b,#11
1$:     inc hl
        inc de
        ld a,(de)
        cp #QMARK
        jr z,2$
        xor (hl)
        and #0x7F
        ret nz
2$:     djnz 1$
        ld a,(mflags)
        or a
        jr z,3$
        xor a
        ret
3$:     inc hl
        inc de
        ld a,(de)
        cp #QMARK
        jr z,4$
        xor (hl)
        and #0x1F
        ld c,a
        ld a,(exm)
        cpl
        and c
        ret nz
4$:     inc hl
        inc de
        inc hl
        inc de
        ld a,(de)
        cp #QMARK
        ret z
        and #0x7F
        cp (hl)
        ret

; HL -> the next entry matching the FCB, carry when there is none.
find_first:
        call dir_start
find_next:
        call dir_next
        ret c
        push hl
        call match
        pop hl
        jr nz,find_next
        or a
        ret

; HL -> the first free entry, carry when the directory is full.
find_free:
        call dir_start
1$:     call dir_next
        ret c
        ld a,(hl)
        cp #FREE
        jr nz,1$
        ret

; ---------------------------------------------------------------- FCB access

; DE -> FCB: IX = it, and its drive (0 = current) made the active one.
fcb_setup:
        ld (fcbptr),de
        push de
        pop ix
        xor a
        ld (mflags),a
        ld a,(curdsk)
        ld c,a
        ld a,(de)
        or a
        jr z,1$
        cp #QMARK
        jr z,1$
        dec a
        and #0x0F
        ld c,a
1$:     ld a,c
        ld (actdsk),a
        jp select_act

; The entry of the FCB's extent into the FCB: bytes 1-31, so the FCB then
; holds the name as found ('?' replaced) with its attribute bits; ex stays
; the FCB's, rc becomes the records of that logical extent. A = directory
; code, or 0xFF when there is none.
open_ext:
        call find_first
        ld a,#0xFF
        ret c
        ld a,F_EX(ix)
        ld (req_ex),a
        push ix
        pop de
        inc hl
        inc de
        ld bc,#31
        ldir
        ld c,F_EX(ix)               ; the entry's last extent
        ld a,(req_ex)
        ld F_EX(ix),a
        cp c
        jr z,3$
        ld b,#128
        jr c,2$
        ld b,#0
2$:     ld F_RC(ix),b
3$:     set 7,F_S2(ix)              ; nothing written yet
        ld a,(dirent)
        and #3
        ret

; Writes the FCB's extent back into its entry when it was written (block
; pointers merged, extent and rc raised). A = directory code or 0xFF.
close_ext:
        xor a
        ld (mflags),a
        bit 7,F_S2(ix)
        jr z,1$
        call find_first
        ld a,#0xFF
        ret c
        ld a,(dirent)
        and #3
        ret
1$:     call check_rw
        call find_first
        ld a,#0xFF
        ret c
        push hl
        ld de,#F_D0
        add hl,de
        push hl
        push ix
        pop hl
        add hl,de
        ex de,hl
        pop hl                      ; HL -> entry pointers, DE -> FCB's
        ld a,(dsm16)
        or a
        jr nz,5$
        ld b,#16
2$:     ld a,(hl)
        or a
        jr nz,3$
        ld a,(de)
        ld (hl),a
        jr 4$
3$:     ld (de),a
4$:     inc hl
        inc de
        djnz 2$
        jr 8$
5$:     ld b,#8
6$:     ld a,(hl)
        inc hl
        or (hl)
        dec hl
        jr z,7$
        ld a,(hl)                   ; the entry's block into the FCB
        ld (de),a
        inc hl
        inc de
        ld a,(hl)
        ld (de),a
        jr 12$
7$:     ld a,(de)                   ; the FCB's block into the entry
        ld (hl),a
        inc hl
        inc de
        ld a,(de)
        ld (hl),a
12$:    inc hl
        inc de
        djnz 6$
8$:     pop hl
        push hl
        ld de,#F_EX
        add hl,de
        ld a,F_EX(ix)
        and #0x1F
        cp (hl)
        jr c,11$                    ; an earlier extent: the entry knows more
        inc hl
        inc hl
        inc hl                      ; HL -> entry rc
        jr z,9$
        dec hl
        dec hl
        dec hl
        ld (hl),a
        inc hl
        inc hl
        inc hl
        ld a,F_RC(ix)
        ld (hl),a
        jr 11$
9$:     ld a,F_RC(ix)               ; the same extent: the FCB's rc,
        ld (hl),a                   ; also when a program shortened it
11$:    pop hl
        call dir_write
        set 7,F_S2(ix)
        ld a,(dirent)
        and #3
        ret

; A new entry for the FCB's name and extent in the first free slot; the
; FCB's rc and blocks cleared. A = directory code, or 0xFF if the
; directory is full.
make_ext:
        call find_free
        ld a,#0xFF
        ret c
        ld a,(user)
        ld (hl),a
        inc hl
        ex de,hl
        push ix
        pop hl
        inc hl
        ld bc,#11
        ldir
        ld a,F_EX(ix)
        ld (de),a
        inc de
        xor a
        ld (de),a
        inc de
        ld a,F_S2(ix)
        and #0x7F
        ld (de),a
        inc de
        ld b,#17
        xor a
1$:     ld (de),a
        inc de
        djnz 1$
        push ix
        pop hl
        ld de,#F_RC
        add hl,de
        ld b,#17
2$:     ld (hl),a
        inc hl
        djnz 2$
        set 7,F_S2(ix)
        call dir_write
        ld a,(dirent)
        and #3
        ret

; Moves the FCB to its next logical extent (A = 0 reading, 1 writing: then
; a missing extent is made). A = 0 done, 1 not possible (end of file, no
; directory space, 8 MB reached, or the extent could not be closed); the FCB
; is left as it was then.
next_ext:
        ld (nx_mode),a
        bit 7,F_S2(ix)
        jr nz,1$
        call close_ext
        inc a
        jr z,4$
1$:     ld a,F_EX(ix)
        ld (sv_ex),a
        ld a,F_S2(ix)
        ld (sv_s2),a
        ld a,F_EX(ix)
        inc a
        and #0x1F
        ld F_EX(ix),a
        jr nz,2$
        inc F_S2(ix)
        ld a,F_S2(ix)
        and #0x7F
        cp #16
        jr nc,3$
2$:     call open_ext
        inc a
        jr nz,5$
        ld a,(nx_mode)
        or a
        jr z,3$
        call make_ext
        inc a
        jr nz,5$
3$:     call restore_ext
4$:     ld a,#1
        ret
5$:     ld F_CR(ix),#0
        xor a
        ret

restore_ext:
        ld a,(sv_ex)
        ld F_EX(ix),a
        ld a,(sv_s2)
        ld F_S2(ix),a
        ret

; DE = the block holding record cr of the FCB's extent (Z when none);
; blk_idx = its pointer's number, blk_off = the record within it.
blk_of_cr:
        ld a,(exm)
        and F_EX(ix)
        ld h,a
        ld l,#0
        srl h
        rr l
        ld e,F_CR(ix)
        ld d,#0
        add hl,de
        ld a,(blm)
        and l
        ld (blk_off),a
        ld a,(bsh)
        ld b,a
1$:     srl h
        rr l
        djnz 1$
        ld a,l
        ld (blk_idx),a
        call ptr_addr
        ld e,(hl)
        ld d,#0
        ld a,(dsm16)
        or a
        jr z,2$
        inc hl
        ld d,(hl)
2$:     ld a,d
        or e
        ret

; HL -> the FCB's pointer number blk_idx.
ptr_addr:
        push ix
        pop hl
        ld de,#F_D0
        add hl,de
        ld a,(blk_idx)
        ld e,a
        ld a,(dsm16)
        or a
        jr z,1$
        sla e
1$:     add hl,de
        ret

; HL = the record on the disk: block DE, record blk_off in it.
rec_addr:
        ex de,hl
        ld a,(bsh)
        ld b,a
1$:     add hl,hl
        djnz 1$
        ld a,(blk_off)
        or l
        ld l,a
        ret

; Reads record cr of the FCB's extent to the DMA address: A = 0, or 1 when
; it was never written.
read_here:
        ld a,F_CR(ix)
        cp F_RC(ix)
        ld a,#1
        ret nc
        call blk_of_cr
        ld a,#1
        ret z
        call rec_addr
        ld de,(dma)
        call read_rec
        xor a
        ret

; Writes the DMA record as record cr of the FCB's extent, allocating its
; block when it has none (zero-filled first when zfill is set). A = 0, or 2
; when no block is free.
write_here:
        call blk_of_cr
        ld a,#0
        ld (wmode),a
        jr nz,2$
        ld de,#0
        ld a,(blk_idx)
        or a
        jr z,1$
        dec a
        ld (blk_idx),a
        call ptr_addr
        ld e,(hl)
        ld a,(dsm16)
        or a
        jr z,3$
        inc hl
        ld d,(hl)
3$:     ld hl,#blk_idx
        inc (hl)
1$:     call alloc
        ld a,#2
        ret c
        push de
        call ptr_addr
        pop de
        ld (hl),e
        ld a,(dsm16)
        or a
        jr z,4$
        inc hl
        ld (hl),d
4$:     ld a,#2
        ld (wmode),a
        ld a,(zfill)
        or a
        call nz,zero_block
2$:     call rec_addr
        ld de,(dma)
        call write_rec
        ld a,F_CR(ix)
        inc a
        cp F_RC(ix)
        jr c,5$
        ld F_RC(ix),a
5$:     res 7,F_S2(ix)
        xor a
        ret

; Fills the new block DE with zeros (its records written from DIRBUF).
zero_block:
        ld a,(blk_off)
        push af
        push de
        ld hl,(dirbuf)
        ld b,#128
        xor a
1$:     ld (hl),a
        inc hl
        djnz 1$
        dec a
        ld (dirbuf_rec),a
        ld (dirbuf_rec+1),a
        xor a
2$:     ld (blk_off),a
        pop de
        push de
        call rec_addr
        ld de,(dirbuf)
        call write_rec
        xor a
        ld (wmode),a
        ld a,(blk_off)
        ld hl,#blm
        cp (hl)
        jr z,3$
        inc a
        jr 2$
3$:     pop de
        pop af
        ld (blk_off),a
        ret

; Positions the FCB at its random record (A = 0 reading, 1 writing). A = 0,
; or the error code of functions 33/34.
rand_seek:
        ld (nx_mode),a
        ld a,F_R2(ix)
        or a
        ld a,#6
        ret nz
        ld a,F_R0(ix)
        rla
        ld a,F_R1(ix)
        rla
        and #0x1F
        ld (t_ex),a
        ld a,F_R1(ix)
        rrca
        rrca
        rrca
        rrca
        and #0x0F
        ld (t_s2),a
        ld a,F_R0(ix)
        and #0x7F
        ld (t_cr),a
        ld a,(t_ex)
        cp F_EX(ix)
        jr nz,1$
        ld a,F_S2(ix)
        and #0x7F
        ld hl,#t_s2
        cp (hl)
        jr z,4$
1$:     bit 7,F_S2(ix)
        jr nz,2$
        call close_ext
        inc a
        ld a,#3
        ret z
2$:     ld a,F_EX(ix)
        ld (sv_ex),a
        ld a,F_S2(ix)
        ld (sv_s2),a
        ld a,(t_ex)
        ld F_EX(ix),a
        ld a,(t_s2)
        ld F_S2(ix),a
        call open_ext
        inc a
        jr nz,4$
        ld a,(nx_mode)
        or a
        ld b,#4
        jr z,3$
        call make_ext
        inc a
        jr nz,4$
        ld b,#5
3$:     push bc
        call restore_ext
        pop af
        ret
4$:     ld a,(t_cr)
        ld F_CR(ix),a
        xor a
        ret

; ---------------------------------------------------------------- disk functions

f_reset:
        ld hl,#0
        ld (loginv),hl
        ld (rov),hl
        ld hl,#DEFDMA
        ld (dma),hl
        xor a
        ld (curdsk),a
        ld (srch_ok),a
        call sel_cur
        jp set_a

f_seldsk:
        ld a,e
        and #0x0F
        ld (actdsk),a
        call select_act
        push af
        ld a,(actdsk)
        ld (curdsk),a
        pop af
        jp set_a

; Open and make start from module 0 (s2 = 0) whatever the FCB held, as
; programs older than s2 leave it as it was.
f_open:
        call fcb_setup
        ld F_S2(ix),#0
        call open_ext
        jp set_a

f_close:
        call fcb_setup
        call close_ext
        jp set_a

f_make:
        call fcb_setup
        call check_rw
        ld F_S2(ix),#0
        call make_ext
        jp set_a

f_sfirst:
        ld (srch_fcb),de
        ld a,(de)
        cp #QMARK
        jr nz,1$
        call sel_cur
        ld a,#1
        jr 2$
1$:     call fcb_setup
        xor a
2$:     ld (srch_all),a
        ld a,#1
        ld (srch_ok),a
        ld a,(actdsk)
        ld (srch_drv),a
        ld hl,#0xFFFF
        ld (srch_ent),hl
        jr srch_cont

f_snext:
        ld a,(srch_ok)
        or a
        ld a,#0xFF
        jp z,set_a
        ld a,(srch_drv)
        ld (actdsk),a
        call select_act
srch_cont:
        ld hl,(srch_fcb)
        ld (fcbptr),hl
        xor a
        ld (mflags),a
        ld hl,(srch_ent)
        ld (dirent),hl
1$:     call dir_next
        jr c,3$
        ld a,(srch_all)
        or a
        jr nz,2$
        push hl
        call match
        pop hl
        jr nz,1$
2$:     ld hl,(dirent)
        ld (srch_ent),hl
        ld hl,(dirbuf)
        ld de,(dma)
        ld bc,#128
        ldir
        ld a,(dirent)
        and #3
        jp set_a
3$:     ld hl,(dirent)
        ld (srch_ent),hl
        ld a,#0xFF
        jp set_a

; Set-up of delete, rename and set attributes: every extent of the named
; file(s) on a writable drive.
all_extents:
        call fcb_setup
        call check_rw
        ld a,#1
        ld (mflags),a
        ret

; Asks about every matching read-only file first.
check_all_ro:
        call find_first
1$:     ret c
        call check_file_ro
        call find_next
        jr 1$

f_delete:
        call all_extents
        call check_all_ro
        ld a,#0xFF
        ld (done_res),a
        call find_first
1$:     jr c,2$
        ld (hl),#FREE
        push hl
        xor a
        call entry_blocks
        call dir_write
        pop hl
        xor a
        ld (done_res),a
        call find_next
        jr 1$
2$:     ld a,(done_res)
        jp set_a

f_rename:
        call all_extents
        call check_all_ro
        ld a,#0xFF
        ld (done_res),a
        call find_first
1$:     jr c,3$
        push ix
        pop de
        ld a,e
        add a,#16
        ld e,a
        ld a,d
        adc a,#0
        ld d,a
        ld b,#11
2$:     inc hl
        inc de
        ld a,(de)
        and #0x7F
        ld c,a
        ld a,(hl)
        and #0x80
        or c
        ld (hl),a
        djnz 2$
        call dir_write
        xor a
        ld (done_res),a
        call find_next
        jr 1$
3$:     ld a,(done_res)
        jp set_a

f_attrib:
        call all_extents
        ld a,#0xFF
        ld (done_res),a
        call find_first
1$:     jr c,3$
        push ix
        pop de
        ld b,#11
2$:     inc hl
        inc de
        ld a,(de)
        and #0x80
        ld c,a
        ld a,(hl)
        and #0x7F
        or c
        ld (hl),a
        djnz 2$
        call dir_write
        xor a
        ld (done_res),a
        call find_next
        jr 1$
3$:     ld a,(done_res)
        jp set_a

f_readseq:
        call fcb_setup
        ld a,F_CR(ix)
        cp #128
        jr c,1$
        xor a
        call next_ext
        or a
        jp nz,set_a
1$:     call read_here
        or a
        jp nz,set_a
        inc F_CR(ix)
        ret

f_writeseq:
        call fcb_setup
        call check_rw
        push ix
        pop hl
        call check_file_ro
        xor a
        ld (zfill),a
        ld a,F_CR(ix)
        cp #128
        jr c,1$
        ld a,#1
        call next_ext
        or a
        jp nz,set_a
1$:     call write_here
        or a
        jp nz,set_a
        inc F_CR(ix)
        ret

f_readrand:
        call fcb_setup
        xor a
        call rand_seek
        or a
        jp nz,set_a
        call read_here
        jp set_a

f_writerand:
        xor a
        jr write_random
f_writezero:
        ld a,#1
write_random:
        ld (zfill),a
        call fcb_setup
        call check_rw
        push ix
        pop hl
        call check_file_ro
        ld a,#1
        call rand_seek
        or a
        jp nz,set_a
        call write_here
        jp set_a

; r0-r2 = records of the file: the largest (extent * 128 + rc) of its entries.
f_size:
        call fcb_setup
        ld a,#1
        ld (mflags),a
        xor a
        ld F_R0(ix),a
        ld F_R1(ix),a
        ld F_R2(ix),a
        call find_first
1$:     ret c
        push hl
        ld de,#F_EX
        add hl,de
        ld a,(hl)
        inc hl
        inc hl
        ld c,(hl)                   ; s2
        inc hl
        ld e,(hl)                   ; rc
        call ext_records
        ld d,#0
        add hl,de
        ld a,#0
        adc a,#0                    ; A:HL = records
        cp F_R2(ix)
        jr c,3$
        jr nz,2$
        ld e,a
        ld a,h
        cp F_R1(ix)
        ld a,e
        jr c,3$
        jr nz,2$
        ld e,a
        ld a,l
        cp F_R0(ix)
        ld a,e
        jr c,3$
2$:     ld F_R0(ix),l
        ld F_R1(ix),h
        ld F_R2(ix),a
3$:     pop hl
        call find_next
        jr 1$

; HL = (C * 32 + A) * 128: the first record of extent A of s2 C.
ext_records:
        and #0x1F
        ld b,a
        rrca
        and #0x80
        ld l,a
        ld a,c
        and #0x0F
        rlca
        rlca
        rlca
        rlca
        ld h,a
        ld a,b
        srl a
        or h
        ld h,a
        ret

; r0-r2 = the record the next sequential access touches.
f_setrand:
        push de
        pop ix
        ld a,F_EX(ix)
        ld c,F_S2(ix)
        call ext_records
        ld e,F_CR(ix)
        ld d,#0
        add hl,de
        ld a,#0
        adc a,#0
        ld F_R0(ix),l
        ld F_R1(ix),h
        ld F_R2(ix),a
        ret

f_loginv:
        ld hl,(loginv)
        jp set_hl

f_curdsk:
        ld a,(curdsk)
        jp set_a

f_setdma:
        ld (dma),de
        ret

f_alv:
        call sel_cur
        ld hl,(alv)
        jp set_hl

f_wprot:
        ld a,(curdsk)
        call drive_bit
        ld a,(rov)
        or l
        ld (rov),a
        ld a,(rov+1)
        or h
        ld (rov+1),a
        ret

f_rov:
        ld hl,(rov)
        jp set_hl

f_dpb:
        call sel_cur
        ld hl,(dpbp)
        jp set_hl

f_user:
        ld a,e
        inc a
        jr z,1$
        ld a,e
        and #0x0F
        ld (user),a
        ret
1$:     ld a,(user)
        jp set_a

f_resetdrv:
        ld a,e
        cpl
        ld e,a
        ld a,d
        cpl
        ld d,a
        ld hl,#loginv
        ld a,(hl)
        and e
        ld (hl),a
        inc hl
        ld a,(hl)
        and d
        ld (hl),a
        ld hl,#rov
        ld a,(hl)
        and e
        ld (hl),a
        inc hl
        ld a,(hl)
        and d
        ld (hl),a
        ret

; ---------------------------------------------------------------- variables
; Assembled with their start values: the image loaded at each warm boot
; brings them back.

started:    .db 0           ; nonzero after the first call
curdsk:     .db 0           ; current drive
actdsk:     .db 0           ; drive of the call in progress
user:       .db 0
dma:        .dw DEFDMA
loginv:     .dw 0           ; bit n: drive n logged in
rov:        .dw 0           ; bit n: drive n read-only
prnecho:    .db 0           ; ^P: console output also to the printer
column:     .db 0
echoing:    .db 0           ; functions 1 and 10 echo: no ^S/^P check
srch_ok:    .db 0           ; a search first was made

caller_sp:  .dw 0
param:      .dw 0
result:     .dw 0
fcbptr:     .dw 0
mflags:     .db 0           ; match: nonzero = any extent
dirent:     .dw 0           ; directory entry being looked at
dirbuf_rec: .dw 0           ; directory record in DIRBUF, 0xFFFF none
logging:    .db 0
badsec_told: .db 0          ; Bad Sector reported in this call
dollar:     .db 0
eb_op:      .db 0
al_count:   .dw 0
wmode:      .db 0           ; C for BIOS WRITE
zfill:      .db 0
blk_idx:    .db 0
blk_off:    .db 0
req_ex:     .db 0
nx_mode:    .db 0
sv_ex:      .db 0
sv_s2:      .db 0
t_ex:       .db 0
t_s2:       .db 0
t_cr:       .db 0
done_res:   .db 0
srch_fcb:   .dw 0
srch_ent:   .dw 0
srch_drv:   .db 0
srch_all:   .db 0
rb_buf:     .dw 0
rb_cnt:     .db 0
rb_start:   .db 0
rb_target:  .db 0

; From the selected drive's DPH, in its order from DIRBUF on
xlt:        .dw 0
dirbuf:     .dw 0
dpbp:       .dw 0
csv:        .dw 0
alv:        .dw 0
; and a copy of its DPB
dpb:
spt:        .dw 0
bsh:        .db 0
blm:        .db 0
exm:        .db 0
dsm:        .dw 0
drm:        .dw 0
al0:        .db 0
al1:        .db 0
cks:        .dw 0
off:        .dw 0
dsm16:      .db 0           ; nonzero: 16-bit block pointers

            .ds 256
bdos_stack:

bdos_end:                   ; the build checks it stays below BIOS_BASE
