/*
 * Reads a text as an integer in one pass: blanks, sign and base prefix are consumed in that order,
 * then the digits build up an unsigned magnitude that is checked against the range before it
 * grows. The 32-bit parser narrows the 64-bit result, so both accept the same forms.
 */
#include "controls/animation/IntegerText.h"

#include <limits>

namespace zt {

namespace {

int DigitValue(char c, int base) {
  int value = base;
  if (c >= '0' && c <= '9')
    value = c - '0';
  else if (c >= 'a' && c <= 'f')
    value = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F')
    value = c - 'A' + 10;
  return value < base ? value : -1;
}

}  // namespace

std::optional<std::int64_t> ParseInt64Text(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // An empty text, a lone sign or a bare prefix such as "$" has no digits and is rejected.
  if (i == text.size()) return std::nullopt;
  // The magnitude may reach 2^63 for the most negative value.
  const std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
  std::uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const int digit = DigitValue(text[i], base);
    if (digit < 0) return std::nullopt;
    // Tested before the multiplication, so the magnitude can't wrap. For 9223372036854775808 the
    // last digit passes only after a minus sign, which raises the limit by one.
    if (magnitude > (limit - static_cast<std::uint64_t>(digit)) / static_cast<std::uint64_t>(base))
      return std::nullopt;
    magnitude = magnitude * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
  }
  if (!negative) return static_cast<std::int64_t>(magnitude);
  // Negating 2^63 directly would overflow, so one is taken off before the cast and again after it.
  return magnitude == 0 ? 0 : -static_cast<std::int64_t>(magnitude - 1) - 1;
}

std::optional<std::int32_t> ParseInt32Text(std::string_view text) {
  const std::optional<std::int64_t> value = ParseInt64Text(text);
  if (!value || *value < std::numeric_limits<std::int32_t>::min() || *value > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(*value);
}

}  // namespace zt
