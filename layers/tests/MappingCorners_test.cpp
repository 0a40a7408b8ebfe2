// The mapping's corners and conversions: pixels to plane points and back, the corners of a location against the
// mpmath reference and back to the location, the texts the conversions write, and the motion of the corners.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "foundation/images/BackingBitmap.h"
#include "foundation/ExtendedText.h"
#include "layers/Mapping.h"
#include "layers/tests/LayersTestFiles.h"
#include "layers/tests/LocationReference.h"
#include "layers/tests/support/TestParReader.h"
#include "values/AnimationController.h"

namespace zt {
namespace {

using TLocation = test::TLocationTexts;

// Googletest builds a new fixture for each test, so every test starts from the same seed. Within a
// test the cases follow from the order of the draws, so an added, removed or reordered Pick
// changes the ones after it.
class MappingCorners : public test::TLayersTest {
 protected:
  double Pick(double low, double high) { return std::uniform_real_distribution<double>(low, high)(FRandom); }
  std::int32_t PickInt(std::int32_t low, std::int32_t high) {
    return std::uniform_int_distribution<std::int32_t>(low, high)(FRandom);
  }
  // A coordinate below Limit with Digits decimals.
  std::string RandomCoordinate(double limit, int digits) {
    // The cast drops the fraction towards zero, so a limit of 9 gives whole parts from -8 to 8,
    // and the decimals appended below keep the number under 9 in size.
    std::string text = std::to_string(static_cast<int>(Pick(-limit, limit))) + ".";
    // A draw such as -0.7 is cut to 0 and loses its sign. The coin toss puts a minus in front of
    // about half of the unsigned texts, so that coordinates like "-0.25" occur too.
    if (text[0] != '-' && Pick(0, 1) < 0.5) text.insert(0, 1, '-');
    for (int i = 0; i < digits; ++i) text += static_cast<char>('0' + PickInt(0, 9));
    return text;
  }
  // The centre gets as many decimals as the magnification calls for. The angle stays clear of the
  // half turn and the skew of 90 degrees, where the tangent has no bound. The stretch is a power
  // of ten with an exponent from -1 to 1, so values below 1 come as often as values above it.
  TLocation RandomLocation(long double magnification, std::int32_t maxWidth) {
    const int digits = MagnificationDecimals(magnification);
    // The elements of a braced list are evaluated from left to right, which keeps the sequence of
    // draws fixed; the arguments of an ordinary function call would not guarantee that.
    return {PickInt(2, maxWidth), PickInt(2, maxWidth), RandomCoordinate(9, digits), RandomCoordinate(9, digits),
            ExtendedToTextDigits(magnification, 8), FormatLocationFloat(Pick(-179, 179)),
            FormatLocationFloat(std::pow(10.0, Pick(-1, 1))), FormatLocationFloat(Pick(-60, 60))};
  }
  // Takes the real and imaginary parts of left top, right top and right bottom in turn, the order
  // in which Corners returns them. The update bracket makes the three corners convert together;
  // without it each SetValue would convert a mixture of new and old corners.
  static void SetCorners(TMapping& mapping, const std::array<std::string, 6>& corners) {
    mapping.BeginCornersUpdate();
    mapping.LeftTop().SetValue(corners[0], corners[1]);
    mapping.RightTop().SetValue(corners[2], corners[3]);
    mapping.RightBottom().SetValue(corners[4], corners[5]);
    mapping.EndCornersUpdate();
  }
  static std::array<std::string, 6> Corners(TMapping& mapping) {
    return {mapping.LeftTop().RealValue(),  mapping.LeftTop().ImagValue(),    mapping.RightTop().RealValue(),
            mapping.RightTop().ImagValue(), mapping.RightBottom().RealValue(), mapping.RightBottom().ImagValue()};
  }
  // |a - b| of two decimal texts, in 80 bits.
  static long double Distance(const std::string& a, const std::string& b, int decimals) {
    // The subtraction runs on the full decimals and only the difference is rounded to 80 bits.
    // Rounding both texts first would make two numbers that part at the 60th digit look equal.
    THugeFloatMath x(decimals);
    x.SetText(a);
    THugeFloatMath y(decimals);
    y.SetText(b);
    x.Subtract(y);
    return std::fabs(x.GetFloat());
  }
  // Compares directions and ignores whole turns: 179.9 and -179.9 differ by 359.8, and the smaller
  // of 359.8 and 0.2 is the answer.
  static long double AngleDistance(long double a, long double b) {
    const long double d = std::fmod(std::fabs(a - b), 360.0L);
    return std::min(d, 360 - d);
  }

  // The fixed seed repeats the same cases on each run with the same standard library. The
  // generator's sequence is standardized, but the distributions' mapping of it is not.
  std::mt19937 FRandom{1512};
};

TEST_F(MappingCorners, PixelsAndPlanePointsAreInverseUpToTheWrittenDigits) {
  // The larger magnifications lie far beyond what a double or an 80-bit number can resolve around
  // a centre of ordinary size, so the round trip must go through the digits of the point's texts.
  for (const long double magnification : {1.0L, 1e3L, 1e10L, 1e30L, 1e60L, 1e100L}) {
    for (int i = 0; i < 6; ++i) {
      TMapping mapping(&FRoot);
      const TLocation l = RandomLocation(magnification, 4000);
      test::SetLocation(mapping, l);
      mapping.SetVirtualLeft(PickInt(-50, 50));
      mapping.SetVirtualTop(PickInt(-50, 50));
      // Points up to ten pixels outside the image are included, so the conversions must hold
      // beyond its edges as well.
      const double x = Pick(-10, l.Width + 10), y = Pick(-10, l.Height + 10);
      TComplexValue point;
      mapping.GetPixelCoordinates(x, y, point);
      double backX = 0, backY = 0;
      mapping.ComplexToPixel(point, backX, backY);
      EXPECT_NEAR(backX, x, 1e-6) << l.Magnification << " " << l.Width << " x " << l.Height << " at " << l.CenterR;
      EXPECT_NEAR(backY, y, 1e-6) << l.Magnification << " " << l.Width << " x " << l.Height << " at " << l.CenterR;
    }
  }
}

TEST_F(MappingCorners, CornersMatchTheReferenceAndGiveTheLocationBack) {
  std::vector<TLocation> locations;
  std::string input;
  for (int i = 0; i < 24; ++i) {
    // Drawing the exponent and not the magnification spreads the cases evenly from 1 to 1E100; a
    // uniform magnification would nearly always lie close to the upper end.
    const TLocation l = RandomLocation(std::pow(10.0L, Pick(0, 100)), 2000);
    locations.push_back(l);
    // The line opens with 20 decimals more than the magnification needs, the count Distance also
    // works with below, so that rounding stays far under the tolerance.
    input += std::to_string(MagnificationDecimals(std::stold(l.Magnification)) + 20);
    // The texts go to the reference as they stand, so both sides start from the same decimals and
    // not from a binary rounding of them.
    for (const std::string* text : {&l.CenterR, &l.CenterI, &l.Magnification, &l.Angle, &l.Stretch, &l.Skew}) {
      input += " " + test::DecimalNumber(*text);
    }
    input += " " + test::DecimalNumber(std::to_string(l.Width)) + " " + test::DecimalNumber(std::to_string(l.Height)) + "\n";
  }
  const auto reference = test::LocationReference("corners", input);
  // Fatal on purpose: when the script fails, the helper only records a failure and may return too
  // few rows, and the loop below would index past them.
  ASSERT_EQ(reference.size(), locations.size());
  for (std::size_t i = 0; i < locations.size(); ++i) {
    const TLocation& l = locations[i];
    SCOPED_TRACE(l.Magnification + " " + l.Angle + " " + l.Stretch + " " + l.Skew);
    // With 15 decimals, for example, the tolerance below becomes 1E-13, a hundred units of the
    // last place.
    const int decimals = MagnificationDecimals(std::stold(l.Magnification));
    // The written texts carry D significant digits of numbers below 10.
    const long double tolerance = std::pow(10.0L, 2 - decimals);
    TMapping source(&FRoot);
    test::SetLocation(source, l);
    source.LocationToCorners();
    EXPECT_FALSE(source.CornersInvalid());
    const std::array<std::string, 6> corners = Corners(source);
    for (std::size_t k = 0; k < corners.size(); ++k) {
      EXPECT_LE(Distance(corners[k], reference[i][k], decimals + 20), tolerance) << corners[k] << " " << reference[i][k];
    }

    // A second mapping is told only the image size and the corners, so nothing of the location can
    // be left over from the source.
    TMapping target(&FRoot);
    target.SetVirtualWidth(l.Width);
    target.SetVirtualHeight(l.Height);
    SetCorners(target, corners);
    EXPECT_LE(Distance(target.Center().RealValue(), l.CenterR, decimals + 20), tolerance);
    EXPECT_LE(Distance(target.Center().ImagValue(), l.CenterI, decimals + 20), tolerance);
    EXPECT_LE(AngleDistance(target.Angle().Float(), std::stold(l.Angle)), 1e-4L) << target.Angle().Value();
    EXPECT_NEAR(target.Stretch().Float(), std::stold(l.Stretch), 1e-4L);
    // A ratio, because the magnifications span a hundred orders and one absolute bound could not
    // suit them all.
    EXPECT_NEAR(target.Magnification().Float() / std::stold(l.Magnification), 1, 2e-7L) << target.Magnification().Value();
    // The skew follows from the stretch as written.
    const long double skew = std::atan(std::tan(std::stold(l.Skew) * kDegreesToRadians) *
                                       target.Stretch().Float() / std::stold(l.Stretch)) * kRadiansToDegrees;
    // The corners fix the tangent of the skew relative to the stretch. If a stretch of 0.1 comes
    // back as 0.10001, a skew of 45 has to become about 45.003, which is outside the tolerance, so
    // the expected value is scaled first.
    EXPECT_NEAR(target.Skew().Float(), skew, 1e-4L) << target.Skew().Value();
  }
}

// Whatever moves the location, inside an update or not, the corners are those a mapping computes for it afresh.
TEST_F(MappingCorners, TheCornersFollowTheLocationHoweverItChanges) {
  TMapping mapping(&FRoot);
  const auto freshCorners = [&] {
    // The expected corners come from a mapping without history, filled from the current texts, so
    // corners left stale by an earlier change in the mapping under test show up as a difference.
    TMapping fresh(&FRoot);
    test::SetLocation(fresh, {mapping.VirtualWidth(), mapping.VirtualHeight(), mapping.Center().RealValue(),
                              mapping.Center().ImagValue(), mapping.Magnification().Value(), mapping.Angle().Value(),
                              mapping.Stretch().Value(), mapping.Skew().Value()});
    fresh.LocationToCorners();
    return Corners(fresh);
  };
  mapping.SetVirtualWidth(640);
  mapping.SetVirtualHeight(480);
  // The changes run in this order on one mapping and build on each other, so each step also starts
  // from the state the previous one left.
  const std::pair<const char*, std::function<void()>> changes[] = {
      {"a value", [&] { mapping.Magnification().SetValue("3"); }},
      {"the image size", [&] { mapping.SetVirtualWidth(800); }},
      {"values inside an update",
       [&] {
         mapping.BeginUpdate();
         mapping.Center().SetValue("-0.75", "0.1");
         mapping.Magnification().SetValue("1.2");
         mapping.Angle().SetValue("30");
         // Reading corners in the middle of an update must already give those of the values set so
         // far, though the end of the update is still to come.
         EXPECT_EQ(Corners(mapping), freshCorners()) << "before the update ends";
         mapping.Stretch().SetValue("1.5");
         mapping.Skew().SetValue("10");
         mapping.EndUpdate("Reset Location");
       }},
      {"a location text",
       [&] {
         zt::testing::TTestParReader reader("location:\n  center=0.25/-0.5 magn=40 angle=-20 stretch=0.8 skew=-5\n");
         mapping.LoadFromPar(reader);
       }},
  };
  for (const auto& [what, change] : changes) {
    change();
    EXPECT_EQ(Corners(mapping), freshCorners()) << what;
  }
  // The comparison alone would also pass if a change had no effect, as both sides read the same
  // mapping; this shows that the location text was really taken.
  EXPECT_EQ(mapping.Magnification().Value(), "40");
}

TEST_F(MappingCorners, CornerVectors) {
  TMapping mapping(&FRoot);
  std::vector<std::string> steps;
  mapping.OnRecalculate = [&](TObject*, const std::string& description) { steps.push_back(description); };
  mapping.SetVirtualWidth(800);
  mapping.SetVirtualHeight(600);
  const auto location = [&] {
    return mapping.Center().RealValue() + "/" + mapping.Center().ImagValue() + " magn " +
           mapping.Magnification().Value() + " angle " + mapping.Angle().Value() + " stretch " +
           mapping.Stretch().Value() + " skew " + mapping.Skew().Value();
  };
  // At magnification 1 a pixel of an 800 x 600 image is 4/800 = 3/600 = 0.005 wide, so the image
  // spans 4 by 3 around the centre and its corners lie at 2 and 1.5 from it.
  SetCorners(mapping, {"-2", "1.5", "2", "1.5", "2", "-1.5"});
  EXPECT_EQ(location(), "0/0 magn 1 angle 0 stretch 1 skew 0");
  // The same rectangle with its left top at the lower right: a half turn, not a mirror image.
  SetCorners(mapping, {"2", "-1.5", "-2", "-1.5", "-2", "1.5"});
  EXPECT_EQ(location(), "0/0 magn 1 angle 180 stretch 1 skew 0");

  // The angle moves by the smallest equivalent amount.
  mapping.Angle().SetValue("350");
  const long double c = std::cos(10 * kDegreesToRadians), s = std::sin(10 * kDegreesToRadians);
  const auto rotated = [&](long double x, long double y) {
    // Turns a point counterclockwise about the origin, so these are the corners of the first
    // rectangle at an angle of 10 degrees.
    return std::array<std::string, 2>{ExtendedToText(x * c - y * s), ExtendedToText(y * c + x * s)};
  };
  const auto lt = rotated(-2, 1.5), rt = rotated(2, 1.5), rb = rotated(2, -1.5);
  SetCorners(mapping, {lt[0], lt[1], rt[0], rt[1], rb[0], rb[1]});
  // Both 10 and 370 describe these corners. From 350 the way to 370 is 20 degrees and to 10 it is
  // 340, so 370 is taken.
  EXPECT_EQ(mapping.Angle().Value(), "370");

  // One corner set alone converts at once, with its own description.
  mapping.RightBottom().SetValue("2", "-3");
  mapping.LeftTop().SetValue("-2", "1.5");
  EXPECT_EQ(std::vector<std::string>(steps.end() - 2, steps.end()), (std::vector<std::string>{"Right Bottom", "Left Top"}));

  // A stretch below 0.0001 is written as 0.0001.
  TMapping narrow(&FRoot);
  narrow.SetVirtualWidth(800);
  narrow.SetVirtualHeight(600);
  narrow.Stretch().SetValue("0.00001");
  narrow.LocationToCorners();
  // Since a converted angle stays near the previous one, starting again from 0 keeps the turns
  // made above out of the conversions below.
  mapping.Angle().SetValue("0");
  SetCorners(mapping, Corners(narrow));
  EXPECT_EQ(mapping.Stretch().Value(), "0.0001");

  // Corners that coincide to 40 digits are taken again with more, up to 4000.
  for (const std::string magnification : {"1E60", "1E1000"}) {
    TMapping deep(&FRoot);
    deep.SetVirtualWidth(800);
    deep.SetVirtualHeight(600);
    deep.Magnification().SetValue(magnification);
    deep.Center().SetValue("0.3", "-0.7");
    deep.LocationToCorners();
    // At 1E60 the image is only 4E-60 wide, so around 0.3 its corners round to the same 40 digits,
    // and a conversion at that precision would see a single point.
    SetCorners(mapping, Corners(deep));
    EXPECT_EQ(mapping.Magnification().Value(), magnification);
    EXPECT_EQ(mapping.Center().RealValue(), "0.3") << location();
    EXPECT_EQ(mapping.Stretch().Value(), "1");
  }
  // Three equal corners hold no size or direction; the point becomes the centre and the other
  // values take their defaults.
  SetCorners(mapping, {"0.5", "0.5", "0.5", "0.5", "0.5", "0.5"});
  EXPECT_EQ(location(), "0.5/0.5 magn 1 angle 0 stretch 1 skew 0");
  // Corners beyond every number of the location leave it as it is.
  EXPECT_THROW(SetCorners(mapping, {"1E9000", "0", "0", "0", "0", "1"}), EConvertError);
  EXPECT_EQ(location(), "0.5/0.5 magn 1 angle 0 stretch 1 skew 0");
  // The centre 0.5 less half the width of 4 gives -1.5, so the rejected corner texts have been
  // replaced.
  EXPECT_EQ(Corners(mapping)[0], "-1.5") << "the corners of the location again";

  // The rows show rounding to four decimals or eight significant digits, whichever is coarser:
  // 12.34567891 ends after four decimals, 1234567.89 after one. A negative zero loses its sign,
  // and 0.00005 is the smallest value here that does not become 0.
  for (const auto& [value, text] : std::vector<std::pair<long double, std::string>>{
           {0, "0"}, {-0.0L, "0"}, {1.5L, "1.5"}, {12.34567891L, "12.3457"}, {0.00004L, "0"}, {0.00005L, "0.0001"},
           {-0.99999L, "-1"}, {1234567.89L, "1234567.9"}, {-359.99999L, "-360"}, {2e9L, "2E9"}}) {
    EXPECT_EQ(FormatLocationFloat(value), text) << static_cast<double>(value);
  }
}

TEST_F(MappingCorners, MotionFieldAtTheFirstFrameUsesItForThePreviousOne) {
  TAnimationController controller;
  controller.SetFrameCount(10);
  TAnimationContainer root(&controller);
  TMapping mapping(&root);
  mapping.SetVirtualWidth(640);
  mapping.SetVirtualHeight(480);
  // One unit to the right from frame 1 to frame 2 (160 positions a frame): 160 pixels at magnification 1.
  SetAnimatedValueText(&mapping.Center(), "0/0@#0LL1/0@#160");
  // Counting starts after the setup, so that it covers the motion field alone.
  int recalculations = 0;
  mapping.OnRecalculate = [&](TObject*, const std::string&) { ++recalculations; };
  const TMappingMotionField field = mapping.GetMotionField(TRect{0, 0, 640, 480});
  EXPECT_EQ(controller.FrameIndex(), 1);
  // The field depends on the centre at other frames, yet computing it must neither report a
  // recalculation nor leave the controller on another frame.
  EXPECT_EQ(recalculations, 0);
  for (const TMappingMotionVector& v : field) {
    // Frame 1 stands in for its missing predecessor, and the 160 pixels to frame 2 are halved as
    // for a span of two frames. A pure shift gives the same vector at each corner.
    EXPECT_NEAR(v.X, 80, 1e-6);
    EXPECT_NEAR(v.Y, 0, 1e-6);
  }
  controller.SetFrameIndex(2);
  const TMappingMotionField middle = mapping.GetMotionField(TRect{0, 0, 640, 480});
  // At frame 2 the motion lies on the other side: 160 pixels from frame 1 and none after the last
  // key, which again halves to 80.
  EXPECT_NEAR(middle[mcRightBottom].X, 80, 1e-6);
  EXPECT_EQ(controller.FrameIndex(), 2);
}

}  // namespace
}  // namespace zt
