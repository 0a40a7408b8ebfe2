#pragma once
// TSettingsParser reads the statements of an entry's settings sections: NAME = value settings into the
// section's setting list, and, in the parameter-settings section, the PARAM, FUNC and HEADING blocks that
// declare the formula's parameters. Settings whose values are expressions become setting nodes at the start of
// the statement list, run when the code is generated. The token chains stay the caller's; literals the parser
// keeps are released from their tokens. One settings parser per parse of an entry.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "formula/language/CompilerConfiguration.h"
#include "formula/language/FormulaSettings.h"
#include "formula/parameters/ParamInfo.h"
#include "formula/language/Tokens.h"

namespace zt {

class TParam;

// A setting node of a declared parameter; its Setting is the parameter's name.
class TParameterSettingExpression : public TSettingExpression {
 public:
  TParameterSettingExpression(TParamInfo* paramInfo, TExpressionPtr expression, TVariableType type)
      : TSettingExpression(paramInfo->Name(), std::move(expression), type), FParamInfo(paramInfo) {}
  TParamInfo* ParamInfo() const { return FParamInfo; }

 protected:
  // The parameter of this declaration among the setting parameters; nil when it is gone or was redeclared.
  TParam* FindParam(ISettingExpressionContext& context) const;

 private:
  TParamInfo* FParamInfo;
};

class TEnabledSettingExpression : public TParameterSettingExpression {
 public:
  TEnabledSettingExpression(TParamInfo* paramInfo, TExpressionPtr expression)
      : TParameterSettingExpression(paramInfo, std::move(expression), tyBool) {}
  void Execute(ISettingExpressionContext& context, TConstant& constant) override;
};

class TVisibleSettingExpression : public TParameterSettingExpression {
 public:
  TVisibleSettingExpression(TParamInfo* paramInfo, TExpressionPtr expression)
      : TParameterSettingExpression(paramInfo, std::move(expression), tyBool) {}
  void Execute(ISettingExpressionContext& context, TConstant& constant) override;
};

// Runs before the other settings, and may not read parameters.
class TDefaultSettingExpression : public TParameterSettingExpression {
 public:
  using TParameterSettingExpression::TParameterSettingExpression;
  bool ParametersAllowed() const override { return false; }
  int Priority() const override { return 1; }
  void Execute(ISettingExpressionContext& context, TConstant& constant) override;
};

enum TSettingsParserScope : std::uint8_t { ssGlobal, ssInParamBlock, ssInFuncBlock, ssInHeadingBlock };
enum TSettingsExponentialInfo : std::uint8_t { seDefault, seFalse, seTrue };

class TSettingsParser {
 public:
  explicit TSettingsParser(ICompilerContext& context) : FContext(context) {}
  TSettingsParser(const TSettingsParser&) = delete;
  TSettingsParser& operator=(const TSettingsParser&) = delete;
  ~TSettingsParser();

  // Settings become the list of the section that starts now (not owned).
  void BeginSection(TFormulaSettingList* settings);
  // One statement of the active section.
  void Parse(TToken* token);
  // The section ends at Position: no block may stay open.
  void EndSection(TCodePosition position);
  bool Active() const { return FSettings != nullptr; }

 private:
  void ResetBlock();
  void ParseKeyword(TKeywordToken& token);
  void BeginParamBlock(TToken& paramToken);
  void BeginFuncBlock(TToken& funcToken, bool colorFunction);
  bool BlockTakes(const std::string& name) const;
  // NAME = value; Value is the first token after the equals sign.
  void ParseSetting(const std::string& name, TToken* value);
  void ParseEnum(const std::string& name, TToken* value);
  void ParseLiteral(const std::string& name, TToken* value);
  void ParseFunctionDefault(const std::string& name, TToken& function);
  void ParseSingleValue(const std::string& name, TToken& value);
  void SetBlockLiteral(const std::string& name, std::unique_ptr<TLiteral> literal, TCodePosition position);
  void FinishBlock();
  TParamInfo* FinishParamBlock();
  TParamInfo* FinishFuncBlock();
  TParamInfo* FinishHeadingBlock();
  // A redeclared parameter: warned, its old declaration and its setting nodes removed.
  void RemoveDuplicate(TParamCategory category);
  void ApplyMinMax(TParamInfo& info);
  void AddSetting(std::unique_ptr<TFormulaSetting> setting);
  void Warn(TCompileWarning warning, TCodePosition position);
  void RequireSectionType(const TToken& token) const;

  ICompilerContext& FContext;
  TCodePosition FDefaultPosition;
  TCodePosition FEnumPosition;
  TCodePosition FExponentialPosition;
  int FHeadingIndex = 0;
  TCodePosition FMinPosition;
  TCodePosition FMaxPosition;
  TCodePosition FNamePosition;  // of the setting being parsed
  std::string FParamCaption;
  std::string FParamClass;
  std::unique_ptr<TLiteral> FParamDefault;
  std::string FParamDefaultClass;
  std::vector<std::string> FParamEnumList;
  bool FParamExpanded = true;
  TSettingsExponentialInfo FParamExponential = seDefault;
  // Setting name and expression, in the order written, until the block ends.
  std::vector<std::pair<std::string, TExpressionPtr>> FParamExpressions;
  TUserFunction FParamFunction = fnSin;
  bool FParamColorFunction = false;
  std::string FParamHint;
  std::string FParamIdentifier;
  std::unique_ptr<TLiteral> FParamMax;
  std::unique_ptr<TLiteral> FParamMin;
  TCodePosition FParamPosition;
  bool FParamSelectable = true;
  TVariableType FParamSpecifier = tyUnknown;
  std::string FParamText;
  TSettingsParserScope FScope = ssGlobal;
  TFormulaSettingList* FSettings = nullptr;
};

}  // namespace zt
