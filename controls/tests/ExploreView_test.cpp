/*
 * Checks how explore views turn pixels into numbers, place ruler marks, pan and zoom. Values
 * travel as decimal text, because ranges go down to 1e-60, where a double could not hold a centre
 * and a pixel step together. ParseDecimal and CompareDecimal therefore compare such texts exactly,
 * whatever their notation. A view takes its first centre from the target it is given, and the
 * client widget supplies only the pixel size. The last test replays a file of reference cases
 * through the same calls.
 */
#include "controls/ExploreView.h"

#include <gtest/gtest.h>

#include <QWidget>
#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

namespace zt {
namespace {

// A decimal number as sign, significant digits (no leading or trailing zeros) and the power of ten of the first:
// texts of every form compare by value.
struct TDecimal {
  // The defaults stand for zero: no digits, no sign, exponent 0.
  bool Negative = false;
  std::string Digits;
  int Exponent = 0;
};

// Drops the zeros at both ends and works out the power of ten of the first digit left. "-0.00012"
// collects "000012" with one digit before the point and four leading zeros, so the exponent is 1 -
// 1 - 4 = -4. "-1.2E-4" gives 1 - 1 - 0 - 4 = -4 with the same digits "12", so the two are equal.
TDecimal ParseDecimal(const std::string& text) {
  TDecimal d;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) d.Negative = text[i++] == '-';
  int pointAt = -1;
  int digits = 0;
  for (; i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.'); ++i) {
    if (text[i] == '.') {
      pointAt = digits;
      continue;
    }
    d.Digits += text[i];
    ++digits;
  }
  int exponent = 0;
  // The scan stopped at the exponent letter, so the number starts one character later, for "e" and
  // "E" alike.
  if (i < text.size()) std::from_chars(text.data() + i + 1, text.data() + text.size(), exponent);
  const std::size_t first = d.Digits.find_first_not_of('0');
  // Zeros only: the sign is dropped too, which makes "-0.000" equal to "0".
  if (first == std::string::npos) return TDecimal{};
  d.Exponent = (pointAt < 0 ? digits : pointAt) - 1 - static_cast<int>(first) + exponent;
  d.Digits = d.Digits.substr(first, d.Digits.find_last_not_of('0') + 1 - first);
  return d;
}

// -1, 0 or 1 as A is below, equal to or above B.
int CompareDecimal(const std::string& a, const std::string& b) {
  const TDecimal x = ParseDecimal(a), y = ParseDecimal(b);
  auto magnitude = [](const TDecimal& p, const TDecimal& q) {
    // Zero has no digits and lies below every other magnitude; two zeros are equal.
    if (p.Digits.empty() || q.Digits.empty()) return int(!p.Digits.empty()) - int(!q.Digits.empty());
    // The first digit is never 0, so the exponent decides alone: 0.1 has -1 and beats 0.09999 with
    // -2.
    if (p.Exponent != q.Exponent) return p.Exponent < q.Exponent ? -1 : 1;
    // At equal exponents the digits line up from the left, so text order is numeric order, and a
    // shorter prefix such as "1" is below "12".
    const int c = p.Digits.compare(q.Digits);
    return (c > 0) - (c < 0);
  };
  if (x.Negative != y.Negative && !(x.Digits.empty() && y.Digits.empty())) return x.Negative ? -1 : 1;
  const int m = magnitude(x, y);
  // Between two negative numbers the larger magnitude is the smaller value.
  return x.Negative ? -m : m;
}

// Every call resizes and returns the same widget, so a reference from an earlier call takes on the
// new size as well.
QWidget& Client(int width, int height) {
  static QWidget widget;
  widget.resize(width, height);
  return widget;
}

TEST(ExploreView, DecimalTextsCompareByValue) {
  EXPECT_EQ(CompareDecimal("1.25", "125e-2"), 0);
  EXPECT_EQ(CompareDecimal("-0.00012", "-1.2E-4"), 0);
  EXPECT_EQ(CompareDecimal("0", "-0.000"), 0);
  EXPECT_EQ(CompareDecimal("0.1", "0.09999"), 1);
  EXPECT_EQ(CompareDecimal("-0.1", "-0.09999"), -1);
  EXPECT_EQ(CompareDecimal("-1", "0"), -1);
  EXPECT_EQ(CompareDecimal("1e-30", "0"), 1);
}

TEST(ExploreView, PixelsOfAComplexViewAroundItsCentre) {
  TComplexValue target;
  target.SetValue("0.25", "0.5");
  TComplexExploreView view(&target);
  EXPECT_EQ(view.Range(), 4);
  QWidget& client = Client(400, 300);
  TComplexValue value;
  view.GetPixelValue(client, 200, 150, value);
  EXPECT_EQ(value.RealValue(), "0.25");
  EXPECT_EQ(value.ImagValue(), "0.5");
  // The range 4 spans the 400 pixels of width, 0.01 a pixel. The pixel lies 100 to the right and
  // 100 above the centre; y grows downwards but the imaginary part upwards, so both parts rise by
  // 1.
  view.GetPixelValue(client, 300, 50, value);
  EXPECT_EQ(value.RealValue(), "1.25");
  EXPECT_EQ(value.ImagValue(), "1.5");
  EXPECT_EQ(view.GetOriginalPos(client), QPoint(200, 150));
}

TEST(ExploreView, LabelsSnapToACoarserStepThanValues) {
  TComplexValue target;
  TComplexExploreView view(&target);
  view.SetRange(4.4L);  // 0.011 a pixel: labels to 0.1, values to 0.00001
  QWidget& client = Client(400, 300);
  TComplexValue value;
  view.GetPixelValue(client, 213, 150, value, {eoLabelRounding});  // 0.143
  EXPECT_EQ(value.RealValue(), "0.1");
  view.GetPixelValue(client, 214, 140, value, {eoLabelRounding});  // 0.154, 0.11
  EXPECT_EQ(value.RealValue(), "0.2");
  EXPECT_EQ(value.ImagValue(), "0.1");
  view.GetPixelValue(client, 213, 150, value);
  EXPECT_EQ(value.RealValue(), "0.143");
  target.SetValue("0.1234567", "0");
  // The view is given the new centre explicitly. The pixel is the centre itself, so the result
  // shows the centre being rounded to the 0.00001 step.
  view.SetOriginalValue(target.RealValue(), target.ImagValue());
  view.GetPixelValue(client, 200, 150, value);
  EXPECT_EQ(value.RealValue(), "0.12346");
}

TEST(ExploreView, RulerMetricsFollowTheRange) {
  TComplexExploreView view(nullptr);
  const struct {
    long double range;
    std::int32_t units;
    // The major period in units (F x 1000), seen in the origin of a centre at half a period.
    std::int32_t period;
  } cases[] = {{4, 4000, 1000}, {0.06L, 6000, 2000}, {1.5L, 1500, 500}, {0.7L, 7000, 2000}};
  for (const auto& c : cases) {
    view.SetRange(c.range);
    view.SetOriginalValue("0", "0");
    TExploreRulerMetrics m = view.GetRulerMetrics();
    EXPECT_EQ(m.RangeUnits, c.units) << static_cast<double>(c.range);
    EXPECT_EQ(m.HorzOrigin, c.units / 2);
    EXPECT_EQ(m.VertOrigin, c.units / 2);
    // A centre a quarter period right of a major mark and a quarter period below one.
    const long double quarter = c.period / 4000.0L * c.range * 1000 / c.units;
    // to_string writes six decimals, enough for the four quarters used here (0.25, 0.005, 0.125
    // and 0.05).
    view.SetOriginalValue(std::to_string(static_cast<double>(quarter)), std::to_string(-static_cast<double>(quarter)));
    m = view.GetRulerMetrics();
    EXPECT_EQ(m.HorzOrigin, c.units / 2 - c.period / 4) << static_cast<double>(c.range);
    EXPECT_EQ(m.VertOrigin, c.units / 2 - c.period / 4) << static_cast<double>(c.range);
  }
}

TEST(ExploreView, PanningMovesTheCentreAgainstTheMouse) {
  TComplexValue target;
  target.SetValue("0.25", "0.5");
  TComplexExploreView view(&target);
  QWidget& client = Client(400, 300);  // 0.01 a pixel
  // The content follows the mouse: 10 pixels to the right take 0.1 off the real part, and 10 down
  // add 0.1 to the imaginary part.
  view.Pan(client, 10, 0);
  EXPECT_EQ(view.Center().RealValue(), "0.15");
  EXPECT_EQ(view.Center().ImagValue(), "0.5");
  view.Pan(client, 0, 10);
  EXPECT_EQ(view.Center().RealValue(), "0.15");
  EXPECT_EQ(view.Center().ImagValue(), "0.6");
  // The original value stays where it was, so it now appears shifted by both pans, from (200, 150)
  // to (210, 160).
  EXPECT_EQ(view.GetOriginalPos(client), QPoint(210, 160));
}

TEST(ExploreView, ScalarViewsStartOnTheRealAxis) {
  TFloatValue number;
  number.SetValue("-1.75");
  TFloatExploreView view(&number);
  QWidget& client = Client(400, 300);
  EXPECT_EQ(view.Center().RealValue(), "-1.75");
  EXPECT_EQ(view.Center().ImagValue(), "0");
  view.Pan(client, 25, 0);
  EXPECT_EQ(view.Center().RealValue(), "-2");
  EXPECT_EQ(view.Center().ImagValue(), "0");
  // Panning is free in both directions even for a scalar; the centre only starts on the real axis.
  view.Pan(client, 0, -3);
  EXPECT_EQ(view.Center().ImagValue(), "-0.03");

  TOrdinalValue count(0, 1000, 250);
  TIntegerExploreView integers(&count);
  EXPECT_EQ(integers.Center().RealValue(), "250");
  EXPECT_EQ(integers.Center().ImagValue(), "0");
  TIntegerExploreView empty(nullptr);
  EXPECT_EQ(empty.Center().RealValue(), "0");
}

TEST(ExploreView, DecimalsGrowWithTheZoom) {
  TComplexExploreView view(nullptr);
  EXPECT_EQ(view.GetNumDecimals(), 10);
  view.SetRange(1e-30L);
  EXPECT_EQ(view.GetNumDecimals(), 40);
  view.SetRange(1e-60L);
  // Below one, the decimals run ten places past the exponent of the range: 60 + 10 = 70.
  EXPECT_EQ(view.GetNumDecimals(), 70);
}

// The range comes from the Exploring window's settings: one with no logarithm leaves the view as it was.
TEST(ExploreView, ARangeWithoutAScaleIsRefused) {
  TComplexExploreView view(nullptr);
  view.SetRange(0.5L);
  for (long double bad : {0.0L, -0.0L, -2.0L, std::numeric_limits<long double>::infinity(),
                          -std::numeric_limits<long double>::infinity(), std::numeric_limits<long double>::quiet_NaN()}) {
    view.SetRange(bad);
    EXPECT_EQ(view.Range(), 0.5L) << static_cast<double>(bad);
  }
  // The refused values must not have spoiled what is derived from the range either, so the ruler
  // and the decimals are still those of 0.5.
  const TExploreRulerMetrics m = view.GetRulerMetrics();
  EXPECT_EQ(m.RangeUnits, 5000);
  EXPECT_EQ(view.GetNumDecimals(), 10);
}

// Random centres, ranges down to 1e-60 and pixels against the model of explore_reference.py: snapped values and
// the ruler's units exactly, its origins to a whole period (the same ruler), pans within one unit of the view's
// last decimal.
TEST(ExploreView, AgreesWithTheReferenceModel) {
  std::ifstream in(std::string(ZT_TEST_DATA) + "/explore_reference.txt");
  ASSERT_TRUE(in) << "missing explore_reference.txt";
  std::string line;
  int lines = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string re, im, rangeText, snappedRe, snappedIm, panRe[2], panIm[2];
    int width, height, x, y, labels, decimals, units, period, horz, vert, dx, dy, originX, originY;
    // The order of the fields is the column order of the data file. Centres and expected results
    // stay text so that no digit is lost; only the range is read as a double.
    fields >> re >> im >> rangeText >> width >> height >> x >> y >> labels >> decimals >> snappedRe >> snappedIm >>
        units >> period >> horz >> vert >> dx >> dy >> panRe[0] >> panRe[1] >> panIm[0] >> panIm[1] >> originX >> originY;
    ASSERT_FALSE(fields.fail()) << line;
    double range = 0;
    std::from_chars(rangeText.data(), rangeText.data() + rangeText.size(), range);
    SCOPED_TRACE(line);
    ++lines;

    TComplexValue target;
    target.SetValue(re, im);
    TComplexExploreView view(&target);
    view.SetRange(range);
    EXPECT_EQ(view.GetNumDecimals(), decimals);
    QWidget& client = Client(width, height);
    TComplexValue value;
    view.GetPixelValue(client, x, y, value, labels ? TExplorePixelOptions{eoLabelRounding} : TExplorePixelOptions{});
    EXPECT_EQ(CompareDecimal(value.RealValue(), snappedRe), 0) << value.RealValue();
    EXPECT_EQ(CompareDecimal(value.ImagValue(), snappedIm), 0) << value.ImagValue();

    const TExploreRulerMetrics m = view.GetRulerMetrics();
    EXPECT_EQ(m.RangeUnits, units);
    EXPECT_EQ((m.HorzOrigin - horz) % period, 0) << m.HorzOrigin;
    EXPECT_EQ((m.VertOrigin - vert) % period, 0) << m.VertOrigin;

    // Panning moves the centre, so it has to come after the pixel and ruler checks.
    view.Pan(client, dx, dy);
    const std::string centreRe = view.Center().RealValue(), centreIm = view.Center().ImagValue();
    // The file gives a lower and an upper bound for each part of the centre.
    EXPECT_TRUE(CompareDecimal(panRe[0], centreRe) <= 0 && CompareDecimal(centreRe, panRe[1]) <= 0) << centreRe;
    EXPECT_TRUE(CompareDecimal(panIm[0], centreIm) <= 0 && CompareDecimal(centreIm, panIm[1]) <= 0) << centreIm;
    EXPECT_EQ(view.GetOriginalPos(client), QPoint(originX, originY));
  }
  // Keeps an empty or cut-off data file from passing without having checked anything.
  EXPECT_GE(lines, 50);
}

}  // namespace
}  // namespace zt
