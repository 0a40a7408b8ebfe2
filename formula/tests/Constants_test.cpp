/*
 * Checks the constants of the formula language: which class the factories create for a type and
 * precision, when two constants count as equal, and how numbers pass between texts, constants and
 * value holders. The precision comes from a configuration object shared by the factory calls, and
 * the same inputs are run through double, extended and arbitrary precision to show where the
 * results differ. Much of it concerns digits that must neither get lost nor appear from nowhere,
 * as a text taken into a constant has to come out again unchanged.
 */
#include "formula/language/Constants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/TextConversion.h"

namespace zt {
namespace {

// Hands out one shared object and overwrites it on each call, so two results cannot be held side
// by side with different settings. The tests use the result within the expression that asks for
// it. The decimals matter to the fpHuge cases; the others leave them at 0.
TFloatConfiguration& Config(TFloatPrecision precision, int decimals = 0) {
  static TFloatConfiguration config;
  config.SetPrecision(precision);
  config.SetDecimals(decimals);
  return config;
}

TEST(Constants, CreateTypedConstantPicksTheClassOfTypeAndPrecision) {
  // Integers round to nearest, and a tie goes to the even neighbour: 2.5 gives 2, 3.5 gives 4 and
  // -2.5 gives -2, while 2.6 is no tie and gives 3. Truncation would fail on 3.5 and 2.6, rounding
  // halves away from zero on 2.5.
  auto i = CreateTypedConstant(tyInt, Config(fpDouble), 2.5L);
  EXPECT_EQ(static_cast<TIntConstant&>(*i).Value(), 2);
  EXPECT_EQ(static_cast<TIntConstant&>(*CreateTypedConstant(tyInt, Config(fpDouble), 3.5L)).Value(), 4);
  EXPECT_EQ(static_cast<TIntConstant&>(*CreateTypedConstant(tyInt, Config(fpDouble), -2.5L)).Value(), -2);
  EXPECT_EQ(static_cast<TIntConstant&>(*CreateTypedConstant(tyInt, Config(fpDouble), 2.6L)).Value(), 3);
  // Booleans and colours do not take over the number: 1.0 still gives false here, and a colour
  // with alpha 0 below. The specifier is asserted first because the static_cast that follows does
  // not check the class.
  auto b = CreateTypedConstant(tyBool, Config(fpDouble), 1.0L);
  ASSERT_EQ(b->Specifier(), tyBool);
  EXPECT_FALSE(static_cast<TBoolConstant&>(*b).Value());
  auto c = CreateTypedConstant(tyColor, Config(fpDouble), 1.0L);
  ASSERT_EQ(c->Specifier(), tyColor);
  EXPECT_EQ(static_cast<TColorConstant&>(*c).Value().A, 0.0f);

  // A third has no finite binary form, so where long double is wider than double the two roundings
  // differ. The extended check would then notice a detour through double.
  const long double third = 1.0L / 3.0L;
  auto d = CreateTypedConstant(tyComplex, Config(fpDouble), third);
  EXPECT_EQ(static_cast<TDoubleComplexConstant&>(*d).Value().R, static_cast<double>(third));
  EXPECT_EQ(static_cast<TDoubleComplexConstant&>(*d).Value().I, 0.0);
  auto e = CreateTypedConstant(tyFloat, Config(fpExtended), third);
  EXPECT_EQ(static_cast<TExtendedFloatConstant&>(*e).Value(), third);
  // 1.5 comes out as exactly that text although the number carries 30 decimals, so no trailing
  // zeros are written.
  auto h = CreateTypedConstant(tyComplex, Config(fpHuge, 30), 1.5L);
  ASSERT_EQ(static_cast<TComplexConstant&>(*h).Precision(), fpHuge);
  EXPECT_EQ(static_cast<THugeComplexConstant&>(*h).Value().R().GetText(), "1.5");
  EXPECT_EQ(static_cast<THugeComplexConstant&>(*h).Value().R().Decimals(), 30);
  EXPECT_TRUE(static_cast<THugeComplexConstant&>(*h).Value().I().IsZero());
}

// Two constants are equal when class, precision and value agree, and nothing is converted to make
// them comparable. Mixed pairs are tried with either one as the receiver, since the answer must
// not depend on it.
TEST(Constants, EqualityIsExactAndNeverMixesKindsOrPrecisions) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Neither this nor the next result is what the operator == gives: it takes 0 and -0 as equal,
  // and a NaN as different from itself.
  EXPECT_FALSE(TDoubleFloatConstant(0.0).IsEqual(TDoubleFloatConstant("-0")));
  EXPECT_TRUE(TDoubleFloatConstant(nan).IsEqual(TDoubleFloatConstant(nan)));
  EXPECT_TRUE(TDoubleFloatConstant("0.1").IsEqual(TDoubleFloatConstant(0.1)));
  EXPECT_FALSE(TDoubleFloatConstant(1.0).IsEqual(TExtendedFloatConstant(1.0L)));
  EXPECT_FALSE(TExtendedFloatConstant(0.0L).IsEqual(TExtendedFloatConstant(-0.0L)));
  EXPECT_TRUE(TExtendedFloatConstant("0.1").IsEqual(TExtendedFloatConstant(0.1L)));
  EXPECT_FALSE(TDoubleFloatConstant(1.0).IsEqual(TDoubleComplexConstant(1.0)));
  EXPECT_FALSE(TDoubleComplexConstant(1.0).IsEqual(TDoubleFloatConstant(1.0)));
  EXPECT_TRUE(TDoubleComplexConstant("1", "-0").IsEqual(TDoubleComplexConstant("1", "-0")));
  EXPECT_FALSE(TDoubleComplexConstant("1", "-0").IsEqual(TDoubleComplexConstant("1", "0")));
  EXPECT_FALSE(TExtendedComplexConstant("1", "2").IsEqual(TExtendedComplexConstant("1", "3")));
  EXPECT_FALSE(TExtendedComplexConstant("1", "0").IsEqual(TDoubleComplexConstant(1.0)));
  EXPECT_TRUE(THugeFloatConstant(20, "2.5").IsEqual(THugeFloatConstant(20, 2.5L)));
  // The difference is about 1e-20, too small for a double or an 80-bit value next to 2.5, so it is
  // seen only if the comparison uses the full stored number.
  EXPECT_FALSE(THugeFloatConstant(20, "2.5").IsEqual(THugeFloatConstant(20, "2.50000000000000000001")));
  EXPECT_TRUE(THugeComplexConstant(20, "1", "2").IsEqual(THugeComplexConstant(20, "1", "2")));
  EXPECT_FALSE(THugeComplexConstant(20, "1", "2").IsEqual(THugeFloatConstant(20, "1")));

  const float fnan = std::numeric_limits<float>::quiet_NaN();
  // Colours follow the usual float comparison, unlike the floating-point constants above: a NaN
  // component makes a colour unequal even to one built the same way.
  EXPECT_FALSE(TColorConstant({fnan, 0, 0, 1}).IsEqual(TColorConstant({fnan, 0, 0, 1})));
  EXPECT_TRUE(TColorConstant({0.5f, 0, 0, 1}).IsEqual(TColorConstant({0.5f, 0, 0, 1})));
  EXPECT_TRUE(TIntConstant(3).IsEqual(TIntConstant(3)));
  EXPECT_FALSE(TIntConstant(1).IsEqual(TBoolConstant(true)));
  EXPECT_TRUE(TNullConstant().IsEqual(TNullConstant()));
  EXPECT_FALSE(TNullConstant().IsEqual(TIntConstant(0)));
}

TEST(Constants, TextsConvertPerPrecision) {
  // The double constant rounds the 80-bit value of its text; the extended one keeps it.
  EXPECT_EQ(TDoubleFloatConstant("0.1").Value(), 0.1);
  EXPECT_EQ(TExtendedFloatConstant("0.1").Value(), 0.1L);
  EXPECT_EQ(TDoubleComplexConstant("+1.5e3", "-2").Value().R, 1500.0);
  // Both texts lie within the range of an 80-bit value but outside that of a double. Rounding to
  // double turns 1e400 into infinity and -1e-400 into a zero that keeps its sign, and neither of
  // them throws.
  EXPECT_EQ(TDoubleComplexConstant("1e400", "-1e-400").Value().R, std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::signbit(TDoubleComplexConstant("1e400", "-1e-400").Value().I));
  EXPECT_EQ(TExtendedComplexConstant("0.1", "3").Value().R.Value(), 0.1L);
  EXPECT_THROW(TDoubleComplexConstant("1,5", "0"), EConvertError);
  // Infinity can result from a number that is too large, as above, but it cannot be written as a
  // text.
  EXPECT_THROW(TDoubleComplexConstant("inf", "0"), EConvertError);
  EXPECT_THROW(TExtendedFloatConstant("x"), EConvertError);
  EXPECT_THROW(THugeFloatConstant(20, "1..2"), std::exception);

  auto f = CreateFloatConstant(Config(fpHuge, 40), "3.1415926535897932384626433832795028841971");
  ASSERT_EQ(f->Precision(), fpHuge);
  EXPECT_EQ(static_cast<THugeFloatConstant&>(*f).Value().Decimals(), 40);
  EXPECT_EQ(CreateFloatConstant(Config(fpExtended), "1")->Precision(), fpExtended);
  EXPECT_EQ(CreateComplexConstant(Config(fpDouble), "1", "2")->Precision(), fpDouble);
}

// The holder's texts go straight into the arbitrary-precision number. Its 40 decimals come from
// the configuration, not from the length of the texts.
TEST(Constants, ComplexFromAHolderKeepsItsTextsInArbitraryPrecision) {
  TComplexValue holder;
  holder.SetValue("1.5", "-2");
  auto c = CreateComplexConstantFromValue(Config(fpHuge, 40), holder);
  ASSERT_EQ(c->Precision(), fpHuge);
  auto& huge = static_cast<THugeComplexConstant&>(*c);
  EXPECT_EQ(huge.Value().R().Decimals(), 40);
  EXPECT_EQ(huge.Value().R().GetText(), "1.5");
  EXPECT_EQ(huge.Value().I().GetText(), "-2");
}

// Which text form each class writes into a holder: 15 digits for doubles, the 18-digit extended form for the
// extended ones (the float one through the holder's own conversion of its 80-bit value), the number's own text
// for arbitrary precision. The expected texts are lines of foundation/tests/data/extended_text_table.txt.
TEST(Constants, AssignToWritesTheTextFormOfItsPrecision) {
  // The two texts expected for one double. At 15 digits the rounding error of the double is
  // hidden, while at 18 it shows: 0.1 is stored as roughly 0.1000000000000000055 and so becomes
  // 0.100000000000000006.
  struct TCase {
    double Value;
    const char* Digits15;
    const char* Digits18;
  };
  const TCase cases[] = {
      {0.1, "0.1", "0.100000000000000006"},
      {1.0 / 3.0, "0.333333333333333", "0.333333333333333315"},
      {1e-5, "1E-5", "1.00000000000000008E-5"},
      {-1e300, "-1E300", "-1.00000000000000005E300"},
      {123456.789, "123456.789", "123456.789000000004"},
  };
  for (const TCase& c : cases) {
    TFloatValue real;
    TDoubleFloatConstant(c.Value).AssignTo(real);
    EXPECT_EQ(real.Value(), c.Digits15);
    TComplexValue complex;
    TDoubleComplexConstant(c.Value).AssignTo(complex);
    EXPECT_EQ(complex.RealValue(), c.Digits15);
    EXPECT_EQ(complex.ImagValue(), "0");
    // The argument is a double that is merely widened, so the 18 digits show the error of the
    // double and not that of an 80-bit 0.1.
    TExtendedComplexConstant(c.Value).AssignTo(complex);
    EXPECT_EQ(complex.RealValue(), c.Digits18);
    TExtendedFloatConstant(c.Value).AssignTo(real);
    EXPECT_EQ(real.Value(), c.Digits18);
  }
  TFloatValue real;
  // A number with twenty digits before the point is written with an exponent, 19, and a small e.
  // The -1E-5 below comes out as a plain decimal, where the double and extended forms keep the
  // exponent.
  THugeFloatConstant(40, "-12345678901234567890.123456789012345678").AssignTo(real);
  EXPECT_EQ(real.Value(), "-1.2345678901234567890123456789012345678e19");
  THugeFloatConstant(40, "-1E-5").AssignTo(real);
  EXPECT_EQ(real.Value(), "-0.00001");
}

// Sends a text through a constant and back. The texts have at most 15 significant digits, which a
// double can reproduce, so the same text is expected in each of the three precisions.
TEST(Constants, AHolderThroughAConstantKeepsItsText) {
  for (const char* text : {"0.1", "2.5", "-0.001", "1234567.25", "0.333333333333333"}) {
    for (TFloatPrecision precision : {fpDouble, fpExtended, fpHuge}) {
      TFloatValue source, dest;
      source.SetValue(text);
      // Starts from "0", which is not among the texts, so a match shows that Assign replaced the
      // value.
      auto constant = CreateFloatConstant(Config(precision, 30), "0");
      constant->Assign(source);
      constant->AssignTo(dest);
      EXPECT_EQ(dest.Float(), source.Float()) << text << " in precision " << int(precision);
      EXPECT_EQ(dest.Value(), text) << text << " in precision " << int(precision);
    }
    TComplexValue source, dest;
    source.SetValue(text, "3");
    for (TFloatPrecision precision : {fpDouble, fpExtended, fpHuge}) {
      auto constant = CreateComplexConstant(Config(precision, 30), "0", "0");
      constant->Assign(source);
      constant->AssignTo(dest);
      EXPECT_EQ(dest.RealValue(), text) << text << " in precision " << int(precision);
      EXPECT_EQ(dest.ImagValue(), "3");
    }
  }
}

}  // namespace
}  // namespace zt
