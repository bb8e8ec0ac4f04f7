; BDOS calls for C programs (sdcc's register convention: function in A,
; parameter in DE; a byte result in A, a word result in DE):
;   unsigned char bdos(unsigned char fn, unsigned int de);    A as the BDOS gives it
;   unsigned int  bdoshl(unsigned char fn, unsigned int de);  HL as the BDOS gives it
; The BDOS keeps no register; IX and IY, which the C code keeps its frame and
; variables in, are saved here.

        .module bdos
        .hd64

        .area _CODE
_bdos::
        push ix
        push iy
        ld c,a
        call 5
        pop iy
        pop ix
        ret

_bdoshl::
        push ix
        push iy
        ld c,a
        call 5
        ex de,hl
        pop iy
        pop ix
        ret
