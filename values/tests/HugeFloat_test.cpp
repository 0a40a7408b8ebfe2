/*
 * Checks the multi-limb float type THugeFloatBase: precision, constants, conversion to and from
 * long double and text, comparison, integer results and small integer steps. Operands come from
 * decimal text through FromText, from exact bits through MakeExtended, or from limb strings
 * through ParseValue; results are read back with FormatValue, GetText or ExpectExtended. A limb
 * string holds a sign, an exponent counted in 32-bit limbs and the hex limbs from the top down, so
 * +1:00000001 is 2^32. In the float and text tables the first column selects the rows a test uses.
 */
#include "values/HugeFloat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "values/HugeConsts.h"
#include "values/tests/HugeTestSupport.h"

namespace zt {
namespace {

using test::FormatValue;
using test::ParseValue;
using test::THugeTestValue;

// Largest difference, in units of the last limb, allowed between a stored constant and the
// reference; the limbs above it must match exactly.
constexpr int ConstLastLimbTolerance = 64;

// Assembles an x87 extended value from 8 bytes of significand, whose top bit is the explicit
// integer bit, and 2 bytes of sign and exponent. Working on bytes allows patterns that arithmetic
// does not yield, such as exponent 1 with the integer bit clear. It relies on a little-endian
// platform with this long double layout.
long double MakeExtended(bool sign, int biased, std::uint64_t significand) {
  // Zeroed because long double is usually wider than the ten bytes filled below, and the whole
  // object is copied out.
  unsigned char bytes[sizeof(long double)] = {};
  const std::uint16_t signAndExponent = std::uint16_t(biased | (sign ? 0x8000 : 0));
  std::memcpy(bytes, &significand, 8);
  std::memcpy(bytes + 8, &signAndExponent, 2);
  long double value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

// Compares bits instead of values: == would take -0 for +0 and would fail for a NaN. Only the ten
// significant bytes are read, since the padding is unspecified.
void ExpectExtended(long double value, bool sign, int biased, std::uint64_t significand) {
  unsigned char bytes[sizeof(long double)];
  std::memcpy(bytes, &value, sizeof value);
  std::uint64_t gotSignificand;
  std::uint16_t gotExponent;
  std::memcpy(&gotSignificand, bytes, 8);
  std::memcpy(&gotExponent, bytes + 8, 2);
  EXPECT_EQ(gotExponent, std::uint16_t(biased | (sign ? 0x8000 : 0)));
  EXPECT_EQ(gotSignificand, significand);
}

// Takes the precision in decimals, unlike ParseValue, whose second argument is a limb count.
THugeFloatBase FromText(int decimals, const std::string& text) {
  THugeFloatBase value(decimals);
  value.SetText(text);
  return value;
}

TEST(HugeFloat, PrecisionRuleGivesTheLimbCount) {
  // 20 decimals need about 66.4 bits and 29 about 96.3, just over three full limbs; between them
  // the count goes from 4 to 6.
  const std::pair<int, int> cases[] = {{1, 4},     {2, 4},     {19, 4},     {20, 4},      {29, 6},
                                       {100, 12},  {1000, 106}, {16384, 1702}, {20000, 1702}};
  for (const auto& [decimals, count] : cases) {
    THugeFloatBase value(decimals);
    EXPECT_EQ(value.Count(), count) << decimals;
    EXPECT_TRUE(value.IsZero());
  }
  // Requests outside the range are clamped to 2 and 16384, which is why 20000 and 16384 share one
  // limb count above.
  EXPECT_EQ(THugeFloatBase(1).Decimals(), 2);
  EXPECT_EQ(THugeFloatBase(20000).Decimals(), 16384);
}

TEST(HugeFloat, ConstantTablesEqualMpmath) {
  const std::pair<std::string, const std::uint32_t*> tables[] = {
      {"pi", HugePiLimbs}, {"e", HugeELimbs}, {"log2e", HugeLog2ELimbs}, {"ln2", HugeLn2Limbs}};
  const auto rows = test::ReadTable("huge_consts.txt");
  ASSERT_EQ(rows.size(), 4u);
  for (const auto& row : rows) {
    const auto* table = std::find_if(std::begin(tables), std::end(tables),
                                     [&](const auto& entry) { return entry.first == row[0]; });
    ASSERT_NE(table, std::end(tables)) << row[0];
    for (int i = 0; i < HugeConstLimbs; ++i) {
      // Eight hex digits make one limb, in the order of the table, so limb i starts at character 8
      // * i.
      const auto expected = std::uint32_t(std::stoul(row[1].substr(8 * i, 8), nullptr, 16));
      if (i < HugeConstLimbs - 1) {
        ASSERT_EQ(table->second[i], expected) << row[0] << " limb " << i;
      } else {
        // Widened to 64 bits first, because an unsigned 32-bit difference would wrap to a huge
        // number whenever the stored limb is the smaller one.
        EXPECT_LE(std::abs(std::int64_t(table->second[i]) - expected), ConstLastLimbTolerance) << row[0];
      }
    }
  }
}

TEST(HugeFloat, AssignsConstantsAtTheTopOfTheLimbs) {
  THugeFloatBase pi(30);
  pi.AssignPi();
  EXPECT_EQ(pi.GetText(), "3.14159265358979323846264338328");
  THugeFloatBase ln2(30);
  ln2.AssignLogE2();
  // ln 2 is below 1, so its top limb has weight 2^-32; an exponent of 0 would waste the top limb
  // on a zero.
  EXPECT_EQ(ln2.Exponent(), -1);
  EXPECT_EQ(ln2.GetText(), "0.693147180559945309417232121458");
  THugeFloatBase e(19);
  e.AssignE();
  EXPECT_EQ(e.GetText(), "2.718281828459045235");
  e.AssignLog2E();
  EXPECT_EQ(e.GetText(), "1.442695040888963407");
}

// 19 decimals give 4 limbs and 100 give 12, so narrowing pi drops 8 limbs and widening it again
// can only append 8 zero limbs.
TEST(HugeFloat, AssignTruncatesOrZeroExtendsAtTheBottom) {
  THugeFloatBase wide(100), narrow(19);
  wide.AssignPi();
  narrow.Assign(wide);
  EXPECT_EQ(FormatValue(narrow), "+0:00000003243F6A8885A308D313198A2E");
  wide.Assign(narrow);
  EXPECT_EQ(FormatValue(wide), "+0:00000003243F6A8885A308D313198A2E" + std::string(8 * 8, '0'));
  THugeFloatBase copy(wide);
  EXPECT_TRUE(copy.Equals(wide));
  copy.Abs();
  // If the copy shared its limbs with the source, this write would change both and they would
  // still compare equal.
  copy.SetDigit(0, 1);
  EXPECT_FALSE(copy.Equals(wide));
  // Equals tells +0 from -0, whereas Compare treats them as the same number.
  EXPECT_FALSE(THugeFloatBase(19, 0).Equals(FromText(19, "-0")));
}

TEST(HugeFloat, RandomizeStaysInTheUnitInterval) {
  THugeFloatBase value(100);
  for (int i = 0; i < 20; ++i) {
    value.Randomize();
    // Exponent -1 with a nonzero top limb means a normalized value from 2^-32 up to, but not
    // including, 1.
    EXPECT_EQ(value.Exponent(), -1);
    EXPECT_NE(value.TopDigit(), 0u);
    EXPECT_FALSE(value.Signed());
  }
}

TEST(HugeFloat, SetFloatIsExact) {
  for (const auto& row : test::ReadTable("huge_float.txt")) {
    if (row[0] != "setfloat") continue;
    THugeFloatBase value(19);
    value.SetFloat(MakeExtended(row[1] == "1", std::stoi(row[2]), std::stoull(row[3], nullptr, 16)));
    EXPECT_EQ(FormatValue(value), row[4]) << row[1] << " " << row[2] << " " << row[3];
  }
}

TEST(HugeFloat, GetFloatTruncatesWithoutDenormals) {
  for (const auto& row : test::ReadTable("huge_float.txt")) {
    if (row[0] != "getfloat") continue;
    SCOPED_TRACE(row[2]);
    // Column 1 is a limb count here, not a number of decimals; columns 3 to 5 are the expected
    // sign, biased exponent and significand.
    auto value = ParseValue(row[2], std::stoi(row[1]));
    ExpectExtended(value->GetFloat(), row[3] == "1", std::stoi(row[4]), std::stoull(row[5], nullptr, 16));
  }
}

TEST(HugeFloat, ExtendedSpecialValues) {
  THugeFloatBase value(19);
  value.SetFloat(MakeExtended(true, 0x7FFF, 0x8000000000000000ull));
  EXPECT_TRUE(value.IsInf());
  EXPECT_TRUE(value.Signed());
  ExpectExtended(value.GetFloat(), true, 0x7FFF, 0x8000000000000000ull);
  value.SetFloat(MakeExtended(false, 0x7FFF, 0xC000000000000000ull));
  EXPECT_TRUE(value.IsNaN());
  // A NaN comes back as one fixed pattern, with every significand bit set, whatever pattern went
  // in.
  ExpectExtended(value.GetFloat(), false, 0x7FFF, ~0ull);
  value.SetFloat(MakeExtended(true, 0, 0));
  EXPECT_TRUE(value.IsZero());
  EXPECT_TRUE(value.Signed());
  // The value keeps the sign of a zero, but GetFloat returns it as +0. A nonzero value too small
  // for a normal result does keep its sign, as the last check shows.
  ExpectExtended(value.GetFloat(), false, 0, 0);
  // Both patterns have the integer bit clear with a nonzero exponent, which is no valid extended
  // number, so they raise an error instead of being converted.
  EXPECT_THROW(value.SetFloat(MakeExtended(false, 1, 0x4000000000000000ull)), EHugeError);
  EXPECT_THROW(value.SetFloat(MakeExtended(false, 0x7FFF, 1)), EHugeError);
  // The largest finite extended value and the smallest normal one round-trip; below it is a signed zero.
  for (const long double x : {LDBL_MAX, -LDBL_MIN, 1.0L, -0.5L}) {
    value.SetFloat(x);
    EXPECT_EQ(value.GetFloat(), x);
  }
  value.SetFloat(-LDBL_MIN / 2);
  ExpectExtended(value.GetFloat(), true, 0, 0);
}

// The sign of a result gives the order and its size the closeness: the limb count minus the index
// of the first differing limb. With 4 limbs, 1 against 1.5 first differs at index 1 and gives -3,
// while a difference in the last limb alone gives 1. Different signs or exponents, a zero against
// a nonzero value, or one infinity give 4096.
TEST(HugeFloat, CompareOrdersAndMeasuresCloseness) {
  auto inf = ParseValue("+INF", 4), minusInf = ParseValue("-INF", 4), nan = ParseValue("NAN", 4);
  const THugeFloatBase one(19, 1), minusOne(19, -1), zero(19, 0);
  const auto minusZero = FromText(19, "-0");
  auto close = ParseValue("+0:000000018000000100000000", 4);
  const auto oneAndHalf = FromText(19, "1.5");
  // An infinity is unordered even against itself, just like a NaN.
  EXPECT_EQ(inf->Compare(*inf), HugeUnordered);
  EXPECT_EQ(inf->Compare(*minusInf), 4096);
  EXPECT_EQ(minusInf->Compare(one), -4096);
  EXPECT_EQ(one.Compare(*inf), -4096);
  EXPECT_EQ(one.Compare(*minusInf), 4096);
  EXPECT_EQ(one.Compare(*nan), HugeUnordered);
  EXPECT_EQ(zero.Compare(minusZero), 0);
  EXPECT_EQ(zero.Compare(minusOne), 4096);
  EXPECT_EQ(zero.Compare(one), -4096);
  EXPECT_EQ(oneAndHalf.Compare(*close), -3);
  EXPECT_EQ(close->Compare(oneAndHalf), 3);
  EXPECT_EQ(one.Compare(oneAndHalf), -3);
  EXPECT_EQ(minusOne.Compare(FromText(19, "-1.5")), 3);
  EXPECT_EQ(ParseValue("+1:00000001", 4)->Compare(one), 4096);
  EXPECT_EQ(ParseValue("-1:00000001", 4)->Compare(minusOne), -4096);
  EXPECT_EQ(ParseValue("+0:00000001000000000000000000000002", 4)->Compare(one), 1);
  EXPECT_EQ(THugeFloatBase(100, 7).Compare(THugeFloatBase(19, 7)), 0);
  EXPECT_EQ(one.CompareInt(2), -4);
  EXPECT_EQ(one.CompareZero(), 1);
  EXPECT_EQ(minusZero.CompareZero(), 0);
  EXPECT_EQ(minusInf->CompareZero(), -1);
  EXPECT_EQ(nan->CompareZero(), HugeUnordered);
}

TEST(HugeFloat, IntegerResultsRoundAndSaturate) {
  struct TCase {
    long double Value;
    std::int32_t Trunc, Round, Ceil, Floor;
  };
  const TCase cases[] = {
      {2.5L, 2, 3, 3, 2},
      {-2.5L, -2, -3, -2, -3},
      {-0.25L, 0, 0, 0, -1},
      {0.75L, 0, 1, 1, 0},
      {7, 7, 7, 7, 7},
      {2147483647.5L, 2147483647, 2147483647, 2147483647, 2147483647},
      {-2147483647.5L, -2147483647, INT32_MIN, -2147483647, INT32_MIN},
      {3e9L, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
      {-1e20L, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN},
      {1e-30L, 0, 0, 1, 0},
      {0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    THugeFloatBase value(30);
    value.SetFloat(c.Value);
    EXPECT_EQ(value.Trunc(), c.Trunc) << double(c.Value);
    EXPECT_EQ(value.Round(), c.Round) << double(c.Value);
    EXPECT_EQ(value.Ceil(), c.Ceil) << double(c.Value);
    EXPECT_EQ(value.Floor(), c.Floor) << double(c.Value);
  }
  const auto nan = ParseValue("NAN", 4), minusInf = ParseValue("-INF", 4);
  EXPECT_EQ(nan->Round(), HugeUnordered);
  EXPECT_EQ(minusInf->Trunc(), INT32_MIN);
}

TEST(HugeFloat, FracAndTruncateKeepTheirParts) {
  auto value = FromText(30, "-3.25");
  value.Frac();
  EXPECT_EQ(value.GetText(), "-0.25");
  auto integer = FromText(30, "-3.25");
  integer.Truncate();
  EXPECT_EQ(integer.GetText(), "-3");
  auto limbs = ParseValue("+1:00000005000000000000000100000000", 4);
  limbs->Frac();  // the fraction 2^-32 moves up past the zero limb of weight 1
  EXPECT_EQ(FormatValue(*limbs), "+-1:00000001000000000000000000000000");
  auto deeper = ParseValue("+0:00000005000000000000000000000001", 4);
  deeper->Frac();
  EXPECT_EQ(FormatValue(*deeper), "+-3:00000001000000000000000000000000");
  // With exponent 4 the four limbs have weights 4 down to 1, so no limb lies below the units and
  // the fraction is zero.
  auto whole = ParseValue("+4:00000005000000000000000100000000", 4);
  whole->Frac();
  EXPECT_TRUE(whole->IsZero());
  auto small = ParseValue("+-1:80000000000000000000000000000000", 4);
  small->Truncate();
  EXPECT_TRUE(small->IsZero());
}

TEST(HugeFloat, SmallIntegerSteps) {
  // The carry leaves the top limb, so a new top limb of 1 appears and the exponent rises by one.
  auto value = ParseValue("+0:FFFFFFFF000000000000000000000000", 4);
  value->AddSmallInt(1);
  EXPECT_EQ(FormatValue(*value), "+1:00000001000000000000000000000000");
  value = ParseValue("+-1:80000000000000000000000000000001", 4);
  value->AddSmallInt(3);
  // The sum needs a limb of weight 1, so 0.5 moves down a limb and its lowest limb, 1, is lost: 3
  // + 0.5 remains.
  EXPECT_EQ(FormatValue(*value), "+0:00000003800000000000000000000000");
  value->MultiplySmallInt(-0x40000000);
  // 3.5 * 2^30 is E0000000, which still fits one limb; the next step by 16 overflows it and raises
  // the exponent.
  EXPECT_EQ(FormatValue(*value), "-0:E0000000000000000000000000000000");
  value->MultiplySmallInt(16);
  EXPECT_EQ(FormatValue(*value), "-1:0000000E000000000000000000000000");
  value = ParseValue("+0:00000003000000000000000000000001", 4);  // the lowest bits fall off
  value->DivideSmallInt(4);
  // 3 / 4 leaves the top limb zero, so the quotient moves up a limb. The freed limb takes 2^-96 /
  // 4 = 2^-98, which is 40000000 at weight 2^-128.
  EXPECT_EQ(FormatValue(*value), "+-1:C0000000000000000000000040000000");
  value->DivideSmallInt(0);
  EXPECT_TRUE(value->IsInf());
  // Limb exponents run from -4096 to 4096: a carry above the range gives infinity, and a borrow
  // below it gives zero.
  value = ParseValue("+4096:FFFFFFFF000000000000000000000000", 4);
  value->MultiplySmallInt(2);
  EXPECT_TRUE(value->IsInf());
  value = ParseValue("+-4096:00000001000000000000000000000000", 4);
  value->DivideSmallInt(2);
  EXPECT_TRUE(value->IsZero());
}

TEST(HugeFloat, TextReaderTakesItsSteps) {
  for (const auto& row : test::ReadTable("huge_text.txt")) {
    if (row[0] != "settext") continue;
    const int count = std::stoi(row[1]);
    auto value = test::NewValue(count);
    value->SetText(row[2]);
    EXPECT_EQ(FormatValue(*value), row[3]) << row[2];
  }
}

TEST(HugeFloat, TextWriterTakesItsSteps) {
  for (const auto& row : test::ReadTable("huge_text.txt")) {
    if (row[0] != "gettext") continue;
    EXPECT_EQ(ParseValue(row[2], std::stoi(row[1]))->GetText(), row[3]) << row[2];
  }
}

TEST(HugeFloat, TextEdgeCases) {
  EXPECT_EQ(FromText(30, " -12.5e-3").GetText(), "-0.0125");
  EXPECT_EQ(FromText(30, "\t+7  ").GetText(), "7");
  EXPECT_EQ(FromText(10, "1234.5").GetText(), "1234.5");
  EXPECT_EQ(FromText(10, "0.00001").GetText(), "0.00001");
  EXPECT_EQ(FromText(10, "0.000001").GetText(), "1e-6");
  EXPECT_EQ(FromText(10, "1e10").GetText(), "1e10");
  EXPECT_EQ(FromText(10, "-2").GetText(), "-2");
  // Eleven nines round at the tenth digit, and the carry runs through to a new leading digit.
  EXPECT_EQ(FromText(10, "9.9999999999").GetText(), "10");
  EXPECT_EQ(FromText(10, "-0").GetText(), "0");
  EXPECT_EQ(FromText(10, "1.5E12").GetText(), "1.5e12");
  // With fewer decimals than the units position needs, the units are filled with zeros, not dropped.
  EXPECT_EQ(FromText(5, "123456").GetText(), "123460");
  EXPECT_EQ(FromText(5, "1234567").GetText(), "1.2346e6");
  for (const char* bad : {"1.2.3", "1x", "", "-", "  ", "+", "1e", "1e+", "e5", "1 2", "0x10", "1e5 ", "1e99999999999"}) {
    // Starts at 5 so that the zero check in the handler proves that a failed SetText clears the
    // old value.
    THugeFloatBase value(19, 5);
    try {
      value.SetText(bad);
      ADD_FAILURE() << "accepted '" << bad << "'";
    } catch (const EHugeError& error) {
      EXPECT_EQ(std::string(error.what()), "'" + std::string(bad) + "' is not a valid floating point value");
      EXPECT_TRUE(value.IsZero());
    }
  }
}

TEST(HugeFloat, TextReaderStopsOutsideTheRange) {
  // Each would take two billion steps if the reader scaled unit by unit to the end.
  EXPECT_EQ(FromText(30, "1e2000000000").GetText(), "+INF");
  EXPECT_EQ(FromText(30, "-1e2000000000").GetText(), "-INF");
  EXPECT_TRUE(FromText(30, "1e-2000000000").IsZero());
  EXPECT_TRUE(FromText(30, "0e2000000000").IsZero());
  // The top exponent 4096 bounds values below 2^131104, about 10^39466, which lies between these
  // two inputs.
  EXPECT_TRUE(FromText(30, "1e40000").IsInf());
  EXPECT_FALSE(FromText(30, "1e39000").IsInf());
}

TEST(HugeFloat, SpecialTexts) {
  EXPECT_EQ(ParseValue("NAN", 4)->GetText(), "NAN");
  EXPECT_EQ(ParseValue("-INF", 4)->GetText(), "-INF");
  EXPECT_EQ(ParseValue("+INF", 4)->GetText(), "+INF");
  EXPECT_EQ(FromText(19, "-1").GetDebugText(), "- 00000001 . 00000000  00000000  00000000   E 0");
}

}  // namespace
}  // namespace zt
