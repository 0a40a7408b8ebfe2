#pragma once
// TFormulaConstants: the location and image values compiled code is built against (centre, magnification,
// angle, stretch, skew, image size, iteration limit, calculation purpose). Predefined symbols such as #center
// and #maxiter fold to them, so a change means relinking. The value objects are changed in place; every change,
// and every integer setter that changes its value, is reported once per update (OnChange). Owned by whoever
// made it; main thread only.

#include <cstdint>

#include "foundation/UpdatedObject.h"
#include "values/ValueHolders.h"

namespace zt {

class TFormulaConstants : public TUpdatedObject {
 public:
  TFormulaConstants();

  // Copies every value inside one update: the change is announced once.
  void Assign(TFormulaConstants& source);

  TFloatValue& Angle() { return FAngle; }
  TComplexValue& Center() { return FCenter; }
  TFloatValue& Magnification() { return FMagnification; }
  TFloatValue& Skew() { return FSkew; }
  TFloatValue& Stretch() { return FStretch; }

  std::int32_t CalculationPurpose() const { return FCalculationPurpose; }
  void SetCalculationPurpose(std::int32_t value) { SetInteger(FCalculationPurpose, value); }
  std::int32_t Height() const { return FHeight; }
  void SetHeight(std::int32_t value) { SetInteger(FHeight, value); }
  std::int32_t MaxIter() const { return FMaxIter; }
  void SetMaxIter(std::int32_t value) { SetInteger(FMaxIter, value); }
  std::int32_t Width() const { return FWidth; }
  void SetWidth(std::int32_t value) { SetInteger(FWidth, value); }

  using TUpdatedObject::OnChange;
  using TUpdatedObject::SetOnChange;

 private:
  void SetInteger(std::int32_t& field, std::int32_t value);

  TFloatValue FAngle;
  TComplexValue FCenter;
  std::int32_t FHeight = 0;
  TFloatValue FMagnification;
  std::int32_t FMaxIter = 0;
  TFloatValue FSkew;
  TFloatValue FStretch;
  std::int32_t FWidth = 0;
  std::int32_t FCalculationPurpose = 0;
};

}  // namespace zt
