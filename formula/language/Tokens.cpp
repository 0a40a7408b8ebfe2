#include "formula/language/Tokens.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <new>
#include <utility>

#include "platform/AsciiCase.h"

namespace zt {

namespace {

// In front of every token: the pool it came from, nil for the heap. Its size keeps the token aligned as the heap
// would.
struct alignas(__STDCPP_DEFAULT_NEW_ALIGNMENT__) TTokenHeader {
  TTokenPool* Pool;
};

// A pool's blocks hold the largest token; a larger one (none so far) goes to the heap.
constexpr std::size_t kPooledTokenSize = 64;

void* NewHeapToken(std::size_t size) {
  auto* header = static_cast<TTokenHeader*>(::operator new(sizeof(TTokenHeader) + size));
  header->Pool = nullptr;
  return header + 1;
}

constexpr std::array<std::string_view, symDot + 1> kSymbolTexts = {
    "+", "-", "*", "/", "^", "=", "==", "<", "<=", ">", ">=", "!", "!=",
    "&", "&&", "|", "||", "(", ")", "[", "]", "%", "~", ",", "."};

constexpr std::array<std::string_view, kwImport + 1> kKeywordTexts = {
    "IF",   "ELSEIF", "ELSE",    "ENDIF",  "COMPLEX", "FLOAT", "INT",      "BOOL",   "COLOR",
    "TRUE", "FALSE",  "WHILE",   "ENDWHILE", "REPEAT", "UNTIL", "PARAM",  "ENDPARAM", "FUNC",
    "ENDFUNC", "HEADING", "ENDHEADING", "RETURN", "CONST", "NEW", "STATIC", "THIS", "IMPORT"};

// The keywords grouped by their length, so that a word is compared only with those as long as itself: the
// tokenizer looks up every identifier it reads.
constexpr std::size_t kMaxKeywordLength =
    std::max_element(kKeywordTexts.begin(), kKeywordTexts.end(),
                     [](std::string_view a, std::string_view b) { return a.size() < b.size(); })->size();

struct TKeywordsOfLength {
  std::array<std::uint8_t, kwImport + 1> Words{};
  std::size_t Count = 0;
};

constexpr std::array<TKeywordsOfLength, kMaxKeywordLength + 1> kKeywordsByLength = [] {
  std::array<TKeywordsOfLength, kMaxKeywordLength + 1> table{};
  for (std::size_t word = 0; word < kKeywordTexts.size(); ++word) {
    TKeywordsOfLength& entry = table[kKeywordTexts[word].size()];
    entry.Words[entry.Count++] = static_cast<std::uint8_t>(word);
  }
  return table;
}();

constexpr std::array<std::string_view, dvEndIf + 1> kDirectiveTexts = {"DEFINE", "UNDEF", "IFDEF", "ELSE",
                                                                       "ENDIF"};

}  // namespace

static_assert(sizeof(TIdentifierToken) <= kPooledTokenSize && sizeof(TLiteralToken) <= kPooledTokenSize &&
              sizeof(TStringToken) <= kPooledTokenSize);

std::string_view SymbolText(TSymbol symbol) { return kSymbolTexts.at(symbol); }
std::string_view KeywordText(TKeyword keyword) { return kKeywordTexts.at(keyword); }
std::string_view DirectiveText(TDirective directive) { return kDirectiveTexts.at(directive); }

bool FindKeyword(std::string_view text, TKeyword first, TKeyword last, TKeyword& keyword) {
  if (text.size() > kMaxKeywordLength) return false;
  const TKeywordsOfLength& candidates = kKeywordsByLength[text.size()];
  for (std::size_t i = 0; i < candidates.Count; ++i) {
    const int word = candidates.Words[i];
    if (word >= first && word <= last && SameTextAscii(kKeywordTexts[word], text)) {
      keyword = static_cast<TKeyword>(word);
      return true;
    }
  }
  return false;
}

void* TToken::operator new(std::size_t size) { return NewHeapToken(size); }

void* TToken::operator new(std::size_t size, TTokenPool& pool) { return pool.Allocate(size); }

void TToken::operator delete(void* token) {
  if (token == nullptr) return;
  TTokenHeader* header = static_cast<TTokenHeader*>(token) - 1;
  if (header->Pool != nullptr) {
    header->Pool->Recycle(header);
  } else {
    ::operator delete(header);
  }
}

void TToken::operator delete(void* token, TTokenPool&) { TToken::operator delete(token); }

TToken::~TToken() {
  // Unlink the rest of the chain first, so that freeing it does not recurse once per token.
  std::unique_ptr<TToken> next = std::move(FNext);
  while (next) next = std::move(next->FNext);
}

void TToken::SetNext(std::unique_ptr<TToken> next) { FNext = std::move(next); }

TTokenPool::~TTokenPool() {
  while (FFree != nullptr) ::operator delete(std::exchange(FFree, FFree->Next));
}

void* TTokenPool::Allocate(std::size_t size) {
  if (size > kPooledTokenSize) return NewHeapToken(size);
  void* block = FFree;
  if (block != nullptr) {
    FFree = FFree->Next;
  } else {
    block = ::operator new(sizeof(TTokenHeader) + kPooledTokenSize);
  }
  auto* header = static_cast<TTokenHeader*>(block);
  header->Pool = this;
  return header + 1;
}

void TTokenPool::Recycle(void* block) { FFree = ::new (block) TFreeBlock{FFree}; }

}  // namespace zt
