/*
 * Builds configurations for three kinds of entries, runs a small front end over a text and prints
 * the expressions it produces. The tokenizer hands over one statement at a time, and each goes to
 * section handling, to the conditional directives, to the settings parser or to the statement
 * parser. Which of the two parsers gets a statement depends on the last label seen, so the state
 * left by one statement decides the path of the next. Ending a section notifies both parsers,
 * before each label and once more after the last statement.
 */
#include "formula/tests/support/TestFrontEnd.h"

#include <array>

#include "formula/CompilerMessages.h"
#include "formula/EntryStream.h"
#include "formula/language/Functions.h"
#include "formula/language/Variables.h"
#include "formula/language/OldZHandler.h"
#include "platform/AsciiCase.h"

namespace zt::testing {

namespace {

// GLOBAL reads what stays fixed for a whole image, and those symbols fold to constants.
void RegisterCommonBase(TCompilerConfiguration& configuration) {
  auto global = std::make_unique<TFormulaSection>("GLOBAL", stGlobalCode);
  global->RegisterPredefinedReadable({prePi, preE, preMaxIter, preScreenMax, preWidth, preHeight, preCenter, preMagn,
                                      preAngle, preStretch, preSkew, preRandomRange, preCalculationPurpose});
  configuration.RegisterSection(std::move(global));
  // Narrower than the readable set above: prePi, preE and preRandomRange can be read in GLOBAL but
  // are not registered as constants here.
  configuration.RegisterPredefinedConstants({preMaxIter, preScreenMax, preWidth, preHeight, preCenter, preMagn,
                                             preAngle, preStretch, preSkew, preCalculationPurpose});
}

// What the per-pixel sections of the layer kinds may read.
const TPredefinedSet kPerPixelReadable{prePixel, preRandom, prePi, preE, preMaxIter, preScreenMax, preScreenPixel,
                                       preWhiteSq, preWidth, preHeight, preX, preY, preCenter, preMagn, preAngle,
                                       preStretch, preSkew, preZ, preRandomRange, preCalculationPurpose};

void RegisterDefaultSection(TCompilerConfiguration& configuration) {
  // The type stParamSettings is what makes HandleStatement send the statements of this section to
  // the settings parser instead of the statement parser.
  auto settings = std::make_unique<TFormulaSection>("DEFAULT", stParamSettings);
  settings->RegisterExpressionSetting("PRECISION", tyInt);
  configuration.RegisterSection(std::move(settings));
}

// Indexed by the operator's numeric value, so the order must follow TBinaryOperator. The size is
// tied to boSequence: too many texts don't compile, but too few would leave null pointers at the
// end.
constexpr std::array<const char*, boSequence + 1> kOperatorTexts = {
    "?", "?", "+", "-", "*", "/", "^", "=", "%", "==", "!=", "<", "<=", ">", ">=", "&&", "||", ".", ";"};

// The conversions and helpers the checker and the handlers insert; other built-in functions by number.
std::string BuiltInName(TUserFunction function) {
  switch (function) {
    case fnToInt: return "int";
    case fnToFloat: return "float";
    case fnToComplex: return "complex";
    case fnSelect: return "select";
    // The number is the enumerator's value, so expected texts of this form change when the
    // enumeration is renumbered.
    default: return "fn" + std::to_string(function);
  }
}

// Calls PrintExpression for each argument, which calls back here for nested calls. Two arguments
// give "(a, b)" and none give "()"; callers that print indexes check the count first to avoid an
// empty "[]".
std::string PrintArguments(const TCompoundExpression& expression, char open, char close) {
  std::string text(1, open);
  for (int i = 0; i < expression.Count(); ++i) {
    if (i > 0) text += ", ";
    text += PrintExpression(expression.GetArgument(i));
  }
  return text + close;
}

std::string TypeText(const TDeclarationExpression& declaration) {
  switch (declaration.DeclaredType()) {
    case tyComplex: return "complex";
    case tyFloat: return "float";
    case tyInt: return "int";
    case tyBool: return "bool";
    case tyColor: return "color";
    // Types not listed above print the declared class name, so a declaration of an object reads
    // "Shape s".
    default: return declaration.DeclaredClass();
  }
}

}  // namespace

// The only one of the three kinds whose section may write prePixel. Its readable set leaves out
// preMaxIter and preZ, which the per-pixel sections of the other two kinds can read.
std::unique_ptr<TCompilerConfiguration> CreateTransformationKind() {
  auto configuration = std::make_unique<TCompilerConfiguration>();
  RegisterCommonBase(*configuration);
  auto transform = std::make_unique<TFormulaSection>("TRANSFORM", stCode);
  transform->RegisterPredefinedReadable({prePixel, preRandom, prePi, preE, preScreenMax, preScreenPixel, preWhiteSq,
                                         preWidth, preHeight, preX, preY, preCenter, preMagn, preAngle, preStretch,
                                         preSkew, preRandomRange, preCalculationPurpose});
  transform->RegisterPredefinedWriteable({prePixel, preSolid});
  configuration->RegisterSection(std::move(transform));
  RegisterDefaultSection(*configuration);
  configuration->SetOmittedLabel("TRANSFORM");
  return configuration;
}

std::unique_ptr<TCompilerConfiguration> CreateFormulaKind(bool zInRegisters) {
  auto configuration = std::make_unique<TCompilerConfiguration>();
  RegisterCommonBase(*configuration);
  // BAILOUT is the one section of type stBoolExpr; INIT and LOOP hold ordinary code. All three may
  // read and write preZ.
  for (auto [identifier, type] : {std::pair{"INIT", stCode}, std::pair{"LOOP", stCode}, std::pair{"BAILOUT", stBoolExpr}}) {
    auto section = std::make_unique<TFormulaSection>(identifier, type);
    section->RegisterPredefinedReadable(kPerPixelReadable);
    section->RegisterPredefinedWriteable({preZ});
    // With zInRegisters set, LOOP and BAILOUT get true and INIT still gets false. The std::string
    // is needed because identifier is a char pointer, and comparing it directly with the literal
    // would compare addresses.
    section->SetKeepsZInRegisters(zInRegisters && std::string(identifier) != "INIT");
    configuration->RegisterSection(std::move(section));
  }
  RegisterDefaultSection(*configuration);
  configuration->RegisterFirstLabel("INIT");
  configuration->RegisterFirstLabel("GLOBAL");
  configuration->SetOmittedLabel("INIT");
  configuration->SetColonLabel("LOOP");
  configuration->SetLegacyLabel("BAILOUT");
  configuration->RegisterPredefinedVariable("Z", preZ);
  return configuration;
}

std::unique_ptr<TCompilerConfiguration> CreateColoringKind() {
  auto configuration = std::make_unique<TCompilerConfiguration>();
  RegisterCommonBase(*configuration);
  // RegisterSection takes over ownership and returns a plain pointer. The pointers are kept
  // because FINAL gets further symbols below and the OLDZ handler needs all three sections; the
  // array order INIT, LOOP, FINAL is what the indexes rely on.
  TFormulaSection* sections[3];
  for (int i = 0; i < 3; ++i) {
    auto section = std::make_unique<TFormulaSection>(std::array{"INIT", "LOOP", "FINAL"}[i], stCode);
    section->RegisterPredefinedReadable(kPerPixelReadable);
    sections[i] = configuration->RegisterSection(std::move(section));
  }
  // Only FINAL reads the iteration count and writes the results; INIT and LOOP have no writeable
  // symbols registered here.
  sections[2]->RegisterPredefinedReadable({preNumIter});
  sections[2]->RegisterPredefinedWriteable({preIndex, preSolid, preColor});
  RegisterDefaultSection(*configuration);
  configuration->RegisterFirstLabel("INIT");
  configuration->RegisterFirstLabel("GLOBAL");
  configuration->SetOmittedLabel("FINAL");
  configuration->RegisterPredefinedConflict(preIndex, preColor);
  // The configuration takes both the handler and the sections it was given, so the handler's
  // section pointers don't reach outside the configuration.
  configuration->RegisterCustomFunction("OLDZ", std::make_unique<TOldZHandler>(sections[0], sections[1], sections[2]));
  return configuration;
}

TTestFrontEnd::TTestFrontEnd(TCompilerConfiguration& configuration, TClassDeclaration* thisClass)
    : FConfiguration(configuration), FSections(configuration.CreateSectionAnalyzer()), FThisClass(thisClass) {}

TTestFrontEnd::~TTestFrontEnd() = default;

// Tokenizes the text and handles each statement as it arrives through the callback, so an error
// thrown by a handler stops the parse with the earlier expressions already in the list.
void TTestFrontEnd::Parse(const std::string& text) {
  auto stream = TEntryStream::CreateFromContents(text);
  TTokenizer tokenizer(FConfiguration, FConditionals);
  // Must be set before Parse is called on the tokenizer, since that call delivers the statements.
  tokenizer.SetOnParseStatement([this](TTokenizer&, TToken* first) { HandleStatement(first); });
  tokenizer.Parse(*stream);
  // A conditional still open at the end of the text means its closing directive is missing. This
  // is checked before the last section is ended, so it is the error reported when both would fail.
  if (!FConditionals.Empty()) throw ECompileError(TCompileError::ceDirectiveEndIfExpected, stream->Position());
  // No label follows the last section, so it has to be ended here.
  EndSection(stream->Position());
}

void TTestFrontEnd::EndSection(TCodePosition position) {
  FParser.NotifyEndSection(position);
  // The settings parser is active only inside a settings section, while the statement parser is
  // notified for each section.
  if (FSettingsParser.Active()) FSettingsParser.EndSection(position);
}

TFormulaSettingList* TTestFrontEnd::SectionSettings(const std::string& section) {
  // A section that was never opened as a settings section gives null. The lookup uses the
  // section's own identifier as key, so the caller must spell it the same way.
  const auto it = FSectionSettings.find(section);
  return it != FSectionSettings.end() ? &it->second : nullptr;
}

void TTestFrontEnd::ReportWarning(TCompileWarning code, TCodePosition position, const std::string&) {
  FWarnings.push_back(std::to_string(position.Row) + ":" + std::to_string(position.Column) + " " +
                      std::string(CompileWarningText(code)));
}

// Finds the name without regard to ASCII case or adds it, so an index stays valid once given.
// Asking for "foo", "bar" and "FOO" on an empty list returns 0, 1 and 0, and the first spelling is
// the one kept.
int TTestFrontEnd::GetCustomFunctionIndex(const std::string& identifier) {
  for (std::size_t i = 0; i < FCustomFunctions.size(); ++i) {
    if (SameTextAscii(FCustomFunctions[i], identifier)) return static_cast<int>(i);
  }
  FCustomFunctions.push_back(identifier);
  return static_cast<int>(FCustomFunctions.size() - 1);
}

void TTestFrontEnd::HandleStatement(TToken* first) {
  if (first->Specifier() == tsLabel) {
    const auto& label = static_cast<TLabelToken&>(*first);
    // The previous section is ended before the new one is looked up, so its closing errors come
    // ahead of an invalid label.
    EndSection(label.Position());
    const TSectionType type = FSections->FindSection(UpperCaseIdentifier(label.Identifier()));
    if (type == stUnknown) throw ECompileError(TCompileError::ceInvalidLabel, label.Position());
    FSection = FSections->Section();
    // The label itself becomes an entry in the expression list, which is why printed statements
    // contain lines such as "SECTION LOOP".
    FExpressions.AddEnd(std::make_unique<TSectionExpression>(label.Position(), FSection));
    if (type == stSettings || type == stParamSettings) {
      // The index operator creates the list on first use; a second label for the same section
      // continues with the same list.
      FSettingsParser.BeginSection(&FSectionSettings[FSection->Identifier()]);
    }
  } else if (first->Specifier() == tsDirective) {
    // Tested before the settings parser, so directives work inside settings sections too.
    HandleDirective(static_cast<TDirectiveToken&>(*first));
  } else if (FSettingsParser.Active()) {
    FSettingsParser.Parse(first);
  } else {
    FParser.ParseStatement(first);
  }
}

void TTestFrontEnd::HandleDirective(TDirectiveToken& directive) {
  const TDirective kind = directive.Directive();
  // These two carry no name, so they must be dealt with before the next token is read as an
  // identifier.
  if (kind == dvElse || kind == dvEndIf) {
    if (kind == dvElse) {
      FConditionals.ProcessElse(directive.Position());
    } else {
      FConditionals.ProcessEndIf(directive.Position());
    }
    return;
  }
  TToken* name = directive.Next();
  if (name->Specifier() != tsVariable) throw ECompileError(TCompileError::ceIdentifierExpected, name->Position());
  // Names are stored and compared in upper case: after defining "Debug", a test for "DEBUG"
  // succeeds.
  const std::string identifier = UpperCaseIdentifier(static_cast<TIdentifierToken&>(*name).Identifier());
  if (kind == dvIfDef) {
    // Runs even inside a skipped block, so that a nested conditional is still matched with its own
    // end. Definitions, in contrast, take effect only in enabled code.
    FConditionals.ProcessIfDef(FDefines.count(identifier) != 0);
  } else if (FConditionals.Enabled()) {
    if (kind == dvDefine) {
      FDefines.insert(identifier);
    } else {
      FDefines.erase(identifier);
    }
  }
}

std::string TTestFrontEnd::PrintStatements() const {
  std::string text;
  for (TExpressionNode* node = FExpressions.First(); node != nullptr; node = node->Next()) {
    // A node without an expression leaves a blank line here, whereas DumpCheckedStatements skips
    // it.
    text += PrintExpression(node->Expression()) + "\n";
  }
  return text;
}

// Accepts trees from before and after checking: names and declarations as parsed, and also
// resolved storages and calls. Result types are not shown, and binary operators are always
// bracketed, so a + b * c reads "(a + (b * c))". Null gives an empty string.
std::string PrintExpression(const TExpression* expression) {
  if (expression == nullptr) return "";
  switch (expression->Specifier()) {
    case esLiteral: return static_cast<const TLiteralExpression&>(*expression).Literal().Text();
    case esString: return "\"" + static_cast<const TStringExpression&>(*expression).Text() + "\"";
    case esPredefined:
      return "#" + std::to_string(static_cast<const TPredefinedExpression&>(*expression).Predefined());
    case esParameter: return "@" + static_cast<const TParameterExpression&>(*expression).Identifier();
    case esVariable: {
      const auto& variable = static_cast<const TVariableExpression&>(*expression);
      return variable.Identifier() + (variable.Count() > 0 ? PrintArguments(variable, '[', ']') : "");
    }
    case esFunction: {
      const auto& call = static_cast<const TFunctionExpression&>(*expression);
      return call.Identifier() + PrintArguments(call, '(', ')');
    }
    case esBuiltInFunction: {
      const auto& call = static_cast<const TBuiltInFunctionExpression&>(*expression);
      return BuiltInName(call.FunctionValue()) + PrintArguments(call, '(', ')');
    }
    case esStorage: {
      const auto& storage = static_cast<const TStorageExpression&>(*expression);
      return storage.Storage()->Identifier() + (storage.Count() > 0 ? PrintArguments(storage, '[', ']') : "");
    }
    case esFunctionCall: {
      const auto& call = static_cast<const TFunctionCallExpression&>(*expression);
      // A call without a declaration is printed under the name "new", so the pointer must be
      // tested before its identifier is read.
      return (call.Decl() != nullptr ? call.Decl()->Identifier() : "new") + PrintArguments(call, '(', ')');
    }
    case esUserFunction: {
      const auto& call = static_cast<const TUserFunctionExpression&>(*expression);
      // Written without "@", unlike parameters above and unlike user functions in DumpChecked.
      return call.Identifier() + PrintArguments(call, '(', ')');
    }
    case esUnaryOperator: {
      const auto& unary = static_cast<const TUnaryOperatorExpression&>(*expression);
      const std::string argument = PrintExpression(unary.Argument());
      // The bars already enclose the operand, so no brackets are added: "|z|", but "(-z)".
      if (unary.Operator() == uoSqrMod) return "|" + argument + "|";
      return std::string("(") + (unary.Operator() == uoNegate ? "-" : "!") + argument + ")";
    }
    case esBinaryOperator: {
      const auto& binary = static_cast<const TBinaryOperatorExpression&>(*expression);
      return "(" + PrintExpression(binary.Left()) + " " + kOperatorTexts.at(binary.Operator()) + " " +
             PrintExpression(binary.Right()) + ")";
    }
    case esDeclaration: {
      const auto& declaration = static_cast<const TDeclarationExpression&>(*expression);
      return TypeText(declaration) + " " + PrintExpression(declaration.Argument());
    }
    case esKeyword: {
      const auto& keyword = static_cast<const TKeywordExpression&>(*expression);
      const std::string word(KeywordText(keyword.Keyword()));
      return keyword.Argument() == nullptr ? word : word + " " + PrintExpression(keyword.Argument());
    }
    case esNew: {
      const auto& creation = static_cast<const TNewExpression&>(*expression);
      // The creation wraps a function expression that supplies the arguments, and the class name
      // too when no parameter is given.
      const auto& call = static_cast<const TFunctionExpression&>(*creation.Argument());
      // The result is "new Shape(1)" for a class named directly and "new @shape(1)" when a
      // parameter chooses it.
      const std::string name = creation.Parameter().empty() ? call.Identifier() : "@" + creation.Parameter();
      return "new " + name + PrintArguments(call, '(', ')');
    }
    case esFunctionDecl: {
      const TFunctionDeclaration& declaration = *static_cast<const TFunctionDeclExpression&>(*expression).Declaration();
      // The number after the slash is the argument count, so a function f with two arguments reads
      // "FUNC f/2".
      return "FUNC " + declaration.Identifier() + "/" + std::to_string(declaration.ArgumentCount());
    }
    case esSetting: {
      const auto& setting = static_cast<const TSettingExpression&>(*expression);
      // These settings share one specifier, so only the dynamic type tells them apart. One that
      // matches none of the three prints no kind, as in "SETTING name value".
      const char* kind = dynamic_cast<const TEnabledSettingExpression*>(expression)   ? "ENABLED "
                         : dynamic_cast<const TVisibleSettingExpression*>(expression) ? "VISIBLE "
                         : dynamic_cast<const TDefaultSettingExpression*>(expression) ? "DEFAULT "
                                                                                      : "";
      return std::string("SETTING ") + kind + setting.Setting() + " " + PrintExpression(setting.Expression());
    }
    case esSection:
      return "SECTION " + static_cast<const TSectionExpression&>(*expression).Section()->Identifier();
    default: return "?";
  }
}

}  // namespace zt::testing
