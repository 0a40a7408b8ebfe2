/*
 * Routes every change of the five value objects and the integer fields into Changed; Assign
 * brackets its copies with BeginUpdate and EndUpdate, which fold them into one announcement.
 */
#include "compiler/FormulaConstants.h"

namespace zt {

TFormulaConstants::TFormulaConstants() {
  // The handlers capture this, so the object must stay at its address for as long as they are set.
  const TChangeEvent changed = [this](TObject*) { Changed(); };
  FAngle.SetOnChange(changed);
  FCenter.SetOnChange(changed);
  FMagnification.SetOnChange(changed);
  FSkew.SetOnChange(changed);
  FStretch.SetOnChange(changed);
}

void TFormulaConstants::SetInteger(std::int32_t& field, std::int32_t value) {
  if (field == value) return;
  field = value;
  Changed();
}

void TFormulaConstants::Assign(TFormulaConstants& source) {
  BeginUpdate();
  FAngle.Assign(source.FAngle);
  SetCalculationPurpose(source.FCalculationPurpose);
  FCenter.Assign(source.FCenter);
  SetHeight(source.FHeight);
  FMagnification.Assign(source.FMagnification);
  SetMaxIter(source.FMaxIter);
  FStretch.Assign(source.FStretch);
  FSkew.Assign(source.FSkew);
  SetWidth(source.FWidth);
  EndUpdate();
}

}  // namespace zt
