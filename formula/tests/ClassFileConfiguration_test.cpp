/*
 * Checks the rules that class files add to the general compiler configuration: which sections
 * exist and in what order, which predefined symbols they may use, and what a default section may
 * set. A section analyzer is asked for labels one after another and moves only forwards, so what
 * it answers depends on the calls before. ReadClassDefaults is tested on setting lists built by
 * hand, without parsing a file.
 */
#include "formula/language/ClassFileConfiguration.h"

#include <gtest/gtest.h>

#include "formula/language/FormulaSettings.h"

namespace zt {
namespace {

TEST(ClassFileConfiguration, StatementsBeforeALabelArePublicAndTheSectionsKeepTheirOrder) {
  TCompilerConfiguration& config = ClassFileConfiguration();
  EXPECT_EQ(config.OmittedLabel(), "PUBLIC");
  // Section() describes the label found last, so each check of it has to follow its own
  // FindSection call.
  auto analyzer = config.CreateSectionAnalyzer();
  EXPECT_EQ(analyzer->FindSection("public"), stCode);
  EXPECT_EQ(analyzer->Section()->Visibility(), mvPublic);
  EXPECT_EQ(analyzer->FindSection("PRIVATE"), stCode);  // protected skipped
  EXPECT_EQ(analyzer->Section()->Visibility(), mvPrivate);
  EXPECT_TRUE(analyzer->Section()->IsPredefinedReadable(preCalculationPurpose));
  EXPECT_FALSE(analyzer->Section()->IsPredefinedReadable(preNumIter));
  EXPECT_FALSE(analyzer->Section()->IsPredefinedWriteable(preZ));
  EXPECT_EQ(analyzer->FindSection("protected"), stUnknown);  // no way back
  // A new analyzer is needed because the first one has moved past protected. This one starts with
  // protected, so leading sections may be left out as well.
  analyzer = config.CreateSectionAnalyzer();
  EXPECT_EQ(analyzer->FindSection("protected"), stCode);
  EXPECT_EQ(analyzer->Section()->Visibility(), mvProtected);
  EXPECT_EQ(analyzer->FindSection("default"), stParamSettings);
  EXPECT_EQ(analyzer->Section()->GetSettingInfo("title"), nullptr);  // plain settings only

  EXPECT_TRUE(config.IsPredefinedConstant(preMaxIter));
  EXPECT_TRUE(config.IsPredefinedConstant(preCalculationPurpose));
  EXPECT_FALSE(config.IsPredefinedConstant(preX));
}

TEST(ClassFileConfiguration, WithoutDefaultsTheClassIsTitledByItsName) {
  // A null list stands for a class without a default section. The name passed in then becomes the
  // caption.
  const TClassDefaults defaults = ReadClassDefaults(nullptr, "Ring");
  EXPECT_EQ(defaults.Caption, "Ring");
  EXPECT_EQ(defaults.HelpFile, "");
  EXPECT_EQ(defaults.HelpTopic, "");
}

TEST(ClassFileConfiguration, DefaultsNameTitleAndHelpAndRefuseEverythingElse) {
  TFormulaSettingList settings;
  settings.Add(std::make_unique<TFormulaSetting>("title", TCodePosition{1, 2}, "Ring of discs", fssString));
  // The rating is accepted in upper case and as an identifier, but the checks below find no trace
  // of it in the result.
  settings.Add(std::make_unique<TFormulaSetting>("RATING", TCodePosition{2, 2}, "recommended", fssIdentifier));
  settings.Add(std::make_unique<TFormulaSetting>("helpfile", TCodePosition{3, 2}, "rings.html", fssString));
  settings.Add(std::make_unique<TFormulaSetting>("helptopic", TCodePosition{4, 2}, "Ring", fssString));
  const TClassDefaults defaults = ReadClassDefaults(&settings, "Ring");
  EXPECT_EQ(defaults.Caption, "Ring of discs");
  EXPECT_EQ(defaults.HelpFile, "rings.html");
  EXPECT_EQ(defaults.HelpTopic, "Ring");

  struct TCase {
    const char* Identifier;
    const char* Value;
    TFormulaSettingSpecifier Specifier;
  };
  // An unknown setting, and a rating written as a string.
  for (const TCase& c : {TCase{"author", "Someone", fssString}, TCase{"rating", "recommended", fssString}}) {
    TFormulaSettingList wrong;
    // A valid title goes first, at another position, so the error has to point at the refused
    // setting and not just at the start of the list.
    wrong.Add(std::make_unique<TFormulaSetting>("title", TCodePosition{0, 0}, "Ring", fssString));
    wrong.Add(std::make_unique<TFormulaSetting>(c.Identifier, TCodePosition{5, 3}, c.Value, c.Specifier));
    try {
      ReadClassDefaults(&wrong, "Ring");
      ADD_FAILURE() << c.Identifier << " was accepted";
    } catch (const ECompileError& e) {
      EXPECT_EQ(e.Code(), TCompileError::ceInvalidSetting) << c.Identifier;
      EXPECT_STREQ(e.what(), "Invalid setting") << c.Identifier;
      // The parentheses keep the comma inside the braces from splitting the macro's arguments.
      EXPECT_EQ(e.Position(), (TCodePosition{5, 3})) << c.Identifier;
    }
  }
}

}  // namespace
}  // namespace zt
