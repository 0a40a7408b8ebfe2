/*
 * Runs short entry texts through the whole front end and compares what comes out: the printed
 * statements, the kept settings, the error codes and their positions. A configuration is made
 * first, a front end is created for it, and Parse then fills the expression list and the other
 * results that the tests read. Some tests call a custom function handler directly to see its part
 * alone, and others let the parser call it. The last one reads parsed front ends from several
 * threads, which is why the result is first turned into plain text.
 */
#include "formula/language/CompilerFrontEnd.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "formula/CompilerMessages.h"
#include "formula/EntryStream.h"
#include "formula/language/ExpressionList.h"
#include "formula/language/FormulaSettings.h"
#include "formula/language/Functions.h"
#include "formula/parameters/ParamInfo.h"
#include "formula/language/Variables.h"
#include "formula/tests/support/TestCorpus.h"
#include "formula/tests/TestFiles.h"
#include "formula/tests/support/TestFrontEnd.h"
#include "foundation/settings/ConfigManager.h"
#include "platform/tests/ChildProcess.h"

namespace zt::compiler_front_end {
namespace {

using testing::CreateFormulaKind;
using testing::PrintExpression;

// The statements of a parsed front end, one a line; directive nodes print as "$DEFINE name" and "$UNDEF name".
std::string PrintStatements(ICompilerFrontEnd& frontEnd) {
  std::string text;
  for (TExpressionNode* node = frontEnd.GetExpressionList().First(); node != nullptr; node = node->Next()) {
    // A directive node carries an action and a name, so it is printed here and not by
    // PrintExpression. Actions other than daDefine come out as $UNDEF.
    if (const auto* directive = dynamic_cast<const TDirectiveExpression*>(node->Expression())) {
      text += (directive->Action() == daDefine ? "$DEFINE " : "$UNDEF ") + directive->Identifier() + "\n";
    } else {
      text += PrintExpression(node->Expression()) + "\n";
    }
  }
  return text;
}

class CompilerFrontEnd : public ::testing::Test {
 protected:
  // The stream ends with this function, so what callers read later must be held by the front end.
  // A compile error leaves as an exception, and then no front end is returned.
  TCompilerFrontEndPtr Parse(const std::string& text) {
    TCompilerFrontEndPtr frontEnd = CreateCompilerFrontEnd(*FConfiguration, nullptr);
    auto stream = TEntryStream::CreateFromContents(text);
    frontEnd->Parse(nullptr, *stream, nullptr);
    return frontEnd;
  }
  // The temporary front end lives until the end of the full expression, long enough for its
  // statements to be printed.
  std::string Statements(const std::string& text) { return PrintStatements(*Parse(text)); }

  std::unique_ptr<TCompilerConfiguration> FConfiguration = CreateFormulaKind();
};

// Rows and columns count from 0. In "$DEFINE 12" the number follows eight characters, so it is
// reported at {0, 8}.
struct TErrorCase {
  const char* Text;
  TCompileError Code;
  const char* Message;
  TCodePosition At;
};

TEST_F(CompilerFrontEnd, ReportsItsErrorsWithTheirPositions) {
  // An error points at the token that breaks the rule: in "$UNDEF a b" the b stands at column 9. A
  // missing $ENDIF shows only at the end of the text, hence {2, 5} behind "y = 2", and a missing
  // name is reported at its directive.
  const std::vector<TErrorCase> cases = {
      {"x = 1\n$IFDEF ZENTROVARIUM\ny = 2", TCompileError::ceDirectiveEndIfExpected, "$ENDIF expected after $IFDEF",
       {2, 5}},
      {"x = 1\nloop:\nfinal:\ny = 2", TCompileError::ceInvalidLabel, "Invalid label encountered", {2, 0}},
      {"loop:\ninit:\n", TCompileError::ceInvalidLabel, "Invalid label encountered", {1, 0}},
      {"$DEFINE 12", TCompileError::ceIdentifierExpected, "Identifier expected", {0, 8}},
      {"$IFDEF\n$ENDIF", TCompileError::ceIdentifierExpected, "Identifier expected", {0, 0}},
      {"$UNDEF a b", TCompileError::ceCommaExpected, "',' or end of line expected", {0, 9}},
      {"$IFDEF ZENTROVARIUM\n$ELSE b\n$ENDIF", TCompileError::ceCommaExpected, "',' or end of line expected", {1, 6}},
      {"$ENDIF", TCompileError::ceDirectiveEndIfMisplaced, "$ENDIF without $IFDEF is not allowed", {0, 0}},
      {"x = 1\n$ELSE", TCompileError::ceDirectiveElseMisplaced, "$ELSE without $IFDEF is not allowed", {1, 0}},
      {"$IFDEF ZENTROVARIUM\n$ELSE\nx = 1\n$ELSE\n$ENDIF", TCompileError::ceDirectiveElseAfterElse,
       "$ELSE after $ELSE is not allowed", {3, 0}},
      {"$IFDEF nothing\n$ENDIF\n$ENDIF", TCompileError::ceDirectiveEndIfMisplaced,
       "$ENDIF without $IFDEF is not allowed", {2, 0}},
  };
  for (const TErrorCase& c : cases) {
    try {
      Parse(c.Text);
      ADD_FAILURE() << c.Text << ": no error";
    } catch (const ECompileError& e) {
      EXPECT_EQ(e.Code(), c.Code) << c.Text;
      // The message carries no position, which is compared on its own below.
      EXPECT_EQ(std::string(e.what()), c.Message) << c.Text;
      EXPECT_EQ(e.Position(), c.At) << c.Text << ": " << e.Position().Row << ":" << e.Position().Column;
    }
  }
}

TEST(CompilerFrontEndDefines, NameTheProgramAndEveryVersionUpToItsOwn) {
  // The list of versions begins at 2, so 0 and 1 give the program name alone. From there each
  // whole version up to the given one adds a name, and 6 ends with VER60.
  EXPECT_EQ(PredefinedDefines(0), (std::vector<std::string>{"ZENTROVARIUM"}));
  EXPECT_EQ(PredefinedDefines(1), (std::vector<std::string>{"ZENTROVARIUM"}));
  EXPECT_EQ(PredefinedDefines(2), (std::vector<std::string>{"ZENTROVARIUM", "VER20"}));
  EXPECT_EQ(PredefinedDefines(6),
            (std::vector<std::string>{"ZENTROVARIUM", "VER20", "VER30", "VER40", "VER50", "VER60"}));
}

TEST(CompilerFrontEndDefines, FollowTheConfiguredProductVersion) {
  test::TScratchFolder scratch;
  // The configuration manager is process-wide: it is set up in a child of its own.
  const int result = test::RunInChild([&] {
    // The variable is set before the manager is made, so that its files go to the scratch folder.
    // The change stays within the child process.
    setenv("XDG_CONFIG_HOME", scratch.Path().c_str(), 1);
    InitializeConfigManager(MakeConfigManager<TConfigManager>("\\Software\\Zentrovarium\\6.0\\"));
    // The version must be known before the front end evaluates its directives. With 6, VER50 is
    // defined and VER70 is not, so a becomes 1 and b becomes 2.
    ConfigManager()->SetProductVersion(6);
    auto configuration = CreateFormulaKind();
    TCompilerFrontEndPtr frontEnd = CreateCompilerFrontEnd(*configuration, nullptr);
    auto stream = TEntryStream::CreateFromContents(
        "$IFDEF ver50\na = 1\n$ELSE\na = 2\n$ENDIF\n$IFDEF VER70\nb = 1\n$ELSE\nb = 2\n$ENDIF\n"
        "$IFDEF Zentrovarium\nc = 1\n$ENDIF");
    frontEnd->Parse(nullptr, *stream, nullptr);
    // The comparison becomes 0 or 1 because the result of the child is all that the parent checks.
    return PrintStatements(*frontEnd) == "SECTION INIT\n(a = complex(1))\n(b = complex(2))\n(c = complex(1))\n" ? 0 : 1;
  });
  EXPECT_EQ(result, 0);
}

TEST_F(CompilerFrontEnd, DefinesAndUndefinesLeaveDirectiveNodes) {
  // A second $DEFINE (in any case) keeps one define, so one $UNDEF removes it; an unknown $UNDEF changes nothing.
  EXPECT_EQ(Statements("$DEFINE shape\n$DEFINE SHAPE\n$UNDEF nothing\n$IFDEF Shape\na = 1\n$ENDIF\n"
                       "$UNDEF shape\n$IFDEF shape\nb = 1\n$ELSE\nb = 2\n$ENDIF"),
            "$DEFINE shape\n$DEFINE SHAPE\n$UNDEF nothing\nSECTION INIT\n(a = complex(1))\n$UNDEF shape\n"
            "(b = complex(2))\n");
}

TEST_F(CompilerFrontEnd, SwitchedOffTextDefinesNothingAndStaysOff) {
  // The inner $IFDEF names a define that exists, yet neither of its branches may run inside the
  // outer one. The skipped $DEFINE leaves no node and no define, so the second block takes its
  // $ELSE.
  EXPECT_EQ(Statements("$IFDEF nothing\n$DEFINE inner\n$IFDEF ZENTROVARIUM\na = 1\n$ELSE\na = 2\n$ENDIF\n$ENDIF\n"
                       "$IFDEF inner\nb = 1\n$ELSE\nb = 2\n$ENDIF"),
            "SECTION INIT\n(b = complex(2))\n");
}

TEST_F(CompilerFrontEnd, KeepsTheSettingsOfEachSettingsSection) {
  // The two settings go different ways: precision is an expression and joins the statements, while
  // title is a string and goes to the settings of its section. That is why only one is counted
  // below.
  TCompilerFrontEndPtr frontEnd = Parse("init:\nz = 0\nloop:\nz = z * z\ndefault:\nprecision = 10\ntitle = \"Disc\"");
  // A settings section leaves no section node; its expression setting runs at the start of the code.
  EXPECT_EQ(PrintStatements(*frontEnd), "SECTION INIT\nSETTING PRECISION 10\n(#20 = complex(0))\nSECTION LOOP\n(#20 = (#20 * #20))\n");
  TFormulaSettingList* settings = frontEnd->GetSectionSettings("Default");
  ASSERT_NE(settings, nullptr);
  ASSERT_EQ(settings->Count(), 1);
  EXPECT_EQ(settings->Setting(0).Value(), "Disc");
  // A section that is absent from the entry gives null, and so does one that holds code. Callers
  // have to test the result before using it.
  EXPECT_EQ(frontEnd->GetSectionSettings("GLOBAL"), nullptr);
  EXPECT_EQ(frontEnd->GetSectionSettings("LOOP"), nullptr);
  // The current section after parsing is the last one entered, even though it left no node in the
  // list.
  EXPECT_EQ(frontEnd->GetSection()->Identifier(), "DEFAULT");
}

TEST_F(CompilerFrontEnd, KeepsTheEntryAndReleasesWhatOnlyParsingNeeds) {
  TCompilerFrontEndPtr frontEnd = CreateCompilerFrontEnd(*FConfiguration, nullptr);
  EXPECT_EQ(frontEnd->GetExpressionList().First(), nullptr);  // an unparsed front end is valid and empty
  TEntryStream stream("z = 0\nz = z + 1", "Entry", "option", TCodePosition{3, 0});
  frontEnd->Parse(nullptr, stream, nullptr);
  EXPECT_EQ(frontEnd->RawCode(), "z = 0\nz = z + 1");
  EXPECT_EQ(frontEnd->RawOption(), "option");
  EXPECT_EQ(frontEnd->FileName(), "");
  EXPECT_EQ(frontEnd->GetListener(), nullptr);
  // After parsing, ActiveClassResolver answers with null while GetClassResolver and ParseTokens
  // throw an internal error. Code that may run outside Parse has to use the first.
  EXPECT_EQ(frontEnd->ActiveClassResolver(), nullptr);
  EXPECT_THROW(frontEnd->GetClassResolver(), EInternalCompilerError);
  EXPECT_THROW(frontEnd->ParseTokens(nullptr), EInternalCompilerError);
}

TEST_F(CompilerFrontEnd, TracksTheFirstPredefinedSymbolsAndCustomFunctions) {
  TCompilerFrontEndPtr frontEnd = CreateCompilerFrontEnd(*FConfiguration, nullptr);
  frontEnd->MarkPredefinedUsed(prePixel);
  frontEnd->MarkPredefinedUsed(static_cast<TPredefined>(31));
  // Marking symbol 32 must neither throw nor be recorded, while 31 is still tracked.
  frontEnd->MarkPredefinedUsed(static_cast<TPredefined>(32));
  EXPECT_TRUE(frontEnd->IsPredefinedUsed(prePixel));
  EXPECT_TRUE(frontEnd->IsPredefinedUsed(static_cast<TPredefined>(31)));
  EXPECT_FALSE(frontEnd->IsPredefinedUsed(static_cast<TPredefined>(32)));
  EXPECT_FALSE(frontEnd->IsPredefinedUsed(preZ));
  // An index is given out at the first request, in order of asking, and is kept for that name in
  // any case. The query thus changes the front end: Old gets 0, other gets 1, and OLD finds 0
  // again.
  EXPECT_EQ(frontEnd->GetCustomFunctionIndex("Old"), 0);
  EXPECT_EQ(frontEnd->GetCustomFunctionIndex("other"), 1);
  EXPECT_EQ(frontEnd->GetCustomFunctionIndex("OLD"), 0);
}

TEST(CompilerFrontEndCustomFunctions, OldZRecordsZInHelpersNoEntryCanName) {
  auto coloring = testing::CreateColoringKind();
  testing::TTestFrontEnd parsed(*coloring);
  parsed.Parse("final:\n#index = cabs(OldZ(2))");
  // The handler is called by hand here, so its changes to the list can be seen alone. In the next
  // test Parse brings them about.
  coloring->GetCustomFunctionHandler("oldz")->ModifyFormula(parsed.GetExpressionList());
  // The helpers record z after INIT and after every iteration; INIT and LOOP are made for them.
  EXPECT_EQ(parsed.PrintStatements(),
            "SECTION INIT\nint ./oldz.temp\ncomplex /oldz.z[(#5 + 1)]\n(int /oldz.i = 0)\n(/oldz.z[0] = #20)\n"
            "SECTION LOOP\n(/oldz.i = (/oldz.i + 1))\n(/oldz.z[/oldz.i] = #20)\n"
            "SECTION FINAL\n(#19 = cabs(OldZ(2)))\n");
}

TEST(CompilerFrontEndCustomFunctions, RunOnlyForFunctionsTheEntryDoesNotDeclare) {
  auto coloring = testing::CreateColoringKind();
  TCompilerFrontEndPtr frontEnd = CreateCompilerFrontEnd(*coloring, nullptr);
  auto stream = TEntryStream::CreateFromContents("final:\n#index = cabs(oldz(2))");
  frontEnd->Parse(nullptr, *stream, nullptr);
  EXPECT_EQ(frontEnd->GetCustomFunctionIndex("OLDZ"), 0);
  // Finding the name of the array is enough here, since the test above pins the full text of the
  // helpers.
  EXPECT_NE(PrintStatements(*frontEnd).find("/oldz.z"), std::string::npos);
  // An entry that declares a function of that name has no use for the helpers.
  frontEnd = CreateCompilerFrontEnd(*coloring, nullptr);
  stream = TEntryStream::CreateFromContents("final:\ncomplex func oldz(int n)\nreturn n\nendfunc\n#index = 1");
  frontEnd->Parse(nullptr, *stream, nullptr);
  EXPECT_EQ(PrintStatements(*frontEnd).find("/oldz.z"), std::string::npos);
}

TEST(CompilerFrontEndCustomFunctions, OldZReadsTheRecordOnlyInTheFinalSection) {
  auto coloring = testing::CreateColoringKind();
  TCustomFunctionHandler* handler = coloring->GetCustomFunctionHandler("oldz");
  ASSERT_NE(handler, nullptr);
  // An analyzer only moves forward, so each lookup starts a new one. The section found belongs to
  // the configuration and therefore outlives the analyzer.
  auto sectionNamed = [&](const std::string& identifier) {
    auto analyzer = coloring->CreateSectionAnalyzer();
    analyzer->FindSection(identifier);
    return analyzer->Section();
  };
  // The positions fit a real call: "oldz(" takes five characters, so a call at column 8 has its
  // argument at 13.
  const auto call = [](int arguments) {
    auto node = std::make_unique<TFunctionExpression>(TCodePosition{3, 8}, "oldz");
    for (int i = 0; i < arguments; ++i) {
      node->AddArgument(std::make_unique<TVariableExpression>(TCodePosition{3, 13}, "n"));
    }
    return node;
  };
  auto oneArgument = call(1);
  // The argument is stored in ./oldz.temp first, so it is evaluated once although the result uses
  // it three times. An index below 0 or above #6 gives (0,0) instead of reading the array.
  EXPECT_EQ(PrintExpression(handler->ImplementCustomFunction(*oneArgument, sectionNamed("FINAL")).get()),
            "((./oldz.temp = n) ; select(((./oldz.temp >= 0) && (./oldz.temp <= #6)), /oldz.z[./oldz.temp], (0,0)))");
  EXPECT_EQ(oneArgument->GetArgument(0), nullptr);  // the argument moved into the replacement
  // Each case breaks a single rule, either the section or the number of arguments, so the order in
  // which the handler checks them does not matter.
  const struct {
    int Arguments;
    const char* Section;
    TCompileError Code;
    const char* Message;
  } errors[] = {
      {1, "LOOP", TCompileError::ceInvalidFunction, "Invalid function"},
      {1, "INIT", TCompileError::ceInvalidFunction, "Invalid function"},
      {0, "FINAL", TCompileError::ceInvalidArguments, "Invalid number of function arguments"},
      {2, "FINAL", TCompileError::ceInvalidArguments, "Invalid number of function arguments"},
  };
  for (const auto& e : errors) {
    // A node is built for each case, since a successful call takes the argument out of the node it
    // is given.
    auto node = call(e.Arguments);
    try {
      handler->ImplementCustomFunction(*node, sectionNamed(e.Section));
      ADD_FAILURE() << e.Section << " " << e.Arguments << ": no error";
    } catch (const ECompileError& error) {
      EXPECT_EQ(error.Code(), e.Code) << e.Section << " " << e.Arguments;
      EXPECT_EQ(std::string(error.what()), e.Message);
      EXPECT_EQ(error.Position(), (TCodePosition{3, 8}));
    }
  }
}

// What a back end reads of a parsed front end, as text.
std::string ReadEverything(ICompilerFrontEnd& frontEnd) {
  // The front end must have been parsed, because the identifier of its current section is read at
  // the end.
  std::string text = PrintStatements(frontEnd) + frontEnd.FileName() + "\n" + frontEnd.RawOption() + "\n";
  for (std::int32_t i = 0; i < frontEnd.GetVariableList().Count(); ++i) {
    text += frontEnd.GetVariableList().GetVariable(i).Identifier() + " ";
  }
  for (std::int32_t i = 0; i < frontEnd.GetFunctionList().Count(); ++i) {
    text += frontEnd.GetFunctionList().GetFunction(i).Identifier() + " ";
  }
  for (int i = 0; i < frontEnd.GetParams().Count(); ++i) text += frontEnd.GetParams().GetParam(i).Name() + " ";
  const TFormulaSettingList* settings = frontEnd.GetSectionSettings("default");
  // A missing settings section is written as -1, which keeps it apart from one without settings,
  // written as 0.
  text += std::to_string(settings != nullptr ? settings->Count() : -1);
  for (int p = 0; p < kPredefinedCount; ++p) text += frontEnd.IsPredefinedUsed(static_cast<TPredefined>(p)) ? "1" : "0";
  return text + std::to_string(frontEnd.ClassList().Count()) + frontEnd.GetSection()->Identifier();
}

TEST(CompilerFrontEndThreads, AParsedFrontEndIsReadByManyThreadsAtOnce) {
  constexpr int kReaders = 6;
  testing::TCorpus corpus;
  // The largest formula, and one that holds classes of the shared class cache.
  std::vector<TCompilerFrontEndPtr> frontEnds{corpus.Parse(corpus.LargestFormula()), corpus.Parse("Shape_Trap")};
  // The expected text is read before a second thread exists, so the readers are compared with an
  // undisturbed result.
  const std::string expected = ReadEverything(*frontEnds[0]) + ReadEverything(*frontEnds[1]);
  // The vector has its full size before the threads start. Each one writes only its own element,
  // so no lock is needed and nothing is moved in memory.
  std::vector<std::string> seen(kReaders);
  std::vector<std::thread> readers;
  for (int i = 0; i < kReaders; ++i) {
    // Each reader holds its own references; the last one to finish frees the front ends and their classes.
    readers.emplace_back([&seen, i, shared = frontEnds] {
      // Each round overwrites the one before, so what remains for the comparison is the text of
      // the last round.
      for (int round = 0; round < 20; ++round) seen[i] = ReadEverything(*shared[0]) + ReadEverything(*shared[1]);
    });
  }
  // This thread drops its references before joining, while readers may still be at work.
  frontEnds.clear();
  // Joining comes before the comparison, so that the writes of the readers are complete and
  // visible here. A thread still joinable at its destruction would end the program.
  for (std::thread& reader : readers) reader.join();
  for (const std::string& text : seen) EXPECT_EQ(text, expected);
}

}  // namespace
}  // namespace zt::compiler_front_end
