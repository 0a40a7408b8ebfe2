// Complex values in the code generator. A complex value is two entries of the stack model, the real part above the
// imaginary part. With SSE2 code the arithmetic of the table below is emitted inline on SSE registers, the result
// staying in the left operand's registers; everything else, and everything whose operands are on the x87 stack,
// goes through the complex run-time routines.

#include "compiler/x86/X86CodeGenerator.h"
#include "compiler/x86/X86GeneratorSupport.h"
#include "formula/language/FloatConfiguration.h"

namespace zt {

using namespace x86;

namespace {

using x86gen::TRoutineFunction;

// ComplexUnary hands the third field to GenerateRoutine only, so for routines that are also
// computed inline it must agree with the type SSEComplexFunction leaves on the stack. For example
// fnCAbs ends as one float, while fnCAbs_User stays complex with an imaginary part of zero.
constexpr TRoutineFunction kComplexFunctions[] = {
    {fnSin, rtcSin, tyComplex},         {fnSinHyp, rtcSinHyp, tyComplex},     {fnArcSin, rtcArcSin, tyComplex},
    {fnArcSinHyp, rtcArcSinHyp, tyComplex}, {fnCos, rtcCos, tyComplex},       {fnCosHyp, rtcCosHyp, tyComplex},
    {fnArcCos, rtcArcCos, tyComplex},   {fnArcCosHyp, rtcArcCosHyp, tyComplex}, {fnTan, rtcTan, tyComplex},
    {fnTanHyp, rtcTanHyp, tyComplex},   {fnArcTan, rtcArcTan, tyComplex},     {fnArcTanHyp, rtcArcTanHyp, tyComplex},
    {fnCoTan, rtcCoTan, tyComplex},     {fnCoTanHyp, rtcCoTanHyp, tyComplex}, {fnSqr, rtcSqr, tyComplex},
    {fnSqrt, rtcSqrt, tyComplex},       {fnLog, rtcLog, tyComplex},           {fnExp, rtcExp, tyComplex},
    {fnAbs, rtcAbs, tyComplex},         {fnCAbs_User, rtcCAbs_User, tyComplex}, {fnConj, rtcConj, tyComplex},
    {fnFlip, rtcFlip, tyComplex},       {fnZero, rtcZero, tyComplex},         {fnRecip, rtcRecip, tyComplex},
    {fnCeil, rtcCeil, tyComplex},       {fnFloor, rtcFloor, tyComplex},       {fnTrunc, rtcTrunc, tyComplex},
    {fnRound, rtcRound, tyComplex},     {fnCAbs, rtcCAbs, tyFloat},           {fnReal, rtcReal, tyFloat},
    {fnImag, rtcImag, tyFloat},         {fnArcTan2, rtcArcTan2, tyFloat},     {fnMul2, rtcMul2, tyComplex},
    {fnMul_i, rtcMul_i, tyComplex},     {fnMul_mi, rtcMul_mi, tyComplex},     {fnPow3, rtcPow3, tyComplex},
    {fnPow4, rtcPow4, tyComplex},
};

// (a, b) := (a, b) (c, d) = (ac - bd, bc + ad).
void EmitComplexMultiply(TX86Assembler& x, TX86RegisterAllocator& sse, TX86Register a, TX86Register b,
                         TX86Register c, TX86Register d) {
  // ad is formed before a is overwritten with ac, and bd before b is overwritten with bc. c and d
  // are only read, and they must not share a register with a or b. For (1, 2) (3, 4): ad = 4, a =
  // 3, bd = 8, a = 3 - 8 = -5, b = 6 + 4 = 10.
  const TX86Register ad = sse.BeginUseAny(nullptr);
  x.Add_MOVAPS_R_R(ad, a);
  x.Add_MULSD_R_R(ad, d);
  x.Add_MULSD_R_R(a, c);
  const TX86Register bd = sse.BeginUseAny(nullptr);
  x.Add_MOVAPS_R_R(bd, b);
  x.Add_MULSD_R_R(bd, d);
  x.Add_SUBSD_R_R(a, bd);
  x.Add_MULSD_R_R(b, c);
  x.Add_ADDSD_R_R(b, ad);
  sse.EndUse(bd);
  sse.EndUse(ad);
}

// (a, b) := (a² - b², 2ab).
void EmitComplexSquare(TX86Assembler& x, TX86RegisterAllocator& sse, TX86Register a, TX86Register b) {
  // The product ab has to come first because both parts are then squared in place; b serves as
  // scratch for b² until the doubled product is moved into it. For (3, 4): ab = 12, doubled 24, a
  // = 9 - 16 = -7, b = 24.
  const TX86Register ab = sse.BeginUseAny(nullptr);
  x.Add_MOVAPS_R_R(ab, a);
  x.Add_MULSD_R_R(ab, b);
  x.Add_ADDSD_R_R(ab, ab);
  x.Add_MULSD_R_R(a, a);
  x.Add_MULSD_R_R(b, b);
  x.Add_SUBSD_R_R(a, b);
  x.Add_MOVAPS_R_R(b, ab);
  sse.EndUse(ab);
}

// r := a² + b², b kept.
void EmitSquaredModulus(TX86Assembler& x, TX86RegisterAllocator& sse, TX86Register r, TX86Register a,
                        TX86Register b) {
  // r is written before b is read, so r must not be b's register. For (3, 4) the result is 9 + 16
  // = 25.
  const TX86Register bb = sse.BeginUseAny(nullptr);
  x.Add_MOVAPS_R_R(r, a);
  x.Add_MULSD_R_R(r, r);
  x.Add_MOVAPS_R_R(bb, b);
  x.Add_MULSD_R_R(bb, bb);
  x.Add_ADDSD_R_R(r, bb);
  sse.EndUse(bb);
}

}  // namespace

// depth counts stack entries, not values: the real part is the entry at depth and the imaginary
// part the one below it. A right operand therefore starts at depth 2 under a complex left operand
// and at depth 1 under a float.
void TX86CodeGenerator::LoadComplex(int depth, TX86Register& real, TX86Register& imag) {
  real = LoadToRegister(FStack->GetItem(depth));
  imag = LoadToRegister(FStack->GetItem(depth + 1));
}

// Picks the routine from the operand types first and only then decides how to carry it out: inline
// on SSE registers, through HugeComplexWithMemory, or by a call. The left operand is on top, so
// the place where the right one starts depends on whether the left takes two entries or one.
void TX86CodeGenerator::ComplexBinary(TBinaryOperator op) {
  const bool leftComplex = FStack->Top()->DataType == tyComplex;
  const bool rightComplex = FStack->GetItem(leftComplex ? 2 : 1)->DataType == tyComplex;
  const bool comparison = op == boBoolEqual || op == boBoolNotEqual;
  TRoutine routine = rtNone;
  if (comparison) {
    // A comparison of a complex value with a float leaves rtNone and ends in Unsupported.
    if (leftComplex && rightComplex) routine = rtcCompare;
  } else if (leftComplex && rightComplex) {
    switch (op) {
      case boAdd: routine = rtcAdd; break;
      case boSubtract: routine = rtcSub; break;
      case boMultiply: routine = rtcMul; break;
      case boDivide: routine = rtcDiv; break;
      case boPower: routine = rtcPower; break;
      default: break;
    }
  } else if (leftComplex) {
    // There is no case for boPower here, so a complex value raised to a float is refused in this
    // form.
    switch (op) {
      case boAdd: routine = rtcfAdd; break;
      case boSubtract: routine = rtcfSub; break;
      case boMultiply: routine = rtcfMul; break;
      case boDivide: routine = rtcfDiv; break;
      default: break;
    }
  } else {
    // This branch takes the right operand to be complex without testing it, so at least one
    // operand must be complex on entry. A float divided by a complex value has no routine and is
    // refused.
    switch (op) {
      case boAdd: routine = rtfcAdd; break;
      case boSubtract: routine = rtfcSub; break;
      case boMultiply: routine = rtfcMul; break;
      default: break;
    }
  }
  if (routine == rtNone) Unsupported("this operator of complex values");
  const int entries = (leftComplex ? 2 : 1) + (rightComplex ? 2 : 1);
  bool onX87 = false;
  // One entry on the x87 stack is enough to rule out the inline code, which works on SSE registers
  // only.
  for (int i = 0; i < entries; ++i) onX87 = onX87 || FStack->GetItem(i)->Location == ilFPURegister;
  if (FSSE2Enabled && !onX87 && SSEComplexBinary(routine)) return;
  if (Huge() && HugeComplexWithMemory(routine)) return;
  // The 2 counts operands, not stack entries; a complex operand still counts once here.
  GenerateRoutine(2, routine, comparison ? tyBool : tyComplex);
  // One routine serves both comparison operators; the condition code on the result tells equal
  // from not equal.
  if (comparison) FStack->Top()->CC = op == boBoolEqual ? ccEqual : ccNotEqual;
}

// L = (a, b) or x on top, R = (c, d) or x below it.
bool TX86CodeGenerator::SSEComplexBinary(TRoutine routine) {
  TX86Assembler& x = *FAssembler;
  TX86Register a, b, c, d;
  switch (routine) {
    case rtcAdd:
    case rtcSub:
    case rtcMul:
    case rtcDiv:
      // A routine without a case, such as rtcPower or rtcCompare, reaches the default and returns
      // false before this kind of load, so the caller can still fall back to a call with the stack
      // unchanged.
      LoadComplex(0, a, b);
      LoadComplex(2, c, d);
      if (routine == rtcAdd) {
        x.Add_ADDSD_R_R(a, c);
        x.Add_ADDSD_R_R(b, d);
      } else if (routine == rtcSub) {
        x.Add_SUBSD_R_R(a, c);
        x.Add_SUBSD_R_R(b, d);
      } else if (routine == rtcMul) {
        EmitComplexMultiply(x, *FSSE, a, b, c, d);
      } else {
        // n := 1 / (c² + d²): one division; ((ac + bd) n, (bc - ad) n).
        const TX86Register n = FSSE->BeginUseAny(nullptr);
        // re first holds c² + d² and, once n is computed, is reused for ac + bd. With a to d, n,
        // re and one scratch register, seven SSE registers are in use at the peak. For (1, 2) /
        // (3, 4): n = 1 / 25 = 0.04, re = 3 + 8 = 11, b = 6 - 4 = 2, giving (0.44, 0.08).
        const TX86Register re = FSSE->BeginUseAny(nullptr);
        EmitSquaredModulus(x, *FSSE, re, c, d);
        x.Add_MOV_R_M(xsDouble, n, ConstantRef(&GeneratorConstants().One));
        x.Add_DIVSD_R_R(n, re);
        const TX86Register bd = FSSE->BeginUseAny(nullptr);
        x.Add_MOVAPS_R_R(re, a);
        x.Add_MULSD_R_R(re, c);
        x.Add_MOVAPS_R_R(bd, b);
        x.Add_MULSD_R_R(bd, d);
        x.Add_ADDSD_R_R(re, bd);
        FSSE->EndUse(bd);
        x.Add_MULSD_R_R(b, c);
        // a may be destroyed now, because ac is already in re; the finished real part is moved
        // back into a below.
        x.Add_MULSD_R_R(a, d);
        x.Add_SUBSD_R_R(b, a);
        x.Add_MULSD_R_R(re, n);
        x.Add_MULSD_R_R(b, n);
        x.Add_MOVAPS_R_R(a, re);
        FSSE->EndUse(re);
        FSSE->EndUse(n);
      }
      ReplaceTop(4, tyComplex, a, b);
      return true;
    case rtcfAdd:
    case rtcfSub:
    case rtcfMul:
    case rtcfDiv: {
      LoadComplex(0, a, b);
      // The float lies under both parts of the left operand, hence entry 2. Adding or subtracting
      // it touches the real part only.
      const TX86Register r = LoadToRegister(FStack->GetItem(2));
      if (routine == rtcfAdd) {
        x.Add_ADDSD_R_R(a, r);
      } else if (routine == rtcfSub) {
        x.Add_SUBSD_R_R(a, r);
      } else if (routine == rtcfMul) {
        x.Add_MULSD_R_R(a, r);
        x.Add_MULSD_R_R(b, r);
      } else {
        // Both parts times 1 / x.
        const TX86Register n = FSSE->BeginUseAny(nullptr);
        // One division and two multiplications replace two divisions; the reciprocal is rounded
        // itself, so the last bit can differ from a direct division. (6, 8) / 2 gives n = 0.5 and
        // (3, 4).
        x.Add_MOV_R_M(xsDouble, n, ConstantRef(&GeneratorConstants().One));
        x.Add_DIVSD_R_R(n, r);
        x.Add_MULSD_R_R(a, n);
        x.Add_MULSD_R_R(b, n);
        FSSE->EndUse(n);
      }
      ReplaceTop(3, tyComplex, a, b);
      return true;
    }
    case rtfcAdd:
    case rtfcSub:
    case rtfcMul: {
      const TX86Register l = LoadToRegister(FStack->Top());
      LoadComplex(1, c, d);
      if (routine == rtfcAdd) {
        x.Add_ADDSD_R_R(l, c);  // (x + c, d)
        ReplaceTop(3, tyComplex, l, d);
      } else if (routine == rtfcSub) {
        x.Add_SUBSD_R_R(l, c);  // (x - c, -d)
        // Flipping the sign bit negates d without another register: 5 - (2, 3) gives l = 3 and d =
        // -3.
        x.Add_XORPD_R_M(d, ConstantRef(GeneratorConstants().SignMask));
        ReplaceTop(3, tyComplex, l, d);
      } else {
        // l is needed for both products, so here the result stays in the right operand's registers
        // c and d instead of the left one's.
        x.Add_MULSD_R_R(c, l);  // (x c, x d)
        x.Add_MULSD_R_R(d, l);
        ReplaceTop(3, tyComplex, c, d);
      }
      return true;
    }
    default:
      return false;
  }
}

// The entry is dereferenced right after the check, so this relies on Unsupported not returning.
void TX86CodeGenerator::ComplexFunction(TUserFunction function) {
  const TRoutineFunction* entry = x86gen::FindRoutineFunction(kComplexFunctions, function);
  if (!entry) Unsupported("this function of a complex value yet");
  ComplexUnary(entry->Routine, entry->ResultType);
}

// resultType reaches only the call; the inline code sets the type of its result itself. Both parts
// are checked, since either one may be on the x87 stack.
void TX86CodeGenerator::ComplexUnary(TRoutine routine, TVariableType resultType) {
  const bool onX87 = FStack->GetItem(0)->Location == ilFPURegister || FStack->GetItem(1)->Location == ilFPURegister;
  if (FSSE2Enabled && !onX87 && SSEComplexFunction(routine)) return;
  GenerateRoutine(1, routine, resultType);
}

// The complex functions computed inline with SSE2 code on (a, b); false for the others.
bool TX86CodeGenerator::SSEComplexFunction(TRoutine routine) {
  // This first switch turns unknown routines away before LoadComplex can emit code or change the
  // stack. Both switches must be extended together: a routine listed here without a case below
  // would fall into the default and be rounded down like rtcFloor.
  switch (routine) {
    case rtcNegate: case rtcConj: case rtcAbs: case rtcZero: case rtcMul2: case rtcMul_i: case rtcMul_mi:
    case rtcFlip: case rtcSqr: case rtcPow3: case rtcPow4: case rtcRecip: case rtcCAbs: case rtcSqrMod:
    case rtcReal: case rtcImag: case rtcCAbs_User: case rtcFloor: case rtcCeil: case rtcTrunc: case rtcRound:
      break;
    default:
      return false;
  }
  TX86Assembler& x = *FAssembler;
  const TX86GeneratorConstants& constants = GeneratorConstants();
  TX86Register a, b;
  LoadComplex(0, a, b);
  switch (routine) {
    case rtcNegate:
      // Cases that end without ReplaceTop change the registers in place: after LoadComplex the two
      // stack entries already refer to a and b, and the value stays complex.
      x.Add_XORPD_R_M(a, ConstantRef(constants.SignMask));
      x.Add_XORPD_R_M(b, ConstantRef(constants.SignMask));
      break;
    case rtcConj:
      x.Add_XORPD_R_M(b, ConstantRef(constants.SignMask));
      break;
    case rtcAbs:
      // This is the absolute value of each part, not the modulus: (-3, 4) becomes (3, 4), whereas
      // rtcCAbs gives 5.
      x.Add_ANDPD_R_M(a, ConstantRef(constants.AbsMask));
      x.Add_ANDPD_R_M(b, ConstantRef(constants.AbsMask));
      break;
    case rtcZero:
      x.Add_XORPD_R_R(a, a);
      x.Add_XORPD_R_R(b, b);
      break;
    case rtcMul2:
      x.Add_ADDSD_R_R(a, a);
      x.Add_ADDSD_R_R(b, b);
      break;
    case rtcMul_i:  // (-b, a)
      x.Add_XORPD_R_M(b, ConstantRef(constants.SignMask));
      // Naming the registers in swapped order exchanges the parts without moving data. (3, 4)
      // times i: b becomes -4, and the pair (b, a) reads (-4, 3).
      ReplaceTop(2, tyComplex, b, a);
      break;
    case rtcMul_mi:  // (b, -a)
      x.Add_XORPD_R_M(a, ConstantRef(constants.SignMask));
      ReplaceTop(2, tyComplex, b, a);
      break;
    case rtcFlip:
      ReplaceTop(2, tyComplex, b, a);
      break;
    case rtcSqr:
      EmitComplexSquare(x, *FSSE, a, b);
      break;
    case rtcPow4:
      // The fourth power is the square of the square: (1, 2) becomes (-3, 4) and then (9 - 16,
      // -24) = (-7, -24).
      EmitComplexSquare(x, *FSSE, a, b);
      EmitComplexSquare(x, *FSSE, a, b);
      break;
    case rtcPow3: {
      const TX86Register c = FSSE->BeginUseAny(nullptr);
      const TX86Register d = FSSE->BeginUseAny(nullptr);
      // The square overwrites a and b, so the original value is kept in c and d for the final
      // multiplication. For (1, 2): the square (-3, 4) times (1, 2) is (-11, -2).
      x.Add_MOVAPS_R_R(c, a);
      x.Add_MOVAPS_R_R(d, b);
      EmitComplexSquare(x, *FSSE, a, b);
      EmitComplexMultiply(x, *FSSE, a, b, c, d);
      FSSE->EndUse(d);
      FSSE->EndUse(c);
      break;
    }
    case rtcRecip: {
      // n := 1 / (a² + b²); (a n, -b n).
      const TX86Register n = FSSE->BeginUseAny(nullptr);
      const TX86Register modulus = FSSE->BeginUseAny(nullptr);
      // For (3, 4) the squared modulus is 25 and n = 0.04, which gives (0.12, -0.16).
      EmitSquaredModulus(x, *FSSE, modulus, a, b);
      x.Add_MOV_R_M(xsDouble, n, ConstantRef(&constants.One));
      x.Add_DIVSD_R_R(n, modulus);
      FSSE->EndUse(modulus);
      x.Add_XORPD_R_M(b, ConstantRef(constants.SignMask));
      x.Add_MULSD_R_R(a, n);
      x.Add_MULSD_R_R(b, n);
      FSSE->EndUse(n);
      break;
    }
    case rtcCAbs:
    case rtcSqrMod:
    case rtcCAbs_User: {
      const TX86Register modulus = FSSE->BeginUseAny(nullptr);
      EmitSquaredModulus(x, *FSSE, modulus, a, b);
      x.Add_MOVAPS_R_R(a, modulus);
      FSSE->EndUse(modulus);
      // For (3, 4) rtcSqrMod stops at 25, rtcCAbs gives the float 5, and rtcCAbs_User gives the
      // complex value (5, 0).
      if (routine != rtcSqrMod) x.Add_SQRTSD_R_R(a, a);
      if (routine == rtcCAbs_User) {
        x.Add_XORPD_R_R(b, b);
      } else {
        ReplaceTop(2, tyFloat, a);
      }
      break;
    }
    case rtcReal:
      ReplaceTop(2, tyFloat, a);
      break;
    case rtcImag:
      ReplaceTop(2, tyFloat, b);
      break;
    default:
      SSEComplexRounding(routine, a, b);
      break;
  }
  return true;
}

// Each part converted to an integer under the rounding mode asked for (round: the floor of x + 0.5) and back.
void TX86CodeGenerator::SSEComplexRounding(TRoutine routine, TX86Register real, TX86Register imag) {
  TX86Assembler& x = *FAssembler;
  const TX86GeneratorConstants& constants = GeneratorConstants();
  // Floor and round share the downward mode. For -2.5, ceil and trunc give -2 and floor gives -3;
  // round adds 0.5 first and gives -2, so halves go up.
  const std::uint32_t* mode = routine == rtcCeil    ? &constants.MxcsrUp
                              : routine == rtcTrunc ? &constants.MxcsrTruncate
                                                    : &constants.MxcsrDown;
  if (routine == rtcRound) {
    x.Add_ADDSD_R_M(real, ConstantRef(&constants.Half));
    x.Add_ADDSD_R_M(imag, ConstantRef(&constants.Half));
  }
  const TX86Register integer = FCPU->BeginUseAny(nullptr);
  x.Add_LDMXCSR(ConstantRef(mode));
  for (const TX86Register part : {real, imag}) {
    // cvtsd2si follows the rounding mode in MXCSR, which is why the mode is loaded before the
    // loop. Each part must fit the integer register, as the value passes through it.
    x.Add_CVTSD2SI_R_R(integer, part);
    x.Add_CVTSI2SD_R_R(part, integer);
  }
  // Without this, later SSE arithmetic would keep rounding in the mode chosen above. Round to
  // nearest is loaded as a constant; the previous MXCSR is not saved.
  x.Add_LDMXCSR(ConstantRef(&constants.MxcsrNearest));
  FCPU->EndUse(integer);
}

// The float on top becomes (x, 0), or for fnMul_i and fnMul_mi (0, x) and (0, -x).
bool TX86CodeGenerator::FloatToComplex(TUserFunction function) {
  const TRoutine routine = function == fnToComplex ? rtxFloatToComplex
                           : function == fnMul_i   ? rtfMul_i
                           : function == fnMul_mi  ? rtfMul_mi
                                                   : rtNone;
  // For other functions nothing has been emitted or popped yet, so the caller can go on trying.
  if (routine == rtNone) return false;
  const PX86StackItem item = FStack->Top();
  if (!FSSE2Enabled || item->Location == ilFPURegister) {
    GenerateRoutine(1, routine, tyComplex);
  } else if (routine == rtxFloatToComplex) {
    InsertZeroImaginary();
  } else {
    // x stays where it is as the imaginary part; a zero real part goes above it.
    const TX86Register reg = LoadToRegister(item);
    if (routine == rtfMul_mi) FAssembler->Add_XORPD_R_M(reg, ConstantRef(GeneratorConstants().SignMask));
    item->DataType = tyComplex;
    const TX86Register zero = FSSE->BeginUseAny(nullptr);
    FAssembler->Add_XORPD_R_R(zero, zero);
    // The register is given back just before PushRegister puts it on the stack model; no other
    // register may be requested in between, or the same one could be handed out again.
    FSSE->EndUse(zero);
    PushRegister(tyComplex, zero);
  }
  return true;
}

// Turns the float on top into (x, 0) without moving x. The zero is allocated while x still holds
// its register, so the two differ; then x's entry is popped and pushed again above the zero,
// because the real part must be on top.
void TX86CodeGenerator::InsertZeroImaginary() {
  const TX86Register real = LoadToRegister(FStack->Top());
  const TX86Register zero = FSSE->BeginUseAny(nullptr);
  FAssembler->Add_XORPD_R_R(zero, zero);
  FSSE->EndUse(real);
  FStack->Pop();
  FSSE->EndUse(zero);
  PushRegister(tyComplex, zero);
  PushRegister(tyComplex, real);
}

// The real part is stored at the location, the imaginary part one float further; both lie below the location's
// index and address entries.
void TX86CodeGenerator::StoreComplex(const TByteCodeInstruction& ins, bool keep) {
  const int addressEntries = AddressEntryCount(ins.Location);
  const PX86StackItem real = FStack->GetItem(addressEntries);
  const PX86StackItem imag = FStack->GetItem(addressEntries + 1);
  const bool onX87 = !FSSE2Enabled || real->Location == ilFPURegister || imag->Location == ilFPURegister;
  // When CopyExtendedValue returns true the store is complete, so nothing below may run.
  if (onX87 && CopyExtendedValue(ins, 2, keep)) return;
  if (onX87) {
    // The imaginary part is loaded first so that the real part comes to lie above it on the x87
    // stack, as in the stack model.
    LoadToFPU(imag);
    LoadToFPU(real);
    if (FFPU->ZTaken()) {
      // The store that replaces the z a push took (ZOverwrittenUnread): the new z, alone on the x87 stack, is
      // z below from here on.
      BringToTop(real);
      FFPU->GiveBackZ();
      FStack->Pop();
      FStack->Pop();
      return;
    }
  } else {
    LoadToRegister(real);
    LoadToRegister(imag);
  }
  // In arbitrary precision every part goes through calls into the stack processor, which clobber the registers
  // of an address: it waits in a temporary.
  const bool hugeAddress = Huge() && HasAddressEntries(ins.Location);
  const std::int32_t address = hugeAddress ? SaveHugeAddress(ins.Location) : -1;
  const TX86MemRef mem = hugeAddress ? TX86MemRef{} : Address(ins.Location);
  TX86MemRef imagMem = mem;
  // With 8-byte floats and a location at offset 32, the real part goes to 32 and the imaginary
  // part to 40.
  imagMem.Offset += FloatConfig().Size();
  for (const auto& [part, partMem] : {std::pair{real, mem}, std::pair{imag, imagMem}}) {
    // The offset within the value, 0 or one float size; it also comes out right when mem is the
    // empty reference used for a saved address.
    const std::int64_t partOffset = partMem.Offset - mem.Offset;
    if (!onX87) {
      FAssembler->Add_MOV_M_R(xsDouble, partMem, part->Reg);
      NoteStore(ins.Location, partOffset, FloatConfig().Size(), part->Reg);
      continue;
    }
    NoteStore(ins.Location, partOffset, FloatConfig().Size(), kNoRegister);
    // x87 stores work on the top of the stack only, so each part is brought there before it is
    // stored.
    BringToTop(part);
    if (StoreZPartOnX87(ins.Location, partOffset, keep)) continue;
    const TX86MemRef target = hugeAddress ? ReloadHugeAddress(address, partMem.Offset) : partMem;
    if (keep) {
      FFPU->SaveMem(target);
    } else {
      FFPU->PopMem(target);
    }
  }
  if (hugeAddress) {
    // DropAddressEntries is not called on this path: the address lives in the temporary, which is
    // released only after both parts have used it.
    FAllocator.ReleaseTempVariable(address);
  } else {
    DropAddressEntries(ins.Location);
  }
  if (keep) return;
  for (int i = 0; i < 2; ++i) {
    if (onX87) {
      FStack->Pop();  // the stores popped them
    } else {
      Drop();
    }
  }
}

}  // namespace zt
