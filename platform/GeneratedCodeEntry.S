// The one way from C++ into generated code.
//
// std::uint64_t zt_EnterGeneratedCode(const void* entry, const void* a1, const void* a2, const void* a3,
//                                     const void* a4)
//
// Called in the System V convention; calls Entry in the Windows x64 convention with A1 to A4 in rcx, rdx, r8 and
// r9 and a 32-byte home area, and returns its rax. Generated code keeps rbx, rbp, rsi, rdi and r12-r15 but not
// xmm6-xmm15, which the Windows convention counts as kept: they are saved here for callers that rely on it.

        .intel_syntax noprefix
        .text
        .p2align 4
        .globl zt_EnterGeneratedCode
        .hidden zt_EnterGeneratedCode
        .type zt_EnterGeneratedCode, @function
zt_EnterGeneratedCode:
        .cfi_startproc
        push rbp
        .cfi_def_cfa_offset 16
        .cfi_offset rbp, -16
        mov rbp, rsp
        .cfi_def_cfa_register rbp
        sub rsp, 192  // home area (32) and xmm6-xmm15 (160); keeps rsp aligned
        movaps xmmword ptr [rsp + 32], xmm6
        movaps xmmword ptr [rsp + 48], xmm7
        movaps xmmword ptr [rsp + 64], xmm8
        movaps xmmword ptr [rsp + 80], xmm9
        movaps xmmword ptr [rsp + 96], xmm10
        movaps xmmword ptr [rsp + 112], xmm11
        movaps xmmword ptr [rsp + 128], xmm12
        movaps xmmword ptr [rsp + 144], xmm13
        movaps xmmword ptr [rsp + 160], xmm14
        movaps xmmword ptr [rsp + 176], xmm15
        mov rax, rdi
        mov r9, r8
        mov r8, rcx
        mov rcx, rsi  // rdx already holds the second argument
        call rax
        movaps xmm6, xmmword ptr [rsp + 32]
        movaps xmm7, xmmword ptr [rsp + 48]
        movaps xmm8, xmmword ptr [rsp + 64]
        movaps xmm9, xmmword ptr [rsp + 80]
        movaps xmm10, xmmword ptr [rsp + 96]
        movaps xmm11, xmmword ptr [rsp + 112]
        movaps xmm12, xmmword ptr [rsp + 128]
        movaps xmm13, xmmword ptr [rsp + 144]
        movaps xmm14, xmmword ptr [rsp + 160]
        movaps xmm15, xmmword ptr [rsp + 176]
        leave
        .cfi_def_cfa rsp, 8
        ret
        .cfi_endproc
        .size zt_EnterGeneratedCode, . - zt_EnterGeneratedCode

        .section .note.GNU-stack, "", @progbits
