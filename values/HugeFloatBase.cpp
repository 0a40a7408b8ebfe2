/*
 * Stores an arbitrary-precision binary float as 32-bit limbs, least significant first, with a limb
 * exponent, a sign and a finite, infinite or NaN flag. The top limb is the integer part at
 * exponent 0, and a finite value counts as zero when that limb is 0, so the arithmetic brings a
 * non-zero limb back to the top after each step. Two movers shift the limb string and
 * CarryOutOfTop takes in one more limb above it; the small-integer operations build on them. Limbs
 * are also handled in 64-bit pairs, so the limb count has to be even.
 */
#include "values/HugeFloat.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <random>

#include "values/HugeConsts.h"
#include "values/HugeLimbs.h"

namespace zt {

// GetFloat and SetFloat take the type apart byte by byte: 64 bits of significand, then 16 bits of
// sign and exponent.
static_assert(std::numeric_limits<long double>::digits == 64, "long double must be the 80-bit extended type");

namespace {

// Decimal digits per limb: 32 log10 2.
constexpr double DecimalsPerLimb = 9.63295986125;
constexpr int ExtendedBias = 16383;
constexpr int ExtendedMaxExponent = 0x7FFF;  // also the mask of the exponent bits
constexpr std::uint16_t ExtendedSignBit = 0x8000;
// Biased extended exponent of a value whose top limb is 1 at limb exponent 0, less the leading zeros.
constexpr int ExtendedExponentBase = ExtendedBias + 31;
// The extended format stores its leading 1 explicitly, so a normal number has this bit set.
constexpr std::uint64_t ExtendedIntegerBit = 0x8000000000000000ull;
constexpr int RandomHalfRange = 65534;

std::int32_t Saturate(std::int64_t value) {
  return std::int32_t(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

std::int32_t Saturated(bool isSigned) { return isSigned ? INT32_MIN : INT32_MAX; }

}  // namespace

// One extra limb covers the division's cut-off fraction and another is a guard; the sum is then
// rounded up to even. For 30 decimals: 30 / 9.63 = 3.1, cut to 3, plus 2 is 5, made 6.
int HugeLimbCount(int numDecimals) {
  const int decimals = std::clamp(numDecimals, HugeMinDecimals, HugeMaxDecimals);
  int count = int(double(decimals) / DecimalsPerLimb) + 2;
  if (count % 2 != 0) ++count;
  return std::max(count, HugeMinLimbs);
}

THugeFloatBase::THugeFloatBase(int numDecimals)
    : FDecimals(std::clamp(numDecimals, HugeMinDecimals, HugeMaxDecimals)) {
  Allocate(HugeLimbCount(FDecimals));
  Reset();
}

THugeFloatBase::THugeFloatBase(int numDecimals, std::int32_t value) : THugeFloatBase(numDecimals) {
  AssignInt(value);
}

// Takes the limb count as given, so that a temporary matches its owner limb for limb even where
// the decimals alone would give another count. The count has to be even and at least 3, since the
// float conversions touch the top three limbs.
THugeFloatBase::THugeFloatBase(THugeSize size)
    : FDecimals(std::clamp(size.Decimals, HugeMinDecimals, HugeMaxDecimals)) {
  Allocate(size.Count);
  Reset();
}

// Copies the limbs into memory of its own, even when the source only shows the limbs of another
// value.
THugeFloatBase::THugeFloatBase(const THugeFloatBase& source)
    : FDecimals(source.FDecimals), FExponent(source.FExponent), FFlags(source.FFlags), FSigned(source.FSigned) {
  Allocate(source.FCount);
  std::memcpy(FDigits, source.FDigits, sizeof(THugeLimb) * FCount);
}

// Allocates nothing and sets no limbs; ShowTopOf has to point the object at a value before it is
// used.
THugeFloatBase::THugeFloatBase(TBorrowed, int numDecimals)
    : FDecimals(std::clamp(numDecimals, HugeMinDecimals, HugeMaxDecimals)) {}

THugeFloatBase::~THugeFloatBase() = default;

void THugeFloatBase::Allocate(int count) {
  FCount = count;
  FMemory = std::make_unique<THugeLimb[]>(count);
  FDigits = FMemory.get();
}

// Shares the source's upper limbs instead of copying them, so writes to limbs through this object
// change the source, which must outlive it. Exponent, flags and sign are copies, and changes to
// them do not flow back by themselves. An even count keeps the word pairs aligned with those of
// the source.
void THugeFloatBase::ShowTopOf(const THugeFloatBase& source, int count) {
  FDigits = source.FDigits + (source.FCount - count);
  FCount = count;
  FExponent = source.FExponent;
  FFlags = source.FFlags;
  FSigned = source.FSigned;
}

void THugeFloatBase::Reset() {
  FExponent = 0;
  FSigned = false;
  FFlags = hfFinite;
  SetZero();
}

// Multiplies the limb string by 2^(32 positions), filling with zeros and losing what leaves the
// top; the exponent is the caller's to adjust. Words are written from the top down because each
// one is read from a lower place that must not be overwritten yet.
void THugeFloatBase::MoveLimbsUp(int positions) {
  THugeWord* words = HugeWords(FDigits);
  const int m = FCount / 2;
  const int q = positions / 2;
  if (positions % 2 == 0) {
    for (int k = m - 1; k >= 0; --k) words[k] = k >= q ? std::uint64_t(words[k - q]) : 0;
    return;
  }
  // An odd distance splits words: moving by 3 gives q = 1, so word k joins the low half of word k
  // - 1 and the high half of word k - 2.
  for (int k = m - 1; k >= 0; --k) {
    const std::uint64_t high = k >= q ? words[k - q] << LimbBits : 0;
    const std::uint64_t low = k >= q + 1 ? words[k - q - 1] >> LimbBits : 0;
    words[k] = high | low;
  }
}

void THugeFloatBase::MoveLimbsDown(int positions) {
  THugeWord* words = HugeWords(FDigits);
  HugeForEachWordMovedDown(words, FCount / 2, positions, [words](int k, std::uint64_t word) { words[k] = word; });
}

// Makes the carry the new top limb by moving all others down one place, which drops the lowest,
// and raises the exponent. For example, all limbs FFFFFFFF plus one in the lowest leaves zeros and
// carry 1, which becomes top limb 1 at the next exponent. At the largest exponent the value turns
// infinite.
void THugeFloatBase::CarryOutOfTop(THugeLimb carry) {
  if (FExponent >= HugeMaxExponent) {
    SetInfinite();
    return;
  }
  MoveLimbsDown(1);
  THugeWord& top = HugeWords(FDigits)[FCount / 2 - 1];
  // The move leaves the high half of the top word free for the carry; the mask keeps the low half.
  top = (top & (~std::uint64_t(0) >> LimbBits)) | (std::uint64_t(carry) << LimbBits);
  ++FExponent;
}

// Aligns the two values at their top limbs: a shorter source gets zeros below, a longer one is cut
// without rounding. Only limbs are copied, not exponent, flags or sign.
void THugeFloatBase::AssignLimbs(const THugeFloatBase& value) {
  if (value.FCount < FCount) {
    const int below = FCount - value.FCount;
    std::memset(FDigits, 0, sizeof(THugeLimb) * below);
    std::memcpy(FDigits + below, value.FDigits, sizeof(THugeLimb) * value.FCount);
  } else {
    std::memcpy(FDigits, value.FDigits + (value.FCount - FCount), sizeof(THugeLimb) * FCount);
  }
}

void THugeFloatBase::AssignInt(std::int32_t value) {
  FExponent = 0;
  FFlags = hfFinite;
  FSigned = value < 0;
  std::memset(FDigits, 0, sizeof(THugeLimb) * (FCount - 1));
  // Negating in 64 bits keeps the magnitude of INT32_MIN, 2^31, which still fits the limb.
  Top() = THugeLimb(value < 0 ? -std::int64_t(value) : std::int64_t(value));
}

// The table lists the most significant limb first, the reverse of the storage order, and must hold
// at least FCount limbs. Shorter values take its leading part, cut without rounding.
void THugeFloatBase::AssignTable(const THugeLimb* table, int exponent) {
  FExponent = exponent;
  FFlags = hfFinite;
  FSigned = false;
  for (int k = 0; k < FCount; ++k) FDigits[FCount - 1 - k] = table[k];
}

void THugeFloatBase::AssignPi() { AssignTable(HugePiLimbs, 0); }
void THugeFloatBase::AssignE() { AssignTable(HugeELimbs, 0); }
void THugeFloatBase::AssignLog2E() { AssignTable(HugeLog2ELimbs, 0); }
// ln 2 is below one, so its top limb is the first fraction limb, at exponent -1; the other
// constants have a non-zero integer part.
void THugeFloatBase::AssignLogE2() { AssignTable(HugeLn2Limbs, -1); }

// Gives a positive value below one. Each thread has its own generator, so no locking is needed.
void THugeFloatBase::Randomize() {
  thread_local std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<THugeLimb> half(0, RandomHalfRange);
  FFlags = hfFinite;
  FSigned = false;
  FExponent = -1;
  for (int i = 0; i < FCount; ++i) {
    const THugeLimb a = half(generator);
    const THugeLimb b = half(generator);
    FDigits[i] = (a << 16) + b;
  }
  // A zero top limb would make the whole value read as zero.
  if (Top() == 0) Top() = 1;
}

// Compares the representation, not the number: limb counts must agree, and two zeros differ if
// their signs, exponents or lower limbs do. Compare is the numeric test.
bool THugeFloatBase::Equals(const THugeFloatBase& value) const {
  return FCount == value.FCount && FExponent == value.FExponent && FFlags == value.FFlags &&
         FSigned == value.FSigned && std::memcmp(FDigits, value.FDigits, sizeof(THugeLimb) * FCount) == 0;
}

// Cuts the value to 64 significant bits without rounding. Magnitudes too large for the type become
// infinite and those below its normal range become zero, so no denormals are produced.
long double THugeFloatBase::GetFloat() const {
  std::uint64_t significand = 0;
  int exponent = 0;
  bool isSigned = FSigned;
  if (FFlags == hfNaN) {
    significand = ~0ull;
    exponent = ExtendedMaxExponent;
    isSigned = false;
  } else if (FFlags == hfInfinite) {
    significand = ExtendedIntegerBit;
    exponent = ExtendedMaxExponent;
  } else if (Top() == 0) {
    return 0.0L;
  } else {
    const int z = __builtin_clz(Top());
    const unsigned __int128 window = (static_cast<unsigned __int128>(Top()) << 64) |
                                     (static_cast<unsigned __int128>(FDigits[FCount - 2]) << 32) |
                                     FDigits[FCount - 3];
    // The top limb starts at bit 64 of the window; shifting by 32 + z brings its leading 1 to bit
    // 127, and the upper 64 bits are the significand. For the value 1, z is 31 and the exponent is
    // 0 - 31 + 16383 + 31 = 16383, the bias itself.
    significand = std::uint64_t((window << (32 + z)) >> 64);
    exponent = 32 * FExponent - z + ExtendedExponentBase;
    if (exponent >= ExtendedMaxExponent) {
      exponent = ExtendedMaxExponent;
      significand = ExtendedIntegerBit;
    } else if (exponent <= 0) {
      exponent = 0;
      significand = 0;
    }
  }
  // Zeroed so that the padding bytes of the type are defined too.
  unsigned char bytes[sizeof(long double)] = {};
  const std::uint16_t signAndExponent = std::uint16_t(exponent | (isSigned ? ExtendedSignBit : 0));
  std::memcpy(bytes, &significand, sizeof significand);
  std::memcpy(bytes + sizeof significand, &signAndExponent, sizeof signAndExponent);
  long double result;
  std::memcpy(&result, bytes, sizeof result);
  return result;
}

// The 64 bits of the significand always fit the top three limbs, so the conversion is exact. An
// encoding with a non-zero exponent but no integer bit is refused with an exception.
void THugeFloatBase::SetFloat(long double value) {
  unsigned char bytes[sizeof(long double)];
  std::memcpy(bytes, &value, sizeof value);
  std::uint64_t significand;
  std::uint16_t signAndExponent;
  std::memcpy(&significand, bytes, sizeof significand);
  std::memcpy(&signAndExponent, bytes + sizeof significand, sizeof signAndExponent);
  FSigned = (signAndExponent & ExtendedSignBit) != 0;
  FFlags = hfFinite;
  const int biased = signAndExponent & ExtendedMaxExponent;
  int binaryExponent;
  if (biased == 0) {
    if (significand == 0) {
      FExponent = 0;
      SetZero();
      return;
    }
    // Denormals share the exponent of the smallest normal number; shifting brings the leading 1 to
    // the integer bit and lowers the exponent to match.
    binaryExponent = 1 - ExtendedBias;
    while ((significand & ExtendedIntegerBit) == 0) {
      significand <<= 1;
      --binaryExponent;
    }
  } else {
    if ((significand & ExtendedIntegerBit) == 0) throw EHugeError("Invalid floating point operation");
    if (biased == ExtendedMaxExponent) {
      // Only a bare integer bit means infinity; any further bit makes it a NaN. The limbs keep
      // their former content.
      FFlags = significand == ExtendedIntegerBit ? hfInfinite : hfNaN;
      return;
    }
    binaryExponent = biased - ExtendedBias;
  }
  // floor division and a non-negative remainder, so that the top bit lands at bit r of the top limb
  const int r = ((binaryExponent % 32) + 32) % 32;
  // For 0.5 the binary exponent is -1, so r is 31 and the limb exponent (-1 - 31) / 32 = -1. The
  // window is then 2^63 shifted by 32, giving top limb 2^31, which is 0.5 at that exponent.
  FExponent = (binaryExponent - r) / 32;
  const unsigned __int128 window = static_cast<unsigned __int128>(significand) << (r + 1);
  std::memset(FDigits, 0, sizeof(THugeLimb) * (FCount - 3));
  Top() = THugeLimb(window >> 64);
  FDigits[FCount - 2] = THugeLimb(window >> 32);
  FDigits[FCount - 3] = THugeLimb(window);
}

// The sign of the result gives the order and its size tells how far up the values differ: 1 means
// only the lowest compared limb differs, HugeFarApart that signs or exponents differ. The Newton
// loops use this as their measure of closeness. NaN, or two infinities of one sign, give
// HugeUnordered. With unequal counts the extra low limbs of the longer value are ignored.
std::int32_t THugeFloatBase::Compare(const THugeFloatBase& value) const {
  if (FFlags == hfNaN || value.FFlags == hfNaN) return HugeUnordered;
  if (FFlags == hfInfinite) {
    if (value.FFlags == hfInfinite && FSigned == value.FSigned) return HugeUnordered;
    return FSigned ? -HugeFarApart : HugeFarApart;
  }
  if (value.FFlags == hfInfinite) return value.FSigned ? HugeFarApart : -HugeFarApart;
  const bool thisZero = Top() == 0;
  const bool valueZero = value.Top() == 0;
  if (thisZero && valueZero) return 0;
  if (thisZero) return value.FSigned ? HugeFarApart : -HugeFarApart;
  if (valueZero || FSigned != value.FSigned) return FSigned ? -HugeFarApart : HugeFarApart;
  std::int32_t result = 0;
  if (FExponent != value.FExponent) {
    result = FExponent > value.FExponent ? HugeFarApart : -HugeFarApart;
  } else {
    const int m = std::min(FCount, value.FCount);
    const THugeLimb* a = FDigits + FCount - m;
    const THugeLimb* b = value.FDigits + value.FCount - m;
    for (int w = m / 2 - 1; w >= 0; --w) {
      const std::uint64_t wa = HugeWords(a)[w];
      const std::uint64_t wb = HugeWords(b)[w];
      if (wa == wb) continue;
      // k counts the equal limbs above the first difference. With m = 4, a difference in the
      // lowest limb alone has w = 0 and equal high halves, so k = 3 and the result is 1 or -1.
      const int k = m - 2 - 2 * w + ((wa >> 32) == (wb >> 32) ? 1 : 0);
      result = wa > wb ? m - k : k - m;
      break;
    }
  }
  // Both values have the same sign here, and for two negatives the larger magnitude is the smaller
  // number.
  return FSigned ? -result : result;
}

std::int32_t THugeFloatBase::CompareInt(std::int32_t value) const {
  return Compare(THugeFloatBase(FDecimals, value));
}

std::int32_t THugeFloatBase::CompareZero() const {
  if (FFlags == hfNaN) return HugeUnordered;
  if (FFlags == hfFinite && Top() == 0) return 0;
  return FSigned ? -1 : 1;
}

// Cuts toward zero. An exponent above 0 means at least 2^32, beyond the result type, so the value
// saturates by sign; NaN gives HugeUnordered.
std::int32_t THugeFloatBase::Trunc() const {
  if (FFlags == hfNaN) return HugeUnordered;
  if (FFlags == hfInfinite) return Saturated(FSigned);
  if (Top() == 0 || FExponent < 0) return 0;
  if (FExponent > 0) return Saturated(FSigned);
  const std::int64_t magnitude = Top();
  return Saturate(FSigned ? -magnitude : magnitude);
}

// Rounds halves away from zero, 2.5 to 3 and -2.5 to -3, judging by the first fraction limb alone.
// At exponent -1 that is the top limb; below that the value is under 2^-32 and gives 0.
std::int32_t THugeFloatBase::Round() const {
  if (FFlags == hfNaN) return HugeUnordered;
  if (FFlags == hfInfinite) return Saturated(FSigned);
  if (Top() == 0) return 0;
  if (FExponent > 0) return Saturated(FSigned);
  std::int64_t magnitude = 0;
  if (FExponent == -1) {
    magnitude = Top() >= HalfLimb ? 1 : 0;
  } else if (FExponent == 0) {
    magnitude = std::int64_t(Top()) + (FDigits[FCount - 2] >= HalfLimb ? 1 : 0);
  }
  return Saturate(FSigned ? -magnitude : magnitude);
}

// Gives the ceiling when up is set, else the floor: -1.5 becomes -1 going up and -2 going down.
std::int32_t THugeFloatBase::RoundToInteger(bool up) const {
  if (FFlags == hfNaN) return HugeUnordered;
  if (Top() == 0 && FFlags == hfFinite) return 0;
  if (FFlags == hfInfinite || FExponent > 0) return Saturated(FSigned);
  bool fraction = FExponent < 0;
  if (FExponent == 0)
    for (int i = 0; i < FCount - 1 && !fraction; ++i) fraction = FDigits[i] != 0;
  // A fraction moves the magnitude up when rounding away from zero: up for a positive value, down for a negative.
  const bool away = fraction && FSigned != up;
  const std::int64_t magnitude = (FExponent == 0 ? std::int64_t(Top()) : 0) + (away ? 1 : 0);
  return Saturate(FSigned ? -magnitude : magnitude);
}

// Keeps the sign. With four limbs 5, 7, 0, 9 from the top at exponent 1, the integer part is 5, 7;
// moving up by 2 leaves 0, 9, and one more move makes 9 the top limb at exponent -2.
void THugeFloatBase::Frac() {
  if (FFlags != hfFinite || Top() == 0 || FExponent < 0) return;
  if (FExponent >= FCount) {
    SetZero();
    return;
  }
  MoveLimbsUp(FExponent + 1);
  FExponent = -1;
  // The count stops one short of the full length, so a fraction of all zeros keeps a zero top limb
  // and reads as zero.
  int zeros = 0;
  while (zeros < FCount - 1 && FDigits[FCount - 1 - zeros] == 0) ++zeros;
  if (zeros > 0) {
    MoveLimbsUp(zeros);
    FExponent -= zeros;
  }
}

void THugeFloatBase::Truncate() {
  if (FFlags != hfFinite || Top() == 0) return;
  if (FExponent < 0) {
    SetZero();
    return;
  }
  // Index of the units limb; all limbs below it are fraction. At zero or less the value has no
  // fraction limbs.
  const int unit = FCount - 1 - FExponent;
  if (unit > 0) std::memset(FDigits, 0, sizeof(THugeLimb) * unit);
}

void THugeFloatBase::AddSmallInt(std::int32_t a) {
  if (a <= 0 || FFlags != hfFinite) return;
  if (Top() == 0) {
    // Only the top limb is known to be zero, so the lower ones are cleared before they count
    // again.
    std::memset(FDigits, 0, sizeof(THugeLimb) * (FCount - 1));
    Top() = THugeLimb(a);
    FExponent = 0;
    return;
  }
  if (FExponent < 0) {
    // The value is a pure fraction: moving it down to exponent 0 empties the top limb for the
    // integer, at the cost of the lowest limbs.
    MoveLimbsDown(-FExponent);
    Top() = THugeLimb(a);
    FExponent = 0;
    return;
  }
  const int unit = FCount - 1 - FExponent;
  // The units lie below the lowest limb, so the integer is too small to register.
  if (unit < 0) return;
  std::uint64_t carry = THugeLimb(a);
  for (int i = unit; i < FCount && carry != 0; ++i) {
    const std::uint64_t sum = std::uint64_t(FDigits[i]) + carry;
    FDigits[i] = THugeLimb(sum);
    carry = sum >> 32;
  }
  if (carry != 0) CarryOutOfTop(1);
}

void THugeFloatBase::MultiplySmallInt(std::int32_t a) {
  // The sign changes before the special cases, so that an infinity takes it as well.
  if (a < 0) FSigned = !FSigned;
  const THugeLimb factor = THugeLimb(a < 0 ? -std::int64_t(a) : std::int64_t(a));
  if (FFlags != hfFinite) {
    if (factor == 0) SetNaN();
    return;
  }
  if (Top() == 0) return;
  const THugeLimb carry = HugeMultiplyLimbs(FDigits, FCount, factor);
  if (carry != 0) CarryOutOfTop(carry);
}

// Divides the limbs in place. When the top limb is smaller than the divisor the quotient loses its
// top limb, and one move up restores it, since the divisor is at most 2^31.
void THugeFloatBase::DivideSmallInt(std::int32_t a) {
  if (a < 0) FSigned = !FSigned;
  const THugeLimb divisor = THugeLimb(a < 0 ? -std::int64_t(a) : std::int64_t(a));
  if (FFlags != hfFinite) return;
  if (divisor == 0) {
    SetInfinite();
    return;
  }
  if (Top() == 0) return;
  const THugeLimb remainder = HugeDivideLimbs(FDigits, FCount, divisor);
  if (Top() == 0) {
    if (FExponent <= HugeMinExponent) {
      SetZero();
      return;
    }
    MoveLimbsUp(1);
    // Continues the long division by one digit to fill the freed limb. For 1 / 3 the remainder is
    // 1 and the new limb is 2^32 / 3 = 55555555 hex, like the limbs above it.
    FDigits[0] = THugeLimb((std::uint64_t(remainder) << 32) / divisor);
    --FExponent;
  }
}

}  // namespace zt
