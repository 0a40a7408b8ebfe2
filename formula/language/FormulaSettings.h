#pragma once
// The settings of a settings section (one setting statement each) and the reader through which a kind of entry
// takes them: each read finds the first setting of its name, checks its form and marks it processed;
// VerifyProcessed then refuses any setting that no read asked for.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formula/language/CompilerConfiguration.h"
#include "formula/CompilerMessages.h"
#include "formula/language/Literals.h"
#include "values/ValueHolders.h"

namespace zt {

class TFormulaSetting {
 public:
  // fssEnum: one of the names.
  TFormulaSetting(std::string identifier, TCodePosition position, std::vector<std::string> enumStrings);
  // fssExpression: the expression stays its statement's.
  TFormulaSetting(std::string identifier, TCodePosition position, TExpression* expression);
  TFormulaSetting(std::string identifier, TCodePosition position, std::unique_ptr<TLiteral> literal);
  TFormulaSetting(std::string identifier, TCodePosition position, TPredefined predefined);
  // fssString, fssIdentifier or fssParameter.
  TFormulaSetting(std::string identifier, TCodePosition position, std::string value,
                  TFormulaSettingSpecifier specifier);

  // ECompileError Code at the setting's value (a value of the wrong form or out of range).
  [[noreturn]] void RaiseError(TCompileError code) const;
  // ECompileError Code at the setting's name (a setting no reader takes).
  [[noreturn]] void RaiseErrorAtName(TCompileError code) const;

  const std::vector<std::string>& EnumStrings() const { return FEnumStrings; }
  TExpression* Expression() const { return FExpression; }
  const std::string& Identifier() const { return FIdentifier; }
  TLiteral* Literal() const { return FLiteral.get(); }
  // The position of the value; that of the name is the value's until the parser sets it.
  TCodePosition Position() const { return FPosition; }
  void SetNamePosition(TCodePosition position) { FNamePosition = position; }
  TPredefined Predefined() const { return FPredefined; }
  TFormulaSettingSpecifier Specifier() const { return FSpecifier; }
  const std::string& Value() const { return FValue; }

 private:
  std::vector<std::string> FEnumStrings;
  TExpression* FExpression = nullptr;
  std::string FIdentifier;
  std::unique_ptr<TLiteral> FLiteral;
  TCodePosition FPosition;
  TCodePosition FNamePosition = FPosition;
  TPredefined FPredefined = prePixel;
  TFormulaSettingSpecifier FSpecifier;
  std::string FValue;
};

class TFormulaSettingList {
 public:
  void Add(std::unique_ptr<TFormulaSetting> setting) { FList.push_back(std::move(setting)); }
  void Delete(int index) { FList.erase(FList.begin() + index); }
  // The first setting of that name (ignoring case) at or after StartPos; -1 when none.
  int IndexOf(const std::string& identifier, int startPos = 0) const;
  TFormulaSetting& Setting(int index) const { return *FList.at(index); }
  int Count() const { return static_cast<int>(FList.size()); }

 private:
  std::vector<std::unique_ptr<TFormulaSetting>> FList;
};

class TFormulaSettingReader {
 public:
  // Settings may be nil (no settings section): every read gives its default.
  explicit TFormulaSettingReader(TFormulaSettingList* settings);

  bool ReadBool(const std::string& identifier, bool defaultValue);
  void ReadComplex(const std::string& identifier, const std::string& realDefault, const std::string& imagDefault,
                   TComplexValue& result);
  void ReadFloat(const std::string& identifier, const std::string& defaultValue, TFloatValue& result);
  std::string ReadIdentifier(const std::string& identifier, const std::string& defaultValue);
  // The value's position among the comma-separated names (ignoring case).
  std::int32_t ReadIdentifierAsEnum(const std::string& identifier, const std::string& enumValues,
                                    std::int32_t defaultValue);
  // The value must lie within MinValue .. MaxValue (ceLiteralOutOfRange); a default is not checked.
  std::int32_t ReadInteger(const std::string& identifier, std::int32_t defaultValue, std::int32_t minValue,
                           std::int32_t maxValue);
  std::string ReadString(const std::string& identifier, const std::string& defaultValue);
  // ECompileError ceInvalidSetting at the first setting no read processed.
  void VerifyProcessed() const;

 private:
  // The first setting of that name, marked processed; ceInvalidSetting when it has another form. Nil when absent.
  TFormulaSetting* Find(const std::string& identifier, TFormulaSettingSpecifier expected);
  // The literal of a found literal setting, which must be of Type (ceTypeError).
  static TLiteral& LiteralOf(TFormulaSetting& setting, TVariableType type);

  std::vector<bool> FProcessed;
  TFormulaSettingList* FSettings;
};

}  // namespace zt
