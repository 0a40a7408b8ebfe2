/*
 * Turns the token chain of a statement into expression trees, by recursive descent with precedence
 * climbing for the binary operators. ParseStatement appends its result to the context's expression
 * list, while ParseTokens hands a single expression back to the caller. Both read through FState,
 * a window made of a cursor and an end token; a bracketed part is read by finding its closing
 * token first and parsing the tokens before it in a window of their own. FInFunction and
 * FBlockDepth outlast a statement, so statements must arrive in source order, and NotifyEndSection
 * rejects a function still open at the end of a section.
 */
#include "formula/language/Parser.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "formula/language/ClassDeclaration.h"
#include "formula/language/ClassResolver.h"
#include "formula/CompilerMessages.h"
#include "formula/language/ExpressionList.h"
#include "formula/language/Functions.h"
#include "formula/language/Tokenizer.h"
#include "formula/language/Variables.h"
#include "platform/AsciiCase.h"

namespace zt {

namespace {

// Writes op only when it returns true. The single bar and the exclamation mark are absent because
// they do not join two operands; ParseOperand handles them.
bool BinaryOperatorOf(const TToken& token, TBinaryOperator& op) {
  if (token.Specifier() != tsSymbol) return false;
  switch (static_cast<const TSymbolToken&>(token).Symbol()) {
    case symEqual: op = boAssign; return true;
    case symDoubleAmper: op = boBoolAnd; return true;
    case symDoublePipe: op = boBoolOr; return true;
    case symDoubleEqual: op = boBoolEqual; return true;
    case symExclamEqual: op = boBoolNotEqual; return true;
    case symLess: op = boBoolLess; return true;
    case symLessEqual: op = boBoolLessEqual; return true;
    case symMore: op = boBoolMore; return true;
    case symMoreEqual: op = boBoolMoreEqual; return true;
    case symPlus: op = boAdd; return true;
    case symMinus: op = boSubtract; return true;
    case symAsterisk: op = boMultiply; return true;
    case symSlash: op = boDivide; return true;
    case symPercent: op = boModulus; return true;
    case symCaret: op = boPower; return true;
    case symDot: op = boMember; return true;
    default: return false;
  }
}

// A higher number binds tighter. "And" and "or" share level 2, so "a || b && c" is read from the
// left as "(a || b) && c". The default 0 covers boNone, below the level of each operator
// BinaryOperatorOf can return, so an expression read with that context runs to the end of its
// window.
int Precedence(TBinaryOperator op) {
  switch (op) {
    case boAssign: return 1;
    case boBoolAnd:
    case boBoolOr: return 2;
    case boBoolEqual:
    case boBoolNotEqual:
    case boBoolLess:
    case boBoolLessEqual:
    case boBoolMore:
    case boBoolMoreEqual: return 3;
    case boAdd:
    case boSubtract: return 4;
    case boMultiply:
    case boDivide:
    case boModulus: return 5;
    case boPower: return 6;
    case boUnaryOperator: return 7;
    case boMember: return 8;
    default: return 0;
  }
}

// Assignment is right-associative, every other operator left-associative.
bool BindsTighter(TBinaryOperator op, TBinaryOperator context) {
  return (op == context && op == boAssign) || Precedence(op) > Precedence(context);
}

// The specifier is tested first because the cast is valid only for a symbol token.
bool IsSymbol(const TToken& token, TSymbol symbol) {
  return token.Specifier() == tsSymbol && static_cast<const TSymbolToken&>(token).Symbol() == symbol;
}

bool IsKeyword(const TToken& token, TKeyword keyword) {
  return token.Specifier() == tsKeyword && static_cast<const TKeywordToken&>(token).Keyword() == keyword;
}

// Class-syntax words arrive as identifiers, so this is a test of the name; the caller decides
// whether the word has its special meaning at that place.
bool IsClassWord(const TToken& token, TKeyword word) {
  TKeyword keyword = kwIf;
  return GetClassKeyword(token, keyword) && keyword == word;
}

// The cast is unchecked: call it only after the specifier has shown a token that carries an
// identifier. The reference is into the token and must not outlive it.
const std::string& IdentifierOf(const TToken& token) { return static_cast<const TIdentifierToken&>(token).Identifier(); }

}  // namespace

// An expression with the depth of its tree, where a leaf counts 1. Carrying the depth along lets
// each caller add its own level without walking the tree again.
struct TParser::TParsed {
  TExpressionPtr Expr;
  int Depth = 0;
};

// Reads a sub-range of the statement and restores the window it interrupted, also when an error escapes.
class TParser::TRangeGuard {
 public:
  // FSaved takes over the old window, with the end token it may own, before the body installs the
  // new one. An end token made inside the new window is destroyed with it, so no reference to it
  // may be kept after the guard is gone.
  TRangeGuard(TParser& parser, TToken* first, TToken* last) : FParser(parser), FSaved(std::move(parser.FState)) {
    FParser.FState = TParserState{first, last, nullptr};
  }
  TRangeGuard(const TRangeGuard&) = delete;
  TRangeGuard& operator=(const TRangeGuard&) = delete;
  ~TRangeGuard() { FParser.FState = std::move(FSaved); }

 private:
  TParser& FParser;
  TParserState FSaved;
};

TParser::~TParser() = default;

void TParser::NotifyEndSection(TCodePosition position) {
  if (FInFunction) throw ECompileError(TCompileError::ceEndFuncExpected, position);
}

TToken& TParser::Peek() {
  if (FState.LastToken != nullptr && FState.CurToken == FState.LastToken) {
    if (FState.EndToken == nullptr) FState.EndToken = std::make_unique<TEndToken>(FState.LastToken->Position());
    return *FState.EndToken;
  }
  return *FState.CurToken;
}

// The cursor does not move past an end token, so taking again at the end gives the end token again
// and cannot run out of the window.
TToken& TParser::Take() {
  TToken& token = Peek();
  if (token.Specifier() != tsEnd) FState.CurToken = token.Next();
  return token;
}

// The error is placed at the start of the outermost expression, which ParseExpression records, and
// not at the token where the limit was passed.
void TParser::CheckDepth(int depth) const {
  if (depth > kMaxExpressionDepth) throw ECompileError(TCompileError::ceExprTooComplex, FExpressionStart);
}

TExpressionPtr TParser::ParseTokens(TToken* token) {
  TRangeGuard range(*this, token, nullptr);
  return ParseWhole().Expr;
}

void TParser::ParseStatement(TToken* token) {
  TRangeGuard range(*this, token, nullptr);
  if (token->Specifier() == tsEnd) return;
  // The word counts as an import only when a string follows, so "import = 1" is still read as an
  // ordinary expression.
  if (token->Specifier() == tsVariable && IsClassWord(*token, kwImport) && token->Next()->Specifier() == tsString) {
    const auto& file = static_cast<const TStringToken&>(*token->Next());
    FContext.GetClassResolver().Import(file.StringValue(), file.Position());
    return;
  }
  // Must come before the keyword branch, because a function header can itself start with a
  // keyword, as in "int func f(...)" or "func f(...)".
  if (TryFunctionDeclaration(token)) return;
  if (token->Specifier() == tsKeyword) {
    ParseKeywordStatement(static_cast<TKeywordToken&>(*token));
    return;
  }
  // Outside a function the word is an ordinary identifier. A return with nothing after it gets a
  // null value.
  if (FInFunction && IsClassWord(*token, kwReturn)) {
    Take();
    TExpressionPtr value = AtEnd() ? nullptr : ParseWhole().Expr;
    FContext.GetExpressionList().AddEnd(
        std::make_unique<TKeywordExpression>(token->Position(), kwReturn, std::move(value)));
    return;
  }
  FContext.GetExpressionList().AddEnd(ParseWhole().Expr);
}

void TParser::ParseKeywordStatement(TKeywordToken& token) {
  const TKeyword keyword = token.Keyword();
  switch (keyword) {
    case kwIf:
    case kwWhile:
    case kwRepeat:
      // Depth is counted across statements and checked as a block opens. The count does not tell
      // the kinds of block apart: "endwhile" lowers it after an "if" just as "endif" does.
      if (++FBlockDepth > kMaxBlockDepth) throw ECompileError(TCompileError::ceBlocksTooDeep, token.Position());
      break;
    case kwEndIf:
    case kwEndWhile:
    case kwUntil:
      // an unpaired end is the checker's to report
      if (FBlockDepth > 0) --FBlockDepth;
      break;
    default: break;
  }
  switch (keyword) {
    case kwIf:
    case kwElseIf:
    case kwWhile:
    case kwUntil: {
      Take();
      TExpressionPtr condition = ParseWhole().Expr;
      FContext.GetExpressionList().AddEnd(
          std::make_unique<TKeywordExpression>(token.Position(), keyword, std::move(condition)));
      return;
    }
    case kwElse:
    case kwEndIf:
    case kwEndWhile:
    case kwRepeat:
    case kwEndFunc:
      Take();
      // These words take no operand, so a token left over belongs to something that should have
      // been a separate statement.
      if (!AtEnd()) throw ECompileError(TCompileError::ceCommaExpected, Peek().Position());
      if (keyword == kwEndFunc) {
        if (!FInFunction) throw ECompileError(TCompileError::ceEndFuncMisplaced, token.Position());
        FInFunction = false;
      }
      FContext.GetExpressionList().AddEnd(std::make_unique<TKeywordExpression>(token.Position(), keyword, nullptr));
      return;
    default:
      // The other keywords can only begin an expression: a type name starts a declaration such as
      // "float x = 1", and true or false is a literal. ParseOperand raises ceKeywordMisplaced for
      // the rest.
      FContext.GetExpressionList().AddEnd(ParseWhole().Expr);
  }
}

// [static] [type] FUNC name ( [const] type [&] name, ... ) [const]
bool TParser::TryFunctionDeclaration(TToken* first) {
  // Looks ahead along the token links and leaves the window's cursor alone, so on a false return
  // the caller can parse the statement from its start.
  TToken* token = first;
  TToken* staticToken = nullptr;
  if (token->Specifier() == tsVariable && IsClassWord(*token, kwStatic)) {
    staticToken = token;
    token = token->Next();
  }
  TVariableType returnType = tyUnknown;
  std::string returnClass;
  if (token->Specifier() == tsKeyword &&
      KeywordToVariableType(static_cast<TKeywordToken&>(*token).Keyword(), returnType)) {
    token = token->Next();
  } else if (token->Specifier() == tsVariable) {
    // An identifier is taken for a class name on trial. For "x = 1" the trial ends at the "=",
    // which is not the func keyword, and nothing has been changed.
    returnType = tyObject;
    returnClass = IdentifierOf(*token);
    token = token->Next();
  }
  if (!IsKeyword(*token, kwFunc)) return false;

  TClassDeclaration* thisClass = FContext.GetThisClass();
  if (staticToken != nullptr && thisClass == nullptr) {
    throw ECompileError(TCompileError::ceKeywordMisplaced, staticToken->Position());
  }
  TFunctionFlags flags;
  // A function outside a class has no object to work on and is therefore flagged static without
  // the word being written.
  if (thisClass == nullptr || staticToken != nullptr) flags.Include(ffStatic);
  if (FInFunction) throw ECompileError(TCompileError::ceFuncNested, token->Position());
  FInFunction = true;

  TToken* name = token->Next();
  // The tokenizer marks a name as tsFunction when a "(" follows, and ParseFunctionArguments relies
  // on that by taking the next token unchecked.
  if (name->Specifier() != tsFunction) throw ECompileError(TCompileError::ceIdentifierExpected, name->Position());
  const std::string& identifier = IdentifierOf(*name);
  TFunctionList& functions = FContext.GetFunctionList();
  if (functions.Find(identifier) != nullptr) {
    throw ECompileError(TCompileError::ceFunctionAlreadyDeclared, name->Position());
  }
  auto owned = returnType == tyObject
                   ? std::make_unique<TFunctionDeclaration>(identifier, name->Position(), returnClass)
                   : std::make_unique<TFunctionDeclaration>(identifier, name->Position(), returnType);
  // The reference stays valid after the pointer moves into the list, since the declaration itself
  // keeps its address.
  TFunctionDeclaration& declaration = *owned;
  // A method named like its class, ignoring case, is the user constructor.
  if (thisClass != nullptr && SameTextAscii(thisClass->Identifier(), identifier)) {
    flags.Include(ffUserConstructor);
    functions.SetUserConstructor(&declaration);
  }
  // Without a section the declaration keeps its initial visibility, mvPublic.
  if (TFormulaSection* section = FContext.GetSection()) declaration.SetVisibility(section->Visibility());
  functions.Add(std::move(owned));

  // The look-ahead did not move the cursor, so it is set past the name here before normal reading
  // resumes.
  FState.CurToken = name->Next();
  ParseFunctionArguments(declaration);
  if (Peek().Specifier() == tsVariable && IsClassWord(Peek(), kwConst)) {
    Take();
    flags.Include(ffConst);
  }
  if (!AtEnd()) throw ECompileError(TCompileError::ceCommaExpected, Peek().Position());
  declaration.SetFlags(flags);
  declaration.EndDeclaration();
  FContext.GetExpressionList().AddEnd(std::make_unique<TFunctionDeclExpression>(name->Position(), &declaration));
  return true;
}

void TParser::ParseFunctionArguments(TFunctionDeclaration& declaration) {
  Take();  // the "(" the tokenizer put after the name
  if (IsSymbol(Peek(), symRightPar)) {
    Take();
    return;
  }
  // Each round reads one argument and the token after it. A comma demands another argument, so
  // "(int a,)" fails with ceArgTypeExpected at the ")".
  for (;;) {
    TVariableFlags flags;
    if (Peek().Specifier() == tsVariable && IsClassWord(Peek(), kwConst)) {
      Take();
      flags.Include(vfConst);
    }
    TToken& typeToken = Take();
    TVariableType type = tyUnknown;
    std::string typeClass;
    if (typeToken.Specifier() == tsKeyword) {
      if (!KeywordToVariableType(static_cast<TKeywordToken&>(typeToken).Keyword(), type)) {
        throw ECompileError(TCompileError::ceKeywordMisplaced, typeToken.Position());
      }
    } else if (typeToken.Specifier() == tsVariable) {
      // Any identifier is accepted as a class name at this point; the argument stores the name,
      // and no lookup is done here.
      typeClass = IdentifierOf(typeToken);
    } else {
      throw ECompileError(TCompileError::ceArgTypeExpected, typeToken.Position());
    }
    if (IsSymbol(Peek(), symAmper)) {
      Take();
      flags.Include(vfByReference);
    }
    TToken& name = Take();
    if (name.Specifier() != tsVariable) throw ECompileError(TCompileError::ceIdentifierExpected, name.Position());
    std::unique_ptr<TVariableStorage> argument =
        typeClass.empty() ? std::make_unique<TVariableStorage>(IdentifierOf(name), name.Position(), type)
                          : TVariableStorage::CreateOfClass(IdentifierOf(name), name.Position(), typeClass);
    argument->SetScope(vsLocal);
    argument->SetFlags(flags);
    declaration.Variables().Add(std::move(argument));
    TToken& next = Take();
    if (IsSymbol(next, symRightPar)) return;
    // Running out of tokens ends here too, because the end token is neither a ")" nor a comma.
    if (!IsSymbol(next, symComma)) throw ECompileError(TCompileError::ceCloseParExpected, next.Position());
  }
}

TParser::TParsed TParser::ParseWhole() { return ParseExpression(boNone); }

// The guard puts the caller's cursor back where it was, in front of the range just read. The
// caller must then set the cursor past the closing token itself, or the same tokens would be read
// twice.
TParser::TParsed TParser::ParseRange(TToken* first, TToken* last) {
  TRangeGuard range(*this, first, last);
  return ParseWhole();
}

// Precedence climbing: operators that bind tighter than Context join the left operand.
TParser::TParsed TParser::ParseExpression(TBinaryOperator context) {
  // The destructor lowers the level on return and on an escaping error alike, so the next
  // statement starts again from zero.
  struct TNesting {
    int& Level;
    ~TNesting() { --Level; }
  } nesting{++FNesting};
  // Only the outermost call resets the position and the operator count. Arguments, indexes and
  // parenthesised parts are read at a deeper level, so their operators add to the same total:
  // "f(a+b)+c" counts 2.
  if (FNesting == 1) {
    FExpressionStart = Peek().Position();
    FOperators = 0;
  }
  // Checked before the operand is read, so deeply nested input stops with an error before the
  // recursion can exhaust the stack.
  CheckDepth(FNesting);
  TParsed left = ParseOperand();
  CheckDepth(left.Depth);
  // The operators this loop takes come in falling precedence; one that continues the level of the one before
  // extends a chain, which is read here without recursion and nests no deeper.
  TBinaryOperator previous = boNone;
  while (!AtEnd()) {
    TToken& opToken = Peek();
    TBinaryOperator op = boNone;
    if (!BinaryOperatorOf(opToken, op)) throw ECompileError(TCompileError::ceOperatorExpected, opToken.Position());
    // The operator is left untaken for the caller with the looser context. In "a - b * c - d" the
    // call for the right side of the first "-" takes "* c" and stops at the second "-", which
    // gives "(a - (b * c)) - d".
    if (!BindsTighter(op, context)) break;
    Take();
    // A chain adds no depth, so this count is what limits the length of something like "a + b + c
    // + ...".
    if (++FOperators > kMaxExpressionOperators) throw ECompileError(TCompileError::ceExprTooComplex, FExpressionStart);
    TParsed right = ParseExpression(op);
    const bool chained = previous != boNone && Precedence(op) == Precedence(previous);
    // In "a + b + c" the first "+" gives depth 2 and the second max(2, 1 + 1) = 2. In "a * b + c"
    // the level changes, so the "+" adds one and the depth is 3.
    const int depth = chained ? std::max(left.Depth, right.Depth + 1) : 1 + std::max(left.Depth, right.Depth);
    CheckDepth(depth);
    left.Expr = std::make_unique<TBinaryOperatorExpression>(opToken.Position(), op, std::move(left.Expr),
                                                            std::move(right.Expr));
    left.Depth = depth;
    previous = op;
  }
  return left;
}

TParser::TParsed TParser::ParseOperand() {
  TToken& token = Peek();
  const TCodePosition position = token.Position();
  switch (token.Specifier()) {
    case tsLiteral:
      Take();
      // Ownership of the literal passes from the token to the expression.
      return {std::make_unique<TLiteralExpression>(position, static_cast<TLiteralToken&>(token).ReleaseLiteral()),
              1};
    case tsString:
      Take();
      return {std::make_unique<TStringExpression>(position, static_cast<TStringToken&>(token).StringValue()), 1};
    case tsPredefined:
      Take();
      return {std::make_unique<TPredefinedExpression>(position, static_cast<TPredefinedToken&>(token).Predefined()),
              1};
    case tsParameter:
      Take();
      return {std::make_unique<TParameterExpression>(position, IdentifierOf(token)), 1};
    case tsUserFunction: {
      Take();
      auto call = std::make_unique<TUserFunctionExpression>(position, IdentifierOf(token));
      const int depth = ParseArguments(*call) + 1;
      return {std::move(call), depth};
    }
    case tsFunction: {
      Take();
      const std::string& identifier = IdentifierOf(token);
      if (FContext.GetConfiguration().GetCustomFunctionHandler(identifier) != nullptr) {
        FContext.GetCustomFunctionIndex(identifier);
      }
      auto call = std::make_unique<TFunctionExpression>(position, identifier);
      const int depth = ParseArguments(*call) + 1;
      return {std::move(call), depth};
    }
    case tsVariable:
      Take();
      return ParseVariable(token);
    case tsKeyword: {
      const TKeyword keyword = static_cast<TKeywordToken&>(token).Keyword();
      TVariableType type = tyUnknown;
      if (keyword == kwTrue || keyword == kwFalse) {
        Take();
        return {std::make_unique<TLiteralExpression>(position, std::make_unique<TBoolLiteral>(keyword == kwTrue)), 1};
      }
      if (!KeywordToVariableType(keyword, type)) throw ECompileError(TCompileError::ceKeywordMisplaced, position);
      Take();
      TToken& item = Take();
      if (item.Specifier() == tsPredefined) {
        auto predefined =
            std::make_unique<TPredefinedExpression>(item.Position(), static_cast<TPredefinedToken&>(item).Predefined());
        // Depth 2 stands for the declaration and the predefined variable below it.
        return {std::make_unique<TDeclarationExpression>(position, type, std::move(predefined)), 2};
      }
      if (item.Specifier() != tsVariable) throw ECompileError(TCompileError::ceVariableExpected, item.Position());
      auto variable = std::make_unique<TVariableExpression>(item.Position(), IdentifierOf(item));
      // The 2 covers the declaration and the variable, and the deepest index comes on top: "float
      // a[3]" has depth 1 + 2 = 3.
      const int depth = ParseBrackets(*variable, true) + 2;
      return {std::make_unique<TDeclarationExpression>(position, type, std::move(variable)), depth};
    }
    case tsSymbol:
      break;
    default:
      throw ECompileError(TCompileError::ceExprExpected, position);
  }

  switch (static_cast<TSymbolToken&>(token).Symbol()) {
    case symPipe: {
      Take();
      // The partner is the next bar outside parentheses.
      int depth = 0;
      TToken* closing = token.Next();
      for (;; closing = closing->Next()) {
        // The search stops at the window's end, so a bar inside parentheses cannot pair with one
        // outside them.
        if (closing == FState.LastToken || closing->Specifier() == tsEnd) {
          throw ECompileError(depth > 0 ? TCompileError::ceCloseParExpected : TCompileError::cePipeExpected,
                              closing->Position());
        }
        // Bars inside parentheses are passed over and left to the inner parse: in "|a*(b+|c|)|"
        // the first bar pairs with the last.
        if (IsSymbol(*closing, symLeftPar)) {
          ++depth;
        } else if (IsSymbol(*closing, symRightPar)) {
          if (depth == 0) throw ECompileError(TCompileError::cePipeExpected, closing->Position());
          --depth;
        } else if (depth == 0 && IsSymbol(*closing, symPipe)) {
          break;
        }
      }
      TParsed inner = ParseRange(token.Next(), closing);
      FState.CurToken = closing->Next();
      return {std::make_unique<TUnaryOperatorExpression>(position, uoSqrMod, std::move(inner.Expr)), inner.Depth + 1};
    }
    case symLeftPar: {
      std::vector<TToken*> separators;
      // The separators are not used. A comma in plain parentheses is not an operator, so the inner
      // parse raises ceOperatorExpected at it.
      TToken* closing = SplitList(symLeftPar, symRightPar, TCompileError::ceCloseParExpected, separators);
      TParsed inner = ParseRange(token.Next(), closing);
      FState.CurToken = closing->Next();
      return inner;
    }
    case symPlus:
    case symMinus:
    case symExclam: {
      Take();
      // The unary context lies between power and member access: "-a^b" is read as "(-a)^b", but
      // "-a.b" as "-(a.b)".
      TParsed operand = ParseExpression(boUnaryOperator);
      // A unary plus leaves no node behind.
      if (IsSymbol(token, symPlus)) return operand;
      const TUnaryOperator op = IsSymbol(token, symMinus) ? uoNegate : uoBoolNot;
      return {std::make_unique<TUnaryOperatorExpression>(position, op, std::move(operand.Expr)), operand.Depth + 1};
    }
    default:
      throw ECompileError(TCompileError::ceOperatorExpected, position);
  }
}

TParser::TParsed TParser::ParseVariable(TToken& token) {
  const TCodePosition position = token.Position();
  const std::string& identifier = IdentifierOf(token);
  TToken& next = Peek();
  const TTokenSpecifier kind = next.Specifier();
  // Two names in a row cannot be an ordinary variable, so the pair is either a "new" expression or
  // a declaration with a class name.
  const bool nameFollows = kind == tsVariable || kind == tsFunction || kind == tsParameter || kind == tsUserFunction;
  if (nameFollows && IsClassWord(token, kwNew)) {
    Take();
    const bool isParameter = kind == tsParameter || kind == tsUserFunction;
    // When a parameter follows "new", the call gets an empty name and the parameter's identifier
    // goes to the TNewExpression instead.
    auto call = std::make_unique<TFunctionExpression>(next.Position(), isParameter ? std::string() : IdentifierOf(next));
    int depth = 1;
    // The argument list is optional here, unlike in a function call, so "new" with a bare class
    // name is accepted.
    if (IsSymbol(Peek(), symLeftPar)) depth += ParseArguments(*call);
    return {std::make_unique<TNewExpression>(position, std::move(call), isParameter ? IdentifierOf(next) : ""),
            depth + 1};
  }
  if (nameFollows) {
    // Class name, then the object variable.
    Take();
    if (kind != tsVariable) throw ECompileError(TCompileError::ceVariableExpected, next.Position());
    auto variable = std::make_unique<TVariableExpression>(next.Position(), IdentifierOf(next));
    const int depth = ParseBrackets(*variable, true) + 2;
    return {std::make_unique<TDeclarationExpression>(position, identifier, std::move(variable)), depth};
  }
  // Outside a function the word falls through and becomes an ordinary variable.
  if (FInFunction && IsClassWord(token, kwThis)) {
    return {std::make_unique<TKeywordExpression>(position, kwThis, nullptr), 1};
  }
  auto variable = std::make_unique<TVariableExpression>(position, identifier);
  const int depth = ParseBrackets(*variable, false) + 1;
  return {std::move(variable), depth};
}

// Takes the opening token, returns its partner and collects the commas at its own level. In "f(a,
// g(b, c), d[1, 2])" these are the comma after "a" and the one after "g(b, c)". The cursor is left
// just after the opening token.
TToken* TParser::SplitList(TSymbol open, TSymbol close, TCompileError missing, std::vector<TToken*>& separators) {
  TToken& opening = Take();
  if (opening.Specifier() == tsEnd) throw ECompileError(missing, opening.Position());
  // The list's own opening is already counted, so its kind starts at 1 and returns to 0 at the
  // partner.
  int parens = open == symLeftPar ? 1 : 0;
  int brackets = open == symLeftBracket ? 1 : 0;
  for (TToken* token = opening.Next();; token = token->Next()) {
    if (token == FState.LastToken || token->Specifier() == tsEnd) throw ECompileError(missing, token->Position());
    if (token->Specifier() != tsSymbol) continue;
    switch (static_cast<TSymbolToken*>(token)->Symbol()) {
      case symLeftPar: ++parens; break;
      case symRightPar: --parens; break;
      case symLeftBracket: ++brackets; break;
      case symRightBracket: --brackets; break;
      case symComma:
        if (parens == (open == symLeftPar ? 1 : 0) && brackets == (open == symLeftBracket ? 1 : 0)) {
          separators.push_back(token);
        }
        break;
      default: break;
    }
    // Only the list's own kind of bracket decides. In "(a[)" the ")" closes the list, and the
    // unclosed "[" is reported when the inner range is parsed.
    if (IsSymbol(*token, close) && (close == symRightPar ? parens : brackets) == 0) return token;
  }
}

int TParser::ParseArguments(TCompoundExpression& call) {
  TToken* first = Peek().Next();
  std::vector<TToken*> separators;
  TToken* closing = SplitList(symLeftPar, symRightPar, TCompileError::ceCloseParExpected, separators);
  int depth = 0;
  if (first != closing) {
    // The closing token serves as the last separator, so the final argument is read by the same
    // loop. "f(a,b)" gives two ranges, "f()" skips the loop, and "f(a,)" ends with an empty range
    // that raises ceExprExpected at the ")".
    separators.push_back(closing);
    for (TToken* separator : separators) {
      TParsed argument = ParseRange(first, separator);
      depth = std::max(depth, argument.Depth);
      call.AddArgument(std::move(argument.Expr));
      first = separator->Next();
    }
  }
  FState.CurToken = closing->Next();
  return depth;
}

int TParser::ParseBrackets(TCompoundExpression& variable, bool declaration) {
  // Without a bracket nothing is taken and the depth is 0, so callers can call this after any
  // variable name.
  if (!IsSymbol(Peek(), symLeftBracket)) return 0;
  TToken* first = Peek().Next();
  std::vector<TToken*> separators;
  TToken* closing = SplitList(symLeftBracket, symRightBracket, TCompileError::ceCloseBracketExpected, separators);
  int depth = 0;
  // The empty pair is stored as one null argument, which users of the tree must expect. Outside a
  // declaration "a[]" goes to the other branch, where the empty range raises ceExprExpected at the
  // "]".
  if (declaration && first == closing) {
    // "[]": a dynamic array
    variable.AddArgument(nullptr);
  } else {
    separators.push_back(closing);
    for (TToken* separator : separators) {
      TParsed index = ParseRange(first, separator);
      depth = std::max(depth, index.Depth);
      variable.AddArgument(std::move(index.Expr));
      first = separator->Next();
    }
  }
  FState.CurToken = closing->Next();
  return depth;
}

}  // namespace zt
