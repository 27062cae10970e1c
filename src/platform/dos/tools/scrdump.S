# SCRDUMP.COM: writes the text screen as the BIOS and video memory hold it to
# SCREEN.DMP in the current directory, for the DOSBox suite to compare.
#
# SCREEN.DMP: "VSCR", then one byte each: video mode, columns, rows, active
# page, cursor row, cursor column (0-based); the cursor shape (word); the
# video segment and the page's start offset (words); then rows x columns
# cells of the active page, each the character and its attribute.
# Exit code 0, or 1 when the file cannot be written.
        .code16
        .section .startup, "ax"
        .globl  _start
_start:
        movb    $0x0F, %ah              # video mode, columns, active page
        int     $0x10
        andb    $0x7F, %al
        movb    %al, header + 4
        movb    %ah, header + 5
        movb    %bh, header + 7
        movw    $0xB800, %dx
        cmpb    $7, %al
        jne     1f
        movw    $0xB000, %dx
1:      movw    %dx, header + 12
        movb    $0x03, %ah              # cursor of the active page
        int     $0x10
        movb    %dh, header + 8
        movb    %dl, header + 9
        movw    %cx, header + 10

        # The BIOS data area: the rows less one (0 before the EGA) and the
        # active page's start in video memory.
        pushw   %ds
        movw    $0x40, %ax
        movw    %ax, %ds
        movb    0x84, %cl
        movw    0x4E, %bx
        popw    %ds
        movb    $25, %al
        testb   %cl, %cl
        jz      2f
        movb    %cl, %al
        incb    %al
2:      movb    %al, header + 6
        movw    %bx, header + 14

        movb    $0x3C, %ah              # create SCREEN.DMP
        xorw    %cx, %cx
        movw    $fileName, %dx
        int     $0x21
        jc      failed
        movw    %ax, %bx
        movb    $0x40, %ah              # the header
        movw    $16, %cx
        movw    $header, %dx
        int     $0x21
        jc      failed
        movb    header + 6, %al         # the cells: rows x columns x 2 bytes
        mulb    header + 5
        shlw    $1, %ax
        movw    %ax, %cx
        movw    header + 14, %dx
        pushw   %ds
        movw    header + 12, %ax
        movw    %ax, %ds
        movb    $0x40, %ah
        int     $0x21
        popw    %ds
        jc      failed
        movb    $0x3E, %ah
        int     $0x21
        movw    $0x4C00, %ax
        int     $0x21
failed:
        movw    $0x4C01, %ax
        int     $0x21

fileName:
        .asciz  "SCREEN.DMP"
header:
        .ascii  "VSCR"
        .skip   12
