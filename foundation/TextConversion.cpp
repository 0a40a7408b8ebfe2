// Date texts and the small text helpers. (The 80-bit number texts are in ExtendedText.cpp.)

#include "foundation/TextConversion.h"
#include "platform/AsciiCase.h"

#include <array>
#include <cmath>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>

namespace zt {

namespace {

constexpr std::array<const char*, 12> kMonthNames = {"January", "February", "March",     "April",   "May",      "June",
                                                     "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<const char*, 2> kShowHideWords = {"Show", "Hide"};
constexpr int kMinYear = 1;
constexpr int kMaxYear = 9999;
// Added to a TDateTime day it gives a Unix day, subtracted it leads back: 43448 is 14 December
// 2018, Unix day 17879.
constexpr std::int64_t kDateTimeToUnixDays = -25569;  // day 0 is 30 December 1899, 25569 days before 1970
constexpr double kSecondsPerDay = 86400;
constexpr std::string_view kCopyOf = "Copy of ";
constexpr std::string_view kCopyNumbered = "Copy (";
constexpr std::size_t kAfterCloseParen = 4;  // " of " after the copy number

bool TextConversionIsDigit(char c) { return c >= '0' && c <= '9'; }

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // The year is counted from March so that the leap day comes last; January and February belong to
  // the year before.
  y -= m <= 2;
  // An era is 400 years or 146097 days. The correction for negative years makes the division round
  // down.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // The fraction gives the days before a month counted from March: 0, 31, 61, 92. The -3 wraps in
  // unsigned arithmetic and still yields the right month number.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 14 December 2018: era 5, year 18 of it, day 288 of the year, so doe is 6862 and the result
  // 730485 + 6862 - 719468 = 17879.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil, with the same eras and March years.
void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out before dividing by 365. The last term matters on the final day of an
  // era: 146096 gives 145999 / 365 = 399, where 146000 would give 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // Month 0 is March and 10 is January; the next line gives January and February their calendar
  // year back.
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2));
}

// The month must be 1 to 12, since it indexes the table.
int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// Reads decimal digits at pos; false when there are none or the number exceeds the int range.
bool ReadNumber(std::string_view text, std::size_t& pos, int& value) {
  // The limit is nine digits, below the int maximum. Testing after each digit also keeps v from
  // overflowing on a long run of digits.
  constexpr int kLargest = 999999999;
  const std::size_t start = pos;
  std::int64_t v = 0;
  for (; pos < text.size() && TextConversionIsDigit(text[pos]); ++pos) {
    v = v * 10 + (text[pos] - '0');
    if (v > kLargest) return false;
  }
  // Without digits value becomes 0; a number that is too large returns earlier and leaves value as
  // it was.
  value = static_cast<int>(v);
  return pos > start;
}

[[noreturn]] void RaiseInvalidDate(std::string_view text) {
  throw EConvertError("'" + std::string(text) + "' is not a valid date");
}

}  // namespace

// ---- Dates ----

bool IsValidDate(int year, int month, int day) {
  // The month is tested before DaysInMonth uses it as an index.
  return year >= kMinYear && year <= kMaxYear && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(year, month);
}

TDateTime Now() {
  const std::time_t seconds = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&seconds, &local);
  return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
         (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) / kSecondsPerDay;
}

TDateTime EncodeDate(int year, int month, int day) {
  if (!IsValidDate(year, month, day)) throw EConvertError("Invalid argument to date encode");
  return static_cast<TDateTime>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
                                kDateTimeToUnixDays);
}

void DecodeDate(TDateTime date, int& year, int& month, int& day) {
  // The time of day is cut off before the shift to Unix days; the year range is not checked here.
  CivilFromDays(static_cast<std::int64_t>(std::trunc(date)) + kDateTimeToUnixDays, year, month, day);
}

TDateTime EncodeTime(int hour, int minute, int second) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
    throw EConvertError("Invalid argument to time encode");
  return (hour * 3600 + minute * 60 + second) / kSecondsPerDay;
}

std::string DateToNumericText(TDateTime date) {
  int y, m, d;
  DecodeDate(date, y, m, d);
  return std::to_string(m) + "/" + std::to_string(d) + "/" + std::to_string(y);
}

std::string DateToLongText(TDateTime date) {
  int y, m, d;
  DecodeDate(date, y, m, d);
  return std::string(kMonthNames[static_cast<std::size_t>(m - 1)]) + " " + std::to_string(d) + ", " +
         std::to_string(y);
}

std::string DateTimeToText(TDateTime dateTime) {
  // The whole part is the day and the rest the time: a rest of 0.3958333 is 34200 seconds, shown
  // as 09:30:00.
  const double day = std::floor(dateTime);
  // A time that rounds up to midnight stays on its own day.
  const long seconds = std::min(std::lround((dateTime - day) * kSecondsPerDay), 86399L);
  char time[64];
  std::snprintf(time, sizeof time, " %02ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return DateToNumericText(day) + time;
}

TDateTime NumericTextToDate(std::string_view text) {
  int parts[3] = {};
  std::size_t pos = 0;
  for (int i = 0; i < 3; ++i) {
    const std::size_t start = pos;
    // The third part takes all the remaining text, so "12/14/2018/1" fails on "2018/1" instead of
    // losing its end.
    const std::size_t end = i < 2 ? text.find('/', pos) : text.size();
    if (end == std::string_view::npos) RaiseInvalidDate(text);
    const std::string_view part = text.substr(start, end - start);
    std::size_t p = 0;
    // The whole part must be digits: a sign, a blank or an empty part raises the error.
    if (!ReadNumber(part, p, parts[i]) || p != part.size())
      throw EConvertError("'" + std::string(part) + "' is not a valid integer value");
    pos = end + 1;
  }
  return EncodeDate(parts[2], parts[0], parts[1]);
}

TDateTime LongTextToDate(std::string_view text) {
  int month = 0;
  std::size_t pos = 0;
  for (std::size_t i = 0; i < kMonthNames.size() && month == 0; ++i) {
    const std::string_view name = kMonthNames[i];
    // No month name begins with another, so the first match is the only one. Abbreviations such as
    // "Dec" do not match.
    if (StartsWithTextAscii(text, name)) {
      month = static_cast<int>(i) + 1;
      pos = name.size();
    }
  }
  if (month == 0) RaiseInvalidDate(text);
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  int day = 0;
  int year = 0;
  // The results of both reads can be ignored: a missing or too large number leaves 0, which
  // IsValidDate rejects as a day and as a year.
  ReadNumber(text, pos, day);
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == ',')) ++pos;
  ReadNumber(text, pos, year);
  if (!IsValidDate(year, month, day)) RaiseInvalidDate(text);
  return EncodeDate(year, month, day);
}

// ---- Texts ----

bool IsBlank(std::string_view text) {
  // The lambda selects the char overload, as an overloaded name cannot be passed to all_of by
  // itself.
  return std::all_of(text.begin(), text.end(), [](char c) { return IsBlank(c); });
}

// The result points into text, so it must not outlive the characters there.
std::string_view Trim(std::string_view text, std::string_view blanks) {
  const std::size_t first = text.find_first_not_of(blanks);
  // Once one character is known to stay, the search from the end below is sure to find one too.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string_view TrimControls(std::string_view text) {
  while (!text.empty() && IsBlankOrControl(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlankOrControl(text.back())) text.remove_suffix(1);
  return text;
}

// A count of 0 takes the plural: "file|%d files" gives "0 files". Without a bar the number itself
// is not inserted, and only the first %d is replaced.
std::string PluralText(std::string_view text, int count) {
  const std::size_t bar = text.find('|');
  if (bar == std::string_view::npos) return std::string(text) + (count == 1 ? "" : "s");
  if (count == 1) return std::string(text.substr(0, bar));
  std::string plural(text.substr(bar + 1));
  const std::size_t placeholder = plural.find("%d");
  if (placeholder != std::string::npos) plural.replace(placeholder, 2, std::to_string(count));
  return plural;
}

std::string MakeCopyName(std::string_view name) {
  // Something must follow the prefix; the bare "Copy of " is treated as an ordinary name.
  if (name.size() > kCopyOf.size() && name.substr(0, kCopyOf.size()) == kCopyOf)
    return "Copy (2) of " + std::string(name.substr(kCopyOf.size()));
  if (name.size() > kCopyOf.size() && name.substr(0, kCopyNumbered.size()) == kCopyNumbered) {
    const std::size_t close = name.find(')', kCopyNumbered.size());
    std::size_t pos = kCopyNumbered.size();
    int n = 0;
    // The digits must reach right up to the parenthesis. "Copy (x) of A" fails here and becomes
    // "Copy of Copy (x) of A".
    if (close != std::string_view::npos && ReadNumber(name, pos, n) && pos == close) {
      // Kept within the name because substr throws beyond its end: for "Copy (12)" the start would
      // be 13, but the size is 9.
      const std::size_t restStart = std::min(name.size(), close + 1 + kAfterCloseParen);
      return "Copy (" + std::to_string(n + 1) + ") of " + std::string(name.substr(restStart));
    }
  }
  return std::string(kCopyOf) + std::string(name);
}

std::string ShowHideCaption(std::string_view text, int index) {
  return std::string(kShowHideWords[index == 0 ? 0 : 1]) + " " + std::string(text);
}

std::string StripEntryNameChars(std::string_view text) {
  std::string result;
  for (char c : text)
    if (c != '"' && c != '{' && c != '}') result += c;
  return result;
}

// Doubling the slash keeps a literal "/n" apart from a line break: it becomes "//n". A text "a/b",
// CR, LF, "c" gives "a//b/nc".
std::string EscapeText(std::string_view text) {
  std::string result;
  for (char c : text) {
    if (c == '\r') {
      result += "/n";
    } else if (c == '/') {
      result += "//";
    } else if (c != '\n') {
      result += c;
    }
  }
  return result;
}

// Reads the pairs from left to right, so "//n" comes back as "/n" and not as a break. A break
// returns as CR LF, and a single slash at the end is dropped.
std::string UnescapeText(std::string_view text) {
  std::string result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '/') {
      result += text[i];
    } else if (i + 1 < text.size()) {
      ++i;
      if (text[i] == '/') result += '/';
      if (text[i] == 'n') result += "\r\n";
      // a slash before any other character drops both
    }
  }
  return result;
}

// Only a CR, with or without LF, counts as a break; a lone LF is copied. Blanks after a break are
// skipped, so "one", CR, LF, "  two" becomes "one two".
std::string CollapseWhitespace(std::string_view text) {
  std::string result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      result += text[i];
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    // No blank is added at the start or after another blank, so several breaks in a row leave one.
    if (!result.empty() && result.back() != ' ') result += ' ';
    while (i + 1 < text.size() && text[i + 1] == ' ') ++i;
  }
  return result;
}

int LastPos(std::string_view subText, std::string_view text) {
  // Without this test rfind would find an empty subText at the end of text.
  if (subText.empty()) return 0;
  const std::size_t pos = text.rfind(subText);
  return pos == std::string_view::npos ? 0 : static_cast<int>(pos) + 1;
}

}  // namespace zt
