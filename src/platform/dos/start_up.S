# The entry of VORLA.COM. DOS loads the image at offset 100h of the PSP's
# segment, with CS, DS, ES and SS all that segment.
#
# The code up to the processor test uses 8086 instructions only, so that an
# older processor gets a message rather than a crash.
        .code16

        .set    kStackBytes, 2048
        .set    kExitNeedsMore, 255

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

        # From here on a 386. The stack takes the top kStackBytes of the
        # program's block, or of the 64 KB segment when the block is larger;
        # PSP:0002 is the segment just past the block.
        movw    2, %ax
        movw    %cs, %dx
        subw    %dx, %ax
        movl    $0x10000, %esp
        cmpw    $0x1000, %ax
        jae     1f
        movzwl  %ax, %esp
        shll    $4, %esp
1:      cmpl    $(vorlaStaticEnd + kStackBytes), %esp
        jb      needsMemory
        subl    $4, %esp

        # DOS does not clear what lies past the loaded image.
        cld
        movw    $__bss_start, %di
        movw    $vorlaStaticEnd, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb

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
        mov     $needs386Text, %dx
        jmp     refuse
needsMemory:
        mov     $needsMemoryText, %dx
refuse:
        mov     $0x09, %ah
        int     $0x21
        mov     $(0x4C00 + kExitNeedsMore), %ax
        int     $0x21
        int     $0x20                   # DOS 1.x knows no function 4Ch

needs386Text:
        .ascii  "VORLA needs an 80386 or later processor.\r\n$"
needsMemoryText:
        .ascii  "Not enough memory for VORLA.\r\n$"
