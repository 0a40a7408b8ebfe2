#pragma once
// What differs between the kinds of entry one compiler serves (formulas, colorings, transformations, classes),
// held as data: the labelled sections an entry may have and their order, what each section may read and write
// of the predefined symbols and which settings it accepts, which predefined symbols fold to constants, which
// function names plug-in handlers implement, and how an unlabelled entry is labelled. Built once per kind at
// start-up and then only read.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "formula/language/CompilerTypes.h"
#include "formula/language/Expressions.h"
#include "formula/language/ParserListener.h"
#include "formula/language/Variables.h"

namespace zt {

class TClassDeclaration;
class TClassDeclarationList;
class TClassResolver;
class TExpressionList;
class TFormulaSection;
class TFunctionList;
class TParamInfoList;
class TToken;
class TVariableList;

enum TFormulaSettingSpecifier : std::uint8_t {
  fssNone, fssExpression, fssEnum, fssLiteral, fssString, fssIdentifier, fssParameter, fssPredefined
};
// Which gradient mapper of the per-pixel record a coloring's gradient function uses.
enum TColoringFormulaType : std::uint8_t { cftNone, cftOutside, cftInside };
enum TExpressionAddStartPosition : std::uint8_t { spBeforeGlobal, spAfterGlobal };

// Maps a name ignoring ASCII case.
struct TCaseInsensitiveLess {
  bool operator()(const std::string& a, const std::string& b) const;
};

// The start of a section in an entry's statement list.
class TSectionExpression : public TAbstractExpression {
 public:
  TSectionExpression(TCodePosition position, TFormulaSection* section)
      : TAbstractExpression(position, esSection), FSection(section) {}
  TFormulaSection* Section() const { return FSection; }

 private:
  TFormulaSection* FSection;
};

// What a section accepts for one setting name.
struct TFormulaSettingInfo {
  TFormulaSettingSpecifier Specifier;
  TVariableType ExpressionType;
};

class TFormulaSection {
 public:
  TFormulaSection(std::string identifier, TSectionType sectionType);
  TFormulaSection(const TFormulaSection&) = delete;
  TFormulaSection& operator=(const TFormulaSection&) = delete;

  // Section may follow this one.
  void Link(TFormulaSection* section) { FNextList.push_back(section); }
  // The section labelled Identifier that may come next: directly linked first, else reached through sections
  // skipped on the way; never one in Found, which it joins. Nil when none.
  TFormulaSection* FindNextSection(const std::string& identifier, std::vector<TFormulaSection*>& found);

  // Nil when the section has no such setting.
  const TFormulaSettingInfo* GetSettingInfo(const std::string& identifier) const;
  void RegisterExpressionSetting(const std::string& identifier, TVariableType expressionType);
  void RegisterEnumSetting(const std::string& identifier);
  void RegisterStringSetting(const std::string& identifier);
  void RegisterPredefinedReadable(TPredefinedSet values);
  void RegisterPredefinedWriteable(TPredefinedSet values);
  bool IsPredefinedReadable(TPredefined predefined) const;
  bool IsPredefinedWriteable(TPredefined predefined) const;

  const std::string& Identifier() const { return FIdentifier; }
  bool IsZIndirect() const { return FIsZIndirect; }
  void SetIsZIndirect(bool value) { FIsZIndirect = value; }
  // The section runs inline in the iteration loop of the per-pixel routine, where z may travel in registers from
  // one section to the next (the back end's code generator decides whether it can; see TX86CodeGenerator).
  bool KeepsZInRegisters() const { return FKeepsZInRegisters; }
  void SetKeepsZInRegisters(bool value) { FKeepsZInRegisters = value; }
  TSectionType SectionType() const { return FSectionType; }
  TMemberVisibility Visibility() const { return FVisibility; }
  void SetVisibility(TMemberVisibility value) { FVisibility = value; }

 private:
  std::string FIdentifier;
  bool FIsZIndirect = false;
  bool FKeepsZInRegisters = false;
  std::vector<TFormulaSection*> FNextList;
  TPredefinedSet FPredefinedReadable;
  TPredefinedSet FPredefinedWriteable;
  TSectionType FSectionType;
  std::map<std::string, TFormulaSettingInfo, TCaseInsensitiveLess> FSettings;
  TMemberVisibility FVisibility = mvPublic;
};

// Follows the labels of one entry through the section graph.
class TFormulaSectionAnalyzer {
 public:
  explicit TFormulaSectionAnalyzer(TFormulaSection* firstSection) : FSection(firstSection) {}
  // The type of the section labelled Identifier that may come next, which becomes current; stUnknown (and no
  // current section) when none may.
  TSectionType FindSection(const std::string& identifier);
  TFormulaSection* Section() const { return FSection; }

 private:
  std::vector<TFormulaSection*> FFound;
  TFormulaSection* FSection;
};

class TFunctionExpression;

// Implements function names that a configuration handles itself.
class TCustomFunctionHandler {
 public:
  virtual ~TCustomFunctionHandler() = default;
  // The expression that replaces a call of the function inside Section.
  virtual TExpressionPtr ImplementCustomFunction(TFunctionExpression& expression, TFormulaSection* section) = 0;
  // May rewrite the whole statement list after parsing.
  virtual void ModifyFormula(TExpressionList&) {}
};

class TCompilerConfiguration {
 public:
  // The root section and the predefined constants pi, e and the random range.
  TCompilerConfiguration();
  TCompilerConfiguration(const TCompilerConfiguration&) = delete;
  TCompilerConfiguration& operator=(const TCompilerConfiguration&) = delete;
  virtual ~TCompilerConfiguration();

  // Takes Section over and links it after Previous, or after the last registered section.
  TFormulaSection* RegisterSection(std::unique_ptr<TFormulaSection> section, TFormulaSection* previous = nullptr);
  void RegisterFirstLabel(const std::string& identifier);
  void RegisterCustomFunction(const std::string& identifier, std::unique_ptr<TCustomFunctionHandler> handler);
  void RegisterPredefinedVariable(const std::string& identifier, TPredefined predefined);
  void RegisterPredefinedConstants(TPredefinedSet values);
  void RegisterPredefinedConflict(TPredefined pre1, TPredefined pre2);

  std::unique_ptr<TFormulaSectionAnalyzer> CreateSectionAnalyzer() const {
    return std::make_unique<TFormulaSectionAnalyzer>(FirstSection());
  }
  // The built-in function of a name, in any case.
  static bool GetBuiltInFunction(const std::string& identifier, TUserFunction& function);
  // Every name GetBuiltInFunction knows, upper case.
  static std::vector<std::string> BuiltInFunctionIdentifiers();
  TCustomFunctionHandler* GetCustomFunctionHandler(const std::string& identifier) const;
  // The first registered pair holding Predefined gives the other member.
  bool HasPredefinedConflict(TPredefined predefined, TPredefined& conflict) const;
  // The first label to insert ahead of an entry whose first label First (upper case) may not open it; empty
  // when none is needed.
  std::string InsertLabel(const std::string& first) const;
  // Only the first 32 predefined symbols can fold to constants.
  bool IsPredefinedConstant(TPredefined predefined) const;
  virtual bool IsPredefinedVariable(const std::string& identifier, TPredefined& predefined) const;

  const std::string& ColonLabel() const { return FColonLabel; }
  void SetColonLabel(const std::string& value) { FColonLabel = value; }
  TColoringFormulaType ColoringFormulaType() const { return FColoringFormulaType; }
  void SetColoringFormulaType(TColoringFormulaType value) { FColoringFormulaType = value; }
  const std::string& LegacyLabel() const { return FLegacyLabel; }
  void SetLegacyLabel(const std::string& value) { FLegacyLabel = value; }
  const std::string& OmittedLabel() const { return FOmittedLabel; }
  void SetOmittedLabel(const std::string& value) { FOmittedLabel = value; }
  TFormulaSection* FirstSection() const { return FSections.front().get(); }
  // The labels of the registered sections, in the order of registration.
  std::vector<std::string> SectionIdentifiers() const;

 private:
  struct TPredefinedConflict {
    TPredefined Pre1;
    TPredefined Pre2;
  };

  std::string FColonLabel;
  TColoringFormulaType FColoringFormulaType = cftNone;
  std::map<std::string, std::unique_ptr<TCustomFunctionHandler>, TCaseInsensitiveLess> FCustomFunctions;
  std::vector<std::string> FFirstLabels;
  std::string FLegacyLabel;
  std::string FOmittedLabel;
  std::vector<TPredefinedConflict> FPredefinedConflicts;
  TPredefinedSet FPredefinedConstants;
  std::map<std::string, TPredefined, TCaseInsensitiveLess> FPredefinedVariables;
  std::vector<std::unique_ptr<TFormulaSection>> FSections;
};

// The parsed entry as the checker, the class machinery and the back end see it; the front end implements it.
class ICompilerContext {
 public:
  virtual TClassDeclaration* Ancestor() = 0;
  virtual TClassDeclarationList& ClassList() = 0;
  virtual TClassResolver& GetClassResolver() = 0;
  virtual TCompilerConfiguration& GetConfiguration() = 0;
  virtual TExpressionList& GetExpressionList() = 0;
  virtual TFunctionList& GetFunctionList() = 0;
  virtual IParserListener* GetListener() = 0;
  virtual TParamInfoList& GetParams() = 0;
  virtual TFormulaSection* GetSection() = 0;
  // Nil for a formula entry.
  virtual TClassDeclaration* GetThisClass() = 0;
  virtual TVariableList& GetVariableList() = 0;
  virtual TExpressionPtr ParseTokens(TToken* firstToken) = 0;
  // The entry's own index of a custom function, adding it with the configuration's handler when absent.
  virtual int GetCustomFunctionIndex(const std::string& identifier) = 0;
  virtual bool IsPredefinedUsed(TPredefined predefined) = 0;
  virtual void MarkPredefinedUsed(TPredefined predefined) = 0;

 protected:
  ~ICompilerContext() = default;
};

// The statement list of a compiled class (its field declarations are replayed for derived classes).
class IExpressionListProvider {
 public:
  virtual TExpressionList& GetExpressionList() = 0;

 protected:
  ~IExpressionListProvider() = default;
};

}  // namespace zt
