# FREEMEM.COM: writes to standard output the size of the memory block DOS
# gave it, in paragraphs, as four hexadecimal digits and CR LF. DOS gives a
# .COM program the largest free block, which is the block the next program
# started from the same place gets; the DOSBox suite reads it to give the
# host program the same memory. Exit code 0.
        .code16
        .section .startup, "ax"
        .globl  _start
_start:
        movw    2, %bx                  # the segment past the block
        movw    %cs, %ax
        subw    %ax, %bx
        movw    $4, %cx
digit:
        rolw    $4, %bx
        movb    %bl, %dl
        andb    $0x0F, %dl
        addb    $'0', %dl
        cmpb    $'9', %dl
        jbe     1f
        addb    $('A' - '9' - 1), %dl
1:      movb    $0x02, %ah
        int     $0x21
        loop    digit
        movb    $0x02, %ah
        movb    $'\r', %dl
        int     $0x21
        movb    $'\n', %dl
        int     $0x21
        movw    $0x4C00, %ax
        int     $0x21
