# Drives the DOS backend's interrupt entries the way DOS and the processor
# do, for interrupt_entries_test.cpp. 32-bit calls, arguments in EAX (the
# code is compiled with -m16 -mregparm=3).
        .code16

        .bss
        .balign 2
savedSp:        .skip 2
savedSs:        .skip 2
returnedDs:     .skip 2
        .globl  testDosStack
testDosStack:   .skip 256
testDosStackTop:
        .globl  testRegistersKept
testRegistersKept: .skip 2          # 1 when every register came back from INT 24h
        .globl  testAnswerAl
testAnswerAl:   .skip 2

        .data
        .balign 2
        .globl  testDeviceHeader
testDeviceHeader:
        .word   0xFFFF, 0xFFFF, 0x8000 | 0x0040, 0, 0   # a character device

        .text
# A critical error as DOS raises it while it serves the program's INT 21h:
# the program's stack pointer is recorded as VorlaCallDos records it, DOS
# runs on a stack of its own (here SS = data segment - 1, the same memory
# seen from another segment), DS and ES hold segments of DOS's own (here
# the data segment - 3 and - 2), and AH, AL, DI and BP:SI describe the
# fault. Stores AL and whether every other register came back.
        .globl  TestRaiseCriticalError
        .type   TestRaiseCriticalError, @function
TestRaiseCriticalError:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushw   %ds
        pushw   %es
        movw    %sp, vorlaDosCallSp
        movw    %sp, savedSp
        movw    %ss, savedSs
        movw    %ds, %bp
        movw    %ds, %ax
        decw    %ax
        movw    %ax, %ss
        movw    $(testDosStackTop + 16), %sp
        decw    %ax
        movw    %ax, %es
        decw    %ax
        movw    %ax, %ds
        movw    $0x1111, %bx
        movw    $0x2222, %cx
        movw    $0x3333, %dx
        movw    $testDeviceHeader, %si
        movw    $0x0002, %di            # drive not ready
        movw    $0x1A05, %ax            # AH: a write on a disk; AL: drive F:
        int     $0x24
        pushw   %ax
        pushw   %ds
        movw    %cs, %ax                # the data segment, as the entries find it
        addw    $vorlaDataParagraph, %ax
        movw    %ax, %ds
        popw    returnedDs
        popw    %ax
        movb    %al, testAnswerAl
        movw    $0, testRegistersKept
        cmpb    $0x1A, %ah
        jne     1f
        cmpw    $0x1111, %bx
        jne     1f
        cmpw    $0x2222, %cx
        jne     1f
        cmpw    $0x3333, %dx
        jne     1f
        cmpw    $testDeviceHeader, %si
        jne     1f
        cmpw    $0x0002, %di
        jne     1f
        movw    %ds, %bx
        cmpw    %bx, %bp
        jne     1f
        subw    $3, %bx
        cmpw    %bx, returnedDs
        jne     1f
        incw    %bx
        movw    %es, %ax
        cmpw    %bx, %ax
        jne     1f
        incw    %bx
        movw    %ss, %ax
        cmpw    %bx, %ax
        jne     1f
        cmpw    $(testDosStackTop + 16), %sp
        jne     1f
        movw    $1, testRegistersKept
1:      movw    savedSs, %ss
        movw    savedSp, %sp
        popw    %es
        popw    %ds
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl
        .size   TestRaiseCriticalError, . - TestRaiseCriticalError

# A divide error (INT 00h) from the program's own stack.
        .globl  TestDivideByZero
        .type   TestDivideByZero, @function
TestDivideByZero:
        xorw    %cx, %cx
        movw    $1, %ax
        xorw    %dx, %dx
        divw    %cx
        retl

# A divide error while SS, DS and ES name other segments, as inside a
# service with a stack of its own; the program's stack is recorded as before
# a DOS call.
        .globl  TestDivideByZeroOnOtherStack
        .type   TestDivideByZeroOnOtherStack, @function
TestDivideByZeroOnOtherStack:
        movw    %sp, vorlaDosCallSp
        movw    %ds, %ax
        decw    %ax
        movw    %ax, %ss
        movw    $(testDosStackTop + 16), %sp
        xorw    %ax, %ax
        movw    %ax, %ds
        movw    %ax, %es
        xorw    %cx, %cx
        movw    $1, %ax
        xorw    %dx, %dx
        divw    %cx
        hlt                             # never reached: the handler unwinds

# An overflow trap (INT 04h through INTO) while DS and ES name the BIOS's
# data segment.
        .globl  TestOverflow
        .type   TestOverflow, @function
TestOverflow:
        movw    $0x0040, %ax
        movw    %ax, %ds
        movw    %ax, %es
        movb    $0x7F, %al
        addb    $1, %al
        into
        retl
