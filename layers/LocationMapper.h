#pragma once
// Pixel-to-plane mappers: a layer location held in the number format of the calculation, turning the screen
// coordinates of the current pixel (in the virtual image) into the point of the complex plane the pixel shows.
// One class per float precision; the mapping creates the one its configuration asks for and updates it after
// every change of the location or the image size.
//
// Update runs on the user-interface thread while nothing calculates; Apply runs on every calculation thread at
// once, each with its own per-pixel record, and only reads the mapper.

#include <cstdint>
#include <memory>
#include <string>

#include "compiler/FractalVars.h"
#include "formula/language/FloatConfiguration.h"

namespace zt {

class TMapping;

// Degrees to radians and back, as every location conversion takes them.
inline constexpr long double kDegreesToRadians = 0.017453292519943295L;
inline constexpr long double kRadiansToDegrees = 57.29577951308232L;

// Sets Number from a decimal text of the location with every digit. A zero with an exponent beyond every integer,
// which the arbitrary-precision reader refuses, is zero; any other text it refuses is converted through 80 bits
// (which raises EConvertError for a text no number can hold).
void SetLocationText(THugeFloatBase& number, const std::string& text);

class TLocationMapper {
 public:
  virtual ~TLocationMapper() = default;

  // Writes the plane coordinates of the record's screen pixel into its pixel.
  virtual void Apply(PCommonFractalVars fv) const = 0;
  // Takes the location of Source.
  virtual void Update(TMapping& source) = 0;

  // A new mapper for the configuration's precision (and decimals).
  static std::unique_ptr<TLocationMapper> Create(const TFloatConfiguration& config);
};

// The quantities every mapper holds, in its own number type.
template <class TFloat>
struct TMapperLocation {
  TFloat CenterR{};
  TFloat CenterI{};
  TFloat Stretch{};  // 1 / stretch
  TFloat PixelDist{};
  TFloat XOffset{};  // -(virtual width) div 2
  TFloat YOffset{};  // virtual height div 2
  TFloat SinAngle{};
  TFloat CosAngle{};
  TFloat TanSkew{};  // tan(-skew)
};

class TDoubleMapper : public TLocationMapper {
 public:
  void Apply(PCommonFractalVars fv) const override;
  void Update(TMapping& source) override;
  const TMapperLocation<double>& Location() const { return FLocation; }

 private:
  TMapperLocation<double> FLocation;
};

class TExtendedMapper : public TLocationMapper {
 public:
  void Apply(PCommonFractalVars fv) const override;
  void Update(TMapping& source) override;
  const TMapperLocation<long double>& Location() const { return FLocation; }

 private:
  TMapperLocation<long double> FLocation;
};

// Evaluates on the record's stack processor; owns its numbers, all of NumDecimals decimal digits.
class THugeMapper : public TLocationMapper {
 public:
  explicit THugeMapper(int numDecimals);
  ~THugeMapper() override;

  void Apply(PCommonFractalVars fv) const override;
  void Update(TMapping& source) override;
  const TMapperLocation<std::unique_ptr<THugeFloatMath>>& Location() const { return FLocation; }

 private:
  TMapperLocation<std::unique_ptr<THugeFloatMath>> FLocation;
};

}  // namespace zt
