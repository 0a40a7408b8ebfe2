/*
 * Exercises the values that formulas hold for their parameters, from creation out of declarations
 * to copying, resetting and reporting changes. A test declares infos in FInfos, calls AddParams so
 * that FList builds a value for them, and then works on the typed values. Defaults, ranges and
 * captions come from the declarations, and changes arrive as texts in one callback that the
 * fixture records. Class parameters hold a reference to a class and a nested list of that class's
 * parameters, so their tests also follow nested changes, dotted forward names and the number of
 * live references. Declarations must be in place before AddParams and must outlive the values.
 */
#include "formula/parameters/Params.h"

#include <gtest/gtest.h>

#include "formula/language/Constants.h"
#include "formula/tests/support/TestClasses.h"
#include "values/AnimatedOrdinal.h"
#include "values/tests/TestDocument.h"

namespace zt::params {
namespace {

using testing::MakeClassReference;
using testing::TTestClassDeclaration;
using testing::TTestClassReference;
using testing::TTestDocument;

constexpr TCodePosition kAt{1, 1};
constexpr TParamCategories kBoth{pcParameter, pcFunction};

// A document with a parameter list over a declaration list, recording the list's change descriptions.
class Params : public ::testing::Test {
 protected:
  Params() {
    FList.SetOnChange([this](TParamList* sender, const std::string& description) {
      // Holds for nested changes too: when a parameter inside a class parameter changes, the outer
      // list is still the sender.
      EXPECT_EQ(sender, &FList);
      Changes.push_back(description);
    });
  }

  // Passes ownership to FInfos and returns the object itself, so a test can go on setting it up.
  // The reference lasts until FInfos is cleared.
  template <class T>
  T& Declare(std::unique_ptr<T> info) {
    T& result = *info;
    FInfos.Add(std::move(info));
    return result;
  }
  // Finds a value by name and gives it its concrete type. The cast to a reference throws
  // std::bad_cast for another kind, so a lookup also tests which class AddParams chose.
  template <class T>
  T& Param(const std::string& name, TParamCategories categories = kBoth) {
    const int index = FList.Find(name, categories);
    EXPECT_NE(index, -1) << name;
    return dynamic_cast<T&>(FList.GetParam(index));
  }

  // The classes of class parameters outlive every list.
  TTestClassDeclaration FBase{"Base", "Shapes.zlb"};
  TTestClassDeclaration FDerived{"Derived", "Shapes.zlb", &FBase};
  TTestClassDeclaration FOther{"Other", "More.zlb", &FBase};
  TTestClassDeclaration FStranger{"Stranger", "More.zlb"};
  TTestDocument FDocument;
  // Members are destroyed in reverse order: the values in FList go before the declarations in
  // FInfos, and both go before the document and the classes.
  TParamInfoList FInfos;
  TParamList FList{&FDocument};
  std::vector<std::string> Changes;
};

TEST_F(Params, EachKindGetsItsValueFromTheDeclaration) {
  auto& b = Declare(std::make_unique<TBoolParamInfo>("b", kAt));
  b.SetDefault(true);
  auto& e = Declare(std::make_unique<TIntParamInfo>("e", kAt));
  e.SetEnumList({"Low", "Medium", "High"});
  e.SetDefault(1);
  auto& i = Declare(std::make_unique<TIntParamInfo>("i", kAt));
  i.SetMin(-5);
  i.SetMax(5);
  auto& f = Declare(std::make_unique<TFloatParamInfo>("f", kAt));
  f.Default().SetValue("0.10");
  auto& c = Declare(std::make_unique<TComplexParamInfo>("p1", kAt));
  c.Default().SetValue("1.5", "-2");
  Declare(std::make_unique<TColorParamInfo>("col", kAt));
  Declare(std::make_unique<THeadingParamInfo>("head", kAt));
  FList.AddParams(FInfos);
  ASSERT_EQ(FList.Count(), 7);

  // The inner Value() yields the animated value object and the outer one its current content. A
  // boolean is held as a number, so true reads as 1.
  EXPECT_EQ(Param<TBoolParam>("b").Value().Value(), 1);
  auto& enumerated = Param<TIntParam>("e");
  EXPECT_EQ(enumerated.Value().Value(), 1);
  // The three names take 0 to 2, so 3 is the first index out of range.
  EXPECT_FALSE(enumerated.Value().IsValidValue(3));
  EXPECT_FALSE(Param<TIntParam>("i").Value().IsValidValue(6));
  EXPECT_EQ(Param<TFloatParam>("f").Value().Value(), "0.10");
  EXPECT_EQ(Param<TComplexParam>("p1").Value().ImagValue(), "-2");
  EXPECT_EQ(Param<TColorParam>("col").Value().Value().Value(), 0xFF000000u);
  // Taking over a default does not count as initializing the value; that is what later lets a new
  // default replace it.
  for (int k = 0; k < FList.Count(); ++k) {
    EXPECT_TRUE(FList.GetParam(k).IsDefault()) << FList.GetParam(k).Info().Name();
    EXPECT_FALSE(FList.GetParam(k).Initialized());
  }
  // A heading stores nothing that could be animated, so callers that walk a list have to expect a
  // null interface.
  EXPECT_EQ(Param<THeadingParam>("head").ValueInterface(), nullptr);
  EXPECT_TRUE(Param<THeadingParam>("head").Expanded());
}

TEST_F(Params, AFloatIsDefaultOnlyWithTheDefaultsExactText) {
  Declare(std::make_unique<TFloatParamInfo>("f", kAt)).Default().SetValue("0.1");
  FList.AddParams(FInfos);
  auto& f = Param<TFloatParam>("f");
  // The same number with another text. IsDefault compares the texts, so "0.10" is a change from
  // "0.1".
  f.Value().SetValue("0.10");
  EXPECT_FALSE(f.IsDefault());
  EXPECT_TRUE(f.Initialized());
  // With no caption set, the change is described by the name.
  EXPECT_EQ(Changes, (std::vector<std::string>{"f"}));
  f.LoadDefault();
  EXPECT_EQ(f.Value().Value(), "0.1");
  EXPECT_TRUE(f.IsDefault());
}

TEST_F(Params, CompiledDefaultsReachOnlyUntouchedValues) {
  auto& info = Declare(std::make_unique<TFloatParamInfo>("f", kAt));
  info.SetMax(10);
  Declare(std::make_unique<TFloatParamInfo>("g", kAt));
  Declare(std::make_unique<TIntParamInfo>("i", kAt)).SetMax(100);
  Declare(std::make_unique<TColorParamInfo>("c", kAt));
  FList.AddParams(FInfos);
  // Written before the defaults arrive, so g now belongs to the user and must keep its 7.
  Param<TFloatParam>("g").Value().SetValue("7");

  TDoubleFloatConstant large(25.5);
  // 25.5 exceeds the maximum of 10 from the declaration. The default is limited first and the
  // untouched value then takes the limited one.
  Param<TFloatParam>("f").AssignDefault(&large);
  EXPECT_EQ(Param<TFloatParam>("f").Default().Value(), "10");  // the range holds
  EXPECT_EQ(Param<TFloatParam>("f").Value().Value(), "10");
  TDoubleFloatConstant three(3);
  Param<TFloatParam>("g").AssignDefault(&three);
  EXPECT_EQ(Param<TFloatParam>("g").Value().Value(), "7");
  // The new default of 3 was stored even though the value stayed at 7, so the two differ.
  EXPECT_FALSE(Param<TFloatParam>("g").IsDefault());
  TIntConstant big(1000);
  // Integers are limited in the same way: 1000 becomes 100.
  Param<TIntParam>("i").AssignDefault(&big);
  EXPECT_EQ(Param<TIntParam>("i").Value().Value(), 100);
  TColorConstant red({1, 0, 0, 1});
  // The components run red, green, blue, alpha from 0 to 1, while the stored color has alpha on
  // top: {1, 0, 0, 1} gives FF, FF, 00, 00.
  Param<TColorParam>("c").AssignDefault(&red);
  EXPECT_EQ(Param<TColorParam>("c").Value().Value().Value(), 0xFFFF0000u);
}

TEST_F(Params, FunctionListsMapBothWays) {
  Declare(std::make_unique<TComplexFuncParamInfo>("fn1", kAt)).SetDefault(fnCos);
  Declare(std::make_unique<TColorFuncParamInfo>("merge", kAt));
  FList.AddParams(FInfos);
  auto& fn = Param<TFuncParam>("fn1", {pcFunction});
  auto& merge = Param<TFuncParam>("merge", {pcFunction});
  // The number is an index into this parameter's own list of function names and not the function
  // constant: cos is entry 4 there and round is entry 28. Code that needs the function has to go
  // through FunctionValue.
  EXPECT_EQ(fn.Value().Value(), 4);
  EXPECT_EQ(fn.FunctionValue(), fnCos);
  EXPECT_EQ(GetAnimatedValueText(&fn.Value()), "cos");
  fn.SetFunctionValue(fnRound);
  EXPECT_EQ(GetAnimatedValueText(&fn.Value()), "round");
  EXPECT_EQ(fn.Value().Value(), 28);
  // A merge function has no index in the list of complex functions, so the call leaves the value
  // at round without an error.
  fn.SetFunctionValue(fnMergeRed);  // not one of this list's functions
  EXPECT_EQ(fn.FunctionValue(), fnRound);

  EXPECT_EQ(GetAnimatedValueText(&merge.Value()), "normal");
  EXPECT_TRUE(merge.IsDefault());
  merge.SetFunctionValue(fnMergeBlue);
  // The merge functions form a separate list with its own numbering, in which blue is entry 18.
  EXPECT_EQ(merge.Value().Value(), 18);
  EXPECT_EQ(GetAnimatedValueText(&merge.Value()), "blue");
  EXPECT_FALSE(merge.IsDefault());
  // Setting the text goes through the same list in the other direction, from name to index to
  // function.
  SetAnimatedValueText(&merge.Value(), "hsladdition");
  EXPECT_EQ(merge.FunctionValue(), fnMergeHSLAddition);
  merge.LoadDefault();
  EXPECT_EQ(GetAnimatedValueText(&merge.Value()), "normal");
  EXPECT_EQ(merge.FunctionValue(), fnMergeNormal);
}

TEST_F(Params, ValuesCopyWithKeysOnlyWhenAsked) {
  Declare(std::make_unique<TFloatParamInfo>("f", kAt));
  Declare(std::make_unique<TIntParamInfo>("n", kAt));
  FList.AddParams(FInfos);
  TParamInfoList otherInfos;
  otherInfos.Add(std::make_unique<TFloatParamInfo>("f", kAt));
  otherInfos.Add(std::make_unique<TFloatParamInfo>("n", kAt));  // another kind: not copied
  TParamList source(&FDocument);
  source.AddParams(otherInfos);
  auto& from = dynamic_cast<TFloatParam&>(source.GetParam(0));
  from.Value().SetValue("2");
  auto* animated = dynamic_cast<IAnimatedObject*>(&from.Value());
  animated->InsertKey(1);
  // The document's time selects the frame that is read and written. The first key was made with
  // the value 2; from here on work happens at frame 10, where the value becomes 4.
  FDocument.Time().SetFrameIndex(10);
  animated->InsertKey(10);
  from.Value().SetValue("4");
  dynamic_cast<TFloatParam&>(source.GetParam(1)).Value().SetValue("9");

  auto& to = Param<TFloatParam>("f");
  auto* toAnimated = dynamic_cast<IAnimatedObject*>(&to.Value());
  // Without poAssignKeys the current value is copied, which is 4 at frame 10, and the target stays
  // without keys. The "n" of the source is a float and the target's an integer, so its 9 is
  // skipped and the 0 remains.
  FList.AssignValues(source, {}, nullptr);
  EXPECT_EQ(to.Value().Value(), "4");
  EXPECT_EQ(toAnimated->KeyCount(), 0);
  EXPECT_EQ(Param<TIntParam>("n").Value().Value(), 0);
  // Now both keys come along, and equal texts show that their contents match as well as their
  // number.
  FList.AssignValues(source, {poAssignKeys}, nullptr);
  EXPECT_EQ(toAnimated->KeyCount(), 2);
  EXPECT_EQ(toAnimated->Text(), animated->Text());
}

TEST_F(Params, EnabledAndVisibleChangesAreReportedWithTheCaption) {
  Declare(std::make_unique<TBoolParamInfo>("b", kAt)).SetCaption("Smooth");
  FList.AddParams(FInfos);
  auto& b = Param<TBoolParam>("b");
  b.SetEnabled(false);
  // Repeating the current state is not a change: three calls give two reports.
  b.SetEnabled(false);
  b.SetVisible(false);
  EXPECT_EQ(Changes, (std::vector<std::string>{"Smooth", "Smooth"}));
}

// ---- Class parameters ----

class ClassParams : public Params {
 protected:
  ClassParams() {
    // The record of listeners is static and would carry entries over from the test before.
    TTestClassReference::DuplicateListeners().clear();
    auto radius = std::make_unique<TFloatParamInfo>("radius", kAt);
    radius->SetCaption("Radius");
    // Derived has a "radius" and Other a "count", so the nested list shows which class a value
    // currently holds.
    FDerived.Params().Add(std::move(radius));
    FOther.Params().Add(std::make_unique<TIntParamInfo>("count", kAt));
  }

  TClassParamInfo& DeclareShape(TParamInfoList& infos, bool selectable) {
    // A position of its own, different from kAt, so that an error can be traced to this
    // declaration.
    auto info = std::make_unique<TClassParamInfo>("shape", TCodePosition{2, 4}, "Base");
    info->InitClass(&FBase);
    // The declaration keeps this reference as its default. It accounts for one live reference in
    // the counts below, next to the one that a value holds.
    info->SetDefault(MakeClassReference(FDerived));
    info->SetSelectable(selectable);
    info->SetCaption("Shape");
    TClassParamInfo& result = *info;
    infos.Add(std::move(info));
    return result;
  }
};

TEST_F(ClassParams, AClassParameterHoldsTheParametersOfItsClass) {
  DeclareShape(FInfos, true);
  FList.AddParams(FInfos);
  auto& shape = Param<TClassParam>("shape");
  EXPECT_EQ(shape.Value().ClassDecl(), &FDerived);
  // Building the value duplicates the declaration's reference exactly once. AddParams has no
  // listener to pass on, hence the null.
  EXPECT_EQ(TTestClassReference::DuplicateListeners(), (std::vector<IParserListener*>{nullptr}));
  EXPECT_TRUE(shape.IsDefault());
  EXPECT_EQ(shape.Container().Owner(), &FDocument);
  ASSERT_EQ(shape.Params().Count(), 1);
  auto& radius = dynamic_cast<TFloatParam&>(shape.Params().GetParam(0));
  radius.Value().SetValue("2");
  // The nested parameter's own caption is reported, not that of the class parameter around it.
  EXPECT_EQ(Changes, (std::vector<std::string>{"Radius"}));
  EXPECT_FALSE(shape.HelpAvailable());
  // The help file is set after the value was built, so the answer must come from the class at the
  // time of asking.
  FDerived.SetHelpFile("Shapes.html");
  EXPECT_TRUE(shape.HelpAvailable());
  std::unique_ptr<TCodeContextProvider> provider = shape.CreateContextProvider(nullptr);
  EXPECT_EQ(provider->GetContext(), &FDerived);
  // The class is asked for a context with the nested list, so that it works with this parameter's
  // values.
  EXPECT_EQ(FDerived.ContextRequests, (std::vector<TParamList*>{&shape.Params()}));
}

TEST_F(ClassParams, ASelectableParameterTakesDescendantsOnly) {
  DeclareShape(FInfos, true);
  FList.AddParams(FInfos);
  auto& shape = Param<TClassParam>("shape");
  // Changing the class rebuilds the nested list: "radius" disappears and "count" takes its place,
  // under a single report.
  shape.SetValue(MakeClassReference(FOther));
  EXPECT_EQ(shape.Value().ClassDecl(), &FOther);
  EXPECT_FALSE(shape.IsDefault());
  ASSERT_EQ(shape.Params().Count(), 1);
  EXPECT_EQ(shape.Params().GetParam(0).Info().Name(), "count");
  EXPECT_EQ(Changes, (std::vector<std::string>{"Shape"}));
  try {
    shape.SetValue(MakeClassReference(FStranger));
    ADD_FAILURE() << "a stranger was taken";
  } catch (const EClassIncompatibleError& e) {
    // The error points at the parameter's declaration.
    EXPECT_EQ(e.Position(), (TCodePosition{2, 4}));
    EXPECT_NE(std::string(e.what()).find("Stranger does not descend from Base"), std::string::npos);
  }
  // The check comes before the exchange, so the former class survives the exception; the count
  // below shows that the stranger was released.
  EXPECT_EQ(shape.Value().ClassDecl(), &FOther);
  EXPECT_EQ(TTestClassReference::LiveCount(), 2);  // the declaration's default and the value
  shape.LoadDefault();
  EXPECT_TRUE(shape.IsDefault());
}

TEST_F(ClassParams, AParameterThatIsNotSelectableKeepsItsClass) {
  DeclareShape(FInfos, false);
  FList.AddParams(FInfos);
  auto& shape = Param<TClassParam>("shape");
  // Dropped without an exception or a report, unlike an incompatible class on a selectable
  // parameter.
  shape.SetValue(MakeClassReference(FOther));
  EXPECT_EQ(shape.Value().ClassDecl(), &FDerived);
  EXPECT_TRUE(Changes.empty());
  EXPECT_EQ(TTestClassReference::LiveCount(), 2);  // the offered reference was freed
  shape.SetValue(MakeClassReference(FDerived));  // its own class is still welcome
  EXPECT_EQ(Changes, (std::vector<std::string>{"Shape"}));
}

// A listener that is only passed along.
class TNullListener : public IParserListener {
 public:
  // Nothing is counted, so the listener can live on the stack of a test.
  std::int32_t AddRef() override { return -1; }
  std::int32_t Release() override { return -1; }
  void AdjustEntryFile(std::string&) override {}
  void ReportWarning(TCompileWarning, TCodePosition, const std::string&) override {}
};

TEST_F(ClassParams, AssigningCopiesTheClassAndTheNestedValues) {
  DeclareShape(FInfos, true);
  FList.AddParams(FInfos);
  TParamInfoList otherInfos;
  DeclareShape(otherInfos, true);
  TParamList source(&FDocument);
  source.AddParams(otherInfos);
  auto& from = dynamic_cast<TClassParam&>(source.GetParam(0));
  from.SetValue(MakeClassReference(FOther));
  dynamic_cast<TIntParam&>(from.Params().GetParam(0)).Value().SetValue(3);
  from.SetExpanded(true);

  TNullListener listener;
  // The class has to be copied before its values: the target still holds Derived, whose nested
  // list has no "count" to receive the 3.
  FList.AssignValues(source, {}, &listener);
  auto& shape = Param<TClassParam>("shape");
  EXPECT_EQ(shape.Value().ClassDecl(), &FOther);
  // The last entry is the one that matters; duplicates made while the two lists were built had no
  // listener.
  EXPECT_EQ(TTestClassReference::DuplicateListeners().back(), &listener);
  EXPECT_EQ(dynamic_cast<TIntParam&>(shape.Params().GetParam(0)).Value().Value(), 3);
  EXPECT_TRUE(shape.Expanded());
}

TEST_F(ClassParams, AnIncompatibleClassResetsToTheDefaultAndIsReported) {
  DeclareShape(FInfos, true);
  FList.AddParams(FInfos);
  // Moves the value away from its default first. Otherwise a reset to Derived could not be told
  // from a value that was left alone.
  Param<TClassParam>("shape").SetValue(MakeClassReference(FOther));
  TParamInfoList strangerInfos;
  auto info = std::make_unique<TClassParamInfo>("shape", kAt, "Stranger");
  info->InitClass(&FStranger);
  info->SetDefault(MakeClassReference(FStranger));
  strangerInfos.Add(std::move(info));
  TParamList source(&FDocument);
  source.AddParams(strangerInfos);
  // The exception still reaches the caller, but by then the value must have fallen back to its
  // default.
  EXPECT_THROW(FList.AssignValues(source, {}, nullptr), EClassIncompatibleError);
  EXPECT_EQ(Param<TClassParam>("shape").Value().ClassDecl(), &FDerived);
}

TEST_F(ClassParams, ForwardsLeadThroughClassParameters) {
  DeclareShape(FInfos, true);
  Declare(std::make_unique<TFloatParamInfo>("plain", kAt));
  // A forward is a path: the part before the dot names a class parameter of this list, and the
  // rest is looked up in its nested list. The next two fail on either half: "plain" is a float and
  // has no nested list, and the class of "shape" has no "nothing". They give a null pointer and no
  // error.
  FInfos.AddForward("size", "shape.radius");
  FInfos.AddForward("broken", "plain.radius");
  FInfos.AddForward("missing", "shape.nothing");
  FInfos.AddForward("direct", "plain");
  FList.AddParams(FInfos);
  TParam* size = FList.FindForward("size");
  ASSERT_NE(size, nullptr);
  EXPECT_EQ(size->Info().Name(), "radius");
  // The result is the nested parameter itself, so its list is the one inside "shape".
  EXPECT_EQ(&size->List(), &Param<TClassParam>("shape").Params());
  EXPECT_EQ(FList.FindForward("broken"), nullptr);
  EXPECT_EQ(FList.FindForward("missing"), nullptr);
  EXPECT_EQ(FList.FindForward("unknown"), nullptr);
  EXPECT_EQ(FList.FindForward("direct"), &Param<TFloatParam>("plain"));
}

TEST_F(ClassParams, DependentFilesIncludeNestedClasses) {
  // Other holds a class parameter of its own.
  auto inner = std::make_unique<TClassParamInfo>("inner", kAt, "Base");
  inner->InitClass(&FBase);
  inner->SetDefault(MakeClassReference(FDerived));
  FOther.Params().Add(std::move(inner));
  DeclareShape(FInfos, true);
  FList.AddParams(FInfos);
  // Other now holds "count" and "inner", and "inner" holds a Derived. The walk therefore has to
  // reach Shapes.zlb through the value one level down, after More.zlb from the class of "shape"
  // itself.
  Param<TClassParam>("shape").SetValue(MakeClassReference(FOther));
  std::vector<std::string> files;
  FList.SaveDependentFileNames(files);
  EXPECT_EQ(files, (std::vector<std::string>{"More.zlb", "Shapes.zlb"}));
}

TEST_F(ClassParams, RebuildingAsARecompileDoesLeaksNothing) {
  TParamInfoList ancestor;
  DeclareShape(ancestor, true);
  for (int round = 0; round < 3; ++round) {
    // Values go first because they refer to the declarations that the next line frees.
    FList.Clear();
    FInfos.Clear();
    Declare(std::make_unique<TFloatParamInfo>("own", kAt));
    // Called after the own declarations are in, so that they can be compared with the inherited
    // ones, which are placed in front.
    FInfos.CopyInheritedParams(ancestor);
    FList.AddParams(FInfos);
    ASSERT_EQ(FList.Count(), 2);
    // Replaces the inherited default in each round. A reference that was not released would remain
    // and raise the final count.
    Param<TClassParam>("shape").SetValue(MakeClassReference(FOther));
  }
  FList.Clear();
  FInfos.Clear();
  EXPECT_EQ(ancestor.GetParam(0).Name(), "shape");
  EXPECT_EQ(TTestClassReference::LiveCount(), 1);  // the ancestor's default
}

}  // namespace
}  // namespace zt::params
