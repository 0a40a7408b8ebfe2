// The three-corner form of a mapping's location and the conversions between pixels and plane coordinates. The
// corners and every conversion that ends in decimal text are computed in arbitrary precision, so that deep zooms
// keep every digit; the angles, the stretch and the pixel offsets need no more than 80 bits.

#include <algorithm>
#include <cmath>

#include "foundation/images/BackingBitmap.h"
#include "foundation/ExtendedText.h"
#include "foundation/ScopeExit.h"
#include "layers/Mapping.h"

namespace zt {

namespace {

constexpr int kLocationDigits = 8;
constexpr int kLocationDecimals = 4;
// Plain fixed-point texts stop here; larger values are written in the general form.
constexpr long double kMaxFixedLocation = 1e8L;
// The smallest stretch FormatLocationFloat still writes as nonzero: with 4 decimals, 0.00004 would
// become "0", which the limits of FStretch exclude.
constexpr long double kMinStretch = 0.0001L;
constexpr int kCornerDecimalsStep = 40;
constexpr int kMaxCornerDecimals = 4000;
constexpr double kBitsPerDecimal = 3.32192809488;
constexpr long double kMaxAngleTurns = 1e9L;

// A number of the working precision.
struct THuge : THugeFloatMath {
  explicit THuge(int decimals) : THugeFloatMath(decimals) {}
  THuge(int decimals, const std::string& text) : THugeFloatMath(decimals) { SetLocationText(*this, text); }
  THuge(int decimals, long double value) : THugeFloatMath(decimals) { SetFloat(value); }
  THuge(const THuge& value) : THugeFloatMath(value) {}
};

// A + B exactly as the texts give them, at the precision of A.
THuge Sum(THuge a, const THugeFloatBase& b) {
  a.Add(b);
  return a;
}

THuge MappingCornersDifference(THuge a, const THugeFloatBase& b) {
  a.Subtract(b);
  return a;
}

// |(re, im)|^2.
THuge SquaredLength(THuge re, THuge im) {
  re.Square();
  im.Square();
  re.Add(im);
  return re;
}

// Rounds the decimal digits of Value's general text form to Decimals places, half up.
std::string FixedText(long double value, int decimals) {
  // Only the digits and the place of the point are taken from the general text; the rounding works
  // on characters. 12.34567 gives the digits 1234567 and point 2, keep is 6, the 7 behind it
  // rounds up, and the text is 12.3457.
  const std::string general = ExtendedToTextDigits(value, kLocationDigits);
  std::string digits;
  int point = -1;  // digits before the point
  std::size_t i = 0;
  const bool negative = !general.empty() && general[0] == '-';
  if (negative) ++i;
  int exponent = 0;
  for (; i < general.size(); ++i) {
    const char c = general[i];
    if (c >= '0' && c <= '9') {
      digits += c;
    } else if (c == '.') {
      point = static_cast<int>(digits.size());
    } else if (c == 'E' || c == 'e') {
      exponent = std::stoi(general.substr(i + 1));
      break;
    }
  }
  if (point < 0) point = static_cast<int>(digits.size());
  point += exponent;
  // Shift the digits so that the point lies inside them with Decimals digits after it.
  if (point < 0) {
    // 1.5E-3 has the digits 15 and point 1 - 3 = -2, so two zeros go in front and 0015 with point
    // 0 reads as 0.0015.
    digits.insert(0, static_cast<std::size_t>(-point), '0');
    point = 0;
  }
  const std::size_t keep = static_cast<std::size_t>(point + decimals);
  if (digits.size() < keep + 1) digits.append(keep + 1 - digits.size(), '0');
  const bool up = digits[keep] >= '5';
  digits.resize(keep);
  if (up) {
    // The carry runs left over nines. 9.99996 keeps 99999, which turns into 00000; the 1 put in
    // front also moves the point by one place, and the result is 10.
    std::size_t j = keep;
    while (j > 0 && digits[j - 1] == '9') digits[--j] = '0';
    if (j == 0) {
      digits.insert(0, 1, '1');
      ++point;
    } else {
      ++digits[j - 1];
    }
  }
  const std::size_t units = static_cast<std::size_t>(point);
  const std::size_t first = std::min(digits.find_first_not_of('0'), units);
  std::size_t last = digits.find_last_not_of('0');
  last = last == std::string::npos || last < units ? units : last + 1;
  // The sign is written only when a nonzero digit remains, so -0.00001 becomes 0 and not -0.
  std::string text = negative && (first < units || last > units) ? "-" : "";
  text.append(first < units ? digits.substr(first, units - first) : std::string(1, '0'));
  if (last > units) text.append(1, '.').append(digits, units, last - units);
  return text;
}

}  // namespace

std::string FormatLocationFloat(long double value) {
  if (!std::isfinite(value) || std::fabs(value) >= kMaxFixedLocation) return ExtendedToTextDigits(value, kLocationDigits);
  return FixedText(value, kLocationDecimals);
}

// ---- pixels and plane points ----

void TMapping::GetPixelCoordinates(double x, double y, IComplexValue& result) {
  // The offset from the image centre, with y upwards, is sheared, divided by the stretch, rotated,
  // scaled and added to the centre; ComplexToPixel undoes these steps backwards, so the two must
  // change together. For a 640 x 480 image at magnification and stretch 1, with no angles, no
  // layer offset and centre 0, position (0, 0) has the offset (-320, 240) and gives (-2, 1.5).
  const long double angle = FAngle->Float() * kDegreesToRadians;
  const double sine = static_cast<double>(std::sin(angle)), cosine = static_cast<double>(std::cos(angle));
  const long double k = std::tan(-FSkew->Float() * kDegreesToRadians);
  // The halves are integer divisions, 641 / 2 = 320; ComplexToPixel adds the same whole number, so
  // the two conversions agree.
  const double x0 = x + FVirtualLeft - FVirtualWidth / 2;
  const double y0 = FVirtualHeight / 2 - y - FVirtualTop;
  const double dx = static_cast<double>((x0 + y0 * k) / FStretch->Float());
  const double dy = y0;
  const double u = cosine * dx - sine * dy;
  const double v = cosine * dy + sine * dx;
  const int decimals = MagnificationDecimals(FMagnification->Float());
  const THuge pixelDist(decimals, FPixelDist);
  THuge re(decimals, static_cast<long double>(u)), im(decimals, static_cast<long double>(v));
  re.Multiply(pixelDist);
  im.Multiply(pixelDist);
  // This addition is what needs the long precision: at magnification 1e30 a pixel is about 1e-32
  // wide, far below the last digit an 80-bit number keeps for a centre such as -0.75.
  re.Add(THuge(decimals, FCenter->RealValue()));
  im.Add(THuge(decimals, FCenter->ImagValue()));
  result.SetValue(re.GetText(), im.GetText());
}

void TMapping::ComplexToPixel(IComplexValue& value, double& x, double& y) {
  const int decimals = MagnificationDecimals(FMagnification->Float());
  const THuge reciprocal(decimals, 1.0L / FPixelDist);
  // The subtraction comes first, in full precision: equal leading digits cancel, and the small
  // remainder, once scaled to pixels, suits a double.
  THuge re = MappingCornersDifference(THuge(decimals, value.RealValue()), THuge(decimals, FCenter->RealValue()));
  THuge im = MappingCornersDifference(THuge(decimals, value.ImagValue()), THuge(decimals, FCenter->ImagValue()));
  re.Multiply(reciprocal);
  im.Multiply(reciprocal);
  const double p = static_cast<double>(re.GetFloat()), q = static_cast<double>(im.GetFloat());
  const long double angle = FAngle->Float() * kDegreesToRadians;
  const double sine = static_cast<double>(std::sin(angle)), cosine = static_cast<double>(std::cos(angle));
  const double k = static_cast<double>(std::tan(-FSkew->Float() * kDegreesToRadians));
  const double u = cosine * p + sine * q;
  const double v = cosine * q - sine * p;
  x = (static_cast<double>(FStretch->Float()) * u - v * k) + FVirtualWidth / 2 - FVirtualLeft;
  y = FVirtualHeight / 2 - v - FVirtualTop;
}

TMappingMotionField TMapping::GetMotionField(const TRect& r) {
  IAnimationController* controller = Controller();
  const int frame = controller->FrameIndex();
  const std::array<std::array<double, 2>, 4> points{
      {{double(r.Left), double(r.Top)}, {double(r.Right), double(r.Top)}, {double(r.Right), double(r.Bottom)},
       {double(r.Left), double(r.Bottom)}}};
  std::array<TComplexValue, 4> before, after;
  // The other frames' locations are only looked at: no recalculation comes of them.
  ++FChanging;
  const auto pointsAt = [&](int atFrame, std::array<TComplexValue, 4>& result) {
    controller->SetFrameIndex(atFrame);
    // ValueChanged ignores the frame change while FChanging is raised, so the pixel distance that
    // GetPixelCoordinates reads is brought to this frame by hand.
    UpdateLocation();
    for (std::size_t i = 0; i < points.size(); ++i) GetPixelCoordinates(points[i][0], points[i][1], result[i]);
  };
  TScopeExit changing([this] { --FChanging; });
  TMappingMotionField field;
  {
    TScopeExit back([&] {
      controller->SetFrameIndex(frame);
      UpdateLocation();
    });
    pointsAt(frame - 1, before);
    pointsAt(frame + 1, after);
    controller->SetFrameIndex(frame);
    UpdateLocation();
    back.Release();
  }
  for (std::size_t i = 0; i < points.size(); ++i) {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // Both points are measured with the current frame's location, restored above. A point at x =
    // 100 for the frame before and 110 for the frame after moves (110 - 100) / 2 = 5 pixels per
    // frame.
    ComplexToPixel(before[i], x1, y1);
    ComplexToPixel(after[i], x2, y2);
    field[i] = {(x2 - x1) / 2, (y2 - y1) / 2};
  }
  return field;
}

// ---- corners ----

void TMapping::BeginCornersUpdate() { ++FChanging; }

void TMapping::EndCornersUpdate() {
  if (FChanging == 0) return;
  // Corners set within a bracket are converted together at its outermost end. The counter is
  // shared with ValueChanged, which ignores location values meanwhile.
  if (--FChanging == 0 && FCornersChanged) CornersChanged(nullptr);
}

void TMapping::LocationToCorners() {
  const std::int32_t w = FVirtualWidth, h = FVirtualHeight;
  FCornersInvalid = w < 1 || h < 1;
  if (FCornersInvalid) return;
  const int decimals = MagnificationDecimals(FMagnification->Float());
  const long double angle = FAngle->Float() * kDegreesToRadians;
  const THuge s(decimals, 1.0L / FStretch->Float());
  const THuge k(decimals, std::tan(-FSkew->Float() * kDegreesToRadians));
  const THuge sine(decimals, std::sin(angle)), cosine(decimals, std::cos(angle));
  const THuge centerR(decimals, FCenter->RealValue()), centerI(decimals, FCenter->ImagValue());
  const THuge magnification(decimals, FMagnification->Value());
  THuge hh(decimals), hw(decimals);
  // Half the height and width of the view in plane units, by the same 4:3 rule as UpdateLocation;
  // the two must stay alike or corners and pixels disagree. At magnification 1, 1920 x 1080 gives
  // 1.5 and 1.5 * 1920 / 1080 = 2.667, and 640 x 480 gives 1.5 and 2.
  if (std::int64_t{h} * 4 < std::int64_t{w} * 3) {
    hh.SetText("1.5");
    hh.Divide(magnification);
    hw.Assign(hh);
    hw.MultiplySmallInt(w);
    hw.DivideSmallInt(h);
  } else {
    hw.AssignInt(2);
    hw.Divide(magnification);
    hh.Assign(hw);
    hh.MultiplySmallInt(h);
    hh.DivideSmallInt(w);
  }
  // The sideways shift of the top side by the skew; the bottom side moves the other way, hence hw
  // - khh for the right bottom corner.
  THuge khh(hh);
  khh.Multiply(k);
  // centre + rot(x s, y)
  const auto corner = [&](TComplexValue& target, THuge x, THuge y) {
    x.Multiply(s);
    THuge re(x), im(y);
    re.Multiply(cosine);
    THuge t(y);
    t.Multiply(sine);
    re.Subtract(t);
    im.Multiply(cosine);
    t.Assign(x);
    t.Multiply(sine);
    im.Add(t);
    re.Add(centerR);
    im.Add(centerI);
    target.SetValue(re.GetText(), im.GetText());
  };
  THuge minusHh(hh);
  minusHh.Invert();
  // Its own corners are no edit that a corners update would turn into a location.
  const bool edited = FCornersChanged;
  ++FChanging;
  corner(FLeftTop, MappingCornersDifference(khh, hw), hh);
  corner(FRightTop, Sum(khh, hw), hh);
  corner(FRightBottom, MappingCornersDifference(hw, khh), minusHh);
  --FChanging;
  FCornersChanged = edited;
}

void TMapping::CornersChanged(TComplexValue* source) {
  if (FChanging != 0) {
    FCornersChanged = true;
    return;
  }
  ++FChanging;
  {
    // The guards run in reverse order: on a failure the corners are restored while FChanging is
    // still raised, and only then is it lowered.
    TScopeExit changing([this] { --FChanging; });
    // Corners no location can hold leave the location as it was, and its own corners come back.
    TScopeExit restore([this] {
      FCornersChanged = false;
      LocationToCorners();
    });
    CornersToLocation();
    UpdateLocation();
    restore.Release();
  }
  FCornersChanged = false;
  // Sent after the block, when FChanging is lowered again, so that edits made by a handler take
  // effect.
  Recalculate(source == &FLeftTop ? "Left Top" : source == &FRightBottom ? "Right Bottom" : "Right Top");
}

void TMapping::CornersToLocation() {
  const std::int32_t w = FVirtualWidth, h = FVirtualHeight;
  if (w < 1 || h < 1) return;
  // Corners no number of the location can hold leave the location as it is (EConvertError).
  for (const std::string& text : {FLeftTop.RealValue(), FLeftTop.ImagValue(), FRightTop.RealValue(),
                                  FRightTop.ImagValue(), FRightBottom.RealValue(), FRightBottom.ImagValue()}) {
    TextToExtended(text);
  }

  // Enough digits that the corners lie apart, up to 4000.
  int decimals = kCornerDecimalsStep;
  // Corners count as too close when all three share their real or their imaginary part within eps,
  // which for 40 decimals is 2^-132, about 1.8e-40. The step is added before the loop is left:
  // corners told apart at 40 decimals are worked on with 80, and coinciding ones end the loop at
  // 4000.
  for (;;) {
    THuge eps(decimals, 1);
    eps.Shift(-static_cast<int>(decimals * kBitsPerDecimal));
    const auto near = [&](const std::string& a, const std::string& b) {
      THuge d = MappingCornersDifference(THuge(decimals, a), THuge(decimals, b));
      d.Abs();
      return d.Compare(eps) < 0;
    };
    const bool degenerate =
        (near(FLeftTop.RealValue(), FRightBottom.RealValue()) && near(FRightTop.RealValue(), FRightBottom.RealValue())) ||
        (near(FLeftTop.ImagValue(), FRightBottom.ImagValue()) && near(FRightTop.ImagValue(), FRightBottom.ImagValue()));
    decimals += kCornerDecimalsStep;
    if (decimals >= kMaxCornerDecimals || !degenerate) break;
  }

  const THuge ltR(decimals, FLeftTop.RealValue()), ltI(decimals, FLeftTop.ImagValue());
  const THuge rtR(decimals, FRightTop.RealValue()), rtI(decimals, FRightTop.ImagValue());
  const THuge rbR(decimals, FRightBottom.RealValue()), rbI(decimals, FRightBottom.ImagValue());

  // Left top and right bottom are opposite corners of a parallelogram, so their mean is its
  // centre.
  THuge centerR = Sum(ltR, rbR), centerI = Sum(ltI, rbI);
  centerR.Half();
  centerI.Half();
  FCenter->SetValue(centerR.GetText(), centerI.GetText());

  const THuge aR = MappingCornersDifference(rtR, ltR), aI = MappingCornersDifference(rtI, ltI);
  // The arctangent of the processor's own instruction: a top side pointing left is +180 degrees, a top side of
  // no length 0 degrees, whatever sign a zero difference carries.
  const auto unsigned0 = [](const THuge& x) { return x.IsZero() ? 0.0L : x.GetFloat(); };
  SetAngleNear(*FAngle, std::atan2(unsigned0(aI), unsigned0(aR)) * kRadiansToDegrees);

  // Squares of the top side, the right side and the diagonal, from which the law of cosines gives
  // the angle at the right top corner. Sides 4 and 3 with diagonal 5 give (16 + 9 - 25) / 24 = 0,
  // a right angle and so no skew.
  const THuge a2 = SquaredLength(aR, aI);
  const THuge b2 = SquaredLength(MappingCornersDifference(rtR, rbR), MappingCornersDifference(rtI, rbI));
  const THuge c2 = SquaredLength(MappingCornersDifference(ltR, rbR), MappingCornersDifference(ltI, rbI));
  THuge a(a2), b(b2);
  a.Sqrt();
  b.Sqrt();
  THuge denominator(a);
  denominator.Multiply(b);
  denominator.Double();
  // With a side of no length the division is skipped, and 0 stands for a right angle.
  long double cosPhi = 0;
  if (denominator.CompareZero() > 0) {
    THuge numerator = MappingCornersDifference(Sum(a2, b2), c2);
    numerator.Divide(denominator);
    // Rounding could put the quotient slightly beyond 1, where acos has no result.
    cosPhi = std::clamp(numerator.GetFloat(), -1.0L, 1.0L);
  }
  const long double phi = std::acos(cosPhi);
  const double sigma = static_cast<double>(phi - M_PIl / 2);
  const long double sideA = a.GetFloat();
  const long double height = b.GetFloat() * std::sin(phi);

  long double stretch = 1;
  // Compares the image's proportions with those of the corners: for 640 x 480, a top side of 2 and
  // a height of 3 give (640 * 3) / (480 * 2) = 2.
  if (sideA != 0) stretch = std::max((w * height) / (h * sideA), kMinStretch);
  FStretch->SetValue(FormatLocationFloat(stretch));

  long double magnification = 1;
  // Inverts the rule of UpdateLocation, where the view at magnification 1 is 4 units wide or 3
  // units high; the top side is multiplied by the stretch to get the unstretched width.
  if (std::int64_t{w} * 3 < std::int64_t{h} * 4) {
    if (sideA != 0) magnification = 4 / (stretch * sideA);
  } else if (height != 0) {
    magnification = 3 / height;
  }
  // Significant digits instead of fixed decimals, because four decimals would turn a magnification
  // of 0.00001 into 0.
  FMagnification->SetValue(ExtendedToTextDigits(magnification, kLocationDigits));

  // The stretch is read back as stored, so that the skew fits its rounded value. A slant of 45
  // degrees between the corners at stretch 2 needs a skew of atan(2), about 63.4 degrees.
  const long double skew = std::atan(std::tan(sigma) * FStretch->Float());
  SetAngleNear(*FSkew, skew * kRadiansToDegrees);
}

void TMapping::SetAngleNear(IFloatValue& value, long double degrees) {
  const long double current = value.Float();
  // Keeps the whole turns of the current angle and picks the nearer of two candidates one turn
  // apart. From 350, a new angle of -5 compares -5 with 355 and takes 355; from 730, 20 compares
  // 740 with 1100 and takes 740.
  const long double turns = std::clamp(std::floor(current / 360), -kMaxAngleTurns, kMaxAngleTurns);
  const long double d = turns * 360 + degrees;
  const long double e = d + 360;
  value.SetValue(FormatLocationFloat(std::fabs(d - current) > std::fabs(e - current) ? e : d));
}

}  // namespace zt
