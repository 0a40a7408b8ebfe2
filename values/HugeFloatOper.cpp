/*
 * Adds, subtracts, multiplies and inverts limb strings in place, rounding or cutting to the fixed
 * limb count. Sums and differences first settle the signs, then work on magnitudes with the
 * smaller operand aligned by whole limbs. Products are formed in full in scratch storage and cut,
 * while division multiplies by a reciprocal found by Newton steps. Four-limb values take shorter
 * paths through one 128-bit integer. Operands of another limb count are first copied to this
 * object's count.
 */
#include "values/HugeFloatOper.h"

#include <x86intrin.h>

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "values/HugeLimbs.h"

namespace zt {

namespace {

using TWord = std::uint64_t;

// r := big + (small moved down s limbs) + carry over m words (r may be big or small); returns the carry out. All
// limb loops run over whole words: values are written 64 bits at a time and read back so, never in halves.
template <typename TSize>
unsigned char AddMovedDown(TWord* r, const TWord* big, const TWord* small, TSize m, int s, unsigned char carry) {
  // The carry links each word to the next higher one, so words have to come lowest first.
  HugeForEachWordMovedDown(small, m, s, [&](int k, TWord word) {
    unsigned long long sum;
    carry = _addcarry_u64(carry, big[k], word, &sum);
    r[k] = sum;
  });
  return carry;
}

// r := big - (small moved down s limbs) over m words, big being the larger (r may be big or small).
template <typename TSize>
void SubtractMovedDown(TWord* r, const TWord* big, const TWord* small, TSize m, int s) {
  // Since big is the larger operand, no borrow is left after the last word.
  unsigned char borrow = 0;
  HugeForEachWordMovedDown(small, m, s, [&](int k, TWord word) {
    unsigned long long difference;
    borrow = _subborrow_u64(borrow, big[k], word, &difference);
    r[k] = difference;
  });
}

// The word loops above for the counts deep zooms use most, unrolled.
template <typename TLoop>
void WithWordCount(int m, TLoop loop) {
  // An integral_constant makes the word count part of the loop's type, so the compiler knows the
  // number of passes; other counts run with a plain int.
  switch (m) {
    case 3: return loop(std::integral_constant<int, 3>{});
    case 4: return loop(std::integral_constant<int, 4>{});
    case 8: return loop(std::integral_constant<int, 8>{});
    case 16: return loop(std::integral_constant<int, 16>{});
    default: return loop(m);
  }
}

// 4-limb values (up to 19 decimals) are one 128-bit integer each: their paths run straight through.
using u128 = unsigned __int128;
constexpr int FourLimbs = 4;

// Copying through memcpy avoids alignment and aliasing rules; on x86 the lowest limb lands in the
// lowest bits.
u128 Load128(const THugeLimb* limbs) {
  u128 value;
  std::memcpy(&value, limbs, sizeof value);
  return value;
}

void Store128(THugeLimb* limbs, u128 value) { std::memcpy(limbs, &value, sizeof value); }

// The value must not be zero, as counting leading zeros of zero is undefined. A high half of 1 has
// 63 zero bits, which is one whole limb.
int LeadingZeroLimbs(u128 value) {
  const std::uint64_t high = std::uint64_t(value >> 64);
  const int bits = high != 0 ? __builtin_clzll(high) : 64 + __builtin_clzll(std::uint64_t(value));
  return bits / LimbBits;
}

// The exact 256-bit product of two 4-limb values cut to its top 4 limbs; returns whether the product's top limb
// is non-zero (the exponent grows by one), else the cut is taken one limb lower.
bool CutProductOfFour(THugeLimb* r, u128 a, u128 b) {
  const std::uint64_t a0 = std::uint64_t(a), a1 = std::uint64_t(a >> 64);
  const std::uint64_t b0 = std::uint64_t(b), b1 = std::uint64_t(b >> 64);
  const u128 p00 = u128(a0) * b0, p01 = u128(a0) * b1, p10 = u128(a1) * b0, p11 = u128(a1) * b1;
  // Adds three numbers below 2^64, so the 128-bit sum cannot overflow; its upper half carries into
  // the high part.
  const u128 middle = (p00 >> 64) + std::uint64_t(p01) + std::uint64_t(p10);
  const u128 high = p11 + (p01 >> 64) + (p10 >> 64) + (middle >> 64);
  if ((high >> 96) != 0) {
    Store128(r, high);
    return true;
  }
  // Two non-zero top limbs give a product of at least 2^192, so at most one limb on top is empty.
  // For 1 times 1 the high part is 2^64, and the shift makes it 2^96, again a top limb of 1.
  Store128(r, (high << 32) | (std::uint64_t(middle) >> 32));
  return false;
}

}  // namespace

THugeFloatOper::THugeFloatOper(int numDecimals) : THugeFloatBase(numDecimals) {
  // Scratch for the uncut product, which is twice as long as a factor.
  FOwnStorage = std::make_unique<THugeLimb[]>(2 * FCount);
  FStorage = FOwnStorage.get();
}

THugeFloatOper::THugeFloatOper(int numDecimals, std::int32_t value) : THugeFloatOper(numDecimals) {
  AssignInt(value);
}

THugeFloatOper::THugeFloatOper(THugeSize size) : THugeFloatBase(size) {
  FOwnStorage = std::make_unique<THugeLimb[]>(2 * FCount);
  FStorage = FOwnStorage.get();
}

// Only the value is copied; the scratch limbs belong to each object and are allocated anew.
THugeFloatOper::THugeFloatOper(const THugeFloatOper& source) : THugeFloatBase(source) {
  FOwnStorage = std::make_unique<THugeLimb[]>(2 * FCount);
  FStorage = FOwnStorage.get();
}

// Works on scratch limbs owned by the caller, which must hold twice the limb count and outlive
// this object.
THugeFloatOper::THugeFloatOper(int numDecimals, THugeLimb* storage)
    : THugeFloatBase(numDecimals), FStorage(storage) {}

THugeFloatOper::~THugeFloatOper() = default;

// Allocated on the heap here and deleted by ReleaseConst, so a class that replaces one of the two
// has to replace the other.
THugeFloatBase* THugeFloatOper::NewOne() {
  auto* one = new THugeFloatBase(THugeSize{FDecimals, FCount});
  one->AssignInt(1);
  return one;
}

THugeFloatBase* THugeFloatOper::NewTwo() {
  auto* two = new THugeFloatBase(THugeSize{FDecimals, FCount});
  two->AssignInt(2);
  return two;
}

THugeFloatOper* THugeFloatOper::NewTemp() { return new THugeFloatOper(THugeSize{FDecimals, FCount}); }

void THugeFloatOper::ReleaseConst(THugeFloatBase* value) { delete value; }

void THugeFloatOper::ReleaseTemp(THugeFloatOper* value) { delete value; }

// Hands the operand on unchanged if its limb count fits, else a copy at this object's count. The
// word loops rely on equal counts.
template <typename TOperation>
void THugeFloatOper::WithMatchingCount(const THugeFloatBase& value, TOperation operation) {
  if (value.Count() == FCount) {
    operation(value);
    return;
  }
  THugeFloatBase copy(THugeSize{FDecimals, FCount});
  copy.Assign(value);
  operation(copy);
}

void THugeFloatOper::Add(const THugeFloatBase& value) { AddSigned(value, false); }

void THugeFloatOper::Subtract(const THugeFloatBase& value) { AddSigned(value, true); }

// Equal effective signs add magnitudes, others subtract them. SubtractMagnitude marks a negative
// result by setting the sign, so a negative value is made positive first and the result negated:
// -5 + 3 becomes 5 - 3 = 2, then -2.
void THugeFloatOper::AddSigned(const THugeFloatBase& value, bool subtract) {
  WithMatchingCount(value, [this, subtract](const THugeFloatBase& v) {
    if ((FSigned == v.Signed()) != subtract) {
      AddMagnitude(v);
    } else if (FSigned) {
      FSigned = false;
      SubtractMagnitude(v);
      FSigned = !FSigned;
    } else {
      SubtractMagnitude(v);
    }
  });
}

// Sets this to value minus this. A negative value of this object turns the subtraction into |this|
// plus value; otherwise this minus value is computed and negated, or both magnitudes are added
// under a minus sign.
void THugeFloatOper::SubtractReverse(const THugeFloatBase& value) {
  WithMatchingCount(value, [this](const THugeFloatBase& v) {
    if (FSigned) {
      FSigned = false;
      if (v.Signed()) {
        SubtractMagnitude(v);
      } else {
        AddMagnitude(v);
      }
    } else if (!v.Signed()) {
      SubtractMagnitude(v);
      FSigned = !FSigned;
    } else {
      FSigned = true;
      AddMagnitude(v);
    }
  });
}

// Leaves the sign alone, because the callers have already made sure both operands pull the same
// way.
void THugeFloatOper::AddMagnitude(const THugeFloatBase& value) {
  if (FFlags != hfFinite) {
    if (value.IsNaN()) SetNaN();
    return;
  }
  if (value.Flags() != hfFinite) {
    FFlags = value.Flags();
    return;
  }
  if (value.TopDigit() == 0) return;
  const int n = FCount;
  const THugeLimb* b = value.Digits();
  if (Top() == 0) {
    CopyLimbs(FDigits, b, n);
    FExponent = value.Exponent();
    return;
  }
  const int d = FExponent - value.Exponent();
  if (n == FourLimbs) {
    AddMagnitudeOfFour(value, d);
    return;
  }
  // The operand with the smaller exponent is aligned to the other one, rounded on its highest dropped limb.
  const bool thisLarger = d >= 0;
  const int s = thisLarger ? d : -d;
  if (!thisLarger) FExponent = value.Exponent();
  // The smaller operand lies wholly below the lowest limb and leaves the sum unchanged.
  if (s >= n) {
    if (!thisLarger) CopyLimbs(FDigits, b, n);
    return;
  }
  TWord* r = HugeWords(FDigits);
  const TWord* big = thisLarger ? r : HugeWords(b);
  const TWord* small = thisLarger ? HugeWords(b) : r;
  const THugeLimb* smallLimbs = thisLarger ? b : FDigits;
  // Rounding enters as the first carry, so aligning, rounding and adding take one pass. With s = 2
  // limbs 0 and 1 drop out, and limb 1 decides.
  unsigned char carry = s > 0 && smallLimbs[s - 1] >= HalfLimb ? 1 : 0;
  WithWordCount(n / 2, [&](auto m) { carry = AddMovedDown(r, big, small, m, s, carry); });
  if (carry != 0) CarryOutOfTop(1);
}

// Expects a non-negative value here and sets the sign when the operand is larger. Infinity minus
// infinity is NaN.
void THugeFloatOper::SubtractMagnitude(const THugeFloatBase& value) {
  if (FFlags != hfFinite) {
    if (value.Flags() != hfFinite) SetNaN();
    return;
  }
  if (value.Flags() != hfFinite) {
    FFlags = value.Flags();
    FSigned = true;
    return;
  }
  if (value.TopDigit() == 0) return;
  const int n = FCount;
  const THugeLimb* b = value.Digits();
  if (Top() == 0) {
    CopyLimbs(FDigits, b, n);
    FExponent = value.Exponent();
    FSigned = true;
    return;
  }
  int d = FExponent - value.Exponent();
  if (n == FourLimbs) {
    SubtractMagnitudeOfFour(value, d);
    return;
  }
  bool thisLarger = d > 0;
  // At equal exponents the highest differing word tells which is larger; without one the
  // difference is zero.
  if (d == 0) {
    int w = n / 2 - 1;
    while (w >= 0 && HugeWords(FDigits)[w] == HugeWords(b)[w]) --w;
    if (w < 0) {
      SetZero();
      return;
    }
    thisLarger = HugeWords(FDigits)[w] > HugeWords(b)[w];
  }
  // The smaller magnitude is aligned to the larger one and its dropped limbs cut off.
  const int s = d >= 0 ? d : -d;
  if (!thisLarger) {
    FExponent = value.Exponent();
    FSigned = true;
  }
  if (s >= n) {
    if (!thisLarger) CopyLimbs(FDigits, b, n);
    return;
  }
  TWord* r = HugeWords(FDigits);
  const TWord* big = thisLarger ? r : HugeWords(b);
  const TWord* small = thisLarger ? HugeWords(b) : r;
  WithWordCount(n / 2, [&](auto m) { SubtractMovedDown(r, big, small, m, s); });
  // Close operands cancel leading limbs, which have to be moved out of the top.
  NormalizeLimbs();
}

void THugeFloatOper::AddMagnitudeOfFour(const THugeFloatBase& value, int d) {
  u128 larger = Load128(FDigits);
  u128 smaller = Load128(value.Digits());
  if (d < 0) {
    d = -d;
    std::swap(larger, smaller);
    FExponent = value.Exponent();
  }
  // Besides saving work, this keeps the shift below 128 bits, where it would be undefined.
  if (d >= FourLimbs) {
    Store128(FDigits, larger);
    return;
  }
  const int shift = LimbBits * d;
  const unsigned roundUp = d > 0 && THugeLimb(smaller >> (shift - LimbBits)) >= HalfLimb ? 1 : 0;
  const u128 aligned = d > 0 ? smaller >> shift : smaller;
  u128 sum = larger + aligned;
  // An unsigned sum smaller than an operand has wrapped. The rounding unit can wrap only a sum
  // that had not wrapped before, so at most one carry leaves the top.
  bool carry = sum < larger;
  sum += roundUp;
  carry = carry || (roundUp != 0 && sum == 0);
  if (carry) {
    if (FExponent >= HugeMaxExponent) {
      SetInfinite();
      return;
    }
    // The same step as CarryOutOfTop: one limb down, with the carry as the new top limb.
    sum = (sum >> LimbBits) | (u128(1) << (3 * LimbBits));
    ++FExponent;
  }
  Store128(FDigits, sum);
}

void THugeFloatOper::SubtractMagnitudeOfFour(const THugeFloatBase& value, int d) {
  const u128 a = Load128(FDigits);
  const u128 b = Load128(value.Digits());
  u128 difference;
  // The larger exponent wins, since both top limbs are non-zero; limbs decide only at equal
  // exponents.
  if (d > 0 || (d == 0 && a > b)) {
    if (d >= FourLimbs) return;
    difference = a - (d > 0 ? b >> (LimbBits * d) : b);
  } else if (d == 0 && a == b) {
    SetZero();
    return;
  } else {
    FExponent = value.Exponent();
    FSigned = true;
    if (-d >= FourLimbs) {
      Store128(FDigits, b);
      return;
    }
    difference = b - (d < 0 ? a >> (LimbBits * -d) : a);
  }
  // Never asked about zero, as equal operands have left above. For 2^32 - 1 the limbs 1, 0, 0, 0
  // less 0, 1, 0, 0 give 0, FFFFFFFF, 0, 0; one limb up makes FFFFFFFF the top at exponent 0.
  const int zeros = LeadingZeroLimbs(difference);
  if (zeros > 0) {
    if (FExponent - zeros < HugeMinExponent) {
      SetZero();
      return;
    }
    difference <<= LimbBits * zeros;
    FExponent -= zeros;
  }
  Store128(FDigits, difference);
}

// Restores a non-zero top limb after cancellation. An empty string, or an exponent that would pass
// the minimum, becomes zero.
void THugeFloatOper::NormalizeLimbs() {
  int zeros = 0;
  while (zeros < FCount && FDigits[FCount - 1 - zeros] == 0) ++zeros;
  if (zeros == 0) return;
  if (zeros == FCount || FExponent - zeros < HugeMinExponent) {
    SetZero();
    return;
  }
  MoveLimbsUp(zeros);
  FExponent -= zeros;
}

void THugeFloatOper::Multiply(const THugeFloatBase& value) {
  WithMatchingCount(value, [this](const THugeFloatBase& v) {
    if (v.Signed()) FSigned = !FSigned;
    if (FFlags == hfNaN) return;
    if (FFlags == hfInfinite) {
      if (v.IsNaN() || v.IsZero()) SetNaN();
      return;
    }
    if (v.Flags() != hfFinite) {
      // Zero times infinity has no value; any other finite factor gives infinity with the sign set
      // above.
      FFlags = v.IsNaN() || Top() == 0 ? hfNaN : hfInfinite;
      return;
    }
    if (Top() == 0) return;
    if (v.TopDigit() == 0) {
      SetZero();
      return;
    }
    const int n = FCount;
    int e = FExponent + v.Exponent();
    if (n > HugeMinLimbs) {
      // The product can only raise this sum by one, never lower it, so an overflow is certain
      // before the limbs are multiplied.
      if (e > HugeMaxExponent) {
        SetInfinite();
        return;
      }
      if (e < HugeMinExponent) {
        SetZero();
        return;
      }
    }
    // The running sum of the short product equals the exact product cut below its upper n + 2 limbs: every
    // column is complete before it is dropped. So the exact product is formed and cut.
    bool up;
    if (n == FourLimbs) {
      up = CutProductOfFour(FDigits, Load128(FDigits), Load128(v.Digits()));
    } else {
      up = HugeCutProduct(FDigits, FDigits, v.Digits(), n, FStorage);
    }
    // Top limbs below 2^32 multiply to one or two integer limbs; two raise the exponent. For
    // example, 2^31 times 4 is 2^33, top limb 2 at exponent 1.
    if (up) ++e;
    if (e > HugeMaxExponent) {
      SetInfinite();
    } else if (e < HugeMinExponent) {
      SetZero();
    } else {
      FExponent = e;
    }
  });
}

// Runs the product without testing for zero: in four limbs an empty top limb means a square below
// 2^192, and the cut then has an empty top limb too.
void THugeFloatOper::Square() {
  FSigned = false;
  const int n = FCount;
  bool up;
  if (n == FourLimbs) {
    const u128 a = Load128(FDigits);
    up = CutProductOfFour(FDigits, a, a);
  } else {
    up = HugeCutProduct(FDigits, FDigits, FDigits, n, FStorage);
  }
  const int e = 2 * FExponent + (up ? 1 : 0);
  if (e > HugeMaxExponent) {
    // The limbs and exponent of a NaN are multiplied along with the rest, and an overflow there
    // must not turn it into an infinity.
    if (FFlags != hfNaN) SetInfinite();
  } else if (e < HugeMinExponent) {
    SetZero();
  } else {
    FExponent = e;
  }
}

void THugeFloatOper::Double() {
  if (FFlags != hfFinite || Top() == 0) return;
  THugeWord* words = HugeWords(FDigits);
  std::uint64_t carry = 0;
  for (int w = 0; w < FCount / 2; ++w) {
    const std::uint64_t word = words[w];
    words[w] = (word << 1) | carry;
    // The bit leaving each word enters the next; the last one becomes a new top limb of 1.
    carry = word >> 63;
  }
  if (carry != 0) CarryOutOfTop(1);
}

void THugeFloatOper::Half() {
  if (FFlags != hfFinite || Top() == 0) return;
  THugeWord* words = HugeWords(FDigits);
  const int m = FCount / 2;
  // Halving a top limb of 1 would empty it. For the value 1 this gives 2^31 at exponent -1, which
  // is 0.5.
  if (Top() == 1) {
    // One bit down and one limb up: the whole limb string moves left by 31 bits, nothing is lost.
    if (FExponent - 1 < HugeMinExponent) {
      SetZero();
      return;
    }
    for (int w = m - 1; w > 0; --w) words[w] = (words[w] << 31) | (words[w - 1] >> 33);
    words[0] <<= 31;
    --FExponent;
    return;
  }
  for (int w = 0; w < m - 1; ++w) words[w] = (words[w] >> 1) | (words[w + 1] << 63);
  words[m - 1] >>= 1;
}

// Iterates x := x (2 - a x) toward 1 / a, starting from the 64 bits of a long double.
void THugeFloatOper::Recip() {
  if (FFlags == hfNaN) return;
  if (FFlags == hfInfinite) {
    FFlags = hfFinite;
    SetZero();
    return;
  }
  if (Top() == 0) {
    FFlags = hfInfinite;
    FSigned = false;
    return;
  }
  THugeConstHold one(*this, NewOne());
  THugeConstHold two(*this, NewTwo());
  THugeTempHold x(*this, NewTemp());
  THugeTempHold y(*this, NewTemp());

  const int exponent = FExponent;
  // With the exponent set aside the value lies between 1 and 2^32, so neither it nor its
  // reciprocal can leave the range of the long double. The exponent then returns negated: 4 at
  // exponent 5 starts as 0.25 moved down 5 limbs.
  FExponent = 0;
  const long double start = 1.0L / GetFloat();
  FExponent = exponent;
  x->SetFloat(start);
  OffsetExponent(*x, -exponent);

  bool exact = false;
  {
    THugeView thisView(*this), xView(*x), yView(*y), twoView(*two);
    RunNewton(FCount, {&thisView, &xView, &yView, &twoView}, [&](const TNewtonPass& pass) {
      y->Assign(*x);
      x->Multiply(*this);
      // The product equals one in every limb, so the approximation cannot improve. It is in y by
      // now, because x holds the product.
      if (pass.Full && x->Compare(*one) == 0) {
        exact = true;
        return true;
      }
      x->SubtractReverse(*two);
      x->Multiply(*y);
      // At full precision a step that gives back its own input would do so for every remaining pass.
      return pass.Full && x->Equals(*y);
    });
  }
  Assign(exact ? *y : *x);
}

// The divisor is copied before it is inverted, so it stays unchanged and may be this object
// itself.
void THugeFloatOper::Divide(const THugeFloatBase& value) {
  THugeTempHold t(*this, NewTemp());
  t->Assign(value);
  t->Recip();
  Multiply(*t);
}

void THugeFloatOper::DivideReverse(const THugeFloatBase& value) {
  // Recip would overwrite the numerator if both were the same object.
  if (&value == this) {
    AssignInt(1);
    return;
  }
  Recip();
  Multiply(value);
}

}  // namespace zt
