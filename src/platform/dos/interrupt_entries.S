# The program's entries for interrupts 00h (divide error), 04h (overflow) and
# 24h (DOS critical error). Each loads the program's data segment into DS
# and ES, whatever they held (the code finds it from CS: vorlaDataParagraph
# paragraphs above the code segment, exe.ld), runs on the program's own
# stack, which lies in that segment, and calls its bridge in top_level.cpp.
        .code16

# Room left below the stack pointer of the program's last DOS call: MS-DOS
# keeps the caller's registers there while it works, and gives them back when
# a critical-error handler answers ignore.
        .set    kDosCallReserve, 128

        .text
# Scratch words for the few instructions in which the critical-error entry
# holds DOS's stack and AX in no register, before it has the data segment;
# they lie in the code segment, the one segment CS names on entry. Nothing
# can interrupt into DOS while they are in use.
        .balign 2
dosStackOffset:
        .word   0
dosStackSegment:
        .word   0
savedAx:
        .word   0

# Loads the program's data segment into DS and ES and continues on the
# program's stack: where the fault struck when it struck there, otherwise
# below the program's last DOS call. Interrupts on, direction up.
        .macro  takeProgramStack
        movw    %cs, %ax
        addw    $vorlaDataParagraph, %ax
        movw    %ax, %ds
        movw    %ax, %es
        movw    %ss, %bx
        cmpw    %ax, %bx
        je      1f
        movw    %ax, %ss
        movw    vorlaDosCallSp, %sp
        subw    $kDosCallReserve, %sp
1:      movzwl  %sp, %esp
        andl    $0xFFFC, %esp
        sti
        cld
        .endm

        .globl  VorlaDivideErrorEntry
        .type   VorlaDivideErrorEntry, @function
VorlaDivideErrorEntry:
        takeProgramStack
        calll   VorlaDivideError        # never returns
        .size   VorlaDivideErrorEntry, . - VorlaDivideErrorEntry

        .globl  VorlaOverflowEntry
        .type   VorlaOverflowEntry, @function
VorlaOverflowEntry:
        takeProgramStack
        calll   VorlaOverflow           # never returns
        .size   VorlaOverflowEntry, . - VorlaOverflowEntry

# DOS calls this on its own stack: AH its flags, DI the error code, BP:SI the
# failing device's header. The program's handler either answers an action,
# which goes back to DOS in AL through IRET on DOS's stack with every other
# register as DOS left it, or never returns.
        .globl  VorlaCriticalErrorEntry
        .type   VorlaCriticalErrorEntry, @function
VorlaCriticalErrorEntry:
        movw    %ss, %cs:dosStackSegment
        movw    %sp, %cs:dosStackOffset
        movw    %ax, %cs:savedAx
        movw    %cs, %ax
        addw    $vorlaDataParagraph, %ax
        movw    %ax, %ss
        movw    %ss:vorlaDosCallSp, %sp
        subw    $kDosCallReserve, %sp
        pushw   %cs:dosStackSegment
        pushw   %cs:dosStackOffset
        movw    %cs:savedAx, %ax
        pushal
        pushw   %ds
        pushw   %es
        movw    %bp, %es
        movw    %es:4(%si), %cx         # the device header's attribute word
        movw    %ax, %bx
        movw    %ss, %ax
        movw    %ax, %ds
        movw    %ax, %es
        movzbl  %bh, %eax               # DOS's flags
        movzwl  %di, %edx               # the error code
        movzwl  %cx, %ecx
        movw    %sp, %bp                # the frame, whatever the alignment
        movzwl  %sp, %esp
        andl    $0xFFFC, %esp
        sti
        cld
        calll   VorlaCriticalError
        movw    %bp, %sp
        movb    %al, %cs:savedAx        # the action
        popw    %es
        popw    %ds
        popal
        movb    %cs:savedAx, %al
        popw    %cs:dosStackOffset
        popw    %cs:dosStackSegment
        lssw    %cs:dosStackOffset, %sp
        iret
        .size   VorlaCriticalErrorEntry, . - VorlaCriticalErrorEntry
