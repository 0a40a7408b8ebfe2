/*
 * Runs formula source through the parser and compares the result as text or as an error.
 * ParseEntry prints the parsed statements with parentheses around the operators, so a wrong
 * grouping shows up as a different string. Wrong source must end in an ECompileError, whose code
 * and position are compared. Further tests look at the functions declared during parsing, inside
 * and outside a class, and at the bounds on the depth and size of expressions.
 */
#include "formula/language/Parser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "formula/language/ClassCache.h"
#include "formula/language/ClassDeclarations.h"
#include "formula/language/Functions.h"
#include "formula/tests/TestFiles.h"
#include "formula/tests/support/TestFrontEnd.h"

namespace zt {
namespace {

using testing::CreateFormulaKind;
using testing::TTestFrontEnd;

// The printed statements of an entry, one a line.
std::string ParseEntry(const std::string& text) {
  // Both objects are new for every call, so a function declared by one case cannot clash with the
  // next. The configuration comes first because the front end uses it and must be destroyed before
  // it. A compile error passes through to the caller.
  auto configuration = CreateFormulaKind();
  TTestFrontEnd frontEnd(*configuration);
  frontEnd.Parse(text);
  return frontEnd.PrintStatements();
}

// Trees includes the section headings. An entry without labels starts in INIT; a bare colon moves
// on to LOOP, and the last statement after it is printed under BAILOUT.
struct TTreeCase {
  const char* Text;
  const char* Trees;
};

TEST(Parser, BuildsTreesByPrecedence) {
  // Powers group to the left: 2 ^ 3 ^ 2 is (2 ^ 3) ^ 2, which is 64 and not 512. Assignments group
  // to the right. A sign binds tighter than a power but looser than a member access, so -a ^ 2
  // squares -a, while -a.b negates the member. After "(" a sign and a number form one literal,
  // which prints as -2 without parentheses of its own.
  const std::vector<TTreeCase> cases = {
      {"x = y = 3", "SECTION INIT\n(x = (y = 3))\n"},
      {"a = 2 ^ 3 ^ 2", "SECTION INIT\n(a = ((2 ^ 3) ^ 2))\n"},
      {"a = -2 ^ 2, b = -a ^ 2, c = -a.b", "SECTION INIT\n(a = ((-2) ^ 2))\n(b = ((-a) ^ 2))\n(c = (-(a . b)))\n"},
      {"a = (-2 ^ 2) + (- b)", "SECTION INIT\n(a = ((-2 ^ 2) + (-b)))\n"},
      {"!a && b || c == d + e * f % g", "SECTION INIT\n(((!a) && b) || (c == (d + ((e * f) % g))))\n"},
      {"a - b - c / d / e", "SECTION INIT\n((a - b) - ((c / d) / e))\n"},
      {"a = |z + 1| < +4", "SECTION INIT\n(a = (|(z + 1)| < 4))\n"},
      {"z = sin(z, (1, 2)) + fn1(z) + @f(z) + f() + #pixel + @p + \"s\"",
       "SECTION INIT\n(z = ((((((sin(z, (1,2)) + fn1(z)) + f(z)) + f()) + #0) + @p) + \"s\"))\n"},
      {"a[1, b[2]] = c[(3)]", "SECTION INIT\n(a[1, b[2]] = c[3])\n"},
      {"float a[] = 1, complex #z, Foo o[3], bool b = true", "SECTION INIT\n(float a[] = 1)\ncomplex #20\nFoo o[3]\n(bool b = True)\n"},
      {"o = new Foo(1, 2), p = new @cls, q = new Bar", "SECTION INIT\n(o = new Foo(1, 2))\n(p = new @cls())\n(q = new Bar())\n"},
      {"if a < 1\nelseif b\nelse\nendif\nwhile x\nendwhile\nrepeat\nuntil y",
       "SECTION INIT\nIF (a < 1)\nELSEIF b\nELSE\nENDIF\nWHILE x\nENDWHILE\nREPEAT\nUNTIL y\n"},
      {"float func f(const float a, int &b, Foo c) const\n  return a\nendfunc\nfunc g()\n  return\nendfunc\nx = f(1, 2, 3)",
       "SECTION INIT\nFUNC f/3\nRETURN a\nENDFUNC\nFUNC g/0\nRETURN\nENDFUNC\n(x = f(1, 2, 3))\n"},
      {"global:\nx = 1\ninit:\n:\ny = 2\nz < 4", "SECTION GLOBAL\n(x = 1)\nSECTION INIT\nSECTION LOOP\n(y = 2)\nSECTION BAILOUT\n(z < 4)\n"},
      {"z = 0:\nz = z * z\n|z| < 4", "SECTION INIT\n(z = 0)\nSECTION LOOP\n(z = (z * z))\nSECTION BAILOUT\n(|z| < 4)\n"},
  };
  for (const TTreeCase& c : cases) {
    EXPECT_EQ(ParseEntry(c.Text), c.Trees) << c.Text;
  }
}

// Random expressions over every operator against their trees, written by tests/precedence/generate.py from the
// precedence table and the tokenizer's folding of signed numbers after "(".
TEST(Parser, MatchesTheGeneratedPrecedenceTable) {
  // Built from the source directory, so the test does not depend on where it is started.
  const std::filesystem::path data = std::filesystem::path(ZT_SOURCE_DIR) / "formula/tests/data/precedence.txt";
  std::istringstream lines(test::ReadFile(data.string()));
  std::string line;
  int cases = 0;
  while (std::getline(lines, line)) {
    // A line holds the source, a tab and the expected tree. A line without a tab stops the test,
    // as the split below would have no meaning.
    const std::size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    const std::string source = line.substr(0, tab);
    EXPECT_EQ(ParseEntry("init:\n" + source), "SECTION INIT\n" + line.substr(tab + 1) + "\n") << source;
    ++cases;
  }
  // Without a lower limit, an empty data file would pass with nothing compared.
  EXPECT_GT(cases, 100);
}

struct TParseErrorCase {
  const char* Text;
  TCompileError Code;
  TCodePosition Position;
};

TEST(Parser, ReportsGrammarErrorsAtTheOffendingToken) {
  // Positions are line and column, counted from 0: the nested "func g()" on the second line is {1,
  // 0}. If the text ends inside an expression, the last token is reported: "x = (a + b" points at
  // b in column 9. A missing endfunc is reported just behind the text instead, at {1, 5}. The pair
  // f and F shows that function names are compared without regard to case.
  const std::vector<TParseErrorCase> cases = {
      {"return 1", TCompileError::ceOperatorExpected, {0, 7}},
      {"static func f()\nendfunc", TCompileError::ceKeywordMisplaced, {0, 0}},
      {"func f()\nloop:\nendfunc", TCompileError::ceEndFuncExpected, {1, 0}},
      {"func f()\nx = 1", TCompileError::ceEndFuncExpected, {1, 5}},
      {"endfunc", TCompileError::ceEndFuncMisplaced, {0, 0}},
      {"func f()\nfunc g()", TCompileError::ceFuncNested, {1, 0}},
      {"func f()\nendfunc\nfunc F()", TCompileError::ceFunctionAlreadyDeclared, {2, 5}},
      {"func x", TCompileError::ceIdentifierExpected, {0, 5}},
      {"func f(float a b)", TCompileError::ceCloseParExpected, {0, 15}},
      {"func f(1)", TCompileError::ceArgTypeExpected, {0, 7}},
      {"func f(if a)", TCompileError::ceKeywordMisplaced, {0, 7}},
      {"func f(float 2)", TCompileError::ceIdentifierExpected, {0, 13}},
      {"func f() x", TCompileError::ceCommaExpected, {0, 9}},
      {"else x", TCompileError::ceCommaExpected, {0, 5}},
      {"if", TCompileError::ceExprExpected, {0, 0}},
      {"x = a[]", TCompileError::ceExprExpected, {0, 6}},
      {"x = a[1", TCompileError::ceCloseBracketExpected, {0, 6}},
      {"x = f(1, )", TCompileError::ceExprExpected, {0, 9}},
      {"x = f(1,, 2)", TCompileError::ceExprExpected, {0, 8}},
      {"x = f(1", TCompileError::ceCloseParExpected, {0, 6}},
      {"x = (a + b", TCompileError::ceCloseParExpected, {0, 9}},
      {"x = ()", TCompileError::ceExprExpected, {0, 5}},
      {"x = |a", TCompileError::cePipeExpected, {0, 5}},
      {"x = |(a|", TCompileError::ceCloseParExpected, {0, 7}},
      {"x = |a)|", TCompileError::cePipeExpected, {0, 6}},
      {"x = 1 b", TCompileError::ceOperatorExpected, {0, 6}},
      {"x = 1 (b)", TCompileError::ceOperatorExpected, {0, 6}},
      {"x = * b", TCompileError::ceOperatorExpected, {0, 4}},
      {"x = 1 +", TCompileError::ceExprExpected, {0, 6}},
      {"x = endif", TCompileError::ceKeywordMisplaced, {0, 4}},
      {"float 1", TCompileError::ceVariableExpected, {0, 6}},
      {"Foo @p", TCompileError::ceVariableExpected, {0, 4}},
      {"import \"missing.zcl\"", TCompileError::ceImportFileNotFound, {0, 7}},
  };
  for (const TParseErrorCase& c : cases) {
    try {
      ParseEntry(c.Text);
      ADD_FAILURE() << "no error for " << c.Text;
    } catch (const ECompileError& e) {
      EXPECT_EQ(e.Code(), c.Code) << c.Text << ": " << e.what();
      EXPECT_EQ(e.Position(), c.Position) << c.Text;
    }
  }
}

TEST(Parser, DeclaresFunctionsAtParseTime) {
  auto configuration = CreateFormulaKind();
  TTestFrontEnd frontEnd(*configuration);
  frontEnd.Parse("float func area(const float a, Shape &s) const\nendfunc\nx = area(1, s)");
  // Spelled differently on purpose: the list finds functions regardless of case.
  const TFunctionDeclaration* area = frontEnd.GetFunctionList().Find("AREA");
  ASSERT_NE(area, nullptr);
  // A function outside a class is static without the keyword; writing "static" there is an error,
  // as the table above shows. Inside a class the flag depends on the keyword.
  EXPECT_TRUE(area->Flags().Contains(ffStatic));
  EXPECT_TRUE(area->Flags().Contains(ffConst));
  EXPECT_EQ(area->ReturnType(), tyFloat);
  ASSERT_EQ(area->ArgumentCount(), 2);
}

// Inside a class: static functions, the constructor named after the class, and "this" in its functions.
TEST(Parser, DeclaresClassFunctions) {
  TClassDeclaration* objectClass = SystemClasses().front().get();
  auto configuration = CreateFormulaKind();
  TTestFrontEnd frontEnd(*configuration, objectClass);
  frontEnd.Parse("static func Count()\nendfunc\nfunc object(int n)\n  return this\nendfunc");
  EXPECT_EQ(frontEnd.PrintStatements(), "SECTION INIT\nFUNC Count/0\nENDFUNC\nFUNC object/1\nRETURN THIS\nENDFUNC\n");
  TFunctionList& functions = frontEnd.GetFunctionList();
  EXPECT_TRUE(functions.Find("COUNT")->Flags().Contains(ffStatic));
  // "object" matches the name of the class apart from its case, and that alone makes it the
  // constructor.
  EXPECT_EQ(functions.UserConstructor(), functions.Find("OBJECT"));
  EXPECT_TRUE(functions.Find("OBJECT")->Flags().Contains(ffUserConstructor));
  EXPECT_FALSE(functions.Find("OBJECT")->Flags().Contains(ffStatic));
}

// A chain of one precedence level is as deep as one operator, however long; real nesting is bounded, and a
// statement that passes the bound is refused at the start of its expression.
TEST(Parser, RefusesTreesDeeperThanTheBound) {
  // Gives n operands and so n - 1 operators besides the first assignment: chain(3) is "x = 1 + 1 +
  // 1".
  const auto chain = [](int operands, const char* op = " + ") {
    std::string text = "x = 1";
    for (int i = 1; i < operands; ++i) text += op + std::string("1");
    return text;
  };
  // The first chain has more operators than the depth bound has levels and still passes, since
  // equal precedence adds no depth. The third puts such a chain between products; substr(4) cuts
  // off its leading "x = ".
  for (const std::string& text : {chain(kMaxExpressionDepth + 1), chain(kMaxExpressionOperators, " - "),
                                  "x = 2 * " + chain(kMaxExpressionDepth + 1).substr(4) + " + 3 * 4"}) {
    EXPECT_NO_THROW(ParseEntry(text)) << text.substr(0, 40);
  }
  const std::string nested = std::string(20000, '(') + "1" + std::string(20000, ')');
  // These pass a bound in different ways: by parentheses, by signs, by parentheses on the right of
  // an operator, and by assignments, which nest because they group to the right. The last two are
  // shallow but hold too many operators. The two halves of the final product stay within the bound
  // separately, so the operators have to be counted over the whole expression.
  for (const std::string& text : {"x = " + nested, "  y = " + std::string(20000, '-') + "1", "x = 1 + " + nested,
                                  chain(kMaxExpressionDepth + 1, " = x = "), chain(kMaxExpressionOperators + 2),
                                  "x = (" + chain(kMaxExpressionOperators / 2 + 1).substr(4) + ") * (" +
                                      chain(kMaxExpressionOperators / 2 + 1).substr(4) + ")"}) {
    try {
      ParseEntry(text);
      ADD_FAILURE() << text.substr(0, 40);
    } catch (const ECompileError& e) {
      EXPECT_EQ(e.Code(), TCompileError::ceExprTooComplex);
      EXPECT_STREQ(e.what(), "Expression too complex");
      // The entry that begins with two blanks expects column 2: the position is that of the first
      // token, not the start of the line or the place where the bound was passed.
      EXPECT_EQ(e.Position(), (TCodePosition{0, text[0] == ' ' ? 2 : 0})) << text.substr(0, 40);
    }
  }
}

}  // namespace
}  // namespace zt
