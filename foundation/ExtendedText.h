#pragma once
// The one text form of 80-bit numbers (parameter text, animated values, formula constants, settings) and the
// short display form of doubles. Number texts always use the point as decimal separator and never depend on the
// C locale. Everything here is safe on any thread and leaves the floating-point control state alone.

#include <string>
#include <string_view>

#include "foundation/TextConversion.h"  // EConvertError

namespace zt {

// Significant digits of ExtendedToText: asking for 19 amounts to 18, the most the form carries.
constexpr int kExtendedTextDigits = 19;
constexpr int kMinTextPrecision = 2;
constexpr int kMaxTextPrecision = 18;

// The general number form of value with digits significant digits (limited to 2..18): plain for decimal exponents
// from -3 to the precision, otherwise scientific (1E-5, 1.5E18); "INF", "NAN" and "-0" for the special values.
// The digits are those of the value scaled to an 18-digit integer with a 64-bit mantissa (one rounded power of
// ten, one rounded product, rounded to the nearest integer), then cut to the precision rounding half up.
std::string ExtendedToTextDigits(long double value, int digits);
inline std::string ExtendedToText(long double value) { return ExtendedToTextDigits(value, kExtendedTextDigits); }

// Parses blanks, an optional sign, digits with an optional point and fraction, an optional exponent (E or e,
// magnitude limited to 4999) and blanks. The value is the digits' mantissa (accumulated with a 64-bit mantissa)
// scaled by the power of ten in one rounding. Raises EConvertError "'%s' is not a valid floating point value"
// for anything else and for values beyond the 80-bit range.
long double TextToExtended(std::string_view text);
// The same without raising; false for a text that TextToExtended rejects.
bool TryTextToExtended(std::string_view text, long double& value);

// At most 15 significant digits with at most three decimals, cut off rather than rounded (for display).
std::string FloatToShortText(double value);

}  // namespace zt
