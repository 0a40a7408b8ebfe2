/*
 * Exercises the declarations of formula parameters and the list that holds them, building them
 * directly in code with no parser involved. The first tests set a default, a range, a caption or a
 * class on a single declaration and look at what it makes of them. The list tests then add
 * declarations to a TParamInfoList and follow lookup, sorting and inheritance. A derived list
 * points at the ancestor's own objects after CopyInheritedParams, so an ancestor has to outlive
 * the lists built from it.
 */
#include "formula/parameters/ParamInfo.h"

#include <gtest/gtest.h>

#include "formula/language/Literals.h"
#include "formula/tests/support/TestClasses.h"

namespace zt::param_info {
namespace {

using testing::MakeClassReference;
using testing::TTestClassDeclaration;

constexpr TCodePosition kAt{3, 7};
// Find searches the categories it is given, so a lookup that should see functions as well as plain
// parameters has to name both.
constexpr TParamCategories kBoth{pcParameter, pcFunction};

TEST(ParamInfo, CaptionsOfNumberedParametersAndFunctions) {
  struct TCase {
    std::unique_ptr<TParamInfo> Info;
    const char* Caption;
  };
  // A plain array, since the initializer list of a std::vector would have to copy the move-only
  // pointers. The cases sit on the edges of the numbered names: P6 becomes "Parameter 6" whatever
  // its case, while p7 and p10 keep their names; FN1 and fn4 are functions 1 and 4, while fn5 is
  // not translated. The last two show that the kind matters too: a color function fn1 and a float
  // p1 stay as they are.
  TCase cases[] = {
      {std::make_unique<TComplexParamInfo>("p3", kAt), "Parameter 3"},
      {std::make_unique<TComplexParamInfo>("P6", kAt), "Parameter 6"},
      {std::make_unique<TComplexParamInfo>("p7", kAt), "p7"},
      {std::make_unique<TComplexParamInfo>("pp", kAt), "pp"},
      {std::make_unique<TComplexParamInfo>("p10", kAt), "p10"},
      {std::make_unique<TComplexFuncParamInfo>("FN1", kAt), "Function 1"},
      {std::make_unique<TComplexFuncParamInfo>("fn4", kAt), "Function 4"},
      {std::make_unique<TComplexFuncParamInfo>("fn5", kAt), "fn5"},
      {std::make_unique<TColorFuncParamInfo>("fn1", kAt), "fn1"},
      {std::make_unique<TFloatParamInfo>("p1", kAt), "p1"},
  };
  for (const TCase& c : cases) EXPECT_EQ(c.Info->Caption(), c.Caption) << c.Info->Name();
  EXPECT_EQ(TComplexFuncParamInfo("f", kAt).Default(), fnSin);
  EXPECT_EQ(TColorFuncParamInfo("f", kAt).Default(), fnMergeNormal);
  // Alpha is the top byte, so this is opaque black and not a transparent zero.
  EXPECT_EQ(TColorParamInfo("c", kAt).Default().Value(), 0xFF000000u);
  EXPECT_TRUE(THeadingParamInfo("h", kAt).DefaultExpanded());
}

TEST(ParamInfo, IntegerDefaultsStayInTheRangeAndTheEnumeration) {
  TIntParamInfo info("i", kAt);
  // One above the lowest 32-bit integer, so the minimum can still be negated without overflow.
  EXPECT_EQ(info.Min(), -2147483647);
  EXPECT_TRUE(info.AssignDefault(TIntLiteral(10)));
  EXPECT_EQ(info.Default(), 10);
  // Three names allow the indices 0 to 2, so the default of 10 drops to 2.
  info.SetEnumList({"one", "two", "three"});
  EXPECT_EQ(info.Default(), 2);
  // In numbers: the minimum lifts the default from 2 to 5, and the three names cut it back to 2.
  // The enumeration wins, even though the default then lies below the minimum.
  info.SetMin(5);  // the range comes first, the enumeration then limits it again
  EXPECT_EQ(info.Default(), 2);
  TIntParamInfo ranged("r", kAt);
  ranged.SetDefault(-50);
  ranged.SetMin(-10);
  EXPECT_EQ(ranged.Default(), -10);
  // The minimum is still -10, so no number satisfies both bounds. The maximum wins and the default
  // ends at -20.
  ranged.SetMax(-20);
  EXPECT_EQ(ranged.Default(), -20);
  // A literal of an unsuitable kind is refused through the return value, with no exception.
  EXPECT_FALSE(ranged.AssignDefault(TBoolLiteral(true)));
  TFloatLiteral f;
  EXPECT_FALSE(ranged.AssignDefault(f));
}

TEST(ParamInfo, FloatAndComplexDefaultsKeepTheirTextWithinTheirRange) {
  TFloatParamInfo f("f", kAt);
  TFloatLiteral literal;
  literal.SetText("0.10");
  EXPECT_TRUE(f.AssignDefault(literal));
  // The default is kept as written; going through a number would lose the trailing zero.
  EXPECT_EQ(f.Default().Value(), "0.10");
  EXPECT_TRUE(f.AssignDefault(TIntLiteral(3)));
  EXPECT_EQ(f.Default().Value(), "3");
  EXPECT_FALSE(f.AssignDefault(TComplexLiteral()));
  // Setting a bound adjusts the existing default at once: 3 becomes 2.5.
  f.SetMax(2.5L);
  EXPECT_TRUE(f.MaxValid());
  EXPECT_FALSE(f.MinValid());
  EXPECT_EQ(f.Default().Float(), 2.5L);
  TFloatValue value;
  value.SetValue("-7");
  // No minimum has been set yet, so -7 passes unchanged; Validate considers a bound once it is
  // valid.
  f.Validate(value);
  EXPECT_EQ(value.Value(), "-7");
  f.SetMin(-1);
  f.Validate(value);
  EXPECT_EQ(value.Float(), -1.0L);
  value.SetValue("2.5");  // the bounds belong to the range
  f.Validate(value);
  EXPECT_EQ(value.Value(), "2.5");

  TComplexParamInfo c("c", kAt);
  TComplexLiteral pair;
  pair.SetText("(1.50,-2)");
  EXPECT_TRUE(c.AssignDefault(pair));
  EXPECT_EQ(c.Default().RealValue(), "1.50");
  EXPECT_EQ(c.Default().ImagValue(), "-2");
  // A real literal replaces both parts: the imaginary -2 left by the pair has to become 0.
  literal.SetText("4");
  EXPECT_TRUE(c.AssignDefault(literal));
  EXPECT_EQ(c.Default().RealValue(), "4");
  EXPECT_EQ(c.Default().ImagValue(), "0");
  EXPECT_FALSE(c.AssignDefault(TBoolLiteral(false)));
  TExtendedComplex max;
  max.R = 3.0L;
  max.I = -1.0L;
  // The parts are limited separately: the real 4 falls to 3 and the imaginary 0 falls to -1.
  c.SetMax(max);
  EXPECT_EQ(c.Default().RealValue(), "3");
  EXPECT_EQ(c.Default().ImagValue(), "-1");

  EXPECT_FALSE(TColorParamInfo("c", kAt).AssignDefault(TIntLiteral(1)));
  EXPECT_FALSE(THeadingParamInfo("h", kAt).AssignDefault(TIntLiteral(1)));
}

TEST(ParamInfo, HeadingsWithTextButNoCaptionAreTextBlocks) {
  THeadingParamInfo h("h", kAt);
  EXPECT_TRUE(h.IsHeading());
  // Text by itself does not make a text block; the caption must also be set to an empty string.
  h.SetText("Some words");
  EXPECT_TRUE(h.IsHeading());
  h.SetCaption("");
  EXPECT_FALSE(h.IsHeading());
}

TEST(ParamInfo, ClassParametersAcceptOnlyDescendants) {
  TTestClassDeclaration base("Base", "lib/Shapes.zlb");
  TTestClassDeclaration derived("Derived", "lib/Shapes.zlb", &base);
  TTestClassDeclaration other("Other", "Other.zlb");
  TClassParamInfo info("shape", kAt, "Base");
  EXPECT_EQ(info.DefaultIdentifier(), "Base");
  EXPECT_EQ(info.DefaultPosition(), kAt);
  EXPECT_TRUE(info.Selectable());
  info.InitClass(&base);
  // The directory is dropped: "lib/Shapes.zlb" and Base give "Shapes.zlb:Base".
  EXPECT_EQ(info.Inheritance(), "Shapes.zlb:Base");
  // The position given with the default's name differs from kAt, which lets the error below show
  // that it points at the default and not at the declaration.
  info.InitDefault("Derived", {5, 1});
  info.SetDefault(MakeClassReference(derived));
  EXPECT_EQ(info.Default()->ClassDecl(), &derived);
  try {
    info.SetDefault(MakeClassReference(other));
    ADD_FAILURE() << "Other was taken";
  } catch (const EClassIncompatibleError& e) {
    EXPECT_EQ(e.Code(), TCompileError::ceTypeError);
    EXPECT_EQ(e.Position(), (TCodePosition{5, 1}));
    EXPECT_NE(std::string(e.what()).find("Other does not descend from Base"), std::string::npos) << e.what();
  }
  // A refused class leaves the earlier default in place.
  EXPECT_EQ(info.Default()->ClassDecl(), &derived);
}

// Declarations made for the list tests.
std::unique_ptr<TParamInfo> Float(const std::string& name, TCodePosition at = kAt) {
  return std::make_unique<TFloatParamInfo>(name, at);
}

TEST(ParamInfoList, FindsByCategoryAndExactName) {
  TParamInfoList list;
  list.Add(std::make_unique<TComplexFuncParamInfo>("shape", kAt));
  list.Add(Float("shape"));
  list.Add(Float("Bailout"));
  // Both entries match by name here. The result is 1, the float, although the function stands
  // before it at 0.
  EXPECT_EQ(list.Find("shape", kBoth), 1);
  EXPECT_EQ(list.Find("shape", {pcFunction}), 0);
  EXPECT_EQ(list.Find("bailout", kBoth), -1);
  EXPECT_EQ(list.Find("Bailout", {pcFunction}), -1);
  list.AddForward("power", "inner.power");
  EXPECT_EQ(list.FindForward("power"), "inner.power");
  EXPECT_EQ(list.FindForward("Power"), "");
  // Deleting closes the gap, so "Bailout" moves from 2 to 1 and Find has to follow.
  list.Delete(0);
  EXPECT_EQ(list.Find("Bailout", kBoth), 1);
}

TEST(ParamInfoList, SortOrdersByCaptionIgnoringCase) {
  TParamInfoList list;
  for (const char* name : {"delta", "Charlie", "alpha", "Bravo"}) list.Add(Float(name));
  // The floats have no caption set, so their names are what gets compared. A comparison by
  // character code would put "Bravo" and "Charlie" before "alpha".
  list.Sort();
  const char* expected[] = {"alpha", "Bravo", "Charlie", "delta"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(list.GetParam(i).Name(), expected[i]);
    EXPECT_EQ(list.Find(expected[i], kBoth), i);
  }
}

TEST(ParamInfoList, InheritedDeclarationsComeFirstAndAreShared) {
  // Declared before the derived list and so destroyed after it, which the shared pointers need.
  TParamInfoList ancestor;
  ancestor.Add(Float("a"));
  ancestor.Add(Float("shared"));
  ancestor.Add(std::make_unique<TComplexFuncParamInfo>("fn1", kAt));
  TParamInfo* inheritedA = &ancestor.GetParam(0);

  TParamInfoList derived;
  derived.Add(Float("own"));
  derived.Add(Float("shared", {9, 2}));
  // The ancestor holds a, shared, fn1 and the derived list own, shared. The redeclared "shared" is
  // left out of the inherited part, which gives a, fn1, own, shared: two inherited entries in
  // front, then the own ones in their order.
  derived.CopyInheritedParams(ancestor);
  ASSERT_EQ(derived.Count(), 4);
  EXPECT_EQ(&derived.GetParam(0), inheritedA);
  EXPECT_EQ(derived.GetParam(1).Name(), "fn1");
  EXPECT_EQ(derived.GetParam(2).Name(), "own");
  EXPECT_EQ(derived.GetParam(3).Position(), (TCodePosition{9, 2}));
  EXPECT_EQ(derived.InheritedCount(), 2);
  EXPECT_TRUE(derived.HasOverriddenParameters());
  EXPECT_EQ(derived.Find("shared", kBoth), 3);

  // Rebuilding, as a recompile does, frees only the own declarations (the sanitizer build watches both ways).
  derived.Clear();
  EXPECT_EQ(derived.Count(), 0);
  EXPECT_EQ(inheritedA->Name(), "a");
  derived.Add(Float("own"));
  // "shared" is not redeclared this time, so three entries are inherited: a, shared, fn1, own.
  derived.CopyInheritedParams(ancestor);
  EXPECT_EQ(derived.Count(), 4);
  derived.Delete(0);  // an inherited one: forgotten, not freed
  EXPECT_EQ(derived.InheritedCount(), 2);
  EXPECT_EQ(ancestor.GetParam(0).Name(), "a");

  TParamInfoList empty;
  // An empty ancestor adds nothing and removes nothing: shared, fn1 and own remain.
  derived.CopyInheritedParams(empty);
  EXPECT_EQ(derived.Count(), 3);
}

TEST(ParamInfoList, ARedeclarationOfAnotherKindIsATypeErrorAtIt) {
  TParamInfoList ancestor;
  ancestor.Add(Float("a"));
  ancestor.Add(Float("b"));
  TParamInfoList derived;
  derived.Add(std::make_unique<TIntParamInfo>("b", TCodePosition{4, 8}));
  try {
    derived.CopyInheritedParams(ancestor);
    ADD_FAILURE() << "no type error";
  } catch (const ECompileError& e) {
    EXPECT_EQ(e.Code(), TCompileError::ceTypeError);
    EXPECT_EQ(e.Position(), (TCodePosition{4, 8}));
  }
  // The copy fails as a whole: "a" has no conflict and stands before "b", yet it must not be left
  // in the list.
  ASSERT_EQ(derived.Count(), 1);
  EXPECT_EQ(derived.InheritedCount(), 0);
  EXPECT_FALSE(derived.HasOverriddenParameters());
  EXPECT_EQ(derived.GetParam(0).Specifier(), tyInt);
}

}  // namespace
}  // namespace zt::param_info
