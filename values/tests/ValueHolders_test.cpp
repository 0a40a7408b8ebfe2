/*
 * Checks the text syntax test for decimal numbers and three holders, one for a ranged integer, one
 * for a number kept as text and one for a pair of such texts. Each holder test drives one object
 * through a sequence of sets, so later expectations rest on the value and the change count left by
 * earlier steps. The handlers capture locals by reference and run inside the setters.
 */
#include "values/ValueHolders.h"

#include <gtest/gtest.h>

namespace zt {
namespace {

TEST(ValueHolders, DecimalSyntaxCheck) {
  const std::string thirty(30, '7');
  for (const std::string& text : {std::string("0"), std::string("-1.5"), std::string("+.5"), std::string("5."),
                                  std::string("1e10"), std::string("1.5E-300"), thirty, std::string("-0.0e+0")})
    EXPECT_TRUE(IsValidFloatText(text)) << text;
  for (const char* text : {"", "+", ".", ".e5", "1e", "1e+", "e5", "1.5x", "1 2", "0x10", " 1", "1 ", "-", "1.2.3",
                           "1e5.5", "--1", "inf", "nan"})
    EXPECT_FALSE(IsValidFloatText(text)) << text;
}

TEST(ValueHolders, OrdinalValueStaysInItsRange) {
  // The arguments are low, high and initial value: 15 is clamped to 10 here, and -3 to 5 below.
  TOrdinalValue value(0, 10, 15);
  EXPECT_EQ(value.Value(), 10);
  EXPECT_EQ(TOrdinalValue(5, 10, -3).Value(), 5);
  int changes = 0;
  value.SetOnChange([&](TObject* sender) {
    EXPECT_EQ(sender, &value);
    ++changes;
  });
  // 11 clamps to the 10 already held, so no change fires; of the two sets to 7 only the first
  // counts, which leaves one change.
  value.SetValue(11);
  EXPECT_EQ(value.Value(), 10);
  value.SetValue(7);
  value.SetValue(7);
  EXPECT_EQ(value.Value(), 7);
  EXPECT_EQ(changes, 1);
  TOrdinalValue other(0, 100, 3);
  value.Assign(other);
  EXPECT_EQ(value.Value(), 3);
}

TEST(ValueHolders, FloatValueKeepsTheTypedText) {
  TFloatValue value;
  EXPECT_EQ(value.Value(), "0");
  int changes = 0;
  value.SetOnChange([&](TObject*) { ++changes; });
  // These 32 decimals exceed the precision of an 80-bit long double, so a round trip through a
  // number would alter the text.
  const std::string typed = "-0.74364388703715870475219150611477";
  value.SetValue(typed);
  EXPECT_EQ(value.Value(), typed);
  value.SetValue(typed);
  EXPECT_EQ(changes, 1) << "the same text again fires nothing";
  value.SetValue("1,5");
  EXPECT_EQ(value.Value(), typed) << "invalid text leaves the value unchanged";
  value.SetValue("1.50");
  EXPECT_EQ(value.Value(), "1.50");
  EXPECT_EQ(value.Float(), 1.5L);
  value.SetFloat(0.25L);
  EXPECT_EQ(value.Value(), "0.25");

  // "13" is valid syntax, so its refusal comes from this handler alone.
  value.SetOnValidate([](TObject*, const std::string& text, bool& valid) { valid = text != "13"; });
  value.SetValue("13");
  EXPECT_EQ(value.Value(), "0.25");
  EXPECT_FALSE(value.IsValidValue("13"));
  EXPECT_TRUE(value.IsValidValue("12"));

  TFloatValue copy;
  copy.Assign(value);
  EXPECT_EQ(copy.Value(), "0.25");
  value.SetValue("9");
  value.AssignTo(copy);
  EXPECT_EQ(copy.Value(), "9");
}

TEST(ValueHolders, ComplexValueChangesBothPartsOrNeither) {
  TComplexValue value;
  EXPECT_EQ(value.RealValue(), "0");
  EXPECT_EQ(value.ImagValue(), "0");
  int changes = 0, reads = 0;
  value.SetOnChange([&](TObject*) { ++changes; });
  value.SetOnRead([&](TObject*) { ++reads; });
  value.SetImagValue("2.5");
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(value.ImagValue(), "2.5");
  // The real part "1" is valid by itself, yet the bad "x" must keep it from being stored.
  value.SetValue("1", "x");
  EXPECT_EQ(value.RealValue(), "0");
  EXPECT_EQ(value.ImagValue(), "2.5");
  EXPECT_EQ(changes, 1);
  value.SetRealFloat(-3);
  EXPECT_EQ(value.RealValue(), "-3");
  EXPECT_EQ(value.RealFloat(), -3.0L);
  EXPECT_GT(reads, 0) << "reads ask the owner first";
  TComplexValue copy;
  value.AssignTo(copy);
  EXPECT_EQ(copy.RealValue(), "-3");
  EXPECT_EQ(copy.ImagValue(), "2.5");
  copy.SetValue("4", "5");
  value.Assign(copy);
  EXPECT_EQ(value.RealValue(), "4");
}

}  // namespace
}  // namespace zt
