// Decimal text of THugeFloatBase. The reader builds the value digit by digit with small-integer steps that each
// truncate, as stored parameter texts have always been read; it is therefore not correctly rounded.

#include <string_view>
#include <vector>

#include "values/HugeFloat.h"
#include "foundation/TextConversion.h"
#include "values/HugeLimbs.h"

namespace zt {

namespace {

constexpr int Radix = 10;
// The form switches to an exponent beyond these decimal exponents.
constexpr int PositionalMaxExponent = 9;
constexpr int PositionalMinExponent = -5;

// A signed decimal integer that fits 32 bits, nothing else.
bool ParseInteger(std::string_view text, std::int64_t& value) {
  std::size_t pos = 0;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) negative = text[pos++] == '-';
  if (pos == text.size()) return false;
  std::int64_t magnitude = 0;
  for (; pos < text.size(); ++pos) {
    if (text[pos] < '0' || text[pos] > '9') return false;
    magnitude = magnitude * Radix + (text[pos] - '0');
    if (magnitude > std::int64_t(INT32_MAX) + 1) return false;
  }
  value = negative ? -magnitude : magnitude;
  return value >= INT32_MIN && value <= INT32_MAX;
}

}  // namespace

void THugeFloatBase::SetText(const std::string& text) {
  auto fail = [&] {
    Reset();
    std::string message = "'";
    message.append(text).append("' is not a valid floating point value");
    throw EHugeError(message);
  };
  std::string_view rest(text);
  while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
  if (rest.empty()) fail();
  Reset();
  std::fill(FDigits, FDigits + FCount, 0);
  if (rest.front() == '-') {
    FSigned = true;
    rest.remove_prefix(1);
  } else if (rest.front() == '+') {
    rest.remove_prefix(1);
  }
  if (rest.empty()) fail();

  std::size_t marker = rest.find('e');
  if (marker == std::string_view::npos) marker = rest.find('E');
  std::int64_t decimalExponent = -1;
  std::string_view mantissa = rest;
  if (marker == std::string_view::npos) {
    while (!mantissa.empty() && IsBlank(mantissa.back())) mantissa.remove_suffix(1);
  } else {
    std::int64_t n = 0;
    if (!ParseInteger(rest.substr(marker + 1), n)) fail();
    decimalExponent = n - 1;
    mantissa = rest.substr(0, marker);
  }
  if (mantissa.empty()) fail();

  const std::size_t point = mantissa.find('.');
  if (point != std::string_view::npos && mantissa.find('.', point + 1) != std::string_view::npos) fail();
  for (std::size_t i = mantissa.size(); i-- > 0;) {
    const char c = mantissa[i];
    if (c == '.') continue;
    if (c < '0' || c > '9') fail();
    DivideSmallInt(Radix);
    AddSmallInt(c - '0');
    if (point == std::string_view::npos || i < point) ++decimalExponent;
  }

  // Scale by 10^decimalExponent one step at a time, stopping as soon as the value has left the range: a text
  // such as 1e2000000000 must not run two billion steps.
  auto outOfRange = [this] { return FFlags != hfFinite || Top() == 0; };
  for (std::int64_t i = 0; i < decimalExponent && !outOfRange(); ++i) MultiplySmallInt(Radix);
  for (std::int64_t i = 0; i < -decimalExponent && !outOfRange(); ++i) DivideSmallInt(Radix);
}

std::string THugeFloatBase::GetText() const {
  if (FFlags == hfNaN) return "NAN";
  if (FFlags == hfInfinite) return FSigned ? "-INF" : "+INF";
  if (Top() == 0) return "0";

  THugeFloatBase work(*this);
  int decimalExponent = 0;
  if (work.FExponent < 0) {
    while (work.FExponent < 0) {
      work.MultiplySmallInt(Radix);
      --decimalExponent;
    }
  } else {
    while (work.FExponent > 0 || work.Top() >= THugeLimb(Radix)) {
      work.DivideSmallInt(Radix);
      ++decimalExponent;
    }
  }

  // FDecimals digits and one more to round on. The fraction sits in all limbs (exponent -1); a digit that
  // carries out of the top drops the lowest limb, as the integer limb moves in and out of view.
  std::vector<char> digits(FDecimals + 1);
  digits[0] = char(work.Top());
  work.MoveLimbsUp(1);
  for (int i = 1; i <= FDecimals; ++i) {
    const THugeLimb digit = HugeMultiplyLimbs(work.FDigits, work.FCount, Radix);
    if (digit != 0) work.FDigits[0] = 0;
    digits[i] = char(digit);
  }
  if (digits[FDecimals] >= Radix / 2) {
    int i = FDecimals - 1;
    for (; i >= 0 && digits[i] == Radix - 1; --i) digits[i] = 0;
    if (i >= 0) {
      ++digits[i];
    } else {
      digits.insert(digits.begin(), 1);
      ++decimalExponent;
    }
  }

  std::string text = FSigned ? "-" : "";
  auto appendDigits = [&](int from, int to) {
    for (int i = from; i < to; ++i) text += char('0' + digits[i]);
  };
  const bool exponentForm = decimalExponent > PositionalMaxExponent || decimalExponent > FDecimals ||
                            decimalExponent < PositionalMinExponent;
  bool trim = true;
  if (exponentForm) {
    appendDigits(0, 1);
    text += '.';
    appendDigits(1, FDecimals);
  } else if (decimalExponent < 0) {
    text += "0.";
    text.append(-decimalExponent - 1, '0');
    appendDigits(0, FDecimals);
  } else if (decimalExponent < FDecimals) {
    appendDigits(0, decimalExponent + 1);
    text += '.';
    appendDigits(decimalExponent + 1, FDecimals);
  } else {
    // The units digit lies one place beyond the digits shown: a zero stands in for it.
    appendDigits(0, FDecimals);
    text += '0';
    trim = false;
  }
  if (trim) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  if (exponentForm) text.append("e").append(std::to_string(decimalExponent));
  return text;
}

std::string THugeFloatBase::GetDebugText() const {
  if (FFlags == hfNaN) return "NAN";
  if (FFlags == hfInfinite) return FSigned ? "-INF" : "+INF";
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string text = FSigned ? "- " : "+ ";
  for (int i = FCount - 1; i >= 0; --i) {
    for (int shift = 28; shift >= 0; shift -= 4) text += Hex[(FDigits[i] >> shift) & 0xF];
    text += i == FCount - 1 ? " . " : "  ";
  }
  text.append(" E ").append(std::to_string(FExponent));
  return text;
}

}  // namespace zt
