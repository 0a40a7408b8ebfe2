/*
 * Implements integers that can be keyed over time, either bounded numbers or indices into a list
 * of names. Text is turned into an integer first and then takes the same path as a number:
 * SetValue stores it in one key or shifts all keys. The current value is not written there; it
 * follows when ApplyInterpolation runs for the keys around the frame. Keys ask their owner for the
 * range and the names, so a key and its value read and write text alike. The creating functions at
 * the end differ only in how the range or the names are given.
 */
#include "values/AnimatedOrdinal.h"
#include "platform/AsciiCase.h"

#include <charconv>

#include "values/AnimatedValueText.h"

namespace zt {

namespace {

// The order gives the stored numbers: CreateAnimatedBoolean passes 0 or 1 as an index into this
// list.
constexpr const char* kBooleanNames = "no,yes";


// A decimal integer with an optional sign, nothing else.
bool TryTextToInt(const std::string& text, std::int32_t& value) {
  const char* first = text.data();
  const char* last = first + text.size();
  // from_chars reads a minus sign but no plus, so a leading plus is skipped by hand: "+12" gives
  // 12.
  if (first != last && *first == '+') ++first;
  if (first == last || *first == '+') return false;
  const auto [ptr, ec] = std::from_chars(first, last, value);
  // Both tests are needed: "12x" parses as 12 but stops before the x, while "3000000000" is read
  // to its end but does not fit 32 bits.
  return ec == std::errc() && ptr == last;
}

}  // namespace

EAnimatedOrdinalError::EAnimatedOrdinalError(const std::string& text)
    : EAnimatedValueError("Invalid ordinal value: '" + text + "'") {}

// ---- TOrdinalAnimationKey ----

TOrdinalAnimationKey::TOrdinalAnimationKey(TAnimatedOrdinal* owner) : TAnimationKey(owner) { Reset(); }

// The cast holds because the constructor accepts no other owner type.
TAnimatedOrdinal& TOrdinalAnimationKey::Ordinal() const { return static_cast<TAnimatedOrdinal&>(*Owner()); }

std::string TOrdinalAnimationKey::Text() { return Ordinal().ValueToText(FValue); }

// A text that cannot be read raises before the key is touched; a readable number outside the range
// is dropped by SetValue without an error.
void TOrdinalAnimationKey::SetText(const std::string& value) { SetValue(Ordinal().TextToValue(value)); }

// Writes the field directly, so nothing is reported and an unchecked default outside the range is
// taken over as it is.
void TOrdinalAnimationKey::Reset() { FValue = Ordinal().Value(); }

bool TOrdinalAnimationKey::IsValidValue(std::int32_t value) { return Ordinal().IsValidValue(value); }

void TOrdinalAnimationKey::SetValue(std::int32_t value) {
  if (value == FValue || !IsValidValue(value)) return;
  // Stored before the report, because outside brackets the owner may react at once and read this
  // key.
  FValue = value;
  Changed();
}

// ---- TAnimatedOrdinal ----

TAnimatedOrdinal::TAnimatedOrdinal(IAnimationOwner* owner, std::int32_t defaultValue, std::int32_t minValue,
                                   std::int32_t maxValue, std::unique_ptr<std::vector<std::string>> enumStrings)
    : TAnimatedObject(owner),
      FEnumStrings(std::move(enumStrings)),
      FMaxValue(maxValue),
      FMinValue(minValue),
      FValue(defaultValue) {}

TInterfacePtr<TAnimatedOrdinal> TAnimatedOrdinal::Create(IAnimationOwner* owner, std::int32_t defaultValue,
                                                         std::int32_t minValue, std::int32_t maxValue) {
  TInterfacePtr<TAnimatedOrdinal> result(new TAnimatedOrdinal(owner, defaultValue, minValue, maxValue, nullptr));
  // Initialize has to wait for the complete object: it makes the static key through CreateKey,
  // which is still pure virtual while the base constructor runs. That key copies FValue, so the
  // default must be in place by then.
  result->Initialize();
  return result;
}

TInterfacePtr<TAnimatedOrdinal> TAnimatedOrdinal::Create(IAnimationOwner* owner, std::int32_t defaultValue,
                                                         const std::vector<std::string>& enumStrings) {
  TInterfacePtr<TAnimatedOrdinal> result(
      new TAnimatedOrdinal(owner, defaultValue, 0, static_cast<std::int32_t>(enumStrings.size()) - 1,
                           std::make_unique<std::vector<std::string>>(enumStrings)));
  result->Initialize();
  return result;
}

std::int32_t TAnimatedOrdinal::TextToValue(const std::string& text) const {
  // Names come before numbers, so a list entry spelled "10" wins over the integer 10. Of equal
  // names the first counts.
  if (FEnumStrings) {
    const std::string name = StripQuotes(text);
    for (std::size_t i = 0; i < FEnumStrings->size(); ++i)
      if (SameTextAscii((*FEnumStrings)[i], name)) return static_cast<std::int32_t>(i);
  }
  std::int32_t value = 0;
  // The range is not checked here: with the names no and yes, "7" returns 7 and it is SetValue
  // that ignores it.
  if (TryTextToInt(text, value)) return value;
  throw EAnimatedOrdinalError(text);
}

std::string TAnimatedOrdinal::ValueToText(std::int32_t value) const {
  // An index outside the list (a default nobody checked) falls back to the number, which reads back.
  if (FEnumStrings && value >= 0 && static_cast<std::size_t>(value) < FEnumStrings->size())
    return (*FEnumStrings)[static_cast<std::size_t>(value)];
  return std::to_string(value);
}

void TAnimatedOrdinal::SetValue(std::int32_t value) {
  // The owner hears of the change before anything is modified, and also when the value turns out
  // to be the same.
  AnimationOwner()->ValueChanging(this);
  if (value == FValue) return;
  // This call leaves a bracket open, so nothing that can return or raise belongs between it and
  // CloseAfter.
  TAnimationKey* key = GetKeyForChange();
  CloseAfter([&] {
    if (key) {
      static_cast<TOrdinalAnimationKey*>(key)->SetValue(value);
    } else if (FEnumStrings) {
      // Names cannot be shifted: only the key that governs the current frame takes the new name.
      static_cast<TOrdinalAnimationKey*>(KeysAround(Controller()->FrameIndex()).StartKey)->SetValue(value);
    } else if (IsValidValue(value)) {
      // Every key moves by the same amount, which keeps the shape of the curve: with keys 10 and
      // 20 and a current value of 15, setting 18 gives 13 and 23. The difference of two 32-bit
      // values may need 64 bits.
      const std::int64_t delta = static_cast<std::int64_t>(value) - FValue;
      for (int i = 0; i < Count(); ++i) {
        auto* k = static_cast<TOrdinalAnimationKey*>(GetInternalKey(i));
        const std::int64_t moved = k->Value() + delta;
        // A key that would leave the range keeps its value and is not clamped: with a maximum of
        // 20, the key at 20 stays while 10 becomes 13.
        if (moved >= FMinValue && moved <= FMaxValue) k->SetValue(static_cast<std::int32_t>(moved));
      }
    }
  });
}

TAnimationCapabilities TAnimatedOrdinal::Capabilities() {
  // An index between two names has no meaning of its own, so named values do not offer
  // interpolation.
  return FEnumStrings ? TAnimationCapabilities{} : TAnimationCapabilities{acInterpolation};
}

// A name with a blank comes out in quotes, which TextToValue strips again before the lookup.
std::string TAnimatedOrdinal::ValueText() { return QuoteValueText(ValueToText(FValue)); }

void TAnimatedOrdinal::SetValueText(const std::string& text) { SetValue(TextToValue(text)); }

std::unique_ptr<TAnimationKey> TAnimatedOrdinal::CreateKey() { return std::make_unique<TOrdinalAnimationKey>(this); }

void TAnimatedOrdinal::ApplyInterpolation(const TKeyInterpolation& keys) {
  const std::int32_t value = InterpolateInteger(
      keys, [](TAnimationKey* key) { return static_cast<TOrdinalAnimationKey*>(key)->Value(); }, IsExponential());
  // Neighbouring frames often round to the same integer; those cause no report.
  if (value == FValue) return;
  FValue = value;
  ValueChangedNow();
}

std::vector<std::string> SplitCommaText(const std::string& text) {
  std::vector<std::string> items;
  // The lower bound matters where char is signed: bytes above 127 are negative there and would
  // otherwise count as blanks.
  const auto isBlank = [](char c) { return c >= '\0' && c <= ' '; };
  std::size_t pos = 0;
  const std::size_t n = text.size();
  while (pos < n && isBlank(text[pos])) ++pos;
  // Each pass reads one item and then at most one comma. Thus "no yes" gives two items, "a,,b"
  // gives three with an empty one in the middle, and an empty text gives none.
  while (pos < n) {
    std::string item;
    if (text[pos] == '"') {
      ++pos;
      // Without a closing quote the item runs to the end of the text.
      while (pos < n) {
        if (text[pos] == '"') {
          if (pos + 1 < n && text[pos + 1] == '"') {
            item += '"';
            pos += 2;
            continue;
          }
          ++pos;
          break;
        }
        item += text[pos++];
      }
    } else {
      while (pos < n && text[pos] != ',' && !isBlank(text[pos])) item += text[pos++];
    }
    items.push_back(std::move(item));
    while (pos < n && isBlank(text[pos])) ++pos;
    if (pos < n && text[pos] == ',') {
      ++pos;
      while (pos < n && isBlank(text[pos])) ++pos;
      if (pos == n) items.emplace_back();  // a trailing comma ends with an empty item
    }
  }
  return items;
}

TInterfacePtr<IOrdinalValue> CreateAnimatedOrdinal(IAnimationOwner* owner, std::int32_t defaultValue,
                                                   std::int32_t minimum, std::int32_t maximum) {
  return TAnimatedOrdinal::Create(owner, defaultValue, minimum, maximum);
}

TInterfacePtr<IOrdinalValue> CreateAnimatedOrdinalFromList(IAnimationOwner* owner, std::int32_t defaultValue,
                                                           const std::vector<std::string>& names) {
  return TAnimatedOrdinal::Create(owner, defaultValue, names);
}

TInterfacePtr<IOrdinalValue> CreateAnimatedOrdinalFromText(IAnimationOwner* owner, std::int32_t defaultValue,
                                                           const std::string& names) {
  // The place of a name in the text becomes its number, so reordering the names changes what
  // stored numbers mean.
  return TAnimatedOrdinal::Create(owner, defaultValue, SplitCommaText(names));
}

TInterfacePtr<IOrdinalValue> CreateAnimatedBoolean(IAnimationOwner* owner, bool defaultValue) {
  return CreateAnimatedOrdinalFromText(owner, defaultValue ? 1 : 0, kBooleanNames);
}

}  // namespace zt
