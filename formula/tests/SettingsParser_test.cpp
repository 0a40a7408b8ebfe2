/*
 * Runs formula texts through a test front end and checks what the settings parser makes of a
 * default section: typed parameters, functions, headings, forwards, plain settings, warnings and
 * error positions. Successful parses are read back through the parameter list, the printed
 * statements and the section's setting list. Failures arrive as ECompileError and are compared by
 * code and position or by text. A configuration chooses the kind of formula and has to exist
 * before the front end built on it. Rows count from 0, so after the leading "default:" line the
 * first line of a case is row 1.
 */
#include "formula/language/SettingsParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formula/language/ClassCache.h"
#include "formula/language/ClassDeclarations.h"
#include "formula/tests/support/CheckedTrees.h"
#include "formula/tests/support/TestFrontEnd.h"

namespace zt {
namespace {

using testing::CreateFormulaKind;
using testing::TTestFrontEnd;

class SettingsParser : public ::testing::Test {
 protected:
  // Finds a declaration by name within one category. Functions live under pcFunction, so the tests
  // for func blocks must pass that; headings are found under the default, pcParameter.
  TParamInfo& Param(const std::string& name, TParamCategory category = pcParameter) {
    const int index = FFrontEnd.GetParams().Find(name, {category});
    EXPECT_GE(index, 0) << name;
    return FFrontEnd.GetParams().GetParam(index);
  }

  // Declared before FFrontEnd because members are initialised in declaration order and the front
  // end's initialiser dereferences this pointer. Destruction runs the other way, so the
  // configuration also outlives the front end.
  std::unique_ptr<TCompilerConfiguration> FConfiguration = CreateFormulaKind();
  TTestFrontEnd FFrontEnd{*FConfiguration};
};

TEST_F(SettingsParser, TypesUntypedBlocksByTheirDefaultOrEnumeration) {
  FFrontEnd.Parse(
      "default:\nparam a\n  default = 1.5\nendparam\nparam b\n  enum = \"x\" \"y\"\n  default = 1\nendparam\n"
      "param c\n  caption = \"C\"\n  hint = \"h\"\nendparam\nparam @d = e.f\n");
  // No block here names a type, so the parser infers one: the literal 1.5 makes a float, an enum
  // makes an int whose default is an index into the list, and a block with neither falls back to
  // complex.
  EXPECT_EQ(Param("a").Specifier(), tyFloat);
  auto& b = static_cast<TIntParamInfo&>(Param("b"));
  EXPECT_EQ(b.Specifier(), tyInt);
  EXPECT_EQ(b.EnumList(), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(b.Default(), 1);
  EXPECT_EQ(Param("c").Specifier(), tyComplex);
  EXPECT_EQ(Param("c").Caption(), "C");
  EXPECT_EQ(Param("c").Hint(), "h");
  // The one-line form with "=" opens no block and needs no endparam. It is recorded as a forward
  // from d to the member path e.f.
  EXPECT_EQ(FFrontEnd.GetParams().FindForward("d"), "e.f");
  EXPECT_TRUE(FFrontEnd.Warnings().empty());
}

TEST_F(SettingsParser, RoundsIntBoundsToEvenAndKeepsFloatBounds) {
  FFrontEnd.Parse(
      "default:\nint param n\n  min = 0.5\n  max = 3.5\nendparam\nint param m\n  min = (2.5, 1)\n  max = 2.5\nendparam\n"
      "float param f\n  min = -1\n  max = 2.5\n  exponential = true\nendparam\n");
  auto& n = static_cast<TIntParamInfo&>(Param("n"));
  // Halves go to the even neighbour: 0.5 becomes 0, 3.5 becomes 4 and 2.5 becomes 2. Ordinary
  // rounding up would give 1 for the first and 3 for the last.
  EXPECT_EQ(n.Min(), 0);
  EXPECT_EQ(n.Max(), 4);
  auto& m = static_cast<TIntParamInfo&>(Param("m"));
  // A complex literal gives its real part as the bound, so (2.5, 1) counts as 2.5 and rounds to 2.
  // Equal bounds are accepted; only a minimum above the maximum is an error.
  EXPECT_EQ(m.Min(), 2);
  EXPECT_EQ(m.Max(), 2);
  auto& f = static_cast<TFloatParamInfo&>(Param("f"));
  EXPECT_EQ(f.Min(), -1);
  EXPECT_EQ(f.Max(), 2.5);
  EXPECT_TRUE(f.IsExponential());
}

TEST_F(SettingsParser, FunctionsAndHeadings) {
  FFrontEnd.Parse(
      "default:\nfunc f\n  default = cabs()\nendfunc\ncolor func g\nendfunc\nheading\n  caption = \"A\"\nendheading\n"
      "heading\n  text = \"t\"\n  expanded = false\nendheading\n");
  // The default is written as a call with empty parentheses but stored as a function code. A color
  // func without a default gets the normal merge function instead.
  EXPECT_EQ(static_cast<TAbstractFuncParamInfo&>(Param("f", pcFunction)).Default(), fnCAbs_User);
  EXPECT_EQ(static_cast<TAbstractFuncParamInfo&>(Param("g", pcFunction)).Default(), fnMergeNormal);
  // Headings have no name in the text, so the parser makes one from "~~" and a running number that
  // starts at 0. They then share the parameter list with ordinary parameters.
  auto& first = static_cast<THeadingParamInfo&>(Param("~~0"));
  EXPECT_EQ(first.Caption(), "A");
  // Without an expanded setting a heading starts open; the second heading shows that false is
  // taken over.
  EXPECT_TRUE(first.DefaultExpanded());
  auto& second = static_cast<THeadingParamInfo&>(Param("~~1"));
  EXPECT_EQ(second.Text(), "t");
  EXPECT_FALSE(second.DefaultExpanded());
}

TEST(SettingsParserClass, HeadingsOfAClassCarryItsName) {
  auto configuration = CreateFormulaKind();
  // Given a class, the front end parses as that class, and the generated heading name gets "~" and
  // the class name appended: "~~0" becomes "~~0~Object".
  TTestFrontEnd frontEnd(*configuration, SystemClasses().front().get());
  frontEnd.Parse("default:\nheading\nendheading\n");
  EXPECT_GE(frontEnd.GetParams().Find("~~0~Object", {pcParameter}), 0);
}

TEST_F(SettingsParser, DuplicatesReplaceTheEarlierDeclarationWithAWarning) {
  FFrontEnd.Parse(
      "default:\nfloat param a\n  caption = \"one\"\n  enabled = @b > 0\nendparam\nfloat param a\n  caption = \"two\"\n"
      "  default = 2 * 3\n  visible = false\nendparam\nmode = \"fast\"\nmode = -3\nmode = #pixel\nlimit = z\n"
      "precision = 4 + 1\n");
  // The second block takes the place of the first, so the count stays 1 and nothing of the first
  // block survives, including its enabled expression, which is absent from the statements below.
  EXPECT_EQ(FFrontEnd.GetParams().Count(), 1);
  EXPECT_EQ(Param("a").Caption(), "two");
  // The parameter warning points at the repeated name (row 5, column 12), the setting warnings at
  // the start of each repeated line. Three mode lines give two warnings, since the first is no
  // duplicate.
  EXPECT_EQ(FFrontEnd.Warnings(),
            (std::vector<std::string>{"5:12 Duplicate parameter definition", "11:0 Duplicate setting",
                                      "12:0 Duplicate setting"}));
  // Expressions are compiled into the INIT section unfolded, so 2 * 3 stays a product. The order
  // is not that of the text: visible stands before precision there but is printed after it.
  EXPECT_EQ(FFrontEnd.PrintStatements(),
            "SECTION INIT\nSETTING DEFAULT a (2 * 3)\nSETTING PRECISION (4 + 1)\nSETTING VISIBLE a False\nSECTION DEFAULT\n");
  TFormulaSettingList& settings = *FFrontEnd.SectionSettings("DEFAULT");
  // Only mode and limit remain as plain settings. The last mode wins, so entry 0 holds #pixel
  // rather than "fast" or -3, while the bare name z in limit is also read as a predefined symbol.
  ASSERT_EQ(settings.Count(), 2);
  EXPECT_EQ(settings.Setting(0).Specifier(), fssPredefined);
  EXPECT_EQ(settings.Setting(1).Identifier(), "LIMIT");
  EXPECT_EQ(settings.Setting(1).Specifier(), fssPredefined);
}

// One faulty text with the expected error. Text is put after a "default:" line, so Position {2, 8}
// means the second line of Text, column 8 counted from 0.
struct TSettingsErrorCase {
  const char* Text;
  TCompileError Code;
  TCodePosition Position;
};

TEST(SettingsParserErrors, ReportCodeAndPosition) {
  // Bounds are compared as the parameter's own type, and a minimum above the maximum is reported
  // at the minimum's value. A missing end keyword is reported where the text stops or where the
  // next block begins.
  const std::vector<TSettingsErrorCase> cases = {
      {"int param n\n  min = 2\n  max = 1\nendparam", TCompileError::ceMinExceedsMax, {2, 8}},
      {"float param f\n  min = 2\n  max = 1.5\nendparam", TCompileError::ceMinExceedsMax, {2, 8}},
      {"int param n\n  exponential = true\nendparam", TCompileError::ceInvalidSetting, {2, 16}},
      {"color func f\n  default = sin()\nendfunc", TCompileError::ceInvalidSetting, {2, 12}},
      {"func f\n  default = foo()\nendfunc", TCompileError::ceInvalidFunction, {2, 12}},
      {"func f\n  default = sin(1)\nendfunc", TCompileError::ceCloseParExpected, {2, 16}},
      {"param a", TCompileError::ceEndParamExpected, {1, 7}},
      {"endparam", TCompileError::ceEndParamMisplaced, {1, 0}},
      {"endheading", TCompileError::ceEndHeadingMisplaced, {1, 0}},
      {"param a\nparam b", TCompileError::ceParamNested, {2, 0}},
      {"func a\nparam b", TCompileError::ceEndFuncExpected, {2, 0}},
      {"heading\nheading", TCompileError::ceHeadingNested, {2, 0}},
      {"float x", TCompileError::ceParamKeywordExpected, {1, 6}},
      {"float func x", TCompileError::ceParamKeywordExpected, {1, 6}},
      {"precision", TCompileError::ceAssignExpected, {1, 0}},
      {"param a\n  enum = 1\nendparam", TCompileError::ceStringExpected, {2, 9}},
      {"float param a\n  enum = \"x\"\nendparam", TCompileError::ceTypeError, {2, 9}},
      {"param a\n  default = x\nendparam", TCompileError::ceInvalidSetting, {2, 12}},
      {"param a\n  expanded = true\nendparam", TCompileError::ceInvalidSetting, {2, 2}},
      {"heading\n  expanded = 1\nendheading", TCompileError::ceTypeError, {2, 13}},
      {"color param c\n  min = 1\nendparam", TCompileError::ceInvalidSetting, {2, 8}},
      {"param a\n  default = true\n  min = 1\nendparam", TCompileError::ceInvalidSetting, {3, 8}},
      {"param a = b.\n", TCompileError::ceIdentifierExpected, {1, 11}},
      {"param a b", TCompileError::ceCommaExpected, {1, 8}},
      {"mode = - x", TCompileError::ceLiteralExpected, {1, 9}},
      {"mode = 1 2", TCompileError::ceCommaExpected, {1, 9}},
  };
  for (const TSettingsErrorCase& c : cases) {
    auto configuration = CreateFormulaKind();
    TTestFrontEnd frontEnd(*configuration);
    try {
      frontEnd.Parse(std::string("default:\n") + c.Text);
      // Reached only when Parse accepts the text. The failure is not fatal, so the remaining cases
      // still run.
      ADD_FAILURE() << "no error for " << c.Text;
    } catch (const ECompileError& e) {
      EXPECT_EQ(e.Code(), c.Code) << c.Text << ": " << e.what();
      EXPECT_EQ(e.Position(), c.Position) << c.Text;
    }
  }
}

// A setting that nobody takes is refused at its name, so that the editor jumps to the name; a fault of the value
// (its form, its range) is reported at the value.
TEST(SettingsParserErrors, UnknownAndRepeatedSettingsPointAtTheirName) {
  struct TCase {
    bool Coloring;
    const char* Text;
    TCodePosition Position;
    const char* Message;  // the error or warning
  };
  const TCase cases[] = {
      {false, "title = \"T\"\n  foo = 1\n", {2, 2}, "Invalid setting"},
      {true, "title = \"T\"\nmaxiter = 100\n", {2, 0}, "Invalid setting"},
      {false, "float param p\n    foo = 1\nendparam\n", {2, 4}, "Invalid setting"},
      {false, "title = \"T\"\n title = \"U\"\n", {2, 1}, "Duplicate setting"},
      {false, "maxiter = 1.5\n", {1, 10}, "Incompatible types"},
      {false, "maxiter = 0\n", {1, 10}, "Literal out of range"},
      {false, "title = x\n", {1, 8}, "Invalid setting"},
  };
  for (const TCase& c : cases) {
    auto configuration = c.Coloring ? testing::CreateColoringKind() : CreateFormulaKind();
    TTestFrontEnd frontEnd(*configuration);
    // Errors and warnings end up in this one string as "row:column message", so the table can
    // treat both alike. It stays empty if nothing is reported, which then fails the comparison.
    std::string found;
    try {
      frontEnd.Parse(std::string("default:\n") + c.Text);
      // what a kind's reader does: the formula kind reads the iteration limit, a coloring does not
      TFormulaSettingReader reader(frontEnd.SectionSettings("DEFAULT"));
      // Both reads must come before VerifyProcessed, which refuses each setting that no read has
      // taken. A coloring skips the MAXITER read, and so the same line becomes an invalid setting
      // there.
      reader.ReadString("TITLE", "");
      // The last two arguments are the accepted range, which is why 0 is out of range while 100
      // would pass.
      if (!c.Coloring) reader.ReadInteger("MAXITER", 100, 1, 1000000);
      reader.VerifyProcessed();
      // Looked at only after everything else has passed, so an error takes precedence over a
      // duplicate warning.
      if (!frontEnd.Warnings().empty()) found = frontEnd.Warnings().front();
    } catch (const ECompileError& e) {
      found = testing::CompileErrorText(e);
    }
    EXPECT_EQ(found, std::to_string(c.Position.Row) + ":" + std::to_string(c.Position.Column) + " " + c.Message)
        << c.Text;
  }
}

TEST(SettingsParserKinds, TransformationKindReadsItsSections) {
  auto configuration = testing::CreateTransformationKind();
  TTestFrontEnd frontEnd(*configuration);
  frontEnd.Parse("#pixel = #pixel + 1\ndefault:\nprecision = 8\nparam p\nendparam");
  // The text opens without a label and lands in TRANSFORM. The precision expression is placed at
  // the start of that section although it is written later, and #pixel prints as #0. The empty
  // param block adds a parameter but no statement.
  EXPECT_EQ(frontEnd.PrintStatements(), "SECTION TRANSFORM\nSETTING PRECISION 8\n(#0 = (#0 + 1))\nSECTION DEFAULT\n");
  EXPECT_EQ(frontEnd.GetParams().Count(), 1);
  EXPECT_TRUE(configuration->IsPredefinedConstant(preMagn));
}

TEST(SettingsParserErrors, BlocksOnlyInTheParameterSection) {
  auto configuration = CreateFormulaKind();
  TTestFrontEnd frontEnd(*configuration);
  // Registered before Parse so that "options:" is a known settings section. The error then comes
  // from the param keyword, not from the label.
  configuration->RegisterSection(std::make_unique<TFormulaSection>("OPTIONS", stSettings));
  try {
    frontEnd.Parse("options:\nparam a\nendparam");
    ADD_FAILURE();
  } catch (const ECompileError& e) {
    EXPECT_EQ(e.Code(), TCompileError::ceKeywordMisplaced);
  }
}

}  // namespace
}  // namespace zt
