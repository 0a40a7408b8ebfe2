// The exact product kernels of the arbitrary-precision arithmetic: column-wise schoolbook products for short
// values and Karatsuba's method above a threshold, with the scratch space of one thread kept for its lifetime.

#include "values/HugeLimbs.h"

#include <cpuid.h>
#include <x86intrin.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>

namespace zt {

namespace {

using TLimbsWide = unsigned __int128;
using TLimbsWord = std::uint64_t;

// Below this many 64-bit words the schoolbook product is faster than a Karatsuba split.
constexpr int KaratsubaThreshold = 24;
// Each split level needs 4h words plus the level below, h being half the length: less than 4m in total.
constexpr int KaratsubaMaxWords = HugeMaxLimbs / 2 + 16;
constexpr int KaratsubaScratchWords = 4 * KaratsubaMaxWords + 128;

// The split products' scratch space, one per thread (a product never nests in another).
thread_local std::array<TLimbsWord, KaratsubaScratchWords> KaratsubaScratch;

// A 192-bit column accumulator.
struct TColumn {
  TLimbsWide Low = 0;
  TLimbsWord High = 0;

  void Add(TLimbsWide product) {
    Low += product;
    High += Low < product ? 1 : 0;
  }
  // Hands out the lowest word and moves the rest down one word.
  TLimbsWord Shift() {
    const TLimbsWord word = TLimbsWord(Low);
    Low = (Low >> 64) | (TLimbsWide(High) << 64);
    High = 0;
    return word;
  }
};

// The product's columns from word `from` up: r[k] := word from + k of the sum of a[i] b[j] B^(i + j) over
// i + j >= from (B = 2^64), for k up to 2m - 1 - from. From 0 this is the exact product; from m - 2 it leaves out
// less than m B^(m - 1), which reaches no kept bit unless word m - 1 lies within m of a carry (HugeCutProduct).
// TSize is int, or a std::integral_constant for the short lengths, whose loops the compiler then unrolls.
template <typename TSize>
void ColumnsOf(TLimbsWord* r, const TLimbsWord* a, const TLimbsWord* b, TSize size, int from) {
  const int m = size;
  TColumn column;
  for (int j = from; j < 2 * m - 1; ++j) {
    const int last = std::min(j, m - 1);
    for (int i = std::max(0, j - m + 1); i <= last; ++i) column.Add(TLimbsWide(a[i]) * b[j - i]);
    r[j - from] = column.Shift();
  }
  r[2 * m - 1 - from] = TLimbsWord(column.Low);
}

// The same for a square: each cross product once, doubled, plus the squares on the diagonal.
template <typename TSize>
void SquareColumnsOf(TLimbsWord* r, const TLimbsWord* a, TSize size, int from) {
  const int m = size;
  TColumn carry;
  for (int j = from; j < 2 * m - 1; ++j) {
    TColumn cross;
    const int last = std::min((j + 1) / 2 - 1, m - 1);
    for (int i = std::max(0, j - m + 1); i <= last; ++i) cross.Add(TLimbsWide(a[i]) * a[j - i]);
    cross.High = (cross.High << 1) | TLimbsWord(cross.Low >> 127);
    cross.Low <<= 1;
    if (j % 2 == 0) cross.Add(TLimbsWide(a[j / 2]) * a[j / 2]);
    cross.Add(carry.Low);
    cross.High += carry.High;
    r[j - from] = cross.Shift();
    carry = cross;
  }
  r[2 * m - 1 - from] = TLimbsWord(carry.Low);
}

template <int M>
using TFixed = std::integral_constant<int, M>;

// r[0..len-1] += a[0..len-1] x factor; returns the word carried out. Row by row with two carry chains (adox for
// the high words of the products, adcx for the sum), four products per pass; the loop control (jrcxz, lea) leaves
// both chains alone.
__attribute__((target("bmi2,adx"))) TLimbsWord AddMultipleOfRow(TLimbsWord* r, const TLimbsWord* a, long len, TLimbsWord factor) {
  TLimbsWord carry, lo, hi, lo2;
  long count = len & 3;
  const long passes = len >> 2;
  asm("xorl %k[carry], %k[carry]\n\t"
      "1:\n\t"
      "jrcxz 2f\n\t"
      "mulx (%[a]), %[lo], %[hi]\n\t"
      "adox %[carry], %[lo]\n\t"
      "adcx (%[r]), %[lo]\n\t"
      "movq %[lo], (%[r])\n\t"
      "movq %[hi], %[carry]\n\t"
      "leaq 8(%[a]), %[a]\n\t"
      "leaq 8(%[r]), %[r]\n\t"
      "leaq -1(%%rcx), %%rcx\n\t"
      "jmp 1b\n\t"
      "2:\n\t"
      "movq %[passes], %%rcx\n\t"
      "3:\n\t"
      "jrcxz 4f\n\t"
      "mulx (%[a]), %[lo], %[hi]\n\t"
      "adox %[carry], %[lo]\n\t"
      "adcx (%[r]), %[lo]\n\t"
      "movq %[lo], (%[r])\n\t"
      "mulx 8(%[a]), %[lo2], %[carry]\n\t"
      "adox %[hi], %[lo2]\n\t"
      "adcx 8(%[r]), %[lo2]\n\t"
      "movq %[lo2], 8(%[r])\n\t"
      "mulx 16(%[a]), %[lo], %[hi]\n\t"
      "adox %[carry], %[lo]\n\t"
      "adcx 16(%[r]), %[lo]\n\t"
      "movq %[lo], 16(%[r])\n\t"
      "mulx 24(%[a]), %[lo2], %[carry]\n\t"
      "adox %[hi], %[lo2]\n\t"
      "adcx 24(%[r]), %[lo2]\n\t"
      "movq %[lo2], 24(%[r])\n\t"
      "leaq 32(%[a]), %[a]\n\t"
      "leaq 32(%[r]), %[r]\n\t"
      "leaq -1(%%rcx), %%rcx\n\t"
      "jmp 3b\n\t"
      "4:\n\t"
      "movl $0, %k[lo]\n\t"
      "adox %[lo], %[carry]\n\t"
      "adcx %[lo], %[carry]\n\t"
      : [carry] "=&r"(carry), [lo] "=&r"(lo), [hi] "=&r"(hi), [lo2] "=&r"(lo2), [a] "+r"(a), [r] "+r"(r),
        "+c"(count)
      : "d"(factor), [passes] "r"(passes)
      : "cc", "memory");
  return carry;
}

// The columns of ColumnsOf, summed row by row: each row adds a x b[j] from column `from` on.
void RowsOf(TLimbsWord* r, const TLimbsWord* a, const TLimbsWord* b, int m, int from) {
  std::fill(r, r + 2 * m - from, 0);
  for (int j = 0; j < m; ++j) {
    const int i0 = std::max(0, from - j);
    r[j + m - from] = AddMultipleOfRow(r + i0 + j - from, a + i0, m - i0, b[j]);
  }
}

// Asked through cpuid (leaf 7, EBX): clang 14, which builds the fuzz targets, knows no "adx" for
// __builtin_cpu_supports.
bool DetectRowKernel() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return false;
  return (ebx & bit_BMI2) != 0 && (ebx & bit_ADX) != 0;
}

// Longer products take the row kernel where the processor has it; squares keep their columns, which halve the work.
const bool UseRowKernel = DetectRowKernel();

void PortableColumns(TLimbsWord* r, const TLimbsWord* a, const TLimbsWord* b, int m, int from) {
  if (a == b) {
    switch (m) {
      case 2: return SquareColumnsOf(r, a, TFixed<2>{}, from);
      case 3: return SquareColumnsOf(r, a, TFixed<3>{}, from);
      case 4: return SquareColumnsOf(r, a, TFixed<4>{}, from);
      case 5: return SquareColumnsOf(r, a, TFixed<5>{}, from);
      case 6: return SquareColumnsOf(r, a, TFixed<6>{}, from);
      case 8: return SquareColumnsOf(r, a, TFixed<8>{}, from);
      case 16: return SquareColumnsOf(r, a, TFixed<16>{}, from);
      default: return SquareColumnsOf(r, a, m, from);
    }
  }
  switch (m) {
    case 2: return ColumnsOf(r, a, b, TFixed<2>{}, from);
    case 3: return ColumnsOf(r, a, b, TFixed<3>{}, from);
    case 4: return ColumnsOf(r, a, b, TFixed<4>{}, from);
    case 5: return ColumnsOf(r, a, b, TFixed<5>{}, from);
    case 6: return ColumnsOf(r, a, b, TFixed<6>{}, from);
    case 8: return ColumnsOf(r, a, b, TFixed<8>{}, from);
    default: return ColumnsOf(r, a, b, m, from);
  }
}

// Up to this many words the unrolled columns are faster than the rows.
constexpr int RowKernelMinWords = 9;

void Columns(TLimbsWord* r, const TLimbsWord* a, const TLimbsWord* b, int m, int from) {
  if (UseRowKernel && a != b && m >= RowKernelMinWords) {
    RowsOf(r, a, b, m, from);
  } else {
    PortableColumns(r, a, b, m, from);
  }
}

unsigned char AddWords(TLimbsWord* r, const TLimbsWord* x, const TLimbsWord* y, int count, unsigned char carry = 0) {
  for (int i = 0; i < count; ++i) {
    unsigned long long sum;
    carry = _addcarry_u64(carry, x[i], y[i], &sum);
    r[i] = sum;
  }
  return carry;
}

unsigned char SubtractWords(TLimbsWord* r, const TLimbsWord* x, const TLimbsWord* y, int count) {
  unsigned char borrow = 0;
  for (int i = 0; i < count; ++i) {
    unsigned long long difference;
    borrow = _subborrow_u64(borrow, x[i], y[i], &difference);
    r[i] = difference;
  }
  return borrow;
}

// d := |x - y| with x of h words and y of l <= h words; returns whether y was the larger.
bool AbsoluteDifference(TLimbsWord* d, const TLimbsWord* x, const TLimbsWord* y, int h, int l) {
  int order = 0;
  for (int k = h - 1; k >= l && order == 0; --k) order = x[k] != 0 ? 1 : 0;
  for (int k = l - 1; k >= 0 && order == 0; --k) order = x[k] == y[k] ? 0 : (x[k] > y[k] ? 1 : -1);
  if (order < 0) {
    SubtractWords(d, y, x, l);  // the words of x above l are zero here
    std::fill(d + l, d + h, 0);
    return true;
  }
  unsigned char borrow = SubtractWords(d, x, y, l);
  for (int k = l; k < h; ++k) {
    unsigned long long difference;
    borrow = _subborrow_u64(borrow, x[k], 0, &difference);
    d[k] = difference;
  }
  return false;
}

void Basecase(TLimbsWord* r, const TLimbsWord* a, const TLimbsWord* b, int m) { Columns(r, a, b, m, 0); }

void Product(TLimbsWord* r, const TLimbsWord* a, const TLimbsWord* b, int m, TLimbsWord* scratch) {
  const bool square = a == b;
  if (m < KaratsubaThreshold) {
    Basecase(r, a, b, m);
    return;
  }
  // a = a1 B^h + a0 with a0 of h words: a1 b0 + a0 b1 = a0 b0 + a1 b1 - (a0 - a1)(b0 - b1).
  const int h = (m + 1) / 2;
  const int l = m - h;
  TLimbsWord* da = scratch;
  TLimbsWord* db = scratch + h;
  TLimbsWord* t = scratch + 2 * h;
  TLimbsWord* next = scratch + 4 * h;
  // The sign of (a0 - a1)(b0 - b1); a square of the difference is never negative.
  bool negative = AbsoluteDifference(da, a, a + h, h, l);
  negative = square ? false : negative != AbsoluteDifference(db, b, b + h, h, l);
  Product(t, da, square ? da : db, h, next);
  Product(r, a, b, h, next);
  Product(r + 2 * h, a + h, b + h, l, next);
  TLimbsWord* middle = next;
  std::copy(r, r + 2 * h, middle);
  unsigned char carry = AddWords(middle, middle, r + 2 * h, 2 * l);
  for (int i = 2 * l; i < 2 * h; ++i) {
    unsigned long long sum;
    carry = _addcarry_u64(carry, middle[i], 0, &sum);
    middle[i] = sum;
  }
  middle[2 * h] = carry;
  if (negative) {
    middle[2 * h] += AddWords(middle, middle, t, 2 * h);
  } else {
    middle[2 * h] -= SubtractWords(middle, middle, t, 2 * h);
  }
  const int span = std::min(2 * h + 1, 2 * m - h);
  carry = AddWords(r + h, r + h, middle, span);
  for (int i = h + span; i < 2 * m && carry; ++i) carry = ++r[i] == 0 ? 1 : 0;
}

// Words m - 1 .. 2m - 1 of a product cut to the n = 2m limbs of r: its top limbs when the product's top limb is
// non-zero, else one limb lower.
// Single words in and out through registers (as HugeCopyWords does), so that no read spans words just written.
bool CutWords(THugeLimb* r, const TLimbsWord* upper, int m) {
  THugeWord* words = HugeWords(r);
  const bool up = (upper[m] >> 32) != 0;
  if (up) {
    HugeCopyWords(words, upper + 1, m);
    return up;
  }
  TLimbsWord current = upper[0];
  for (int k = 0; k < m; ++k) {
    TLimbsWord next = upper[k + 1];
    asm("" : "+r"(next));
    words[k] = (current >> 32) | (next << 32);
    current = next;
  }
  return up;
}

// From this many words on the product leaves out its low columns.
constexpr int ShortProductMinWords = 4;

}  // namespace

bool HugeRowKernelAvailable() { return UseRowKernel; }

void HugeProductColumns(std::uint64_t* r, const THugeWord* a, const THugeWord* b, int m, int from) {
  PortableColumns(r, a, b, m, from);
}

void HugeProductRows(std::uint64_t* r, const THugeWord* a, const THugeWord* b, int m, int from) {
  RowsOf(r, a, b, m, from);
}

void HugeMultiplyWords(std::uint64_t* r, const THugeWord* a, const THugeWord* b, int m) {
  if (m < KaratsubaThreshold || m > KaratsubaMaxWords) {
    Basecase(r, a, b, m);
    return;
  }
  Product(r, a, b, m, KaratsubaScratch.data());
}

bool HugeCutProduct(THugeLimb* r, const THugeLimb* a, const THugeLimb* b, int n, THugeLimb* scratch) {
  const int m = n / 2;
  const TLimbsWord* wa = HugeWords(a);
  const TLimbsWord* wb = a == b ? wa : HugeWords(b);
  if (m >= KaratsubaThreshold) {
    auto* product = reinterpret_cast<TLimbsWord*>(scratch);
    HugeMultiplyWords(product, wa, wb, m);
    return CutWords(r, product + m - 1, m);
  }
  TLimbsWord product[2 * KaratsubaThreshold];
  if (m >= ShortProductMinWords) {
    // The columns from m - 2 up; the rest is less than m units of word m - 1, so the kept bits (from the upper half
    // of word m - 1 on) are exact unless the lower half lies within m + 1 of overflowing.
    Columns(product, wa, wb, m, m - 2);
    constexpr TLimbsWord LowHalf = 0xFFFFFFFFu;
    if ((product[1] & LowHalf) <= LowHalf - 1 - TLimbsWord(m)) return CutWords(r, product + 1, m);
  }
  Columns(product, wa, wb, m, 0);
  return CutWords(r, product + m - 1, m);
}

}  // namespace zt
