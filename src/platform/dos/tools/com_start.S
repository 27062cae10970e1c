# The entry of a .COM program written in C++ (the benchmark's DIRECT.COM, the
# DOS backend's runtime test): CS, DS, ES and SS are the PSP's segment, SP
# near the top of it. The static data past the image is cleared, ComMain
# runs and its answer is the exit code.
        .code16
        .section .startup, "ax"
        .globl  _start
_start:
        cld
        movw    $__bss_start, %di
        movw    $vorlaStaticEnd, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb
        movzwl  %sp, %esp
        calll   ComMain
        movb    $0x4C, %ah
        int     $0x21
