/*
 * Splits the text of an entry into statements and hands each to the FOnParseStatement callback as
 * a chain of tokens closed by an end token. Parse calls ScanStatement until the entry ends; the
 * Read methods append to the chain through AddToken, and FinishStatement sends it off. FFinished
 * tells that the statement is complete, FDepth counts open parentheses and brackets, and
 * FCurPosition is where the current token starts. Section labels go to the same callback as single
 * tokens, including labels that the text leaves out and the configuration supplies. The callback
 * runs while the stream stands just behind the statement, so its effects apply before the next one
 * is read.
 */
#include "formula/language/Tokenizer.h"

#include <array>
#include <utility>

#include "formula/CompilerMessages.h"
#include "formula/EntryStream.h"
#include "formula/TextScan.h"
#include "foundation/AnsiCodePage.h"
#include "foundation/ScopeExit.h"
#include "platform/AsciiCase.h"

namespace zt {

namespace {

// Longer runs of identifier characters continue as the next token.
constexpr std::size_t kMaxIdentifierLength = 256;

struct TPredefinedName {
  std::string_view Name;
  TPredefined Predefined;
};

// The names of the older syntax, looked up before the configuration's own.
constexpr std::array<TPredefinedName, 9> kLegacyPredefinedNames = {{
    {"PIXEL", prePixel},
    {"LASTSQR", preLastSqr},
    {"RAND", preRandom},
    {"PI", prePi},
    {"E", preE},
    {"MAXIT", preMaxIter},
    {"SCRNMAX", preScreenMax},
    {"SCRNPIX", preScreenPixel},
    {"WHITESQ", preWhiteSq},
}};

// Names must be in upper case, because ReadPredefined converts the text and the search compares
// exactly. The array size is written out, so a new entry needs a higher count as well.
constexpr std::array<TPredefinedName, 25> kPredefinedNames = {{
    {"RANDOM", preRandom},
    {"MAXITER", preMaxIter},
    {"NUMITER", preNumIter},
    {"SCREENMAX", preScreenMax},
    {"SCREENPIXEL", preScreenPixel},
    {"WIDTH", preWidth},
    {"HEIGHT", preHeight},
    {"X", preX},
    {"Y", preY},
    {"CENTER", preCenter},
    {"MAGN", preMagn},
    {"ANGLE", preAngle},
    {"STRETCH", preStretch},
    {"SKEW", preSkew},
    {"INDEX", preIndex},
    {"Z", preZ},
    {"SOLID", preSolid},
    {"RANDOMRANGE", preRandomRange},
    {"COLOR", preColor},
    {"CALCULATIONPURPOSE", preCalculationPurpose},
    {"DZ", preDZ},
    {"DPIXEL", preDPixel},
    {"SA1", preSA1},
    {"SA2", preSA2},
    {"SA3", preSA3},
}};

// A linear search with an exact comparison. The output stays untouched when nothing matches, so
// callers can chain several lookups on the same variable.
template <std::size_t N>
bool FindPredefined(const std::array<TPredefinedName, N>& names, std::string_view identifier,
                    TPredefined& predefined) {
  for (const TPredefinedName& entry : names) {
    if (entry.Name == identifier) {
      predefined = entry.Predefined;
      return true;
    }
  }
  return false;
}

// FN1 .. FN4, in any case.
bool IsUserFunctionName(std::string_view identifier) {
  return identifier.size() == 3 && SameTextAscii(identifier.substr(0, 2), "FN") && identifier[2] >= '1' &&
         identifier[2] <= '4';
}

// Plain ASCII ranges, independent of the locale. Accented letters of the code page are therefore
// no identifier characters and end in ceInvalidChar when they stand outside strings and comments.
constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool IsIdentifierStart(char c) { return IsLetter(c) || c == '_'; }
constexpr bool IsIdentifierChar(char c) { return IsIdentifierStart(c) || IsDigit(c); }

}  // namespace

// Both objects are kept by reference and must outlive the tokenizer.
TTokenizer::TTokenizer(const TCompilerConfiguration& configuration, TConditionalDefineList& conditionals)
    : FConditionals(conditionals), FConfiguration(configuration) {}

TTokenizer::~TTokenizer() = default;

// Resets the state left by an earlier entry. The scope guard frees a half-built chain when a
// compile error leaves the loop; after a normal end it is released, since FinishStatement has
// already given the last chain away.
void TTokenizer::Parse(TEntryStream& code) {
  FCode = &code;
  FIsLegacySection = false;
  FStartAnalysis = true;
  FConditionals.Clear();
  FreeChain();
  TScopeExit freeChain([this] { FreeChain(); });
  while (!FCode->EndOfEntry()) ScanStatement();
  freeChain.Release();
}

// The label token lives on the stack and is gone when the callback returns. It stays outside the
// chain, so FinishStatement can emit labels while the statement they precede is still held in
// FFirstToken.
void TTokenizer::EmitLabel(const std::string& identifier, TCodePosition position) {
  TLabelToken label(position, identifier);
  if (FOnParseStatement) FOnParseStatement(*this, &label);
}

void TTokenizer::FreeChain() {
  FFirstToken.reset();
  FLastToken = nullptr;
}

// The chain is owned from its first token, each token owning the next; FLastToken merely points to
// its end. The first token also sets FStartPosition, where labels missing from the text are
// reported.
void TTokenizer::AddToken(std::unique_ptr<TToken> token) {
  TToken* added = token.get();
  if (FLastToken == nullptr) {
    FStartPosition = added->Position();
    FFirstToken = std::move(token);
  } else {
    FLastToken->SetNext(std::move(token));
  }
  FLastToken = added;
}

// The line end must be tested before advancing, since afterwards the stream stands on the next
// line. Code that calls Advance directly has to deal with the line end itself.
void TTokenizer::Consume() {
  if (FCode->EndOfLine()) FFinished = true;
  FCode->Advance();
}

void TTokenizer::ScanStatement() {
  FFinished = false;
  FDepth = 0;
  while (!FCode->EndOfEntry()) {
    FCurPosition = FCode->Position();
    const char c = FCode->QueryChar();
    // The code here only clears and queries the conditional list, so switching is left to the
    // callback that receives the directive. In switched-off text the words after a directive are
    // skipped, which leaves just the directive and the end token in the chain.
    if (!FConditionals.Enabled()) {
      // Switched-off text: only directives and statement ends count.
      if (c == '$') {
        ReadDirective();
      } else if (c == ';') {
        FCode->AdvanceLine();
        FFinished = true;
      } else {
        // Quotes and parentheses have no meaning in switched-off text, so a comma ends the
        // statement here even inside a string or an argument list.
        if (c == ',') FFinished = true;
        Consume();
      }
    } else if (IsBlankOrTab(c)) {
      Consume();
    } else if (IsIdentifierStart(c)) {
      std::string identifier = ReadIdentifier();
      // A label is an identifier that opens the statement and has the colon directly behind it.
      // The test comes before ReadWord, so even a word that is a keyword can be a label.
      // FStartAnalysis is cleared after the call, because InsertFirstLabel still needs it.
      if (FFirstToken == nullptr && !FCode->EndOfEntry() && FCode->QueryChar() == ':') {
        FCode->Advance();
        HandleNameLabel(identifier, FCurPosition);
        FStartAnalysis = false;
        return;
      }
      ReadWord(FCurPosition, std::move(identifier));
    } else if (IsDigit(c)) {
      bool imaginary = false;
      std::unique_ptr<TLiteral> literal = ReadNumber(imaginary);
      AddToken(NewToken<TLiteralToken>(FCurPosition, std::move(literal)));
    } else {
      switch (c) {
        case '#': ReadPredefined(); break;
        case '@': ReadParameter(); break;
        case '$': ReadDirective(); break;
        case '"': ReadString(); break;
        case '(': ReadParenthesis(); break;
        case '.':
          // Tells a number such as .5 from the dot symbol.
          if (DotStartsNumber()) {
            bool imaginary = false;
            std::unique_ptr<TLiteral> literal = ReadNumber(imaginary);
            AddToken(NewToken<TLiteralToken>(FCurPosition, std::move(literal)));
          } else {
            AddSymbol(symDot, '\0', symDot);
          }
          break;
        case ')':
          AddSymbol(symRightPar, '\0', symRightPar);
          --FDepth;
          break;
        case '[':
          AddSymbol(symLeftBracket, '\0', symLeftBracket);
          ++FDepth;
          break;
        case ']':
          AddSymbol(symRightBracket, '\0', symRightBracket);
          --FDepth;
          break;
        case ',':
          // Outside parentheses and brackets a comma works like a line end: "a = 1, b = 2" gives
          // two statements, while "f(a, b)" stays one with a comma symbol in it.
          if (FDepth != 0) {
            AddSymbol(symComma, '\0', symComma);
          } else {
            Consume();
            FFinished = true;
          }
          break;
        case ';':
          FCode->AdvanceLine();
          FFinished = true;
          break;
        case ':':
          FCode->Advance();
          // The tokens before the colon still belong to the section that ends here, so they must
          // be sent before the label of the new section.
          FinishStatement();
          HandleColonLabel(FCurPosition);
          return;
        case '=': AddSymbol(symEqual, '=', symDoubleEqual); break;
        case '<': AddSymbol(symLess, '=', symLessEqual); break;
        case '>': AddSymbol(symMore, '=', symMoreEqual); break;
        case '!': AddSymbol(symExclam, '=', symExclamEqual); break;
        case '&': AddSymbol(symAmper, '&', symDoubleAmper); break;
        case '|': AddSymbol(symPipe, '|', symDoublePipe); break;
        case '+': AddSymbol(symPlus, '\0', symPlus); break;
        case '-': AddSymbol(symMinus, '\0', symMinus); break;
        case '*': AddSymbol(symAsterisk, '\0', symAsterisk); break;
        case '/': AddSymbol(symSlash, '\0', symSlash); break;
        case '^': AddSymbol(symCaret, '\0', symCaret); break;
        case '%': AddSymbol(symPercent, '\0', symPercent); break;
        case '~': AddSymbol(symTilde, '\0', symTilde); break;
        default:
          // The character is a code page byte and is converted for the message text.
          throw ECompileError(TCompileError::ceInvalidChar, FCurPosition, "'" + AnsiToUtf8(std::string(1, c)) + "'");
      }
    }
    if (FFinished) break;
  }
  FinishStatement();
}

// An empty chain, as from a blank or comment line, sends nothing. Missing labels go out first, so
// that the callback has opened the section before the statement arrives.
void TTokenizer::FinishStatement() {
  if (FFirstToken == nullptr) return;
  // A directive needs no section, so it may stand before the first label; the omitted label then
  // waits for the first real statement.
  if (FStartAnalysis && FFirstToken->Specifier() != tsDirective) {
    HandleOmittedLabel();
    FStartAnalysis = false;
  }
  if (FIsLegacySection && LegacySectionEnds()) EmitLabel(FConfiguration.LegacyLabel(), FStartPosition);
  AddToken(NewToken<TEndToken>(FCurPosition));
  // Moved to a local so that the member is already empty while the callback runs. The tokens are
  // freed when this method returns or the callback throws, so the callback may not keep pointers
  // to them.
  std::unique_ptr<TToken> chain = std::move(FFirstToken);
  FLastToken = nullptr;
  if (FOnParseStatement) FOnParseStatement(*this, chain.get());
}

std::string TTokenizer::ReadIdentifier() {
  std::string identifier;
  while (identifier.size() < kMaxIdentifierLength && !FCode->EndOfEntry() &&
         IsIdentifierChar(FCode->QueryChar())) {
    identifier += FCode->QueryChar();
    Consume();
  }
  return identifier;
}

// Keywords win over other words. Otherwise a following parenthesis decides: "sin (x)" gives a
// function token, "fn1(x)" a user function token and "sin" alone a variable token.
void TTokenizer::ReadWord(TCodePosition position, std::string identifier) {
  TKeyword keyword = kwIf;
  if (FindKeyword(identifier, kwIf, kwEndHeading, keyword)) {
    AddToken(NewToken<TKeywordToken>(position, keyword));
    return;
  }
  if (!NextNonBlankOnLineIs('(')) {
    AddToken(NewToken<TVariableToken>(position, std::move(identifier)));
  } else if (IsUserFunctionName(identifier)) {
    AddToken(NewToken<TUserFunctionToken>(position, std::move(identifier)));
  } else {
    AddToken(NewToken<TFunctionToken>(position, std::move(identifier)));
  }
}

bool TTokenizer::NextNonBlankOnLineIs(char c) {
  // The word just read ended its line, so the stream is already on the next one. A parenthesis
  // there belongs to another statement and must not turn the word into a call.
  if (FFinished) return false;
  // The look-ahead leaves the stream where it was, since PopState undoes the advances on each way
  // out of the loop.
  FCode->PushState();
  bool found = false;
  while (!FCode->EndOfEntry()) {
    const char next = FCode->QueryChar();
    if (!IsBlankOrTab(next)) {
      found = next == c;
      break;
    }
    if (FCode->EndOfLine()) break;
    FCode->Advance();
  }
  FCode->PopState();
  return found;
}

// The prefix character (# or @) at the current position must be followed by an identifier on its line.
std::string TTokenizer::ReadPrefixedIdentifier(TCompileError error) {
  if (FCode->EndOfLine()) throw ECompileError(error, FCurPosition);
  FCode->Advance();
  if (!IsIdentifierStart(FCode->QueryChar())) throw ECompileError(error, FCurPosition);
  return ReadIdentifier();
}

void TTokenizer::ReadPredefined() {
  const TCodePosition position = FCurPosition;
  const std::string name = AsciiUpperCase(ReadPrefixedIdentifier(TCompileError::ceInvalidPredefined));
  TPredefined predefined = prePixel;
  // The legacy names and the configuration's own are tried first, so they take precedence over the
  // general table.
  if (!IsLegacyPredefined(FConfiguration, name, predefined) && !FindPredefined(kPredefinedNames, name, predefined)) {
    throw ECompileError(TCompileError::ceInvalidPredefined, position);
  }
  AddToken(NewToken<TPredefinedToken>(position, predefined));
}

void TTokenizer::ReadParameter() {
  const TCodePosition position = FCurPosition;
  std::string name = ReadPrefixedIdentifier(TCompileError::ceInvalidParameter);
  // A parameter used as a call, such as "@f(z)", becomes the same kind of token as fn1 to fn4,
  // carrying the name without its prefix.
  if (NextNonBlankOnLineIs('(')) {
    AddToken(NewToken<TUserFunctionToken>(position, std::move(name)));
  } else {
    AddToken(NewToken<TParameterToken>(position, std::move(name)));
  }
}

void TTokenizer::ReadDirective() {
  const TCodePosition position = FCurPosition;
  // Saved before Consume moves on. Without it, a lone $ at the end of a line would take the first
  // word of the next line as its name.
  const bool endsLine = FCode->EndOfLine();
  Consume();
  if (endsLine || !IsIdentifierStart(FCode->QueryChar())) {
    throw ECompileError(TCompileError::ceInvalidDirective, position);
  }
  const std::string name = AsciiUpperCase(ReadIdentifier());
  for (int directive = dvDefine; directive <= dvEndIf; ++directive) {
    if (DirectiveText(static_cast<TDirective>(directive)) == name) {
      AddToken(NewToken<TDirectiveToken>(position, static_cast<TDirective>(directive)));
      return;
    }
  }
  throw ECompileError(TCompileError::ceInvalidDirective, position);
}

void TTokenizer::ReadString() {
  const TCodePosition position = FCurPosition;
  std::string text;
  // There are no escape sequences: the next quote ends the text, and "" gives an empty string. The
  // closing quote goes through Consume, so that one at the line end finishes the statement.
  for (;;) {
    // The opening quote or a character of the text must not end the line or the entry.
    if (FCode->EndOfLine()) throw ECompileError(TCompileError::ceUnterminatedString, position);
    FCode->Advance();
    const char c = FCode->QueryChar();
    if (c == '"') break;
    text += c;
  }
  Consume();
  AddToken(NewToken<TStringToken>(position, AnsiToUtf8(text)));
}

void TTokenizer::AddSymbol(TSymbol single, char second, TSymbol pair) {
  // Keeps a pair from forming across lines: "<" at the end of one line and "=" at the start of the
  // next stay separate symbols. A second character of '\0' means that the symbol has no pair, and
  // the third argument is then unused.
  const bool endsLine = FCode->EndOfLine();
  Consume();
  if (second != '\0' && !endsLine && FCode->QueryChar() == second) {
    Consume();
    AddToken(NewToken<TSymbolToken>(FCurPosition, pair));
  } else {
    AddToken(NewToken<TSymbolToken>(FCurPosition, single));
  }
}

bool TTokenizer::DotStartsNumber() {
  if (FCode->EndOfLine()) return false;
  FCode->PushState();
  FCode->Advance();
  char c = FCode->QueryChar();
  // Looks one character further after an E, so ".E5" counts as a number, which ReadNumber then
  // rejects, while ".exp" is a dot followed by a word.
  if ((c == 'E' || c == 'e') && !FCode->EndOfLine()) {
    FCode->Advance();
    c = FCode->QueryChar();
  }
  FCode->PopState();
  return IsDigit(c);
}

// The caller passes the error that names what should have followed. A blank that ends the line
// throws, so the direct Advance cannot leave the line unnoticed.
void TTokenizer::SkipBlanksInLine(TCompileError error) {
  while (IsBlankOrTab(FCode->QueryChar())) {
    if (FCode->EndOfLine()) throw ECompileError(error, FCode->Position());
    FCode->Advance();
  }
}

// A sign between "(" and a number belongs to the number, and "(" number "," starts a complex literal; in an
// argument list the parenthesis is always plain.
void TTokenizer::ReadParenthesis() {
  const TCodePosition parPosition = FCurPosition;
  if (FCode->EndOfLine()) {
    Consume();
    AddToken(NewToken<TSymbolToken>(parPosition, symLeftPar));
    ++FDepth;
    return;
  }
  FCode->Advance();
  SkipBlanksInLine(TCompileError::ceExprExpected);
  // Returns '\0' when there is no sign and then leaves signPosition alone. Blanks are allowed
  // between the sign and what follows it.
  const auto readSign = [this](TCodePosition& signPosition) {
    const char sign = FCode->QueryChar();
    if (sign != '+' && sign != '-') return '\0';
    signPosition = FCode->Position();
    if (FCode->EndOfLine()) throw ECompileError(TCompileError::ceExprExpected, signPosition);
    FCode->Advance();
    SkipBlanksInLine(TCompileError::ceExprExpected);
    return sign;
  };
  const auto startsNumber = [this] { return IsDigit(FCode->QueryChar()) || FCode->QueryChar() == '.'; };
  TCodePosition signPosition;
  const char sign = readSign(signPosition);
  // FLastToken is still the token before the parenthesis, because the parenthesis is not added
  // until its meaning is known. "f(-3, 2)" therefore keeps a minus symbol and two arguments, while
  // "(-3, 2)" elsewhere is one complex literal.
  const bool argumentList =
      FLastToken != nullptr && (FLastToken->Specifier() == tsFunction || FLastToken->Specifier() == tsUserFunction);
  if (argumentList || !startsNumber()) {
    AddToken(NewToken<TSymbolToken>(parPosition, symLeftPar));
    if (sign != '\0') AddToken(NewToken<TSymbolToken>(signPosition, sign == '+' ? symPlus : symMinus));
    ++FDepth;
    return;
  }
  const TCodePosition numberPosition = FCode->Position();
  bool imaginary = false;
  std::unique_ptr<TLiteral> first = ReadNumber(imaginary);
  if (sign == '-') first->Invert();
  // FFinished is set here only if the number's last character ended the line; the next character
  // would then come from the following line.
  if (FFinished) throw ECompileError(TCompileError::ceCloseParExpected, FCode->Position());
  SkipBlanksInLine(TCompileError::ceCloseParExpected);
  // No comma, so this is an ordinary parenthesis: "(-3 + x)" yields the parenthesis, the literal
  // -3 and, from the main loop, the rest. The literal is placed at its sign if it has one.
  if (FCode->QueryChar() != ',') {
    AddToken(NewToken<TSymbolToken>(parPosition, symLeftPar));
    AddToken(NewToken<TLiteralToken>(sign != '\0' ? signPosition : numberPosition, std::move(first)));
    ++FDepth;
    return;
  }
  if (imaginary) throw ECompileError(TCompileError::ceFirstImagLiteral, numberPosition);
  auto complex = std::make_unique<TComplexLiteral>();
  // The parts are handed over as text, so integer and float literals are treated alike. For "(-3,
  // 2)" the real part gets the text of the already inverted first number.
  complex->Real().SetText(first->Text());
  if (FCode->EndOfLine()) throw ECompileError(TCompileError::ceExprExpected, FCode->Position());
  FCode->Advance();
  SkipBlanksInLine(TCompileError::ceExprExpected);
  TCodePosition imagSignPosition;
  const char imagSign = readSign(imagSignPosition);
  if (!startsNumber()) throw ECompileError(TCompileError::ceLiteralExpected, FCode->Position());
  std::unique_ptr<TLiteral> second = ReadNumber(imaginary);
  // The second part may be written with or without its i: "(1, 2i)" means the same as "(1, 2)".
  complex->Imag().SetText(imaginary ? static_cast<TComplexLiteral&>(*second).Imag().Text() : second->Text());
  if (imagSign == '-') complex->Imag().Invert();
  if (FFinished) throw ECompileError(TCompileError::ceCloseParExpected, FCode->Position());
  SkipBlanksInLine(TCompileError::ceCloseParExpected);
  if (FCode->QueryChar() != ')') throw ECompileError(TCompileError::ceCloseParExpected, FCode->Position());
  // The closing parenthesis is used up here and the opening one was never counted, so FDepth stays
  // as it was.
  Consume();
  AddToken(NewToken<TLiteralToken>(parPosition, std::move(complex)));
}

// Collects the text first and picks the literal type afterwards: "2i" becomes complex with only an
// imaginary part, "1.5" and "1E3" become float, and "12" becomes an integer. Errors point to the
// start of the number. The i must come last, so "2i3" is invalid.
std::unique_ptr<TLiteral> TTokenizer::ReadNumber(bool& imaginary) {
  const TCodePosition position = FCode->Position();
  const auto invalid = [position] { return ECompileError(TCompileError::ceInvalidLiteral, position); };
  std::string text;
  bool hasDot = false;
  bool hasExponent = false;
  bool needsDigit = false;
  imaginary = false;
  while (!FCode->EndOfEntry()) {
    const char c = FCode->QueryChar();
    if (IsDigit(c)) {
      if (imaginary) throw invalid();
      text += c;
      needsDigit = false;
    } else if (c == '.') {
      if (imaginary || hasDot || hasExponent) throw invalid();
      hasDot = true;
      text += c;
    } else if (c == 'E' || c == 'e') {
      if (imaginary || hasExponent) throw invalid();
      hasExponent = true;
      // Set until a digit follows, so that "1E" and "1E+" are rejected after the loop. The letter
      // is stored in upper case, which lets the next branch accept a sign directly behind it and
      // nowhere else.
      needsDigit = true;
      text += 'E';
    } else if ((c == '+' || c == '-') && !text.empty() && text.back() == 'E') {
      text += c;
    } else if (c == 'I' || c == 'i') {
      if (imaginary) throw invalid();
      imaginary = true;
    } else if (IsIdentifierChar(c)) {
      // A letter or underscore attached to a number is an error, not the start of a new word: "3x"
      // is invalid.
      throw invalid();
    } else {
      break;
    }
    Consume();
  }
  if (needsDigit) throw invalid();
  try {
    if (imaginary) {
      auto literal = std::make_unique<TComplexLiteral>();
      literal->Imag().SetText(text);
      return literal;
    }
    if (hasDot || hasExponent) {
      auto literal = std::make_unique<TFloatLiteral>();
      literal->SetText(text);
      return literal;
    }
  } catch (const ELiteralError&) {
    // A text with no digit before its exponent (".E5").
    throw invalid();
  }
  auto literal = std::make_unique<TIntLiteral>(0);
  try {
    literal->SetText(text);
  } catch (const ELiteralError&) {
    // The text consists of digits alone at this point, so a failure is reported as a range error
    // instead of a malformed number.
    throw ECompileError(TCompileError::ceLiteralOutOfRange, position);
  }
  return literal;
}

void TTokenizer::InsertFirstLabel(const std::string& identifier, TCodePosition position) {
  // Acts only before the first label of the entry. If the configuration names a section that has
  // to precede this one, its label is emitted first, at the same position.
  if (!FStartAnalysis) return;
  const std::string inserted = FConfiguration.InsertLabel(AsciiUpperCase(identifier));
  if (!inserted.empty()) EmitLabel(inserted, position);
}

void TTokenizer::HandleNameLabel(const std::string& identifier, TCodePosition position) {
  FIsLegacySection = false;
  InsertFirstLabel(identifier, position);
  EmitLabel(identifier, position);
}

void TTokenizer::HandleColonLabel(TCodePosition position) {
  FIsLegacySection = false;
  const std::string& label = FConfiguration.ColonLabel();
  if (label.empty()) throw ECompileError(TCompileError::ceColonLabel, position);
  InsertFirstLabel(label, position);
  EmitLabel(label, position);
  // From here on FinishStatement watches for the section's last statement. With all three labels
  // configured, "z = #pixel:" followed by the lines "z = z*z + #pixel" and "|z| < 4" sends the
  // omitted label, the first statement, the colon label, the second statement, the legacy label
  // and then the comparison.
  FIsLegacySection = !FConfiguration.LegacyLabel().empty();
}

void TTokenizer::HandleOmittedLabel() {
  const std::string& label = FConfiguration.OmittedLabel();
  // Without a configured label, a statement before the first label has no section to belong to and
  // is an error.
  if (label.empty()) throw ECompileError(TCompileError::ceNoStartLabel, FStartPosition);
  InsertFirstLabel(label, FStartPosition);
  EmitLabel(label, FStartPosition);
}

// The last statement of an older section is the one followed by the next label or the end of the entry.
bool TTokenizer::LegacySectionEnds() {
  // Looks past blanks and comment lines for a word with a colon directly behind it, then returns
  // to the old position. Other text means that the section goes on.
  FCode->PushState();
  bool ends = false;
  for (;;) {
    if (FCode->EndOfEntry()) {
      ends = true;
      break;
    }
    const char c = FCode->QueryChar();
    if (IsBlankOrTab(c)) {
      FCode->Advance();
    } else if (c == ';') {
      FCode->AdvanceLine();
    } else {
      if (IsLetter(c)) {
        while (!FCode->EndOfEntry() && IsIdentifierChar(FCode->QueryChar())) FCode->Advance();
        ends = !FCode->EndOfEntry() && FCode->QueryChar() == ':';
      }
      break;
    }
  }
  FCode->PopState();
  return ends;
}

// Finds the words from kwReturn to kwImport in tokens that ReadWord produced as identifiers. In
// "return (x)" the parenthesis makes the word a function token, so return is accepted in that form
// too; other words before a parenthesis remain calls.
bool GetClassKeyword(const TToken& token, TKeyword& keyword) {
  if (token.Specifier() != tsVariable && token.Specifier() != tsFunction) return false;
  const std::string& identifier = static_cast<const TIdentifierToken&>(token).Identifier();
  if (token.Specifier() == tsFunction) return FindKeyword(identifier, kwReturn, kwReturn, keyword);
  return FindKeyword(identifier, kwReturn, kwImport, keyword);
}

bool KeywordToVariableType(TKeyword keyword, TVariableType& type) {
  switch (keyword) {
    case kwComplex: type = tyComplex; return true;
    case kwFloat: type = tyFloat; return true;
    case kwInt: type = tyInt; return true;
    case kwBool: type = tyBool; return true;
    case kwColor: type = tyColor; return true;
    // The type is written in this case as well, so the caller never sees a leftover value.
    default: type = tyUnknown; return false;
  }
}

// Lists the built-in names without their # prefix and without those of the configuration. Two
// spellings of one symbol, such as RAND and RANDOM, both appear.
std::vector<std::string> PredefinedSymbolNames() {
  std::vector<std::string> names;
  for (const TPredefinedName& entry : kLegacyPredefinedNames) names.emplace_back(entry.Name);
  for (const TPredefinedName& entry : kPredefinedNames) names.emplace_back(entry.Name);
  return names;
}

// The identifier must already be in upper case. The fixed table is asked first, so a configuration
// cannot give one of its names another meaning.
bool IsLegacyPredefined(const TCompilerConfiguration& configuration, const std::string& identifier,
                        TPredefined& predefined) {
  return FindPredefined(kLegacyPredefinedNames, identifier, predefined) ||
         configuration.IsPredefinedVariable(identifier, predefined);
}

// Accepts P1 to P6 in upper case only; "p1" and "P7" are refused, so callers convert the case
// beforehand.
bool IsLegacyParameterName(const std::string& identifier) {
  return identifier.size() == 2 && identifier[0] == 'P' && identifier[1] >= '1' && identifier[1] <= '6';
}

}  // namespace zt
