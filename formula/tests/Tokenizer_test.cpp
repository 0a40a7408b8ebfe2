/*
 * Checks how formula text is cut into statements and tokens, which labels are supplied when the
 * text leaves them out, and where lexical errors are reported. The fixture's Tokenize collects
 * each statement the tokenizer hands to its callback and turns the token chain into one string, so
 * a case is just a text and a list of strings. The callback also acts on conditional directives
 * while parsing is under way, since they decide whether the text after them is read at all. The
 * remaining tests cover name lookups and the memory handling of token chains.
 */
#include "formula/language/Tokenizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "formula/EntryStream.h"

namespace zt::tokenizer {
namespace {

// Writes a token as kind:text@row:column, both counted from 0. In "z = 1" the number becomes
// int:1@0:4.
std::string Describe(const TToken& token) {
  std::string text;
  switch (token.Specifier()) {
    case tsEnd: text = "end"; break;
    case tsLabel: text = "label:" + static_cast<const TIdentifierToken&>(token).Identifier(); break;
    case tsFunction: text = "func:" + static_cast<const TIdentifierToken&>(token).Identifier(); break;
    case tsVariable: text = "var:" + static_cast<const TIdentifierToken&>(token).Identifier(); break;
    case tsParameter: text = "par:" + static_cast<const TIdentifierToken&>(token).Identifier(); break;
    case tsUserFunction: text = "ufunc:" + static_cast<const TIdentifierToken&>(token).Identifier(); break;
    case tsLiteral: {
      const TLiteral& literal = *static_cast<const TLiteralToken&>(token).Literal();
      // Whatever is neither int nor float is written as cplx, which covers pairs such as (1.5, -2)
      // and imaginary numbers such as 3i.
      text = (literal.Specifier() == tyInt ? "int:" : literal.Specifier() == tyFloat ? "float:" : "cplx:") +
             literal.Text();
      break;
    }
    case tsSymbol: text = "sym:" + std::string(SymbolText(static_cast<const TSymbolToken&>(token).Symbol())); break;
    case tsKeyword: text = "kw:" + std::string(KeywordText(static_cast<const TKeywordToken&>(token).Keyword())); break;
    // Written as the number of the enumeration value, so the expected 0 for #pixel, 10 for #width
    // and 20 for #z change if the enumeration is renumbered.
    case tsPredefined: text = "pre:" + std::to_string(static_cast<const TPredefinedToken&>(token).Predefined()); break;
    case tsString: text = "str:" + static_cast<const TStringToken&>(token).StringValue(); break;
    case tsDirective:
      text = "dir:" + std::string(DirectiveText(static_cast<const TDirectiveToken&>(token).Directive()));
      break;
  }
  return text + "@" + std::to_string(token.Position().Row) + ":" + std::to_string(token.Position().Column);
}

// Plays the front end's part for the directives: $IFDEF on/off drives the conditional list, and a $IFDEF without
// a name is the front end's "Identifier expected".
class TokenizerTest : public ::testing::Test {
 protected:
  TokenizerTest() {
    // INIT must be registered first: the first registered label is the one put in front of a label
    // that may not open an entry. GLOBAL may open one, so it gets nothing in front.
    FConfiguration.RegisterFirstLabel("INIT");
    FConfiguration.RegisterFirstLabel("GLOBAL");
    // Three names for text in the old style: INIT for text that starts without a label, LOOP for
    // what follows a lone colon, and BAILOUT for the last statement of that part.
    FConfiguration.SetOmittedLabel("INIT");
    FConfiguration.SetColonLabel("LOOP");
    FConfiguration.SetLegacyLabel("BAILOUT");
    FConfiguration.RegisterPredefinedVariable("Z", preZ);
  }

  std::vector<std::string> Tokenize(const std::string& text) {
    // A new tokenizer for each call, but the conditional list belongs to the fixture and is not
    // reset here. A text that leaves a $IFDEF open can therefore affect the next one in the same
    // test.
    TTokenizer tokenizer(FConfiguration, FConditionals);
    std::vector<std::string> statements;
    tokenizer.SetOnParseStatement([&](TTokenizer&, TToken* first) {
      std::string statement;
      // Follows the chain to its end. A label forms a statement of its own without an end token,
      // while the other statements close with one.
      for (const TToken* token = first; token != nullptr; token = token->Next()) {
        statement += (statement.empty() ? "" : " ") + Describe(*token);
      }
      statements.push_back(statement);
      // The statement is recorded first, so directives appear in the result too. The rest of the
      // callback concerns only them.
      if (first->Specifier() != tsDirective) return;
      // Gives null when the directive is followed by something other than a name, such as the end
      // token.
      const auto* name = dynamic_cast<const TIdentifierToken*>(first->Next());
      switch (static_cast<const TDirectiveToken*>(first)->Directive()) {
        case dvIfDef:
          if (name == nullptr) throw ECompileError(TCompileError::ceIdentifierExpected, first->Position());
          // Only the exact word "on" switches the text on; any other name counts as undefined. The
          // call takes effect before the following text is cut, which is what lets "$IFDEF off"
          // suppress it.
          FConditionals.ProcessIfDef(name->Identifier() == "on");
          break;
        case dvElse: FConditionals.ProcessElse(first->Position()); break;
        case dvEndIf: FConditionals.ProcessEndIf(first->Position()); break;
        default: break;
      }
    });
    // Parse calls the callback above for each statement, so the list is complete when it returns.
    auto stream = TEntryStream::CreateFromContents(text);
    tokenizer.Parse(*stream);
    return statements;
  }

  TCompilerConfiguration FConfiguration;
  TConditionalDefineList FConditionals;
};

struct TTokenCase {
  const char* Text;
  std::vector<std::string> Statements;
};

TEST_F(TokenizerTest, CutsStatementsIntoTokens) {
  // An end token sits at the separator that closed the statement, or at the start of the last
  // token if the line simply ends. In "z = z*z + c, |z| < 4" the comma gives end@0:11, while the
  // second end shares 0:19 with the 4.
  const std::vector<TTokenCase> cases = {
      {"z = z*z + c, |z| < 4",
       {"label:INIT@0:0", "var:z@0:0 sym:=@0:2 var:z@0:4 sym:*@0:5 var:z@0:6 sym:+@0:8 var:c@0:10 end@0:11",
        "sym:|@0:13 var:z@0:14 sym:|@0:15 sym:<@0:17 int:4@0:19 end@0:19"}},
      {"init:\na <= b", {"label:init@0:0", "var:a@1:0 sym:<=@1:2 var:b@1:5 end@1:5"}},
      {"init:\na < = b", {"label:init@0:0", "var:a@1:0 sym:<@1:2 sym:=@1:4 var:b@1:6 end@1:6"}},
      {"init:\nx = (1.5, -2)", {"label:init@0:0", "var:x@1:0 sym:=@1:2 cplx:(1.5,-2)@1:4 end@1:4"}},
      {"init:\nx = (1, 3i)", {"label:init@0:0", "var:x@1:0 sym:=@1:2 cplx:(1,3)@1:4 end@1:4"}},
      {"init:\nsin(1, 2)",
       {"label:init@0:0", "func:sin@1:0 sym:(@1:3 int:1@1:4 sym:,@1:5 int:2@1:7 sym:)@1:8 end@1:8"}},
      {"init:\n(-5)", {"label:init@0:0", "sym:(@1:0 int:-5@1:1 sym:)@1:3 end@1:3"}},
      {"init:\n( - x)", {"label:init@0:0", "sym:(@1:0 sym:-@1:2 var:x@1:4 sym:)@1:5 end@1:5"}},
      {"init:\n(-2 ^ 2)", {"label:init@0:0", "sym:(@1:0 int:-2@1:1 sym:^@1:4 int:2@1:6 sym:)@1:7 end@1:7"}},
      {"init:\n1e5 1.5e-3 .5 3i",
       {"label:init@0:0", "float:1E5@1:0 float:1.5E-3@1:4 float:.5@1:11 cplx:(0,3)@1:14 end@1:14"}},
      {"init:\n\"abc; d\" ; comment", {"label:init@0:0", "str:abc; d@1:0 end@1:9"}},
      {"init:\n#pixel #PIXEL #z #Width", {"label:init@0:0", "pre:0@1:0 pre:0@1:7 pre:20@1:14 pre:10@1:17 end@1:17"}},
      {"init:\nFN1(z) fn5(z) @fn (z) @p1",
       {"label:init@0:0",
        "ufunc:FN1@1:0 sym:(@1:3 var:z@1:4 sym:)@1:5 func:fn5@1:7 sym:(@1:10 var:z@1:11 sym:)@1:12 "
        "ufunc:fn@1:14 sym:(@1:18 var:z@1:19 sym:)@1:20 par:p1@1:22 end@1:22"}},
      {"init:\nIF(x) if If", {"label:init@0:0", "kw:IF@1:0 sym:(@1:2 var:x@1:3 sym:)@1:4 kw:IF@1:6 kw:IF@1:9 end@1:9"}},
      {"init :\nz", {"label:INIT@0:0", "var:init@0:0 end@0:5", "label:LOOP@0:5", "label:BAILOUT@1:0", "var:z@1:0 end@1:0"}},
      {"init:\nx = 1 + \\\n  2", {"label:init@0:0", "var:x@1:0 sym:=@1:2 int:1@1:4 sym:+@1:6 int:2@2:2 end@2:2"}},
      {"init:\nx && y || !z != w == v >= u > t % s ~ r & q",
       {"label:init@0:0",
        "var:x@1:0 sym:&&@1:2 var:y@1:5 sym:||@1:7 sym:!@1:10 var:z@1:11 sym:!=@1:13 var:w@1:16 sym:==@1:18 "
        "var:v@1:21 sym:>=@1:23 var:u@1:26 sym:>@1:28 var:t@1:30 sym:%@1:32 var:s@1:34 sym:~@1:36 var:r@1:38 "
        "sym:&@1:40 var:q@1:42 end@1:42"}},
      {"init:\na[1, 2].b", {"label:init@0:0",
                            "var:a@1:0 sym:[@1:1 int:1@1:2 sym:,@1:3 int:2@1:5 sym:]@1:6 sym:.@1:7 var:b@1:8 end@1:8"}},
      // The first label registered first is put in front of a label that may not open an entry.
      {"loop:\nz", {"label:INIT@0:0", "label:loop@0:0", "var:z@1:0 end@1:0"}},
      {"global:\nz", {"label:global@0:0", "var:z@1:0 end@1:0"}},
      // A lone colon: the last statement before the next label goes to the legacy label's section.
      {"z = 0:\nz = z*z, z = z + 1\n|z| < 4\nfinal:\nx",
       {"label:INIT@0:0", "var:z@0:0 sym:=@0:2 int:0@0:4 end@0:5", "label:LOOP@0:5",
        "var:z@1:0 sym:=@1:2 var:z@1:4 sym:*@1:5 var:z@1:6 end@1:7",
        "var:z@1:9 sym:=@1:11 var:z@1:13 sym:+@1:15 int:1@1:17 end@1:17", "label:BAILOUT@2:0",
        "sym:|@2:0 var:z@2:1 sym:|@2:2 sym:<@2:4 int:4@2:6 end@2:6", "label:final@3:0", "var:x@4:0 end@4:0"}},
      {"z = 0 : z = 1, ; done\n|z| < 4 ; end\n",
       {"label:INIT@0:0", "var:z@0:0 sym:=@0:2 int:0@0:4 end@0:6", "label:LOOP@0:6",
        "var:z@0:8 sym:=@0:10 int:1@0:12 end@0:13", "label:BAILOUT@1:0",
        "sym:|@1:0 var:z@1:1 sym:|@1:2 sym:<@1:4 int:4@1:6 end@1:8"}},
      // Switched-off text yields only its directives.
      {"init:\n$IFDEF off\nx = 1 ; $ENDIF\n$ELSE\ny\n$endif",
       {"label:init@0:0", "dir:IFDEF@1:0 var:off@1:7 end@1:7", "dir:ELSE@3:0 end@3:0", "var:y@4:0 end@4:0",
        "dir:ENDIF@5:0 end@5:0"}},
      {"$IFDEF on\nz\n$ENDIF", {"dir:IFDEF@0:0 var:on@0:7 end@0:7", "label:INIT@1:0", "var:z@1:0 end@1:0",
                                "dir:ENDIF@2:0 end@2:0"}},
  };
  // Brackets with two numbers become one complex literal, but after a function name they stay an
  // argument list: compare (1.5, -2) with sin(1, 2). A minus directly before a number joins it
  // after an opening bracket, so (-2 ^ 2) starts with the literal -2.
  for (const TTokenCase& c : cases) {
    // In "init :" the space keeps the word from being a label. It becomes a variable in the INIT
    // section, and the lone colon opens LOOP. The only statement after it is also the last, so
    // BAILOUT follows at once and LOOP stays empty.
    EXPECT_EQ(Tokenize(c.Text), c.Statements) << c.Text;
  }
}

struct TErrorCase {
  const char* Text;
  TCompileError Code;
  TCodePosition Position;
  const char* Message;
};

TEST_F(TokenizerTest, ReportsLexicalErrorsAtTheirPosition) {
  // Number errors point at the start of the number, not at the offending character. 2147483648 is
  // one more than a 32-bit int can hold. Where a bracket is left open after a blank or a comma,
  // the error points at the last character of that line.
  const std::vector<TErrorCase> cases = {
      {"init:\nx = (2i, 1)", TCompileError::ceFirstImagLiteral, {1, 5}, "Invalid complex literal format"},
      {"init:\nx = 1e", TCompileError::ceInvalidLiteral, {1, 4}, "Syntax error in literal number"},
      {"init:\nx = 1.2.3", TCompileError::ceInvalidLiteral, {1, 4}, "Syntax error in literal number"},
      {"init:\nx = 12x", TCompileError::ceInvalidLiteral, {1, 4}, "Syntax error in literal number"},
      {"init:\nx = 3i2", TCompileError::ceInvalidLiteral, {1, 4}, "Syntax error in literal number"},
      {"init:\nx = .e5", TCompileError::ceInvalidLiteral, {1, 4}, "Syntax error in literal number"},
      {"init:\nx = 2147483648", TCompileError::ceLiteralOutOfRange, {1, 4}, "Literal out of range"},
      {"init:\nx = #foo", TCompileError::ceInvalidPredefined, {1, 4}, "Invalid predefined symbol"},
      {"init:\nx = #", TCompileError::ceInvalidPredefined, {1, 4}, "Invalid predefined symbol"},
      {"init:\nx = @ p", TCompileError::ceInvalidParameter, {1, 4}, "Invalid parameter"},
      {"init:\nx = \"abc\ny\"", TCompileError::ceUnterminatedString, {1, 4}, "Unterminated string (\" expected)"},
      {"init:\n$IFNDEF x", TCompileError::ceInvalidDirective, {1, 0}, "Invalid compiler directive"},
      {"init:\nx = ?", TCompileError::ceInvalidChar, {1, 4}, "Invalid character encountered: '?'"},
      {"init:\nx = \xe9", TCompileError::ceInvalidChar, {1, 4}, "Invalid character encountered: '\xc3\xa9'"},
      {"init:\nx = (  \ny)", TCompileError::ceExprExpected, {1, 6}, "Expression expected"},
      {"init:\nx = (1.5,\n2)", TCompileError::ceExprExpected, {1, 8}, "Expression expected"},
      {"init:\nx = (1.5, y)", TCompileError::ceLiteralExpected, {1, 10}, "Literal expected"},
      {"init:\nx = (1.5, 2 + 1)", TCompileError::ceCloseParExpected, {1, 12}, "')' expected"},
      {"init:\nx = (1.5", TCompileError::ceCloseParExpected, {1, 8}, "')' expected"},
      {"$IFDEF off\n$IFDEF x\n$ENDIF", TCompileError::ceIdentifierExpected, {1, 0}, "Identifier expected"},
  };
  // The last case names x and still expects a missing identifier: within switched-off text a
  // directive is delivered without what follows it. It also ends with a conditional open in the
  // shared list, so a case added after it would start from that state.
  for (const TErrorCase& c : cases) {
    try {
      Tokenize(c.Text);
      ADD_FAILURE() << "no error for " << c.Text;
    } catch (const ECompileError& e) {
      EXPECT_EQ(e.Code(), c.Code) << c.Text;
      EXPECT_EQ(e.Position(), c.Position) << c.Text;
      // The message holds no position. For a bad character it quotes the character as UTF-8, so
      // the single byte E9 comes back as the two bytes C3 A9.
      EXPECT_STREQ(e.what(), c.Message) << c.Text;
    }
  }
}

TEST_F(TokenizerTest, LabelsNeedTheConfiguredNames) {
  // Replaces two names set by the constructor. The first text then has no label to start under,
  // and the second has none for its lone colon.
  FConfiguration.SetOmittedLabel("");
  FConfiguration.SetColonLabel("");
  for (const auto& [text, code] : {std::pair{"  z = 1", TCompileError::ceNoStartLabel},
                                   std::pair{"init:\nz = 1 : z", TCompileError::ceColonLabel}}) {
    try {
      Tokenize(text);
      ADD_FAILURE() << text;
    } catch (const ECompileError& e) {
      EXPECT_EQ(e.Code(), code) << text;
    }
  }
  // A text of comments and blank lines yields no statement and so needs no start label: there is
  // no error even with the names changed above.
  EXPECT_EQ(Tokenize("; only a comment\n\n"), std::vector<std::string>{});
}

TEST(TokenizerLookups, ClassKeywordsTypesAndLegacyNames) {
  TKeyword keyword = kwIf;
  // Class keywords are not keywords to the tokenizer; they arrive as variable tokens, or as
  // function tokens when a bracket follows. The lookup therefore takes both kinds and ignores
  // case.
  EXPECT_TRUE(GetClassKeyword(TVariableToken({}, "Static"), keyword));
  EXPECT_EQ(keyword, kwStatic);
  EXPECT_TRUE(GetClassKeyword(TFunctionToken({}, "return"), keyword));
  EXPECT_EQ(keyword, kwReturn);
  // Not every word is accepted in both forms: new is refused as a function token. A parameter
  // token is refused even if its name is a class keyword, so @this remains a parameter.
  EXPECT_FALSE(GetClassKeyword(TFunctionToken({}, "new"), keyword));
  EXPECT_FALSE(GetClassKeyword(TParameterToken({}, "this"), keyword));

  // Starts from a type that neither call should leave behind, so both results are visible. A
  // keyword that is no type sets it to tyUnknown.
  TVariableType type = tyBool;
  EXPECT_TRUE(KeywordToVariableType(kwColor, type));
  EXPECT_EQ(type, tyColor);
  EXPECT_FALSE(KeywordToVariableType(kwParam, type));
  EXPECT_EQ(type, tyUnknown);

  TCompilerConfiguration configuration;
  configuration.RegisterPredefinedVariable("Z", preZ);
  TPredefined predefined = prePixel;
  // Concerns names written without "#". WHITESQ is accepted as it stands, Z is registered in the
  // configuration just above, and WIDTH is refused.
  EXPECT_TRUE(IsLegacyPredefined(configuration, "WHITESQ", predefined));
  EXPECT_EQ(predefined, preWhiteSq);
  EXPECT_TRUE(IsLegacyPredefined(configuration, "Z", predefined));
  EXPECT_EQ(predefined, preZ);
  EXPECT_FALSE(IsLegacyPredefined(configuration, "WIDTH", predefined));
  // The list of names holds both spellings' tables, each name once.
  const std::vector<std::string> names = PredefinedSymbolNames();
  // Adding or removing a predefined name changes this number, and so does a name that slips in
  // twice.
  EXPECT_EQ(names.size(), 34u);
  for (const char* name : {"WHITESQ", "SCRNPIX", "WIDTH", "SA3"})
    EXPECT_EQ(std::count(names.begin(), names.end(), name), 1) << name;

  // Exactly "P" and one digit from 1 to 6, in capitals. P12 shows that a longer name is not
  // matched by its beginning.
  for (const char* name : {"P1", "P6"}) EXPECT_TRUE(IsLegacyParameterName(name)) << name;
  for (const char* name : {"P0", "P7", "p1", "P12", "Q1"}) EXPECT_FALSE(IsLegacyParameterName(name)) << name;
}

TEST(TokenChain, FreesLongChainsWithoutRecursion) {
  auto first = std::make_unique<TEndToken>(TCodePosition{});
  TToken* last = first.get();
  for (int i = 0; i < 1000000; ++i) {
    // Each token owns the next, so first holds the whole chain and last is only a pointer for
    // appending.
    last->SetNext(std::make_unique<TSymbolToken>(TCodePosition{}, symPlus));
    last = last->Next();
  }
  // If each destructor simply destroyed its successor, this would nest a million calls and exhaust
  // the stack. The chain has to be taken apart in a loop.
  first.reset();
}

TEST(TokenChain, PooledTokensReuseTheirBlocksAndMixWithHeapTokens) {
  // Declared before the tokens so that it is destroyed after them; their blocks go back to it when
  // they are deleted.
  TTokenPool pool;
  // Forty characters are more than common string implementations store inline, so the name has
  // memory of its own that the token's destructor must free, even though the token's block is only
  // returned to the pool.
  std::unique_ptr<TToken> first(new (pool) TVariableToken(TCodePosition{1, 2}, std::string(40, 'v')));
  const void* firstBlock = first.get();
  // The middle token comes from the ordinary heap, yet all three are deleted through the same
  // pointer type. Deleting a token must therefore find out where its memory came from.
  first->SetNext(std::make_unique<TSymbolToken>(TCodePosition{}, symPlus));
  first->Next()->SetNext(std::unique_ptr<TToken>(new (pool) TEndToken(TCodePosition{1, 50})));
  EXPECT_EQ(static_cast<TVariableToken&>(*first).Identifier(), std::string(40, 'v'));
  EXPECT_EQ(first->Next()->Next()->Position(), (TCodePosition{1, 50}));
  first.reset();
  // The first token is freed last, after the rest of its chain: its block is the next one handed out.
  std::unique_ptr<TToken> reused(new (pool) TKeywordToken(TCodePosition{}, kwIf));
  // The block is reused for a different token type, so blocks are not kept apart by type.
  EXPECT_EQ(reused.get(), firstBlock);
  EXPECT_EQ(static_cast<TKeywordToken&>(*reused).Keyword(), kwIf);
}

}  // namespace
}  // namespace zt::tokenizer
