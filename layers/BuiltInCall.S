// void zt_CallRecordRoutine(PCommonFractalVars fv, TFormulaRoutine routine)
//
// Called in the System V convention by the built-in formulas' routines; calls Routine in the Windows x64
// convention with the record in rcx, as complete routines take it, and in r14, where the colorings' loop code in
// function form expects it, with a 32-byte home area and rsp aligned. r14 and r15 (which that loop code leaves
// pointing at the formula's data) are restored; the callee keeps rbx, rbp, rsi, rdi, r12 and r13 itself. Being
// a System V call, the caller keeps nothing in xmm registers or on the x87 stack across it, so what generated
// code does to xmm6-xmm15 does not matter.

        .intel_syntax noprefix
        .text
        .p2align 4
        .globl zt_CallRecordRoutine
        .hidden zt_CallRecordRoutine
        .type zt_CallRecordRoutine, @function
zt_CallRecordRoutine:
        .cfi_startproc
        push r14
        .cfi_def_cfa_offset 16
        .cfi_offset r14, -16
        push r15
        .cfi_def_cfa_offset 24
        .cfi_offset r15, -24
        sub rsp, 40  // home area (32) and alignment
        .cfi_def_cfa_offset 64
        mov r14, rdi
        mov rcx, rdi
        call rsi
        add rsp, 40
        .cfi_def_cfa_offset 24
        pop r15
        .cfi_def_cfa_offset 16
        pop r14
        .cfi_def_cfa_offset 8
        ret
        .cfi_endproc
        .size zt_CallRecordRoutine, . - zt_CallRecordRoutine

        .section .note.GNU-stack, "", @progbits
