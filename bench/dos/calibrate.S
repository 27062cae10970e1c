# CALIBRATE.COM: a program whose instruction count is known, for checking
# the counter: 1111 instructions, each repetition of a string instruction
# counted, a string instruction repeated no times counted once, the
# services' own work not at all.
        .code16
        .section .startup, "ax"
        .globl  _start
_start:
        movw    $1000, %cx              # 1
1:      loop    1b                      # 1000
        movw    $100, %cx               # 1
        movw    $0x200, %si             # 1
        movw    $0x300, %di             # 1
        cld                             # 1
        rep movsb                       # 100
        xorw    %cx, %cx                # 1
        rep stosb                       # 1
        movw    $0x0F00, %ax            # 1
        int     $0x10                   # 1
        movw    $0x4C00, %ax            # 1
        int     $0x21                   # 1
