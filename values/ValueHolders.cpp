/*
 * Checks decimal texts and stores settings that report their changes. The setters share one path:
 * compare with the stored value, validate, store, then fire OnChange, so a handler already sees
 * the new value and a rejected one leaves no trace. Setters taking a long double convert it to
 * text and join that same path. The complex holder also calls its read handler before it uses its
 * texts.
 */
#include "values/ValueHolders.h"

#include <algorithm>

#include "foundation/ExtendedText.h"

namespace zt {

namespace {
bool ValueHoldersIsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSign(char c) { return c == '+' || c == '-'; }
}  // namespace

bool IsValidFloatText(const std::string& text) {
  const std::size_t n = text.size();
  std::size_t i = 0;
  if (i < n && IsSign(text[i])) ++i;
  if (i >= n || !(ValueHoldersIsDigit(text[i]) || text[i] == '.')) return false;
  bool mantissaDigit = false;
  while (i < n && ValueHoldersIsDigit(text[i])) {
    ++i;
    mantissaDigit = true;
  }
  if (i < n && text[i] == '.') {
    ++i;
    while (i < n && ValueHoldersIsDigit(text[i])) {
      ++i;
      mantissaDigit = true;
    }
  }
  // Accepts "5." and ".5" but not a lone point.
  if (!mantissaDigit) return false;
  if (i == n) return true;
  if (text[i] != 'E' && text[i] != 'e') return false;
  ++i;
  if (i < n && IsSign(text[i])) ++i;
  if (i >= n || !ValueHoldersIsDigit(text[i])) return false;
  while (i < n && ValueHoldersIsDigit(text[i])) ++i;
  // Anything left after the exponent digits, such as a blank or a letter, makes the text invalid.
  return i == n;
}

// ---- TOrdinalValue ----

TOrdinalValue::TOrdinalValue(std::int32_t minValue, std::int32_t maxValue, std::int32_t value)
    : FMaxValue(maxValue), FMinValue(minValue), FValue(std::min(std::max(value, minValue), maxValue)) {}

void TOrdinalValue::SetValue(std::int32_t value) {
  if (value == FValue || !IsValidValue(value)) return;
  FValue = value;
  if (FOnChange) FOnChange(this);
}

// ---- TFloatValue ----

long double TFloatValue::Float() { return TextToExtended(FValue); }

bool TFloatValue::IsValidValue(const std::string& value) {
  if (!IsValidFloatText(value)) return false;
  bool valid = true;
  // The handler runs only for well-formed text and also on a mere validity query, so it should not
  // assume that a change follows.
  if (FOnValidate) FOnValidate(this, value, valid);
  return valid;
}

void TFloatValue::SetFloat(long double value) { SetValue(ExtendedToText(value)); }

void TFloatValue::SetValue(const std::string& value) {
  // Compares texts, not numbers: replacing "1" with "1.0" counts as a change and fires OnChange.
  if (value == FValue || !IsValidValue(value)) return;
  FValue = value;
  if (FOnChange) FOnChange(this);
}

// ---- TComplexValue ----

void TComplexValue::Read() {
  if (FOnRead) FOnRead(this);
}

// One read serves both parts, and they are handed over in a single SetValue, so the destination
// never holds a mixed pair.
void TComplexValue::AssignTo(IComplexValue& dest) {
  Read();
  dest.SetValue(FRealValue, FImagValue);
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

void TComplexValue::SetImagFloat(long double value) { SetImagValue(ExtendedToText(value)); }

void TComplexValue::SetRealFloat(long double value) { SetRealValue(ExtendedToText(value)); }

void TComplexValue::SetImagValue(const std::string& value) { SetValue(RealValue(), value); }

// ImagValue returns a copy, so the text passed on is unaffected when SetValue reads again.
void TComplexValue::SetRealValue(const std::string& value) { SetValue(value, ImagValue()); }

void TComplexValue::SetValue(const std::string& realValue, const std::string& imagValue) {
  // Brings the stored texts up to date first; otherwise the comparison below could be made against
  // stale ones.
  Read();
  if (realValue == FRealValue && imagValue == FImagValue) return;
  if (!IsValidFloatText(realValue) || !IsValidFloatText(imagValue)) return;
  FRealValue = realValue;
  FImagValue = imagValue;
  if (FOnChange) FOnChange(this);
}

}  // namespace zt
