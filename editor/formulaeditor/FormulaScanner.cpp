/*
 * Cuts a line into coloured tokens, one per call, steered by the range the scan is in. SetLine
 * takes the line with the range its predecessor ended in; Next starts where the last token stopped
 * and lets the range choose the rule. Outside entries a header is judged as a whole, while inside
 * braces the character's code picks a routine from a table of 256. The routines leave kind and end
 * in FTokenId and FRun, and change FRange where a body or a continued string begins or ends.
 * Keywords are found through a letter-sum hash built at compile time.
 */
#include "editor/formulaeditor/FormulaScanner.h"

#include "formula/entries/EntryScanner.h"
#include "foundation/AnsiCodePage.h"

namespace zt {

namespace {

constexpr bool IsLetterOrUnderscore(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
}

constexpr bool IsIdentifierChar(char16_t c) { return IsLetterOrUnderscore(c) || (c >= u'0' && c <= u'9'); }

constexpr bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

constexpr bool IsBlankOrTab(char16_t c) { return c == u' ' || c == u'\t'; }

// The keyword hash value of a character: letters 1 to 26 by alphabet position in either case, the underscore 31.
constexpr int HashValue(char16_t c) {
  if (c >= u'A' && c <= u'Z') return c - u'A' + 1;
  if (c >= u'a' && c <= u'z') return c - u'a' + 1;
  return c == u'_' ? 31 : 0;
}

// Sums from 0 to 96 have a slot. The highest in the list is "return" with 18 + 5 + 20 + 21 + 18 +
// 14 = 96, so a new keyword with a larger sum needs a bigger table.
constexpr int kKeywordSlots = 97;

constexpr std::u16string_view kKeywords[] = {
    u"if",      u"else",     u"elseif",  u"endif",   u"while",    u"endwhile", u"repeat",  u"until", u"func",
    u"endfunc", u"param",    u"endparam", u"heading", u"endheading", u"int",   u"float",   u"complex", u"bool",
    u"color",   u"true",     u"false",   u"new",     u"this",     u"const",    u"static",  u"import", u"return"};

constexpr int HashOf(std::u16string_view word) {
  int sum = 0;
  for (const char16_t c : word) sum += HashValue(c);
  return sum;
}

// The keywords of each hash sum; at most two share a sum.
using TKeywordSlot = std::array<std::u16string_view, 2>;

constexpr std::array<TKeywordSlot, kKeywordSlots> MakeKeywordSlots() {
  std::array<TKeywordSlot, kKeywordSlots> table{};
  for (const std::u16string_view keyword : kKeywords) {
    // A sum beyond the table is an index out of bounds, which stops the constant evaluation as
    // well.
    TKeywordSlot& slot = table[static_cast<std::size_t>(HashOf(keyword))];
    if (slot[0].empty()) {
      slot[0] = keyword;
    } else if (slot[1].empty()) {
      slot[1] = keyword;
    } else {
      throw "more than two keywords share a slot";  // fails the constant evaluation
    }
  }
  return table;
}

constexpr std::array<TKeywordSlot, kKeywordSlots> kKeywordSlotTable = MakeKeywordSlots();

// Comparing hash values instead of characters makes the test blind to case, as keywords may be
// written in either.
constexpr bool SameWord(std::u16string_view keyword, std::u16string_view word) {
  if (keyword.size() != word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (HashValue(keyword[i]) != HashValue(word[i])) return false;
  }
  return true;
}

}  // namespace

bool TFormulaScanner::IsKeyword(std::u16string_view word) {
  // "If" sums to 9 + 6 = 15 and meets "if" in slot 15; "fi" gets there too and is turned down by
  // SameWord. An empty word lands in slot 0, which holds no keyword.
  const int sum = HashOf(word);
  // Also guards the index below, since a long word easily sums to more than 96.
  if (sum >= kKeywordSlots) return false;
  for (const std::u16string_view keyword : kKeywordSlotTable[static_cast<std::size_t>(sum)]) {
    if (!keyword.empty() && SameWord(keyword, word)) return true;
  }
  return false;
}

std::array<TFormulaScanner::TScanRoutine, 256> TFormulaScanner::MakeDispatch() {
  std::array<TScanRoutine, 256> table{};
  // Characters that get no routine below stay invalid, among them the zero character, an opening
  // brace inside an entry and the codes from 127 up.
  table.fill(&TFormulaScanner::InvalidProc);
  for (int c = 1; c <= 32; ++c) table[static_cast<std::size_t>(c)] = &TFormulaScanner::SpaceProc;
  for (const char c : std::string_view("!%&()*+,-/<=>[\\]^|")) {
    table[static_cast<unsigned char>(c)] = &TFormulaScanner::SymbolProc;
  }
  table['"'] = &TFormulaScanner::StringProc;
  table['#'] = &TFormulaScanner::PredefinedProc;
  table['$'] = &TFormulaScanner::DirectiveProc;
  table['.'] = &TFormulaScanner::NumberProc;
  for (int c = '0'; c <= '9'; ++c) table[static_cast<std::size_t>(c)] = &TFormulaScanner::NumberProc;
  table[':'] = &TFormulaScanner::ColonProc;
  table[';'] = &TFormulaScanner::CommentProc;
  table['@'] = &TFormulaScanner::ParameterProc;
  for (int c = 0; c < 256; ++c) {
    if (IsLetterOrUnderscore(static_cast<char16_t>(c))) {
      table[static_cast<std::size_t>(c)] = &TFormulaScanner::IdentProc;
    }
  }
  table['}'] = &TFormulaScanner::CloseBraceProc;
  return table;
}

const std::array<TFormulaScanner::TScanRoutine, 256> TFormulaScanner::kDispatch = TFormulaScanner::MakeDispatch();

void TFormulaScanner::SetLine(std::u16string_view line, TRangeState range) {
  FLine = line;
  FLength = static_cast<int>(line.size());
  FRun = 0;
  FTokenPos = 0;
  // The first Next copies this into FPreviousId, so an entry name that ended one line cannot make
  // a brace at the start of the next line open a body.
  FTokenId = TTokenKind::tkNull;
  FPreviousId = TTokenKind::tkNull;
  FRange = range;
}

TFormulaToken TFormulaScanner::Next() {
  FPreviousId = FTokenId;
  FTokenPos = FRun;
  if (AtEnd()) {
    // A continued string stays open over an empty line, like every other range.
    FTokenId = TTokenKind::tkNull;
  } else {
    switch (FRange) {
      case TRangeState::rsOutside:
        ScanOutside();
        break;
      case TRangeState::rsFormula:
        ScanFormulaChar();
        break;
      case TRangeState::rsFormulaString:
        // Back to the ordinary range first: ScanString sets rsFormulaString again if this line
        // ends in a backslash too. In the other order that mark would be lost.
        FRange = TRangeState::rsFormula;
        ScanString(FRun);
        break;
      case TRangeState::rsCompressed:
        ScanCompressed();
        break;
    }
  }
  return {FTokenId, FTokenPos, FRun - FTokenPos};
}

void TFormulaScanner::ScanOutside() {
  if (At(FRun) == u'{') {
    ++FRun;
    // A body opens just behind an entry name on the same line; a brace elsewhere between entries
    // is coloured as comment.
    if (FPreviousId == TTokenKind::tkEntry) {
      FTokenId = TTokenKind::tkSymbol;
      FRange = TRangeState::rsFormula;
    } else {
      FTokenId = TTokenKind::tkComment;
    }
    return;
  }
  const std::size_t found = FLine.find(u'{', static_cast<std::size_t>(FRun));
  if (found == std::u16string_view::npos) {
    FTokenId = TTokenKind::tkComment;
    FRun = FLength;
    return;
  }
  const int brace = static_cast<int>(found);
  // The call before split off the class word, so what is left up to the brace is the entry and
  // needs no second classification.
  if (FPreviousId == TTokenKind::tkKey) {
    FTokenId = TTokenKind::tkEntry;
    FRun = brace;
    return;
  }
  FHeader.clear();
  // The classifier gets the line from its start through the brace. If it takes "class Foo {" for a
  // class, the tokens are the key "class" (0 to 4), the entry " Foo " (5 to 9) and the brace as
  // symbol, which starts the formula range.
  for (int i = 0; i <= brace; ++i) FHeader.push_back(CodePointToAnsiChar(FLine[static_cast<std::size_t>(i)]));
  switch (ParseEntryHeader(FHeader).Kind) {
    case THeaderKind::hkEntry:
      FTokenId = TTokenKind::tkEntry;
      FRun = brace;
      break;
    case THeaderKind::hkClass: {
      // The word class: up to the first blank or tab after its first character, never past the brace, so the
      // rest of the header still follows as the entry.
      int end = FRun + 1;
      while (end < brace && !IsBlankOrTab(At(end))) ++end;
      FTokenId = TTokenKind::tkKey;
      FRun = end;
      break;
    }
    case THeaderKind::hkComment:
    case THeaderKind::hkNone:
      FTokenId = TTokenKind::tkComment;
      FRun = FLength;
      break;
  }
}

void TFormulaScanner::ScanCompressed() {
  while (FRun < FLength && At(FRun) != u'}') ++FRun;
  // The line with the closing brace becomes one symbol token up to and including the brace. A line
  // without it is one identifier token, and the range stays compressed for the next line.
  if (FRun < FLength) {
    ++FRun;
    FTokenId = TTokenKind::tkSymbol;
    FRange = TRangeState::rsOutside;
  } else {
    FTokenId = TTokenKind::tkIdentifier;
  }
}

void TFormulaScanner::ScanFormulaChar() {
  const char16_t c = At(FRun);
  // The table ends at 255, so larger codes must not reach it.
  if (c > 255) {
    InvalidProc();
  } else {
    (this->*kDispatch[c])();
  }
  // Recoloured after the scan, so token lengths and range changes are the same for both file
  // types. Labels, numbers, strings and comments keep their kinds.
  if (FFileType == TSynZtFileType::ftParameters) {
    switch (FTokenId) {
      case TTokenKind::tkKey:
      case TTokenKind::tkPredefined:
      case TTokenKind::tkParameter:
      case TTokenKind::tkFunction:
      case TTokenKind::tkDirective:
        FTokenId = TTokenKind::tkIdentifier;
        break;
      default:
        break;
    }
  }
}

void TFormulaScanner::SpaceProc() {
  FTokenId = TTokenKind::tkSpace;
  const char16_t first = At(FRun++);
  // A line break at the token's start stands alone, with "\r\n" taken as one; otherwise the run
  // takes in blanks and control characters alike.
  if (first == u'\n') return;
  if (first == u'\r') {
    if (At(FRun) == u'\n') ++FRun;
    return;
  }
  while (FRun < FLength && At(FRun) >= 1 && At(FRun) <= 32) ++FRun;
}

void TFormulaScanner::SymbolProc() {
  FTokenId = TTokenKind::tkSymbol;
  ++FRun;
}

void TFormulaScanner::StringProc() { ScanString(FRun + 1); }

// The token's start is already fixed by Next, so the opening quote belongs to the token although
// the search begins behind it.
void TFormulaScanner::ScanString(int from) {
  FTokenId = TTokenKind::tkString;
  int i = from;
  while (i < FLength) {
    const char16_t c = At(i);
    if (c == u'"') {
      FRun = i + 1;
      return;
    }
    if (c == u'\\') {
      int rest = i + 1;
      while (rest < FLength && IsBlankOrTab(At(rest))) ++rest;
      if (rest == FLength) {
        // Continued on the next line: the token takes the backslash and the blanks after it.
        FRun = FLength;
        FRange = TRangeState::rsFormulaString;
        return;
      }
      // Steps over the escaped character, so a quote after a backslash does not close the string.
      // In "a\"b" the scan goes from the backslash at 2 straight to the b at 4 and closes at 5. A
      // backslash in last place was caught above, so the step cannot pass the line's end.
      i += 2;
    } else {
      ++i;
    }
  }
  // Neither closed nor continued: the string ends with the line, and the next one starts as
  // ordinary formula text.
  FRun = FLength;
}

void TFormulaScanner::PredefinedProc() {
  ScanIdentifier(FRun + 1);
  // Set after the call, so that it replaces whatever kind the word behind the # would have had; a
  // # alone still makes a token of one character.
  FTokenId = TTokenKind::tkPredefined;
}

// Runs to the next comma or the line's end, so blanks and semicolons before it belong to the
// directive.
void TFormulaScanner::DirectiveProc() {
  FTokenId = TTokenKind::tkDirective;
  ++FRun;
  while (FRun < FLength && At(FRun) != u',') ++FRun;
}

void TFormulaScanner::NumberProc() {
  FTokenId = TTokenKind::tkNumber;
  while (FRun < FLength && (IsDigit(At(FRun)) || At(FRun) == u'.')) ++FRun;
  // At gives a zero character past the end, so these peeks need no length check. "1.5e-3" is one
  // token of six characters: digits and point, the e, the sign, the last digit.
  if (At(FRun) == u'e' || At(FRun) == u'E') {
    ++FRun;
    if (At(FRun) == u'+' || At(FRun) == u'-') ++FRun;
    while (FRun < FLength && IsDigit(At(FRun))) ++FRun;
  }
}

void TFormulaScanner::ColonProc() {
  // A double colon starts a compressed body, which lasts to the next closing brace, on this line
  // or a later one.
  if (At(FRun + 1) == u':') {
    FTokenId = TTokenKind::tkSymbol;
    FRun += 2;
    FRange = TRangeState::rsCompressed;
  } else {
    InvalidProc();
  }
}

// A closing brace in a comment is swallowed here and so does not end the entry.
void TFormulaScanner::CommentProc() {
  FTokenId = TTokenKind::tkComment;
  ++FRun;
  while (FRun < FLength && At(FRun) != u'\0' && At(FRun) != u'\r' && At(FRun) != u'\n') ++FRun;
}

void TFormulaScanner::ParameterProc() {
  ScanIdentifier(FRun + 1);
  FTokenId = TTokenKind::tkParameter;
}

void TFormulaScanner::IdentProc() { FTokenId = ScanIdentifier(FRun); }

TTokenKind TFormulaScanner::ScanIdentifier(int from) {
  int end = from;
  while (end < FLength && IsLetterOrUnderscore(At(end))) ++end;
  TTokenKind kind = IsKeyword(FLine.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(end - from)))
                        ? TTokenKind::tkKey
                        : TTokenKind::tkIdentifier;
  while (end < FLength && IsIdentifierChar(At(end))) ++end;
  // Keywords are never labels or functions. "z1:" becomes a label of three characters with its
  // colon; "sin (x)" gives a function token of four, as blanks behind a word belong to its token
  // while the parenthesis is left for the next.
  if (kind == TTokenKind::tkIdentifier) {
    if (At(end) == u':') {
      ++end;
      kind = TTokenKind::tkLabel;
    } else {
      while (end < FLength && IsBlankOrTab(At(end))) ++end;
      if (At(end) == u'(') kind = TTokenKind::tkFunction;
    }
  }
  FRun = end;
  return kind;
}

void TFormulaScanner::CloseBraceProc() {
  FTokenId = TTokenKind::tkSymbol;
  ++FRun;
  // What follows on this line is read as text between entries.
  FRange = TRangeState::rsOutside;
}

void TFormulaScanner::InvalidProc() {
  FTokenId = TTokenKind::tkInvalid;
  // Stepping over the character keeps the scan moving on bad input.
  ++FRun;
}

}  // namespace zt
