# BLOCK.COM: writes to standard output the size of the memory block DOS gave
# it, in paragraphs, as four hexadecimal digits and CR LF. DOS gives a .COM
# program the largest free block, as it gives VORLA.EXE where memory is
# short: the DOSBox suite reads the size to give the host program the same
# memory. (Its name is as long as VORLA.EXE's: the copy of the environment
# DOS makes for each program, just below its block, ends with the program's
# path.) Exit code 0.
#
# BLOCK.COM N, with N in hexadecimal, instead stays resident in a block of N
# paragraphs (at least its own 20h), so that every program after it gets
# that much memory less than it would: with LOADFIX, which takes whole
# kilobytes, the suite gives a program its memory to the paragraph.
        .code16
        .section .startup, "ax"
        .globl  _start
_start:
        movw    $0x81, %si              # the command tail
        xorw    %dx, %dx
        xorb    %cl, %cl                # digits seen
next:
        lodsb
        cmpb    $' ', %al
        je      next
        movb    %al, %ah
        subb    $'0', %al
        jb      tail_end
        cmpb    $9, %al
        jbe     digit_value
        movb    %ah, %al
        andb    $0xDF, %al              # upper case
        subb    $'A', %al
        jb      tail_end
        cmpb    $5, %al
        ja      tail_end
        addb    $10, %al
digit_value:
        shlw    $4, %dx
        orb     %al, %dl
        incb    %cl
        jmp     next
tail_end:
        testb   %cl, %cl
        jz      measure
        cmpw    $0x20, %dx
        jae     1f
        movw    $0x20, %dx
1:      movw    $0x3100, %ax            # stay resident with DX paragraphs
        int     $0x21

measure:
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
