// Built-in classes linked into blocks of forwarders, internal constructors and destructors and method tables,
// and Image objects made and used through them by generated code.

#include "compiler/SystemLinkContext.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "compiler/runtime/CompiledObjects.h"
#include "compiler/FormulaConstants.h"
#include "compiler/runtime/ImageClass.h"
#include "compiler/x86/X86ExecutableCodeAssembler.h"
#include "compiler/tests/support/TestEngine.h"
#include "formula/language/ClassCache.h"
#include "formula/language/FloatConfiguration.h"
#include "formula/parameters/Params.h"

namespace zt::system_link_context {
namespace {

constexpr std::int64_t kScratchResult = 16;  // where the test routines leave rax in the record

TX86MemRef At(TX86Register base, std::int64_t offset) { return TX86MemRef::Base(base, offset); }

class SystemLinkContext : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallSystemClassLinker();
    InitializeImageClass();
  }

  TSystemLinkContext& ContextOf(TClassDeclaration& decl) {
    auto* context = static_cast<ICodeLinkContext*>(decl.GetContext(&FLinkContext, FNoParams));
    return dynamic_cast<TSystemLinkContext&>(*context);
  }

  TFloatConfiguration FConfig;
  TFormulaConstants FConstants;
  TLinkContext FLinkContext{FConfig, FConstants, cftNone};
  TParamList FNoParams{nullptr};
};

TEST_F(SystemLinkContext, ObjectHasItsImplicitFunctionsAndANilAncestorTable) {
  TClassDeclaration& object = *DefaultSystemClass();
  TSystemLinkContext& context = ContextOf(object);
  EXPECT_EQ(object.Functions().Count(), 2);
  EXPECT_EQ(context.Ancestor(), nullptr);
  const std::vector<void*>& table = context.VirtualMethodTable();
  ASSERT_EQ(table.size(), 2u + static_cast<std::size_t>(object.Functions().VirtualCount()));
  EXPECT_EQ(table[0], nullptr);
  EXPECT_EQ(table[1], static_cast<void*>(object.ClassId()));
  // The first virtual method is the implicit destructor.
  EXPECT_EQ(table[2], context.FunctionAddress(1));
  EXPECT_NE(context.FunctionAddress(0), nullptr);
  EXPECT_EQ(context.GetVirtualMethodTable(), table.data() + 2);
}

TEST_F(SystemLinkContext, ContextsAreCachedPerLinkAndRebuiltAfterAReset) {
  TClassDeclaration& image = *BaseImageClass();
  TSystemLinkContext& first = ContextOf(image);
  EXPECT_EQ(&ContextOf(image), &first);
  // The ancestor's context is the one cached for it in the same link.
  EXPECT_EQ(first.Ancestor(), static_cast<ICodeLinkContext*>(&ContextOf(*DefaultSystemClass())));
  // A parameter context is always a new one.
  std::unique_ptr<TCodeContextProvider> provider = image.CreateParamContext(&FLinkContext, FNoParams, nullptr);
  EXPECT_NE(provider->GetContext(), static_cast<void*>(static_cast<ICodeLinkContext*>(&first)));

  // Another link has contexts of its own (compared while both live: a freed one's address may come back).
  TLinkContext other(FConfig, FConstants, cftNone);
  auto* fresh = static_cast<ICodeLinkContext*>(image.GetContext(&other, FNoParams));
  EXPECT_NE(fresh, static_cast<ICodeLinkContext*>(&first));

  // After a reset the link builds its contexts again, the ancestor's among them.
  FLinkContext.Initialize();
  TSystemLinkContext& rebuilt = ContextOf(image);
  EXPECT_EQ(&ContextOf(image), &rebuilt);
  EXPECT_EQ(rebuilt.Ancestor(), static_cast<ICodeLinkContext*>(&ContextOf(*DefaultSystemClass())));
}

TEST_F(SystemLinkContext, TheTableInheritsTheAncestorsEntriesAndAddsItsOwnMethods) {
  TClassDeclaration& image = *BaseImageClass();
  TSystemLinkContext& context = ContextOf(image);
  TSystemLinkContext& object = ContextOf(*DefaultSystemClass());
  const std::vector<void*>& table = context.VirtualMethodTable();
  EXPECT_EQ(table[0], static_cast<const void*>(object.GetVirtualMethodTable()));
  EXPECT_EQ(table[1], static_cast<void*>(image.ClassId()));
  EXPECT_EQ(table[2], context.FunctionAddress(1));  // its own internal destructor replaces Object's
  for (const char* name : {"getWidth", "setPixel", "~Image"}) {
    TFunctionDeclaration* method = image.Functions().Find(name);
    ASSERT_TRUE(method->IsVirtual()) << name;
    EXPECT_EQ(table[2 + static_cast<std::size_t>(method->VirtualIndex())], context.FunctionAddress(method->Index()))
        << name;
  }
  EXPECT_THROW(context.FunctionAddress(image.Functions().Count()), std::out_of_range);
}

// Generated code makes an object of the class behind Context, runs its user constructor, asks its width through
// the forwarder and leaves the object in the record's scratch area.
// getWidth is inherited from the base class, whose context holds it.
void* MakeObjectAndAskWidth(TSystemLinkContext& context, TClassDeclaration& decl, TSystemLinkContext& baseContext,
                            testing::TTestEngine& engine, std::int32_t& width) {
  TFloatConfiguration config;
  TX86ExecutableCodeAssembler a(config);
  TX86Assembler& x = a.Assembler();
  a.AddStartCode({}, 32);
  a.AddLoadDataCode(static_cast<std::int32_t>(offsetof(TCommonFractalVars, FormData)));
  x.AddRoutineCall(context.FunctionAddress(0));  // the internal constructor: rax = the new object
  x.Add_MOV_M_R(xsNative, At(x86::r14, kScratchResult), x86::rax);
  x.Add_MOV_R_R(xsNative, x86::r15, x86::rax);
  x.AddRoutineCall(context.FunctionAddress(decl.Functions().GetEffectiveUserConstructor()->Index()));
  x.AddRoutineCall(baseContext.FunctionAddress(decl.Functions().Find("getWidth")->Index()));
  x.Add_MOV_M_R(xs32Bit, At(x86::r14, kScratchResult + 8), x86::rax);
  a.AddEndCode();
  a.AddReturn();
  std::uint64_t creator[2] = {0x5E7D, 0};  // the creator's instance data: its sender word first
  engine.Record()->FormData = creator;
  engine.Run(reinterpret_cast<TFormulaRoutine>(a.Routine()));
  void* obj;
  std::memcpy(&obj, engine.Record()->ScratchSpace + kScratchResult, sizeof obj);
  std::memcpy(&width, engine.Record()->ScratchSpace + kScratchResult + 8, sizeof width);
  EXPECT_EQ(*static_cast<std::uint64_t*>(obj), creator[0]);
  return obj;
}

TEST_F(SystemLinkContext, ImageObjectsTakeTheLinkedPictureAndReleaseItWhenDestroyed) {
  auto reference = CreateImageReference("");
  TSystemImageClass& imageClass = reference->ImageClass();
  imageClass.Image().SetSize(3, 2);
  TSystemLinkContext& context = ContextOf(imageClass);
  auto* picture = dynamic_cast<TSystemImage*>(&imageClass.Image());
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->RefCount(), 2);  // the class and the link context

  testing::TTestEngine engine(fpDouble);
  std::int32_t width = 0;
  void* obj = MakeObjectAndAskWidth(context, imageClass, ContextOf(*BaseImageClass()), engine, width);
  EXPECT_EQ(width, 3);
  EXPECT_EQ(picture->RefCount(), 3);
  EXPECT_EQ(ObjectHeader(obj)->MethodTable, context.GetVirtualMethodTable());

  ReleaseObject(engine.Record(), obj);  // the internal destructor runs "~Image"
  EXPECT_EQ(picture->RefCount(), 2);
  engine.Finish();
}

}  // namespace
}  // namespace zt::system_link_context
