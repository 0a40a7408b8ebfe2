#include "values/AnimatedValueText.h"

#include <charconv>
#include <optional>

#include "foundation/ScopeExit.h"
#include "values/AnimatedObject.h"

namespace zt {

namespace {

constexpr char kQuote = '"';
constexpr char kEscape = '\\';

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "#" belongs to the safe set so that keyed texts such as 1.5@#0LL2@#480 stay unquoted.
bool IsSafeChar(char c) {
  return IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '+' || c == '-' || c == '.' ||
         c == '/' || c == '@' || c == '_' || c == '#';
}

constexpr char kCurveLetters[] = {'N', 'L', 'S'};  // acStep, acLinear, acSmooth

char CurveLetter(TAnimationCurve curve) { return kCurveLetters[curve]; }

std::optional<TAnimationCurve> CurveOfLetter(char c) {
  for (int i = 0; i < 3; ++i)
    if (kCurveLetters[i] == c) return static_cast<TAnimationCurve>(i);
  return std::nullopt;
}

// Reads the run of minus signs and digits at Pos as a key position.
std::optional<int> ReadPosition(const std::string& src, std::size_t& pos, std::size_t endPos) {
  const std::size_t start = pos;
  while (pos < endPos && (IsDigit(src[pos]) || src[pos] == '-')) ++pos;
  int value = 0;
  const char* first = src.data() + start;
  const char* last = src.data() + pos;
  const auto [ptr, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || ptr != last || first == last) return std::nullopt;
  return value;
}

}  // namespace

std::string ReadKeyValueText(const std::string& src, std::size_t& pos, std::size_t endPos) {
  std::string result;
  while (pos < endPos) {
    const char c = src[pos];
    if (c == '@' && pos + 2 < endPos && src[pos + 1] == '#' && (IsDigit(src[pos + 2]) || src[pos + 2] == '-'))
      break;
    if (c == kEscape && pos + 1 < endPos && (src[pos + 1] == '@' || src[pos + 1] == kEscape)) ++pos;
    result += src[pos++];
  }
  return result;
}

std::string EscapeValueText(const std::string& text) {
  std::string result;
  result.reserve(text.size());
  for (char c : text) {
    if (c == '@' || c == kEscape) result += kEscape;
    result += c;
  }
  return result;
}

std::string QuoteValueText(const std::string& text) {
  for (char c : text)
    if (!IsSafeChar(c)) return kQuote + text + kQuote;
  return text;
}

std::string StripQuotes(const std::string& text) {
  if (text.size() > 1 && text.front() == kQuote && text.back() == kQuote) return text.substr(1, text.size() - 2);
  return text;
}

std::string TAnimatedObject::Text() {
  std::string result;
  const int n = Count();
  for (int i = 0; i < n; ++i) {
    TAnimationKey* key = GetInternalKey(i);
    result += EscapeValueText(key->Text());
    result += kKeyPositionSeparator;
    result += std::to_string(key->Position());
    if (i + 1 < n) {
      result += CurveLetter(key->RightCurve());
      result += CurveLetter(GetInternalKey(i + 1)->LeftCurve());
    }
  }
  if (n == 0)
    result = EscapeValueText(FStaticKey->Text());
  else if (FIsExponential)
    result += kExponentialMark;
  return QuoteValueText(result);
}

TAnimatedTextParts ParseAnimatedText(const std::string& text) {
  TAnimatedTextParts parts;
  std::size_t pos = 0, end = text.size();
  if (end >= 2 && text.front() == kQuote) {
    pos = 1;
    if (text.back() == kQuote) --end;
  }
  for (;;) {
    std::string value = ReadKeyValueText(text, pos, end);
    if (pos >= end) {
      parts.StaticText = std::move(value);
      break;
    }
    pos += 2;
    const std::optional<int> position = ReadPosition(text, pos, end);
    if (!position || (!parts.Keys.empty() && *position < parts.Keys.back().Position)) break;
    TAnimatedTextKey& key = parts.Keys.emplace_back(TAnimatedTextKey{std::move(value), *position, {}, {}});
    if (pos < end) key.RightCurve = CurveOfLetter(text[pos]);
    if (!key.RightCurve) break;
    ++pos;
    if (pos < end) key.NextLeftCurve = CurveOfLetter(text[pos]);
    if (!key.NextLeftCurve) break;
    ++pos;
  }
  parts.Exponential = !parts.Keys.empty() && pos < end && text[pos] == kExponentialMark;
  return parts;
}

// Malformed structure never raises: reading stops at the first malformed place, keeps what was read and
// deletes the keys beyond it. Errors of the value type pass out after the bracket has been closed.
void TAnimatedObject::SetText(const std::string& text) {
  FOwner->ValueChanging(this);
  const TAnimatedTextParts parts = ParseAnimatedText(text);
  BeginUpdate();
  ++FSuspendSort;
  FUpdateState.Include(auEditingValue);
  CloseAfter([&] {
    {
      TScopeExit resume([this] { --FSuspendSort; });
      const int currentFrame = FController->FrameIndex();
      FCurrentKey = nullptr;
      TAnimationCurve pending = acStep;
      int i = 0;
      // A value text the type rejects: the keys read before it stay, the rest go.
      TScopeExit deleteRest([&] {
        while (Count() > i) DeleteKey(Count() - 1);
      });
      for (const TAnimatedTextKey& part : parts.Keys) {
        TAnimationKey* key = i < Count() ? GetInternalKey(i) : AppendKey();
        key->SetPosition(part.Position);
        key->SetText(part.Value);
        key->SetLeftCurve(pending);
        key->SetIndex(i);
        ++i;
        if (key->Frame() == currentFrame) FCurrentKey = key;
        if (part.RightCurve) key->SetRightCurve(*part.RightCurve);
        if (part.NextLeftCurve) pending = *part.NextLeftCurve;
      }
      deleteRest.Release();
      if (i > 0) SetIsExponential(parts.Exponential);
      while (Count() > i) DeleteKey(Count() - 1);
      // After the deletions: deleting the last key hands the old current value to the static key, which
      // must not overwrite the static value this text gives.
      if (parts.StaticText) FStaticKey->SetText(*parts.StaticText);
    }
    SortKeys();
  });
}

}  // namespace zt
