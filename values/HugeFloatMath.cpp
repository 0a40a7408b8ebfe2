/*
 * Computes shifts by bits, roots, trigonometric functions, logarithm and exponential in place on
 * the limb string. Sine, cosine and exponential shrink the argument and add up a series until its
 * terms drop below the lowest limb. Square root, arctangent and logarithm refine a double start by
 * Newton steps, and the last two call cosine, sine or exponential in every pass. Arcsine and
 * arccosine go through the square root and the two-argument arctangent. Signs are set aside first
 * and put back at the end where the function is odd.
 */
#include "values/HugeFloatMath.h"

#include <cmath>

#include "values/HugeLimbs.h"

namespace zt {

namespace {

constexpr int WordBits = 64;
// Successive Newton approximations this close (Compare's measure) end the iteration at full precision.
constexpr int SqrtCloseness = 1;
// Two successive values may still differ in their lowest two limbs.
constexpr int InverseCloseness = 2;

}  // namespace

THugeFloatMath::THugeFloatMath(int numDecimals) : THugeFloatOper(numDecimals) {}

THugeFloatMath::THugeFloatMath(int numDecimals, std::int32_t value) : THugeFloatOper(numDecimals, value) {}

THugeFloatMath::THugeFloatMath(THugeSize size) : THugeFloatOper(size) {}

// Sized by the limb count of this object, so a constant asked for by a narrowed value is narrow
// too. The caller gives it back through the matching release method.
THugeFloatBase* THugeFloatMath::NewThree() {
  auto* three = new THugeFloatBase(THugeSize{FDecimals, FCount});
  three->AssignInt(3);
  return three;
}

THugeFloatMath* THugeFloatMath::NewMathTemp() { return new THugeFloatMath(THugeSize{FDecimals, FCount}); }

void THugeFloatMath::ReleaseMathTemp(THugeFloatMath* value) { delete value; }

// Multiplies by 2^bits: whole limbs go into the exponent and the remaining 0 to 31 bits move the
// words. Results outside the exponent range become zero or infinite.
void THugeFloatMath::Shift(int bits) {
  if (FFlags != hfFinite || Top() == 0) return;
  THugeWord* words = HugeWords(FDigits);
  const int m = FCount / 2;
  std::int64_t exponent = FExponent;
  if (bits < 0) {
    const std::int64_t down = -std::int64_t(bits);
    exponent -= down / LimbBits;
    const int r = int(down % LimbBits);
    if (r > 0) {
      // Moving right is possible only while the top limb stays non-zero; the bits leaving the
      // bottom are dropped.
      if ((Top() >> r) != 0) {
        for (int w = 0; w < m - 1; ++w) words[w] = (words[w] >> r) | (words[w + 1] << (WordBits - r));
        words[m - 1] >>= r;
      } else {
        // Otherwise the words move left by 32 - r at an exponent one lower, which loses nothing.
        // For top limb 5 and r = 4, 5 << 28 one limb down is 5/16, and it fits because the limb
        // was below 2^r.
        const int s = LimbBits - r;
        for (int w = m - 1; w > 0; --w) words[w] = (words[w] << s) | (words[w - 1] >> (WordBits - s));
        words[0] <<= s;
        --exponent;
      }
    }
    if (exponent < HugeMinExponent) {
      SetZero();
      return;
    }
    FExponent = int(exponent);
    return;
  }
  exponent += bits / LimbBits;
  if (exponent > HugeMaxExponent) {
    SetInfinite();
    return;
  }
  FExponent = int(exponent);
  const int r = bits % LimbBits;
  // A shift by zero has to leave here, as the code below would shift a limb by its full width.
  if (r == 0) return;
  // Saved before the words move, since the top word loses these bits.
  const THugeLimb out = Top() >> (LimbBits - r);
  for (int w = m - 1; w > 0; --w) words[w] = (words[w] << r) | (words[w - 1] >> (WordBits - r));
  words[0] <<= r;
  if (out != 0) CarryOutOfTop(out);
}

// Iterates x := x (3 - a x^2) / 2 toward 1 / sqrt(a), which needs no division, and multiplies by a
// at the end.
void THugeFloatMath::Sqrt() {
  if (FFlags != hfFinite || Top() == 0) return;
  if (FSigned) {
    SetNaN();
    return;
  }
  THugeConstHold three(*this, NewThree());
  THugeTempHold x(*this, NewTemp());
  THugeTempHold y(*this, NewTemp());

  // The root of the value scaled by an even number of limbs, scaled back at the end: the iteration's squares of
  // 1/sqrt never leave the exponent range, whatever the value's size.
  const int exponent = FExponent;
  // Leaves -1, 0 or 1, so the double start cannot overflow. An exponent of -5 splits into -1 here
  // and -2 for the root, as 2 * -2 - 1 = -5.
  FExponent = exponent % 2;
  x->SetFloat(1.0 / std::sqrt(double(GetFloat())));
  // A zero makes the first comparison report the values as far apart.
  y->Reset();

  {
    THugeView thisView(*this), xView(*x), yView(*y), threeView(*three);
    RunNewton(FCount, {&thisView, &xView, &yView, &threeView}, [&](const TNewtonPass& pass) {
      // Taken before y is overwritten: it measures the change the preceding step made.
      const std::int32_t d = x->Compare(*y);
      y->Assign(*x);
      x->Square();
      x->Multiply(*this);
      x->SubtractReverse(*three);
      x->Multiply(*y);
      x->Half();
      return pass.Settled(d, SqrtCloseness);
    });
  }
  Multiply(*x);
  OffsetExponent(*this, exponent / 2);
}

bool THugeFloatMath::ReduceAngle(bool cosine, THugeFloatMath& t, THugeFloatMath& scratch) {
  bool flip = false;
  t.AssignPi();
  t.Double();
  // Angles of a full turn or more are divided by 2 pi, cut to the fraction and scaled back.
  if (Compare(t) >= 0) {
    scratch.Assign(t);
    scratch.Recip();
    Multiply(scratch);
    Frac();
    Multiply(t);
  }
  t.AssignPi();
  if (Compare(t) >= 0) {
    // Half a turn negates both functions.
    Subtract(t);
    flip = !flip;
  }
  scratch.Assign(t);
  scratch.Half();
  if (Compare(scratch) >= 0) {
    // Mirroring at pi / 2 keeps the sine and negates the cosine. An angle of 5 becomes 1.858 with
    // a flip, then 1.283; the sine is -0.959, while the cosine flips twice and is 0.284.
    SubtractReverse(t);
    if (cosine) flip = !flip;
  }
  return flip;
}

// Expects x^2 in this object, and in p and f the power and factorial of the last term already in
// s; n is the next factor. Sine enters with x, 1 and 2, so its first term is x^3 / (1 * 2 * 3). At
// least one term is added.
void THugeFloatMath::SumSeries(THugeFloatMath& s, THugeFloatMath& p, THugeFloatMath& f, THugeFloatMath& t, int n,
                               bool subtractFirst) {
  bool subtract = subtractFirst;
  do {
    p.Multiply(*this);
    f.MultiplySmallInt(n);
    f.MultiplySmallInt(n + 1);
    n += 2;
    t.Assign(f);
    t.Recip();
    t.Multiply(p);
    if (subtract) {
      s.Subtract(t);
    } else {
      s.Add(t);
    }
    subtract = !subtract;
  } while (!t.IsZero() && s.Flags() == hfFinite && t.Exponent() >= s.Exponent() - FCount);
}

void THugeFloatMath::Sin() {
  if (FFlags != hfFinite || Top() == 0) return;
  const bool negative = FSigned;
  FSigned = false;
  THugeMathHold s(*this, NewMathTemp());
  THugeMathHold p(*this, NewMathTemp());
  THugeMathHold f(*this, NewMathTemp());
  THugeMathHold t(*this, NewMathTemp());
  const bool flip = ReduceAngle(false, *t, *s);
  if (Top() == 0) return;
  // The first term and power need x itself, so both are copied before Square replaces it.
  s->Assign(*this);
  p->Assign(*this);
  Square();
  f->AssignInt(1);
  SumSeries(*s, *p, *f, *t, 2, true);
  Assign(*s);
  if (negative != flip) Invert();
}

void THugeFloatMath::Cos() {
  if (FFlags != hfFinite) return;
  if (Top() == 0) {
    AssignInt(1);
    return;
  }
  FSigned = false;
  THugeMathHold s(*this, NewMathTemp());
  THugeMathHold p(*this, NewMathTemp());
  THugeMathHold f(*this, NewMathTemp());
  THugeMathHold t(*this, NewMathTemp());
  const bool flip = ReduceAngle(true, *t, *s);
  if (Top() == 0) {
    AssignInt(flip ? -1 : 1);
    return;
  }
  Square();
  s->AssignInt(2);
  // Starts the sum with its first two terms, (2 - x^2) / 2 = 1 - x^2 / 2, leaving x^4 / 4! as the
  // first one for SumSeries.
  s->Subtract(*this);
  s->Half();
  p->Assign(*this);
  f->AssignInt(2);
  SumSeries(*s, *p, *f, *t, 3, false);
  Assign(*s);
  if (flip) Invert();
}

// Solves tan y = x by y := y - (sin y - x cos y) cos y, which avoids dividing by the cosine.
void THugeFloatMath::ArcTan() {
  if (FFlags != hfFinite || Top() == 0) return;
  const bool negative = FSigned;
  FSigned = false;
  THugeMathHold y(*this, NewMathTemp());
  THugeMathHold prev(*this, NewMathTemp());
  THugeMathHold c(*this, NewMathTemp());
  THugeMathHold s(*this, NewMathTemp());

  double start = double(GetFloat());
  const bool inverted = start > 1;
  if (inverted) {
    // Arguments above one go through arctan x = pi / 2 - arctan(1 / x), so the iteration works on
    // at most pi / 4.
    Recip();
    start = 1 / start;
  }
  y->SetFloat(std::atan(start));
  prev->Reset();
  {
    THugeView xView(*this), yView(*y), prevView(*prev), cView(*c), sView(*s);
    RunNewton(FCount, {&xView, &yView, &prevView, &cView, &sView}, [&](const TNewtonPass& pass) {
      const std::int32_t d = y->Compare(*prev);
      prev->Assign(*y);
      y->Cos();
      c->Assign(*y);
      y->Multiply(*this);
      s->Assign(*prev);
      s->Sin();
      y->SubtractReverse(*s);
      y->Multiply(*c);
      y->SubtractReverse(*prev);
      return pass.Settled(d, InverseCloseness);
    });
  }
  if (inverted) {
    s->AssignPi();
    s->Half();
    y->SubtractReverse(*s);
  }
  Assign(*y);
  if (negative) Invert();
}

void THugeFloatMath::ArcTan2(const THugeFloatBase& value) {
  switch (value.CompareZero()) {
    case -1: {
      // Read before Divide overwrites this value; it decides which way to turn by pi. For the
      // point (-1, 1) the arctangent is -pi / 4, and adding pi gives 3 pi / 4.
      const std::int32_t ySign = CompareZero();
      Divide(value);
      ArcTan();
      THugeMathHold pi(*this, NewMathTemp());
      pi->AssignPi();
      if (ySign == 1) {
        Add(*pi);
      } else {
        Subtract(*pi);
      }
      break;
    }
    case 0: {
      // On the vertical axis the angle is a quarter turn with the sign of this value.
      const bool isSigned = FSigned;
      AssignPi();
      Half();
      FSigned = isSigned;
      break;
    }
    case 1:
      Divide(value);
      ArcTan();
      break;
    default:
      // The angle of a point with an undefined coordinate is undefined.
      SetNaN();
      break;
  }
}

// Uses arctan2(x, sqrt(1 - x^2)). At 1 or -1 the root is zero and the angle a quarter turn; beyond
// that the root is NaN, and so is the result.
void THugeFloatMath::ArcSin() {
  THugeMathHold t(*this, NewMathTemp());
  THugeMathHold u(*this, NewMathTemp());
  t->Assign(*this);
  t->Square();
  u->AssignInt(1);
  u->Subtract(*t);
  u->Sqrt();
  ArcTan2(*u);
}

// The same with the arguments exchanged, so t keeps x while this object turns into the root. For
// -0.5 the negative second argument puts the angle at 2 pi / 3.
void THugeFloatMath::ArcCos() {
  THugeMathHold t(*this, NewMathTemp());
  THugeMathHold u(*this, NewMathTemp());
  t->Assign(*this);
  Square();
  u->AssignInt(1);
  SubtractReverse(*u);
  Sqrt();
  ArcTan2(*t);
}

// Solves e^y = x by y := y + x e^-y - 1. Zero gives minus infinity and is tested before the sign,
// as a zero may carry one.
void THugeFloatMath::Log() {
  if (FFlags == hfFinite && Top() == 0) {
    FFlags = hfInfinite;
    FSigned = true;
    return;
  }
  if (FFlags == hfNaN) return;
  if (FSigned) {
    SetNaN();
    return;
  }
  if (FFlags == hfInfinite) return;
  THugeConstHold one(*this, NewOne());
  THugeMathHold y(*this, NewMathTemp());
  THugeMathHold prev(*this, NewMathTemp());
  y->SetFloat(std::log(double(GetFloat())));
  prev->Reset();
  {
    THugeView thisView(*this), yView(*y), prevView(*prev), oneView(*one);
    RunNewton(FCount, {&thisView, &yView, &prevView, &oneView}, [&](const TNewtonPass& pass) {
      const std::int32_t d = y->Compare(*prev);
      prev->Assign(*y);
      y->Invert();
      y->Exp();
      y->Multiply(*this);
      y->Subtract(*one);
      y->Add(*prev);
      return pass.Settled(d, InverseCloseness);
    });
  }
  Assign(*y);
}

// Works on the magnitude and takes the reciprocal for a negative argument, so the series has only
// positive terms.
void THugeFloatMath::Exp() {
  if (FFlags != hfFinite) return;
  if (Top() == 0) {
    AssignInt(1);
    return;
  }
  const bool negative = FSigned;
  FSigned = false;
  THugeMathHold s(*this, NewMathTemp());
  THugeMathHold p(*this, NewMathTemp());
  THugeMathHold f(*this, NewMathTemp());
  THugeMathHold t(*this, NewMathTemp());
  // e^x = 2^k e^r with k the integer part of x log2 e and r = frac(x log2 e) ln 2 in [0, ln 2).
  t->AssignLog2E();
  Multiply(*t);
  // The integer part has to be read before Frac drops it. For x = 1 the product is 1.4427, so k =
  // 1 and r = 0.3069, and 2 * e^0.3069 = 2.718.
  const std::int32_t k = Trunc();
  Frac();
  t->AssignLogE2();
  Multiply(*t);
  s->AssignInt(1);
  s->Add(*this);
  p->Assign(*this);
  f->AssignInt(1);
  int n = 2;
  for (;;) {
    p->Multiply(*this);
    f->MultiplySmallInt(n);
    t->Assign(*f);
    t->Recip();
    t->Multiply(*p);
    s->Add(*t);
    if (t->IsZero() || s->Flags() != hfFinite) break;
    ++n;
    if (t->Exponent() < s->Exponent() - FCount) break;
  }
  Assign(*s);
  Shift(k);
  if (negative) Recip();
}

}  // namespace zt
