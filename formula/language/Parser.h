#pragma once
// TParser turns the statements of an entry's code sections into raw expression trees and appends them to the
// compilation's statement list; function declarations enter the function list at once, so that later
// statements can call them. Only the grammar is checked: names, types and the pairing of block keywords are
// the checker's. The token chains stay the caller's; the parser takes only the literals over. A statement
// whose tree would nest deeper than kMaxExpressionDepth is refused, and so is a block (IF, WHILE, REPEAT) nested
// deeper than kMaxBlockDepth, so that no later walk over a tree or the blocks (checking, folding, code generation,
// freeing) can run out of stack. One parser per parse of an entry.

#include <cstdint>
#include <memory>

#include "formula/language/CompilerConfiguration.h"
#include "formula/language/Tokens.h"

namespace zt {

// Far above what anybody writes by hand. A chain of operators of one precedence level ("1 + 2 - 3 + ...") counts
// as one level however long it is; parentheses, operands of higher levels and arguments nest. As the walks still
// descend a chain operator by operator, the operators of one statement are bounded too.
inline constexpr int kMaxExpressionDepth = 500;
inline constexpr int kMaxExpressionOperators = 1000;
inline constexpr int kMaxBlockDepth = 500;

class TParser {
 public:
  explicit TParser(ICompilerContext& context) : FContext(context) {}
  TParser(const TParser&) = delete;
  TParser& operator=(const TParser&) = delete;
  ~TParser();

  // Parses one statement (a chain closed by its end token) and appends its tree, if any.
  void ParseStatement(TToken* token);
  // The tokens from Token up to the statement's end token as one expression.
  TExpressionPtr ParseTokens(TToken* token);
  // A code section ends at Position: a function must not stay open across it.
  void NotifyEndSection(TCodePosition position);

 private:
  struct TParsed;
  struct TParserState {
    TToken* CurToken = nullptr;
    // Reading stops here (exclusive); nil: at the statement's end token.
    TToken* LastToken = nullptr;
    // Stands in for LastToken while a range is read, with its position.
    std::unique_ptr<TEndToken> EndToken;
  };
  class TRangeGuard;

  TToken& Peek();
  TToken& Take();
  bool AtEnd() { return Peek().Specifier() == tsEnd; }

  // The whole window as one expression; something left over is "Operator expected".
  TParsed ParseWhole();
  // Tokens First up to Last (exclusive) as one expression.
  TParsed ParseRange(TToken* first, TToken* last);
  TParsed ParseExpression(TBinaryOperator context);
  TParsed ParseOperand();
  TParsed ParseVariable(TToken& token);
  // Appends the argument list at the current "(" to Call; returns the deepest argument's depth.
  int ParseArguments(TCompoundExpression& call);
  // Appends the bracketed indices or dimensions after an identifier, if any; "[]" only in a declaration.
  int ParseBrackets(TCompoundExpression& variable, bool declaration);
  // The separated parts up to the closing token of the current opening token; the closing token when found.
  TToken* SplitList(TSymbol open, TSymbol close, TCompileError missing, std::vector<TToken*>& separators);
  bool TryFunctionDeclaration(TToken* first);
  void ParseFunctionArguments(TFunctionDeclaration& declaration);
  void ParseKeywordStatement(TKeywordToken& token);
  // "Expression too complex" at the start of the statement's expression.
  void CheckDepth(int depth) const;

  ICompilerContext& FContext;
  bool FInFunction = false;
  TParserState FState;
  // Nesting of the expression being read, so that parentheses without nodes count as well.
  int FNesting = 0;
  TCodePosition FExpressionStart;
  int FOperators = 0;  // binary operators of the statement's expression so far
  // Open IF, WHILE and REPEAT blocks.
  int FBlockDepth = 0;
};

}  // namespace zt
