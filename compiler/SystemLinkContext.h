#pragma once
// Linking built-in classes: a TSystemLinkContext lays out a built-in class's instance data and builds one block of
// code for it: a forwarder per method, from the compiled calling convention to the program's routine, the
// internal constructor and destructor, and the virtual method table, whose entries point into that block. Compiled
// code that calls the class's methods is patched through the context (ICodeLinkContext).
//
// Each compiler's link context keeps one link context per built-in class it uses (GetContext), until it is reset;
// the contexts are built on the compiling thread and afterwards only read by the code that runs.

#include <memory>
#include <vector>

#include "compiler/ExecutableCodeAssembler.h"
#include "compiler/LinkContext.h"
#include "compiler/StorageAllocator.h"
#include "formula/language/SystemClass.h"

namespace zt {

class TSystemLinkContext : public TOwnedObject, public ICodeLinkContext {
 public:
  // Builds the class's block at once. UserConstructorArg is what the user constructor's routine receives after
  // the object (nil: this context).
  TSystemLinkContext(TSystemClass& sysClass, TLinkContext& linkContext, const void* userConstructorArg = nullptr);
  ~TSystemLinkContext() override;

  void FixupExternalRef(std::uint8_t* basePtr, std::uint8_t* longFixupSpace, const TExternalRef& ref) override;
  ICodeLinkContext* Ancestor() override { return FAncestorContext; }
  TStorageAllocator* GetInstanceAllocator() override { return FInstanceAllocator.get(); }
  const TClassDeclaration* GetThisClass() override { return &FSysClass; }
  // Entry 2 of the table: the first virtual method, which every object's header points at.
  void* const* GetVirtualMethodTable() override { return FVirtualMethodTable.data() + 2; }

  // The whole table: entry 0 the ancestor's table (its entry 2), entry 1 the class id, then the virtual methods.
  const std::vector<void*>& VirtualMethodTable() const { return FVirtualMethodTable; }
  // Where function Index of this class starts; only for the class's own functions.
  const void* FunctionAddress(std::int32_t index);

 private:
  ICodeLinkContext* FAncestorContext = nullptr;
  std::unique_ptr<TExecutableCodeAssembler> FAssembler;
  const TFloatConfiguration& FFloatConfig;
  std::vector<std::int32_t> FFunctionOffsets;
  std::unique_ptr<TStorageAllocator> FInstanceAllocator;
  TSystemClass& FSysClass;
  std::vector<void*> FVirtualMethodTable;
};

// Owns one link context; answers it as the ICodeLinkContext that GetContext hands out.
class TSystemContextProvider : public TCodeContextProvider {
 public:
  explicit TSystemContextProvider(std::unique_ptr<TSystemLinkContext> context) : FContext(std::move(context)) {}
  void* GetContext() override { return static_cast<ICodeLinkContext*>(FContext.get()); }

 private:
  std::unique_ptr<TSystemLinkContext> FContext;
};

// Lets the built-in classes of the front end link through this back end; start-up calls it once before the
// first compile. Further calls do nothing.
void InstallSystemClassLinker();

}  // namespace zt
