/*
 * Does complex, real and colour arithmetic for compiled code on the operand stack of a
 * THugeProcessor. A complex number takes two entries, real part on top, and the first operand lies
 * above the second. The H_ routines consume their stack operands and leave the result there,
 * return an integer, or write a colour through a pointer. Small building blocks hold the complex
 * formulas, and the entry points arrange the stack around them. HugeRoutineCode gives out the
 * addresses by routine number; the gradients arrive through assembly and end in
 * zt_HugeGradientColor.
 */
#include "compiler/runtime/HugeRoutines.h"

#include <array>
#include <cstdint>

#include "compiler/runtime/ColorRoutines.h"
#include "compiler/FractalVars.h"
#include "compiler/runtime/GeneralRoutines.h"
#include "compiler/runtime/PrintRoutines.h"
#include "foundation/Color.h"
#include "values/HugeProcessor.h"

// The gradient variants read the mappers through the record, which generated code keeps in r14; a small entry
// in assembly passes it on (HugeGradientEntry.S).
extern "C" {
// Declared as bytes because just their addresses are used, as entries of the code table.
extern const std::uint8_t zt_HugeInsideGradient[];
extern const std::uint8_t zt_HugeOutsideGradient[];
}

namespace zt {

namespace {

using P = THugeProcessor*;

// ---- building blocks; each comment gives the stack before -> after, top first ----

// (a, b) -> the angle arctan2(b, a).
void Angle(THugeProcessor& p) {
  // ArcTan2 expects b on top with a below it. Without the exchange the angle would be measured
  // from the wrong axis.
  p.Exchange(1);
  p.ArcTan2();
}

// (a, b) -> a^2 + b^2.
void SquaredModulus(THugeProcessor& p) {
  p.Square();
  p.Exchange(1);
  p.Square();
  p.StkAddPop(1);
}

// T = (a, b), S = (c, d) -> (ac - bd, ad + bc). Two entries beyond the operands.
void ComplexMul(THugeProcessor& p) {
  // Copies of a and b make the real part, so the originals are still there for the imaginary part.
  // Indices count the entries just loaded: c is at 3 after one load, d at 5 after two. Example: (1
  // + 2i)(3 + 4i) gives 3 - 8 = -5 and 4 + 6 = 10.
  p.Load(0);
  p.TopMultiply(3);
  p.Load(2);
  p.TopMultiply(5);
  // StkSubtractPop(n) takes the top away from entry n; StkSubtractReversePop(n) stores the top
  // minus entry n. The sign of many results below depends on which one is used.
  p.StkSubtractPop(1);
  p.Exchange(1);
  p.StkMultiplyPop(4);
  p.Exchange(1);
  p.StkMultiplyPop(2);
  p.Exchange(1);
  p.StkAddPop(2);
}

// T / S = ((ac + bd) + i(bc - ad)) x (1 / (c^2 + d^2)). Two entries beyond the operands.
void ComplexDiv(THugeProcessor& p) {
  // Both numerator parts are built first, because c and d are squared in place afterwards to make
  // the divisor.
  p.Load(0);
  p.TopMultiply(3);
  p.Load(2);
  p.TopMultiply(5);
  p.StkAddPop(1);
  p.Exchange(1);
  p.TopMultiply(4);
  p.Exchange(2);
  p.TopMultiply(3);
  p.StkSubtractReversePop(2);
  p.Exchange(2);
  p.Square();
  p.Exchange(3);
  p.Square();
  p.StkAddPop(3);
  p.Exchange(2);
  p.Recip();
  // One reciprocal serves both parts: it scales the real part and stays on top, then scales the
  // imaginary part and is popped.
  p.StkMultiply(1);
  p.StkMultiplyPop(2);
}

// (a, b, c, d) -> (c, d, a, b).
void ComplexSwap(THugeProcessor& p) {
  p.Exchange(2);
  p.Exchange(1);
  p.Exchange(3);
  p.Exchange(1);
}

// T -> (a^2 - b^2, 2ab). One entry beyond the operand.
void ComplexSqr(THugeProcessor& p) {
  // The product must be taken before a and b are squared in place.
  p.Load(1);
  p.TopMultiply(1);
  p.Double();
  p.Exchange(2);
  p.Square();
  p.Exchange(1);
  p.Square();
  p.StkSubtractReversePop(1);
}

// T -> (ln r, theta): Log of a^2 + b^2, halved. Two entries beyond the operand.
void ComplexLog(THugeProcessor& p) {
  // The copy is used up by the angle, the original by the modulus. Halving the log of r^2 gives ln
  // r without a square root.
  p.Load(1);
  p.Load(1);
  Angle(p);
  p.Exchange(2);
  SquaredModulus(p);
  p.Log();
  p.Half();
}

// x -> (cos x, sin x). One entry beyond the operand.
void CosSin(THugeProcessor& p) {
  p.Load(0);
  p.Sin();
  p.Exchange(1);
  p.Cos();
}

// T -> sqrt(r) (cos(theta/2) + i sin(theta/2)). Two entries beyond the operand.
void ComplexSqrt(THugeProcessor& p) {
  p.Load(1);
  p.Load(1);
  Angle(p);
  p.Half();
  p.Exchange(2);
  SquaredModulus(p);
  // Two roots in a row, since the stack holds r^2 and the result needs sqrt(r). For 3 + 4i: 25,
  // then 5, then about 2.236, used with half the angle.
  p.Sqrt();
  p.Sqrt();
  p.Exchange(1);
  CosSin(p);
  p.TopMultiply(2);
  p.Exchange(2);
  p.StkMultiplyPop(1);
  p.Exchange(1);
}

// T -> e^a (cos b + i sin b). One entry beyond the operand.
void ComplexExp(THugeProcessor& p) {
  p.Exp();
  p.Exchange(1);
  CosSin(p);
  p.TopMultiply(2);
  p.Exchange(1);
  p.StkMultiplyPop(2);
}

// x -> (cosh x, sinh x) from e^x and its reciprocal, both halved. Two entries beyond the operand.
void CoshSinh(THugeProcessor& p) {
  // Exp is evaluated just once; e^-x comes from its reciprocal. With both halved, their difference
  // is the sinh and their sum the cosh.
  p.Exp();
  p.Load(0);
  p.Recip();
  p.Half();
  p.Exchange(1);
  p.Half();
  p.Load(0);
  p.TopSubtract(2);
  p.Exchange(2);
  p.StkAddPop(1);
}

// (u, v, a, b) -> (u, v).
void DropBelow(THugeProcessor& p) {
  // Each exchange brings an unwanted entry to the top for the pop. The first pop leaves v above u,
  // and the second exchange also puts them back in order.
  p.Exchange(2);
  p.Pop();
  p.Exchange(2);
  p.Pop();
}

// (re, im) -> (im, -re).
void MulMinusI(THugeProcessor& p) {
  // Invert changes the sign; the reciprocal is Recip.
  p.Invert();
  p.Exchange(1);
}

// T^S with T on top; a zero base is the result.
void ComplexPower(THugeProcessor& p) {
  p.Load(0);
  p.Square();
  p.Load(2);
  p.Square();
  p.StkAddPop(1);
  // The logarithm of a zero modulus must not be reached. The pops remove the modulus and the
  // exponent and leave the zero base, so 0^0 is 0 here, not 1.
  if (p.CompareZero() == 0) {
    p.Pop();
    DropBelow(p);
    return;
  }
  p.Log();
  p.Half();
  // Puts ln r below the pair and restores the order a, b that Angle needs. From there the routine
  // computes e^(S x (ln r + i theta)).
  p.Exchange(2);
  p.Exchange(1);
  Angle(p);
  p.Exchange(1);
  ComplexMul(p);
  ComplexExp(p);
}

// (T, S) -> T + sqrt(T^2 + k) for k = +-1, with k's sign given.
void PlusRoot(THugeProcessor& p, bool plusOne) {
  // T is kept below while its square is worked on, so the stack reaches six entries: T, the
  // working pair and two more for ComplexSqrt.
  p.Load(1);
  p.Load(1);
  ComplexSqr(p);
  p.LoadOne();
  // The constant is real, so it changes the real part alone.
  if (plusOne)
    p.StkAddPop(1);
  else
    p.StkSubtractPop(1);
  ComplexSqrt(p);
  p.TopAdd(2);
  p.Exchange(1);
  p.TopAdd(3);
  p.Exchange(1);
  DropBelow(p);
}

// (sin 2a +- i sinh 2b) / (cosh 2b +- cos 2a).
void ComplexTan(THugeProcessor& p, bool co) {
  p.Double();
  p.Exchange(1);
  p.Double();
  // The hyperbolic pair comes from the doubled imaginary part, while the doubled real part waits
  // at entry 2.
  CoshSinh(p);
  p.Exchange(2);
  CosSin(p);
  // Entry 3 is the cosh, which becomes the common denominator: cosh 2b - cos 2a for the cotangent,
  // the sum for the tangent.
  if (co)
    p.StkSubtractPop(3);
  else
    p.StkAddPop(3);
  p.TopDivide(2);
  p.Exchange(1);
  p.StkDivideReversePop(2);
  // The cotangent's numerator is sin 2a - i sinh 2b, so its imaginary part changes sign.
  if (co) {
    p.Exchange(1);
    p.Invert();
    p.Exchange(1);
  }
}

// (sinh 2a +- i sin 2b) / (cosh 2a +- cos 2b).
void ComplexTanHyp(THugeProcessor& p, bool co) {
  p.Double();
  p.Exchange(1);
  p.Double();
  p.Exchange(1);
  // The roles are swapped against ComplexTan: the real part feeds the hyperbolic pair and the
  // imaginary part the cosine and sine.
  CoshSinh(p);
  p.Exchange(2);
  CosSin(p);
  if (co)
    p.StkSubtractPop(3);
  else
    p.StkAddPop(3);
  p.TopDivide(2);
  // The imaginary part is on top at this point, so the sign for the cotangent can be changed
  // without an exchange.
  if (co) p.Invert();
  p.Exchange(1);
  p.StkDivideReversePop(2);
  p.Exchange(1);
}

// Both parts through a 32-bit conversion, back as integers (imaginary part first).
template <std::int32_t (THugeProcessor::*Convert)() const>
void ComplexToIntegers(THugeProcessor& p) {
  // Both parts are converted and popped before anything is loaded, and the imaginary part is
  // loaded first so that the real part ends on top.
  const std::int32_t re = (p.*Convert)();
  p.Pop();
  const std::int32_t im = (p.*Convert)();
  p.Pop();
  p.LoadInt(im);
  p.LoadInt(re);
}

template <std::int32_t (THugeProcessor::*Convert)() const>
std::int32_t PopInteger(THugeProcessor& p) {
  // Convert reads the top but does not remove it, being const, so the pop has to follow.
  const std::int32_t result = (p.*Convert)();
  p.Pop();
  return result;
}

// abs(x)^y with x on top; a zero base gives 0.
void FloatPower(THugeProcessor& p) {
  // The sign of the base is dropped, so (-2)^3 gives 8. A zero base is caught before the logarithm
  // and gives 0 for each exponent, 0 included.
  p.Abs();
  if (p.CompareZero() == 0) {
    p.Pop();
    p.Pop();
    p.LoadZero();
    return;
  }
  p.Log();
  p.StkMultiplyPop(1);
  p.Exp();
}

// x - trunc(x / y) y with x on top.
void FloatMod(THugeProcessor& p) {
  p.Load(0);
  p.TopDivide(2);
  // Truncation goes toward zero, so the result takes the sign of x: for x = -7 and y = 3 the
  // quotient is -2 and the result -7 + 6 = -1.
  p.Truncate();
  p.StkMultiplyPop(2);
  p.StkSubtractReversePop(1);
}

// ln(x + sqrt(x^2 +- 1)).
void LnPlusRoot(THugeProcessor& p, bool plusOne) {
  // For the plus sign this is the inverse hyperbolic sine, for the minus sign the inverse
  // hyperbolic cosine.
  p.Load(0);
  p.Square();
  p.LoadOne();
  if (plusOne)
    p.StkAddPop(1);
  else
    p.StkSubtractPop(1);
  p.Sqrt();
  p.StkAddPop(1);
  p.Log();
}

// x -> (e^x + e^-x, e^x - e^-x), the sum on top.
void ExpDifferenceSum(THugeProcessor& p) {
  // The halves of cosh and sinh are left out because the callers divide one by the other, where
  // they cancel.
  p.Exp();
  p.Load(0);
  p.Recip();
  p.Load(1);
  p.TopSubtract(1);
  p.Exchange(2);
  p.StkAddPop(1);
}

// Rounds the top to single and removes it. Successive calls therefore read a routine's arguments
// in order, from the top down.
float PopSingle(THugeProcessor& p) {
  const float value = static_cast<float>(p.GetFloat());
  p.Pop();
  return value;
}

// ---- the routines ----

#define ZT_HUGE(name) ZT_MSABI void name(P p)

// The same index serves twice: the first pop brings the imaginary part to the top, and entry 2 is
// then its counterpart.
ZT_HUGE(H_rtcAdd) { p->StkAddPop(2); p->StkAddPop(2); }
// Gives the first operand minus the second; the Rev form gives the second minus the first. The
// other Rev routines turn the operands round in the same way.
ZT_HUGE(H_rtcSub) { p->StkSubtractReversePop(2); p->StkSubtractReversePop(2); }
ZT_HUGE(H_rtcSubRev) { p->StkSubtractPop(2); p->StkSubtractPop(2); }
ZT_HUGE(H_rtcMul) { ComplexMul(*p); }
ZT_HUGE(H_rtcDiv) { ComplexDiv(*p); }
ZT_HUGE(H_rtcDivRev) { ComplexSwap(*p); ComplexDiv(*p); }
ZT_HUGE(H_rtcPower) { ComplexPower(*p); }
ZT_HUGE(H_rtcPowerRev) { ComplexSwap(*p); ComplexPower(*p); }
ZT_HUGE(H_rtcNegate) { p->Invert(); p->Exchange(1); p->Invert(); p->Exchange(1); }

// sin a cosh b + i cos a sinh b. After CosSin the stack is cos a, sin a, sinh b, cosh b, and each
// product consumes one factor from the top.
ZT_HUGE(H_rtcSin) {
  p->Exchange(1);
  CoshSinh(*p);
  p->Exchange(2);
  CosSin(*p);
  p->StkMultiplyPop(2);
  p->StkMultiplyPop(2);
  p->Exchange(1);
}

// cos a cosh b - i sin a sinh b, from the same four factors as the sine but paired differently.
ZT_HUGE(H_rtcCos) {
  p->Exchange(1);
  CoshSinh(*p);
  p->Exchange(2);
  CosSin(*p);
  p->StkMultiplyPop(3);
  p->StkMultiplyPop(1);
  p->Invert();
  p->Exchange(1);
}

// sinh a cos b + i cosh a sin b. The products come out with the real part on top, so no final
// exchange is needed.
ZT_HUGE(H_rtcSinHyp) {
  CoshSinh(*p);
  p->Exchange(2);
  CosSin(*p);
  p->StkMultiplyPop(2);
  p->StkMultiplyPop(2);
}

// cosh a cos b + i sinh a sin b.
ZT_HUGE(H_rtcCosHyp) {
  CoshSinh(*p);
  p->Exchange(2);
  CosSin(*p);
  p->StkMultiplyPop(3);
  p->StkMultiplyPop(1);
  p->Exchange(1);
}

ZT_HUGE(H_rtcTan) { ComplexTan(*p, false); }
ZT_HUGE(H_rtcCoTan) { ComplexTan(*p, true); }
ZT_HUGE(H_rtcTanHyp) { ComplexTanHyp(*p, false); }
ZT_HUGE(H_rtcCoTanHyp) { ComplexTanHyp(*p, true); }

// -i ln(iT + sqrt(1 - T^2)).
ZT_HUGE(H_rtcArcSin) {
  // T is saved below, since iT is added once the root is known.
  p->Load(1);
  p->Load(1);
  ComplexSqr(*p);
  p->LoadOne();
  p->StkSubtractReversePop(1);
  p->Exchange(1);
  p->Invert();
  p->Exchange(1);
  ComplexSqrt(*p);
  // iT is (-b, a), so b is subtracted from the real part and a is added to the imaginary part.
  p->TopSubtract(3);
  p->Exchange(1);
  p->TopAdd(2);
  p->Exchange(1);
  DropBelow(*p);
  ComplexLog(*p);
  MulMinusI(*p);
}

// Uses -i ln(T + sqrt(T^2 - 1)).
ZT_HUGE(H_rtcArcCos) { PlusRoot(*p, false); ComplexLog(*p); MulMinusI(*p); }
ZT_HUGE(H_rtcArcSinHyp) { PlusRoot(*p, true); ComplexLog(*p); }
ZT_HUGE(H_rtcArcCosHyp) { PlusRoot(*p, false); ComplexLog(*p); }

// (i/2) ln((i + T) / (i - T)).
ZT_HUGE(H_rtcArcTan) {
  // Builds two operands for ComplexDiv from a and b: i + T = (a, 1 + b) on top and i - T = (-a, 1
  // - b) below.
  p->Load(1);
  p->LoadOne();
  p->StkSubtractReversePop(1);
  p->Exchange(2);
  p->LoadOne();
  p->StkAddPop(1);
  p->Load(1);
  p->Invert();
  p->Exchange(2);
  ComplexDiv(*p);
  ComplexLog(*p);
  // Multiplying (L, theta) by i/2 gives (-theta/2, L/2), hence the halves, the exchange and the
  // sign change.
  p->Half();
  p->Exchange(1);
  p->Half();
  p->Invert();
}

// (1/2) ln((1 + T) / (1 - T)).
ZT_HUGE(H_rtcArcTanHyp) {
  // Prepares (1 + a, b) above (1 - a, -b). The three exchanges before the division swap the two
  // imaginary parts, b and -b, into place.
  p->Load(1);
  p->Invert();
  p->Load(1);
  p->LoadOne();
  p->StkSubtractReversePop(1);
  p->Exchange(2);
  p->LoadOne();
  p->StkAddPop(1);
  p->Exchange(1);
  p->Exchange(3);
  p->Exchange(1);
  ComplexDiv(*p);
  ComplexLog(*p);
  p->Half();
  p->Exchange(1);
  p->Half();
  p->Exchange(1);
}

ZT_HUGE(H_rtcSqr) { ComplexSqr(*p); }
ZT_HUGE(H_rtcMul2) { p->Double(); p->Exchange(1); p->Double(); p->Exchange(1); }
ZT_HUGE(H_rtcMul_i) { p->Exchange(1); p->Invert(); }
ZT_HUGE(H_rtcMul_mi) { MulMinusI(*p); }
// The square of a copy is multiplied by the T still lying below it.
ZT_HUGE(H_rtcPow3) { p->Load(1); p->Load(1); ComplexSqr(*p); ComplexMul(*p); }
ZT_HUGE(H_rtcPow4) { ComplexSqr(*p); ComplexSqr(*p); }
ZT_HUGE(H_rtcSqrt) { ComplexSqrt(*p); }
ZT_HUGE(H_rtcLog) { ComplexLog(*p); }
ZT_HUGE(H_rtcExp) { ComplexExp(*p); }
ZT_HUGE(H_rtcAbs) { p->Abs(); p->Exchange(1); p->Abs(); p->Exchange(1); }
// Leaves a single entry, a real number, whereas the _User form adds a zero imaginary part and so
// stays complex.
ZT_HUGE(H_rtcCAbs) { SquaredModulus(*p); p->Sqrt(); }
ZT_HUGE(H_rtcCAbs_User) { SquaredModulus(*p); p->Sqrt(); p->LoadZero(); p->Exchange(1); }
ZT_HUGE(H_rtcSqrMod) { SquaredModulus(*p); }

// The conjugate divided by a^2 + b^2. For 3 + 4i the factor is 1/25, giving 0.12 - 0.16i.
ZT_HUGE(H_rtcRecip) {
  p->Load(0);
  p->Square();
  p->Load(2);
  p->Square();
  p->StkAddPop(1);
  p->Recip();
  p->StkMultiply(1);
  p->StkMultiplyPop(2);
  p->Exchange(1);
  p->Invert();
  p->Exchange(1);
}

ZT_HUGE(H_rtcConj) { p->Exchange(1); p->Invert(); p->Exchange(1); }
ZT_HUGE(H_rtcReal) { p->Exchange(1); p->Pop(); }
ZT_HUGE(H_rtcImag) { p->Pop(); }
ZT_HUGE(H_rtcFlip) { p->Exchange(1); }
ZT_HUGE(H_rtcZero) { p->Pop(); p->Pop(); p->LoadZero(); p->LoadZero(); }
ZT_HUGE(H_rtcFloor) { ComplexToIntegers<&THugeProcessor::Floor>(*p); }
ZT_HUGE(H_rtcCeil) { ComplexToIntegers<&THugeProcessor::Ceil>(*p); }
ZT_HUGE(H_rtcTrunc) { ComplexToIntegers<&THugeProcessor::Trunc>(*p); }
ZT_HUGE(H_rtcRound) { ComplexToIntegers<&THugeProcessor::Round>(*p); }
ZT_HUGE(H_rtcArcTan2) { Angle(*p); }

// Zero exactly when both parts compare equal; an unordered part counts as different.
ZT_MSABI std::int32_t H_rtcCompare(P p) {
  // After the first pop entry 2 is the other operand's imaginary part. The four pops together
  // clear both operands.
  const std::int32_t re = p->Compare(2);
  p->Pop();
  const std::int32_t im = p->Compare(2);
  p->Pop();
  p->Pop();
  p->Pop();
  // An OR of two results tells equal from different; its sign is no ordering.
  return re | im;
}

ZT_HUGE(H_rtfAdd) { p->StkAddPop(1); }
ZT_HUGE(H_rtfSub) { p->StkSubtractReversePop(1); }
ZT_HUGE(H_rtfSubRev) { p->StkSubtractPop(1); }
ZT_HUGE(H_rtfMul) { p->StkMultiplyPop(1); }
ZT_HUGE(H_rtfDiv) { p->StkDivideReversePop(1); }
ZT_HUGE(H_rtfDivRev) { p->StkDividePop(1); }
ZT_HUGE(H_rtfMod) { FloatMod(*p); }
ZT_HUGE(H_rtfModRev) { p->Exchange(1); FloatMod(*p); }
ZT_HUGE(H_rtfPower) { FloatPower(*p); }
ZT_HUGE(H_rtfPowerRev) { p->Exchange(1); FloatPower(*p); }
ZT_HUGE(H_rtfNegate) { p->Invert(); }
ZT_HUGE(H_rtfSin) { p->Sin(); }
ZT_HUGE(H_rtfArcSin) { p->ArcSin(); }
// (e^x - e^-x) / 2 with one exponential; the cosine form adds instead of subtracting.
ZT_HUGE(H_rtfSinHyp) { p->Exp(); p->Load(0); p->Recip(); p->StkSubtractPop(1); p->Half(); }
ZT_HUGE(H_rtfArcSinHyp) { LnPlusRoot(*p, true); }
ZT_HUGE(H_rtfCos) { p->Cos(); }
ZT_HUGE(H_rtfArcCos) { p->ArcCos(); }
ZT_HUGE(H_rtfCosHyp) { p->Exp(); p->Load(0); p->Recip(); p->StkAddPop(1); p->Half(); }
ZT_HUGE(H_rtfArcCosHyp) { LnPlusRoot(*p, false); }
// sin x / cos x; the cotangent divides the same two entries the other way round.
ZT_HUGE(H_rtfTan) { p->Load(0); p->Sin(); p->Exchange(1); p->Cos(); p->StkDividePop(1); }
ZT_HUGE(H_rtfArcTan) { p->ArcTan(); }
ZT_HUGE(H_rtfTanHyp) { ExpDifferenceSum(*p); p->StkDividePop(1); }

// Half the logarithm of (1 + x) / (1 - x).
ZT_HUGE(H_rtfArcTanHyp) {
  p->LoadOne();
  p->TopSubtract(1);
  p->Exchange(1);
  p->LoadOne();
  p->StkAddPop(1);
  p->StkDivideReversePop(1);
  p->Log();
  p->Half();
}

ZT_HUGE(H_rtfCoTan) { p->Load(0); p->Sin(); p->Exchange(1); p->Cos(); p->StkDivideReversePop(1); }
ZT_HUGE(H_rtfCoTanHyp) { ExpDifferenceSum(*p); p->StkDivideReversePop(1); }
ZT_HUGE(H_rtfSqr) { p->Square(); }
ZT_HUGE(H_rtfMul2) { p->Double(); }
// The real operand becomes the imaginary part, with a zero real part loaded on top, so one entry
// turns into two.
ZT_HUGE(H_rtfMul_i) { p->LoadZero(); }
ZT_HUGE(H_rtfMul_mi) { p->Invert(); p->LoadZero(); }
ZT_HUGE(H_rtfPow3) { p->Load(0); p->Square(); p->StkMultiplyPop(1); }
ZT_HUGE(H_rtfPow4) { p->Square(); p->Square(); }
ZT_HUGE(H_rtfSqrt) { p->Sqrt(); }

ZT_HUGE(H_rtfLog) {
  p->Abs();
  // The logarithm of 0 is defined as 0 here, and a negative number gives the logarithm of its
  // absolute value.
  if (p->CompareZero() == 0) {
    p->Pop();
    p->LoadZero();
  } else {
    p->Log();
  }
}

ZT_HUGE(H_rtfExp) { p->Exp(); }
ZT_HUGE(H_rtfAbs) { p->Abs(); }
ZT_HUGE(H_rtfRecip) { p->Recip(); }
ZT_MSABI std::int32_t H_rtfFloor(P p) { return PopInteger<&THugeProcessor::Floor>(*p); }
ZT_MSABI std::int32_t H_rtfCeil(P p) { return PopInteger<&THugeProcessor::Ceil>(*p); }
ZT_MSABI std::int32_t H_rtfRound(P p) { return PopInteger<&THugeProcessor::Round>(*p); }
ZT_MSABI std::int32_t H_rtfTrunc(P p) { return PopInteger<&THugeProcessor::Trunc>(*p); }

ZT_MSABI std::int32_t H_rtfCompare(P p) {
  // The result is taken before the pops, which remove both numbers.
  const std::int32_t result = p->Compare(1);
  p->Pop();
  p->Pop();
  return result;
}

ZT_MSABI std::int32_t H_rtfCompareRev(P p) {
  p->Exchange(1);
  return H_rtfCompare(p);
}

ZT_MSABI std::int32_t H_rtfIsInf(P p) {
  const bool result = p->IsTopInf();
  p->Pop();
  return result;
}

ZT_MSABI std::int32_t H_rtfIsNaN(P p) {
  const bool result = p->IsTopNaN();
  p->Pop();
  return result;
}

// In the rtcf routines the complex operand is on top and the real one at entry 2; in the rtfc
// routines the real one is on top. Both leave a complex result.
ZT_HUGE(H_rtcfMul) { p->TopMultiply(2); p->Exchange(1); p->StkMultiplyPop(2); }
ZT_HUGE(H_rtfcMul) { p->StkMultiply(1); p->StkMultiplyPop(2); }
ZT_HUGE(H_rtcfAdd) { p->StkAddPop(2); p->Exchange(1); }
ZT_HUGE(H_rtfcAdd) { p->StkAddPop(1); }
ZT_HUGE(H_rtcfSub) { p->StkSubtractReversePop(2); p->Exchange(1); }
// Subtracting a complex number from a real one also negates the imaginary part.
ZT_HUGE(H_rtfcSub) { p->StkSubtractReversePop(1); p->Exchange(1); p->Invert(); p->Exchange(1); }
ZT_HUGE(H_rtcfSubRev) { p->StkSubtractPop(2); p->Invert(); p->Exchange(1); }
ZT_HUGE(H_rtfcSubRev) { p->StkSubtractPop(1); }
// One reciprocal of the real divisor scales both parts.
ZT_HUGE(H_rtcfDiv) { p->Exchange(2); p->Recip(); p->StkMultiply(1); p->StkMultiplyPop(2); p->Exchange(1); }
ZT_HUGE(H_rtfcDivRev) { p->Recip(); p->StkMultiply(2); p->StkMultiplyPop(1); }

// Colours: the float leaves the processor through the 80-bit value, rounded to single.
ZT_MSABI void H_rtcolMul(P p, const TFloatColor* a, TFloatColor* result) {
  const float f = PopSingle(*p);
  // The colour is copied before the result is written, so both pointers may name the same colour.
  // Alpha is scaled along with the other channels.
  const TFloatColor x = *a;
  *result = {x.R * f, x.G * f, x.B * f, x.A * f};
}

ZT_MSABI void H_rtcolDiv(P p, const TFloatColor* a, TFloatColor* result) {
  // The reciprocal is taken before the rounding to single, then multiplied into all four channels.
  const float f = static_cast<float>(1.0L / p->GetFloat());
  p->Pop();
  const TFloatColor x = *a;
  *result = {x.R * f, x.G * f, x.B * f, x.A * f};
}

ZT_MSABI void H_rtcolRGB(P p, TFloatColor* result) {
  // The declarators are evaluated from left to right, so red is the top entry and blue the
  // deepest.
  const float r = PopSingle(*p), g = PopSingle(*p), b = PopSingle(*p);
  *result = {r, g, b, 1.0f};
}

ZT_MSABI void H_rtcolRGBA(P p, TFloatColor* result) {
  const float r = PopSingle(*p), g = PopSingle(*p), b = PopSingle(*p), alpha = PopSingle(*p);
  *result = {r, g, b, alpha};
}

// Alpha lies below the three HSL values and is popped only on request; otherwise the alpha passed
// in is used.
void HSLToColor(THugeProcessor& p, float alpha, bool popAlpha, TFloatColor* result) {
  const float h = PopSingle(p), s = PopSingle(p), l = PopSingle(p);
  if (popAlpha) alpha = PopSingle(p);
  float r, g, b;
  FloatHSLToRGB(h, s, l, r, g, b);
  *result = {r, g, b, alpha};
}

ZT_MSABI void H_rtcolHSL(P p, TFloatColor* result) { HSLToColor(*p, 1.0f, false, result); }
// The 0 is overwritten by the popped alpha.
ZT_MSABI void H_rtcolHSLA(P p, TFloatColor* result) { HSLToColor(*p, 0.0f, true, result); }
ZT_MSABI void H_rtcolRed(P p, const TFloatColor* a) { p->LoadFloat(a->R); }
ZT_MSABI void H_rtcolGreen(P p, const TFloatColor* a) { p->LoadFloat(a->G); }
ZT_MSABI void H_rtcolBlue(P p, const TFloatColor* a) { p->LoadFloat(a->B); }
ZT_MSABI void H_rtcolAlpha(P p, const TFloatColor* a) { p->LoadFloat(a->A); }
ZT_MSABI void H_rtcolHue(P p, const TFloatColor* a) { p->LoadFloat(FloatRGBToHue(a->R, a->G, a->B)); }

ZT_MSABI void H_rtcolSat(P p, const TFloatColor* a) {
  float s, l;
  FloatRGBToSatLum(a->R, a->G, a->B, s, l);
  p->LoadFloat(s);
}

ZT_MSABI void H_rtcolLum(P p, const TFloatColor* a) {
  float s, l;
  FloatRGBToSatLum(a->R, a->G, a->B, s, l);
  p->LoadFloat(l);
}

ZT_MSABI void H_rtcolBlend(P p, const TFloatColor* a, const TFloatColor* b, TFloatColor* result) {
  // The weight is not clamped: 0 gives a, 1 gives b, and values outside that range extrapolate.
  const double t = PopSingle(*p), u = 1 - t;
  const TFloatColor x = *a, y = *b;
  *result = {static_cast<float>(x.R * u + y.R * t), static_cast<float>(x.G * u + y.G * t),
             static_cast<float>(x.B * u + y.B * t), static_cast<float>(x.A * u + y.A * t)};
}

ZT_MSABI void H_rtcolCompose(P p, const TFloatColor* a, const TFloatColor* b, TFloatColor* result) {
  const TFloatColor x = *a, y = *b;
  // The popped opacity scales the second colour's alpha, which gives its coverage over the first.
  const double share = static_cast<float>(p->GetFloat() * y.A);
  p->Pop();
  // Combined coverage of the two layers. With x.A = 0.5 and share = 0.5 it is 0.75, so the second
  // colour weighs 0.5 / 0.75 = 2/3 and the first 1/3.
  const double alpha = x.A + share - x.A * share;
  // When the combined alpha is 0, the weight is 0, which avoids a division by zero and keeps the
  // first colour's channels.
  const double w = alpha > 0 ? share / alpha : 0, u = 1 - w;
  *result = {static_cast<float>(x.R * u + y.R * w), static_cast<float>(x.G * u + y.G * w),
             static_cast<float>(x.B * u + y.B * w), static_cast<float>(alpha)};
}

// The zero imaginary part has to end up below the real value, so a number already on the stack
// needs the exchange.
ZT_HUGE(H_rtxFloatToComplex) { p->LoadZero(); p->Exchange(1); }
ZT_MSABI void H_rtxIntToComplex(P p, std::int32_t n) { p->LoadZero(); p->LoadInt(n); }
ZT_MSABI void H_rtxIntToFloat(P p, std::int32_t n) { p->LoadInt(n); }
// Just the lowest bit counts, so each odd value loads as 1.
ZT_MSABI void H_rtxBoolToComplex(P p, std::int32_t b) { p->LoadZero(); p->LoadInt(b & 1); }
ZT_MSABI void H_rtxBoolToFloat(P p, std::int32_t b) { p->LoadInt(b & 1); }

#undef ZT_HUGE

template <typename F>
const void* CodeOf(F* function) {
  return reinterpret_cast<const void*>(function);
}

struct THugeCodeTable {
  // Entries the constructor does not set stay null.
  std::array<const void*, kRoutineCount> Code{};

  THugeCodeTable() {
    Code[rtReset] = CodeOf(&HugeRoutineReset);
    // Double and extended printing share one routine, as both read the same kind of stack value.
    Code[rtPrintDoubleComplex] = Code[rtPrintExtendedComplex] = CodeOf(&HugePrintComplex);
    Code[rtPrintDoubleFloat] = Code[rtPrintExtendedFloat] = CodeOf(&HugePrintFloat);
    Code[rtcolInsideGradient] = zt_HugeInsideGradient;
    Code[rtcolOutsideGradient] = zt_HugeOutsideGradient;
// Pastes H_ before the routine number's name, so each H_ function must be named after its TRoutine
// value.
#define ZT_REGISTER(name) Code[name] = CodeOf(&H_##name);
    ZT_REGISTER(rtcAdd) ZT_REGISTER(rtcSub) ZT_REGISTER(rtcSubRev) ZT_REGISTER(rtcMul) ZT_REGISTER(rtcDiv)
    ZT_REGISTER(rtcDivRev) ZT_REGISTER(rtcPower) ZT_REGISTER(rtcPowerRev) ZT_REGISTER(rtcNegate) ZT_REGISTER(rtcSin)
    ZT_REGISTER(rtcArcSin) ZT_REGISTER(rtcSinHyp) ZT_REGISTER(rtcArcSinHyp) ZT_REGISTER(rtcCos) ZT_REGISTER(rtcArcCos)
    ZT_REGISTER(rtcCosHyp) ZT_REGISTER(rtcArcCosHyp) ZT_REGISTER(rtcTan) ZT_REGISTER(rtcArcTan)
    ZT_REGISTER(rtcTanHyp) ZT_REGISTER(rtcArcTanHyp) ZT_REGISTER(rtcCoTan) ZT_REGISTER(rtcCoTanHyp)
    ZT_REGISTER(rtcSqr) ZT_REGISTER(rtcMul2) ZT_REGISTER(rtcMul_i) ZT_REGISTER(rtcMul_mi) ZT_REGISTER(rtcPow3)
    ZT_REGISTER(rtcPow4) ZT_REGISTER(rtcSqrt) ZT_REGISTER(rtcLog) ZT_REGISTER(rtcExp) ZT_REGISTER(rtcAbs)
    ZT_REGISTER(rtcCAbs) ZT_REGISTER(rtcCAbs_User) ZT_REGISTER(rtcSqrMod) ZT_REGISTER(rtcRecip) ZT_REGISTER(rtcConj)
    ZT_REGISTER(rtcReal) ZT_REGISTER(rtcImag) ZT_REGISTER(rtcFlip) ZT_REGISTER(rtcZero) ZT_REGISTER(rtcFloor)
    ZT_REGISTER(rtcCeil) ZT_REGISTER(rtcTrunc) ZT_REGISTER(rtcRound) ZT_REGISTER(rtcArcTan2) ZT_REGISTER(rtcCompare)
    ZT_REGISTER(rtfAdd) ZT_REGISTER(rtfSub) ZT_REGISTER(rtfSubRev) ZT_REGISTER(rtfMul) ZT_REGISTER(rtfDiv)
    ZT_REGISTER(rtfDivRev) ZT_REGISTER(rtfMod) ZT_REGISTER(rtfModRev) ZT_REGISTER(rtfPower) ZT_REGISTER(rtfPowerRev)
    ZT_REGISTER(rtfNegate) ZT_REGISTER(rtfSin) ZT_REGISTER(rtfArcSin) ZT_REGISTER(rtfSinHyp)
    ZT_REGISTER(rtfArcSinHyp) ZT_REGISTER(rtfCos) ZT_REGISTER(rtfArcCos) ZT_REGISTER(rtfCosHyp)
    ZT_REGISTER(rtfArcCosHyp) ZT_REGISTER(rtfTan) ZT_REGISTER(rtfArcTan) ZT_REGISTER(rtfTanHyp)
    ZT_REGISTER(rtfArcTanHyp) ZT_REGISTER(rtfCoTan) ZT_REGISTER(rtfCoTanHyp) ZT_REGISTER(rtfSqr)
    ZT_REGISTER(rtfMul2) ZT_REGISTER(rtfMul_i) ZT_REGISTER(rtfMul_mi) ZT_REGISTER(rtfPow3) ZT_REGISTER(rtfPow4)
    ZT_REGISTER(rtfSqrt) ZT_REGISTER(rtfLog) ZT_REGISTER(rtfExp) ZT_REGISTER(rtfAbs) ZT_REGISTER(rtfRecip)
    ZT_REGISTER(rtfFloor) ZT_REGISTER(rtfCeil) ZT_REGISTER(rtfRound) ZT_REGISTER(rtfTrunc) ZT_REGISTER(rtfCompare)
    ZT_REGISTER(rtfCompareRev) ZT_REGISTER(rtfIsInf) ZT_REGISTER(rtfIsNaN)
    ZT_REGISTER(rtcfMul) ZT_REGISTER(rtfcMul) ZT_REGISTER(rtcfAdd) ZT_REGISTER(rtfcAdd) ZT_REGISTER(rtcfSub)
    ZT_REGISTER(rtfcSub) ZT_REGISTER(rtcfSubRev) ZT_REGISTER(rtfcSubRev) ZT_REGISTER(rtcfDiv) ZT_REGISTER(rtfcDivRev)
    ZT_REGISTER(rtcolMul) ZT_REGISTER(rtcolDiv) ZT_REGISTER(rtcolRGB) ZT_REGISTER(rtcolRGBA) ZT_REGISTER(rtcolHSL)
    ZT_REGISTER(rtcolHSLA) ZT_REGISTER(rtcolRed) ZT_REGISTER(rtcolGreen) ZT_REGISTER(rtcolBlue)
    ZT_REGISTER(rtcolHue) ZT_REGISTER(rtcolSat) ZT_REGISTER(rtcolLum) ZT_REGISTER(rtcolAlpha)
    ZT_REGISTER(rtcolBlend) ZT_REGISTER(rtcolCompose)
    ZT_REGISTER(rtxFloatToComplex) ZT_REGISTER(rtxIntToComplex) ZT_REGISTER(rtxIntToFloat)
    ZT_REGISTER(rtxBoolToComplex) ZT_REGISTER(rtxBoolToFloat)
#undef ZT_REGISTER
  }
};

}  // namespace

// The gradient entries land here with the record that r14 held.
extern "C" ZT_MSABI void zt_HugeGradientColor(PCommonFractalVars fv, THugeProcessor* p, TFloatColor* result,
                                              std::int32_t inside) {
  // The index is popped before the mapper is called, so the processor's stack is already clear of
  // it.
  const float index = PopSingle(*p);
  // A nonzero inside selects the inside mapper. The chosen pointer must be set in the record by
  // then.
  auto* mapper = static_cast<IGradientMapper*>(inside ? fv->InsideMapper : fv->OutsideMapper);
  *result = mapper->IndexToColor(index);
}

const void* HugeRoutineCode(TRoutine routine) {
  // Built once, on the first call, and constant afterwards. The routine number indexes it
  // unchecked and must be below kRoutineCount.
  static const THugeCodeTable table;
  return table.Code[routine];
}

}  // namespace zt
