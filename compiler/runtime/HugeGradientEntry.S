# Entries of the arbitrary-precision gradient routines: generated code passes the processor (rcx) and the result
# address (rdx) and keeps the per-pixel record in r14; the C++ side needs the record for the mappers.

  .intel_syntax noprefix
  .text

  .globl zt_HugeInsideGradient
  .type zt_HugeInsideGradient, @function
zt_HugeInsideGradient:
  mov r9d, 1
  jmp 1f
  .size zt_HugeInsideGradient, . - zt_HugeInsideGradient

  .globl zt_HugeOutsideGradient
  .type zt_HugeOutsideGradient, @function
zt_HugeOutsideGradient:
  xor r9d, r9d
1:
  mov r8, rdx
  mov rdx, rcx
  mov rcx, r14
  jmp zt_HugeGradientColor
  .size zt_HugeOutsideGradient, . - zt_HugeOutsideGradient

  .section .note.GNU-stack, "", @progbits
