#include "values/HugeFloatMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "values/tests/HugeTestSupport.h"

namespace zt {
namespace {

using test::FormatValue;
using test::ParseValue;
using test::RelativeError;

// The Newton iterations stop when two successive approximations differ only in their last limb or two, and the
// series when a term no longer reaches the last limb; each leaves an error of a few units of 2^(-32 (n - 1))
// (see RelativeError). The functions built on others, and the exponential, whose series adds thousands of terms
// at the largest precision into a sum with a top limb of 1 (each addition rounding at its last limb), collect
// more. Reducing a large argument (by 2 pi, or to a power of two) costs the bits of its integer part, so the
// tolerance grows with the argument.
constexpr long double DirectTolerance = 4;
constexpr long double DerivedTolerance = 32;

void Apply(THugeFloatMath& x, const std::string& name, const THugeFloatBase* second) {
  if (name == "sqrt") x.Sqrt();
  if (name == "sin") x.Sin();
  if (name == "cos") x.Cos();
  if (name == "atan") x.ArcTan();
  if (name == "log") x.Log();
  if (name == "exp") x.Exp();
  if (name == "asin") x.ArcSin();
  if (name == "acos") x.ArcCos();
  if (name == "atan2") x.ArcTan2(*second);
}

TEST(HugeFunctions, AgreeWithMpmath) {
  int checked = 0;
  for (const auto& row : test::ReadTable("huge_functions.txt")) {
    const std::string& name = row[0];
    const int decimals = std::stoi(row[1]);
    const int n = HugeLimbCount(decimals);
#ifdef ZT_SANITIZED_BUILD
    // The largest precision takes seconds per function even unchecked; the smaller ones cover the same code.
    if (n == HugeMaxLimbs) continue;
#endif
    SCOPED_TRACE(name + " at " + row[1] + " decimals of " + row[2].substr(0, 40));
    const std::size_t comma = row[2].find(',');
    auto x = ParseValue(row[2].substr(0, comma), n);
    std::unique_ptr<test::THugeTestValue> second;
    if (comma != std::string::npos) second = ParseValue(row[2].substr(comma + 1), n);
    Apply(*x, name, second.get());
    if (row[3] == "NAN") {
      EXPECT_TRUE(x->IsNaN());
    } else {
      const bool derived = name == "asin" || name == "acos" || name == "atan2" || name == "log" || name == "exp";
      const long double scale = std::max(1.0L, std::fabs(ParseValue(row[2].substr(0, comma), n)->GetFloat()));
      const long double error =
          RelativeError(*x, *ParseValue(row[3], n + 2), name == "sin" || name == "cos" || name == "log");
      EXPECT_LE(error, (derived ? DerivedTolerance : DirectTolerance) * scale);
    }
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

THugeFloatMath Math(int decimals, long double value) {
  THugeFloatMath result(decimals);
  result.SetFloat(value);
  return result;
}

TEST(HugeFunctions, EdgeCases) {
  auto four = Math(19, 4);
  four.Sqrt();
  EXPECT_EQ(FormatValue(four), "+0:00000002000000000000000000000000");
  auto x = Math(30, -4);
  x.Sqrt();
  EXPECT_TRUE(x.IsNaN());
  x.SetFloat(0);
  x.Sqrt();
  EXPECT_TRUE(x.IsZero());
  x.SetFloat(0);
  x.Cos();
  EXPECT_EQ(x.GetText(), "1");
  x.AssignPi();
  x.Cos();
  EXPECT_EQ(x.GetText(), "-1");
  x.AssignPi();
  x.Sin();
  EXPECT_EQ(x.CompareZero(), 0);
  auto y = Math(30, -0.75);
  y.Sin();
  x.SetFloat(0.75);
  x.Sin();
  x.Invert();
  EXPECT_TRUE(x.Equals(y));
  x.SetFloat(-0.75);
  y.SetFloat(0.75);
  x.Cos();
  y.Cos();
  EXPECT_TRUE(x.Equals(y));
  x.SetFloat(0);
  x.ArcTan2(Math(30, -1));
  EXPECT_EQ(x.GetText(), "-3.14159265358979323846264338328");
  x.SetFloat(-5);
  x.ArcTan2(Math(30, 0));
  EXPECT_EQ(x.GetText(), "-1.57079632679489661923132169164");
  x.SetFloat(1);
  x.ArcTan2(*ParseValue("NAN", 6));
  EXPECT_TRUE(x.IsNaN());
  x.SetFloat(2);
  x.ArcSin();
  EXPECT_TRUE(x.IsNaN());
  x.SetFloat(-2);
  x.ArcCos();
  EXPECT_TRUE(x.IsNaN());
  x.SetFloat(0);
  x.Log();
  EXPECT_EQ(x.GetText(), "-INF");
  x.SetFloat(1);
  x.Log();
  EXPECT_EQ(x.CompareZero(), 0);
  x.SetFloat(-1);
  x.Log();
  EXPECT_TRUE(x.IsNaN());
  x.SetFloat(0);
  x.Exp();
  EXPECT_EQ(x.GetText(), "1");
  x.SetFloat(1e12L);
  x.Exp();
  EXPECT_EQ(x.GetText(), "+INF");
  x.SetFloat(-1e12L);
  x.Exp();
  EXPECT_TRUE(x.IsZero());
}

TEST(HugeFunctions, Shifts) {
  const auto base = ParseValue("+0:0000000300000000000000000000000F", 4);
  auto shifted = ParseValue("+0:0000000300000000000000000000000F", 4);
  auto halved = ParseValue("+0:0000000300000000000000000000000F", 4);
  shifted->Shift(-1);
  halved->Half();
  EXPECT_TRUE(shifted->Equals(*halved));
  shifted->Shift(1);
  EXPECT_EQ(FormatValue(*shifted), "+0:0000000300000000000000000000000E");  // the lowest bit fell off
  shifted = ParseValue("+0:0000000300000000000000000000000F", 4);
  shifted->Shift(32);
  EXPECT_EQ(FormatValue(*shifted), "+1:0000000300000000000000000000000F");
  shifted->Shift(-36);  // down 36 bits: a limb and 4 more, moving the bits up a limb on the way
  EXPECT_EQ(FormatValue(*shifted), "+-1:300000000000000000000000F0000000");
  shifted->Shift(31);  // bits leave the top limb: they become a new top limb
  EXPECT_EQ(FormatValue(*shifted), "+0:18000000000000000000000078000000");
  shifted->Shift(131072);
  EXPECT_EQ(shifted->Exponent(), 4096);
  shifted->Shift(32);
  EXPECT_TRUE(shifted->IsInf());
  shifted = ParseValue("+0:00000001", 4);
  shifted->Shift(-131104);
  EXPECT_TRUE(shifted->IsZero());
  EXPECT_TRUE(base->Equals(*ParseValue("+0:0000000300000000000000000000000F", 4)));
}

}  // namespace
}  // namespace zt
