#pragma once
// Text forms shared by the whole program: date texts of entry headers and parameter files, and the small naming
// and escaping helpers (the number texts are in ExtendedText.h). Everything here is safe on any thread.

#include <stdexcept>
#include <string>
#include <string_view>

namespace zt {

// A text that cannot be converted; the message names the text.
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// ---- Dates ----

// Days since 30 December 1899, the fraction being the time of day.
using TDateTime = double;

// The current local date and time.
TDateTime Now();
// Raises EConvertError for a date that does not exist.
TDateTime EncodeDate(int year, int month, int day);
void DecodeDate(TDateTime date, int& year, int& month, int& day);
// The fraction of a day; raises EConvertError for a time that does not exist (an hour beyond 23, a minute or
// second beyond 59).
TDateTime EncodeTime(int hour, int minute, int second);
bool IsValidDate(int year, int month, int day);

std::string DateToNumericText(TDateTime date);  // 12/14/2018
std::string DateToLongText(TDateTime date);     // December 14, 2018
std::string DateTimeToText(TDateTime dateTime); // 12/14/2018 09:30:00
// "month/day/year"; raises EConvertError for a part that is not an integer or a date that does not exist.
TDateTime NumericTextToDate(std::string_view text);
// "may 5, 2018": month name (any case), day, year; raises EConvertError "'%s' is not a valid date".
TDateTime LongTextToDate(std::string_view text);

// ---- Texts ----

// A blank is a space or a tab.
constexpr bool IsBlank(char c) { return c == ' ' || c == '\t'; }
// Blanks, line breaks and the other control characters: every byte up to the space.
constexpr bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }
// The text holds nothing but blanks (an empty text too).
bool IsBlank(std::string_view text);
// The text without the characters of Blanks at its start and end.
std::string_view Trim(std::string_view text, std::string_view blanks = " \t");
// The text without blanks, line breaks and control characters at its start and end.
std::string_view TrimControls(std::string_view text);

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
