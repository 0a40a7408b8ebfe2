/*
 * Checks the two pieces of state used in linking a formula: the constants, which report changes to
 * a listener, and the link context, which numbers classes and owns a context for each. Indices are
 * given out in the order in which classes are first asked for and hold until Initialize, which
 * also frees the contexts.
 */
#include "compiler/LinkContext.h"

#include <gtest/gtest.h>

#include "compiler/FormulaConstants.h"
#include "formula/language/FloatConfiguration.h"

namespace zt {
namespace {

TEST(FormulaConstantsTest, ChangesAreReportedOncePerUpdate) {
  TFormulaConstants constants;
  int changes = 0;
  constants.SetOnChange([&](TObject*) { ++changes; });
  constants.SetMaxIter(250);
  constants.SetMaxIter(250);  // unchanged: nothing to report
  constants.Magnification().SetValue("2.5");
  constants.Center().SetValue("-0.5", "0.25");
  // One each for MaxIter, magnification and centre; the two parts of the centre count as a single
  // change.
  EXPECT_EQ(changes, 3);

  TFormulaConstants source;
  source.SetWidth(640);
  source.SetHeight(480);
  source.SetCalculationPurpose(2);
  source.Angle().SetValue("30");
  source.Skew().SetValue("1");
  source.Stretch().SetValue("1.5");
  source.Center().SetValue("1", "-1");
  changes = 0;
  constants.Assign(source);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(constants.Width(), 640);
  EXPECT_EQ(constants.Height(), 480);
  // The source never set this, so 0 shows that Assign replaced the earlier 250 and did not merge
  // the two.
  EXPECT_EQ(constants.MaxIter(), 0);
  EXPECT_EQ(constants.CalculationPurpose(), 2);
  EXPECT_EQ(constants.Angle().Value(), "30");
  EXPECT_EQ(constants.Magnification().Value(), "0");
  EXPECT_EQ(constants.Stretch().Value(), "1.5");
  EXPECT_EQ(constants.Skew().Value(), "1");
  EXPECT_EQ(constants.Center().RealValue(), "1");
  EXPECT_EQ(constants.Center().ImagValue(), "-1");
}

// A class context that counts how many of its kind are alive.
class TCountedContext : public TCodeContextProvider {
 public:
  explicit TCountedContext(int& alive) : FAlive(alive) { ++FAlive; }
  ~TCountedContext() override { --FAlive; }
  void* GetContext() override { return this; }

 private:
  int& FAlive;
};

TEST(LinkContextTest, ClassesAreFoundOnceAndTheirContextsOwned) {
  TFloatConfiguration config;
  TFormulaConstants constants;
  TLinkContext link(config, constants, cftInside);
  EXPECT_EQ(link.ColoringFormulaType(), cftInside);
  // Invented addresses suffice, because the context only compares these pointers; nothing here may
  // dereference them.
  const auto* a = reinterpret_cast<const TClassDeclaration*>(0x10);
  const auto* b = reinterpret_cast<const TClassDeclaration*>(0x20);
  EXPECT_EQ(link.FindClass(a), 0);
  EXPECT_EQ(link.FindClass(b), 1);
  EXPECT_EQ(link.FindClass(a), 0);
  EXPECT_EQ(link.GetClassContext(1), nullptr);

  int alive = 0;
  link.SetClassContext(1, std::make_unique<TCountedContext>(alive));
  link.SetClassContext(1, std::make_unique<TCountedContext>(alive));  // the first one is freed
  EXPECT_EQ(alive, 1);
  EXPECT_NE(link.GetClassContext(1), nullptr);
  link.Initialize();
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(link.ClassCount(), 0);
  // Numbering starts again, so b, which was 1 before, is now 0.
  EXPECT_EQ(link.FindClass(b), 0);
}

}  // namespace
}  // namespace zt
