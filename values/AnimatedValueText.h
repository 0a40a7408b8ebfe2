#pragma once
// The one-line text form of animated values: keys with their time positions, the curve letters between
// them and the exponential flag, or just the value text when there are no keys. TAnimatedObject's Text and
// SetText write and read it; the helpers below are shared with the value types, the parameter reader and
// the timeline.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "values/Animation.h"

namespace zt {

// Separates a key's value text from its position.
inline constexpr const char* kKeyPositionSeparator = "@#";
// Follows the last key of an exponentially interpolated value.
constexpr char kExponentialMark = 'E';

// Reads one value text of Src from Pos up to EndPos (exclusive), stopping before the first "@#" that is
// followed by a digit or a minus sign. A backslash before "@" or another backslash is dropped and the next
// character taken as it is. Pos is left on the separator's at sign, or at EndPos.
std::string ReadKeyValueText(const std::string& src, std::size_t& pos, std::size_t endPos);
// Puts a backslash before every "@" and every backslash.
std::string EscapeValueText(const std::string& text);
// Encloses Text in double quotes when it holds any character other than + - . / # @ _ digits and letters.
std::string QuoteValueText(const std::string& text);
// Removes one pair of enclosing double quotes.
std::string StripQuotes(const std::string& text);

// The parts of an animated text as SetText reads them: the keys up to the first malformed place, and the static
// value when the text ends in a value without a key marker.
struct TAnimatedTextKey {
  std::string Value;  // unescaped
  int Position;
  std::optional<TAnimationCurve> RightCurve;     // the curve letter after the key, when there is one
  std::optional<TAnimationCurve> NextLeftCurve;  // the letter that gives the next key its left curve
};
struct TAnimatedTextParts {
  std::vector<TAnimatedTextKey> Keys;
  std::optional<std::string> StaticText;
  bool Exponential = false;  // the exponential mark follows the keys
};
// One pair of enclosing double quotes is dropped first. Never raises.
TAnimatedTextParts ParseAnimatedText(const std::string& text);

}  // namespace zt
