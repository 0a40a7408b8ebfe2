#pragma once
// Limb loops shared by the arbitrary-precision classes (internal to values/). Limbs are read and written as
// 64-bit words, two limbs at a time, wherever the count allows: limb counts are even and views move by even
// counts, so every value is a whole number of aligned words.

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <type_traits>

#include "values/HugeFloat.h"

namespace zt {

inline constexpr int LimbBits = 32;
inline constexpr THugeLimb HalfLimb = 0x80000000u;  // a limb of one half: rounding on a discarded limb
inline constexpr int NewtonMaxPasses = 31;
inline constexpr int NewtonStartLimbs = 4;

// One pass of a Newton iteration: its limb count, and whether it and the pass before ran at the full count.
struct TNewtonPass {
  int Count;
  bool Full;
  bool PreviousFull;

  // Whether two successive approximations this close (Compare's measure, taken at the start of the pass) show the
  // iteration settled: only a pass at the full count can tell, so the previous pass must have run at it too.
  bool Settled(std::int32_t closeness, int limit) const {
    return Full && PreviousFull && closeness >= -limit && closeness <= limit;
  }
};

// Runs Newton passes on narrowed views: the working precision doubles from NewtonStartLimbs per pass up to the
// full count, at most NewtonMaxPasses passes. step(pass) performs one pass and returns whether the iteration is done.
template <typename TStep>
void RunNewton(int fullCount, std::initializer_list<THugeView*> views, TStep step) {
  int p = NewtonStartLimbs;
  bool previousFull = false;
  for (int pass = 0; pass < NewtonMaxPasses; ++pass) {
    p = std::min(p, fullCount);
    for (THugeView* view : views) view->Narrow(p);
    const bool full = p == fullCount;
    if (step(TNewtonPass{p, full, previousFull})) break;
    previousFull = full;
    p *= 2;
  }
}

using THugeWord = std::uint64_t __attribute__((may_alias));

inline THugeWord* HugeWords(THugeLimb* limbs) { return reinterpret_cast<THugeWord*>(limbs); }
inline const THugeWord* HugeWords(const THugeLimb* limbs) { return reinterpret_cast<const THugeWord*>(limbs); }

// Hands the m words of `from` moved down by s limbs (s >= 0), zero-filled at the top, to sink(k, word) from the
// bottom up. Each word is read before any lower one is handed out, so the sink may write over `from`. M is an int
// or a std::integral_constant, whose loops the compiler unrolls.
template <typename TSize, typename TSink>
inline void HugeForEachWordMovedDown(const THugeWord* from, TSize m, int s, TSink sink) {
  const int q = s / 2;
  if (s % 2 == 0) {
    for (int k = 0; k < m; ++k) sink(k, k + q < m ? std::uint64_t(from[k + q]) : 0);
    return;
  }
  std::uint64_t current = q < m ? std::uint64_t(from[q]) : 0;
  for (int k = 0; k < m; ++k) {
    const std::uint64_t next = k + q + 1 < m ? std::uint64_t(from[k + q + 1]) : 0;
    sink(k, (current >> LimbBits) | (next << LimbBits));
    current = next;
  }
}

// limbs := limbs * factor over count limbs; returns the limb carried out of the top.
inline THugeLimb HugeMultiplyLimbs(THugeLimb* limbs, int count, THugeLimb factor) {
  std::uint64_t carry = 0;
  for (int i = 0; i < count; ++i) {
    const std::uint64_t product = std::uint64_t(limbs[i]) * factor + carry;
    limbs[i] = THugeLimb(product);
    carry = product >> 32;
  }
  return THugeLimb(carry);
}

// limbs := limbs / divisor from the top limb down; returns the remainder. Divisor is a template parameter where
// it is known (the decimal conversions), so that the compiler divides by multiplying.
template <typename TDivisor>
inline THugeLimb HugeDivideLimbsBy(THugeLimb* limbs, int count, TDivisor divisor) {
  std::uint64_t remainder = 0;
  for (int i = count - 1; i >= 0; --i) {
    const std::uint64_t current = (remainder << 32) | limbs[i];
    limbs[i] = THugeLimb(current / divisor);
    remainder = current % divisor;
  }
  return THugeLimb(remainder);
}

inline THugeLimb HugeDivideLimbs(THugeLimb* limbs, int count, THugeLimb divisor) {
  constexpr THugeLimb Ten = 10;
  if (divisor == Ten) return HugeDivideLimbsBy(limbs, count, std::integral_constant<std::uint64_t, Ten>{});
  return HugeDivideLimbsBy(limbs, count, std::uint64_t(divisor));
}

// The two kernels of the products below Karatsuba's sizes, for the tests: r := words from .. 2m - 1 of the sum of
// a[i] b[j] 2^(64 (i + j)) over i + j >= from. The column kernel runs anywhere; the row kernel needs BMI2 and ADX
// and is taken for products (not squares) where HugeRowKernelAvailable.
void HugeProductColumns(std::uint64_t* r, const THugeWord* a, const THugeWord* b, int m, int from);
void HugeProductRows(std::uint64_t* r, const THugeWord* a, const THugeWord* b, int m, int from);
bool HugeRowKernelAvailable();

// r[0..2m-1] := a[0..m-1] x b[0..m-1], exact (a square when a is b). Does not allocate.
void HugeMultiplyWords(std::uint64_t* r, const THugeWord* a, const THugeWord* b, int m);
// r := the exact product of the n-limb values a and b (a square when a is b) cut to its top n limbs; returns
// whether the product's top limb is non-zero, else the cut is taken one limb lower. r may be a or b; scratch holds
// 2n limbs for the longest products.
bool HugeCutProduct(THugeLimb* r, const THugeLimb* a, const THugeLimb* b, int n, THugeLimb* scratch);

}  // namespace zt
