#pragma once
// Text forms shared by the whole program: the one text form of 80-bit numbers (parameter text, animated values,
// formula constants, settings), date texts of entry headers and parameter files, and the small naming and
// escaping helpers. Number texts always use the point as decimal separator and never depend on the C locale.
// Everything here is safe on any thread and leaves the floating-point control state alone.

#include <stdexcept>
#include <string>
#include <string_view>

namespace zt {

// A text that cannot be converted; the message names the text.
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// ---- 80-bit floats ----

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

// ---- Dates ----

// Days since 30 December 1899, the fraction being the time of day.
using TDateTime = double;

// The current local date and time.
TDateTime Now();
// Raises EConvertError for a date that does not exist.
TDateTime EncodeDate(int year, int month, int day);
void DecodeDate(TDateTime date, int& year, int& month, int& day);
bool IsValidDate(int year, int month, int day);

std::string DateToNumericText(TDateTime date);  // 12/14/2018
std::string DateToLongText(TDateTime date);     // December 14, 2018
// "month/day/year"; raises EConvertError for a part that is not an integer or a date that does not exist.
TDateTime NumericTextToDate(std::string_view text);
// "may 5, 2018": month name (any case), day, year; raises EConvertError "'%s' is not a valid date".
TDateTime LongTextToDate(std::string_view text);

// ---- Texts ----

// "file|%d files": the singular for 1, else the plural with %d replaced by count; without a bar an s is added.
std::string PluralText(std::string_view text, int count);
// Copy of X, Copy (2) of X, Copy (3) of X, ...
std::string MakeCopyName(std::string_view name);
// "Show Toolbar" / "Hide Toolbar" for index 0 / 1.
std::string ShowHideCaption(std::string_view text, int index);
// Text without '"', '{' and '}', which cannot stand in an entry name.
std::string StripEntryNameChars(std::string_view text);
// A text with line breaks as one line: CR becomes "/n", "/" becomes "//", LF is dropped; and back.
std::string EscapeText(std::string_view text);
std::string UnescapeText(std::string_view text);
// The text as one line for display: each line break becomes a single blank.
std::string CollapseWhitespace(std::string_view text);
// Position (from 1) of the last occurrence of subText in text, 0 when there is none.
int LastPos(std::string_view subText, std::string_view text);

}  // namespace zt
