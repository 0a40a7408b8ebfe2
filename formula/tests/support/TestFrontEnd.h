#pragma once
// Doubles of the compiler front end for the tests of the tokenizer, the parser and the layers after them (free
// of GoogleTest): test configurations of the entry kinds, a compiler context that owns what one parse fills,
// and a statement handler that plays the front end's part: labels start sections, directives drive the $IFDEF
// list, and statements go to the parser. Trees print fully parenthesised.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "formula/language/ClassDeclarations.h"
#include "formula/language/ClassResolver.h"
#include "formula/language/CompilerConfiguration.h"
#include "formula/language/ExpressionList.h"
#include "formula/language/Functions.h"
#include "formula/parameters/ParamInfo.h"
#include "formula/language/Parser.h"
#include "formula/language/ParserListener.h"
#include "formula/language/SettingsParser.h"
#include "formula/language/Tokenizer.h"
#include "formula/language/Variables.h"

namespace zt::testing {

// The transformation kind on the common base of the layer kinds: GLOBAL (global code) with what it may read
// and the predefined constants, the TRANSFORM section (its omitted label) with what it may read and write, and
// the settings section DEFAULT with the integer setting "PRECISION".
std::unique_ptr<TCompilerConfiguration> CreateTransformationKind();
// A reduced formula kind: first labels INIT and GLOBAL, omitted label INIT, colon label LOOP with the legacy
// label BAILOUT; sections GLOBAL, INIT, LOOP, BAILOUT (a condition), each reading the per-pixel symbols and
// writing z, and DEFAULT; the predefined variable "Z". LOOP and BAILOUT may keep z in registers unless
// zInRegisters is false.
std::unique_ptr<TCompilerConfiguration> CreateFormulaKind(bool zInRegisters = true);
// The coloring kind: first labels INIT and GLOBAL, omitted label FINAL; sections GLOBAL, INIT, LOOP, FINAL (which
// also reads #numiter and writes #index, #solid and #color, not both #index and #color) and DEFAULT; the custom
// function oldz (TOldZHandler).
std::unique_ptr<TCompilerConfiguration> CreateColoringKind();

// One parse of an entry text. Throws what the tokenizer, the handler and the parsers raise; warnings are
// collected as "row:column text".
class TTestFrontEnd : public ICompilerContext, private IParserListener {
 public:
  explicit TTestFrontEnd(TCompilerConfiguration& configuration, TClassDeclaration* thisClass = nullptr);
  ~TTestFrontEnd();

  void Parse(const std::string& text);

  TClassDeclaration* Ancestor() override { return nullptr; }
  TClassDeclarationList& ClassList() override { return FClasses; }
  TClassResolver& GetClassResolver() override { return FResolver; }
  TCompilerConfiguration& GetConfiguration() override { return FConfiguration; }
  TExpressionList& GetExpressionList() override { return FExpressions; }
  TFunctionList& GetFunctionList() override { return FFunctions; }
  IParserListener* GetListener() override { return this; }
  TParamInfoList& GetParams() override { return FParams; }
  TFormulaSection* GetSection() override { return FSection; }
  TClassDeclaration* GetThisClass() override { return FThisClass; }
  TVariableList& GetVariableList() override { return FVariables; }
  TExpressionPtr ParseTokens(TToken* firstToken) override { return FParser.ParseTokens(firstToken); }
  int GetCustomFunctionIndex(const std::string& identifier) override;
  bool IsPredefinedUsed(TPredefined) override { return false; }
  void MarkPredefinedUsed(TPredefined) override {}

  // The statement list, one printed statement a line.
  std::string PrintStatements() const;
  // The settings of a section by its upper-case name; nil when it had none.
  TFormulaSettingList* SectionSettings(const std::string& section);
  const std::vector<std::string>& Warnings() const { return FWarnings; }

 private:
  std::int32_t AddRef() override { return -1; }
  std::int32_t Release() override { return -1; }
  void AdjustEntryFile(std::string&) override {}
  void ReportWarning(TCompileWarning code, TCodePosition position, const std::string& fileName) override;
  // Closes the current section at Position.
  void EndSection(TCodePosition position);

  void HandleStatement(TToken* first);
  void HandleDirective(TDirectiveToken& directive);

  TClassDeclarationList FClasses;
  TConditionalDefineList FConditionals;
  TCompilerConfiguration& FConfiguration;
  std::vector<std::string> FCustomFunctions;
  std::set<std::string> FDefines;
  TExpressionList FExpressions;
  TFunctionList FFunctions;
  TParamInfoList FParams;
  TParser FParser{*this};
  std::map<std::string, TFormulaSettingList> FSectionSettings;
  TSettingsParser FSettingsParser{*this};
  std::vector<std::string> FWarnings;
  TClassResolver FResolver{FClasses, nullptr, nullptr};
  TFormulaSection* FSection = nullptr;
  std::unique_ptr<TFormulaSectionAnalyzer> FSections;
  TClassDeclaration* FThisClass;
  TVariableList FVariables;
};

// Fully parenthesised: "(a + (b * c))", "(-x)", "|z|", "sin(x, y)", "float a[]", "IF (x)". Checked trees: a
// variable by its name, a conversion by its type ("complex(1)"), select(...), other built-in functions by
// number ("fn12(x)"), a call of a declared function by its name.
std::string PrintExpression(const TExpression* expression);

}  // namespace zt::testing
