/*
 * Reads the statements of a settings section one at a time and turns them into settings, parameter
 * descriptions and statements run before the global code. Parse looks at the first token: keywords
 * open or close param, func and heading blocks, while a name followed by "=" is a setting. Outside
 * a block a value goes straight into the list given to BeginSection, or into the statement list if
 * it is an expression. Inside a block values mostly collect in the FParam fields until the closing
 * keyword makes FinishBlock build the TParamInfo. BeginSection must come first, and EndSection
 * refuses a block still open.
 */
#include "formula/language/SettingsParser.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <set>

#include "formula/language/ClassDeclarations.h"
#include "formula/CompilerMessages.h"
#include "formula/language/Constants.h"
#include "formula/language/ExpressionList.h"
#include "formula/language/ParserListener.h"
#include "formula/parameters/Params.h"
#include "formula/language/Tokenizer.h"
#include "formula/language/Variables.h"
#include "platform/AsciiCase.h"

namespace zt {

namespace {

// The specifier is tested before the cast, because static_cast checks nothing: reading Symbol()
// from a token of another kind would be undefined behavior.
bool SettingsParserIsSymbol(const TToken& token, TSymbol symbol) {
  return token.Specifier() == tsSymbol && static_cast<const TSymbolToken&>(token).Symbol() == symbol;
}

bool SettingsParserIsKeyword(const TToken& token, TKeyword keyword) {
  return token.Specifier() == tsKeyword && static_cast<const TKeywordToken&>(token).Keyword() == keyword;
}

// The cast is unchecked, so callers must have tested that the token is of a kind that carries an
// identifier, as the tests of tsVariable, tsParameter or tsUserFunction before each block name do.
const std::string& SettingsParserIdentifierOf(const TToken& token) { return static_cast<const TIdentifierToken&>(token).Identifier(); }

// Closes the grammar of a one-value statement: whatever stands before the end token is reported at
// its own position, so "max = 3 4" fails at the 4.
void ExpectEnd(const TToken& token) {
  if (token.Specifier() != tsEnd) throw ECompileError(TCompileError::ceCommaExpected, token.Position());
}

// std::from_chars ignores the locale, so the decimal sign is a point on every system. It accepts a
// leading "-" but no "+", hence the skip. The whole text must be consumed: "1.5x" stops at the x
// and throws, as do an empty text and a value beyond the range of long double.
long double TextToFloat(const std::string& text) {
  long double value = 0;
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (begin != end && *begin == '+') ++begin;
  const std::from_chars_result parsed = std::from_chars(begin, end, value);
  if (parsed.ec != std::errc() || parsed.ptr != end) throw ELiteralError("Not a number: " + text);
  return value;
}

// A complex literal gives its real part, a float or int literal its value.
long double RealOf(const TLiteral& literal) {
  if (literal.Specifier() == tyComplex) return TextToFloat(static_cast<const TComplexLiteral&>(literal).Real().Text());
  if (literal.Specifier() != tyInt && literal.Specifier() != tyFloat) throw ELiteralError("Not a number");
  return TextToFloat(literal.Text());
}

// A literal without an imaginary part yields 0, so ComplexOf turns "min = 2" on a complex
// parameter into (2, 0).
long double ImagOf(const TLiteral& literal) {
  if (literal.Specifier() == tyComplex) return TextToFloat(static_cast<const TComplexLiteral&>(literal).Imag().Text());
  return 0;
}

// RealOf throws ELiteralError for a literal that is no number, such as a bool. That exception has
// no source position; FinishParamBlock supplies one.
TExtendedComplex ComplexOf(const TLiteral& literal) {
  TExtendedComplex value;
  value.R = RealOf(literal);
  value.I = ImagOf(literal);
  return value;
}

// Rounded to the nearest integer, ties to even.
std::int32_t IntOf(const TLiteral& literal) {
  if (literal.Specifier() == tyInt) return static_cast<const TIntLiteral&>(literal).Value();
  const long double rounded = std::nearbyint(RealOf(literal));
  // The range is tested before the cast, since converting a floating value outside the int32 range
  // is undefined. The condition is written as a negated "inside" test so that NaN, for which both
  // comparisons are false, is refused too. With the default rounding mode 2.5 becomes 2 and 3.5
  // becomes 4.
  if (!(rounded >= std::numeric_limits<std::int32_t>::min() && rounded <= std::numeric_limits<std::int32_t>::max())) {
    throw ELiteralError("Integer out of range");
  }
  return static_cast<std::int32_t>(rounded);
}

// Numbers are not converted: "expanded = 1" is a type error at the given position, and true or
// false has to be written.
bool BoolOf(const TLiteral& literal, TCodePosition position) {
  if (literal.Specifier() != tyBool) throw ECompileError(TCompileError::ceTypeError, position);
  return static_cast<const TBoolLiteral&>(literal).Value();
}

}  // namespace

// ---- Parameter setting nodes ----

TParam* TParameterSettingExpression::FindParam(ISettingExpressionContext& context) const {
  // Finds the parameter by name and then compares the address of its description, so that a
  // parameter of the same name with another description is left alone. Null means there is nothing
  // to set, and the Execute methods then do nothing.
  TParamList* params = context.GetSettingParams();
  if (params == nullptr) return nullptr;
  const int index = params->Find(Setting(), {pcParameter, pcFunction});
  if (index < 0) return nullptr;
  TParam& param = params->GetParam(index);
  return &param.Info() == FParamInfo ? &param : nullptr;
}

void TEnabledSettingExpression::Execute(ISettingExpressionContext& context, TConstant& constant) {
  // A constant that is not a bool makes the cast yield null, and the statement leaves the
  // parameter's state unchanged instead of failing.
  const auto* value = dynamic_cast<const TBoolConstant*>(&constant);
  if (TParam* param = FindParam(context); param != nullptr && value != nullptr) param->SetEnabled(value->Value());
}

void TVisibleSettingExpression::Execute(ISettingExpressionContext& context, TConstant& constant) {
  const auto* value = dynamic_cast<const TBoolConstant*>(&constant);
  if (TParam* param = FindParam(context); param != nullptr && value != nullptr) param->SetVisible(value->Value());
}

void TDefaultSettingExpression::Execute(ISettingExpressionContext& context, TConstant& constant) {
  if (TParam* param = FindParam(context)) param->AssignDefault(&constant);
}

// ---- TSettingsParser ----

TSettingsParser::~TSettingsParser() = default;

// Restarts the heading numbers, so the first heading of each section is ~~0. With a null list the
// section is still parsed and checked, but AddSetting drops its settings.
void TSettingsParser::BeginSection(TFormulaSettingList* settings) {
  FSettings = settings;
  FHeadingIndex = 0;
  FScope = ssGlobal;
}

// Each open block has its own error, naming the closing keyword that is absent. The list is
// released only after this check; from then on AddSetting ignores what it is given.
void TSettingsParser::EndSection(TCodePosition position) {
  switch (FScope) {
    case ssInParamBlock: throw ECompileError(TCompileError::ceEndParamExpected, position);
    case ssInFuncBlock: throw ECompileError(TCompileError::ceEndFuncExpected, position);
    case ssInHeadingBlock: throw ECompileError(TCompileError::ceEndHeadingExpected, position);
    case ssGlobal: break;
  }
  FSettings = nullptr;
}

// Has to run at the start of each block, before the type or class from the block's head is stored,
// because it sets FParamSpecifier back to tyUnknown and clears FParamClass. Without it, values of
// the previous block, such as its hint or limits, would carry over into the next one.
void TSettingsParser::ResetBlock() {
  FParamDefault.reset();
  FParamDefaultClass.clear();
  FParamEnumList.clear();
  FParamMin.reset();
  FParamMax.reset();
  FParamCaption.clear();
  FParamHint.clear();
  FParamClass.clear();
  FParamText.clear();
  FParamSpecifier = tyUnknown;
  FParamFunction = fnSin;
  FParamColorFunction = false;
  FParamExpanded = true;
  FParamExponential = seDefault;
  FParamSelectable = true;
  FParamExpressions.clear();
}

// Warnings do not stop parsing, and without a listener they are dropped. The file name is passed
// empty.
void TSettingsParser::Warn(TCompileWarning warning, TCodePosition position) {
  if (IParserListener* listener = FContext.GetListener()) listener->ReportWarning(warning, position, "");
}

// Param, func and heading blocks are confined to sections of type stParamSettings; elsewhere, or
// with no current section, their keyword is an error.
void TSettingsParser::RequireSectionType(const TToken& token) const {
  const TFormulaSection* section = FContext.GetSection();
  if (section == nullptr || section->SectionType() != stParamSettings) {
    throw ECompileError(TCompileError::ceKeywordMisplaced, token.Position());
  }
}

// Expects a chain closed by an end token, which is why Next() of the first token can be read
// without a null test. An empty statement is accepted, and one that starts with any other kind of
// token gives a warning, not an error.
void TSettingsParser::Parse(TToken* token) {
  TToken& first = *token;
  switch (first.Specifier()) {
    case tsEnd: return;
    case tsKeyword: ParseKeyword(static_cast<TKeywordToken&>(first)); return;
    case tsVariable:
    case tsParameter: {
      TToken& next = *first.Next();
      // A plain name before "param" is the class of the parameter: "Shape param s" declares s with
      // class Shape. This has to be tested before the "=" check below, which would refuse it.
      if (first.Specifier() == tsVariable && SettingsParserIsKeyword(next, kwParam)) {
        ResetBlock();
        FParamSpecifier = tyClass;
        FParamClass = SettingsParserIdentifierOf(first);
        BeginParamBlock(next);
        return;
      }
      if (!SettingsParserIsSymbol(next, symEqual)) throw ECompileError(TCompileError::ceAssignExpected, first.Position());
      // Names are uppercased because the later comparisons use uppercase text such as "DEFAULT".
      // The "@" keeps a parameter apart from a plain setting: "@angle" becomes "@ANGLE", and
      // "angle" becomes "ANGLE".
      const std::string name = (first.Specifier() == tsParameter ? "@" : "") + UpperCaseIdentifier(SettingsParserIdentifierOf(first));
      FNamePosition = first.Position();
      ParseSetting(name, next.Next());
      return;
    }
    default: Warn(TCompileWarning::cwInvalidSetting, first.Position());
  }
}

void TSettingsParser::ParseKeyword(TKeywordToken& token) {
  const TKeyword keyword = token.Keyword();
  TVariableType type = tyUnknown;
  // A type keyword must be followed by "param", or by "func" if the type is complex or color.
  // "color func" opens a block for color merge functions, while "complex func" means the same as a
  // bare "func".
  if (KeywordToVariableType(keyword, type)) {
    ResetBlock();
    FParamSpecifier = type;
    TToken& next = *token.Next();
    if (SettingsParserIsKeyword(next, kwParam)) {
      BeginParamBlock(next);
    } else if (SettingsParserIsKeyword(next, kwFunc) && (type == tyComplex || type == tyColor)) {
      BeginFuncBlock(next, type == tyColor);
    } else {
      throw ECompileError(TCompileError::ceParamKeywordExpected, next.Position());
    }
    return;
  }
  switch (keyword) {
    case kwParam:
      ResetBlock();
      BeginParamBlock(token);
      return;
    case kwFunc:
      ResetBlock();
      BeginFuncBlock(token, false);
      return;
    case kwHeading:
      RequireSectionType(token);
      ResetBlock();
      if (FScope == ssInParamBlock) throw ECompileError(TCompileError::ceEndParamExpected, token.Position());
      if (FScope == ssInFuncBlock) throw ECompileError(TCompileError::ceEndFuncExpected, token.Position());
      if (FScope == ssInHeadingBlock) throw ECompileError(TCompileError::ceHeadingNested, token.Position());
      ExpectEnd(*token.Next());
      FScope = ssInHeadingBlock;
      return;
    case kwEndParam:
    case kwEndFunc:
    case kwEndHeading: {
      // A closing keyword must match the open block exactly. "endfunc" inside a param block, or
      // with no block open, is reported as misplaced, and the open block is not closed by it.
      const bool matches = (keyword == kwEndParam && FScope == ssInParamBlock) ||
                           (keyword == kwEndFunc && FScope == ssInFuncBlock) ||
                           (keyword == kwEndHeading && FScope == ssInHeadingBlock);
      if (!matches) {
        const TCompileError error = keyword == kwEndParam  ? TCompileError::ceEndParamMisplaced
                                    : keyword == kwEndFunc ? TCompileError::ceEndFuncMisplaced
                                                           : TCompileError::ceEndHeadingMisplaced;
        throw ECompileError(error, token.Position());
      }
      ExpectEnd(*token.Next());
      // Must run before the scope returns to ssGlobal: FinishBlock chooses by FScope what to build
      // and would return at once for ssGlobal, losing the whole block.
      FinishBlock();
      FScope = ssGlobal;
      return;
    }
    default: Warn(TCompileWarning::cwKeywordMisplaced, token.Position());
  }
}

// Handles two forms. "param x" opens a block that lasts until "endparam"; "param x = a.b" is a
// complete forward that goes into the parameter list at once and leaves FScope as it was, so no
// "endparam" follows. Blocks do not nest, and the error depends on which kind is still open.
void TSettingsParser::BeginParamBlock(TToken& paramToken) {
  RequireSectionType(paramToken);
  if (FScope == ssInParamBlock) throw ECompileError(TCompileError::ceParamNested, paramToken.Position());
  if (FScope == ssInFuncBlock) throw ECompileError(TCompileError::ceEndFuncExpected, paramToken.Position());
  if (FScope == ssInHeadingBlock) throw ECompileError(TCompileError::ceEndHeadingExpected, paramToken.Position());
  TToken& name = *paramToken.Next();
  if (name.Specifier() != tsVariable && name.Specifier() != tsParameter) {
    throw ECompileError(TCompileError::ceIdentifierExpected, name.Position());
  }
  TToken& after = *name.Next();
  if (after.Specifier() == tsEnd) {
    FParamIdentifier = SettingsParserIdentifierOf(name);
    FParamPosition = name.Position();
    FScope = ssInParamBlock;
    return;
  }
  // A forward takes no type or class of its own, so "int param x = a.b" is refused at the "=".
  if (FParamSpecifier != tyUnknown || !SettingsParserIsSymbol(after, symEqual)) {
    throw ECompileError(TCompileError::ceCommaExpected, after.Position());
  }
  // A forward: param name = a.b.c
  TToken* part = after.Next();
  const TCodePosition pathPosition = part->Position();
  std::string path;
  // Names and dots must alternate, starting and ending with a name. For "a.b.c" the path grows as
  // "a", "a.", "a.b", "a.b.", "a.b.c", and the loop ends at the first token after a name that is
  // not a dot. "a." fails, because the end token stands where a name is needed.
  for (;;) {
    if (part->Specifier() != tsVariable && part->Specifier() != tsParameter) {
      throw ECompileError(TCompileError::ceIdentifierExpected, part->Position());
    }
    path += SettingsParserIdentifierOf(*part);
    part = part->Next();
    if (!SettingsParserIsSymbol(*part, symDot)) break;
    path += '.';
    part = part->Next();
  }
  ExpectEnd(*part);
  if (FContext.GetParams().Find(SettingsParserIdentifierOf(name), {pcParameter, pcFunction}) >= 0) {
    Warn(TCompileWarning::cwDuplicateParameter, pathPosition);
  }
  FContext.GetParams().AddForward(SettingsParserIdentifierOf(name), path);
}

void TSettingsParser::BeginFuncBlock(TToken& funcToken, bool colorFunction) {
  RequireSectionType(funcToken);
  if (FScope == ssInParamBlock) throw ECompileError(TCompileError::ceEndParamExpected, funcToken.Position());
  if (FScope == ssInFuncBlock) throw ECompileError(TCompileError::ceFuncNested, funcToken.Position());
  if (FScope == ssInHeadingBlock) throw ECompileError(TCompileError::ceEndHeadingExpected, funcToken.Position());
  TToken& name = *funcToken.Next();
  if (name.Specifier() != tsVariable && name.Specifier() != tsParameter && name.Specifier() != tsUserFunction) {
    throw ECompileError(TCompileError::ceIdentifierExpected, name.Position());
  }
  ExpectEnd(*name.Next());
  FParamColorFunction = colorFunction;
  // Replaces the fnSin left by ResetBlock, so that a color function block without a default starts
  // with a merge function, the kind ParseFunctionDefault demands of it.
  if (colorFunction) FParamFunction = fnMergeNormal;
  FParamIdentifier = SettingsParserIdentifierOf(name);
  FParamPosition = name.Position();
  FScope = ssInFuncBlock;
}

// The names a parameter or function block takes; any other is refused at the name, before its value is looked at.
bool TSettingsParser::BlockTakes(const std::string& name) const {
  static const std::set<std::string> common = {"CAPTION", "DEFAULT", "ENABLED", "HINT", "VISIBLE"};
  static const std::set<std::string> param = {"ENUM", "EXPONENTIAL", "MAX", "MIN"};
  static const std::set<std::string> classParam = {"EXPANDED", "SELECTABLE"};
  // The name must already be uppercase, as Parse passes it. "expanded" and "selectable" need a
  // parameter with a class, so "int param" refuses them. In a heading or outside a block every
  // name passes here and is left to the later steps.
  switch (FScope) {
    case ssInParamBlock:
      return common.contains(name) || param.contains(name) || (FParamSpecifier == tyClass && classParam.contains(name));
    case ssInFuncBlock: return common.contains(name);
    default: return true;
  }
}

// The order of the tests matters: expressions and enums are recognized by the setting's name and
// must be picked out before the value's first token decides. Otherwise "enabled = true" would be
// taken for a literal, and the second string of an enum for excess input.
void TSettingsParser::ParseSetting(const std::string& name, TToken* value) {
  const bool inBlock = FScope != ssGlobal;
  if (!BlockTakes(name)) throw ECompileError(TCompileError::ceInvalidSetting, FNamePosition);
  const TFormulaSection* section = FContext.GetSection();
  // What the section declares about a name counts outside blocks only; inside a block info stays
  // null and the block's own rules apply.
  const TFormulaSettingInfo* info = section != nullptr && !inBlock ? section->GetSettingInfo(name) : nullptr;
  // These expressions wait in FParamExpressions because the parameter description they refer to is
  // not built until the block closes. DEFAULT is an expression only if the param block names a
  // non-class type. In an untyped block "default = 2.5" is kept as a literal, since
  // FinishParamBlock derives the type from it.
  if (inBlock && (name == "ENABLED" || name == "VISIBLE" ||
                  (name == "DEFAULT" && FScope == ssInParamBlock && FParamSpecifier != tyClass &&
                   FParamSpecifier != tyUnknown))) {
    FParamExpressions.emplace_back(name, FContext.ParseTokens(value));
    return;
  }
  if (info != nullptr && info->Specifier == fssExpression) {
    FContext.GetExpressionList().AddStart(
        std::make_unique<TSettingExpression>(name, FContext.ParseTokens(value), info->ExpressionType), spBeforeGlobal);
    return;
  }
  if ((FScope == ssInParamBlock && name == "ENUM") || (info != nullptr && info->Specifier == fssEnum)) {
    ParseEnum(name, value);
    return;
  }
  if (value->Specifier() == tsLiteral || SettingsParserIsSymbol(*value, symPlus) || SettingsParserIsSymbol(*value, symMinus) ||
      SettingsParserIsKeyword(*value, kwTrue) || SettingsParserIsKeyword(*value, kwFalse)) {
    ParseLiteral(name, value);
    return;
  }
  switch (value->Specifier()) {
    case tsFunction: ParseFunctionDefault(name, *value); return;
    case tsVariable:
    case tsPredefined:
    case tsParameter:
    case tsString:
      ExpectEnd(*value->Next());
      ParseSingleValue(name, *value);
      return;
    default: throw ECompileError(TCompileError::ceInvalidSetting, value->Position());
  }
}

// Strings follow each other without any token between them, and their order gives the values: with
// "enum = "a" "b"", 0 stands for a and 1 for b. At least one string is required.
void TSettingsParser::ParseEnum(const std::string& name, TToken* value) {
  std::vector<std::string> strings;
  for (TToken* token = value; token->Specifier() != tsEnd; token = token->Next()) {
    if (token->Specifier() != tsString) throw ECompileError(TCompileError::ceStringExpected, token->Position());
    strings.push_back(static_cast<TStringToken*>(token)->StringValue());
  }
  if (strings.empty()) throw ECompileError(TCompileError::ceStringExpected, value->Position());
  if (FScope == ssInParamBlock) {
    FParamEnumList = std::move(strings);
    FEnumPosition = value->Position();
  } else {
    AddSetting(std::make_unique<TFormulaSetting>(name, value->Position(), std::move(strings)));
  }
}

void TSettingsParser::ParseLiteral(const std::string& name, TToken* value) {
  const TCodePosition position = value->Position();
  TToken* token = value;
  // The sign is a token of its own, so "-5" is read as a minus followed by the literal 5, which is
  // then inverted. Errors about the value still point to the sign, because the position was taken
  // before it was skipped.
  const bool negate = SettingsParserIsSymbol(*token, symMinus);
  if (SettingsParserIsSymbol(*token, symPlus) || negate) token = token->Next();
  std::unique_ptr<TLiteral> literal;
  if (token->Specifier() == tsLiteral) {
    // The literal changes owner here: it leaves the token and ends up in a block field or a
    // setting, so the token's literal must not be used after this statement.
    literal = static_cast<TLiteralToken*>(token)->ReleaseLiteral();
    // The test of token against value in the next branch holds only if no sign was skipped, so
    // "-true" and "+true" end in "literal expected".
    if (negate) literal->Invert();
  } else if (token == value && (SettingsParserIsKeyword(*token, kwTrue) || SettingsParserIsKeyword(*token, kwFalse))) {
    literal = std::make_unique<TBoolLiteral>(SettingsParserIsKeyword(*token, kwTrue));
  } else {
    throw ECompileError(TCompileError::ceLiteralExpected, token->Position());
  }
  ExpectEnd(*token->Next());
  if (FScope != ssGlobal) {
    SetBlockLiteral(name, std::move(literal), position);
  } else {
    AddSetting(std::make_unique<TFormulaSetting>(name, position, std::move(literal)));
  }
}

void TSettingsParser::SetBlockLiteral(const std::string& name, std::unique_ptr<TLiteral> literal,
                                      TCodePosition position) {
  if (FScope == ssInHeadingBlock || (FScope == ssInParamBlock && FParamSpecifier == tyClass && name == "EXPANDED")) {
    FParamExpanded = BoolOf(*literal, position);
    return;
  }
  if (FScope != ssInParamBlock) throw ECompileError(TCompileError::ceInvalidSetting, position);
  if (name == "DEFAULT") {
    FParamDefault = std::move(literal);
    FDefaultPosition = position;
  } else if (name == "MIN") {
    FParamMin = std::move(literal);
    FMinPosition = position;
  } else if (name == "MAX") {
    FParamMax = std::move(literal);
    FMaxPosition = position;
  } else if (name == "EXPONENTIAL") {
    // Three states are needed: seDefault means the setting was not given. FinishParamBlock refuses
    // both seTrue and seFalse on a parameter that is not a float, but lets an absent setting pass.
    FParamExponential = BoolOf(*literal, position) ? seTrue : seFalse;
    FExponentialPosition = position;
  } else if (name == "SELECTABLE") {
    const bool selectable = BoolOf(*literal, position);
    if (FParamSpecifier != tyClass) throw ECompileError(TCompileError::ceInvalidSetting, position);
    FParamSelectable = selectable;
  } else {
    throw ECompileError(TCompileError::ceInvalidSetting, position);
  }
}

// Accepts a built-in function written with empty parentheses, as in "default = sin()", and only as
// the default of a func block. The name is looked up before the place is checked, so an unknown
// function is reported as such wherever it stands.
void TSettingsParser::ParseFunctionDefault(const std::string& name, TToken& function) {
  TToken& close = *function.Next()->Next();  // after the "(" the tokenizer put behind the name
  if (!SettingsParserIsSymbol(close, symRightPar)) throw ECompileError(TCompileError::ceCloseParExpected, close.Position());
  ExpectEnd(*close.Next());
  TUserFunction value = fnSin;
  if (!TCompilerConfiguration::GetBuiltInFunction(SettingsParserIdentifierOf(function), value)) {
    throw ECompileError(TCompileError::ceInvalidFunction, function.Position());
  }
  if (FScope != ssInFuncBlock || name != "DEFAULT") {
    throw ECompileError(TCompileError::ceInvalidSetting, function.Position());
  }
  if (value == fnCAbs) value = fnCAbs_User;
  // The two tests rely on the order of the enumerators: fnMergeNormal to fnMergeBlue serve color
  // functions, fnSin to fnRound the others. An enumerator added inside or moved out of a range
  // changes what formulas may use. The replacement of fnCAbs comes first, so fnCAbs_User is the
  // value tested and stored.
  const bool fits = FParamColorFunction ? value >= fnMergeNormal && value <= fnMergeBlue
                                        : value >= fnSin && value <= fnRound;
  if (!fits) throw ECompileError(TCompileError::ceInvalidSetting, function.Position());
  FParamFunction = value;
}

void TSettingsParser::ParseSingleValue(const std::string& name, TToken& value) {
  const TCodePosition position = value.Position();
  const bool inBlock = FScope != ssGlobal;
  switch (value.Specifier()) {
    case tsVariable: {
      TPredefined predefined = prePixel;
      // The tokenizer's tsVariable may still name a predefined variable of the configuration. This
      // is tried first, so such a name is stored as a TPredefined value and not as an identifier.
      if (FContext.GetConfiguration().IsPredefinedVariable(UpperCaseIdentifier(SettingsParserIdentifierOf(value)), predefined)) {
        AddSetting(std::make_unique<TFormulaSetting>(name, position, predefined));
      } else if (!inBlock) {
        AddSetting(std::make_unique<TFormulaSetting>(name, position, SettingsParserIdentifierOf(value), fssIdentifier));
      } else if (FScope == ssInParamBlock && FParamSpecifier == tyClass && name == "DEFAULT") {
        FParamDefaultClass = SettingsParserIdentifierOf(value);
        FDefaultPosition = position;
      } else {
        throw ECompileError(TCompileError::ceInvalidSetting, position);
      }
      return;
    }
    case tsPredefined:
      AddSetting(std::make_unique<TFormulaSetting>(name, position, static_cast<TPredefinedToken&>(value).Predefined()));
      return;
    case tsParameter:
      AddSetting(std::make_unique<TFormulaSetting>(name, position, SettingsParserIdentifierOf(value), fssParameter));
      return;
    default: {
      const std::string& text = static_cast<TStringToken&>(value).StringValue();
      if (!inBlock) {
        AddSetting(std::make_unique<TFormulaSetting>(name, position, text, fssString));
      } else if (name == "CAPTION") {
        FParamCaption = text;
      } else if (name == "HINT") {
        FParamHint = text;
      } else if (name == "TEXT" && FScope == ssInHeadingBlock) {
        FParamText = text;
      } else {
        throw ECompileError(TCompileError::ceInvalidSetting, position);
      }
    }
  }
}

// A second setting of a name replaces the first, except that a string setting and one of another kind may
// stand side by side where the section declares the name as a string.
void TSettingsParser::AddSetting(std::unique_ptr<TFormulaSetting> setting) {
  if (FSettings == nullptr) return;
  const std::string& name = setting->Identifier();
  const int first = FSettings->IndexOf(name);
  if (first >= 0) {
    const TFormulaSection* section = FContext.GetSection();
    const TFormulaSettingInfo* info = section != nullptr ? section->GetSettingInfo(name) : nullptr;
    const bool isString = setting->Specifier() == fssString;
    int deleted = first;
    // For a name declared as a string, the list holds at most one string and one value of another
    // kind. With one entry present, a new one of the other kind deletes nothing (-1), and one of
    // the same kind replaces it. With two present, the one whose kind equals the new setting's
    // goes.
    if (info != nullptr && info->Specifier == fssString) {
      const int second = FSettings->IndexOf(name, first + 1);
      if (second < 0) {
        deleted = (FSettings->Setting(first).Specifier() == fssString) != isString ? -1 : first;
      } else {
        deleted = (FSettings->Setting(first).Specifier() == fssString) == isString ? first : second;
      }
    }
    if (deleted >= 0) {
      FSettings->Delete(deleted);
      Warn(TCompileWarning::cwDuplicateSetting, FNamePosition);
    }
  }
  setting->SetNamePosition(FNamePosition);
  FSettings->Add(std::move(setting));
}

void TSettingsParser::FinishBlock() {
  TParamInfo* info = nullptr;
  switch (FScope) {
    case ssInParamBlock: info = FinishParamBlock(); break;
    case ssInFuncBlock: info = FinishFuncBlock(); break;
    case ssInHeadingBlock: info = FinishHeadingBlock(); break;
    case ssGlobal: return;
  }
  // The description now exists, so each stored expression can be tied to it and queued as a
  // statement before the global code, in the order written. The last branch is DEFAULT, the one
  // other name ParseSetting stores here.
  for (auto& [name, expression] : FParamExpressions) {
    TExpressionPtr node;
    if (name == "ENABLED") {
      node = std::make_unique<TEnabledSettingExpression>(info, std::move(expression));
    } else if (name == "VISIBLE") {
      node = std::make_unique<TVisibleSettingExpression>(info, std::move(expression));
    } else {
      node = std::make_unique<TDefaultSettingExpression>(info, std::move(expression), FParamSpecifier);
    }
    FContext.GetExpressionList().AddStart(std::move(node), spBeforeGlobal);
  }
  FParamExpressions.clear();
}

// A later declaration of the same name and category replaces the earlier one, with a warning. It
// has to run before the new description is added, or the search could find the new entry itself.
// Setting statements are removed with the description they refer to; left in the list, they would
// refer to one that is gone.
void TSettingsParser::RemoveDuplicate(TParamCategory category) {
  TParamInfoList& params = FContext.GetParams();
  const int index = params.Find(FParamIdentifier, {category});
  if (index < 0) return;
  Warn(TCompileWarning::cwDuplicateParameter, FParamPosition);
  TExpressionList& statements = FContext.GetExpressionList();
  TExpressionNode* previous = nullptr;
  for (TExpressionNode* node = statements.First(); node != nullptr;) {
    // Next is read before Remove may take the node out of the list. Previous advances only past
    // nodes that stay, so it is the predecessor Remove needs even when several neighbors are
    // deleted in a row.
    TExpressionNode* next = node->Next();
    const auto* setting = dynamic_cast<const TParameterSettingExpression*>(node->Expression());
    if (setting != nullptr && SameTextAscii(setting->Setting(), FParamIdentifier)) {
      statements.Remove(previous, node);
    } else {
      previous = node;
    }
    node = next;
  }
  params.Delete(index);
}

TParamInfo* TSettingsParser::FinishParamBlock() {
  RemoveDuplicate(pcParameter);
  TVariableType type = FParamSpecifier;
  // An untyped block takes its type from its default literal: "default = 2.5" gives a float.
  // Without a default, an enum list makes it an int, and with neither it is complex. A default
  // therefore outweighs the enum list, and a float default together with an enum is refused below.
  if (type == tyUnknown) type = FParamDefault ? FParamDefault->Specifier() : !FParamEnumList.empty() ? tyInt : tyComplex;
  std::unique_ptr<TParamInfo> owned;
  switch (type) {
    case tyFloat: owned = std::make_unique<TFloatParamInfo>(FParamIdentifier, FParamPosition); break;
    case tyInt: owned = std::make_unique<TIntParamInfo>(FParamIdentifier, FParamPosition); break;
    case tyBool: owned = std::make_unique<TBoolParamInfo>(FParamIdentifier, FParamPosition); break;
    case tyColor: owned = std::make_unique<TColorParamInfo>(FParamIdentifier, FParamPosition); break;
    case tyClass: {
      auto classParam = std::make_unique<TClassParamInfo>(FParamIdentifier, FParamPosition, FParamClass);
      classParam->SetSelectable(FParamSelectable);
      classParam->SetDefaultExpanded(FParamExpanded);
      owned = std::move(classParam);
      break;
    }
    default: owned = std::make_unique<TComplexParamInfo>(FParamIdentifier, FParamPosition); break;
  }
  // The reference is taken before ownership moves to the parameter list; owned is null afterwards.
  // The default is assigned before the enum check, which reads it back.
  TParamInfo& info = *owned;
  FContext.GetParams().Add(std::move(owned));
  if (FParamDefault) {
    if (type != tyComplex && type != tyFloat && type != tyInt && type != tyBool) {
      throw ECompileError(TCompileError::ceInvalidSetting, FDefaultPosition);
    }
    if (!info.AssignDefault(*FParamDefault)) throw ECompileError(TCompileError::ceTypeError, FDefaultPosition);
  }
  if (!FParamCaption.empty()) info.SetCaption(FParamCaption);
  info.SetHint(FParamHint);
  if (!FParamEnumList.empty()) {
    if (type != tyInt) throw ECompileError(TCompileError::ceTypeError, FEnumPosition);
    auto& intParam = static_cast<TIntParamInfo&>(info);
    // The default of an enum is an index into its strings: with three strings 0 to 2 are valid,
    // and 3 gives a warning but no error.
    if (intParam.Default() < 0 || intParam.Default() >= static_cast<std::int32_t>(FParamEnumList.size())) {
      Warn(TCompileWarning::cwInvalidSetting, FDefaultPosition);
    }
    intParam.SetEnumList(FParamEnumList);
  } else {
    // Compile errors keep their own position and must be caught first to pass through. Other
    // exceptions, such as the ELiteralError of a limit that is no number or does not fit an int,
    // carry none and are turned into an error that does.
    try {
      ApplyMinMax(info);
    } catch (const ECompileError&) {
      throw;
    } catch (const std::exception&) {
      throw ECompileError(TCompileError::ceInvalidSetting, FMaxPosition);
    }
  }
  if (FParamExponential != seDefault) {
    if (type != tyFloat) throw ECompileError(TCompileError::ceInvalidSetting, FExponentialPosition);
    static_cast<TFloatParamInfo&>(info).SetIsExponential(FParamExponential == seTrue);
  }
  if (!FParamDefaultClass.empty()) {
    // The cast holds because ParseSingleValue fills FParamDefaultClass only in a block whose type
    // is tyClass.
    static_cast<TClassParamInfo&>(info).InitDefault(FParamDefaultClass, FDefaultPosition);
  }
  return &info;
}

void TSettingsParser::ApplyMinMax(TParamInfo& info) {
  if (!FParamMin && !FParamMax) return;
  const TCompileError minExceedsMax = TCompileError::ceMinExceedsMax;
  switch (info.Specifier()) {
    case tyComplex: {
      auto& param = static_cast<TComplexParamInfo&>(info);
      if (FParamMin) param.SetMin(ComplexOf(*FParamMin));
      if (FParamMax) param.SetMax(ComplexOf(*FParamMax));
      // Both parts are compared separately, since complex numbers have no order: min (0, 0) with
      // max (1, -1) fails, because 0 exceeds -1 in the imaginary part.
      if (param.MinValid() && param.MaxValid() &&
          (param.Min().R.Value() > param.Max().R.Value() || param.Min().I.Value() > param.Max().I.Value())) {
        throw ECompileError(minExceedsMax, FMinPosition);
      }
      return;
    }
    case tyFloat: {
      auto& param = static_cast<TFloatParamInfo&>(info);
      if (FParamMin) param.SetMin(RealOf(*FParamMin));
      if (FParamMax) param.SetMax(RealOf(*FParamMax));
      if (param.MinValid() && param.MaxValid() && param.Min() > param.Max()) {
        throw ECompileError(minExceedsMax, FMinPosition);
      }
      return;
    }
    case tyInt: {
      auto& param = static_cast<TIntParamInfo&>(info);
      // Limits are rounded before they are compared: min 2.6 and max 3.4 both become 3 and are
      // accepted, while min 2.6 and max 2.4 become 3 and 2 and are refused. The comparison needs
      // both limits to be given in the block.
      if (FParamMin) param.SetMin(IntOf(*FParamMin));
      if (FParamMax) {
        param.SetMax(IntOf(*FParamMax));
        if (FParamMin && param.Max() < param.Min()) throw ECompileError(minExceedsMax, FMinPosition);
      }
      return;
    }
    // Bool, color and class parameters take no limits. The error points to the minimum if there is
    // one, otherwise to the maximum.
    default: throw ECompileError(TCompileError::ceInvalidSetting, FParamMin ? FMinPosition : FMaxPosition);
  }
}

// Needs no check of the default, because ParseFunctionDefault has already matched the function to
// the kind of block. An empty caption is not passed on, so the description keeps its own.
TParamInfo* TSettingsParser::FinishFuncBlock() {
  RemoveDuplicate(pcFunction);
  std::unique_ptr<TAbstractFuncParamInfo> owned;
  if (FParamColorFunction) {
    owned = std::make_unique<TColorFuncParamInfo>(FParamIdentifier, FParamPosition);
  } else {
    owned = std::make_unique<TComplexFuncParamInfo>(FParamIdentifier, FParamPosition);
  }
  TAbstractFuncParamInfo& info = *owned;
  if (!FParamCaption.empty()) info.SetCaption(FParamCaption);
  info.SetHint(FParamHint);
  info.SetDefault(FParamFunction);
  FContext.GetParams().Add(std::move(owned));
  return &info;
}

// Headings are named ~~0, ~~1, ... and, in a class, ~~0~Class.
TParamInfo* TSettingsParser::FinishHeadingBlock() {
  std::string name = "~~" + std::to_string(FHeadingIndex);
  if (TClassDeclaration* thisClass = FContext.GetThisClass()) name += "~" + thisClass->Identifier();
  auto owned = std::make_unique<THeadingParamInfo>(name, FParamPosition);
  THeadingParamInfo& info = *owned;
  info.SetCaption(FParamCaption);
  info.SetHint(FParamHint);
  info.SetText(FParamText);
  info.SetDefaultExpanded(FParamExpanded);
  FContext.GetParams().Add(std::move(owned));
  // The running number gives each heading of a section a name of its own, which is why this
  // method, unlike the other two, does not look for a duplicate first.
  ++FHeadingIndex;
  return &info;
}

}  // namespace zt
