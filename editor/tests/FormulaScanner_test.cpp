/*
 * Scans one line at a time, from a given start state, and compares the tokens and the state left
 * behind with a table. RunTable passes its rows to Scan, which feeds a new scanner, turns the
 * tokens into "kind:text" strings and checks that they cover the line without gaps. The range
 * state is all that passes from one line to the next, so a construct over several lines is covered
 * by rows that start in the state an earlier row ended in.
 */
#include "editor/formulaeditor/FormulaScanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zt {
namespace {

using R = TRangeState;

// Indexed by the numeric value of the kind, so the names must stand in the declaration order of
// TTokenKind. A kind inserted into the enum needs its name at the same position, or the later ones
// are reported wrongly.
const char* KindName(TTokenKind kind) {
  static const char* const kNames[] = {"comment", "ident",  "key",   "label",  "number",    "space",   "string", "entry",
                                       "symbol",  "predef", "param", "func",   "directive", "invalid", "null"};
  return kNames[static_cast<int>(kind)];
}

// Yields one char per UTF-16 unit, so token lengths stay comparable; a unit of 128 or more becomes
// '%', which is why the euro sign is expected as "invalid:%" or "comment:%".
std::string Narrow(std::u16string_view text) {
  std::string result;
  for (const char16_t c : text) result += c < 128 ? static_cast<char>(c) : '%';
  return result;
}

// The tokens of a line as "kind:text" and its end range.
struct TScan {
  std::vector<std::string> Tokens;
  TRangeState End;
};

TScan Scan(std::u16string_view line, TRangeState start, TSynZtFileType fileType = TSynZtFileType::ftFormula) {
  TFormulaScanner scanner(fileType);
  scanner.SetLine(line, start);
  TScan result{{}, start};
  int expected = 0;
  for (TFormulaToken token = scanner.Next(); token.Kind != TTokenKind::tkNull; token = scanner.Next()) {
    // The expected start begins at 0 and moves to the end of the token just read, so a gap fails
    // here as well as an overlap.
    EXPECT_EQ(token.Start, expected) << "tokens must tile the line";
    EXPECT_GT(token.Length, 0);
    expected = token.Start + token.Length;
    result.Tokens.push_back(std::string(KindName(token.Kind)) + ":" +
                            Narrow(line.substr(static_cast<std::size_t>(token.Start),
                                               static_cast<std::size_t>(token.Length))));
    // A line of n characters has at most n tokens. Going beyond that means empty tokens, and
    // without this stop such a scanner would keep the loop running forever.
    if (result.Tokens.size() > line.size()) break;
  }
  // Catches a scanner that reports tkNull before the end of the line; an empty line passes with no
  // tokens and 0.
  EXPECT_EQ(expected, static_cast<int>(line.size()));
  result.End = scanner.Range();
  return result;
}

struct TCase {
  std::u16string_view Line;
  TRangeState Start;
  std::vector<std::string> Tokens;
  TRangeState End;
};

// Rows are independent: the end state of one is not handed to the next, so a row must name its own
// start state.
void RunTable(const std::vector<TCase>& cases, TSynZtFileType fileType = TSynZtFileType::ftFormula) {
  for (const TCase& c : cases) {
    const TScan scan = Scan(c.Line, c.Start, fileType);
    EXPECT_EQ(scan.Tokens, c.Tokens) << Narrow(c.Line);
    EXPECT_EQ(scan.End, c.End) << Narrow(c.Line);
  }
}

// Outside an entry, text counts as a comment unless a header and its brace follow; "comment {" and
// a brace without a header stay comments and leave the state outside.
TEST(FormulaScanner, LinesBetweenEntries) {
  RunTable({
      {u"", R::rsOutside, {}, R::rsOutside},
      {u"free text between entries", R::rsOutside, {"comment:free text between entries"}, R::rsOutside},
      {u"Mandel(XAXIS) {", R::rsOutside, {"entry:Mandel(XAXIS) ", "symbol:{"}, R::rsFormula},
      {u"class Shape {", R::rsOutside, {"key:class", "entry: Shape ", "symbol:{"}, R::rsFormula},
      // Indented, the keyword attribute goes to the first blank only.
      {u"  class Shape {", R::rsOutside, {"key: ", "entry: class Shape ", "symbol:{"}, R::rsFormula},
      {u"comment {", R::rsOutside, {"comment:comment {"}, R::rsOutside},
      {u"{", R::rsOutside, {"comment:{"}, R::rsOutside},
  });
}

// Blanks after an identifier, function or parameter name join its token ("z "), while those after
// keywords, numbers and symbols form a space token. In "} next {" the state leaves the entry and
// enters another within one line, so it ends in rsFormula.
TEST(FormulaScanner, InsideAnEntry) {
  RunTable({
      {u"init:", R::rsFormula, {"label:init:"}, R::rsFormula},
      {u"z = sqr (z) + #pixel", R::rsFormula,
       {"ident:z ", "symbol:=", "space: ", "func:sqr ", "symbol:(", "ident:z", "symbol:)", "space: ", "symbol:+",
        "space: ", "predef:#pixel"},
       R::rsFormula},
      {u"@bailout", R::rsFormula, {"param:@bailout"}, R::rsFormula},
      {u"ENDIF", R::rsFormula, {"key:ENDIF"}, R::rsFormula},
      {u"int1 int_1", R::rsFormula, {"key:int1", "space: ", "ident:int_1"}, R::rsFormula},
      {u"returnx", R::rsFormula, {"ident:returnx"}, R::rsFormula},
      {u"1.5e-3 . 2E+", R::rsFormula, {"number:1.5e-3", "space: ", "number:.", "space: ", "number:2E+"},
       R::rsFormula},
      {u"$define DEBUG, x", R::rsFormula, {"directive:$define DEBUG", "symbol:,", "space: ", "ident:x"},
       R::rsFormula},
      {u"x ; a comment", R::rsFormula, {"ident:x ", "comment:; a comment"}, R::rsFormula},
      {u": { ? ~ ' `", R::rsFormula,
       {"invalid::", "space: ", "invalid:{", "space: ", "invalid:?", "space: ", "invalid:~", "space: ",
        "invalid:'", "space: ", "invalid:`"},
       R::rsFormula},
      {u"}", R::rsFormula, {"symbol:}"}, R::rsOutside},
      {u"} next {", R::rsFormula, {"symbol:}", "entry: next ", "symbol:{"}, R::rsFormula},
      {u"\u20ac", R::rsFormula, {"invalid:%"}, R::rsFormula},
      {u"\u20ac", R::rsOutside, {"comment:%"}, R::rsOutside},
  });
}

// Case does not matter for the match: "Return" and "STATIC" are keywords too. "fi" and "tin" have
// the letters of "if" and "int" in another order and must stay identifiers, as must "class", which
// is a keyword only in front of an entry.
TEST(FormulaScanner, EveryKeywordIsOneAndSlotSharersAreTold) {
  for (const std::u16string_view word :
       {u"if", u"else", u"elseif", u"endif", u"while", u"endwhile", u"repeat", u"until", u"func", u"endfunc",
        u"param", u"endparam", u"heading", u"endheading", u"int", u"float", u"complex", u"bool", u"color", u"true",
        u"false", u"new", u"this", u"const", u"static", u"import", u"return", u"Return", u"STATIC"}) {
    EXPECT_EQ(Scan(word, R::rsFormula).Tokens, std::vector<std::string>{"key:" + Narrow(word)}) << Narrow(word);
  }
  // Words with the sum of a keyword but other letters.
  for (const std::u16string_view word : {u"fi", u"tin", u"falsf", u"class", u"whilf", u"bloo"}) {
    EXPECT_EQ(Scan(word, R::rsFormula).Tokens, std::vector<std::string>{"ident:" + Narrow(word)}) << Narrow(word);
  }
}

// Only a trailing backslash carries a string over to the next line; an unclosed string without one
// ends with its line. An empty line inside a continued string keeps the string state.
TEST(FormulaScanner, StringsAndContinuedStrings) {
  RunTable({
      {u"s = \"a \\\" b\"", R::rsFormula, {"ident:s ", "symbol:=", "space: ", "string:\"a \\\" b\""}, R::rsFormula},
      {u"\"open", R::rsFormula, {"string:\"open"}, R::rsFormula},
      {u"\"costs \u20ac\"", R::rsFormula, {"string:\"costs %\""}, R::rsFormula},
      // The continued token takes the backslash and the blanks after it.
      {u"\"first \\  \t", R::rsFormula, {"string:\"first \\  \t"}, R::rsFormulaString},
      {u"", R::rsFormulaString, {}, R::rsFormulaString},
      {u"\\", R::rsFormulaString, {"string:\\"}, R::rsFormulaString},
      {u"second\" + x", R::rsFormulaString, {"string:second\"", "space: ", "symbol:+", "space: ", "ident:x"},
       R::rsFormula},
  });
}

// After "::" the state is compressed for the following lines, even if text follows on the same
// line. The run up to and including "}" is a single symbol token that ends the entry, so " after"
// is a comment again.
TEST(FormulaScanner, CompressedBodies) {
  RunTable({
      {u"::", R::rsFormula, {"symbol:::"}, R::rsCompressed},
      {u"::abc", R::rsFormula, {"symbol:::", "ident:abc"}, R::rsCompressed},
      {u"Q29tcHJlc3NlZA", R::rsCompressed, {"ident:Q29tcHJlc3NlZA"}, R::rsCompressed},
      {u"", R::rsCompressed, {}, R::rsCompressed},
      {u"xyz} after", R::rsCompressed, {"symbol:xyz}", "comment: after"}, R::rsOutside},
  });
}

// Keywords, predefined names, parameters and functions all come back as identifiers here; labels,
// numbers, symbols and comments keep their kinds.
TEST(FormulaScanner, ParameterFilesColourOnlyTheCommonKinds) {
  RunTable(
      {
          {u"if #z @p sqr( $x", R::rsFormula,
           {"ident:if", "space: ", "ident:#z ", "ident:@p ", "ident:sqr", "symbol:(", "space: ",
            "ident:$x"},
           R::rsFormula},
          {u"zoom: 1.5 ; c", R::rsFormula, {"label:zoom:", "space: ", "number:1.5", "space: ", "comment:; c"},
           R::rsFormula},
      },
      TSynZtFileType::ftParameters);
}

}  // namespace
}  // namespace zt
