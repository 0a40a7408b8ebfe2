/*
 * Checks the symbol tables behind the compiler: variable lists that track on which paths a
 * variable is assigned, and function lists that number methods across inheritance. The variable
 * tests replay the level calls a checker would make for IF and WHILE, then ask each variable
 * whether it counts as initialised. The function tests build small method lists, link them with
 * SetAncestor and compare overall, own and virtual indices. In both kinds of list, lookups fall
 * through to the ancestor, so an ancestor must outlive the lists linked to it.
 */
#include <gtest/gtest.h>

#include "formula/language/ClassDeclarations.h"
#include "formula/language/Functions.h"
#include "formula/language/Variables.h"

namespace zt::symbols {
namespace {

constexpr TCodePosition kAt{2, 3};

// The list takes ownership, so the variable has to be fetched back by name. Tests keep the
// returned reference while declaring more variables, which requires that the list leaves its
// variables in place.
TVariableStorage& Declare(TVariableList& list, const std::string& name) {
  list.Add(std::make_unique<TVariableStorage>(name, kAt, tyFloat));
  return *list.Find(name);
}

// The checker's calls for IF / ELSEIF / ELSE / ENDIF, spelled out.
struct TConstructs {
  TVariableList& List;
  bool SawElse = false;
  void If() {
    List.EnterLevel();
    SawElse = false;
  }
  void ElseIf() { List.NextPart(); }
  void Else() {
    List.NextPart();
    SawElse = true;
  }
  void EndIf() {
    // Without an ELSE there is still a path on which no part runs. An extra empty part stands for
    // it, so a variable assigned in all written parts still fails to count as initialised.
    if (!SawElse) List.NextPart();
    List.LeaveLevel();
  }
};

TEST(Variables, AssignedInEveryPartOfAnIfElseIsInitialised) {
  TVariableList list;
  TConstructs c{list};
  TVariableStorage& before = Declare(list, "before");
  c.If();
  before.RecordAssignment();
  TVariableStorage& inside = Declare(list, "inside");  // declared inside the IF part
  inside.RecordAssignment();
  c.Else();
  // A new part starts from the state before the IF. The assignment made in the first part is set
  // aside until EndIf compares the parts.
  EXPECT_FALSE(inside.Initialized());
  before.RecordAssignment();
  inside.RecordAssignment();
  c.EndIf();
  // Both parts assigned both variables, so the result carries over to the enclosing level. That
  // inside was declared within the IF part makes no difference.
  EXPECT_TRUE(before.Initialized());
  EXPECT_TRUE(inside.Initialized());
}

TEST(Variables, AnIfWithoutElseInitialisesNothing) {
  TVariableList list;
  TConstructs c{list};
  TVariableStorage& onlyIf = Declare(list, "onlyIf");
  TVariableStorage& ifElseIf = Declare(list, "ifElseIf");
  TVariableStorage& ifOnlyInElse = Declare(list, "ifOnlyInElse");
  c.If();
  onlyIf.RecordAssignment();
  ifElseIf.RecordAssignment();
  c.EndIf();
  c.If();
  ifElseIf.RecordAssignment();
  c.ElseIf();
  ifElseIf.RecordAssignment();
  // Three parts are compared here: IF and ELSEIF assign ifElseIf, but the empty one added by EndIf
  // does not.
  c.EndIf();
  c.If();
  c.Else();
  ifOnlyInElse.RecordAssignment();
  c.EndIf();
  EXPECT_FALSE(onlyIf.Initialized());
  EXPECT_FALSE(ifElseIf.Initialized());
  EXPECT_FALSE(ifOnlyInElse.Initialized());
  // A WHILE body never initialises; a variable initialised before stays so.
  list.EnterLevel();
  onlyIf.RecordAssignment();
  // Left without any NextPart, which is what sets a loop apart from an IF: an IF has at least two
  // parts by the time it ends. A single part may run zero times, so its assignments are dropped on
  // leaving.
  list.LeaveLevel();
  EXPECT_FALSE(onlyIf.Initialized());
  onlyIf.RecordAssignment();
  c.If();
  // Neither part of this IF assigns onlyIf, yet it stays initialised because the assignment before
  // the construct holds on every path.
  c.EndIf();
  EXPECT_TRUE(onlyIf.Initialized());
}

TEST(Variables, NestedConstructsNeedEveryPathInitialised) {
  TVariableList list;
  TConstructs outer{list}, inner{list};
  TVariableStorage& x = Declare(list, "x");
  outer.If();
  inner.If();
  x.RecordAssignment();
  inner.Else();
  x.RecordAssignment();
  // Closing the inner IF with both parts assigned makes x assigned in the outer IF part, just as a
  // plain assignment there would.
  inner.EndIf();
  outer.Else();
  x.RecordAssignment();
  outer.EndIf();
  EXPECT_TRUE(x.Initialized());
  TVariableStorage& y = Declare(list, "y");
  outer.If();
  inner.If();
  y.RecordAssignment();
  // The inner IF has no ELSE, so y is unassigned on one path through the outer IF part. The
  // assignment in the outer ELSE cannot make up for that.
  inner.EndIf();
  outer.Else();
  y.RecordAssignment();
  outer.EndIf();
  EXPECT_FALSE(y.Initialized());
}

TEST(Variables, IndicesRunOnFromTheAncestorAndNamesIgnoreCase) {
  TVariableList base;
  Declare(base, "a");
  Declare(base, "b");
  TVariableList derived;
  derived.SetAncestor(&base);
  TVariableStorage& z = Declare(derived, "z");
  // The ancestor's a and b take indices 0 and 1, so the first own variable gets 2. Count likewise
  // includes the ancestor's variables.
  EXPECT_EQ(z.Index(), 2);
  EXPECT_EQ(derived.Count(), 3);
  EXPECT_EQ(derived.Find("Z"), &z);
  // Names are sought in the list itself and then in the ancestor, and the very same object is
  // returned, not a copy.
  EXPECT_EQ(derived.Find("A"), base.Find("a"));
  EXPECT_EQ(derived.Find("c"), nullptr);
  EXPECT_EQ(&derived.GetVariable(1), base.Find("b"));
  EXPECT_EQ(&derived.GetVariable(2), &z);
  EXPECT_TRUE(derived.IsFromAncestor(*base.Find("b")));
  EXPECT_FALSE(derived.IsFromAncestor(z));
}

TEST(Variables, StorageTypesAndCompilerVariables) {
  auto temp = TVariableStorage::CreateTemp("t", tyComplex);
  // A temporary counts as assigned and used from the start, unlike the object variable below,
  // which begins uninitialised.
  EXPECT_TRUE(temp->Initialized());
  EXPECT_TRUE(temp->Used());
  EXPECT_EQ(temp->StorageType(), tyComplex);
  temp->SetFlags({vfByReference});
  // Storage follows how the value is held, not only its type: anything by reference is a pointer,
  // and so is any object.
  EXPECT_EQ(temp->StorageType(), tyPointer);
  auto object = TVariableStorage::CreateOfClass("o", kAt, "Shape");
  EXPECT_EQ(object->VariableType(), tyObject);
  EXPECT_EQ(object->VariableClassIdentifier(), "Shape");
  // Only the class name is known at this point, so the class pointer is still null.
  EXPECT_EQ(object->VariableClass(), nullptr);
  EXPECT_EQ(object->StorageType(), tyPointer);
  EXPECT_FALSE(object->Initialized());
}

TEST(Functions, EndDeclarationInitialisesTheArguments) {
  TFunctionDeclaration f("f", kAt, tyFloat);
  auto constant = std::make_unique<TVariableStorage>("c", kAt, tyComplex);
  constant->SetFlags({vfConst});
  f.Variables().Add(std::move(constant));
  auto count = std::make_unique<TVariableStorage>("n", kAt, tyInt);
  count->SetFlags({vfConst});
  f.Variables().Add(std::move(count));
  // Fixes the boundary between arguments and locals. What was added before it counts as an
  // argument and is marked initialised and used; the variable added afterwards is a local and
  // starts uninitialised.
  f.EndDeclaration();
  f.Variables().Add(std::make_unique<TVariableStorage>("local", kAt, tyFloat));
  EXPECT_EQ(f.ArgumentCount(), 2);
  EXPECT_TRUE(f.Variables().Find("c")->Initialized());
  EXPECT_TRUE(f.Variables().Find("c")->Used());
  // Being const is not enough to be passed by reference: the constant complex argument is, the
  // constant int stays by value.
  EXPECT_TRUE(f.Variables().Find("c")->Flags().Contains(vfByReference));
  EXPECT_FALSE(f.Variables().Find("n")->Flags().Contains(vfByReference));
  EXPECT_FALSE(f.Variables().Find("local")->Initialized());
}

// A method list with the implicit constructor and destructor and the given methods.
std::unique_ptr<TFunctionList> Methods(std::initializer_list<std::pair<const char*, TFunctionFlags>> methods) {
  auto list = std::make_unique<TFunctionList>();
  auto constructor = std::make_unique<TFunctionDeclaration>("", TCodePosition{}, tyUnknown);
  constructor->SetFlags({ffConstructor});
  list->Add(std::move(constructor));
  auto destructor = std::make_unique<TFunctionDeclaration>("", TCodePosition{}, tyUnknown);
  destructor->SetFlags({ffDestructor});
  list->Add(std::move(destructor));
  int row = 10;
  for (const auto& [name, flags] : methods) {
    // Rows count up from 10, so an error can be traced to a listed method by its position.
    // Constructor and destructor hold places 0 and 1, which puts the first listed method at 2.
    auto method = std::make_unique<TFunctionDeclaration>(name, TCodePosition{row++, 0}, tyUnknown);
    method->SetFlags(flags);
    list->Add(std::move(method));
  }
  return list;
}

TEST(Functions, MethodsAreNumberedAcrossTheInheritance) {
  auto base = Methods({{"a", {}}, {"b", {}}, {"s", {ffStatic}}});
  EXPECT_EQ(base->Count(), 5);
  EXPECT_EQ(base->VirtualCount(), 3);  // the destructor, a and b
  EXPECT_EQ(base->GetThisFunction(1).VirtualIndex(), 0);
  // Four own methods, but constructor and destructor share indices 0 and 1 with the ancestor's.
  // Only two are new, so the total is 5 + 2 = 7, with B at 5 and s at 6.
  auto derived = Methods({{"B", {}}, {"s", {}}});
  derived->SetAncestor(base.get());
  EXPECT_EQ(derived->Count(), 7);
  EXPECT_EQ(derived->GetThisFunction(2).Index(), 5);
  EXPECT_EQ(derived->GetThisFunction(3).Index(), 6);
  // The names differ in case only, so B overrides b and reuses its virtual slot.
  EXPECT_EQ(derived->GetThisFunction(2).VirtualIndex(), base->Find("b")->VirtualIndex());  // an override
  EXPECT_EQ(derived->GetThisFunction(3).VirtualIndex(), 3);  // beside a static ancestor method: a new one
  EXPECT_EQ(derived->VirtualCount(), 4);
  EXPECT_EQ(derived->GetThisIndex(1), 1);
  // Translates an overall index into an own one: 3 belongs to the ancestor's b and gives -1, while
  // 6 lies one past the first new index 5 and so maps to own place 2 + 1 = 3.
  EXPECT_EQ(derived->GetThisIndex(3), -1);
  EXPECT_EQ(derived->GetThisIndex(6), 3);
  // Looking up by index does not follow overrides: index 3 still yields the ancestor's b, although
  // B replaces it in the virtual slot.
  EXPECT_EQ(&derived->GetFunction(3), base->Find("b"));
  EXPECT_EQ(&derived->GetFunction(6), &derived->GetThisFunction(3));
  EXPECT_EQ(derived->Find("A"), base->Find("a"));
  EXPECT_EQ(derived->GetInherited(derived->GetThisFunction(2)), base->Find("b"));
}

TEST(Functions, AStaticOverrideOfAVirtualMethodIsInvalid) {
  auto base = Methods({{"a", {}}});
  auto derived = Methods({{"a", {ffStatic}}});
  try {
    // Overrides are checked when the lists are linked, not when a method is added, so this is the
    // call that throws.
    derived->SetAncestor(base.get());
    ADD_FAILURE() << "no error";
  } catch (const ECompileError& e) {
    EXPECT_EQ(e.Code(), TCompileError::ceInvalidOverride);
    EXPECT_EQ(e.Position(), (TCodePosition{10, 0}));
    EXPECT_EQ(std::string(e.what()), "Invalid method override");
  }
}

TEST(Functions, UserConstructorsAreInheritedUntilOneIsDeclared) {
  auto base = Methods({{"init", {ffUserConstructor}}});
  base->SetUserConstructor(base->Find("init"));
  auto derived = Methods({});
  derived->SetAncestor(base.get());
  EXPECT_EQ(derived->GetEffectiveUserConstructor(), base->Find("init"));
  auto own = Methods({{"make", {ffUserConstructor}}});
  own->SetUserConstructor(own->Find("make"));
  own->SetAncestor(base.get());
  // An own constructor hides the inherited one whatever its name. GetInherited still pairs make
  // with init, since constructors are matched by their role and not by name.
  EXPECT_EQ(own->GetEffectiveUserConstructor(), own->Find("make"));
  EXPECT_EQ(own->GetInherited(*own->Find("make")), base->Find("init"));
}

}  // namespace
}  // namespace zt::symbols
