# INT 21h and INT 10h (service_calls.h), for code compiled with -m16 and
# -mregparm=3: 32-bit calls and returns, the first three arguments in EAX,
# EDX and ECX.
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
# INT 21h with AX, DX, CX and BX from the registers (BX in the high half of
# ECX); answers AX and the carry (bit 16) in EAX and DX in EDX. DS, ES, EBX,
# ESI, EDI and EBP are kept, whatever DOS or a program hooked into it does
# to them: DOS promises only the 16-bit halves, and a resident program
# written for a 386 may use the whole registers without giving them back.
        .globl  VorlaDos
        .type   VorlaDos, @function
VorlaDos:
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushl   %ebp
        movl    %ecx, %ebx
        shrl    $16, %ebx
        pushw   %ds
        pushw   %es
        movw    %sp, vorlaDosCallSp
        int     $0x21
        popw    %es
        popw    %ds
        sbbl    %ecx, %ecx              # FFFFFFFFh with the carry, else 0
        andl    $0x10000, %ecx
        movzwl  %ax, %eax
        orl     %ecx, %eax
        movzwl  %dx, %edx
        popl    %ebp
        popl    %edi
        popl    %esi
        popl    %ebx
        retl
        .size   VorlaDos, . - VorlaDos

# INT 10h with AX, DX, CX and BX from the registers (BX in the high half of
# ECX), for a service that answers nothing. DS, ES, BX, SI, DI and BP are
# kept: some BIOSes lose BP and DS in scrolls.
        .globl  VorlaVideo
        .type   VorlaVideo, @function
VorlaVideo:
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushl   %ebp
        movl    %ecx, %ebx
        shrl    $16, %ebx
        pushw   %ds
        pushw   %es
        int     $0x10
        popw    %es
        popw    %ds
        popl    %ebp
        popl    %edi
        popl    %esi
        popl    %ebx
        retl
        .size   VorlaVideo, . - VorlaVideo

# Function 40h once per byte: the handle in AX, the bytes at DX, their count
# in CX. Each call writes the byte at DX with CX = 1; the answers are not
# looked at. DOS keeps BX, CX, DX and SI for function 40h, and the stack
# pointer is the same at every call.
        .globl  VorlaWriteEachByte
        .type   VorlaWriteEachByte, @function
VorlaWriteEachByte:
        jcxz    2f
        pushl   %ebx
        pushl   %esi
        pushl   %ebp
        movw    %ax, %bx
        movw    %cx, %si
        movw    $1, %cx
        pushw   %ds
        pushw   %es
        movw    %sp, vorlaDosCallSp
1:      movb    $0x40, %ah
        int     $0x21
        incw    %dx
        decw    %si
        jnz     1b
        popw    %es
        popw    %ds
        popl    %ebp
        popl    %esi
        popl    %ebx
2:      retl
        .size   VorlaWriteEachByte, . - VorlaWriteEachByte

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
