/*
 * Checks classes that are built in code rather than parsed: the predefined Object class and test
 * classes derived from it. AddMethod declares a method and stores up to three routine pointers for
 * it, which MethodRef returns under the method's overall index. Indices and virtual slots continue
 * those of the ancestor, so an ancestor's methods have to be added before those of a derived
 * class.
 */
#include "formula/language/SystemClass.h"

#include <gtest/gtest.h>

#include "formula/language/ClassCache.h"
#include "formula/parameters/Params.h"

namespace zt {
namespace {

// Only the addresses of these are used, to tell the three routine slots apart; nothing is called
// through them.
int gDoubleRoutine, gExtendedRoutine, gHugeRoutine;

TEST(SystemClass, ObjectIsTheFirstBuiltInClassWithOnlyTheImplicitMethods) {
  TClassDeclaration* object = DefaultSystemClass();
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->Identifier(), "Object");
  EXPECT_EQ(object->Caption(), "Object");
  EXPECT_TRUE(object->IsSystemClass());
  EXPECT_EQ(object->Ancestor(), nullptr);
  EXPECT_EQ(object->Fields().Count(), 0);
  ASSERT_EQ(object->Functions().Count(), 2);
  EXPECT_TRUE(object->Functions().GetFunction(0).Flags().Contains(ffConstructor));
  EXPECT_TRUE(object->Functions().GetFunction(1).Flags().Contains(ffDestructor));
  // Built-in classes outlive every reference.
  object->AddRef();
  object->Release();
  // One Release more than there were AddRefs, and the class is still in place afterwards.
  object->Release();
  EXPECT_EQ(SystemClasses().front().get(), object);
}

TEST(SystemClass, MethodsContinueTheAncestorsAndKeepTheirRoutines) {
  TSystemClass base(DefaultSystemClass(), "Shape");
  base.AddMethod("Area", &gDoubleRoutine, tyFloat);
  TSystemClass derived(&base, "Square");
  // Three routines, then the result type, then the argument types. Area is index 2 in the base, so
  // Side becomes 3 and area 4.
  TFunctionDeclaration& side = derived.AddMethod("Side", &gDoubleRoutine, &gExtendedRoutine, &gHugeRoutine, tyFloat,
                                                 tyFloat, tyObject, tyInt);
  TFunctionDeclaration& area = derived.AddMethod("area", &gHugeRoutine, tyFloat);

  EXPECT_EQ(base.Functions().Find("AREA")->Index(), 2);
  EXPECT_EQ(side.Index(), 3);
  // An override keeps the ancestor's virtual slot.
  EXPECT_EQ(area.VirtualIndex(), base.Functions().Find("Area")->VirtualIndex());
  EXPECT_EQ(derived.Functions().Find("Side"), &side);
  EXPECT_EQ(derived.MethodRef(side.Index()), (TSystemMethodRef{&gDoubleRoutine, &gExtendedRoutine, &gHugeRoutine}));
  // Passing a single routine fills all three slots with it.
  EXPECT_EQ(derived.MethodRef(area.Index()), (TSystemMethodRef{&gHugeRoutine, &gHugeRoutine, &gHugeRoutine}));
  // An index without a method gives an empty reference instead of an error.
  EXPECT_EQ(derived.MethodRef(99), TSystemMethodRef{});

  // Unused positions add no argument; constant floats go by reference, objects are of this very class.
  ASSERT_EQ(side.ArgumentCount(), 3);
  const TVariableStorage& real = side.Variables().GetVariable(0);
  EXPECT_TRUE(real.Flags().Contains(vfByReference));
  EXPECT_TRUE(real.Flags().Contains(vfConst));
  EXPECT_EQ(side.Variables().GetVariable(1).VariableClass(), &derived);
  // Passing by reference applies to the float argument, not to the int.
  EXPECT_FALSE(side.Variables().GetVariable(2).Flags().Contains(vfByReference));
  EXPECT_EQ(derived.Ancestor(), &base);
  EXPECT_TRUE(derived.InheritsFrom(DefaultSystemClass()));
}

TEST(SystemClass, AMethodNamedLikeTheClassIsItsUserConstructor) {
  TSystemClass shape(DefaultSystemClass(), "Shape");
  TFunctionDeclaration& constructor = shape.AddMethod("SHAPE", &gDoubleRoutine, tyUnknown, tyFloat);
  EXPECT_EQ(shape.Functions().UserConstructor(), &constructor);
  // The name is compared without regard to case, and a match alone sets the flag. A "~" in front
  // of the class name has no such meaning: that method gets no flags and is not a destructor.
  EXPECT_EQ(constructor.Flags(), TFunctionFlags{ffUserConstructor});
  EXPECT_EQ(shape.AddMethod("~Shape", &gDoubleRoutine, tyUnknown).Flags(), TFunctionFlags{});
}

TEST(SystemClass, LinkingWithoutABackEndIsAnInternalError) {
  TSystemClass shape(DefaultSystemClass(), "Shape");
  TParamList params(nullptr);
  // A plain TSystemClass cannot supply contexts for running code. The failure is an internal error
  // and not an ECompileError, because no formula text is at fault.
  EXPECT_THROW(shape.GetContext(nullptr, params), EInternalCompilerError);
  EXPECT_THROW(shape.CreateParamContext(nullptr, params, nullptr), EInternalCompilerError);
  EXPECT_THROW(shape.CreateLinkContext(nullptr, params, nullptr), EInternalCompilerError);
}

}  // namespace
}  // namespace zt
