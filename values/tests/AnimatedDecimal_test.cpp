/*
 * Checks interpolation and key shifting on decimal texts with more digits than a long double
 * holds. One test rebuilds key texts from a reference table, evaluates them at a frame and
 * compares the results within the tolerance given on the line. The other shifts single key texts
 * by a difference or a ratio.
 */
#include "values/AnimatedDecimal.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "values/AnimatedFloat.h"
#include "values/HugeFloatMath.h"
#include "values/tests/TestDocument.h"

namespace zt {
namespace {

using testing::TTestDocument;

// The comparison itself needs far more digits than the tolerances, or its own rounding would
// decide the result.
constexpr int kCompareDecimals = 120;

// Frames count from 1 and lie 160 apart, so frame 11 gives position 1600.
std::string KeyText(const std::string& value, int frame) { return value + "@#" + std::to_string((frame - 1) * 160); }

// Keys closer than extended precision resolves, against the same formula evaluated with mpmath
// (decimal_interpolation_reference.py).
TEST(AnimatedDecimal, ArbitraryPrecisionPathAgreesWithTheReference) {
  std::ifstream in(std::string(ZT_TEST_DATA) + "/decimal_interpolation_reference.txt");
  ASSERT_TRUE(in) << "missing decimal_interpolation_reference.txt";
  TTestDocument doc;
  auto value = TAnimatedFloat::Create(&doc, "0", 0, 0, {});
  // The curve columns index this string: 0 stepped, 1 linear, 2 smooth.
  const char curveLetters[] = "NLS";
  std::string line;
  int lines = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string y[4], expected, tolerance;
    int f[4], c1, c2, frame, exponential;
    fields >> y[0] >> y[1] >> y[2] >> y[3] >> f[0] >> f[1] >> f[2] >> f[3] >> c1 >> c2 >> frame >> exponential >>
        expected >> tolerance;
    ASSERT_TRUE(fields) << line;
    std::string text;
    // A dash marks a missing outer key, but its frame column must still hold an integer for the
    // line to parse.
    if (y[0] != "-") text = KeyText(y[0], f[0]) + "LL";
    text += KeyText(y[1], f[1]) + curveLetters[c1] + curveLetters[c2] + KeyText(y[2], f[2]);
    if (y[3] != "-") text += "LL" + KeyText(y[3], f[3]);
    if (exponential) text += "E";
    value->SetText(text);
    ASSERT_EQ(value->Text(), text);

    THugeFloatMath ours(kCompareDecimals), reference(kCompareDecimals), limit(kCompareDecimals);
    ours.SetText(value->ValueAtFrame(frame));
    reference.SetText(expected);
    limit.SetText(tolerance);
    ours.Subtract(reference);
    ours.Abs();
    EXPECT_LE(ours.Compare(limit), 0) << line << "\n ours " << value->ValueAtFrame(frame);
    ++lines;
  }
  // A shortened table would otherwise pass unnoticed.
  EXPECT_EQ(lines, 120);
}

// By difference 1 + (5 - 2) = 4; by ratio 3 * 5 / 2 = 7.5. The last case moves the 32nd decimal,
// which must not be lost in a conversion to binary.
TEST(AnimatedDecimal, ShiftsByDifferenceOrRatio) {
  struct Case {
    const char *oldText, *newText;
    bool exponential;
    const char *key, *moved;
  };
  const Case cases[] = {
      {"2", "5", false, "1", "4"},
      {"2", "5", true, "3", "7.5"},
      {"0", "5", true, "3", "8"},  // a ratio to zero is impossible: by difference
      {"0.1", "0.3", false, "0.7", "0.9"},
      {"-0.74364388703715870475219150611477", "-0.74364388703715870475219150611478", false,
       "-0.74364388703715870475219150611400", "-0.74364388703715870475219150611401"},
  };
  for (const Case& c : cases) {
    const TDecimalShift shift = MakeDecimalShift(c.oldText, c.newText, c.exponential);
    EXPECT_EQ(ApplyDecimalShift(c.key, shift), c.moved) << c.oldText << " -> " << c.newText;
  }
}

}  // namespace
}  // namespace zt
