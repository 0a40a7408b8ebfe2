#include "values/HugeFloatOper.h"

#include <x86intrin.h>

#include <algorithm>
#include <cstring>

#include "values/HugeLimbs.h"

namespace zt {

namespace {

constexpr THugeLimb HalfLimb = 0x80000000u;
constexpr int NewtonMaxPasses = 31;
constexpr int NewtonStartLimbs = 4;
constexpr int LimbBits = 32;

std::uint64_t LoadWord(const THugeLimb* limbs) {
  std::uint64_t word;
  std::memcpy(&word, limbs, sizeof word);
  return word;
}

void StoreWord(THugeLimb* limbs, std::uint64_t word) { std::memcpy(limbs, &word, sizeof word); }

// r[k] := x[k] + y[k] + carry over count limbs (r may be x, or lie below x); returns the carry out.
unsigned char AddLimbs(THugeLimb* r, const THugeLimb* x, const THugeLimb* y, int count, unsigned char carry) {
  int k = 0;
  for (; k + 2 <= count; k += 2) {
    unsigned long long sum;
    carry = _addcarry_u64(carry, LoadWord(x + k), LoadWord(y + k), &sum);
    StoreWord(r + k, sum);
  }
  if (k < count) {
    const std::uint64_t sum = std::uint64_t(x[k]) + y[k] + carry;
    r[k] = THugeLimb(sum);
    carry = (unsigned char)(sum >> LimbBits);
  }
  return carry;
}

// r[k] := x[k] - y[k] - borrow over count limbs (r may be x, or lie below x); returns the borrow out.
unsigned char SubtractLimbs(THugeLimb* r, const THugeLimb* x, const THugeLimb* y, int count, unsigned char borrow) {
  int k = 0;
  for (; k + 2 <= count; k += 2) {
    unsigned long long difference;
    borrow = _subborrow_u64(borrow, LoadWord(x + k), LoadWord(y + k), &difference);
    StoreWord(r + k, difference);
  }
  if (k < count) {
    const std::uint64_t difference = std::uint64_t(x[k]) - y[k] - borrow;
    r[k] = THugeLimb(difference);
    borrow = (difference >> LimbBits) != 0 ? 1 : 0;
  }
  return borrow;
}

// Runs a carry (or borrow) up through limbs[from..count-1]; returns what leaves the top.
unsigned char PropagateCarry(THugeLimb* limbs, int from, int count, unsigned char carry) {
  for (int k = from; k < count && carry != 0; ++k) carry = ++limbs[k] == 0 ? 1 : 0;
  return carry;
}

unsigned char PropagateBorrow(THugeLimb* limbs, int from, int count, unsigned char borrow) {
  for (int k = from; k < count && borrow != 0; ++k) borrow = limbs[k]-- == 0 ? 1 : 0;
  return borrow;
}

}  // namespace

THugeFloatOper::THugeFloatOper(int numDecimals) : THugeFloatBase(numDecimals) {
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

THugeFloatOper::THugeFloatOper(const THugeFloatOper& source) : THugeFloatBase(source) {
  FOwnStorage = std::make_unique<THugeLimb[]>(2 * FCount);
  FStorage = FOwnStorage.get();
}

THugeFloatOper::THugeFloatOper(int numDecimals, THugeLimb* storage)
    : THugeFloatBase(numDecimals), FStorage(storage) {}

THugeFloatOper::~THugeFloatOper() = default;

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

void THugeFloatOper::Add(const THugeFloatBase& value) {
  WithMatchingCount(value, [this](const THugeFloatBase& v) {
    if (FSigned == v.Signed()) {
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

void THugeFloatOper::Subtract(const THugeFloatBase& value) {
  WithMatchingCount(value, [this](const THugeFloatBase& v) {
    if (FSigned != v.Signed()) {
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
    std::memcpy(FDigits, b, sizeof(THugeLimb) * n);
    FExponent = value.Exponent();
    return;
  }
  const int d = FExponent - value.Exponent();
  unsigned char carry;
  if (d >= 0) {
    if (d >= n) return;
    carry = d > 0 && b[d - 1] >= HalfLimb ? 1 : 0;
    carry = AddLimbs(FDigits, FDigits, b + d, n - d, carry);
    carry = PropagateCarry(FDigits, n - d, n, carry);
  } else {
    const int s = -d;
    FExponent = value.Exponent();
    if (s >= n) {
      std::memcpy(FDigits, b, sizeof(THugeLimb) * n);
      return;
    }
    carry = FDigits[s - 1] >= HalfLimb ? 1 : 0;
    carry = AddLimbs(FDigits, FDigits + s, b, n - s, carry);
    std::memcpy(FDigits + n - s, b + n - s, sizeof(THugeLimb) * s);
    carry = PropagateCarry(FDigits, n - s, n, carry);
  }
  if (carry != 0) {
    if (FExponent >= HugeMaxExponent) {
      SetInfinite();
      return;
    }
    MoveLimbsDown(1);
    Top() = 1;
    ++FExponent;
  }
}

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
    std::memcpy(FDigits, b, sizeof(THugeLimb) * n);
    FExponent = value.Exponent();
    FSigned = true;
    return;
  }
  int d = FExponent - value.Exponent();
  if (d == 0) {
    int w = n / 2 - 1;
    while (w >= 0 && HugeWords(FDigits)[w] == HugeWords(b)[w]) --w;
    if (w < 0) {
      SetZero();
      return;
    }
    if (HugeWords(FDigits)[w] > HugeWords(b)[w]) {
      SubtractLimbs(FDigits, FDigits, b, n, 0);
      NormalizeLimbs();
      return;
    }
  }
  if (d > 0) {
    if (d >= n) return;
    const unsigned char borrow = SubtractLimbs(FDigits, FDigits, b + d, n - d, 0);
    PropagateBorrow(FDigits, n - d, n, borrow);
  } else {
    const int s = -d;
    FExponent = value.Exponent();
    FSigned = true;
    if (s >= n) {
      std::memcpy(FDigits, b, sizeof(THugeLimb) * n);
      return;
    }
    const unsigned char borrow = SubtractLimbs(FDigits, b, FDigits + s, n - s, 0);
    std::memcpy(FDigits + n - s, b + n - s, sizeof(THugeLimb) * s);
    PropagateBorrow(FDigits, n - s, n, borrow);
  }
  NormalizeLimbs();
}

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
    std::uint64_t* product = reinterpret_cast<std::uint64_t*>(FStorage);
    HugeMultiplyWords(product, HugeWords(FDigits), HugeWords(v.Digits()), n / 2);
    const THugeLimb* limbs = FStorage;
    int from = n - 1;
    if (limbs[2 * n - 1] != 0) {
      from = n;
      ++e;
    }
    if (e > HugeMaxExponent) {
      SetInfinite();
      return;
    }
    if (e < HugeMinExponent) {
      SetZero();
      return;
    }
    std::memmove(FDigits, limbs + from, sizeof(THugeLimb) * n);
    FExponent = e;
  });
}

void THugeFloatOper::Square() {
  FSigned = false;
  const int n = FCount;
  std::uint64_t* product = reinterpret_cast<std::uint64_t*>(FStorage);
  HugeSquareWords(product, HugeWords(FDigits), n / 2);
  const THugeLimb* limbs = FStorage;
  int e = 2 * FExponent;
  int from = n - 1;
  if (limbs[2 * n - 1] != 0) {
    from = n;
    ++e;
  }
  std::memmove(FDigits, limbs + from, sizeof(THugeLimb) * n);
  if (e > HugeMaxExponent) {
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
    carry = word >> 63;
  }
  if (carry != 0) {
    if (FExponent >= HugeMaxExponent) {
      SetInfinite();
      return;
    }
    MoveLimbsDown(1);
    Top() = 1;
    ++FExponent;
  }
}

void THugeFloatOper::Half() {
  if (FFlags != hfFinite || Top() == 0) return;
  THugeWord* words = HugeWords(FDigits);
  const int m = FCount / 2;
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
  FExponent = 0;
  const long double start = 1.0L / GetFloat();
  FExponent = exponent;
  x->SetFloat(start);
  OffsetExponent(*x, -exponent);

  const int n = FCount;
  int p = NewtonStartLimbs;
  bool exact = false;
  {
    THugeView thisView(*this), xView(*x), yView(*y), twoView(*two);
    for (int pass = 0; pass < NewtonMaxPasses; ++pass) {
      p = std::min(p, n);
      thisView.Narrow(p);
      xView.Narrow(p);
      yView.Narrow(p);
      twoView.Narrow(p);
      const int c = p;
      p *= 2;
      y->Assign(*x);
      x->Multiply(*this);
      if (c == n && x->Compare(*one) == 0) {
        exact = true;
        break;
      }
      x->SubtractReverse(*two);
      x->Multiply(*y);
      // At full precision a step that gives back its own input would do so for every remaining pass.
      if (c == n && x->Equals(*y)) break;
    }
  }
  Assign(exact ? *y : *x);
}

void THugeFloatOper::Divide(const THugeFloatBase& value) {
  THugeTempHold t(*this, NewTemp());
  t->Assign(value);
  t->Recip();
  Multiply(*t);
}

void THugeFloatOper::DivideReverse(const THugeFloatBase& value) {
  if (&value == this) {
    AssignInt(1);
    return;
  }
  Recip();
  Multiply(value);
}

}  // namespace zt
