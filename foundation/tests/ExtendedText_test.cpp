/*
 * Checks the conversion between 80-bit long double values and decimal text in both directions. A
 * reference table is compared row by row, with FromHex and ToHex carrying the bit patterns across,
 * while smaller tests pin down number forms, rejected input, special values and exponent limits.
 * Results must not depend on the x87 control word or the numeric locale, so one test changes both
 * and puts them back.
 */
#include "foundation/ExtendedText.h"

#include "platform/FloatingPoint.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

namespace zt {
namespace {

using Ext = long double;

// 80-bit patterns as 20 hex digits: sign and exponent, then the 64-bit mantissa.
Ext FromHex(const std::string& hex) {
  // 3FFF8000000000000000, for example, is 1.0. Input of four digits or fewer makes substr or
  // stoull throw.
  const std::uint64_t top = std::stoull(hex.substr(0, 4), nullptr, 16);
  const std::uint64_t mantissa = std::stoull(hex.substr(4), nullptr, 16);
  // A long double may occupy more than the ten bytes in use, so the rest are zeroed. The layout is
  // that of a little-endian x87 value: mantissa in bytes 0 to 7, then the low exponent byte, then
  // the high one with the sign.
  unsigned char raw[sizeof(Ext)] = {};
  std::memcpy(raw, &mantissa, 8);
  raw[8] = static_cast<unsigned char>(top);
  raw[9] = static_cast<unsigned char>(top >> 8);
  Ext value;
  std::memcpy(&value, raw, sizeof value);
  return value;
}

std::string ToHex(Ext value) {
  unsigned char raw[sizeof(Ext)];
  std::memcpy(raw, &value, sizeof raw);
  std::uint64_t mantissa;
  std::memcpy(&mantissa, raw, 8);
  char text[21];
  // Padding bytes are left out because their content is not part of the value. Two, two and
  // sixteen digits plus the terminator fill the 21 characters exactly.
  std::snprintf(text, sizeof text, "%02X%02X%016llX", raw[9], raw[8], static_cast<unsigned long long>(mantissa));
  return text;
}

// The reference table of make_extended_text_table.py: texts of random bit patterns, denormals, extremes and
// decimal neighbours, and values of random texts.
TEST(ExtendedText, AgreesWithTheReferenceTable) {
  std::ifstream table(std::string(ZT_TEST_DATA) + "/extended_text_table.txt");
  ASSERT_TRUE(table) << "missing reference table";
  std::string line;
  int formatted = 0;
  int parsed = 0;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string kind;
    fields >> kind;
    if (kind == "F") {
      std::string hex, text;
      int digits = 0;
      fields >> hex >> digits >> text;
      const Ext value = FromHex(hex);
      // ASSERT ends the test at the first mismatch, so one error does not repeat over thousands of
      // rows.
      ASSERT_EQ(ExtendedToTextDigits(value, digits), text) << line;
      // A text of 18 digits reads back to a value that writes the same text.
      Ext back = 0;
      if (digits == kExtendedTextDigits) {
        ASSERT_TRUE(TryTextToExtended(text, back)) << line;
        ASSERT_EQ(ExtendedToText(back), text) << line;
      }
      ++formatted;
    } else if (kind == "P") {
      std::string text, expected;
      fields >> text >> expected;
      // Fields are split at white space, so the table writes a blank inside a text as an
      // underscore.
      for (char& c : text)
        if (c == '_') c = ' ';
      Ext value = 0;
      const bool ok = TryTextToExtended(text, value);
      if (expected == "FAIL") {
        ASSERT_FALSE(ok) << line;
      } else {
        ASSERT_TRUE(ok) << line;
        // Comparing bit patterns also tells -0 from 0, which == treats as equal.
        ASSERT_EQ(ToHex(value), expected) << line;
      }
      ++parsed;
    }
  }
  // Rows of an unknown kind are skipped silently, so these minimum counts keep a truncated or
  // misread table from passing with little checked.
  EXPECT_GT(formatted, 3000);
  EXPECT_GT(parsed, 1000);
}

TEST(ExtendedText, FormsOfTheCommonNumbers) {
  const struct {
    Ext value;
    int digits;
    const char* text;
  } cases[] = {
      {1.5L, 19, "1.5"},
      {0.0001L, 19, "0.0001"},
      {0.00001L, 19, "1E-5"},
      {1e18L, 19, "1E18"},
      {123456789012345678.0L, 19, "123456789012345678"},
      {0.0L, 19, "0"},
      {-0.0L, 19, "-0"},
      {-2.5L, 19, "-2.5"},
      {100.0L, 19, "100"},
      {0.1L, 19, "0.1"},
      {1.0L / 3.0L, 19, "0.333333333333333333"},
      {2.0L / 3.0L, 5, "0.66667"},
      {9.9996L, 4, "10"},
      {12345.0L, 3, "1.23E4"},
      {12345.0L, 1, "1.2E4"},  // the precision is at least 2 ...
      {1.0L / 3.0L, 40, "0.333333333333333333"},  // ... and at most 18
      {std::numeric_limits<Ext>::infinity(), 19, "INF"},
      {-std::numeric_limits<Ext>::infinity(), 19, "-INF"},
      {std::numeric_limits<Ext>::quiet_NaN(), 19, "NAN"},
      {std::numeric_limits<Ext>::denorm_min(), 19, "3.6451995318824746E-4951"},
      // Exactly ...176502E4932: the scaling with a 64-bit mantissa lands just below the half.
      {std::numeric_limits<Ext>::max(), 19, "1.18973149535723176E4932"},
  };
  // A request for 19 digits is cut to 18. Thus 1e18, with 19 integer digits, takes an exponent,
  // while 123456789012345678 stays plain. 9.9996 at four digits rounds to 10.00 and loses its
  // trailing zeros.
  for (const auto& c : cases) EXPECT_EQ(ExtendedToTextDigits(c.value, c.digits), c.text) << c.text;
}

TEST(ExtendedText, ParsesAndRejects) {
  EXPECT_EQ(TextToExtended(" 12.5e3 "), 12500.0L);
  EXPECT_EQ(TextToExtended("+7"), 7.0L);
  EXPECT_EQ(TextToExtended("1E-5"), 0.00001L);
  EXPECT_EQ(TextToExtended("5."), 5.0L);
  EXPECT_EQ(TextToExtended(".25"), 0.25L);
  // -0 compares equal to 0, so only the sign bit shows that the minus survived.
  EXPECT_TRUE(std::signbit(TextToExtended("-0")));
  EXPECT_EQ(TextToExtended("3.6451995318824746E-4951"), std::numeric_limits<Ext>::denorm_min());
}

TEST(ExtendedText, RejectsMalformedTextsWithTheMessage) {
  // Blanks around a number are accepted, but a tab, an inner blank or a blank alone is not. The
  // largest finite value is about 1.19E4932, so 1e5000 and -1e4933 are refused instead of becoming
  // infinite.
  for (const char* bad : {"12,5", "-", "", " ", "+", ".", "e5", "1e", "1e+", "1.2.3", "1 2", "\t1", "0x10",
                          "1e5000", "-1e4933", "INF5", "inf"}) {
    try {
      TextToExtended(bad);
      ADD_FAILURE() << "accepted '" << bad << "'";
    } catch (const EConvertError& e) {
      // The message quotes the text exactly as passed in, without trimming.
      EXPECT_EQ(std::string(e.what()), "'" + std::string(bad) + "' is not a valid floating point value");
    }
  }
}

TEST(ExtendedText, SpecialTextsReadBack) {
  EXPECT_EQ(TextToExtended("INF"), std::numeric_limits<Ext>::infinity());
  EXPECT_EQ(TextToExtended(" -INF"), -std::numeric_limits<Ext>::infinity());
  EXPECT_TRUE(std::isnan(TextToExtended("NAN")));
}

// Exponents beyond 4999 count as 4999: a tiny mantissa with a huge exponent still underflows to zero.
TEST(ExtendedText, ExponentsAreLimited) {
  EXPECT_EQ(TextToExtended("1e-99999999999999999999"), 0.0L);
  // The exponent is cut to -4999 before the 60 zeros count, so the value is 1e60 * 1e-4999 =
  // 1e-4939, still above the smallest denormal.
  EXPECT_EQ(TextToExtended("1" + std::string(60, '0') + "e-99999"), TextToExtended("1e-4939"));
}

TEST(ExtendedText, IndependentOfLocaleAndControlWord) {
  const std::uint16_t saved = platform::GetX87ControlWord();
  // Double precision, rounding toward zero, overflow unmasked: none of it may matter, and all of it survives.
  const std::uint16_t odd = static_cast<std::uint16_t>((saved & ~0x0F3F) | 0x0200 | 0x0C00 | 0x0037);
  platform::SetX87ControlWord(odd);
  const std::string text = ExtendedToText(1.0L / 3.0L);
  const Ext third = TextToExtended("0.333333333333333333");
  Ext unused = 0;
  const bool overflowFails = !TryTextToExtended("1e4933", unused);
  const std::uint16_t after = platform::GetX87ControlWord();
  // The saved word goes back before the first check, so that the test framework does not run with
  // the altered settings.
  platform::SetX87ControlWord(saved);
  EXPECT_EQ(after, odd);
  EXPECT_EQ(text, "0.333333333333333333");
  EXPECT_EQ(ExtendedToText(third), "0.333333333333333333");
  EXPECT_TRUE(overflowFails);

  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  // A later setlocale call may overwrite the returned string, so it is copied first.
  const std::string saveLocale = previous != nullptr ? previous : "C";
  // German uses a decimal comma, which must not reach either conversion. If the locale is not
  // installed, the call returns null and the checks are skipped.
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr) {
    EXPECT_EQ(ExtendedToText(1.5L), "1.5");
    EXPECT_EQ(TextToExtended("1.5"), 1.5L);
  }
  std::setlocale(LC_NUMERIC, saveLocale.c_str());
}

TEST(ExtendedText, ShortTextCutsToThreeDecimals) {
  // Digits are dropped, not rounded: 1.23456 would otherwise give 1.235.
  EXPECT_EQ(FloatToShortText(1.23456), "1.234");
  EXPECT_EQ(FloatToShortText(-0.98765), "-0.987");
  EXPECT_EQ(FloatToShortText(2.5), "2.5");
  EXPECT_EQ(FloatToShortText(1234567.0), "1234567");
  EXPECT_EQ(FloatToShortText(1.0 / 3.0 * 1e-7), "3.333E-8");  // the exponent stays
}

}  // namespace
}  // namespace zt
