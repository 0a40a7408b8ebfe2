// The text form of 80-bit numbers. The arithmetic is done in software with a 64-bit mantissa and an unlimited
// exponent, so the result depends neither on the caller's x87 control word nor on the exponent range: a denormal
// scales like any other number, and the result is rounded once into the 80-bit format at the end.

#include "foundation/ExtendedText.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace zt {

static_assert(std::numeric_limits<long double>::digits == 64, "long double must be the 80-bit extended format");

namespace {

using u128 = unsigned __int128;

constexpr int kExponentBias = 16383;
constexpr int kMaxBiasedExponent = 0x7FFF;
constexpr int kLowestBitExponent = -16445;      // weight of a denormal's lowest bit
constexpr int kScaledDigits = 18;               // digits of the integer a value is scaled to
constexpr std::uint64_t kTenTo17 = 100000000000000000ull;
constexpr std::uint64_t kTenTo18 = 1000000000000000000ull;
constexpr int kMaxTextExponent = 4999;          // larger exponents in a text count as this
// Beyond these powers of ten every non-zero mantissa (an integer of at least 1, at most the largest 80-bit value)
// overflows, or underflows to zero.
constexpr long kOverflowPower = 4933;
constexpr long kUnderflowPower = -9900;
constexpr std::size_t kPowerCacheSize = 256;  // powers of ten kept per thread
constexpr double kLog10Of2 = 0.30102999566398120;

// ---- A minimal unsigned big integer, enough for exact powers of five ----

class TBigUint {
 public:
  explicit TBigUint(std::uint32_t value) : FLimbs{value} {}

  static TBigUint PowerOfFive(long n) {
    constexpr std::uint32_t kFiveTo13 = 1220703125u;  // the largest power of five in 32 bits
    TBigUint r(1);
    for (; n >= 13; n -= 13) r.MulSmall(kFiveTo13);
    std::uint32_t rest = 1;
    for (; n > 0; --n) rest *= 5;
    r.MulSmall(rest);
    return r;
  }

  void MulSmall(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (auto& limb : FLimbs) {
      const std::uint64_t p = std::uint64_t{limb} * factor + carry;
      limb = static_cast<std::uint32_t>(p);
      carry = p >> 32;
    }
    if (carry != 0) FLimbs.push_back(static_cast<std::uint32_t>(carry));
  }

  long BitLength() const {
    return static_cast<long>(FLimbs.size() - 1) * 32 + (32 - __builtin_clz(FLimbs.back()));
  }

  bool Bit(long index) const {
    const auto limb = static_cast<std::size_t>(index / 32);
    return limb < FLimbs.size() && ((FLimbs[limb] >> (index % 32)) & 1) != 0;
  }

  bool AnyBitBelow(long index) const {
    const auto whole = static_cast<std::size_t>(index / 32);
    for (std::size_t i = 0; i < whole; ++i)
      if (FLimbs[i] != 0) return true;
    return index % 32 != 0 && (FLimbs[whole] & ((1u << (index % 32)) - 1)) != 0;
  }

  // The 64 bits below bit position top (exclusive).
  std::uint64_t BitsBelow(long top) const {
    std::uint64_t r = 0;
    for (long i = top - 1; i >= top - 64; --i) r = (r << 1) | (i >= 0 && Bit(i) ? 1 : 0);
    return r;
  }

  void ShiftLeftOne() {
    std::uint32_t carry = 0;
    for (auto& limb : FLimbs) {
      const std::uint32_t next = limb >> 31;
      limb = (limb << 1) | carry;
      carry = next;
    }
    if (carry != 0) FLimbs.push_back(carry);
  }

  bool AtLeast(const TBigUint& other) const {
    const std::size_t n = std::max(FLimbs.size(), other.FLimbs.size());
    for (std::size_t i = n; i-- > 0;) {
      const std::uint32_t a = i < FLimbs.size() ? FLimbs[i] : 0;
      const std::uint32_t b = i < other.FLimbs.size() ? other.FLimbs[i] : 0;
      if (a != b) return a > b;
    }
    return true;
  }

  void Subtract(const TBigUint& other) {
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < FLimbs.size(); ++i) {
      std::int64_t d = std::int64_t{FLimbs[i]} - (i < other.FLimbs.size() ? other.FLimbs[i] : 0) - borrow;
      borrow = d < 0 ? 1 : 0;
      FLimbs[i] = static_cast<std::uint32_t>(d + (borrow << 32));
    }
    while (FLimbs.size() > 1 && FLimbs.back() == 0) FLimbs.pop_back();
  }

  bool IsZero() const { return FLimbs.size() == 1 && FLimbs[0] == 0; }

  // 2^exponent as a big integer.
  static TBigUint PowerOfTwo(long exponent) {
    TBigUint r(0);
    r.FLimbs.assign(static_cast<std::size_t>(exponent / 32 + 1), 0);
    r.FLimbs.back() = 1u << (exponent % 32);
    return r;
  }

 private:
  std::vector<std::uint32_t> FLimbs;  // least significant first
};

// ---- Numbers with a 64-bit mantissa and an unlimited exponent: Mantissa * 2^Exponent ----

struct TWide {
  std::uint64_t Mantissa = 0;  // top bit set unless the number is zero
  long Exponent = 0;
};

// Rounds value * 2^exponent (plus a little more when sticky) to 64 bits, to nearest with ties to even.
TWide RoundToWide(u128 value, long exponent, bool sticky) {
  if (value == 0) return {};
  const int bits = 128 - (static_cast<std::uint64_t>(value >> 64) != 0
                              ? __builtin_clzll(static_cast<std::uint64_t>(value >> 64))
                              : 64 + __builtin_clzll(static_cast<std::uint64_t>(value)));
  if (bits <= 64) return {static_cast<std::uint64_t>(value << (64 - bits)), exponent - (64 - bits)};
  const int shift = bits - 64;
  u128 m = value >> shift;
  const u128 rest = value & ((u128{1} << shift) - 1);
  const u128 half = u128{1} << (shift - 1);
  if (rest > half || (rest == half && (sticky || (m & 1) != 0))) ++m;
  long e = exponent + shift;
  if (m >> 64 != 0) {
    m >>= 1;
    ++e;
  }
  return {static_cast<std::uint64_t>(m), e};
}

// 10^n rounded to 64 bits.
TWide PowerOfTen(long n) {
  const long magnitude = n < 0 ? -n : n;
  const TBigUint five = TBigUint::PowerOfFive(magnitude);
  const long length = five.BitLength();
  if (n >= 0) {
    if (length <= 64) return RoundToWide(five.BitsBelow(64), n, false);
    const u128 top = (u128{five.BitsBelow(length)} << 1) | (five.Bit(length - 65) ? 1 : 0);
    return RoundToWide(top, n + length - 65, five.AnyBitBelow(length - 65));
  }
  // 10^-m = 2^-m / 5^m: the quotient 2^(length + 64) / 5^m lies between 2^64 and 2^65.
  TBigUint rest = TBigUint::PowerOfTwo(length);
  rest.Subtract(five);
  u128 q = 1;
  for (int i = 0; i < 64; ++i) {
    rest.ShiftLeftOne();
    q <<= 1;
    if (rest.AtLeast(five)) {
      rest.Subtract(five);
      q |= 1;
    }
  }
  return RoundToWide(q, -magnitude - length - 64, !rest.IsZero());
}

// PowerOfTen through a small cache per thread (no locks), indexed by the exponent. Building a large power as a
// big integer takes tens of microseconds, and deep-zoom parameters repeat the same few large exponents.
TWide CachedPowerOfTen(long n) {
  struct TEntry {
    long N = std::numeric_limits<long>::min();
    TWide Power;
  };
  thread_local std::array<TEntry, kPowerCacheSize> cache;
  TEntry& entry = cache[static_cast<std::size_t>(n) % kPowerCacheSize];
  if (entry.N != n) entry = {n, PowerOfTen(n)};
  return entry.Power;
}

TWide Multiply(TWide a, TWide b) {
  return RoundToWide(u128{a.Mantissa} * b.Mantissa, a.Exponent + b.Exponent, false);
}

// ---- The 80-bit format ----

struct TExtendedBits {
  bool Negative;
  int BiasedExponent;
  std::uint64_t Mantissa;
};

TExtendedBits BitsOf(long double value) {
  unsigned char raw[10];
  std::memcpy(raw, &value, sizeof raw);
  TExtendedBits bits{};
  std::memcpy(&bits.Mantissa, raw, 8);
  const int top = raw[8] | (raw[9] << 8);
  bits.Negative = (top & 0x8000) != 0;
  bits.BiasedExponent = top & kMaxBiasedExponent;
  return bits;
}

long double ValueOf(bool negative, int biasedExponent, std::uint64_t mantissa) {
  long double value = 0;
  unsigned char raw[sizeof(long double)] = {};
  std::memcpy(raw, &mantissa, 8);
  const int top = biasedExponent | (negative ? 0x8000 : 0);
  raw[8] = static_cast<unsigned char>(top);
  raw[9] = static_cast<unsigned char>(top >> 8);
  std::memcpy(&value, raw, sizeof raw);
  return value;
}

// Rounds value * 2^exponent (plus a little more when sticky) once into the 80-bit format. False on overflow.
bool RoundToExtended(u128 value, long exponent, bool sticky, bool negative, long double& result) {
  if (value == 0) {
    result = ValueOf(negative, 0, 0);
    return true;
  }
  const TWide wide = RoundToWide(value, exponent, sticky);
  if (wide.Exponent >= kLowestBitExponent) {
    const long biased = wide.Exponent + 64 + kExponentBias - 1;
    if (biased >= kMaxBiasedExponent) return false;
    result = ValueOf(negative, static_cast<int>(biased), wide.Mantissa);
    return true;
  }
  // Below the normal range: the lowest bit is fixed, fewer mantissa bits remain. Round the exact value there.
  const long shift = kLowestBitExponent - exponent;
  u128 m = 0;
  if (shift <= 0) {
    m = value << -shift;
  } else if (shift < 128) {
    m = value >> shift;
    const u128 rest = value & ((u128{1} << shift) - 1);
    const u128 half = u128{1} << (shift - 1);
    if (rest > half || (rest == half && (sticky || (m & 1) != 0))) ++m;
  } else if (shift == 128 && (value >> 127) != 0 && ((value << 1) != 0 || sticky)) {
    m = 1;  // just above half of the smallest denormal
  }
  // A denormal that rounds up to 2^63 becomes the smallest normal number: the encoding carries on seamlessly.
  result = ValueOf(negative, (m >> 63) != 0 ? 1 : 0, static_cast<std::uint64_t>(m));
  return true;
}

// ---- Decimal digits ----

struct TDecimal {
  std::string Digits;  // without trailing zeros; empty for zero
  int Exponent = 0;    // value = 0.Digits * 10^Exponent
};

// Round(x * 10^(18 - e)) with one rounded power of ten and one rounded product, then to the nearest integer
// with ties to even. The result has fewer than 64 integer bits or is reported as UINT64_MAX.
std::uint64_t ScaledInteger(TWide x, int e) {
  const TWide scaled = Multiply(x, CachedPowerOfTen(kScaledDigits - e));
  if (scaled.Exponent >= 0) return UINT64_MAX;  // at least 2^63: far too many digits
  if (scaled.Exponent < -64) return 0;
  if (scaled.Exponent == -64) return scaled.Mantissa > (1ull << 63) ? 1 : 0;
  const int shift = static_cast<int>(-scaled.Exponent);
  std::uint64_t n = scaled.Mantissa >> shift;
  const std::uint64_t rest = scaled.Mantissa & ((std::uint64_t{1} << shift) - 1);
  const std::uint64_t half = std::uint64_t{1} << (shift - 1);
  if (rest > half || (rest == half && (n & 1) != 0)) ++n;
  return n;
}

// The value (mantissa * 2^exponent, mantissa normalised) scaled to an 18-digit integer, with the decimal
// exponent e such that 10^(e-1) <= x < 10^e.
TDecimal ScaleToDigits(TWide x) {
  // Estimate e from the binary exponent; the scaled integer tells whether the estimate was one off.
  const double log10x = (static_cast<double>(x.Exponent) + 63.0) * kLog10Of2 +
                        std::log10(static_cast<double>(x.Mantissa >> 11) / 9007199254740992.0 * 2.0);
  int e = static_cast<int>(std::floor(log10x)) + 1;
  for (;;) {
    std::uint64_t n = ScaledInteger(x, e);
    if (n == kTenTo17) {
      // Either x lies just below 10^(e-1) and rounded up to it, or the estimate was one too high and x has
      // 18 digits of its own one exponent lower: only that scaling tells.
      const std::uint64_t lower = ScaledInteger(x, e - 1);
      if (lower < kTenTo18) return {std::to_string(lower), e - 1};
    }
    if (n < kTenTo17) {
      --e;
    } else if (n > kTenTo18) {
      ++e;
    } else if (n == kTenTo18) {
      return {"1", e + 1};  // rounding carried into a 19th digit
    } else {
      return {std::to_string(n), e};
    }
  }
}

// Cuts the digits to precision, rounding half up on the next digit, and drops trailing zeros.
void CutDigits(TDecimal& d, int precision) {
  if (static_cast<int>(d.Digits.size()) > precision) {
    const bool up = d.Digits[static_cast<std::size_t>(precision)] >= '5';
    d.Digits.resize(static_cast<std::size_t>(precision));
    if (up) {
      int i = precision - 1;
      for (; i >= 0 && d.Digits[static_cast<std::size_t>(i)] == '9'; --i) d.Digits[static_cast<std::size_t>(i)] = '0';
      if (i >= 0) {
        ++d.Digits[static_cast<std::size_t>(i)];
      } else {
        d.Digits.assign(1, '1');  // not from a literal: GCC 12 warns falsely about that at -O3
        ++d.Exponent;
      }
    }
  }
  while (!d.Digits.empty() && d.Digits.back() == '0') d.Digits.pop_back();
}

std::string FormatDecimal(const TDecimal& d, int precision) {
  std::string text;
  const int e = d.Exponent;
  if (e > precision || e < -3) {
    text += d.Digits[0];
    if (d.Digits.size() > 1) text += '.' + d.Digits.substr(1);
    text += 'E';
    if (e - 1 < 0) text += '-';
    text += std::to_string(std::abs(e - 1));
  } else if (e <= 0) {
    text += '0';
    if (!d.Digits.empty()) text += '.' + std::string(static_cast<std::size_t>(-e), '0') + d.Digits;
  } else {
    const auto whole = static_cast<std::size_t>(e);
    if (d.Digits.size() <= whole) {
      text += d.Digits + std::string(whole - d.Digits.size(), '0');
    } else {
      text += d.Digits.substr(0, whole) + '.' + d.Digits.substr(whole);
    }
  }
  return text;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The mantissa of a text: mantissa * 10 + digit, each operation rounded to 64 bits. False when it overflows the
// 80-bit range.
bool AddDigit(TWide& m, int digit) {
  constexpr long kDigitDropsOut = 5;  // from this exponent on, a digit is less than half a unit
  constexpr long kLargestExponent = 16384 - 64;
  if (m.Mantissa != 0) m = RoundToWide(u128{m.Mantissa} * 10, m.Exponent, false);
  if (m.Mantissa == 0) {
    m = RoundToWide(static_cast<u128>(digit), 0, false);
  } else if (m.Exponent < kDigitDropsOut) {
    // Still a small integer (every rounding so far was exact below 2^64): add the digit exactly.
    const u128 whole = m.Exponent >= 0 ? u128{m.Mantissa} << m.Exponent : u128{m.Mantissa} >> -m.Exponent;
    m = RoundToWide(whole + static_cast<u128>(digit), 0, false);
  }
  return m.Exponent <= kLargestExponent;
}

}  // namespace

std::string ExtendedToTextDigits(long double value, int digits) {
  const int precision = std::clamp(digits, kMinTextPrecision, kMaxTextPrecision);
  const TExtendedBits bits = BitsOf(value);
  const std::string sign = bits.Negative ? "-" : "";
  if (bits.BiasedExponent == kMaxBiasedExponent) return sign + ((bits.Mantissa << 1) == 0 ? "INF" : "NAN");
  // An exponent without the integer bit is not a number the processor accepts.
  if (bits.BiasedExponent != 0 && (bits.Mantissa >> 63) == 0) return sign + "NAN";
  TDecimal decimal;
  if (bits.Mantissa != 0) {
    const long exponent = bits.BiasedExponent == 0 ? kLowestBitExponent
                                                  : bits.BiasedExponent - kExponentBias - 63;
    const int lead = __builtin_clzll(bits.Mantissa);
    decimal = ScaleToDigits({bits.Mantissa << lead, exponent - lead});
    CutDigits(decimal, precision);
  }
  return sign + FormatDecimal(decimal, precision);
}

bool TryTextToExtended(std::string_view text, long double& value) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  auto skipBlanks = [&] {
    while (i < n && text[i] == ' ') ++i;
  };
  skipBlanks();
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= n) return false;
  // The texts of the special values read back, so that every text this unit writes survives a load.
  for (const char* special : {"INF", "NAN"}) {
    const std::size_t length = std::strlen(special);
    if (text.substr(i, length) == special) {
      i += length;
      skipBlanks();
      if (i != n) return false;
      value = special[0] == 'I' ? std::numeric_limits<long double>::infinity()
                                : std::numeric_limits<long double>::quiet_NaN();
      if (negative) value = -value;
      return true;
    }
  }
  TWide mantissa;
  long fractionDigits = 0;
  bool anyDigit = false;
  for (; i < n && IsDigit(text[i]); ++i, anyDigit = true)
    if (!AddDigit(mantissa, text[i] - '0')) return false;
  if (i < n && text[i] == '.') {
    for (++i; i < n && IsDigit(text[i]); ++i, anyDigit = true) {
      if (!AddDigit(mantissa, text[i] - '0')) return false;
      ++fractionDigits;
    }
  }
  if (!anyDigit) return false;
  long exponent = 0;
  if (i < n && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    bool negativeExponent = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negativeExponent = text[i++] == '-';
    if (i >= n || !IsDigit(text[i])) return false;
    for (; i < n && IsDigit(text[i]); ++i) exponent = std::min<long>(exponent * 10 + (text[i] - '0'), kMaxTextExponent);
    if (negativeExponent) exponent = -exponent;
  }
  skipBlanks();
  if (i != n) return false;

  const long power = exponent - fractionDigits;
  if (mantissa.Mantissa == 0 || power < kUnderflowPower) {
    value = ValueOf(negative, 0, 0);
    return true;
  }
  if (power > kOverflowPower) return false;
  const TWide scale = CachedPowerOfTen(power < 0 ? -power : power);
  if (power >= 0) {
    return RoundToExtended(u128{mantissa.Mantissa} * scale.Mantissa, mantissa.Exponent + scale.Exponent, false,
                           negative, value);
  }
  // Divide by the rounded power: the 128-bit numerator over the 64-bit power gives 64 or 65 quotient bits; two
  // more from the remainder leave room to round, the rest of the remainder decides ties.
  constexpr int kExtraBits = 2;
  const u128 numerator = u128{mantissa.Mantissa} << 64;
  u128 quotient = numerator / scale.Mantissa;
  const u128 rest = (numerator % scale.Mantissa) << kExtraBits;
  quotient = (quotient << kExtraBits) | (rest / scale.Mantissa);
  const bool sticky = rest % scale.Mantissa != 0;
  return RoundToExtended(quotient, mantissa.Exponent - 64 - kExtraBits - scale.Exponent, sticky, negative, value);
}

long double TextToExtended(std::string_view text) {
  long double value = 0;
  if (!TryTextToExtended(text, value))
    throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
  return value;
}

std::string FloatToShortText(double value) {
  constexpr int kShortDigits = 15;
  constexpr std::size_t kMaxDecimals = 3;
  std::string text = ExtendedToTextDigits(value, kShortDigits);
  // Cut the decimals of the mantissa only: a scientific form keeps its exponent.
  const std::size_t e = text.find('E');
  std::string exponentPart = e == std::string::npos ? "" : text.substr(e);
  std::string mantissaPart = text.substr(0, e);
  const std::size_t point = mantissaPart.find('.');
  if (point != std::string::npos && mantissaPart.size() > point + 1 + kMaxDecimals)
    mantissaPart.resize(point + 1 + kMaxDecimals);
  return mantissaPart + exponentPart;
}

}  // namespace zt
