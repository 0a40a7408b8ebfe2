# Run-time routines of the x87 register contract. Float operands and results live on the x87 stack (a complex
# value in two registers, its real part nearer the top); T is the operand on top, S the one below it. Integer and
# boolean operands arrive in ecx and edx and leave in eax; colours come by address in the argument registers, a
# colour result through the address in the next free one. r14 holds the per-pixel record, whose scratch area
# carries the constants read here.
#
# Routines that generated code copies inline lie between zt_Routine_<name> and zt_Routine_<name>End, with their one
# ret after the end label: their code is position-independent and holds no relocation. Routines that are always
# called start at zt_Called_<name>; they may branch freely and call the host colour helpers.

  .intel_syntax noprefix
  .text

# Offsets in the per-pixel record.
  .set SCRATCH0, 0
  .set SCRATCH1, 4
  .set LN2, 64
  .set HALF_LN2, 74
  .set LOG2E, 84
  .set PI, 94
  .set HALF_PI, 104
  .set ONE, 114
  .set HALF, 118
  .set CW_DOWN, 122
  .set CW_UP, 124
  .set CW_TRUNC, 126
  .set CW_RECORD, 190
  .set INSIDE_MAPPER, 344
  .set OUTSIDE_MAPPER, 352

  .macro INLINE name
  .globl zt_Routine_\name
  .globl zt_Routine_\name\()End
  .type zt_Routine_\name, @function
  .p2align 4
zt_Routine_\name:
  .endm

  .macro END_INLINE name
zt_Routine_\name\()End:
  ret
  .size zt_Routine_\name, . - zt_Routine_\name
  .endm

  .macro CALLED name
  .globl zt_Called_\name
  .type zt_Called_\name, @function
  .p2align 4
zt_Called_\name:
  .endm

  .macro END_CALLED name
  ret
  .size zt_Called_\name, . - zt_Called_\name
  .endm

# ---- building blocks (macros; labels are local numbers) ----

# Sets the flags from comparing st(0) with zero as the flag-setting compare would (ZF equal, CF below, PF
# unordered). Destroys eax.
  .macro TEST_TOP
  ftst
  fnstsw ax
  sahf
  .endm

# st(0) := e^st(0) = 2^(x log2 e): integer part by truncation, 2^f - 1 of the fraction, plus 1, scaled. One
# register beyond the operand.
  .macro EXP
  fld tbyte ptr [r14 + LOG2E]
  fmulp st(1), st
  fld st(0)
  fldcw word ptr [r14 + CW_TRUNC]
  frndint
  fldcw word ptr [r14 + CW_RECORD]
  fsub st(1), st
  fxch st(1)
  f2xm1
  fadd dword ptr [r14 + ONE]
  fscale
  fstp st(1)
  .endm

# st(0) := ln st(0) as ln 2 x log2 x. One register beyond the operand.
  .macro LN
  fld tbyte ptr [r14 + LN2]
  fxch st(1)
  fyl2x
  .endm

# x -> cosh x (top), sinh x, each from e^x / 2 and 0.5 / e^x. Two registers beyond the operand.
  .macro COSH_SINH
  EXP
  fld dword ptr [r14 + HALF]
  fdiv st, st(1)
  fxch st(1)
  fmul dword ptr [r14 + HALF]
  fld st(0)
  fsub st, st(2)
  fxch st(2)
  faddp st(1), st
  .endm

# x (top), y -> the angle: x > 0: arctan(y/x); x = 0: pi/2 when y > 0, else -pi/2; x < 0: arctan(y/x) + pi when
# y > 0, else arctan(y/x) - pi. No register beyond the operands. Destroys eax.
  .macro ATAN2
  TEST_TOP
  jp 73f
  ja 73f
  je 71f
  fxch st(1)
  TEST_TOP
  fxch st(1)
  jp 73f
  jne 73f
  fstp st(0)
  fstp st(0)
  fld tbyte ptr [r14 + PI]
  fchs
  jmp 74f
71:
  fstp st(0)
  TEST_TOP
  fstp st(0)
  fld tbyte ptr [r14 + HALF_PI]
  jp 72f
  ja 74f
72:
  fchs
  jmp 74f
73:
  fpatan
74:
  .endm

# T = (a, b), S = (c, d) -> T S = (ac - bd, ad + bc). Two registers beyond the operands.
  .macro CMUL
  fld st(0)
  fmul st, st(3)
  fld st(2)
  fmul st, st(5)
  fsubp st(1), st
  fxch st(1)
  fmulp st(4), st
  fxch st(1)
  fmulp st(2), st
  fxch st(1)
  faddp st(2), st
  .endm

# T / S = ((ac + bd) + i(bc - ad)) x (1 / (c^2 + d^2)). Two registers beyond the operands.
  .macro CDIV
  fld st(0)
  fmul st, st(3)
  fld st(2)
  fmul st, st(5)
  faddp st(1), st
  fxch st(1)
  fmul st, st(4)
  fxch st(2)
  fmul st, st(3)
  fsubrp st(2), st
  fxch st(2)
  fmul st, st(0)
  fxch st(3)
  fmul st, st(0)
  faddp st(3), st
  fld1
  fdivrp st(3), st
  fmul st, st(2)
  fxch st(2)
  fmulp st(1), st
  .endm

# (a, b, c, d) -> (c, d, a, b): exchanges the two complex operands.
  .macro CSWAP
  fxch st(2)
  fxch st(1)
  fxch st(3)
  fxch st(1)
  .endm

# T -> T^2 = (a^2 - b^2) + i 2ab. Two registers beyond the operand.
  .macro CSQR
  fld st(0)
  fmul st, st(0)
  fld st(2)
  fmul st, st(0)
  fsubp st(1), st
  fxch st(2)
  fmulp st(1), st
  fadd st, st(0)
  fxch st(1)
  .endm

# (a, b) -> a^2 + b^2.
  .macro SQRMOD
  fmul st, st(0)
  fxch st(1)
  fmul st, st(0)
  faddp st(1), st
  .endm

# T -> ln r + i theta, ln r as (ln 2 / 2) log2(a^2 + b^2). Two registers beyond the operand.
  .macro CLOG
  fld st(1)
  fld st(1)
  ATAN2
  fxch st(2)
  SQRMOD
  fld tbyte ptr [r14 + HALF_LN2]
  fxch st(1)
  fyl2x
  .endm

# T -> sqrt(r) (cos(theta/2) + i sin(theta/2)), r = sqrt(a^2 + b^2). Two registers beyond the operand.
  .macro CSQRT
  fld st(1)
  fld st(1)
  ATAN2
  fmul dword ptr [r14 + HALF]
  fxch st(2)
  SQRMOD
  fsqrt
  fsqrt
  fxch st(1)
  fsincos
  fmul st, st(2)
  fxch st(2)
  fmulp st(1), st
  fxch st(1)
  .endm

# T -> e^a (cos b + i sin b). One register beyond the operand.
  .macro CEXP
  EXP
  fxch st(1)
  fsincos
  fmul st, st(2)
  fxch st(1)
  fmulp st(2), st
  .endm

# (u, v, a, b) -> (u, v): drops the complex value below the top one.
  .macro CDROP_BELOW
  fxch st(2)
  fstp st(0)
  fxch st(2)
  fstp st(0)
  .endm

# (re, im) -> (im, -re), i.e. multiplication by -i.
  .macro CMUL_MI
  fchs
  fxch st(1)
  .endm

# ---- complex ----

INLINE rtcPushZero
  fldz
  fldz
END_INLINE rtcPushZero

INLINE rtcAdd
  faddp st(2), st
  faddp st(2), st
END_INLINE rtcAdd

INLINE rtcSub
  fsubrp st(2), st
  fsubrp st(2), st
END_INLINE rtcSub

INLINE rtcSubRev
  fsubp st(2), st
  fsubp st(2), st
END_INLINE rtcSubRev

INLINE rtcMul
  CMUL
END_INLINE rtcMul

INLINE rtcDiv
  CDIV
END_INLINE rtcDiv

INLINE rtcDivRev
  CSWAP
  CDIV
END_INLINE rtcDivRev

# T^S: ln T from the squared modulus and the angle, times S, then the exponential; a zero base is the result.
  .macro CPOWER
  fld st(0)
  fmul st, st(0)
  fld st(2)
  fmul st, st(0)
  faddp st(1), st
  TEST_TOP
  jp 81f
  jne 81f
  fstp st(0)
  fxch st(2)
  fstp st(0)
  fxch st(2)
  fstp st(0)
  jmp 82f
81:
  fld tbyte ptr [r14 + HALF_LN2]
  fxch st(1)
  fyl2x
  fxch st(2)
  fxch st(1)
  ATAN2
  fxch st(1)
  CMUL
  CEXP
82:
  .endm

CALLED rtcPower
  CPOWER
END_CALLED rtcPower

CALLED rtcPowerRev
  CSWAP
  CPOWER
END_CALLED rtcPowerRev

INLINE rtcNegate
  fchs
  fxch st(1)
  fchs
  fxch st(1)
END_INLINE rtcNegate

# sin a cosh b + i cos a sinh b.
CALLED rtcSin
  fxch st(1)
  COSH_SINH
  fxch st(2)
  fsincos
  fmulp st(2), st
  fmulp st(2), st
  fxch st(1)
END_CALLED rtcSin

# cos a cosh b - i sin a sinh b.
CALLED rtcCos
  fxch st(1)
  COSH_SINH
  fxch st(2)
  fsincos
  fmulp st(3), st
  fmulp st(1), st
  fchs
  fxch st(1)
END_CALLED rtcCos

# sinh a cos b + i cosh a sin b.
CALLED rtcSinHyp
  COSH_SINH
  fxch st(2)
  fsincos
  fmulp st(2), st
  fmulp st(2), st
END_CALLED rtcSinHyp

# cosh a cos b + i sinh a sin b.
CALLED rtcCosHyp
  COSH_SINH
  fxch st(2)
  fsincos
  fmulp st(3), st
  fmulp st(1), st
  fxch st(1)
END_CALLED rtcCosHyp

# (sin 2a +- i sinh 2b) / (cosh 2b +- cos 2a).
  .macro CTAN op, negate
  fadd st, st(0)
  fxch st(1)
  fadd st, st(0)
  COSH_SINH
  fxch st(2)
  fsincos
  \op st(3), st
  fdiv st, st(2)
  fxch st(1)
  fdivrp st(2), st
  .if \negate
  fxch st(1)
  fchs
  fxch st(1)
  .endif
  .endm

CALLED rtcTan
  CTAN faddp, 0
END_CALLED rtcTan

CALLED rtcCoTan
  CTAN fsubp, 1
END_CALLED rtcCoTan

# (sinh 2a +- i sin 2b) / (cosh 2a +- cos 2b).
  .macro CTANH op, negate
  fadd st, st(0)
  fxch st(1)
  fadd st, st(0)
  fxch st(1)
  COSH_SINH
  fxch st(2)
  fsincos
  \op st(3), st
  fdiv st, st(2)
  .if \negate
  fchs
  .endif
  fxch st(1)
  fdivrp st(2), st
  fxch st(1)
  .endm

CALLED rtcTanHyp
  CTANH faddp, 0
END_CALLED rtcTanHyp

CALLED rtcCoTanHyp
  CTANH fsubp, 1
END_CALLED rtcCoTanHyp

# -i ln(iT + sqrt(1 - T^2)).
CALLED rtcArcSin
  fld st(1)
  fld st(1)
  CSQR
  fsubr dword ptr [r14 + ONE]
  fxch st(1)
  fchs
  fxch st(1)
  CSQRT
  fsub st, st(3)
  fxch st(1)
  fadd st, st(2)
  fxch st(1)
  CDROP_BELOW
  CLOG
  CMUL_MI
END_CALLED rtcArcSin

# T + sqrt(T^2 + k) for k = +-1.
  .macro C_PLUS_ROOT op
  fld st(1)
  fld st(1)
  CSQR
  \op dword ptr [r14 + ONE]
  CSQRT
  fadd st, st(2)
  fxch st(1)
  fadd st, st(3)
  fxch st(1)
  CDROP_BELOW
  .endm

# -i ln(T + sqrt(T^2 - 1)).
CALLED rtcArcCos
  C_PLUS_ROOT fsub
  CLOG
  CMUL_MI
END_CALLED rtcArcCos

# ln(T + sqrt(T^2 + 1)).
CALLED rtcArcSinHyp
  C_PLUS_ROOT fadd
  CLOG
END_CALLED rtcArcSinHyp

# ln(T + sqrt(T^2 - 1)).
CALLED rtcArcCosHyp
  C_PLUS_ROOT fsub
  CLOG
END_CALLED rtcArcCosHyp

# (i/2) ln((i + T) / (i - T)).
CALLED rtcArcTan
  fld st(1)
  fsubr dword ptr [r14 + ONE]
  fxch st(2)
  fadd dword ptr [r14 + ONE]
  fld st(1)
  fchs
  fxch st(2)
  CDIV
  CLOG
  fmul dword ptr [r14 + HALF]
  fxch st(1)
  fmul dword ptr [r14 + HALF]
  fchs
END_CALLED rtcArcTan

# (1/2) ln((1 + T) / (1 - T)).
CALLED rtcArcTanHyp
  fld st(1)
  fchs
  fld st(1)
  fsubr dword ptr [r14 + ONE]
  fxch st(2)
  fadd dword ptr [r14 + ONE]
  fxch st(1)
  fxch st(3)
  fxch st(1)
  CDIV
  CLOG
  fmul dword ptr [r14 + HALF]
  fxch st(1)
  fmul dword ptr [r14 + HALF]
  fxch st(1)
END_CALLED rtcArcTanHyp

INLINE rtcSqr
  CSQR
END_INLINE rtcSqr

INLINE rtcMul2
  fadd st, st(0)
  fxch st(1)
  fadd st, st(0)
  fxch st(1)
END_INLINE rtcMul2

INLINE rtcMul_i
  fxch st(1)
  fchs
END_INLINE rtcMul_i

INLINE rtcMul_mi
  CMUL_MI
END_INLINE rtcMul_mi

INLINE rtcPow3
  fld st(1)
  fld st(1)
  CSQR
  CMUL
END_INLINE rtcPow3

INLINE rtcPow4
  CSQR
  CSQR
END_INLINE rtcPow4

CALLED rtcSqrt
  CSQRT
END_CALLED rtcSqrt

CALLED rtcLog
  CLOG
END_CALLED rtcLog

CALLED rtcExp
  CEXP
END_CALLED rtcExp

INLINE rtcAbs
  fabs
  fxch st(1)
  fabs
  fxch st(1)
END_INLINE rtcAbs

INLINE rtcCAbs
  SQRMOD
  fsqrt
END_INLINE rtcCAbs

INLINE rtcCAbs_User
  SQRMOD
  fsqrt
  fldz
  fxch st(1)
END_INLINE rtcCAbs_User

INLINE rtcSqrMod
  SQRMOD
END_INLINE rtcSqrMod

# (a - ib) / (a^2 + b^2), by one reciprocal.
INLINE rtcRecip
  fld st(0)
  fmul st, st(0)
  fld st(2)
  fmul st, st(0)
  faddp st(1), st
  fld1
  fdivrp st(1), st
  fmul st(1), st
  fmulp st(2), st
  fxch st(1)
  fchs
  fxch st(1)
END_INLINE rtcRecip

INLINE rtcConj
  fxch st(1)
  fchs
  fxch st(1)
END_INLINE rtcConj

INLINE rtcReal
  fstp st(1)
END_INLINE rtcReal

INLINE rtcImag
  fstp st(0)
END_INLINE rtcImag

INLINE rtcFlip
  fxch st(1)
END_INLINE rtcFlip

INLINE rtcZero
  fstp st(0)
  fstp st(0)
  fldz
  fldz
END_INLINE rtcZero

# Both parts to 32-bit integers under a rounding control word (the record's one restored), back as floats.
  .macro CROUND cw, addHalf
  fldcw word ptr [r14 + \cw]
  .if \addHalf
  fadd dword ptr [r14 + HALF]
  .endif
  fistp dword ptr [r14 + SCRATCH0]
  .if \addHalf
  fadd dword ptr [r14 + HALF]
  .endif
  fistp dword ptr [r14 + SCRATCH1]
  fldcw word ptr [r14 + CW_RECORD]
  fild dword ptr [r14 + SCRATCH1]
  fild dword ptr [r14 + SCRATCH0]
  .endm

CALLED rtcFloor
  CROUND CW_DOWN, 0
END_CALLED rtcFloor

CALLED rtcCeil
  CROUND CW_UP, 0
END_CALLED rtcCeil

CALLED rtcTrunc
  CROUND CW_TRUNC, 0
END_CALLED rtcTrunc

CALLED rtcRound
  CROUND CW_DOWN, 1
END_CALLED rtcRound

CALLED rtcArcTan2
  ATAN2
END_CALLED rtcArcTan2

# 1 in al when a differs from c or b from d; an unordered comparison counts as equal.
INLINE rtcCompare
  fcomip st, st(2)
  setne al
  fcomip st, st(2)
  setne dl
  or al, dl
  movzx eax, al
  fstp st(0)
  fstp st(0)
END_INLINE rtcCompare

# ---- float ----

INLINE rtfPushZero
  fldz
END_INLINE rtfPushZero

INLINE rtfAdd
  faddp st(1), st
END_INLINE rtfAdd

INLINE rtfSub
  fsubrp st(1), st
END_INLINE rtfSub

INLINE rtfSubRev
  fsubp st(1), st
END_INLINE rtfSubRev

INLINE rtfMul
  fmulp st(1), st
END_INLINE rtfMul

INLINE rtfDiv
  fdivrp st(1), st
END_INLINE rtfDiv

INLINE rtfDivRev
  fdivp st(1), st
END_INLINE rtfDivRev

INLINE rtfMod
  fprem
  fstp st(1)
END_INLINE rtfMod

INLINE rtfModRev
  fxch st(1)
  fprem
  fstp st(1)
END_INLINE rtfModRev

# abs(x)^y; a zero or NaN base gives 0.
  .macro FPOWER
  fabs
  TEST_TOP
  je 1f
  LN
  fmulp st(1), st
  EXP
  jmp 2f
1:
  fstp st(0)
  fstp st(0)
  fldz
2:
  .endm

CALLED rtfPower
  FPOWER
END_CALLED rtfPower

CALLED rtfPowerRev
  fxch st(1)
  FPOWER
END_CALLED rtfPowerRev

INLINE rtfNegate
  fchs
END_INLINE rtfNegate

INLINE rtfSin
  fsin
END_INLINE rtfSin

# arctan2(x, sqrt(1 - x^2)).
CALLED rtfArcSin
  fld st(0)
  fmul st, st(0)
  fsubr dword ptr [r14 + ONE]
  fsqrt
  fpatan
END_CALLED rtfArcSin

# e^x / 2 - 0.5 / e^x, and the sum for the cosine.
  .macro FSINH_COSH op
  EXP
  fld dword ptr [r14 + HALF]
  fdiv st, st(1)
  fxch st(1)
  fmul dword ptr [r14 + HALF]
  \op st(1), st
  .endm

CALLED rtfSinHyp
  FSINH_COSH fsubrp
END_CALLED rtfSinHyp

# ln abs(x + sqrt(x^2 +- 1)).
  .macro F_LN_PLUS_ROOT op
  fld st(0)
  fmul st, st(0)
  \op dword ptr [r14 + ONE]
  fsqrt
  faddp st(1), st
  fabs
  LN
  .endm

CALLED rtfArcSinHyp
  F_LN_PLUS_ROOT fadd
END_CALLED rtfArcSinHyp

INLINE rtfCos
  fcos
END_INLINE rtfCos

# arctan2(sqrt(1 - x^2), x).
CALLED rtfArcCos
  fld st(0)
  fmul st, st(0)
  fsubr dword ptr [r14 + ONE]
  fsqrt
  fxch st(1)
  fpatan
END_CALLED rtfArcCos

CALLED rtfCosHyp
  FSINH_COSH faddp
END_CALLED rtfCosHyp

CALLED rtfArcCosHyp
  F_LN_PLUS_ROOT fsub
END_CALLED rtfArcCosHyp

INLINE rtfTan
  fptan
  fstp st(0)
END_INLINE rtfTan

INLINE rtfArcTan
  fld1
  fpatan
END_INLINE rtfArcTan

# (e^x - 1/e^x) / (e^x + 1/e^x), or the reverse quotient.
  .macro FTANH op
  EXP
  fld dword ptr [r14 + ONE]
  fdiv st, st(1)
  fld st(1)
  fsub st, st(1)
  fxch st(2)
  faddp st(1), st
  \op st(1), st
  .endm

CALLED rtfTanHyp
  FTANH fdivp
END_CALLED rtfTanHyp

# (1/2) ln abs((1 + x) / (1 - x)).
CALLED rtfArcTanHyp
  fld st(0)
  fsubr dword ptr [r14 + ONE]
  fxch st(1)
  fadd dword ptr [r14 + ONE]
  fdivrp st(1), st
  fabs
  LN
  fmul dword ptr [r14 + HALF]
END_CALLED rtfArcTanHyp

INLINE rtfCoTan
  fsincos
  fdivrp st(1), st
END_INLINE rtfCoTan

CALLED rtfCoTanHyp
  FTANH fdivrp
END_CALLED rtfCoTanHyp

INLINE rtfSqr
  fmul st, st(0)
END_INLINE rtfSqr

INLINE rtfMul2
  fadd st, st(0)
END_INLINE rtfMul2

INLINE rtfMul_i
  fldz
END_INLINE rtfMul_i

INLINE rtfMul_mi
  fchs
  fldz
END_INLINE rtfMul_mi

INLINE rtfPow3
  fld st(0)
  fmul st, st(0)
  fmulp st(1), st
END_INLINE rtfPow3

INLINE rtfPow4
  fmul st, st(0)
  fmul st, st(0)
END_INLINE rtfPow4

INLINE rtfSqrt
  fsqrt
END_INLINE rtfSqrt

# ln abs(x); 0 when x is zero or NaN.
CALLED rtfLog
  fabs
  TEST_TOP
  je 1f
  LN
  jmp 2f
1:
  fstp st(0)
  fldz
2:
END_CALLED rtfLog

CALLED rtfExp
  EXP
END_CALLED rtfExp

INLINE rtfAbs
  fabs
END_INLINE rtfAbs

INLINE rtfRecip
  fdivr dword ptr [r14 + ONE]
END_INLINE rtfRecip

# The top to a 32-bit integer in eax under a rounding control word; the record's one is restored.
  .macro FROUND cw, addHalf
  fldcw word ptr [r14 + \cw]
  .if \addHalf
  fadd dword ptr [r14 + HALF]
  .endif
  fistp dword ptr [r14 + SCRATCH0]
  fldcw word ptr [r14 + CW_RECORD]
  mov eax, dword ptr [r14 + SCRATCH0]
  .endm

CALLED rtfFloor
  FROUND CW_DOWN, 0
END_CALLED rtfFloor

CALLED rtfCeil
  FROUND CW_UP, 0
END_CALLED rtfCeil

CALLED rtfRound
  FROUND CW_DOWN, 1
END_CALLED rtfRound

CALLED rtfTrunc
  FROUND CW_TRUNC, 0
END_CALLED rtfTrunc

INLINE rtfCompare
  fcomip st, st(1)
  fstp st(0)
END_INLINE rtfCompare

INLINE rtfCompareRev
  fxch st(1)
  fcomip st, st(1)
  fstp st(0)
END_INLINE rtfCompareRev

# The x87 classification of the popped top: infinity is C3 = 0, C2 = 1, C0 = 1; NaN C3 = 0, C2 = 0, C0 = 1.
  .macro FCLASS bits
  fxam
  fnstsw ax
  fstp st(0)
  and ax, 0x4500
  cmp ax, \bits
  sete al
  movzx eax, al
  .endm

INLINE rtfIsInf
  FCLASS 0x0500
END_INLINE rtfIsInf

INLINE rtfIsNaN
  FCLASS 0x0100
END_INLINE rtfIsNaN

# ---- integer ----

# ecx rem edx with the sign of ecx; 0 for the divisor 0, and for -1, whose quotient may not fit (the remainder
# is 0 anyway).
INLINE rtiMod
  mov r8d, edx
  xor eax, eax
  test r8d, r8d
  je 1f
  cmp r8d, -1
  je 1f
  mov eax, ecx
  cdq
  idiv r8d
  mov eax, edx
1:
END_INLINE rtiMod

INLINE rtiAbs
  mov eax, ecx
  neg eax
  cmovs eax, ecx
END_INLINE rtiAbs

INLINE rtiRandom
  imul eax, ecx, 134775813
  inc eax
END_INLINE rtiRandom

# ---- complex with float ----

INLINE rtcfMul
  fmul st, st(2)
  fxch st(1)
  fmulp st(2), st
END_INLINE rtcfMul

INLINE rtfcMul
  fmul st(1), st
  fmulp st(2), st
END_INLINE rtfcMul

INLINE rtcfAdd
  faddp st(2), st
  fxch st(1)
END_INLINE rtcfAdd

INLINE rtfcAdd
  faddp st(1), st
END_INLINE rtfcAdd

INLINE rtcfSub
  fsubrp st(2), st
  fxch st(1)
END_INLINE rtcfSub

INLINE rtfcSub
  fsubrp st(1), st
  fxch st(1)
  fchs
  fxch st(1)
END_INLINE rtfcSub

INLINE rtcfSubRev
  fsubp st(2), st
  fchs
  fxch st(1)
END_INLINE rtcfSubRev

INLINE rtfcSubRev
  fsubp st(1), st
END_INLINE rtfcSubRev

INLINE rtcfDiv
  fxch st(2)
  fdivr dword ptr [r14 + ONE]
  fmul st(1), st
  fmulp st(2), st
  fxch st(1)
END_INLINE rtcfDiv

INLINE rtfcDivRev
  fdivr dword ptr [r14 + ONE]
  fmul st(1), st
  fmulp st(2), st
END_INLINE rtfcDivRev

# ---- colour ----
# TFloatColor: singles R, G, B, A at 0, 4, 8, 12.

# [rdx] := [rcx] x f in all four channels; f popped.
  .macro COLOR_MUL
  fld dword ptr [rcx]
  fmul st, st(1)
  fstp dword ptr [rdx]
  fld dword ptr [rcx + 4]
  fmul st, st(1)
  fstp dword ptr [rdx + 4]
  fld dword ptr [rcx + 8]
  fmul st, st(1)
  fstp dword ptr [rdx + 8]
  fld dword ptr [rcx + 12]
  fmul st, st(1)
  fstp dword ptr [rdx + 12]
  fstp st(0)
  .endm

INLINE rtcolMul
  COLOR_MUL
END_INLINE rtcolMul

CALLED rtcolDiv
  fdivr dword ptr [r14 + ONE]
  COLOR_MUL
END_CALLED rtcolDiv

INLINE rtcolRGB
  fstp dword ptr [rcx]
  fstp dword ptr [rcx + 4]
  fstp dword ptr [rcx + 8]
  mov dword ptr [rcx + 12], 0x3F800000
END_INLINE rtcolRGB

INLINE rtcolRGBA
  fstp dword ptr [rcx]
  fstp dword ptr [rcx + 4]
  fstp dword ptr [rcx + 8]
  fstp dword ptr [rcx + 12]
END_INLINE rtcolRGBA

INLINE rtcolRed
  fld dword ptr [rcx]
END_INLINE rtcolRed

INLINE rtcolGreen
  fld dword ptr [rcx + 4]
END_INLINE rtcolGreen

INLINE rtcolBlue
  fld dword ptr [rcx + 8]
END_INLINE rtcolBlue

INLINE rtcolAlpha
  fld dword ptr [rcx + 12]
END_INLINE rtcolAlpha

# The host helpers are called with the Windows x64 convention: 32 bytes of home space, rsp aligned (the routine
# is entered with rsp 8 past a multiple of 16).
  .set FRAME, 56
  .set LOCALS, 32

# h, s, l (top first) and alpha: the result through rcx.
  .macro COLOR_HSL withAlpha
  sub rsp, FRAME
  fstp dword ptr [rsp + LOCALS]
  fstp dword ptr [rsp + LOCALS + 4]
  fstp dword ptr [rsp + LOCALS + 8]
  .if \withAlpha
  fstp dword ptr [rsp + LOCALS + 12]
  .else
  mov dword ptr [rsp + LOCALS + 12], 0x3F800000
  .endif
  mov rdx, rcx
  lea rcx, [rsp + LOCALS]
  call zt_ColorFromHSLA
  add rsp, FRAME
  .endm

CALLED rtcolHSL
  COLOR_HSL 0
END_CALLED rtcolHSL

CALLED rtcolHSLA
  COLOR_HSL 1
END_CALLED rtcolHSLA

CALLED rtcolHue
  sub rsp, FRAME
  lea rdx, [r14 + SCRATCH0]
  call zt_ColorHue
  fld dword ptr [r14 + SCRATCH0]
  add rsp, FRAME
END_CALLED rtcolHue

# Saturation and lightness pass through the two scratch words.
  .macro COLOR_SAT_LUM word
  sub rsp, FRAME
  lea rdx, [r14 + SCRATCH0]
  call zt_ColorSatLum
  fld dword ptr [r14 + \word]
  add rsp, FRAME
  .endm

CALLED rtcolSat
  COLOR_SAT_LUM SCRATCH0
END_CALLED rtcolSat

CALLED rtcolLum
  COLOR_SAT_LUM SCRATCH1
END_CALLED rtcolLum

# The colour of the popped index (narrowed to single) in a gradient of the record; the result through rcx.
  .macro COLOR_GRADIENT mapper
  sub rsp, FRAME
  fstp dword ptr [rsp + LOCALS]
  mov r8, rcx
  lea rdx, [rsp + LOCALS]
  mov rcx, qword ptr [r14 + \mapper]
  call zt_GradientColorFromCode
  add rsp, FRAME
  .endm

CALLED rtcolInsideGradient
  COLOR_GRADIENT INSIDE_MAPPER
END_CALLED rtcolInsideGradient

CALLED rtcolOutsideGradient
  COLOR_GRADIENT OUTSIDE_MAPPER
END_CALLED rtcolOutsideGradient

# One channel at offset \at: [r8] := [rcx] u + [rdx] w with u on top and w below it.
  .macro BLEND_CHANNEL at
  fld dword ptr [rcx + \at]
  fmul st, st(1)
  fld dword ptr [rdx + \at]
  fmul st, st(3)
  faddp st(1), st
  fstp dword ptr [r8 + \at]
  .endm

# A (1 - t) + B t in all four channels.
CALLED rtcolBlend
  fld dword ptr [r14 + ONE]
  fsub st, st(1)
  BLEND_CHANNEL 0
  BLEND_CHANNEL 4
  BLEND_CHANNEL 8
  BLEND_CHANNEL 12
  fstp st(0)
  fstp st(0)
END_CALLED rtcolBlend

# alpha := A.alpha + p - p A.alpha with p = o B.alpha; the channels A (1 - w) + B w with w = p / alpha, or A's
# when alpha is zero.
CALLED rtcolCompose
  fld dword ptr [rdx + 12]
  fmulp st(1), st
  fld dword ptr [rcx + 12]
  fld st(0)
  fmul st, st(2)
  fxch st(1)
  fadd st, st(2)
  fsubrp st(1), st
  TEST_TOP
  jp 1f
  jne 1f
  fstp dword ptr [r8 + 12]
  fstp st(0)
  mov eax, dword ptr [rcx]
  mov dword ptr [r8], eax
  mov eax, dword ptr [rcx + 4]
  mov dword ptr [r8 + 4], eax
  mov eax, dword ptr [rcx + 8]
  mov dword ptr [r8 + 8], eax
  jmp 2f
1:
  fdiv st(1), st
  fstp dword ptr [r8 + 12]
  fld dword ptr [r14 + ONE]
  fsub st, st(1)
  BLEND_CHANNEL 0
  BLEND_CHANNEL 4
  BLEND_CHANNEL 8
  fstp st(0)
  fstp st(0)
2:
END_CALLED rtcolCompose

# ---- conversions ----

INLINE rtxFloatToComplex
  fldz
  fxch st(1)
END_INLINE rtxFloatToComplex

INLINE rtxIntToComplex
  fldz
  mov dword ptr [r14 + SCRATCH0], ecx
  fild dword ptr [r14 + SCRATCH0]
END_INLINE rtxIntToComplex

INLINE rtxIntToFloat
  mov dword ptr [r14 + SCRATCH0], ecx
  fild dword ptr [r14 + SCRATCH0]
END_INLINE rtxIntToFloat

INLINE rtxBoolToComplex
  fldz
  and ecx, 1
  mov dword ptr [r14 + SCRATCH0], ecx
  fild dword ptr [r14 + SCRATCH0]
END_INLINE rtxBoolToComplex

INLINE rtxBoolToFloat
  and ecx, 1
  mov dword ptr [r14 + SCRATCH0], ecx
  fild dword ptr [r14 + SCRATCH0]
END_INLINE rtxBoolToFloat

INLINE rtxBoolToInt
  mov eax, ecx
  and eax, 1
END_INLINE rtxBoolToInt

  .section .note.GNU-stack, "", @progbits
