/*
 * Stores each setting as one form of value with its source position, and hands the values to typed
 * read methods. Each read goes through Find, which checks the form and sets a flag in FProcessed,
 * an array parallel to the settings list. VerifyProcessed belongs after the last read, because it
 * refuses whatever is still unflagged. The flags are sized when the reader is constructed, so the
 * list must be complete by then and keep its order while the reader is in use.
 */
#include "formula/language/FormulaSettings.h"

#include "formula/entries/EntryNames.h"
#include "values/AnimatedOrdinal.h"

namespace zt {

// ---- TFormulaSetting ----

TFormulaSetting::TFormulaSetting(std::string identifier, TCodePosition position, std::vector<std::string> enumStrings)
    : FEnumStrings(std::move(enumStrings)), FIdentifier(std::move(identifier)), FPosition(position), FSpecifier(fssEnum) {}

TFormulaSetting::TFormulaSetting(std::string identifier, TCodePosition position, TExpression* expression)
    : FExpression(expression), FIdentifier(std::move(identifier)), FPosition(position), FSpecifier(fssExpression) {}

TFormulaSetting::TFormulaSetting(std::string identifier, TCodePosition position, std::unique_ptr<TLiteral> literal)
    : FIdentifier(std::move(identifier)), FLiteral(std::move(literal)), FPosition(position), FSpecifier(fssLiteral) {}

TFormulaSetting::TFormulaSetting(std::string identifier, TCodePosition position, TPredefined predefined)
    : FIdentifier(std::move(identifier)), FPosition(position), FPredefined(predefined), FSpecifier(fssPredefined) {}

TFormulaSetting::TFormulaSetting(std::string identifier, TCodePosition position, std::string value,
                                 TFormulaSettingSpecifier specifier)
    : FIdentifier(std::move(identifier)), FPosition(position), FSpecifier(specifier), FValue(std::move(value)) {}

void TFormulaSetting::RaiseError(TCompileError code) const { throw ECompileError(code, FPosition); }

void TFormulaSetting::RaiseErrorAtName(TCompileError code) const { throw ECompileError(code, FNamePosition); }

int TFormulaSettingList::IndexOf(const std::string& identifier, int startPos) const {
  // A negative start counts as 0, and a start at or past the end finds nothing. Passing the last
  // hit plus one steps through settings of the same name.
  for (int i = startPos < 0 ? 0 : startPos; i < Count(); ++i) {
    if (SameTextAscii(FList[i]->Identifier(), identifier)) return i;
  }
  return -1;
}

// ---- TFormulaSettingReader ----

TFormulaSettingReader::TFormulaSettingReader(TFormulaSettingList* settings)
    : FProcessed(settings != nullptr ? settings->Count() : 0, false), FSettings(settings) {}

// Looks from the start of the list each time, so a repeated name yields its first setting. With
// the same name at 0 and 2, only flag 0 is set and VerifyProcessed later refuses the setting at 2.
TFormulaSetting* TFormulaSettingReader::Find(const std::string& identifier, TFormulaSettingSpecifier expected) {
  if (FSettings == nullptr) return nullptr;
  const int index = FSettings->IndexOf(identifier);
  if (index == -1) return nullptr;
  FProcessed[index] = true;
  TFormulaSetting& setting = FSettings->Setting(index);
  if (setting.Specifier() != expected) setting.RaiseError(TCompileError::ceInvalidSetting);
  return &setting;
}

TLiteral& TFormulaSettingReader::LiteralOf(TFormulaSetting& setting, TVariableType type) {
  // The null test must come first. Callers downcast the returned literal by its type, so this
  // check is what makes their static_cast valid.
  if (setting.Literal() == nullptr || setting.Literal()->Specifier() != type) {
    setting.RaiseError(TCompileError::ceTypeError);
  }
  return *setting.Literal();
}

bool TFormulaSettingReader::ReadBool(const std::string& identifier, bool defaultValue) {
  TFormulaSetting* setting = Find(identifier, fssLiteral);
  if (setting == nullptr) return defaultValue;
  return static_cast<TBoolLiteral&>(LiteralOf(*setting, tyBool)).Value();
}

void TFormulaSettingReader::ReadComplex(const std::string& identifier, const std::string& realDefault,
                                        const std::string& imagDefault, TComplexValue& result) {
  TFormulaSetting* setting = Find(identifier, fssLiteral);
  if (setting == nullptr) {
    result.SetValue(realDefault, imagDefault);
    return;
  }
  static_cast<TComplexLiteral&>(LiteralOf(*setting, tyComplex)).AssignTo(result);
}

void TFormulaSettingReader::ReadFloat(const std::string& identifier, const std::string& defaultValue,
                                      TFloatValue& result) {
  TFormulaSetting* setting = Find(identifier, fssLiteral);
  if (setting == nullptr) {
    result.SetValue(defaultValue);
    return;
  }
  TLiteral* literal = setting->Literal();
  // LiteralOf accepts a single type, so the check is made here instead: a float setting may also
  // be written as an integer literal, such as 3.
  if (literal == nullptr || (literal->Specifier() != tyFloat && literal->Specifier() != tyInt)) {
    setting->RaiseError(TCompileError::ceTypeError);
  }
  // The literal's text is handed over, just as the default is, so both are converted by the same
  // SetValue at the result.
  result.SetValue(literal->Text());
}

std::string TFormulaSettingReader::ReadIdentifier(const std::string& identifier, const std::string& defaultValue) {
  TFormulaSetting* setting = Find(identifier, fssIdentifier);
  return setting == nullptr ? defaultValue : setting->Value();
}

std::int32_t TFormulaSettingReader::ReadIdentifierAsEnum(const std::string& identifier, const std::string& enumValues,
                                                         std::int32_t defaultValue) {
  TFormulaSetting* setting = Find(identifier, fssIdentifier);
  if (setting == nullptr) return defaultValue;
  // The position in enumValues is the result, so the order of the names must match the caller's
  // numbering. With "low,medium,high", the value Medium gives 1.
  const std::vector<std::string> names = SplitCommaText(enumValues);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (SameTextAscii(names[i], setting->Value())) return static_cast<std::int32_t>(i);
  }
  // A name outside the list is an error and does not fall back to the default. RaiseError never
  // returns, so no return statement follows.
  setting->RaiseError(TCompileError::ceInvalidSetting);
}

std::int32_t TFormulaSettingReader::ReadInteger(const std::string& identifier, std::int32_t defaultValue,
                                                std::int32_t minValue, std::int32_t maxValue) {
  TFormulaSetting* setting = Find(identifier, fssLiteral);
  if (setting == nullptr) return defaultValue;
  const std::int32_t value = static_cast<TIntLiteral&>(LiteralOf(*setting, tyInt)).Value();
  // Both bounds are allowed: with 1 .. 10, the value 10 passes and 11 raises the error at the
  // value's position.
  if (value < minValue || value > maxValue) setting->RaiseError(TCompileError::ceLiteralOutOfRange);
  return value;
}

std::string TFormulaSettingReader::ReadString(const std::string& identifier, const std::string& defaultValue) {
  // Only the fssString form is accepted; an fssIdentifier setting of this name raises
  // ceInvalidSetting in Find.
  TFormulaSetting* setting = Find(identifier, fssString);
  return setting == nullptr ? defaultValue : setting->Value();
}

void TFormulaSettingReader::VerifyProcessed() const {
  for (std::size_t i = 0; i < FProcessed.size(); ++i) {
    // Without a settings list FProcessed is empty, so the loop never reaches the null FSettings.
    if (!FProcessed[i]) FSettings->Setting(static_cast<int>(i)).RaiseErrorAtName(TCompileError::ceInvalidSetting);
  }
}

}  // namespace zt
