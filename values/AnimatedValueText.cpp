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
std::optional<int> ReadPosition(const std::string& Src, std::size_t& Pos, std::size_t EndPos) {
  const std::size_t start = Pos;
  while (Pos < EndPos && (IsDigit(Src[Pos]) || Src[Pos] == '-')) ++Pos;
  int value = 0;
  const char* first = Src.data() + start;
  const char* last = Src.data() + Pos;
  const auto [ptr, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || ptr != last || first == last) return std::nullopt;
  return value;
}

}  // namespace

std::string ReadKeyValueText(const std::string& Src, std::size_t& Pos, std::size_t EndPos) {
  std::string result;
  while (Pos < EndPos) {
    const char c = Src[Pos];
    if (c == '@' && Pos + 2 < EndPos && Src[Pos + 1] == '#' && (IsDigit(Src[Pos + 2]) || Src[Pos + 2] == '-'))
      break;
    if (c == kEscape && Pos + 1 < EndPos && (Src[Pos + 1] == '@' || Src[Pos + 1] == kEscape)) ++Pos;
    result += Src[Pos++];
  }
  return result;
}

std::string EscapeValueText(const std::string& Text) {
  std::string result;
  result.reserve(Text.size());
  for (char c : Text) {
    if (c == '@' || c == kEscape) result += kEscape;
    result += c;
  }
  return result;
}

std::string QuoteValueText(const std::string& Text) {
  for (char c : Text)
    if (!IsSafeChar(c)) return kQuote + Text + kQuote;
  return Text;
}

std::string StripQuotes(const std::string& Text) {
  if (Text.size() > 1 && Text.front() == kQuote && Text.back() == kQuote) return Text.substr(1, Text.size() - 2);
  return Text;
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

TAnimatedTextParts ParseAnimatedText(const std::string& Text) {
  TAnimatedTextParts parts;
  std::size_t pos = 0, end = Text.size();
  if (end >= 2 && Text.front() == kQuote) {
    pos = 1;
    if (Text.back() == kQuote) --end;
  }
  for (;;) {
    std::string value = ReadKeyValueText(Text, pos, end);
    if (pos >= end) {
      parts.StaticText = std::move(value);
      break;
    }
    pos += 2;
    const std::optional<int> position = ReadPosition(Text, pos, end);
    if (!position || (!parts.Keys.empty() && *position < parts.Keys.back().Position)) break;
    TAnimatedTextKey& key = parts.Keys.emplace_back(TAnimatedTextKey{std::move(value), *position, {}, {}});
    if (pos < end) key.RightCurve = CurveOfLetter(Text[pos]);
    if (!key.RightCurve) break;
    ++pos;
    if (pos < end) key.NextLeftCurve = CurveOfLetter(Text[pos]);
    if (!key.NextLeftCurve) break;
    ++pos;
  }
  parts.Exponential = !parts.Keys.empty() && pos < end && Text[pos] == kExponentialMark;
  return parts;
}

// Malformed structure never raises: reading stops at the first malformed place, keeps what was read and
// deletes the keys beyond it. Errors of the value type pass out after the bracket has been closed.
void TAnimatedObject::SetText(const std::string& Text) {
  FOwner->ValueChanging(this);
  const TAnimatedTextParts parts = ParseAnimatedText(Text);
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
      for (const TAnimatedTextKey& text : parts.Keys) {
        TAnimationKey* key = i < Count() ? GetInternalKey(i) : AppendKey();
        key->SetPosition(text.Position);
        key->SetText(text.Value);
        key->SetLeftCurve(pending);
        key->SetIndex(i);
        ++i;
        if (key->Frame() == currentFrame) FCurrentKey = key;
        if (text.RightCurve) key->SetRightCurve(*text.RightCurve);
        if (text.NextLeftCurve) pending = *text.NextLeftCurve;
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
