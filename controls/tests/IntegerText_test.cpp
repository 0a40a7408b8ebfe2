/*
 * Runs the integer text parsers over accepted and rejected spellings, then checks that the 32-bit
 * one turns down values that fit only in 64 bits. A refused text gives an empty optional, so zero
 * stays an ordinary result.
 */
#include "controls/animation/IntegerText.h"

#include <gtest/gtest.h>

namespace zt {
namespace {

TEST(IntegerText, AcceptsDecimalAndHexadecimalFormsOnly) {
  struct TCase {
    const char* Text;
    std::optional<std::int64_t> Expected;
  };
  // Hexadecimal is read as a magnitude: $8000000000000000 is 2^63, one past INT64_MAX, and is
  // refused, not wrapped to INT64_MIN. Leading spaces pass, a tab doesn't.
  const TCase cases[] = {
      {"0", 0},
      {"16711680", 16711680},
      {"  -42", -42},
      {"+7", 7},
      {"$ff", 255},
      {"xFF", 255},
      {"X1a", 26},
      {"0x10", 16},
      {"-0X10", -16},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {"$8000000000000000", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"0x", std::nullopt},
      {"$", std::nullopt},
      {"12 ", std::nullopt},
      {"1.5", std::nullopt},
      {"red", std::nullopt},
      {"$fg", std::nullopt},
      {"\t1", std::nullopt},
  };
  for (const TCase& test : cases) EXPECT_EQ(ParseInt64Text(test.Text), test.Expected) << '"' << test.Text << '"';
}

TEST(IntegerText, ThirtyTwoBitTextsStayInRange) {
  EXPECT_EQ(ParseInt32Text("2147483647"), INT32_MAX);
  EXPECT_EQ(ParseInt32Text("-2147483648"), INT32_MIN);
  EXPECT_EQ(ParseInt32Text("2147483648"), std::nullopt);
  EXPECT_EQ(ParseInt32Text("abc"), std::nullopt);
}

}  // namespace
}  // namespace zt
