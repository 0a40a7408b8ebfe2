#pragma once
// TTokenizer cuts the body of one formula entry into statements and hands each to its listener as a chain of
// tokens: either a lone TLabelToken or tokens closed by a TEndToken. It decides which labels are sent: the
// omitted first label of an entry that opens without one, the label a lone ":" of the older syntax stands for,
// and, in such older sections, the legacy label in front of the section's last statement. The chain belongs to
// the tokenizer and is freed after the listener returns (also when it throws); a listener that keeps a literal
// takes it with ReleaseLiteral. Lexical errors raise ECompileError at the offending character. One tokenizer
// per front end, reused for every entry; one thread at a time.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "formula/language/CompilerConfiguration.h"
#include "formula/CompilerMessages.h"
#include "formula/language/ExpressionList.h"
#include "formula/language/Tokens.h"

namespace zt {

class TEntryStream;
class TTokenizer;

using TParseStatementEvent = std::function<void(TTokenizer& sender, TToken* firstToken)>;

class TTokenizer {
 public:
  // Neither is owned; both outlive the tokenizer.
  TTokenizer(const TCompilerConfiguration& configuration, TConditionalDefineList& conditionals);
  TTokenizer(const TTokenizer&) = delete;
  TTokenizer& operator=(const TTokenizer&) = delete;
  virtual ~TTokenizer();

  // Scans Code to its end, statement by statement; clears the conditional list first.
  void Parse(TEntryStream& code);

  void SetOnParseStatement(TParseStatementEvent value) { FOnParseStatement = std::move(value); }

 protected:
  // Sends a label statement (a lone label token) to the listener.
  virtual void EmitLabel(const std::string& identifier, TCodePosition position);

 private:
  void ScanStatement();
  // Ends the pending statement: the omitted and legacy labels it needs, its end token, the listener.
  void FinishStatement();
  void FreeChain();
  void AddToken(std::unique_ptr<TToken> token);
  // A token in the tokenizer's pool.
  template <class T, class... TArgs>
  std::unique_ptr<TToken> NewToken(TArgs&&... args) {
    return std::unique_ptr<TToken>(new (FTokenPool) T(std::forward<TArgs>(args)...));
  }

  // Steps past the current character; a character that ends its line ends the statement.
  void Consume();
  bool NextNonBlankOnLineIs(char c);
  std::string ReadIdentifier();
  // Classifies an identifier that is no label: keyword, variable, user function or function.
  void ReadWord(TCodePosition position, std::string identifier);
  std::string ReadPrefixedIdentifier(TCompileError error);
  void ReadPredefined();
  void ReadParameter();
  void ReadDirective();
  void ReadString();
  void ReadParenthesis();
  // A "." followed by a digit, or by E and a digit.
  bool DotStartsNumber();
  // A number at the current character; Imaginary tells an imaginary literal (a TComplexLiteral).
  std::unique_ptr<TLiteral> ReadNumber(bool& imaginary);
  // Skips blanks up to a non-blank character; a line end on the way raises Error there.
  void SkipBlanksInLine(TCompileError error);
  // Single, or Pair when the character Second follows directly on the same line.
  void AddSymbol(TSymbol single, char second, TSymbol pair);

  void HandleNameLabel(const std::string& identifier, TCodePosition position);
  void HandleColonLabel(TCodePosition position);
  void HandleOmittedLabel();
  // While the entry's first label is pending, the configuration may want another label in front.
  void InsertFirstLabel(const std::string& identifier, TCodePosition position);
  bool LegacySectionEnds();

  TEntryStream* FCode = nullptr;
  TConditionalDefineList& FConditionals;
  const TCompilerConfiguration& FConfiguration;
  TCodePosition FCurPosition;
  std::int32_t FDepth = 0;
  bool FFinished = false;
  // Declared before the chain, so that it outlives the tokens it holds.
  TTokenPool FTokenPool;
  std::unique_ptr<TToken> FFirstToken;
  TToken* FLastToken = nullptr;
  bool FIsLegacySection = false;
  TParseStatementEvent FOnParseStatement;
  bool FStartAnalysis = false;
  TCodePosition FStartPosition;
};

// The class-syntax word a variable token stands for (RETURN, CONST, NEW, STATIC, THIS, IMPORT, in any case); of
// function tokens only RETURN counts.
bool GetClassKeyword(const TToken& token, TKeyword& keyword);
// The type a declaration keyword names (COMPLEX, FLOAT, INT, BOOL, COLOR); else tyUnknown and false.
bool KeywordToVariableType(TKeyword keyword, TVariableType& type);
// The upper-case names the tokenizer takes after '#': those of the older syntax, then the current ones.
std::vector<std::string> PredefinedSymbolNames();
// The predefined symbol of an upper-case name of the older syntax, else one the configuration registered.
bool IsLegacyPredefined(const TCompilerConfiguration& configuration, const std::string& identifier,
                        TPredefined& predefined);
// P1 .. P6: the parameter names of the older syntax (the caller passes the upper-case form).
bool IsLegacyParameterName(const std::string& identifier);

}  // namespace zt
