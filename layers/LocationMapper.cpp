/*
 * Turns screen pixels into points of the complex plane in double, 80-bit or arbitrary precision.
 * Create picks the class for the configuration, and Update, which has to run before the first
 * Apply, reduces the mapping's location to ready factors, so that Apply only adds, subtracts and
 * multiplies per pixel. The double and extended classes share ExtendedLocation and MapPoint, while
 * THugeMapper works the same formula on a stack processor.
 */
#include "layers/LocationMapper.h"

#include <cmath>

#include "foundation/ExtendedText.h"
#include "layers/Mapping.h"
#include "values/HugeProcessor.h"

namespace zt {

namespace {

// The location in 80 bits, as both binary mappers take it.
TMapperLocation<long double> ExtendedLocation(TMapping& source) {
  TMapperLocation<long double> location;
  location.CenterR = source.Center().RealFloat();
  location.CenterI = source.Center().ImagFloat();
  location.Stretch = 1.0L / source.Stretch().Float();
  location.PixelDist = source.PixelDist();
  // Integer division drops the half pixel: a width of 801 gives -400 and a height of 601 gives
  // 300.
  location.XOffset = -source.VirtualWidth() / 2;
  location.YOffset = source.VirtualHeight() / 2;
  const long double angle = source.Angle().Float() * kDegreesToRadians;
  location.SinAngle = std::sin(angle);
  location.CosAngle = std::cos(angle);
  // The skew's tangent is taken in double in every precision.
  location.TanSkew = std::tan(-static_cast<double>(source.Skew().Float() * kDegreesToRadians));
  return location;
}

// The four steps in one number type; Screen and the result in the record's own.
template <class TFloat>
void MapPoint(const TMapperLocation<TFloat>& m, TFloat sx, TFloat sy, TFloat& re, TFloat& im) {
  // Subtracting from YOffset makes upward positive. In an 800 x 600 image with centre 0, PixelDist
  // 0.01, Stretch 1 and no skew or angle, pixel (500, 200) gives dx = dy = 100 and the point 1 +
  // 1i; an angle of 90 degrees makes it -1 + 1i. Skew comes before the stretch, and the rotation
  // after both.
  const TFloat dy = m.YOffset - sy;
  const TFloat dx = ((m.XOffset + sx) + dy * m.TanSkew) * m.Stretch;
  re = m.CenterR + (dx * m.CosAngle - dy * m.SinAngle) * m.PixelDist;
  im = m.CenterI + (dy * m.CosAngle + dx * m.SinAngle) * m.PixelDist;
}

}  // namespace

void SetLocationText(THugeFloatBase& number, const std::string& text) {
  try {
    number.SetText(text);
  } catch (const EHugeError&) {
    number.SetFloat(TextToExtended(text));
  }
}

std::unique_ptr<TLocationMapper> TLocationMapper::Create(const TFloatConfiguration& config) {
  switch (config.Precision()) {
    case fpExtended: return std::make_unique<TExtendedMapper>();
    case fpHuge: return std::make_unique<THugeMapper>(config.Decimals());
    default: return std::make_unique<TDoubleMapper>();
  }
}

// ---- double ----

void TDoubleMapper::Update(TMapping& source) {
  const TMapperLocation<long double> x = ExtendedLocation(source);
  // The values are matched by position, so their order must follow the members of TMapperLocation;
  // a swap would still compile.
  FLocation = {static_cast<double>(x.CenterR),  static_cast<double>(x.CenterI),  static_cast<double>(x.Stretch),
               static_cast<double>(x.PixelDist), static_cast<double>(x.XOffset), static_cast<double>(x.YOffset),
               static_cast<double>(x.SinAngle),  static_cast<double>(x.CosAngle), static_cast<double>(x.TanSkew)};
}

void TDoubleMapper::Apply(PCommonFractalVars fv) const {
  auto* record = reinterpret_cast<PDoubleFractalVars>(fv);
  MapPoint(FLocation, record->ScreenPixel.R, record->ScreenPixel.I, record->Pixel.R, record->Pixel.I);
}

// ---- extended ----

void TExtendedMapper::Update(TMapping& source) { FLocation = ExtendedLocation(source); }

void TExtendedMapper::Apply(PCommonFractalVars fv) const {
  auto* record = reinterpret_cast<PExtendedFractalVars>(fv);
  long double re = 0, im = 0;
  MapPoint(FLocation, record->ScreenPixel.R.Value(), record->ScreenPixel.I.Value(), re, im);
  record->Pixel.R = re;
  record->Pixel.I = im;
}

// ---- arbitrary precision ----

THugeMapper::THugeMapper(int numDecimals) {
  // Allocates the numbers that Update and Apply dereference without a check; a member added to
  // TMapperLocation has to be listed here too.
  for (auto* number : {&FLocation.CenterR, &FLocation.CenterI, &FLocation.Stretch, &FLocation.PixelDist,
                       &FLocation.XOffset, &FLocation.YOffset, &FLocation.SinAngle, &FLocation.CosAngle,
                       &FLocation.TanSkew}) {
    *number = std::make_unique<THugeFloatMath>(numDecimals);
  }
}

THugeMapper::~THugeMapper() = default;

void THugeMapper::Update(TMapping& source) {
  const TMapperLocation<long double> x = ExtendedLocation(source);
  // Centre and stretch are read from their text, since 80 bits would cut the digits of a deep
  // location. Recip works in place and must follow the reading of the stretch.
  SetLocationText(*FLocation.CenterR, source.Center().RealValue());
  SetLocationText(*FLocation.CenterI, source.Center().ImagValue());
  SetLocationText(*FLocation.Stretch, source.Stretch().Value());
  FLocation.Stretch->Recip();
  FLocation.PixelDist->SetFloat(x.PixelDist);
  FLocation.XOffset->AssignInt(-source.VirtualWidth() / 2);
  FLocation.YOffset->AssignInt(source.VirtualHeight() / 2);
  FLocation.SinAngle->SetFloat(x.SinAngle);
  FLocation.CosAngle->SetFloat(x.CosAngle);
  FLocation.TanSkew->SetFloat(x.TanSkew);
}

// The stack (top first) after each line is in the comment.
void THugeMapper::Apply(PCommonFractalVars fv) const {
  auto* record = reinterpret_cast<PHugeFractalVars>(fv);
  THugeProcessor& p = *fv->Processor;
  const TMapperLocation<std::unique_ptr<THugeFloatMath>>& m = FLocation;
  p.LoadMem(m.YOffset.get());
  p.StkMemSubtract(0, *record->ScreenPixelI);  // dy
  p.LoadMem(m.XOffset.get());
  p.StkMemAdd(0, *record->ScreenPixelR);  // xo + sx, dy
  // Copies dy to the top, because the multiplication overwrites the top and dy is needed again for
  // the rotation.
  p.Load(1);
  p.StkMemMultiply(0, *m.TanSkew);  // dy k, xo + sx, dy
  p.StkAddPop(1);
  p.StkMemMultiply(0, *m.Stretch);  // dx, dy
  p.Load(0);
  p.StkMemMultiply(0, *m.CosAngle);  // dx cos, dx, dy
  p.Load(2);
  p.StkMemMultiply(0, *m.SinAngle);  // dy sin, dx cos, dx, dy
  p.StkSubtractPop(1);               // dx cos - dy sin, dx, dy
  p.StkMemMultiply(0, *m.PixelDist);
  p.StkMemAdd(0, *m.CenterR);
  p.StoreMemPop(record->PixelR);     // dx, dy
  // This is the last use of dx and dy, so they are consumed in place without copies; the final
  // StoreMemPop leaves the stack as deep as it was on entry.
  p.StkMemMultiply(0, *m.SinAngle);  // dx sin, dy
  p.Exchange(1);
  p.StkMemMultiply(0, *m.CosAngle);  // dy cos, dx sin
  p.StkAddPop(1);                    // dy cos + dx sin
  p.StkMemMultiply(0, *m.PixelDist);
  p.StkMemAdd(0, *m.CenterI);
  p.StoreMemPop(record->PixelI);
}

}  // namespace zt
