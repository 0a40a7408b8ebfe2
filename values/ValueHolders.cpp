#include "values/ValueHolders.h"

#include <algorithm>

#include "foundation/ExtendedText.h"

namespace zt {

namespace {
bool ValueHoldersIsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSign(char c) { return c == '+' || c == '-'; }
}  // namespace

bool IsValidFloatText(const std::string& Text) {
  const std::size_t n = Text.size();
  std::size_t i = 0;
  if (i < n && IsSign(Text[i])) ++i;
  if (i >= n || !(ValueHoldersIsDigit(Text[i]) || Text[i] == '.')) return false;
  bool mantissaDigit = false;
  while (i < n && ValueHoldersIsDigit(Text[i])) {
    ++i;
    mantissaDigit = true;
  }
  if (i < n && Text[i] == '.') {
    ++i;
    while (i < n && ValueHoldersIsDigit(Text[i])) {
      ++i;
      mantissaDigit = true;
    }
  }
  if (!mantissaDigit) return false;
  if (i == n) return true;
  if (Text[i] != 'E' && Text[i] != 'e') return false;
  ++i;
  if (i < n && IsSign(Text[i])) ++i;
  if (i >= n || !ValueHoldersIsDigit(Text[i])) return false;
  while (i < n && ValueHoldersIsDigit(Text[i])) ++i;
  return i == n;
}

// ---- TOrdinalValue ----

TOrdinalValue::TOrdinalValue(std::int32_t AMinValue, std::int32_t AMaxValue, std::int32_t AValue)
    : FMaxValue(AMaxValue), FMinValue(AMinValue), FValue(std::min(std::max(AValue, AMinValue), AMaxValue)) {}

void TOrdinalValue::SetValue(std::int32_t AValue) {
  if (AValue == FValue || !IsValidValue(AValue)) return;
  FValue = AValue;
  if (FOnChange) FOnChange(this);
}

// ---- TFloatValue ----

long double TFloatValue::Float() { return TextToExtended(FValue); }

bool TFloatValue::IsValidValue(const std::string& AValue) {
  if (!IsValidFloatText(AValue)) return false;
  bool valid = true;
  if (FOnValidate) FOnValidate(this, AValue, valid);
  return valid;
}

void TFloatValue::SetFloat(long double AValue) { SetValue(ExtendedToText(AValue)); }

void TFloatValue::SetValue(const std::string& AValue) {
  if (AValue == FValue || !IsValidValue(AValue)) return;
  FValue = AValue;
  if (FOnChange) FOnChange(this);
}

// ---- TComplexValue ----

void TComplexValue::Read() {
  if (FOnRead) FOnRead(this);
}

void TComplexValue::AssignTo(IComplexValue& Dest) {
  Read();
  Dest.SetValue(FRealValue, FImagValue);
}

long double TComplexValue::ImagFloat() { return TextToExtended(ImagValue()); }

std::string TComplexValue::ImagValue() {
  Read();
  return FImagValue;
}

long double TComplexValue::RealFloat() { return TextToExtended(RealValue()); }

std::string TComplexValue::RealValue() {
  Read();
  return FRealValue;
}

void TComplexValue::SetImagFloat(long double AValue) { SetImagValue(ExtendedToText(AValue)); }

void TComplexValue::SetRealFloat(long double AValue) { SetRealValue(ExtendedToText(AValue)); }

void TComplexValue::SetImagValue(const std::string& AValue) { SetValue(RealValue(), AValue); }

void TComplexValue::SetRealValue(const std::string& AValue) { SetValue(AValue, ImagValue()); }

void TComplexValue::SetValue(const std::string& ARealValue, const std::string& AImagValue) {
  Read();
  if (ARealValue == FRealValue && AImagValue == FImagValue) return;
  if (!IsValidFloatText(ARealValue) || !IsValidFloatText(AImagValue)) return;
  FRealValue = ARealValue;
  FImagValue = AImagValue;
  if (FOnChange) FOnChange(this);
}

}  // namespace zt
