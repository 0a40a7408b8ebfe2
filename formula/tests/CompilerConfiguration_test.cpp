/*
 * Checks the parts a compiler front end is built from, one at a time and without parsing source
 * text: the list of statements, the nesting of conditional directives, the reading of settings,
 * the order of sections and the registrations of a configuration. Nodes and settings are made by
 * hand and given a row number, by which the expectations recognise them later. Within a test the
 * calls form a sequence on shared objects, so a line often depends on what the earlier ones left
 * behind. Moving or dropping a call can therefore change the values expected further down.
 */
#include "formula/language/CompilerConfiguration.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "formula/language/ExpressionList.h"
#include "formula/language/FormulaSettings.h"

namespace zt {
namespace {

// The column stays 0, so the row alone tells two positions apart.
TCodePosition At(int row) { return {row, 0}; }

// A setting of a given priority, and a plain statement, marked by their rows.
class TPrioritySetting : public TSettingExpression {
 public:
  // The base class receives no position of its own, so the row that Rows reads back comes from the
  // wrapped string. The name and the text are fillers.
  TPrioritySetting(int row, int priority)
      : TSettingExpression("S", std::make_unique<TStringExpression>(At(row), "x"), tyString), FPriority(priority) {}
  int Priority() const override { return FPriority; }

 private:
  int FPriority;
};

TExpressionPtr Statement(int row) { return std::make_unique<TStringExpression>(At(row), "s"); }
TExpressionPtr Setting(int row, int priority) { return std::make_unique<TPrioritySetting>(row, priority); }

// The rows of the statements, in list order.
std::vector<int> Rows(const TExpressionList& list) {
  std::vector<int> rows;
  // Following the links from the head also shows that an insertion or removal left the chain
  // whole. The tail pointer needs a check of its own, through Last or a later AddEnd.
  for (TExpressionNode* node = list.First(); node != nullptr; node = node->Next()) {
    rows.push_back(node->Expression()->Position().Row);
  }
  return rows;
}

// The sections are declared ahead of the list because section nodes hold their addresses: members
// are destroyed in reverse order, so the list goes first. Each test gets a new fixture and starts
// with an empty list.
class ExpressionList : public ::testing::Test {
 protected:
  TFormulaSection FGlobal{"GLOBAL", stGlobalCode};
  TFormulaSection FInit{"INIT", stCode};
  TFormulaSection FLoop{"LOOP", stCode};
  TExpressionList FList;
};

TEST_F(ExpressionList, AddStartGoesToTheHeadUnlessTheEntryOpensWithASection) {
  FList.AddStart(Statement(1), spBeforeGlobal);
  FList.AddEnd(Statement(2));
  // Without a section node there is nothing to skip, so spAfterGlobal acts like spBeforeGlobal
  // here and row 3 lands ahead of row 1.
  FList.AddStart(Statement(3), spAfterGlobal);
  EXPECT_EQ(Rows(FList), (std::vector<int>{3, 1, 2}));
  // Insertions at the head must leave the tail alone, or the next AddEnd would append in the wrong
  // place.
  EXPECT_EQ(FList.Last()->Expression()->Position().Row, 2);
}

TEST_F(ExpressionList, AddStartKeepsSettingsInPriorityOrderAtTheStartOfTheSection) {
  FList.AddEnd(std::make_unique<TDirectiveExpression>(At(0), daDefine, "X"));  // directives are passed over
  FList.AddEnd(std::make_unique<TSectionExpression>(At(10), &FGlobal));
  FList.AddEnd(Statement(11));
  FList.AddEnd(std::make_unique<TSectionExpression>(At(20), &FInit));
  FList.AddEnd(Statement(21));
  // A higher priority comes first, and a newcomer goes ahead of its equals. The settings grow from
  // 1 to 2 1, then 2 3 1, then 2 3 1 4, as priorities 5, 9, 5 and 1 arrive.
  FList.AddStart(Setting(1, 5), spBeforeGlobal);
  FList.AddStart(Setting(2, 9), spBeforeGlobal);
  FList.AddStart(Setting(3, 5), spBeforeGlobal);  // before the setting of equal priority
  FList.AddStart(Setting(4, 1), spBeforeGlobal);
  FList.AddStart(Statement(5), spBeforeGlobal);  // after every setting
  // The insertions go behind the section node of row 10, not ahead of it, so they belong to that
  // section. The directive of row 0 keeps its place at the head.
  EXPECT_EQ(Rows(FList), (std::vector<int>{0, 10, 2, 3, 1, 4, 5, 11, 20, 21}));
  FList.AddStart(Statement(6), spAfterGlobal);  // the section after the global one
  EXPECT_EQ(Rows(FList), (std::vector<int>{0, 10, 2, 3, 1, 4, 5, 11, 20, 6, 21}));
}

TEST_F(ExpressionList, AddStartPassesArrayInitialisations) {
  FList.AddEnd(std::make_unique<TSectionExpression>(At(10), &FInit));
  TVariableStorage array("a", At(11), tyFloat);
  FList.AddEnd(std::make_unique<TArrayInitExpression>(std::make_unique<TVariableExpression>(At(11), "a"), &array));
  FList.AddEnd(Statement(12));
  // The new statement goes behind the initialisation of row 11, so the array is set up before
  // inserted code runs, yet still ahead of row 12.
  FList.AddStart(Statement(1), spAfterGlobal);  // not a global section: stays in this one
  EXPECT_EQ(Rows(FList), (std::vector<int>{10, 11, 1, 12}));
}

TEST_F(ExpressionList, FindSectionInsertsAMarkerBeforeTheNextSection) {
  FList.AddEnd(std::make_unique<TSectionExpression>(At(10), &FGlobal));
  FList.AddEnd(Statement(11));
  FList.AddEnd(std::make_unique<TSectionExpression>(At(30), &FLoop));
  // INIT is only the section that would follow, and it need not be in the list when the wanted
  // marker is found.
  EXPECT_EQ(FList.FindSection(&FGlobal, &FInit)->Expression()->Position().Row, 10);
  // INIT has no marker yet, so one is made in front of that of LOOP. It takes over the position of
  // the LOOP marker, which is why row 30 shows up twice below.
  TExpressionNode* init = FList.FindSection(&FInit, &FLoop);
  ASSERT_NE(init, nullptr);
  EXPECT_EQ(static_cast<TSectionExpression*>(init->Expression())->Section(), &FInit);
  EXPECT_EQ(Rows(FList), (std::vector<int>{10, 11, 30, 30}));
  // Asking again returns the same node, so repeated calls do not pile up markers.
  EXPECT_EQ(FList.FindSection(&FInit, &FLoop), init);
  TFormulaSection final("FINAL", stCode);
  // With neither a marker of its own nor a following section to insert before, the result is null,
  // which a caller has to expect.
  EXPECT_EQ(FList.FindSection(&final, nullptr), nullptr);

  // Remove takes the predecessor first, and null stands for the head. The rows go from 10 11 30 30
  // to 11 30 30.
  FList.Remove(nullptr, FList.First());
  // This takes out the LOOP marker at the tail and leaves that of INIT, so Last has to move back
  // to the predecessor.
  FList.Remove(FList.First()->Next(), FList.Last());
  EXPECT_EQ(Rows(FList), (std::vector<int>{11, 30}));
  // Appending shows that the tail was reset; otherwise row 40 would hang on the removed node and
  // be missing from the walk.
  FList.AddEnd(Statement(40));
  EXPECT_EQ(Rows(FList), (std::vector<int>{11, 30, 40}));
}

TEST(ConditionalDefines, DirectivesMustMatch) {
  TConditionalDefineList list;
  EXPECT_TRUE(list.Enabled());
  EXPECT_TRUE(list.Empty());
  // The failing calls all pass At(7), so one fixed position serves for the comparison. ADD_FAILURE
  // records the failure without throwing, so the catch below does not see it.
  const auto expectError = [&](auto action, TCompileError code) {
    try {
      action();
      ADD_FAILURE() << "no error";
    } catch (const ECompileError& e) {
      EXPECT_EQ(e.Code(), code);
      EXPECT_EQ(e.Position(), At(7));
    }
  };
  expectError([&] { list.ProcessEndIf(At(7)); }, TCompileError::ceDirectiveEndIfMisplaced);
  expectError([&] { list.ProcessElse(At(7)); }, TCompileError::ceDirectiveElseMisplaced);
  // The outer level is off from here until its own $ELSE. The level opened next has a true
  // condition but cannot switch the text on by itself.
  list.ProcessIfDef(false);
  EXPECT_FALSE(list.Enabled());
  // A level inside switched-off text stays off in both its branches.
  list.ProcessIfDef(true);
  EXPECT_FALSE(list.Enabled());
  list.ProcessElse(At(1));
  EXPECT_FALSE(list.Enabled());
  // The refused $ELSE leaves the inner level open: the next $ENDIF closes that level, and the
  // $ELSE after it belongs to the outer one.
  expectError([&] { list.ProcessElse(At(7)); }, TCompileError::ceDirectiveElseAfterElse);
  list.ProcessEndIf(At(2));
  list.ProcessElse(At(3));
  EXPECT_TRUE(list.Enabled());
  // Now that the outer level is on, the inner condition decides: on for true, then off after its
  // $ELSE.
  list.ProcessIfDef(true);
  EXPECT_TRUE(list.Enabled());
  list.ProcessElse(At(5));
  EXPECT_FALSE(list.Enabled());
  list.ProcessEndIf(At(6));
  list.ProcessEndIf(At(4));
  EXPECT_TRUE(list.Empty());
}

// The kind must be one of the four names, since an unknown one leaves the pointer null when
// SetText is called. The values given to the constructors are placeholders that the text replaces.
std::unique_ptr<TLiteral> Literal(const std::string& kind, const std::string& text) {
  std::unique_ptr<TLiteral> literal;
  if (kind == "int") literal = std::make_unique<TIntLiteral>(0);
  if (kind == "float") literal = std::make_unique<TFloatLiteral>();
  if (kind == "bool") literal = std::make_unique<TBoolLiteral>(false);
  if (kind == "complex") literal = std::make_unique<TComplexLiteral>();
  literal->SetText(text);
  return literal;
}

TEST(FormulaSettings, ReadsCheckTheFormOfEachSetting) {
  TFormulaSettingList settings;
  settings.Add(std::make_unique<TFormulaSetting>("Maxiter", At(1), Literal("int", "250")));
  settings.Add(std::make_unique<TFormulaSetting>("bailout", At(2), Literal("float", "1E5")));
  settings.Add(std::make_unique<TFormulaSetting>("center", At(3), Literal("complex", "(1,-2)")));
  settings.Add(std::make_unique<TFormulaSetting>("smooth", At(4), Literal("bool", "true")));
  settings.Add(std::make_unique<TFormulaSetting>("title", At(5), "Spiral", fssString));
  settings.Add(std::make_unique<TFormulaSetting>("method", At(6), "MultiPass", fssIdentifier));
  // This repeats the first name in another case. Reads take the entry of row 1, so this one stays
  // unread until VerifyProcessed finds it.
  settings.Add(std::make_unique<TFormulaSetting>("MAXITER", At(7), Literal("int", "9")));
  TFormulaSettingReader reader(&settings);
  EXPECT_EQ(reader.ReadInteger("maxiter", 100, 1, 1000), 250);  // the first of two
  TFloatValue bailout;
  reader.ReadFloat("BAILOUT", "4", bailout);
  // The value keeps the text as written, so 1E5 does not turn into 100000.
  EXPECT_EQ(bailout.Value(), "1E5");
  TComplexValue center;
  reader.ReadComplex("center", "0", "0", center);
  EXPECT_EQ(center.ImagValue(), "-2");
  EXPECT_TRUE(reader.ReadBool("smooth", false));
  EXPECT_EQ(reader.ReadString("title", ""), "Spiral");
  // The result is the index in the comma-separated list, counted from 0 and matched in any case:
  // guessing is 0, multipass is 1. It differs from the default of 0, so a missed match would show.
  EXPECT_EQ(reader.ReadIdentifierAsEnum("method", "guessing,multipass,linear", 0), 1);
  EXPECT_EQ(reader.ReadInteger("absent", 77, 1, 10), 77);  // a default is not checked
  try {
    // A setting that no read has asked for counts as an error, reported at its own position. The
    // other six were read above, which leaves row 7.
    reader.VerifyProcessed();
    ADD_FAILURE() << "the repeated setting passed";
  } catch (const ECompileError& e) {
    EXPECT_EQ(e.Code(), TCompileError::ceInvalidSetting);
    EXPECT_EQ(e.Position(), At(7));
  }

  struct TCase {
    std::function<void(TFormulaSettingReader&)> Read;
    TCompileError Code;
  };
  // Each read breaks one rule. A float is no integer, and 250 lies outside 0 to 10. An identifier
  // is not accepted as a string, and MultiPass is neither a nor b.
  const TCase cases[] = {
      {[](TFormulaSettingReader& r) { r.ReadInteger("bailout", 0, 0, 10); }, TCompileError::ceTypeError},
      {[](TFormulaSettingReader& r) { r.ReadInteger("maxiter", 0, 0, 10); }, TCompileError::ceLiteralOutOfRange},
      {[](TFormulaSettingReader& r) { r.ReadBool("maxiter", false); }, TCompileError::ceTypeError},
      {[](TFormulaSettingReader& r) {
         TComplexValue v;
         r.ReadComplex("bailout", "0", "0", v);
       },
       TCompileError::ceTypeError},
      {[](TFormulaSettingReader& r) { r.ReadString("method", ""); }, TCompileError::ceInvalidSetting},
      {[](TFormulaSettingReader& r) { r.ReadIdentifierAsEnum("method", "a,b", 0); }, TCompileError::ceInvalidSetting},
  };
  for (const TCase& c : cases) {
    // A reader remembers what it has processed, so each case starts with a new one on the same
    // settings.
    TFormulaSettingReader fresh(&settings);
    try {
      c.Read(fresh);
      ADD_FAILURE() << "no error";
    } catch (const ECompileError& e) {
      EXPECT_EQ(e.Code(), c.Code);
    }
  }
  // Without a list, reads return their defaults and there is nothing left over to complain about,
  // so VerifyProcessed must not throw.
  TFormulaSettingReader none(nullptr);
  EXPECT_EQ(none.ReadString("title", "x"), "x");
  none.VerifyProcessed();
}

TEST(FormulaSections, SectionsMayBeSkippedButNeverRepeated) {
  TCompilerConfiguration config;
  // The configuration takes ownership and hands back a plain pointer, which is valid for as long
  // as the configuration lives. Without a second argument a section follows the one registered
  // before it.
  TFormulaSection* global = config.RegisterSection(std::make_unique<TFormulaSection>("GLOBAL", stGlobalCode));
  TFormulaSection* init = config.RegisterSection(std::make_unique<TFormulaSection>("INIT", stCode));
  TFormulaSection* loop = config.RegisterSection(std::make_unique<TFormulaSection>("LOOP", stCode));
  config.RegisterSection(std::make_unique<TFormulaSection>("BAILOUT", stBoolExpr));
  // A branch: after INIT either LOOP (and on) or FINAL.
  config.RegisterSection(std::make_unique<TFormulaSection>("FINAL", stCode), init);
  // DEFAULT hangs directly on GLOBAL, so it can be reached from there but not from FINAL.
  config.RegisterSection(std::make_unique<TFormulaSection>("DEFAULT", stSettings), global);
  // The chain starts with a section of unknown type that stands ahead of the registered ones and
  // is not among the listed identifiers.
  EXPECT_EQ(config.FirstSection()->SectionType(), stUnknown);
  EXPECT_EQ(config.SectionIdentifiers(),
            (std::vector<std::string>{"GLOBAL", "INIT", "LOOP", "BAILOUT", "FINAL", "DEFAULT"}));

  auto analyzer = config.CreateSectionAnalyzer();
  EXPECT_EQ(analyzer->FindSection("init"), stCode);  // GLOBAL skipped
  EXPECT_EQ(analyzer->FindSection("bailout"), stBoolExpr);  // LOOP skipped
  EXPECT_EQ(analyzer->FindSection("loop"), stUnknown);  // no way back
  // A failed search also clears the current section, so a new analyzer is made for the next
  // sequence.
  EXPECT_EQ(analyzer->Section(), nullptr);

  analyzer = config.CreateSectionAnalyzer();
  EXPECT_EQ(analyzer->FindSection("GLOBAL"), stGlobalCode);
  EXPECT_EQ(analyzer->FindSection("FINAL"), stCode);
  EXPECT_EQ(analyzer->FindSection("DEFAULT"), stUnknown);

  // The second argument names the sections already used. LOOP is among them, so the search refuses
  // it although GLOBAL leads there.
  std::vector<TFormulaSection*> found{loop};
  EXPECT_EQ(global->FindNextSection("LOOP", found), nullptr);  // used already
  // A failed search leaves the list as it was, so the same list can go into the next search.
  EXPECT_EQ(found, (std::vector<TFormulaSection*>{loop}));
  EXPECT_EQ(global->FindNextSection("default", found)->Identifier(), "DEFAULT");
}

TEST(FormulaSections, SettingsAndPredefinedAccess) {
  TFormulaSection section("DEFAULT", stSettings);
  section.RegisterExpressionSetting("Precision", tyInt);
  section.RegisterEnumSetting("method");
  section.RegisterStringSetting("title");
  EXPECT_EQ(section.GetSettingInfo("PRECISION")->Specifier, fssExpression);
  EXPECT_EQ(section.GetSettingInfo("precision")->ExpressionType, tyInt);
  EXPECT_EQ(section.GetSettingInfo("Method")->Specifier, fssEnum);
  EXPECT_EQ(section.GetSettingInfo("title")->Specifier, fssString);
  // An unknown name gives null rather than an error, so callers must test the result before using
  // it.
  EXPECT_EQ(section.GetSettingInfo("other"), nullptr);
  section.RegisterPredefinedReadable({prePixel, preZ});
  section.RegisterPredefinedWriteable({preZ});
  // Reading and writing are registered separately: prePixel can only be read, while preZ had to be
  // named in both calls.
  EXPECT_TRUE(section.IsPredefinedReadable(prePixel));
  EXPECT_FALSE(section.IsPredefinedWriteable(prePixel));
  EXPECT_TRUE(section.IsPredefinedWriteable(preZ));
}

TEST(CompilerConfiguration, BuiltInFunctionNamesInAnyCase) {
  // SRAND shares fnIdent with IDENT, so a function value does not lead back to a single name.
  const std::pair<const char*, TUserFunction> table[] = {
      {"SIN", fnSin}, {"SINH", fnSinHyp}, {"ASIN", fnArcSin}, {"ASINH", fnArcSinHyp}, {"COS", fnCos},
      {"COSH", fnCosHyp}, {"ACOS", fnArcCos}, {"ACOSH", fnArcCosHyp}, {"TAN", fnTan}, {"TANH", fnTanHyp},
      {"ATAN", fnArcTan}, {"ATANH", fnArcTanHyp}, {"COTAN", fnCoTan}, {"COTANH", fnCoTanHyp}, {"SQR", fnSqr},
      {"SQRT", fnSqrt}, {"LOG", fnLog}, {"EXP", fnExp}, {"ABS", fnAbs}, {"CABS", fnCAbs}, {"CONJ", fnConj},
      {"FLIP", fnFlip}, {"IDENT", fnIdent}, {"ZERO", fnZero}, {"RECIP", fnRecip}, {"REAL", fnReal},
      {"IMAG", fnImag}, {"CEIL", fnCeil}, {"FLOOR", fnFloor}, {"TRUNC", fnTrunc}, {"ROUND", fnRound},
      {"ATAN2", fnArcTan2}, {"SRAND", fnIdent}, {"RANDOM", fnRandom}, {"PRINT", fnPrint}, {"RGB", fnRGB},
      {"RGBA", fnRGBA}, {"HSL", fnHSL}, {"HSLA", fnHSLA}, {"RED", fnRed}, {"GREEN", fnGreen}, {"BLUE", fnBlue},
      {"ALPHA", fnAlpha}, {"HUE", fnHue}, {"SAT", fnSat}, {"LUM", fnLum}, {"BLEND", fnBlend},
      {"COMPOSE", fnCompose}, {"GRADIENT", fnGradient}, {"MERGENORMAL", fnMergeNormal},
      {"MERGEMULTIPLY", fnMergeMultiply}, {"MERGESCREEN", fnMergeScreen}, {"MERGEOVERLAY", fnMergeOverlay},
      {"MERGESOFTLIGHT", fnMergeSoftLight}, {"MERGEHARDLIGHT", fnMergeHardLight}, {"MERGEDARKEN", fnMergeDarken},
      {"MERGELIGHTEN", fnMergeLighten}, {"MERGEDIFFERENCE", fnMergeDifference}, {"MERGEHUE", fnMergeHue},
      {"MERGESATURATION", fnMergeSaturation}, {"MERGECOLOR", fnMergeColor},
      {"MERGELUMINANCE", fnMergeLuminance}, {"MERGEADDITION", fnMergeAddition},
      {"MERGESUBTRACTION", fnMergeSubtraction}, {"MERGEHSLADDITION", fnMergeHSLAddition},
      {"MERGERED", fnMergeRed}, {"MERGEGREEN", fnMergeGreen}, {"MERGEBLUE", fnMergeBlue}, {"LENGTH", fnLength},
      {"SETLENGTH", fnSetLength}, {"ISINF", fnIsInf}, {"ISNAN", fnIsNaN},
  };
  for (const auto& [name, expected] : table) {
    std::string lower = name;
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const std::string& spelling : {std::string(name), lower}) {
      // No row of the table expects fnCast, so a lookup that reports success without setting the
      // result is caught.
      TUserFunction function = fnCast;
      EXPECT_TRUE(TCompilerConfiguration::GetBuiltInFunction(spelling, function)) << spelling;
      EXPECT_EQ(function, expected) << spelling;
    }
  }
  // The list of names holds exactly these.
  std::vector<std::string> names;
  for (const auto& [name, expected] : table) names.emplace_back(name);
  std::vector<std::string> listed = TCompilerConfiguration::BuiltInFunctionIdentifiers();
  // Sorting both sides makes the order irrelevant, while a missing, extra or doubled name still
  // fails the comparison.
  std::sort(names.begin(), names.end());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, names);
  TUserFunction function = fnCast;
  EXPECT_TRUE(TCompilerConfiguration::GetBuiltInFunction("sRaNd", function));
  EXPECT_EQ(function, fnIdent);
  // Having a function value is not enough to be callable by name: fnCast exists, yet CAST is
  // refused, as is the empty string.
  for (const char* unnamed : {"CABS_USER", "TOINT", "SELECT", "CAST", "MUL2", ""}) {
    EXPECT_FALSE(TCompilerConfiguration::GetBuiltInFunction(unnamed, function)) << unnamed;
  }
}

// Counts its calls.
class TTestHandler : public TCustomFunctionHandler {
 public:
  // The new node takes the position of the call, by which the test recognises the result. The
  // section is ignored, so null will do for it.
  TExpressionPtr ImplementCustomFunction(TFunctionExpression& expression, TFormulaSection*) override {
    return std::make_unique<TStringExpression>(expression.Position(), "implemented");
  }
};

TEST(CompilerConfiguration, LabelsConstantsConflictsAndHandlers) {
  TCompilerConfiguration config;
  // Some constants are known from the start; others, such as preMaxIter, count only once
  // registered.
  EXPECT_TRUE(config.IsPredefinedConstant(prePi));
  EXPECT_TRUE(config.IsPredefinedConstant(preRandomRange));
  EXPECT_FALSE(config.IsPredefinedConstant(preMaxIter));
  config.RegisterPredefinedConstants({preMaxIter});
  EXPECT_TRUE(config.IsPredefinedConstant(preMaxIter));
  // Numbers this large must simply give false, without an error.
  EXPECT_FALSE(config.IsPredefinedConstant(static_cast<TPredefined>(32)));
  EXPECT_FALSE(config.IsPredefinedConstant(static_cast<TPredefined>(200)));

  EXPECT_EQ(config.InsertLabel("INIT"), "");
  config.RegisterFirstLabel("GLOBAL");
  config.RegisterFirstLabel("INIT");
  EXPECT_EQ(config.InsertLabel("INIT"), "");
  // The first label registered is returned when the given one is not among the first labels. INIT
  // is one of them, so it gives an empty string, as does a configuration without first labels.
  EXPECT_EQ(config.InsertLabel("LOOP"), "GLOBAL");

  config.RegisterPredefinedConflict(preZ, prePixel);
  TPredefined conflict = preE;
  // A conflict holds in both directions: it was registered from preZ to prePixel and is found from
  // prePixel, with the other partner handed back.
  EXPECT_TRUE(config.HasPredefinedConflict(prePixel, conflict));
  EXPECT_EQ(conflict, preZ);
  EXPECT_FALSE(config.HasPredefinedConflict(preE, conflict));

  config.RegisterPredefinedVariable("zold", preDZ);
  TPredefined predefined = preE;
  EXPECT_TRUE(config.IsPredefinedVariable("ZOLD", predefined));
  EXPECT_EQ(predefined, preDZ);
  EXPECT_FALSE(config.IsPredefinedVariable("znew", predefined));

  config.RegisterCustomFunction("OldZ", std::make_unique<TTestHandler>());
  // The handler is dereferenced below, so a null result has to end the test here.
  ASSERT_NE(config.GetCustomFunctionHandler("oldz"), nullptr);
  EXPECT_EQ(config.GetCustomFunctionHandler("new"), nullptr);
  TFunctionExpression call(At(3), "oldz");
  EXPECT_EQ(config.GetCustomFunctionHandler("OLDZ")->ImplementCustomFunction(call, nullptr)->Position(), At(3));
}

}  // namespace
}  // namespace zt
