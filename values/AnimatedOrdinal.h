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
  explicit EAnimatedOrdinalError(const std::string& text);
};

class TAnimatedOrdinal;

class TOrdinalAnimationKey : public TAnimationKey, public IOrdinalValue {
 public:
  explicit TOrdinalAnimationKey(TAnimatedOrdinal* owner);

  std::string Text() override;
  // Raises EAnimatedOrdinalError for a text that is no name and no integer.
  void SetText(const std::string& value) override;
  void Reset() override;

  std::int32_t Value() override { return FValue; }
  bool IsValidValue(std::int32_t value) override;
  // Ignored unless different and within the owner's range.
  void SetValue(std::int32_t value) override;

 private:
  TAnimatedOrdinal& Ordinal() const;
  std::int32_t FValue = 0;
};

class TAnimatedOrdinal : public TAnimatedObject, public IOrdinalValue {
 public:
  // Neither default is checked against the range.
  static TInterfacePtr<TAnimatedOrdinal> Create(IAnimationOwner* owner, std::int32_t defaultValue,
                                                std::int32_t minValue, std::int32_t maxValue);
  static TInterfacePtr<TAnimatedOrdinal> Create(IAnimationOwner* owner, std::int32_t defaultValue,
                                                const std::vector<std::string>& enumStrings);

  // With names: the text without one pair of enclosing quotes looked up ignoring case; otherwise (or
  // when no name matches) a decimal integer; otherwise EAnimatedOrdinalError.
  std::int32_t TextToValue(const std::string& text) const;
  // The name at value, or the decimal integer without names.
  std::string ValueToText(std::int32_t value) const;

  // IOrdinalValue
  std::int32_t Value() override { return FValue; }
  bool IsValidValue(std::int32_t value) override { return FMinValue <= value && value <= FMaxValue; }
  void SetValue(std::int32_t value) override;

  // IAnimatedObject
  TAnimationCapabilities Capabilities() override;
  std::string ValueText() override;
  void SetValueText(const std::string& text) override;

 protected:
  std::unique_ptr<TAnimationKey> CreateKey() override;
  void ApplyInterpolation(const TKeyInterpolation& keys) override;

 private:
  TAnimatedOrdinal(IAnimationOwner* owner, std::int32_t defaultValue, std::int32_t minValue,
                   std::int32_t maxValue, std::unique_ptr<std::vector<std::string>> enumStrings);

  std::unique_ptr<std::vector<std::string>> FEnumStrings;
  std::int32_t FMaxValue;
  std::int32_t FMinValue;
  std::int32_t FValue;
};

// Splits a comma text: items separated by commas or blanks; an item holding either is enclosed in double
// quotes (a doubled quote inside stands for one).
std::vector<std::string> SplitCommaText(const std::string& text);

TInterfacePtr<IOrdinalValue> CreateAnimatedOrdinal(IAnimationOwner* owner, std::int32_t defaultValue,
                                                   std::int32_t minimum, std::int32_t maximum);
TInterfacePtr<IOrdinalValue> CreateAnimatedOrdinalFromList(IAnimationOwner* owner, std::int32_t defaultValue,
                                                           const std::vector<std::string>& names);
TInterfacePtr<IOrdinalValue> CreateAnimatedOrdinalFromText(IAnimationOwner* owner, std::int32_t defaultValue,
                                                           const std::string& names);
// Names "no" (0) and "yes" (1).
TInterfacePtr<IOrdinalValue> CreateAnimatedBoolean(IAnimationOwner* owner, bool defaultValue);

}  // namespace zt
