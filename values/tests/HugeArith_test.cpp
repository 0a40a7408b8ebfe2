/*
 * Checks the arithmetic of large floating-point numbers against a table of reference results and
 * against hand-made edge cases. Numbers are written as a sign, an exponent and hexadecimal limbs
 * of 32 bits. The exponent counts whole limbs and the first limb is the integer part, so
 * +1:00000001 is 2^32 and +-1:80000000 is one half. Operations change the object they are called
 * on, so the tests build an operand, apply one operation and compare the formatted result.
 * Addition, subtraction and products must match exactly, while reciprocals and quotients may
 * differ by a few units of the last limb.
 */
#include <gtest/gtest.h>

#include <vector>

#include "values/HugeLimbs.h"
#include "values/tests/HugeTestSupport.h"

namespace zt {
namespace {

using test::FormatValue;
using test::Operand;
using test::ParseValue;
using test::RelativeError;
using test::TSplitMix;

// Reciprocal and quotient: the Newton iteration stops when the truncated product x a equals 1, which leaves up to
// a unit of the last limb of a product whose top limb is 1; the quotient adds the cut of one more product.
constexpr long double RecipLastLimbs = 2;
constexpr long double DivideLastLimbs = 3;

TEST(HugeArith, AgreesWithTheReferenceTable) {
  int checked = 0;
  for (const auto& row : test::ReadTable("huge_arith.txt")) {
    const std::string& op = row[0];
    const int n = std::stoi(row[1]);
    SCOPED_TRACE(op + " " + row[1] + " limbs, seed " + row[2]);
    // The third column holds either a seed or two operands separated by a comma; rows with
    // operands are multiplied whatever their operation is called.
    const std::size_t comma = row[2].find(',');
    if (comma != std::string::npos) {  // operands given in the table
      auto a = ParseValue(row[2].substr(0, comma), n);
      a->Multiply(*ParseValue(row[2].substr(comma + 1), n));
      EXPECT_EQ(FormatValue(*a), row[3]);
      ++checked;
      continue;
    }
    // The operands follow from the seed and from the order of the draws, so a must be drawn before
    // b for the row to match its expected result.
    TSplitMix rng(std::stoull(row[2]));
    auto a = Operand(rng, n, -60, 60);
    if (op == "add" || op == "subtract") {
      // The second exponent stays within n + 1 limbs of the first, which covers operands that
      // overlap fully, partly or not at all.
      auto b = Operand(rng, n, a->Exponent() - n - 1, a->Exponent() + n + 1);
      if (op == "add") {
        a->Add(*b);
      } else {
        a->Subtract(*b);
      }
      EXPECT_EQ(FormatValue(*a), row[3]);
    } else if (op == "multiply") {
      auto b = Operand(rng, n, -60, 60);
      a->Multiply(*b);
      EXPECT_EQ(FormatValue(*a), row[3]);
    } else if (op == "square") {
      a->Square();
      EXPECT_EQ(FormatValue(*a), row[3]);
    } else if (op == "recip") {
      a->Recip();
      // The reference keeps two more limbs than the result, so its own cut does not count as an
      // error of the operation.
      EXPECT_LE(RelativeError(*a, *ParseValue(row[3], n + 2)), RecipLastLimbs);
    } else {
      auto b = Operand(rng, n, -60, 60);
      a->Divide(*b);
      EXPECT_LE(RelativeError(*a, *ParseValue(row[3], n + 2)), DivideLastLimbs);
    }
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

std::unique_ptr<test::THugeTestValue> Int(std::int32_t value) {
  auto result = test::NewValue(4);
  result->AssignInt(value);
  return result;
}

// The processor's row kernel against the portable column kernel, on every short length, from both columns the
// products start at (the exact product and the short one), with dense, all-ones and sparse words.
TEST(HugeArith, ProductKernelsAgree) {
  if (!HugeRowKernelAvailable()) GTEST_SKIP() << "the processor lacks BMI2 or ADX";
  TSplitMix rng(23);
  for (int m = 1; m < 32; ++m) {
    for (int pattern = 0; pattern < 3; ++pattern) {
      std::vector<std::uint64_t> a(m), b(m);
      for (int i = 0; i < m; ++i) {
        // Pattern 0 is random, pattern 1 has every bit set to force long carries, and pattern 2
        // turns about half the words of a into zero.
        a[i] = pattern == 1 ? ~0ull : pattern == 2 && rng.Next() % 2 ? 0 : rng.Next();
        b[i] = pattern == 1 ? ~0ull - (rng.Next() & 1) : rng.Next();
      }
      // The short product leaves out the columns below m - 2. For one or two words both starts are
      // 0, so the same product is checked twice.
      for (const int from : {0, std::max(m - 2, 0)}) {
        // A product of two m-word numbers fits into 2 * m words. Both vectors start at zero, so
        // words that neither kernel writes compare as equal.
        std::vector<std::uint64_t> columns(2 * m), rows(2 * m);
        HugeProductColumns(columns.data(), a.data(), b.data(), m, from);
        HugeProductRows(rows.data(), a.data(), b.data(), m, from);
        EXPECT_EQ(columns, rows) << m << " words from column " << from << ", pattern " << pattern;
      }
    }
  }
}

TEST(HugeArith, ReciprocalOfSpecialValues) {
  struct TCase {
    const char* Value;
    const char* Expected;
  };
  // The sign of a zero is dropped, so both zeros give +INF.
  const TCase cases[] = {{"+0:", "+INF"}, {"-0:", "+INF"}, {"+INF", "+0:00000000000000000000000000000000"},
                         {"NAN", "NAN"}, {"+0:00000001", "+0:00000001000000000000000000000000"}};
  for (const auto& c : cases) {
    auto value = ParseValue(c.Value, 4);
    value->Recip();
    EXPECT_EQ(FormatValue(*value), c.Expected) << c.Value;
  }
  // Here the operand is the object itself, and the quotient is 1 even for zero, NAN and infinity,
  // where the general rules would give NAN.
  for (const char* text : {"+0:", "NAN", "-INF", "-3:12345678"}) {
    auto value = ParseValue(text, 4);
    value->DivideReverse(*value);
    EXPECT_EQ(FormatValue(*value), "+0:00000001000000000000000000000000") << text;
  }
}

TEST(HugeArith, AdditionRoundsTheAlignedOperandAndSubtractionTruncatesIt) {
  auto a = ParseValue("+1:00000001000000000000000000000000", 4);
  auto b = ParseValue("+0:00000001000000000000000080000000", 4);  // its lowest limb, 2^31, falls off
  // Aligned to the larger exponent, b moves down one limb and its lowest limb falls off. That limb
  // is exactly half a unit, so addition rounds up and the last limb becomes 1.
  a->Add(*b);
  EXPECT_EQ(FormatValue(*a), "+1:00000001000000010000000000000001");
  a = ParseValue("+1:00000001000000000000000000000000", 4);
  // Subtraction drops the same limb without rounding, which leaves 2^32 - 1 exactly.
  a->Subtract(*b);
  EXPECT_EQ(FormatValue(*a), "+0:FFFFFFFF000000000000000000000000");
  a = ParseValue("+0:FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", 4);
  a->Add(*Int(1));  // the carry leaves the top: the lowest limb is dropped
  EXPECT_EQ(FormatValue(*a), "+1:0000000100000000FFFFFFFFFFFFFFFF");
  // The sum carries out of the top limb and would need exponent 4097; 4096 is the largest, so the
  // result is infinite.
  a = ParseValue("+4096:FFFFFFFF", 4);
  a->Add(*ParseValue("+4096:FFFFFFFF", 4));
  EXPECT_TRUE(a->IsInf());
}

TEST(HugeArith, SignsAndSpecialValues) {
  struct TCase {
    const char* A;
    char Op;
    const char* B;
    const char* Expected;
  };
  // The operation r computes b - a, so 2 and 5 give 3. Exponents add in a product: 3000 + 3000
  // passes 4096 and gives infinity, while -4096 - 1 falls below the smallest exponent and gives
  // zero.
  const TCase cases[] = {
      {"+0:00000002", '+', "-0:00000005", "-0:00000003000000000000000000000000"},
      {"-0:00000002", '+', "+0:00000005", "+0:00000003000000000000000000000000"},
      {"-0:00000002", '-', "-0:00000005", "+0:00000003000000000000000000000000"},
      {"+0:00000002", 'r', "+0:00000005", "+0:00000003000000000000000000000000"},
      {"-0:00000002", 'r', "+0:00000005", "+0:00000007000000000000000000000000"},
      {"+0:00000002", 'r', "-0:00000005", "-0:00000007000000000000000000000000"},
      {"-0:00000002", 'r', "-0:00000005", "-0:00000003000000000000000000000000"},
      {"+INF", '-', "+INF", "NAN"},
      {"+INF", '+', "-INF", "NAN"},
      {"+INF", '+', "+INF", "+INF"},
      {"-0:00000001", '+', "NAN", "NAN"},
      {"+0:00000001", '-', "+INF", "-INF"},
      {"+INF", '*', "+0:", "NAN"},
      {"+0:", '*', "-INF", "NAN"},
      {"+0:00000002", '*', "-INF", "-INF"},
      {"+3000:00000001", '*', "+3000:00000001", "+INF"},
      {"+-4096:00000001", '*', "+-1:00000001", "+0:00000000000000000000000000000000"},
      {"+4096:00000001", '*', "+0:00000002", "+4096:00000002000000000000000000000000"},
      {"+0:00000002", '/', "+0:00000004", "+-1:80000000000000000000000000000000"},
  };
  for (const auto& c : cases) {
    auto a = ParseValue(c.A, 4);
    const auto b = ParseValue(c.B, 4);
    switch (c.Op) {
      case '+': a->Add(*b); break;
      case '-': a->Subtract(*b); break;
      case 'r': a->SubtractReverse(*b); break;
      case '*': a->Multiply(*b); break;
      default: a->Divide(*b); break;
    }
    const std::string result = FormatValue(*a);
    // The limbs of a zero carry no meaning: compare zeros by their top limb.
    if (a->IsZero()) {
      EXPECT_EQ(std::string(c.Expected), "+0:00000000000000000000000000000000") << c.A << c.Op << c.B;
    } else {
      EXPECT_EQ(result, c.Expected) << c.A << " " << c.Op << " " << c.B;
    }
  }
  auto zero = ParseValue("+0:", 4);
  // Zero keeps a sign: times -1 it is still zero, but signed.
  zero->Multiply(*Int(-1));
  EXPECT_TRUE(zero->IsZero());
  EXPECT_TRUE(zero->Signed());
}

TEST(HugeArith, DoubleHalfAndSquare) {
  auto value = Int(-3);
  value->Square();
  EXPECT_EQ(FormatValue(*value), "+0:00000009000000000000000000000000");
  value = ParseValue("+0:00000001000000000000000000000001", 4);
  value->Half();  // the top limb is 1: the value moves up a limb and keeps every bit
  EXPECT_EQ(FormatValue(*value), "+-1:80000000000000000000000080000000");
  value->Double();
  EXPECT_EQ(FormatValue(*value), "+0:00000001000000000000000000000001");
  // With a top limb of 3 the number stays in its limb when halved: the top becomes 1, its odd bit
  // moves to the next limb, and the lowest bit is lost.
  value = ParseValue("+0:00000003000000000000000000000001", 4);
  value->Half();
  EXPECT_EQ(FormatValue(*value), "+0:00000001800000000000000000000000");
  value = ParseValue("+4096:80000000", 4);
  value->Double();
  EXPECT_TRUE(value->IsInf());
  // Halving a top limb of 1 needs the next lower exponent, and below -4096 the result becomes
  // zero.
  value = ParseValue("+-4096:00000001", 4);
  value->Half();
  EXPECT_TRUE(value->IsZero());
  // Squaring doubles the exponent: 2048 becomes 4096, which still fits, and the second squaring
  // would need 8192.
  value = ParseValue("+2048:00000001", 4);
  value->Square();
  EXPECT_EQ(FormatValue(*value), "+4096:00000001000000000000000000000000");
  value->Square();
  EXPECT_TRUE(value->IsInf());
}

TEST(HugeArith, OperandsOfAnotherPrecisionAreCutOrExtended) {
  THugeFloatOper narrow(19, 1), wide(100, 0);
  wide.AssignPi();
  // The wide operand is cut to the four limbs of the narrow one, which then holds pi + 1.
  narrow.Add(wide);
  EXPECT_EQ(FormatValue(narrow), "+0:00000004243F6A8885A308D313198A2E");
  // The result keeps the twelve limbs of the wide number, but the narrow factor is exact only to
  // its four limbs, so just the leading digits of pi * (pi + 1) are compared.
  wide.Multiply(narrow);
  EXPECT_EQ(wide.Count(), 12);
  EXPECT_EQ(wide.GetText().substr(0, 20), "13.01119705467915185");
}

}  // namespace
}  // namespace zt
