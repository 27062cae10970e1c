# BLOCK.COM: writes to standard output the size of the memory block DOS gave
# it, in paragraphs, as four hexadecimal digits and CR LF. DOS gives a .COM
# program the largest free block, as it gives VORLA.EXE where memory is
# short: the DOSBox suite reads the size to give the host program the same
# memory. (Its name is as long as VORLA.EXE's: the copy of the environment
# DOS makes for each program, just below its block, ends with the program's
# path.) Exit code 0.
        .code16
        .section .startup, "ax"
        .globl  _start
_start:
        movw    2, %bx                  # DS and ES are the PSP's segment:
        movw    %es, %ax                # PSP:0002 is the segment past the
        subw    %ax, %bx                # block, which starts at the PSP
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
