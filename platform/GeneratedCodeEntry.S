// The one way from C++ into generated code.
//
// TEntryResult zt_EnterGeneratedCode(const void* entry, const void* a1, const void* a2, const void* a3,
//                                    const void* a4, TRunFrame* frame)
//
// Called in the System V convention; calls Entry in the Windows x64 convention with A1 to A4 in rcx, rdx, r8 and
// r9 and a 32-byte home area, and returns its rax with 0 beside it (rax:rdx). Being a System V call, the caller
// keeps nothing in xmm registers across it, so what generated code does to xmm6-xmm15 does not matter.
//
// Before the call, Frame (GeneratedCode.cpp) takes the stack pointer of this frame and the caller's x87 control
// word and MXCSR. The fault handler makes a thread that faulted in generated code go on at
// zt_ResumeInterruptedCode with that stack pointer: the registers the caller keeps come back from this frame and
// the call returns 1 beside an undefined rax; the caller restores the floating-point state. Keeping the
// registers here costs less than a sigsetjmp on every call.

        .intel_syntax noprefix
        .text
        .p2align 4
        .globl zt_EnterGeneratedCode
        .hidden zt_EnterGeneratedCode
        .type zt_EnterGeneratedCode, @function
zt_EnterGeneratedCode:
        .cfi_startproc
        push rbx
        .cfi_def_cfa_offset 16
        .cfi_offset rbx, -16
        push rbp
        .cfi_def_cfa_offset 24
        .cfi_offset rbp, -24
        push r12
        .cfi_def_cfa_offset 32
        .cfi_offset r12, -32
        push r13
        .cfi_def_cfa_offset 40
        .cfi_offset r13, -40
        push r14
        .cfi_def_cfa_offset 48
        .cfi_offset r14, -48
        push r15
        .cfi_def_cfa_offset 56
        .cfi_offset r15, -56
        sub rsp, 40  // home area (32); keeps rsp aligned
        .cfi_def_cfa_offset 96
        mov qword ptr [r9], rsp
        fnstcw word ptr [r9 + 8]
        stmxcsr dword ptr [r9 + 12]
        mov rax, rdi
        mov r9, r8
        mov r8, rcx
        mov rcx, rsi  // rdx already holds the second argument
        call rax
        xor edx, edx
.Lleave:
        add rsp, 40
        .cfi_remember_state
        .cfi_def_cfa_offset 56
        pop r15
        .cfi_def_cfa_offset 48
        pop r14
        .cfi_def_cfa_offset 40
        pop r13
        .cfi_def_cfa_offset 32
        pop r12
        .cfi_def_cfa_offset 24
        pop rbp
        .cfi_def_cfa_offset 16
        pop rbx
        .cfi_def_cfa_offset 8
        ret
        .cfi_restore_state
        .globl zt_ResumeInterruptedCode
        .hidden zt_ResumeInterruptedCode
zt_ResumeInterruptedCode:
        mov edx, 1
        jmp .Lleave
        .cfi_endproc
        .size zt_EnterGeneratedCode, . - zt_EnterGeneratedCode

        .section .note.GNU-stack, "", @progbits
