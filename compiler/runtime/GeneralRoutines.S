# Run-time routines of the x87 register contract that generated code copies inline. Each lies between a start and
# an end label, with its single ret after the end label; nothing in between may be relocated or RIP-relative.

  .intel_syntax noprefix
  .text

  .globl zt_RoutineReset
  .globl zt_RoutineResetEnd
  .type zt_RoutineReset, @function
# Empties the x87 stack and clears its exception flags, but keeps the control word generated code runs under.
zt_RoutineReset:
  fnclex
  ffree st(0)
  ffree st(1)
  ffree st(2)
  ffree st(3)
  ffree st(4)
  ffree st(5)
  ffree st(6)
  ffree st(7)
zt_RoutineResetEnd:
  ret
  .size zt_RoutineReset, . - zt_RoutineReset

  .section .note.GNU-stack, "", @progbits
