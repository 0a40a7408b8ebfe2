#include "formula/language/Tokens.h"

#include <array>

#include "platform/AsciiCase.h"

namespace zt {

namespace {

constexpr std::array<std::string_view, symDot + 1> kSymbolTexts = {
    "+", "-", "*", "/", "^", "=", "==", "<", "<=", ">", ">=", "!", "!=",
    "&", "&&", "|", "||", "(", ")", "[", "]", "%", "~", ",", "."};

constexpr std::array<std::string_view, kwImport + 1> kKeywordTexts = {
    "IF",   "ELSEIF", "ELSE",    "ENDIF",  "COMPLEX", "FLOAT", "INT",      "BOOL",   "COLOR",
    "TRUE", "FALSE",  "WHILE",   "ENDWHILE", "REPEAT", "UNTIL", "PARAM",  "ENDPARAM", "FUNC",
    "ENDFUNC", "HEADING", "ENDHEADING", "RETURN", "CONST", "NEW", "STATIC", "THIS", "IMPORT"};

constexpr std::array<std::string_view, dvEndIf + 1> kDirectiveTexts = {"DEFINE", "UNDEF", "IFDEF", "ELSE",
                                                                       "ENDIF"};

}  // namespace

std::string_view SymbolText(TSymbol symbol) { return kSymbolTexts.at(symbol); }
std::string_view KeywordText(TKeyword keyword) { return kKeywordTexts.at(keyword); }
std::string_view DirectiveText(TDirective directive) { return kDirectiveTexts.at(directive); }

bool FindKeyword(std::string_view text, TKeyword first, TKeyword last, TKeyword& keyword) {
  for (int word = first; word <= last; ++word) {
    if (SameTextAscii(kKeywordTexts[word], text)) {
      keyword = static_cast<TKeyword>(word);
      return true;
    }
  }
  return false;
}

TToken::~TToken() {
  // Unlink the rest of the chain first, so that freeing it does not recurse once per token.
  std::unique_ptr<TToken> next = std::move(FNext);
  while (next) next = std::move(next->FNext);
}

void TToken::SetNext(std::unique_ptr<TToken> next) { FNext = std::move(next); }

}  // namespace zt
