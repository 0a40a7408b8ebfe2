#include "values/AnimatedOrdinal.h"
#include "platform/AsciiCase.h"

#include <charconv>

#include "values/AnimatedValueText.h"

namespace zt {

namespace {

constexpr const char* kBooleanNames = "no,yes";


// A decimal integer with an optional sign, nothing else.
bool TryTextToInt(const std::string& Text, std::int32_t& Value) {
  const char* first = Text.data();
  const char* last = first + Text.size();
  if (first != last && *first == '+') ++first;
  if (first == last || *first == '+') return false;
  const auto [ptr, ec] = std::from_chars(first, last, Value);
  return ec == std::errc() && ptr == last;
}

}  // namespace

EAnimatedOrdinalError::EAnimatedOrdinalError(const std::string& Text)
    : EAnimatedValueError("Invalid ordinal value: '" + Text + "'") {}

// ---- TOrdinalAnimationKey ----

TOrdinalAnimationKey::TOrdinalAnimationKey(TAnimatedOrdinal* AOwner) : TAnimationKey(AOwner) { Reset(); }

TAnimatedOrdinal& TOrdinalAnimationKey::Ordinal() const { return static_cast<TAnimatedOrdinal&>(*Owner()); }

std::string TOrdinalAnimationKey::Text() { return Ordinal().ValueToText(FValue); }

void TOrdinalAnimationKey::SetText(const std::string& Value) { SetValue(Ordinal().TextToValue(Value)); }

void TOrdinalAnimationKey::Reset() { FValue = Ordinal().Value(); }

bool TOrdinalAnimationKey::IsValidValue(std::int32_t AValue) { return Ordinal().IsValidValue(AValue); }

void TOrdinalAnimationKey::SetValue(std::int32_t AValue) {
  if (AValue == FValue || !IsValidValue(AValue)) return;
  FValue = AValue;
  Changed();
}

// ---- TAnimatedOrdinal ----

TAnimatedOrdinal::TAnimatedOrdinal(IAnimationOwner* AOwner, std::int32_t ADefaultValue, std::int32_t AMinValue,
                                   std::int32_t AMaxValue, std::unique_ptr<std::vector<std::string>> AEnumStrings)
    : TAnimatedObject(AOwner),
      FEnumStrings(std::move(AEnumStrings)),
      FMaxValue(AMaxValue),
      FMinValue(AMinValue),
      FValue(ADefaultValue) {}

TInterfacePtr<TAnimatedOrdinal> TAnimatedOrdinal::Create(IAnimationOwner* AOwner, std::int32_t ADefaultValue,
                                                         std::int32_t AMinValue, std::int32_t AMaxValue) {
  TInterfacePtr<TAnimatedOrdinal> result(new TAnimatedOrdinal(AOwner, ADefaultValue, AMinValue, AMaxValue, nullptr));
  result->Initialize();
  return result;
}

TInterfacePtr<TAnimatedOrdinal> TAnimatedOrdinal::Create(IAnimationOwner* AOwner, std::int32_t ADefaultValue,
                                                         const std::vector<std::string>& AEnumStrings) {
  TInterfacePtr<TAnimatedOrdinal> result(
      new TAnimatedOrdinal(AOwner, ADefaultValue, 0, static_cast<std::int32_t>(AEnumStrings.size()) - 1,
                           std::make_unique<std::vector<std::string>>(AEnumStrings)));
  result->Initialize();
  return result;
}

std::int32_t TAnimatedOrdinal::TextToValue(const std::string& AText) const {
  if (FEnumStrings) {
    const std::string name = StripQuotes(AText);
    for (std::size_t i = 0; i < FEnumStrings->size(); ++i)
      if (SameTextAscii((*FEnumStrings)[i], name)) return static_cast<std::int32_t>(i);
  }
  std::int32_t value = 0;
  if (TryTextToInt(AText, value)) return value;
  throw EAnimatedOrdinalError(AText);
}

std::string TAnimatedOrdinal::ValueToText(std::int32_t AValue) const {
  // An index outside the list (a default nobody checked) falls back to the number, which reads back.
  if (FEnumStrings && AValue >= 0 && static_cast<std::size_t>(AValue) < FEnumStrings->size())
    return (*FEnumStrings)[static_cast<std::size_t>(AValue)];
  return std::to_string(AValue);
}

void TAnimatedOrdinal::SetValue(std::int32_t AValue) {
  AnimationOwner()->ValueChanging(this);
  if (AValue == FValue) return;
  TAnimationKey* key = GetKeyForChange();
  CloseAfter([&] {
    if (key) {
      static_cast<TOrdinalAnimationKey*>(key)->SetValue(AValue);
    } else if (FEnumStrings) {
      // Names cannot be shifted: only the key that governs the current frame takes the new name.
      static_cast<TOrdinalAnimationKey*>(KeysAround(Controller()->FrameIndex()).StartKey)->SetValue(AValue);
    } else if (IsValidValue(AValue)) {
      const std::int64_t delta = static_cast<std::int64_t>(AValue) - FValue;
      for (int i = 0; i < Count(); ++i) {
        auto* k = static_cast<TOrdinalAnimationKey*>(GetInternalKey(i));
        const std::int64_t moved = k->Value() + delta;
        if (moved >= FMinValue && moved <= FMaxValue) k->SetValue(static_cast<std::int32_t>(moved));
      }
    }
  });
}

TAnimationCapabilities TAnimatedOrdinal::Capabilities() {
  return FEnumStrings ? TAnimationCapabilities{} : TAnimationCapabilities{acInterpolation};
}

std::string TAnimatedOrdinal::ValueText() { return QuoteValueText(ValueToText(FValue)); }

void TAnimatedOrdinal::SetValueText(const std::string& Text) { SetValue(TextToValue(Text)); }

std::unique_ptr<TAnimationKey> TAnimatedOrdinal::CreateKey() { return std::make_unique<TOrdinalAnimationKey>(this); }

void TAnimatedOrdinal::ApplyInterpolation(const TKeyInterpolation& Keys) {
  const std::int32_t value = InterpolateInteger(
      Keys, [](TAnimationKey* key) { return static_cast<TOrdinalAnimationKey*>(key)->Value(); }, IsExponential());
  if (value == FValue) return;
  FValue = value;
  ValueChangedNow();
}

std::vector<std::string> SplitCommaText(const std::string& Text) {
  std::vector<std::string> items;
  const auto isBlank = [](char c) { return c >= '\0' && c <= ' '; };
  std::size_t pos = 0;
  const std::size_t n = Text.size();
  while (pos < n && isBlank(Text[pos])) ++pos;
  while (pos < n) {
    std::string item;
    if (Text[pos] == '"') {
      ++pos;
      while (pos < n) {
        if (Text[pos] == '"') {
          if (pos + 1 < n && Text[pos + 1] == '"') {
            item += '"';
            pos += 2;
            continue;
          }
          ++pos;
          break;
        }
        item += Text[pos++];
      }
    } else {
      while (pos < n && Text[pos] != ',' && !isBlank(Text[pos])) item += Text[pos++];
    }
    items.push_back(std::move(item));
    while (pos < n && isBlank(Text[pos])) ++pos;
    if (pos < n && Text[pos] == ',') {
      ++pos;
      while (pos < n && isBlank(Text[pos])) ++pos;
      if (pos == n) items.emplace_back();  // a trailing comma ends with an empty item
    }
  }
  return items;
}

TInterfacePtr<IOrdinalValue> CreateAnimatedOrdinal(IAnimationOwner* AOwner, std::int32_t ADefault,
                                                   std::int32_t AMinimum, std::int32_t AMaximum) {
  return TAnimatedOrdinal::Create(AOwner, ADefault, AMinimum, AMaximum);
}

TInterfacePtr<IOrdinalValue> CreateAnimatedOrdinalFromList(IAnimationOwner* AOwner, std::int32_t ADefault,
                                                           const std::vector<std::string>& ANames) {
  return TAnimatedOrdinal::Create(AOwner, ADefault, ANames);
}

TInterfacePtr<IOrdinalValue> CreateAnimatedOrdinalFromText(IAnimationOwner* AOwner, std::int32_t ADefault,
                                                           const std::string& ANames) {
  return TAnimatedOrdinal::Create(AOwner, ADefault, SplitCommaText(ANames));
}

TInterfacePtr<IOrdinalValue> CreateAnimatedBoolean(IAnimationOwner* AOwner, bool ADefault) {
  return CreateAnimatedOrdinalFromText(AOwner, ADefault ? 1 : 0, kBooleanNames);
}

}  // namespace zt
