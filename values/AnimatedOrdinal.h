#pragma once
// The animatable integer: a bounded integer that interpolates like a number, or, with a list of names, an
// index into the list that is written and read by name and steps from one name to the next.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "values/AnimatedObject.h"
#include "values/ValueHolders.h"

namespace zt {

// A text that is neither a name of the list nor an integer.
class EAnimatedOrdinalError : public EAnimatedValueError {
 public:
  explicit EAnimatedOrdinalError(const std::string& Text);
};

class TAnimatedOrdinal;

class TOrdinalAnimationKey : public TAnimationKey, public IOrdinalValue {
 public:
  explicit TOrdinalAnimationKey(TAnimatedOrdinal* AOwner);

  std::string Text() override;
  // Raises EAnimatedOrdinalError for a text that is no name and no integer.
  void SetText(const std::string& Value) override;
  void Reset() override;

  std::int32_t Value() override { return FValue; }
  bool IsValidValue(std::int32_t AValue) override;
  // Ignored unless different and within the owner's range.
  void SetValue(std::int32_t AValue) override;

 private:
  TAnimatedOrdinal& Ordinal() const;
  std::int32_t FValue = 0;
};

class TAnimatedOrdinal : public TAnimatedObject, public IOrdinalValue {
 public:
  // Neither default is checked against the range.
  static TInterfacePtr<TAnimatedOrdinal> Create(IAnimationOwner* AOwner, std::int32_t ADefaultValue,
                                                std::int32_t AMinValue, std::int32_t AMaxValue);
  static TInterfacePtr<TAnimatedOrdinal> Create(IAnimationOwner* AOwner, std::int32_t ADefaultValue,
                                                const std::vector<std::string>& AEnumStrings);

  // With names: the text without one pair of enclosing quotes looked up ignoring case; otherwise (or
  // when no name matches) a decimal integer; otherwise EAnimatedOrdinalError.
  std::int32_t TextToValue(const std::string& AText) const;
  // The name at AValue, or the decimal integer without names.
  std::string ValueToText(std::int32_t AValue) const;

  // IOrdinalValue
  std::int32_t Value() override { return FValue; }
  bool IsValidValue(std::int32_t AValue) override { return FMinValue <= AValue && AValue <= FMaxValue; }
  void SetValue(std::int32_t AValue) override;

  // IAnimatedObject
  TAnimationCapabilities Capabilities() override;
  std::string ValueText() override;
  void SetValueText(const std::string& Text) override;

 protected:
  std::unique_ptr<TAnimationKey> CreateKey() override;
  void ApplyInterpolation(const TKeyInterpolation& Keys) override;

 private:
  TAnimatedOrdinal(IAnimationOwner* AOwner, std::int32_t ADefaultValue, std::int32_t AMinValue,
                   std::int32_t AMaxValue, std::unique_ptr<std::vector<std::string>> AEnumStrings);

  std::unique_ptr<std::vector<std::string>> FEnumStrings;
  std::int32_t FMaxValue;
  std::int32_t FMinValue;
  std::int32_t FValue;
};

// Splits a comma text: items separated by commas or blanks; an item holding either is enclosed in double
// quotes (a doubled quote inside stands for one).
std::vector<std::string> SplitCommaText(const std::string& Text);

TInterfacePtr<IOrdinalValue> CreateAnimatedOrdinal(IAnimationOwner* AOwner, std::int32_t ADefault,
                                                   std::int32_t AMinimum, std::int32_t AMaximum);
TInterfacePtr<IOrdinalValue> CreateAnimatedOrdinalFromList(IAnimationOwner* AOwner, std::int32_t ADefault,
                                                           const std::vector<std::string>& ANames);
TInterfacePtr<IOrdinalValue> CreateAnimatedOrdinalFromText(IAnimationOwner* AOwner, std::int32_t ADefault,
                                                           const std::string& ANames);
// Names "no" (0) and "yes" (1).
TInterfacePtr<IOrdinalValue> CreateAnimatedBoolean(IAnimationOwner* AOwner, bool ADefault);

}  // namespace zt
