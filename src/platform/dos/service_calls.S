# INT 21h and INT 10h with a register block (service_calls.h), for code
# compiled with -m16: 32-bit calls and returns, the block's offset in EAX.
        .code16

        .bss
        .balign 2
        .globl  vorlaDosCallSp
# The stack pointer inside VorlaCallDos just before its INT 21h. DOS keeps
# the caller's registers just below it; the critical-error entry takes the
# program's stack up again below that.
vorlaDosCallSp:
        .skip   2

        .text
        .globl  VorlaCallDos
        .type   VorlaCallDos, @function
VorlaCallDos:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        movw    %ax, %bp                # the block lies in SS = DS
        movw    0(%bp), %ax
        movw    2(%bp), %bx
        movw    4(%bp), %cx
        movw    6(%bp), %dx
        movw    8(%bp), %si
        movw    10(%bp), %di
        pushw   %ds                     # function 59h destroys DS, ES and BP
        pushw   %es
        pushw   %bp
        movw    %sp, vorlaDosCallSp
        int     $0x21
        popw    %bp
        popw    %es
        popw    %ds
        movw    %ax, 0(%bp)
        movw    %bx, 2(%bp)
        movw    %cx, 4(%bp)
        movw    %dx, 6(%bp)
        movw    %si, 8(%bp)
        movw    %di, 10(%bp)
        sbbw    %ax, %ax                # 0 or FFFFh from the carry
        negw    %ax
        movw    %ax, 12(%bp)
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl
        .size   VorlaCallDos, . - VorlaCallDos

        .globl  VorlaCallVideo
        .type   VorlaCallVideo, @function
VorlaCallVideo:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        movw    %ax, %bp
        movw    0(%bp), %ax
        movw    2(%bp), %bx
        movw    4(%bp), %cx
        movw    6(%bp), %dx
        movw    8(%bp), %si
        movw    10(%bp), %di
        pushw   %ds                     # some BIOSes lose BP and DS in scrolls
        pushw   %es                     # function 11h/30h answers in ES:BP
        pushw   %bp
        int     $0x10
        popw    %bp
        popw    %es
        popw    %ds
        movw    %ax, 0(%bp)
        movw    %bx, 2(%bp)
        movw    %cx, 4(%bp)
        movw    %dx, 6(%bp)
        movw    %si, 8(%bp)
        movw    %di, 10(%bp)
        movw    $0, 12(%bp)
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl
        .size   VorlaCallVideo, . - VorlaCallVideo
