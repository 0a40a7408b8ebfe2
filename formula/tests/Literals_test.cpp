/*
 * Checks the literals of the formula language: which texts each one accepts, what text it gives
 * back, how inversion changes it and what constant it creates under a float configuration.
 * Rejected texts and operations must raise ELiteralError with an exact message, and several tests
 * then read the literal back to see that its old value stayed. The last test also watches the
 * floating-point control words, which must be the caller's again whether CreateConstant returns or
 * throws.
 */
#include "formula/language/Literals.h"

#include <gtest/gtest.h>

#include "foundation/threads/FloatingPointState.h"
#include "platform/FloatingPoint.h"

namespace zt {
namespace {

// Expects ELiteralError with exactly Message.
template <class F>
void ExpectLiteralError(F action, const std::string& message) {
  try {
    action();
    // Reached when the action raises nothing; an exception of another type passes through and
    // fails the test in gtest.
    ADD_FAILURE() << "no error, expected " << message;
  } catch (const ELiteralError& e) {
    EXPECT_EQ(std::string(e.what()), message);
  }
}

TEST(Literals, BooleansReadAndWriteTheirNames) {
  TBoolLiteral b(false);
  b.SetText("TRUE");
  EXPECT_TRUE(b.Value());
  EXPECT_EQ(b.Text(), "True");
  b.SetText("false");
  EXPECT_EQ(b.Text(), "False");
  ExpectLiteralError([&] { b.SetText("yes"); }, "TBoolLiteral.SetText: Invalid value");
  ExpectLiteralError([&] { b.Invert(); }, "TBoolLiteral.Invert: Invalid operation");
  EXPECT_FALSE(b.Value());
  TFloatConfiguration config;
  b.SetValue(true);
  auto constant = b.CreateConstant(config);
  EXPECT_TRUE(constant->IsEqual(TBoolConstant(true)));
}

TEST(Literals, IntegersStayInTheirRange) {
  TIntLiteral i(0);
  // The first two texts lie one step outside the 32-bit range on either side; the others break the
  // form of a whole number.
  for (const char* bad : {"2147483648", "-2147483649", "", "1.5", "12a", " 1", "+-1", "-"}) {
    ExpectLiteralError([&] { i.SetText(bad); }, "TIntLiteral.SetText: Invalid value");
  }
  i.SetText("2147483647");
  i.Invert();
  EXPECT_EQ(i.Value(), -2147483647);
  EXPECT_EQ(i.Text(), "-2147483647");
  i.SetText("-2147483648");
  i.Invert();
  // The smallest value has no positive counterpart in 32 bits, so Invert leaves it alone. It is
  // written as a difference because 2147483648 does not fit an int.
  EXPECT_EQ(i.Value(), -2147483647 - 1);
  i.SetText("+12");
  EXPECT_EQ(i.Value(), 12);
}

TEST(Literals, FloatsKeepTheirWrittenText) {
  TFloatLiteral f;
  EXPECT_EQ(f.Text(), "0");
  // The text has to survive unchanged; the last one has more digits than a long double can hold,
  // so a detour through a binary number would lose some.
  for (const char* good : {"1.", ".5", "1E5", "-0.10", "2.50000000000000000000000001"}) {
    f.SetText(good);
    EXPECT_EQ(f.Text(), good);
  }
  for (const char* bad : {".", "E5", "", "1e", "1.5x"}) {
    ExpectLiteralError([&] { f.SetText(bad); }, "TFloatLiteral.SetText: Invalid value");
  }
  f.SetText("-2.5");
  f.Invert();
  EXPECT_EQ(f.Text(), "2.5");
  f.Invert();
  EXPECT_EQ(f.Text(), "-2.5");
  f.SetText("+2.5");
  f.Invert();
  // Invert works on the sign in the text: a minus is dropped, a missing sign becomes a minus, and
  // a plus is replaced by one.
  EXPECT_EQ(f.Text(), "-2.5");

  TFloatValue holder;
  f.SetText("0.10");
  f.AssignTo(holder);
  EXPECT_EQ(holder.Value(), "0.10");
}

TEST(Literals, ComplexPairsTakeTheirThreeForms) {
  TComplexLiteral c;
  EXPECT_EQ(c.Text(), "(0,0)");
  c.SetText("( 1.5 , -2 )");
  EXPECT_EQ(c.Real().Text(), "1.5");
  EXPECT_EQ(c.Imag().Text(), "-2");
  EXPECT_EQ(c.Text(), "(1.5,-2)");
  c.SetText("3i");
  EXPECT_EQ(c.Text(), "(0,3)");
  c.SetText("4.5");
  EXPECT_EQ(c.Text(), "(4.5,0)");
  c.Invert();
  // Both parts are inverted as texts, which turns the imaginary 0 into -0.
  EXPECT_EQ(c.Text(), "(-4.5,-0)");

  c.SetText("(7,8)");
  // The text (1,y) has a valid real part, so a real part that stays 7 shows that nothing is stored
  // before both parts are accepted.
  for (const char* bad : {"(1,2", "", "(1;2)", "(x,2)", "(1,y)", "zi", "1.5.5"}) {
    ExpectLiteralError([&] { c.SetText(bad); }, "TComplexLiteral.SetText: Invalid value");
    EXPECT_EQ(c.Real().Text(), "7") << bad;
  }

  TComplexValue holder;
  c.AssignTo(holder);
  EXPECT_EQ(holder.RealValue(), "7");
  EXPECT_EQ(holder.ImagValue(), "8");
}

TEST(Literals, NullTakesNoTextAndNoSign) {
  TNullLiteral n;
  EXPECT_EQ(n.Text(), "0");
  ExpectLiteralError([&] { n.SetText("0"); }, "TNullLiteral.SetText: Invalid operation");
  ExpectLiteralError([&] { n.Invert(); }, "TNullLiteral.Invert: Invalid operation");
  TFloatConfiguration config;
  // Its text is 0, but the constant is an object and not an integer.
  EXPECT_EQ(n.CreateConstant(config)->Specifier(), tyObject);
}

TEST(Literals, ConstantsAreMadeUnderMaskedExceptionsAndTheStateComesBack) {
  TFloatConfiguration config;
  config.SetPrecision(fpHuge);
  config.SetDecimals(40);
  TFloatLiteral f;
  f.SetText("3.1415926535897932384626433832795028841971");
  auto huge = f.CreateConstant(config);
  EXPECT_TRUE(huge->IsEqual(THugeFloatConstant(40, "3.1415926535897932384626433832795028841971")));

  // An unmasked caller (overflow unmasked) keeps its control words, also when the conversion fails.
  TFPUState saved;
  SaveAndMaskFPU(saved);
  const std::uint16_t callerX87 = 0x137F & ~0x0008;  // overflow unmasked
  const std::uint32_t callerMxcsr = 0x1F80 & ~0x0400;
  // Each word differs from the fully masked one in a single bit: 0x137F becomes 0x1377 and 0x1F80
  // becomes 0x1B80.
  platform::SetX87ControlWord(callerX87);
  platform::SetMxcsr(callerMxcsr);
  config.SetPrecision(fpExtended);
  // Far beyond a double, which ends near 1.8E308, but within the 80-bit range, which ends near
  // 1.2E4932.
  f.SetText("1E4000");
  auto big = f.CreateConstant(config);
  // The words are kept in locals and compared after RestoreFPU, so that no assertion runs with
  // overflow unmasked.
  const std::uint16_t afterX87 = platform::GetX87ControlWord();
  const std::uint32_t afterMxcsr = platform::GetMxcsr() & 0xFFC0;  // without the sticky flags
  TComplexLiteral c;
  c.SetText("(1E5000,0)");  // beyond the 80-bit range: the conversion fails
  bool failed = false;
  try {
    c.CreateConstant(config);
  } catch (const std::exception&) {
    failed = true;
  }
  const std::uint16_t afterFailureX87 = platform::GetX87ControlWord();
  const std::uint32_t afterFailureMxcsr = platform::GetMxcsr() & 0xFFC0;
  RestoreFPU(saved);
  EXPECT_EQ(static_cast<TExtendedFloatConstant&>(*big).Value(), 1E4000L);
  EXPECT_EQ(afterX87, callerX87);
  EXPECT_EQ(afterMxcsr, callerMxcsr);
  EXPECT_TRUE(failed);
  EXPECT_EQ(afterFailureX87, callerX87);
  EXPECT_EQ(afterFailureMxcsr, callerMxcsr);
}

}  // namespace
}  // namespace zt
