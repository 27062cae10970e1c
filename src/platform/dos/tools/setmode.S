# SETMODE.COM: sets up the display before a test runs. The command line is a
# list of items, done in order:
#   HH  a hexadecimal number that begins with a digit: set video mode HH
#       (INT 10h function 00h)
#   L   350 scan lines for the next text mode set on a VGA (function 12h,
#       BL = 30h), so that F then gives 43 rows
#   F   load the 8x8 font (function 11h, AL = 12h): 43 rows on an EGA,
#       50 on a VGA
#   P D select display page D (function 05h)
# Exit code 0, or 1 for an item it does not know.
        .code16
        .section .startup, "ax"
        .globl  _start
_start:
        cld
        movw    $0x81, %si
next:
        lodsb
        cmpb    $' ', %al
        je      next
        cmpb    $'\t', %al
        je      next
        cmpb    $'\r', %al
        je      done
        andb    $0xDF, %al              # an item that begins with a letter
        cmpb    $'L', %al               # names a step; a number begins

        je      scanLines
        cmpb    $'F', %al               # with a digit
        je      font
        cmpb    $'P', %al
        je      page
        decw    %si
        call    hexNumber
        jc      bad
        movb    $0x00, %ah
        int     $0x10
        jmp     next

scanLines:
        movw    $0x1201, %ax
        movb    $0x30, %bl
        int     $0x10
        jmp     next
font:
        movw    $0x1112, %ax
        movb    $0x00, %bl
        int     $0x10
        jmp     next
page:
        lodsb
        cmpb    $' ', %al
        je      page
        decw    %si
        call    hexNumber
        jc      bad
        movb    $0x05, %ah
        int     $0x10
        jmp     next

done:
        movw    $0x4C00, %ax
        int     $0x21
bad:
        movw    $0x4C01, %ax
        int     $0x21

# Reads hexadecimal digits at DS:SI into AL; carry set when there is none.
hexNumber:
        xorb    %dl, %dl
        xorb    %dh, %dh                # digits seen
1:      movb    (%si), %al
        cmpb    $'0', %al
        jb      3f
        cmpb    $'9', %al
        jbe     2f
        andb    $0xDF, %al
        cmpb    $'A', %al
        jb      3f
        cmpb    $'F', %al
        ja      3f
        subb    $('A' - '0' - 10), %al
2:      subb    $'0', %al
        shlb    $4, %dl
        orb     %al, %dl
        incb    %dh
        incw    %si
        jmp     1b
3:      movb    %dl, %al
        cmpb    $1, %dh                 # carry when no digit was read
        ret
