#pragma once
// TCompilerBackEnd: the second half of a compiler. Link turns a parsed entry and its parameter values into
// machine code: one routine per labelled section, kept by section name for whoever assembles the per-pixel
// routines, and one shared executable routine holding every formula function. It is the byte code generator's
// ICodeGeneratorContext and the ICodeLinkContext that resolves references of finished code to the entry's
// functions and fields once their addresses are known.
//
// The back end owns its sections, function routine, constant pool, instance layout and error-position list; all of
// them are replaced by the next link, so it must not relink while engine threads run the previous code. The link
// context, the setting context, the entry and the parameters belong to the compiler that owns the back end.
// Linking runs on the compiling thread; engine threads only read what a link left.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "compiler/bytecode/ByteCodeGenerator.h"
#include "compiler/LinkContext.h"
#include "formula/language/CompilerConfiguration.h"
#include "foundation/OwnedObject.h"
#include "values/Animation.h"

namespace zt {

class TConstantAllocator;
class TErrorPosList;
class TExecutableCodeAssembler;
class TPlatformCodeGenerator;
class TRoutineAssembler;
class TStorageAllocator;

enum TLinkOption : std::uint8_t { loParamsAreDefault };
// loParamsAreDefault: the caller manages the class parameter providers itself; they stay as they are.
using TLinkOptions = TFlagSet<TLinkOption>;
// One entry per parameter: the context provider of the class a class parameter selects, nil for the others.
using TContextProviderList = std::vector<std::unique_ptr<TCodeContextProvider>>;

class TCompilerBackEnd : public TOwnedObject, public ICodeGeneratorContext {
 public:
  TCompilerBackEnd(TLinkContext& linkContext, ISettingExpressionContext* settingContext);
  ~TCompilerBackEnd() override;

  // Generates and links the entry the front end parsed and checked. Nil front end: an empty link, which leaves no
  // sections and no functions. Without loParamsAreDefault, nil providers make the back end create its own from
  // the parameters; providers given are used as they are (not owned).
  void Link(ICompilerFrontEnd* frontEnd, TParamList* params, TContextProviderList* providers, TLinkOptions options);
  // The same for an entry given by its parts (a checked tree built without a front end).
  void LinkSource(const TByteCodeSource* source, TParamList* params, TContextProviderList* providers,
                  TLinkOptions options);

  // The routine of the section with that name (any case); nil when the entry has none. Valid until the next link.
  TRoutineAssembler* GetCompiledSection(const std::string& identifier) const;
  TStorageAllocator& InstanceAllocator() { return *FInstanceAllocator; }
  // Per function index its entry offset in the function routine, -1 when it was not generated.
  const std::vector<std::int32_t>& FunctionOffsets() const { return FFunctionOffsets; }
  TExecutableCodeAssembler& FunctionAssembler() { return *FFunctionAssembler; }
  TErrorPosList* ErrorPosList() const { return FErrorPosList.get(); }
  TContextProviderList* ClassParamContextProviders() const { return FClassParamContextProviders; }

  // ICodeLinkContext.
  void FixupExternalRef(std::uint8_t* basePtr, std::uint8_t* longFixupSpace, const TExternalRef& ref) override;
  // The ancestor's context, found on demand while a class links.
  ICodeLinkContext* Ancestor() override;
  TStorageAllocator* GetInstanceAllocator() override { return FInstanceAllocator.get(); }
  const TClassDeclaration* GetThisClass() override { return FThisClass; }
  void* const* GetVirtualMethodTable() override;
  // The whole table of a class: entry 0 the ancestor's table (its entry 2) or nil, entry 1 the class id, then the
  // virtual methods by virtual index (index 0: the destructor). Empty for a formula.
  const std::vector<void*>& VirtualMethodTable() const { return FVirtualMethodTable; }

  // ICodeGeneratorContext.
  ICodeLinkContext* GetClassContext(const TClassDeclaration* classDecl) override;
  ICodeLinkContext* GetClassParamContext(const std::string& name) override;
  TConstantAllocator* GetConstantAllocator() override { return FConstantAllocator.get(); }
  TFormulaConstants* GetConstants() override { return &FLinkContext.Constants(); }
  ISettingExpressionContext* GetSettingContext() override { return FSettingExpressionContext; }
  const TFloatConfiguration* GetFloatConfig() override { return &FLinkContext.FloatConfig(); }
  ICompilerFrontEnd* GetFrontEnd() override { return FFrontEnd; }
  TParamList* GetParams() override { return FParams; }
  void LinkFunction(std::int32_t index, TByteCodeList& byteCode, TStorageAllocator& allocator) override;
  void LinkSection(const std::string& identifier, TByteCodeList& byteCode) override;

 private:
  // A reference to one of the entry's functions met while linking, before every function had its offset.
  struct TPendingExternalRef {
    std::uint8_t* Base;
    std::uint8_t* Space;
    TExternalRef Ref;
  };

  void ReleaseClassParamContextProviders();
  void CreateClassParamContextProviders();
  void ResolvePendingExternalRefs();
  // Classes (CompilerBackEndClasses.cpp).
  void StartClassLink(const TByteCodeSource& source);
  void EnsureAncestor();
  // The internal constructor and destructor, then the class's own virtual methods in the table.
  void FinishClassLink(const TByteCodeSource& source);
  void ForgetAncestor();

  ICodeLinkContext* FAncestor = nullptr;
  std::unique_ptr<TCodeContextProvider> FAncestorProvider;  // of an ancestor linked with this link's values
  bool FAreClassParamContextProvidersOwned = false;
  std::unique_ptr<TByteCodeGenerator> FByteCodeGenerator;
  TContextProviderList* FClassParamContextProviders = nullptr;
  TContextProviderList FOwnedClassParamContextProviders;
  std::map<std::string, std::unique_ptr<TRoutineAssembler>, TCaseInsensitiveLess> FCompiledSections;
  std::unique_ptr<TConstantAllocator> FConstantAllocator;
  std::unique_ptr<TErrorPosList> FErrorPosList;
  std::unique_ptr<TExecutableCodeAssembler> FFunctionAssembler;
  std::vector<std::int32_t> FFunctionOffsets;
  std::unique_ptr<TStorageAllocator> FInstanceAllocator;
  TLinkContext& FLinkContext;
  TParamList* FParams = nullptr;
  std::vector<TPendingExternalRef> FPendingExternalRefs;
  std::unique_ptr<TPlatformCodeGenerator> FPlatformGenerator;
  ISettingExpressionContext* FSettingExpressionContext;
  ICompilerFrontEnd* FFrontEnd = nullptr;   // set only while Link runs
  const TByteCodeSource* FSource = nullptr;  // set only while Link runs
  TClassDeclaration* FThisClass = nullptr;
  std::vector<void*> FVirtualMethodTable;  // sized once per link: compiled constructors hold its address
};

}  // namespace zt
