/*
 * Turns the text of one entry into statements, settings and class links, then checks the result.
 * The tokenizer drives the work: it hands over one statement at a time, and a section label, a
 * conditional directive, a setting or formula code each takes its own path. Labels switch between
 * the settings parser and the formula parser, while directives change which names are defined for
 * the text that follows. When the text ends, the last section is closed, custom function handlers
 * may change the statement list, a class is joined to its ancestor, and the checker runs last.
 */
#include "formula/language/CompilerFrontEnd.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <unordered_set>
#include <utility>
#include <vector>

#include "formula/language/Checker.h"
#include "formula/language/ClassCache.h"
#include "formula/language/ClassResolver.h"
#include "formula/CompilerMessages.h"
#include "formula/entries/EntryFiles.h"
#include "formula/entries/EntryNames.h"
#include "formula/EntryStream.h"
#include "formula/language/ExpressionList.h"
#include "formula/language/FormulaSettings.h"
#include "formula/language/Functions.h"
#include "formula/parameters/ParamInfo.h"
#include "formula/language/Parser.h"
#include "formula/language/SettingsParser.h"
#include "formula/language/Tokenizer.h"
#include "formula/language/Variables.h"
#include "foundation/settings/ConfigManager.h"
#include "platform/AsciiCase.h"

namespace zt {

namespace {

// The oldest language version a define names.
constexpr std::int32_t kFirstDefinedVersion = 2;

// The parser, settings parser and checker are built with a reference to this object and reach the
// shared lists through its ICompilerContext side. The same object is also the requester passed to
// the class resolver when an ancestor is looked up.
class TCompilerFrontEnd final : public TInterfacedObject, public ICompilerFrontEnd, public IClassRequester {
 public:
  TCompilerFrontEnd(TCompilerConfiguration& configuration, TClassDeclaration* thisClass);

  // ICompilerContext
  TClassDeclaration* Ancestor() override { return FAncestor; }
  TClassDeclarationList& ClassList() override { return *FClassList; }
  TClassResolver& GetClassResolver() override;
  TCompilerConfiguration& GetConfiguration() override { return FConfiguration; }
  TExpressionList& GetExpressionList() override { return FExpressionList; }
  TFunctionList& GetFunctionList() override { return FFunctionList; }
  IParserListener* GetListener() override { return FListener; }
  TParamInfoList& GetParams() override { return FParams; }
  TFormulaSection* GetSection() override { return FSectionAnalyzer->Section(); }
  TClassDeclaration* GetThisClass() override { return FThisClass; }
  TVariableList& GetVariableList() override { return FVariableList; }
  TExpressionPtr ParseTokens(TToken* firstToken) override;
  int GetCustomFunctionIndex(const std::string& identifier) override;
  bool IsPredefinedUsed(TPredefined predefined) override;
  void MarkPredefinedUsed(TPredefined predefined) override;

  // ICompilerFrontEnd
  const std::string& FileName() const override { return FFileName; }
  const std::string& RawCode() const override { return FRawCode; }
  const std::string& RawOption() const override { return FRawOption; }
  TFormulaSettingList* GetSectionSettings(const std::string& identifier) override;
  TClassResolver* ActiveClassResolver() override { return FClassResolver.get(); }
  void Parse(TEntryFile* entryFile, TEntryStream& code, IParserListener* listener) override;

  // IClassRequester: the ancestor being parsed announces itself, so the chain exists while it is parsed.
  void SetRequestedClass(TClassDeclaration* classDecl) override { FAncestor = classDecl; }

 private:
  // Only the first 32 predefined symbols are tracked.
  static constexpr int kTrackedPredefined = 32;

  // The objects that live only while Parse runs; they go (and the fields are cleared) also on failure.
  class TParseScope;

  void ParseEntry(TEntryStream& code);
  void HandleStatement(TToken* first);
  void HandleLabel(const TLabelToken& label);
  void HandleDirective(const TDirectiveToken& directive);
  void EndSection(TCodePosition position);
  void RunCustomFunctionModifiers();
  void AttachAncestor(TEntryStream& code);
  bool IsDefined(const std::string& name) const;

  // Declared so that they are destroyed in reverse: what refers to classes, variables and functions goes
  // before them, and the classes go last.
  TClassDeclaration* FAncestor = nullptr;
  std::unique_ptr<TClassDeclarationList> FClassList;
  TConditionalDefineList FConditionals;
  TCompilerConfiguration& FConfiguration;
  TExpressionList FExpressionList;
  TParamInfoList FParams;
  TVariableList FVariableList;
  TFunctionList FFunctionList;
  TTokenizer FTokenizer;
  // Owns the settings lists; GetSectionSettings hands out plain pointers into it, which stay valid
  // only as long as the list stays in the map.
  std::map<std::string, std::unique_ptr<TFormulaSettingList>, TCaseInsensitiveLess> FSettingsPerSection;
  std::unique_ptr<TFormulaSectionAnalyzer> FSectionAnalyzer;
  // In the order first used; the handlers are the configuration's.
  std::vector<std::pair<std::string, TCustomFunctionHandler*>> FCustomFunctionHandlers;
  // The defined names in upper case.
  std::unordered_set<std::string> FDefines;

  std::string FFileName;
  // Bit n stands for the predefined symbol with ordinal n, so prePi (ordinal 3) is the bit of
  // value 8.
  std::uint32_t FPredefinedMap = 0;
  std::string FRawCode;
  std::string FRawOption;
  TClassDeclaration* FThisClass;

  // Only while Parse runs.
  std::unique_ptr<TChecker> FChecker;
  std::unique_ptr<TClassResolver> FClassResolver;
  IParserListener* FListener = nullptr;
  std::unique_ptr<TParser> FParser;
  std::unique_ptr<TSettingsParser> FSettingsParser;
};

// Constructed at the start of Parse, before any text is read, because HandleStatement and
// EndSection use the settings parser and formula parser without testing for nil.
class TCompilerFrontEnd::TParseScope {
 public:
  TParseScope(TCompilerFrontEnd& frontEnd, TEntryFile* entryFile, IParserListener* listener) : FFrontEnd(frontEnd) {
    frontEnd.FParser = std::make_unique<TParser>(frontEnd);
    frontEnd.FSettingsParser = std::make_unique<TSettingsParser>(frontEnd);
    frontEnd.FChecker = std::make_unique<TChecker>(frontEnd);
    frontEnd.FListener = listener;
    frontEnd.FClassResolver = std::make_unique<TClassResolver>(*frontEnd.FClassList, entryFile, listener);
  }
  ~TParseScope() {
    // Released in the reverse order of creation, so no helper outlives one that was made before
    // it.
    FFrontEnd.FClassResolver.reset();
    FFrontEnd.FListener = nullptr;
    FFrontEnd.FChecker.reset();
    FFrontEnd.FSettingsParser.reset();
    FFrontEnd.FParser.reset();
  }
  TParseScope(const TParseScope&) = delete;
  TParseScope& operator=(const TParseScope&) = delete;

 private:
  TCompilerFrontEnd& FFrontEnd;
};

// A formula (no thisClass) gets the master class list, a class gets a plain one. The tokenizer is
// handed FConditionals by reference, so the levels that HandleDirective opens and closes are the
// ones the tokenizer sees.
TCompilerFrontEnd::TCompilerFrontEnd(TCompilerConfiguration& configuration, TClassDeclaration* thisClass)
    : FClassList(thisClass != nullptr ? std::make_unique<TClassDeclarationList>()
                                      : std::make_unique<TMasterClassDeclarationList>()),
      FConfiguration(configuration),
      FTokenizer(configuration, FConditionals),
      FSectionAnalyzer(configuration.CreateSectionAnalyzer()),
      FThisClass(thisClass) {
  // The callback captures this object, so Parse on the tokenizer re-enters HandleStatement while
  // the stream is still being read.
  FTokenizer.SetOnParseStatement([this](TTokenizer&, TToken* first) { HandleStatement(first); });
  const TConfigManager* config = ConfigManager();
  // Without a configuration manager the version counts as 0, which leaves just the
  // version-independent name defined.
  for (const std::string& name : PredefinedDefines(config != nullptr ? config->ProductVersion() : 0))
    FDefines.insert(UpperCaseIdentifier(name));
}

// For callers that cannot work without a resolver: outside Parse this throws, where
// ActiveClassResolver returns nil instead.
TClassResolver& TCompilerFrontEnd::GetClassResolver() {
  if (!FClassResolver) throw EInternalCompilerError("The class resolver exists only while an entry is parsed");
  return *FClassResolver;
}

TExpressionPtr TCompilerFrontEnd::ParseTokens(TToken* firstToken) {
  if (!FParser) throw EInternalCompilerError("Tokens can be parsed only while an entry is parsed");
  return FParser->ParseTokens(firstToken);
}

// The index is the position of the first use and stays stable, because entries are only ever
// appended. If Foo, Bar and then FOO are asked for, the results are 0, 1 and 0 again. A nil
// handler is stored like any other, so its name also keeps an index; RunCustomFunctionModifiers
// skips it later.
int TCompilerFrontEnd::GetCustomFunctionIndex(const std::string& identifier) {
  for (std::size_t i = 0; i < FCustomFunctionHandlers.size(); ++i) {
    if (SameTextAscii(FCustomFunctionHandlers[i].first, identifier)) return static_cast<int>(i);
  }
  FCustomFunctionHandlers.emplace_back(identifier, FConfiguration.GetCustomFunctionHandler(identifier));
  return static_cast<int>(FCustomFunctionHandlers.size() - 1);
}

bool TCompilerFrontEnd::IsPredefinedUsed(TPredefined predefined) {
  // The range test comes first because shifting a 32-bit value by 32 or more is undefined. A
  // symbol beyond the tracked range reports unused, even after MarkPredefinedUsed was called for
  // it.
  return predefined < kTrackedPredefined && (FPredefinedMap & (1u << predefined)) != 0;
}

void TCompilerFrontEnd::MarkPredefinedUsed(TPredefined predefined) {
  if (predefined < kTrackedPredefined) FPredefinedMap |= 1u << predefined;
}

TFormulaSettingList* TCompilerFrontEnd::GetSectionSettings(const std::string& identifier) {
  const auto it = FSettingsPerSection.find(identifier);
  return it != FSettingsPerSection.end() ? it->second.get() : nullptr;
}

void TCompilerFrontEnd::Parse(TEntryFile* entryFile, TEntryStream& code, IParserListener* listener) {
  FFileName = entryFile != nullptr ? entryFile->FileName() : std::string();
  // Declared outside the try block, so the helpers still exist while the handler below runs and
  // are released when the error leaves Parse.
  TParseScope scope(*this, entryFile, listener);
  try {
    ParseEntry(code);
  } catch (ECompileError& e) {
    // The error is caught by reference and rethrown with a bare throw, so the caller receives the
    // same object with the file name added. Other exception types pass through unchanged.
    e.SupplyFileName(FFileName);
    throw;
  }
}

// The order matters. An unclosed $IFDEF is reported before the last section is closed, the
// modifiers work on the finished statement list, and the checker comes last so that it sees their
// changes and the inherited members.
void TCompilerFrontEnd::ParseEntry(TEntryStream& code) {
  FRawCode = code.Contents();
  FRawOption = code.Option();
  FTokenizer.Parse(code);
  if (!FConditionals.Empty()) throw ECompileError(TCompileError::ceDirectiveEndIfExpected, code.Position());
  EndSection(code.Position());
  RunCustomFunctionModifiers();
  if (FThisClass != nullptr) AttachAncestor(code);
  FChecker->Check(code.Position());
}

void TCompilerFrontEnd::HandleStatement(TToken* first) {
  // The specifier of the first token decides the static type, so the casts below rely on tsLabel
  // and tsDirective tokens being of the matching classes.
  switch (first->Specifier()) {
    case tsLabel: HandleLabel(static_cast<const TLabelToken&>(*first)); break;
    case tsDirective: HandleDirective(static_cast<const TDirectiveToken&>(*first)); break;
    default:
      if (FSettingsParser->Active()) {
        FSettingsParser->Parse(first);
      } else {
        FParser->ParseStatement(first);
      }
  }
}

// Uses the same Active test as HandleStatement, so a section is ended by the parser that received
// its statements. It also runs for text ahead of the first label and once more at the end of the
// entry.
void TCompilerFrontEnd::EndSection(TCodePosition position) {
  if (FSettingsParser->Active()) {
    FSettingsParser->EndSection(position);
  } else {
    FParser->NotifyEndSection(position);
  }
}

void TCompilerFrontEnd::HandleLabel(const TLabelToken& label) {
  // The previous section has to be closed first: FindSection may change the current section, and
  // BeginSection below would redirect the statements that follow.
  EndSection(label.Position());
  const TSectionType type = FSectionAnalyzer->FindSection(UpperCaseIdentifier(label.Identifier()));
  if (type == stUnknown) throw ECompileError(TCompileError::ceInvalidLabel, label.Position());
  TFormulaSection* section = FSectionAnalyzer->Section();
  if (type == stSettings || type == stParamSettings) {
    // If an identifier occurs again, its slot is reused: the earlier list is destroyed and the
    // settings parser starts on a new, empty one.
    auto& settings = FSettingsPerSection[section->Identifier()];
    settings = std::make_unique<TFormulaSettingList>();
    FSettingsParser->BeginSection(settings.get());
  } else {
    // Other sections leave a marker in the statement list, so the statements after it can be told
    // apart by section. Settings sections leave none.
    FExpressionList.AddEnd(std::make_unique<TSectionExpression>(label.Position(), section));
  }
}

void TCompilerFrontEnd::HandleDirective(const TDirectiveToken& directive) {
  const TDirective kind = directive.Directive();
  // Switched-off text reaches here without the directive's name: it only opens and closes levels.
  if (!FConditionals.Enabled()) {
    // A nested $IFDEF must still open a level, though its name is not looked at. Otherwise, in
    // $IFDEF A, $IFDEF B, $ENDIF, $ENDIF with A undefined, the first $ENDIF would close the level
    // of A. Defines and undefines in such text have no effect.
    if (kind == dvIfDef) FConditionals.ProcessIfDef(false);
    if (kind == dvElse) FConditionals.ProcessElse(directive.Position());
    if (kind == dvEndIf) FConditionals.ProcessEndIf(directive.Position());
    return;
  }
  TToken* next = directive.Next();
  if (kind == dvElse || kind == dvEndIf) {
    // $ELSE and $ENDIF take no operand, so anything but the end token after them stops the parse
    // before the level changes.
    if (next->Specifier() != tsEnd) throw ECompileError(TCompileError::ceCommaExpected, next->Position());
    if (kind == dvElse) {
      FConditionals.ProcessElse(directive.Position());
    } else {
      FConditionals.ProcessEndIf(directive.Position());
    }
    return;
  }
  if (next->Specifier() != tsVariable) throw ECompileError(TCompileError::ceIdentifierExpected, next->Position());
  // Read only after next is known to be a variable token; the cast to TIdentifierToken below
  // depends on that test too.
  TToken* after = next->Next();
  if (after->Specifier() != tsEnd) throw ECompileError(TCompileError::ceCommaExpected, after->Position());
  const std::string& name = static_cast<const TIdentifierToken&>(*next).Identifier();
  if (kind == dvIfDef) {
    FConditionals.ProcessIfDef(IsDefined(name));
    return;
  }
  if (kind == dvDefine) {
    // Takes effect at once, so an $IFDEF sees the defines above it but not those below. The added
    // statement keeps the name as it was written, while the set holds it in upper case.
    FDefines.insert(UpperCaseIdentifier(name));
    FExpressionList.AddEnd(std::make_unique<TDirectiveExpression>(directive.Position(), daDefine, name));
  } else {
    // Predefined names live in the same set, so an entry can undefine those as well. Erasing a
    // name that was not defined changes nothing.
    FDefines.erase(UpperCaseIdentifier(name));
    FExpressionList.AddEnd(std::make_unique<TDirectiveExpression>(directive.Position(), daUndefine, name));
  }
}

bool TCompilerFrontEnd::IsDefined(const std::string& name) const {
  return FDefines.count(UpperCaseIdentifier(name)) != 0;
}

void TCompilerFrontEnd::RunCustomFunctionModifiers() {
  for (const auto& [identifier, handler] : FCustomFunctionHandlers) {
    // A function in the list under the same name takes precedence over the custom handler. This
    // runs before AttachAncestor links the inherited functions.
    if (handler != nullptr && FFunctionList.Find(identifier) == nullptr) handler->ModifyFormula(FExpressionList);
  }
}

void TCompilerFrontEnd::AttachAncestor(TEntryStream& code) {
  const TCodePosition at = code.StartPosition();
  if (!FRawOption.empty()) {
    std::string fileName;
    std::string identifier;
    SplitFileAndIdentifier(FRawOption, fileName, identifier);
    // The import has to precede the lookup, since the class may be declared in that file. An
    // option without a file part goes straight to the lookup.
    if (!fileName.empty()) FClassResolver->Import(fileName, at);
    FAncestor = FClassResolver->LookupClass(identifier, at, this);
    // Classes that derive from each other in a ring would never end; the walk stops at any class met twice.
    std::set<TClassDeclaration*> met;
    for (TClassDeclaration* c = FAncestor; c != nullptr; c = c->Ancestor()) {
      // If A derives from B and B from A, compiling A starts at B and then meets FThisClass. A
      // ring that leaves A out, such as B to C to B, is caught when the insert of B fails the
      // second time.
      if (c == FThisClass || !met.insert(c).second) throw ECompileError(TCompileError::ceCircularInheritance, at);
    }
  } else {
    FAncestor = DefaultSystemClass();
  }
  // Follows the ring test, so members are taken over only from a chain known to end.
  FClassResolver->CopyAncestorClasses(FAncestor->ClassList());
  FParams.CopyInheritedParams(FAncestor->Params());
  FVariableList.SetAncestor(&FAncestor->Fields());
  FFunctionList.SetAncestor(&FAncestor->Functions());
}

}  // namespace

TCompilerFrontEndPtr CreateCompilerFrontEnd(TCompilerConfiguration& configuration, TClassDeclaration* thisClass) {
  return TCompilerFrontEndPtr(new TCompilerFrontEnd(configuration, thisClass));
}

// For version 4 the result is the fixed name, VER20, VER30 and VER40. A version below 2 gives just
// the fixed name.
std::vector<std::string> PredefinedDefines(std::int32_t productVersion) {
  std::vector<std::string> defines{"ZENTROVARIUM"};
  for (std::int32_t version = kFirstDefinedVersion; version <= productVersion; ++version) {
    defines.push_back("VER" + std::to_string(version) + "0");
  }
  return defines;
}

}  // namespace zt
