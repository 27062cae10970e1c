# The entry of VORLA.EXE (exe.ld). DOS enters with CS:IP and SS:SP from the
# header, SS the data segment and SP just above the static data and the
# stack, and DS and ES the PSP's segment.
#
# The code up to the processor test uses 8086 instructions only, so that an
# older processor gets a message rather than a crash.
        .code16

        .set    kExitNeedsMore, 255

        .bss
        .balign 2
        .globl  vorlaProgramPrefix
# The PSP's segment, where the program's memory block starts.
vorlaProgramPrefix:
        .skip   2

        .section .startup, "ax"
        .globl  _start
_start:
        # An 8086 or 8088 keeps bits 12 to 15 of FLAGS set; an 80286 in real
        # mode keeps them clear. A 386 lets bits 12 to 14 change.
        pushf
        pop     %cx
        mov     %cx, %ax
        and     $0x0FFF, %ax
        push    %ax
        popf
        pushf
        pop     %ax
        and     $0xF000, %ax
        cmp     $0xF000, %ax
        je      needs386
        mov     %cx, %ax
        or      $0x7000, %ax
        push    %ax
        popf
        pushf
        pop     %ax
        push    %cx
        popf
        test    $0x7000, %ax
        jz      needs386

        # From here on a 386. DS and ES become the data segment; the stack
        # takes the top of it, or of the program's block when the block ends
        # below the segment's 64 KB. PSP:0002 is the segment just past the
        # block; the header's minimum makes the block reach at least the
        # stack the header gives.
        movw    %es, %bx
        movw    2, %ax
        movw    %ss, %dx
        movw    %dx, %ds
        movw    %dx, %es
        subw    %dx, %ax
        movl    $0x10000, %esp
        cmpw    $0x1000, %ax
        jae     1f
        movzwl  %ax, %esp
        shll    $4, %esp
1:      subl    $4, %esp

        # DOS does not clear what lies past the loaded image. The static
        # data is cleared a double word at a time; the up to three bytes
        # more are the start of the string space, not yet in use.
        cld
        movw    $__bss_start, %di
        movw    $(__bss_end + 3), %cx
        subw    %di, %cx
        shrw    $2, %cx
        xorl    %eax, %eax
        rep stosl
        movw    %bx, vorlaProgramPrefix

        # The static constructors, then the program, which ends through DOS.
        movw    $__init_array_start, %si
2:      cmpw    $__init_array_end, %si
        jae     3f
        calll   *(%si)
        addw    $4, %si
        jmp     2b
3:      calll   _ZN5vorla10RunProgramEv         # vorla::RunProgram()
        movw    $(0x4C00 + kExitNeedsMore), %ax
        int     $0x21

needs386:
        push    %cs
        pop     %ds
        mov     $needs386Text, %dx
        mov     $0x09, %ah
        int     $0x21
        mov     $(0x4C00 + kExitNeedsMore), %ax
        int     $0x21
        # DOS 1.x knows no function 4Ch: INT 20h from the PSP's segment,
        # where DOS keeps one at offset 0.
        push    %es
        xor     %ax, %ax
        push    %ax
        retf

needs386Text:
        .ascii  "VORLA needs an 80386 or later processor.\r\n$"
