#pragma once
// The tokens the tokenizer cuts a statement into. A statement is a singly linked chain that owns its tokens and
// ends in a TEndToken (a label statement is a lone TLabelToken). Freeing a token frees the rest of its chain,
// one token at a time, so long chains never recurse. A token is made either on the heap (plain new) or in a
// TTokenPool (new (pool)); delete frees either kind.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "formula/language/CompilerTypes.h"
#include "formula/language/Keywords.h"
#include "formula/language/Literals.h"

namespace zt {

enum TTokenSpecifier : std::uint8_t {
  tsEnd,
  tsLabel,
  tsLiteral,
  tsSymbol,
  tsKeyword,
  tsFunction,
  tsVariable,
  tsPredefined,
  tsParameter,
  tsUserFunction,
  tsString,
  tsDirective
};

enum TSymbol : std::uint8_t {
  symPlus,
  symMinus,
  symAsterisk,
  symSlash,
  symCaret,
  symEqual,
  symDoubleEqual,
  symLess,
  symLessEqual,
  symMore,
  symMoreEqual,
  symExclam,
  symExclamEqual,
  symAmper,
  symDoubleAmper,
  symPipe,
  symDoublePipe,
  symLeftPar,
  symRightPar,
  symLeftBracket,
  symRightBracket,
  symPercent,
  symTilde,
  symComma,
  symDot
};

enum TDirective : std::uint8_t { dvDefine, dvUndef, dvIfDef, dvElse, dvEndIf };

// The texts as written in a formula ("<=", "ENDWHILE", "IFDEF"); keywords and directives in upper case.
std::string_view SymbolText(TSymbol symbol);
std::string_view KeywordText(TKeyword keyword);
std::string_view DirectiveText(TDirective directive);
// The keyword of First .. Last that Text spells in any case; false when it spells none of them.
bool FindKeyword(std::string_view text, TKeyword first, TKeyword last, TKeyword& keyword);

class TTokenPool;

class TToken {
 public:
  static void* operator new(std::size_t size);
  static void* operator new(std::size_t size, TTokenPool& pool);
  static void operator delete(void* token);
  // Frees a pooled token whose constructor threw.
  static void operator delete(void* token, TTokenPool& pool);

  TToken(TCodePosition position, TTokenSpecifier specifier) : FPosition(position), FSpecifier(specifier) {}
  TToken(const TToken&) = delete;
  TToken& operator=(const TToken&) = delete;
  virtual ~TToken();

  TToken* Next() const { return FNext.get(); }
  // Replaces (and frees) the rest of the chain.
  void SetNext(std::unique_ptr<TToken> next);
  TCodePosition Position() const { return FPosition; }
  TTokenSpecifier Specifier() const { return FSpecifier; }

 private:
  std::unique_ptr<TToken> FNext;
  TCodePosition FPosition;
  TTokenSpecifier FSpecifier;
};

// Keeps the memory of freed tokens for the next ones: the tokenizer makes and frees a chain per statement, and
// the heap's own bookkeeping cost more than the rest of the tokenizing. Every token made in a pool must be freed
// before the pool. One thread at a time.
class TTokenPool {
 public:
  TTokenPool() = default;
  TTokenPool(const TTokenPool&) = delete;
  TTokenPool& operator=(const TTokenPool&) = delete;
  ~TTokenPool();

 private:
  friend class TToken;
  struct TFreeBlock {
    TFreeBlock* Next;
  };

  void* Allocate(std::size_t size);
  void Recycle(void* block);

  TFreeBlock* FFree = nullptr;
};

class TEndToken : public TToken {
 public:
  explicit TEndToken(TCodePosition position) : TToken(position, tsEnd) {}
};

// A name as written (case kept): label, function, variable, parameter or user function.
class TIdentifierToken : public TToken {
 public:
  TIdentifierToken(TCodePosition position, TTokenSpecifier specifier, std::string identifier)
      : TToken(position, specifier), FIdentifier(std::move(identifier)) {}
  const std::string& Identifier() const { return FIdentifier; }

 private:
  std::string FIdentifier;
};

class TLabelToken : public TIdentifierToken {
 public:
  TLabelToken(TCodePosition position, std::string identifier)
      : TIdentifierToken(position, tsLabel, std::move(identifier)) {}
};

// A called built-in or declared function.
class TFunctionToken : public TIdentifierToken {
 public:
  TFunctionToken(TCodePosition position, std::string identifier)
      : TIdentifierToken(position, tsFunction, std::move(identifier)) {}
};

// A variable, field, class or class-syntax word.
class TVariableToken : public TIdentifierToken {
 public:
  TVariableToken(TCodePosition position, std::string identifier)
      : TIdentifierToken(position, tsVariable, std::move(identifier)) {}
};

// A parameter name, without its @.
class TParameterToken : public TIdentifierToken {
 public:
  TParameterToken(TCodePosition position, std::string identifier)
      : TIdentifierToken(position, tsParameter, std::move(identifier)) {}
};

// FN1 .. FN4, or a function parameter (@name followed by a parenthesis).
class TUserFunctionToken : public TIdentifierToken {
 public:
  TUserFunctionToken(TCodePosition position, std::string identifier)
      : TIdentifierToken(position, tsUserFunction, std::move(identifier)) {}
};

// Owns its literal until a listener takes it with ReleaseLiteral.
class TLiteralToken : public TToken {
 public:
  TLiteralToken(TCodePosition position, std::unique_ptr<TLiteral> literal)
      : TToken(position, tsLiteral), FLiteral(std::move(literal)) {}
  // Nil once released.
  TLiteral* Literal() const { return FLiteral.get(); }
  std::unique_ptr<TLiteral> ReleaseLiteral() { return std::move(FLiteral); }

 private:
  std::unique_ptr<TLiteral> FLiteral;
};

class TSymbolToken : public TToken {
 public:
  TSymbolToken(TCodePosition position, TSymbol symbol) : TToken(position, tsSymbol), FSymbol(symbol) {}
  TSymbol Symbol() const { return FSymbol; }

 private:
  TSymbol FSymbol;
};

class TKeywordToken : public TToken {
 public:
  TKeywordToken(TCodePosition position, TKeyword keyword) : TToken(position, tsKeyword), FKeyword(keyword) {}
  TKeyword Keyword() const { return FKeyword; }

 private:
  TKeyword FKeyword;
};

class TPredefinedToken : public TToken {
 public:
  TPredefinedToken(TCodePosition position, TPredefined predefined)
      : TToken(position, tsPredefined), FPredefined(predefined) {}
  TPredefined Predefined() const { return FPredefined; }

 private:
  TPredefined FPredefined;
};

// The text between the quotes, as UTF-8.
class TStringToken : public TToken {
 public:
  TStringToken(TCodePosition position, std::string value) : TToken(position, tsString), FString(std::move(value)) {}
  const std::string& StringValue() const { return FString; }

 private:
  std::string FString;
};

class TDirectiveToken : public TToken {
 public:
  TDirectiveToken(TCodePosition position, TDirective directive)
      : TToken(position, tsDirective), FDirective(directive) {}
  TDirective Directive() const { return FDirective; }

 private:
  TDirective FDirective;
};

}  // namespace zt
