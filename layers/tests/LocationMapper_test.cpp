// The pixel-to-plane mappers in double, extended and arbitrary precision, against the mpmath reference over random
// locations, and the cases every precision must get exactly.

#include "layers/LocationMapper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "compiler/tests/support/TestEngine.h"
#include "layers/Mapping.h"
#include "layers/tests/LayersTestFiles.h"
#include "layers/tests/LocationReference.h"

namespace zt {
namespace {

using testing::TTestEngine;

// A random location in the texts a user could type.
struct TLocationCase : test::TLocationTexts {
  double X, Y;  // screen coordinates in the virtual image
};

// Supplies random cases and the lines for the reference. Each test gets a new fixture and so
// starts from the same seed; adding, removing or reordering a draw changes the cases that follow
// it.
class LocationMapper : public test::TLayersTest {
 protected:
  // Digits random decimal digits after "0." or "1.", with a random sign.
  std::string RandomCoordinate(int digits) {
    // Sign and leading digit are drawn separately, so the value lies between -2 and 2, whatever
    // the number of digits.
    std::string text = Pick(0, 1) < 0.5 ? "-" : "";
    text += Pick(0, 1) < 0.5 ? "0." : "1.";
    std::uniform_int_distribution<int> digit(0, 9);
    for (int i = 0; i < digits; ++i) text += static_cast<char>('0' + digit(FRandom));
    return text;
  }
  double Pick(double low, double high) { return std::uniform_real_distribution<double>(low, high)(FRandom); }
  std::int32_t PickInt(std::int32_t low, std::int32_t high) {
    return std::uniform_int_distribution<std::int32_t>(low, high)(FRandom);
  }

  // Stretch is drawn by exponent, from 0.1 to 10, so shrinking and widening are equally likely.
  // Skew stops at 80 degrees because its tangent grows without bound towards 90. Width and height
  // may be 1, which leaves 0 as the only whole pixel coordinate.
  TLocationCase RandomCase(const std::string& magnification, int digits) {
    TLocationCase c;
    c.Width = PickInt(1, 2000);
    c.Height = PickInt(1, 2000);
    c.CenterR = RandomCoordinate(digits);
    c.CenterI = RandomCoordinate(digits);
    c.Magnification = magnification;
    c.Angle = std::to_string(Pick(-720, 720));
    c.Stretch = std::to_string(std::pow(10.0, Pick(-1, 1)));
    c.Skew = std::to_string(Pick(-80, 80));
    // Pixels anywhere in the virtual image, with the sub-pixel offsets of anti-aliasing.
    c.X = PickInt(0, c.Width - 1) + 0.25 * PickInt(0, 3);
    // The offsets are 0, 0.25, 0.5 or 0.75, which binary floating point holds exactly, so the
    // mapper and the reference start from the same pixel.
    c.Y = PickInt(0, c.Height - 1) + 0.25 * PickInt(0, 3);
    return c;
  }

  // The largest term of the sums, from the 80-bit inputs: errors are measured against it.
  static long double LargestTerm(const TMapperLocation<long double>& m, double x, double y) {
    // Screen rows count downwards and the imaginary axis upwards, hence YOffset minus y.
    const long double dy = m.YOffset - y;
    const long double dx = ((m.XOffset + x) + dy * m.TanSkew) * m.Stretch;
    // The mapped value can come out near zero when centre and offset cancel, while the rounding
    // error keeps the size of the terms. Rotation is left out, as a sine or cosine never makes a
    // term larger.
    return std::max({std::fabs(m.CenterR), std::fabs(m.CenterI), std::fabs(dx * m.PixelDist),
                     std::fabs(dy * m.PixelDist)});
  }

  // Passes on the mapper's own values, already rounded to TFloat, so the comparison measures the
  // mapping arithmetic and not the reading of the texts.
  template <class TFloat>
  static std::string ReferenceLine(const TMapperLocation<TFloat>& m, double x, double y) {
    std::string line = "40";
    // The arbitrary-precision test builds its line for the same "mapper" reference by hand, so the
    // order of fields has to stay the same in both places.
    for (const TFloat value : {m.CenterR, m.CenterI, m.Stretch, m.PixelDist, m.XOffset, m.YOffset, m.SinAngle,
                               m.CosAngle, m.TanSkew}) {
      line += " " + test::ExactNumber(value);
    }
    return line + " " + test::ExactNumber(x) + " " + test::ExactNumber(y) + "\n";
  }

  std::mt19937 FRandom{20261215};
};

TEST_F(LocationMapper, DoubleAndExtendedMatchTheReferenceWithinAFewUlpsOfTheLargestTerm) {
  constexpr int kCases = 60;
  std::string input;
  // Index 0 is double and index 1 is extended, here and in the array of largest terms; names and
  // input lines run through both precisions in one sequence.
  std::vector<std::pair<long double, long double>> results[2];
  std::vector<long double> largest[2];
  std::vector<std::string> names;
  TMapping mapping(&FRoot);
  for (int precision = 0; precision < 2; ++precision) {
    // The precision must be set before the engine is built, as the engine takes it from this
    // configuration.
    mapping.FloatConfig().SetPrecision(precision == 0 ? fpDouble : fpExtended);
    TTestEngine engine(mapping.FloatConfig());
    for (int i = 0; i < kCases; ++i) {
      // Magnifications run from 0.1 to 1e8. The 25 digits of the centre are more than double or
      // extended can hold, so both have to round it.
      const TLocationCase c = RandomCase(std::to_string(std::pow(10.0, Pick(-1, 8))), 25);
      test::SetLocation(mapping, c);
      // A separate extended mapper gives the size of the terms for the double cases too.
      TExtendedMapper extended;
      extended.Update(mapping);
      largest[precision].push_back(LargestTerm(extended.Location(), c.X, c.Y));
      names.push_back(c.CenterR + "/" + c.CenterI + " magn " + c.Magnification + " angle " + c.Angle + " stretch " +
                      c.Stretch + " skew " + c.Skew + " at " + std::to_string(c.X) + ", " + std::to_string(c.Y));
      if (precision == 0) {
        engine.DoubleRecord()->ScreenPixel = {c.X, c.Y};
        // Apply takes the screen pixel from the engine's record and writes the mapped pixel into
        // the same record, so the input must be stored before and the result read after.
        mapping.Apply(engine.Record());
        results[0].emplace_back(engine.DoubleRecord()->Pixel.R, engine.DoubleRecord()->Pixel.I);
        // The cast to a reference throws if the mapping chose a mapper of another precision, so a
        // wrong choice can't pass unnoticed.
        input += ReferenceLine(dynamic_cast<const TDoubleMapper&>(mapping.Mapper()).Location(), c.X, c.Y);
      } else {
        engine.ExtendedRecord()->ScreenPixel.R = c.X;
        engine.ExtendedRecord()->ScreenPixel.I = c.Y;
        mapping.Apply(engine.Record());
        results[1].emplace_back(engine.ExtendedRecord()->Pixel.R.Value(), engine.ExtendedRecord()->Pixel.I.Value());
        input += ReferenceLine(dynamic_cast<const TExtendedMapper&>(mapping.Mapper()).Location(), c.X, c.Y);
      }
    }
  }
  const auto reference = test::LocationReference("mapper", input);
  // Stops here if the reference returned too few lines, since the loops below index it without a
  // check.
  ASSERT_EQ(reference.size(), 2u * kCases);
  for (int precision = 0; precision < 2; ++precision) {
    // The spacing of the numbers just above 1: double has 52 fraction bits, the 80-bit format 63.
    const long double ulp = precision == 0 ? 0x1p-52L : 0x1p-63L;
    for (int i = 0; i < kCases; ++i) {
      const auto& want = reference[static_cast<std::size_t>(precision * kCases + i)];
      const auto& got = results[precision][static_cast<std::size_t>(i)];
      // With a largest term of 1.5 in double this allows 4 * 2^-52 * 1.5, about 1.3e-15.
      const long double tolerance = 4 * ulp * largest[precision][static_cast<std::size_t>(i)];
      const std::string& name = names[static_cast<std::size_t>(precision * kCases + i)];
      EXPECT_LE(std::fabs(got.first - std::stold(want[0])), tolerance) << "precision " << precision << ": " << name;
      EXPECT_LE(std::fabs(got.second - std::stold(want[1])), tolerance) << "precision " << precision << ": " << name;
    }
  }
}

TEST_F(LocationMapper, ArbitraryPrecisionMatchesTheReferenceToTheConfiguredDecimals) {
  std::vector<std::string> magnifications = {"1e60", "1e300"};
  // Fourteen random magnifications join the two fixed ones, so ordinary depths are tested along
  // with extreme ones.
  for (int i = 0; i < 14; ++i) magnifications.push_back("1e" + std::to_string(PickInt(0, 120)));
  std::string input;
  struct TResult {
    // Copies of the record's numbers: the engine ends with each pass of the loop, while the
    // comparison runs after all of them.
    std::shared_ptr<THugeFloatMath> Re, Im;
    std::string Name;
    long double Largest;
    int Decimals;
  };
  std::vector<TResult> results;
  TMapping mapping(&FRoot);
  for (const std::string& magnification : magnifications) {
    const int decimals = MagnificationDecimals(std::stold(magnification));
    // The centre gets as many digits as the precision is configured for, so the lower limbs carry
    // real data rather than zeros.
    const TLocationCase c = RandomCase(magnification, decimals);
    mapping.FloatConfig().SetPrecision(fpHuge);
    mapping.FloatConfig().SetDecimals(decimals);
    test::SetLocation(mapping, c);
    TTestEngine engine(mapping.FloatConfig());
    engine.HugeRecord()->ScreenPixelR->SetFloat(c.X);
    engine.HugeRecord()->ScreenPixelI->SetFloat(c.Y);
    mapping.Apply(engine.Record());
    // Centre and stretch reach the reference from their full texts, the other values as exact
    // 80-bit numbers from this mapper. The stretch goes in as its reciprocal, because the mapping
    // multiplies by that.
    TExtendedMapper extended;
    extended.Update(mapping);
    const TMapperLocation<long double>& m = extended.Location();
    input += std::to_string(decimals + 20) + " " + test::DecimalNumber(c.CenterR) + " " +
             test::DecimalNumber(c.CenterI) + " " + test::ReciprocalNumber(c.Stretch);
    for (const long double value : {m.PixelDist, m.XOffset, m.YOffset, m.SinAngle, m.CosAngle, m.TanSkew}) {
      input += " " + test::ExactNumber(value);
    }
    input += " " + test::ExactNumber(c.X) + " " + test::ExactNumber(c.Y) + "\n";
    results.push_back({std::make_shared<THugeFloatMath>(*engine.HugeRecord()->PixelR),
                       std::make_shared<THugeFloatMath>(*engine.HugeRecord()->PixelI),
                       "magn " + magnification + " at " + c.CenterR, LargestTerm(m, c.X, c.Y), decimals});
  }
  const auto reference = test::LocationReference("mapper", input);
  ASSERT_EQ(reference.size(), results.size());
  for (std::size_t i = 0; i < results.size(); ++i) {
    // A limb count of 4 gives an exponent of -32 * 3 + 3, so the bound below is 2^-93 times the
    // largest term.
    const TResult& r = results[i];
    // A few units of the last limb of the largest term: the stored numbers and every step truncate.
    const long double tolerance = std::ldexp(r.Largest, -32 * (HugeLimbCount(r.Decimals) - 1) + 3);
    for (int part = 0; part < 2; ++part) {
      // Twenty decimals more than the result has, so that cutting off the reference text adds no
      // error of its own.
      THugeFloatMath difference(r.Decimals + 20);
      difference.SetText(reference[i][static_cast<std::size_t>(part)]);
      const THugeFloatMath& got = part == 0 ? *r.Re : *r.Im;
      // Subtracts before converting to long double. Converted first, both numbers would lose what
      // lies beyond about 19 digits, and at 1e60 that is where neighbouring pixels differ.
      difference.Subtract(got);
      EXPECT_LE(std::fabs(difference.GetFloat()), tolerance)
          << r.Name << " part " << part << ": " << got.GetText() << " against "
          << reference[i][static_cast<std::size_t>(part)];
    }
  }
}

// The cases every precision gets exactly, as (re, im) of the mapped pixel.
TEST_F(LocationMapper, CentreStepsOddWidthRotationAndStretchInEveryPrecision) {
  for (const TFloatPrecision precision : {fpDouble, fpExtended, fpHuge}) {
    SCOPED_TRACE(precision);
    TMapping mapping(&FRoot);
    mapping.FloatConfig().SetPrecision(precision);
    mapping.FloatConfig().SetDecimals(30);
    mapping.SetVirtualWidth(640);
    mapping.SetVirtualHeight(480);
    // Both values are exact in binary, which is why the checks of the centre can ask for equality.
    mapping.Center().SetValue("0.5", "-0.25");
    TTestEngine engine(mapping.FloatConfig());
    // The return type is spelled out because the branches give pairs of different number types;
    // widening double to long double keeps the value. The lambda holds the mapping by reference,
    // so settings changed between calls take effect.
    const auto map = [&](double x, double y) -> std::pair<long double, long double> {
      if (precision == fpDouble) {
        engine.DoubleRecord()->ScreenPixel = {x, y};
        mapping.Apply(engine.Record());
        return {engine.DoubleRecord()->Pixel.R, engine.DoubleRecord()->Pixel.I};
      }
      if (precision == fpExtended) {
        engine.ExtendedRecord()->ScreenPixel.R = x;
        engine.ExtendedRecord()->ScreenPixel.I = y;
        mapping.Apply(engine.Record());
        return {engine.ExtendedRecord()->Pixel.R.Value(), engine.ExtendedRecord()->Pixel.I.Value()};
      }
      engine.HugeRecord()->ScreenPixelR->SetFloat(x);
      engine.HugeRecord()->ScreenPixelI->SetFloat(y);
      mapping.Apply(engine.Record());
      return {engine.HugeRecord()->PixelR->GetFloat(), engine.HugeRecord()->PixelI->GetFloat()};
    };
    // The same rounding as the mapper's: its pixel distance in its own precision.
    const long double pd = precision == fpDouble ? static_cast<double>(mapping.PixelDist()) : mapping.PixelDist();
    // Doubles from 0.5 to 1 are 2^-53 apart, about 1.1e-16, so the real part may not even be one
    // double off. Extended numbers there are 2^-64 apart, and 1e-19 leaves room for one step.
    const long double tolerance = precision == fpDouble ? 1e-16L : 1e-19L;

    EXPECT_EQ(map(320, 240), std::make_pair(0.5L, -0.25L));
    EXPECT_NEAR(map(321, 240).first, 0.5L + pd, tolerance);
    // Without angle or skew a step to the right must leave the imaginary part exactly as it was,
    // and a step down the real part.
    EXPECT_EQ(map(321, 240).second, -0.25L);
    EXPECT_EQ(map(320, 241).first, 0.5L);
    EXPECT_NEAR(map(320, 241).second, -0.25L - pd, tolerance);

    // Half of 641 rounds down to 320, so the centre stays on the same pixel as with 640.
    mapping.SetVirtualWidth(641);
    EXPECT_EQ(map(320, 240).first, 0.5L);

    mapping.Angle().SetValue("90");
    // After a quarter turn, ten pixels to the right lead upwards in the plane. The bound is nine
    // pixel distances, taken from pd as it was before the width changed.
    EXPECT_GT(map(330, 240).second, -0.25L + 9 * pd);
    // Much looser than the tolerance above, as a right angle in radians is rounded and its cosine
    // need not come out as zero.
    EXPECT_NEAR(map(330, 240).first, 0.5L, 1e-12L);

    // The mapping keeps its settings between checks, so the angle must go back to 0 before
    // distances along the real axis are compared.
    mapping.Angle().SetValue("0");
    const long double plain = map(640, 240).first - 0.5L;
    mapping.Stretch().SetValue("2");
    // The pixel lies 320 columns right of the centre; a stretch of 2 halves its distance in the
    // plane, as the mapping divides by the stretch.
    EXPECT_NEAR(map(640, 240).first - 0.5L, plain / 2, tolerance);
  }
}

}  // namespace
}  // namespace zt
