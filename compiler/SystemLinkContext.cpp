/*
 * Turns a built-in class into callable machine code and hands the result out through the linker
 * interface. GetContext builds a class's context when the link context has none stored yet. The
 * TSystemLinkContext constructor does all the building; it copies from the ancestor's method
 * table, so it asks the ancestor for its context before filling its own. Code positions are
 * gathered as offsets while routines are added and become addresses in the table at the end.
 * Afterwards compiled calls are patched against those addresses, with inherited functions passed
 * on to the ancestor's context.
 */
#include "compiler/SystemLinkContext.h"

#include <mutex>

#include "compiler/CodeGeneratorClasses.h"
#include "formula/language/FloatConfiguration.h"
#include "formula/parameters/Params.h"

namespace zt {

namespace {

// Functions 0 and 1 of every class: its implicit constructor and destructor.
constexpr std::int32_t kSystemLinkContextConstructorIndex = 0;
constexpr std::int32_t kSystemLinkContextDestructorIndex = 1;
// Entries of the virtual method table before the first method.
constexpr std::size_t kSystemLinkContextTableHeader = 2;

// The arguments are the first ArgumentCount() entries of the variable list: with 2 arguments,
// variables 0 and 1 are read and later ones are left out.
TForwarderSignature SignatureOf(TFunctionDeclaration& decl) {
  TForwarderSignature signature;
  for (std::int32_t i = 0; i < decl.ArgumentCount(); ++i) {
    signature.Arguments.push_back(decl.Variables().GetVariable(i).StorageType());
  }
  signature.IsUserConstructor = decl.Flags().Contains(ffUserConstructor);
  signature.ReturnsColor = decl.ReturnType() == tyColor;
  return signature;
}

class TSystemClassLinker : public ISystemClassLinker {
 public:
  std::unique_ptr<TOwnedObject> CreateLinkContext(TSystemClass& sysClass, TLinkContext* linkContext, TParamList&,
                                                  TCodeContextProviderList*) override {
    return std::make_unique<TSystemLinkContext>(sysClass, *linkContext);
  }

  std::unique_ptr<TCodeContextProvider> CreateParamContext(TSystemClass& sysClass, TLinkContext* linkContext,
                                                           TParamList& params,
                                                           TCodeContextProviderList* providers) override {
    std::unique_ptr<TOwnedObject> context = sysClass.CreateLinkContext(linkContext, params, providers);
    auto* systemContext = dynamic_cast<TSystemLinkContext*>(context.get());
    // Ownership changes hands only after this check: when it throws, context still owns the object
    // and frees it.
    if (systemContext == nullptr) throw EInternalCompilerError("A built-in class made a foreign link context");
    context.release();
    return std::make_unique<TSystemContextProvider>(std::unique_ptr<TSystemLinkContext>(systemContext));
  }

  void* GetContext(TSystemClass& sysClass, TLinkContext* linkContext, TParamList& params) override {
    const std::int32_t index = linkContext->FindClass(&sysClass);
    // Built on the first request and stored under the class's index, so params matter only for
    // that request.
    if (linkContext->GetClassContext(index) == nullptr) {
      linkContext->SetClassContext(index, CreateParamContext(sysClass, linkContext, params, nullptr));
    }
    return linkContext->GetClassContext(index)->GetContext();
  }
};

}  // namespace

TSystemLinkContext::TSystemLinkContext(TSystemClass& sysClass, TLinkContext& linkContext,
                                       const void* userConstructorArg)
    : FAssembler(ExecutableCodeAssemblerClass().Create(linkContext.FloatConfig())),
      FFloatConfig(linkContext.FloatConfig()),
      FInstanceAllocator(std::make_unique<TStorageAllocator>(linkContext.FloatConfig())),
      FSysClass(sysClass) {
  if (userConstructorArg == nullptr) userConstructorArg = this;
  // The layout has to be complete before the internal constructor and destructor are added below,
  // since both are given this allocator.
  FInstanceAllocator->Initialize(&sysClass.Fields(), -1);
  FInstanceAllocator->AllocateItems();
  TFunctionList& functions = sysClass.Functions();
  FVirtualMethodTable.assign(kSystemLinkContextTableHeader + static_cast<std::size_t>(functions.VirtualCount()), nullptr);
  // -1 means no routine in this block and remains for inherited functions; FunctionAddress refuses
  // those before it reads an offset.
  FFunctionOffsets.assign(static_cast<std::size_t>(functions.Count()), -1);

  if (TClassDeclaration* ancestor = sysClass.Ancestor()) {
    TParamList noParams(nullptr);
    FAncestorContext = static_cast<ICodeLinkContext*>(ancestor->GetContext(&linkContext, noParams));
    // This pointer is already past the ancestor's two header entries, so inherited[0] goes to
    // entry 2 here and inherited[1] to entry 3. Copying now lets the last loop overwrite the slots
    // of methods that the class overrides.
    void* const* inherited = FAncestorContext->GetVirtualMethodTable();
    FVirtualMethodTable[0] = const_cast<void**>(inherited);
    for (std::int32_t i = 0; i < ancestor->Functions().VirtualCount(); ++i) {
      FVirtualMethodTable[kSystemLinkContextTableHeader + static_cast<std::size_t>(i)] = inherited[i];
    }
  }
  FVirtualMethodTable[1] = sysClass.ClassId();

  // Forwarders for the class's own methods, after its implicit constructor and destructor.
  std::vector<std::int32_t> own;
  for (std::int32_t i = 0; i < functions.Count(); ++i) {
    if (functions.GetThisIndex(i) >= 0) own.push_back(i);
  }
  for (const std::int32_t i : own) {
    if (i == kSystemLinkContextConstructorIndex || i == kSystemLinkContextDestructorIndex) continue;
    TFunctionDeclaration& decl = functions.GetFunction(i);
    FFunctionOffsets[static_cast<std::size_t>(i)] = FAssembler->AddForwarder(
        sysClass.MethodRef(i)[FFloatConfig.Precision()], SignatureOf(decl), userConstructorArg);
  }
  // The constructor receives the address of entry 2 while the class's own slots are still
  // unfilled; they are written in place later. The vector must not be resized from here on, or
  // that address would dangle.
  FFunctionOffsets[kSystemLinkContextConstructorIndex] = FAssembler->AddInternalConstructor(*FInstanceAllocator, GetVirtualMethodTable());
  TFunctionDeclaration* userDestructor = functions.Find("~" + sysClass.Identifier());
  FFunctionOffsets[kSystemLinkContextDestructorIndex] =
      FAssembler->AddInternalDestructor(*FInstanceAllocator, userDestructor ? userDestructor->VirtualIndex() : -1);

  // The start of the block is read only after the last routine has been added; a method at offset
  // 64 then gets the address block + 64.
  std::uint8_t* const block = FAssembler->Routine();
  for (const std::int32_t i : own) {
    TFunctionDeclaration& decl = functions.GetFunction(i);
    if (!decl.IsVirtual()) continue;
    FVirtualMethodTable[kSystemLinkContextTableHeader + static_cast<std::size_t>(decl.VirtualIndex())] =
        block + FFunctionOffsets[static_cast<std::size_t>(i)];
  }
}

TSystemLinkContext::~TSystemLinkContext() = default;

const void* TSystemLinkContext::FunctionAddress(std::int32_t index) {
  if (FSysClass.Functions().GetThisIndex(index) < 0) {
    throw EInternalCompilerError("A built-in class was asked for a function it does not own");
  }
  return FAssembler->Routine() + FFunctionOffsets.at(static_cast<std::size_t>(index));
}

void TSystemLinkContext::FixupExternalRef(std::uint8_t* basePtr, std::uint8_t* longFixupSpace,
                                          const TExternalRef& ref) {
  if (ref.RefType != erFunction) return;
  // The code of an inherited function lies in an ancestor's block, so that context has to supply
  // the address.
  if (FSysClass.Functions().GetThisIndex(ref.Index) < 0) {
    FAncestorContext->FixupExternalRef(basePtr, longFixupSpace, ref);
    return;
  }
  PlatformCodeGeneratorClass().FixupJumpDisplacement(basePtr, ref.Offset, FunctionAddress(ref.Index),
                                                     longFixupSpace);
}

void InstallSystemClassLinker() {
  // Static because only its address is registered, which must stay valid after this function
  // returns.
  static TSystemClassLinker linker;
  static std::once_flag once;
  std::call_once(once, [] { SetSystemClassLinker(&linker); });
}

}  // namespace zt
