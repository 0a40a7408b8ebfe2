// The class half of the back end: the ancestor's context, the virtual method table, the internal constructor and
// destructor of a compiled class, and the contexts of the classes and class parameters that code calls into.
//
// Method table of a class with N virtual methods: entry 0 the ancestor's table (the address of its entry 2) or nil,
// entry 1 the class id, entries 2 ... N+1 the methods by virtual index. Virtual index 0 is the destructor, so
// every object's header (which holds the address of entry 2) finds its destructor first. The ancestor's entries
// are copied and then overwritten by this class's own virtual methods.

#include "compiler/CompilerBackEnd.h"

#include "compiler/ExecutableCodeAssembler.h"
#include "formula/language/ClassDeclarations.h"
#include "formula/language/Functions.h"
#include "formula/parameters/ParamInfo.h"
#include "formula/parameters/Params.h"

namespace zt {

namespace {

constexpr std::size_t kTableHeader = 2;
constexpr std::int32_t kConstructorIndex = 0;
constexpr std::int32_t kDestructorIndex = 1;

}  // namespace

ICodeLinkContext* TCompilerBackEnd::Ancestor() {
  if (!FAncestor && FSource) EnsureAncestor();
  return FAncestor;
}

void* const* TCompilerBackEnd::GetVirtualMethodTable() {
  return FVirtualMethodTable.size() < kTableHeader ? nullptr : FVirtualMethodTable.data() + kTableHeader;
}

void TCompilerBackEnd::ForgetAncestor() {
  FAncestor = nullptr;
  FAncestorProvider.reset();
}

void TCompilerBackEnd::StartClassLink(const TByteCodeSource& source) {
  FThisClass = source.ThisClass;
  FVirtualMethodTable.clear();
  if (!FThisClass) return;
  FVirtualMethodTable.assign(kTableHeader + static_cast<std::size_t>(source.Functions->VirtualCount()), nullptr);
  FVirtualMethodTable[1] = FThisClass->ClassId();
}

void TCompilerBackEnd::EnsureAncestor() {
  if (FAncestor || !FThisClass) return;
  TClassDeclaration* ancestor = FThisClass->Ancestor();
  if (!ancestor) return;
  if (!FParams) throw EInternalCompilerError("The ancestor of " + FThisClass->Identifier() + " is needed outside a link.");
  // Values that reach the ancestor's code (class parameters, overridden parameters) need a context of its own.
  if (FClassParamContextProviders || FThisClass->Params().HasOverriddenParameters()) {
    FAncestorProvider = ancestor->CreateParamContext(&FLinkContext, *FParams, FClassParamContextProviders);
    FAncestor = static_cast<ICodeLinkContext*>(FAncestorProvider->GetContext());
  } else {
    FAncestor = static_cast<ICodeLinkContext*>(ancestor->GetContext(&FLinkContext, *FParams));
  }
  void* const* inherited = FAncestor->GetVirtualMethodTable();
  FVirtualMethodTable[0] = const_cast<void**>(inherited);
  const std::int32_t count = ancestor->Functions().VirtualCount();
  for (std::int32_t i = 0; i < count; ++i) FVirtualMethodTable[kTableHeader + static_cast<std::size_t>(i)] = inherited[i];
}

void TCompilerBackEnd::FinishClassLink(const TByteCodeSource& source) {
  if (!FThisClass) return;
  EnsureAncestor();
  const TFunctionList& functions = *source.Functions;
  if (functions.Count() > kDestructorIndex &&
      functions.GetFunction(kConstructorIndex).Flags().Contains(ffConstructor)) {
    FFunctionOffsets[kConstructorIndex] =
        FFunctionAssembler->AddInternalConstructor(*FInstanceAllocator, GetVirtualMethodTable());
  }
  if (functions.Count() > kDestructorIndex && functions.GetFunction(kDestructorIndex).Flags().Contains(ffDestructor)) {
    // Compiled classes declare no destructor of their own: the internal one releases the fields.
    FFunctionOffsets[kDestructorIndex] = FFunctionAssembler->AddInternalDestructor(*FInstanceAllocator, -1);
  }
  std::uint8_t* const routine = FFunctionAssembler->Routine();
  for (std::int32_t i = 0; i < functions.Count(); ++i) {
    const std::int32_t offset = FFunctionOffsets[static_cast<std::size_t>(i)];
    TFunctionDeclaration& decl = functions.GetFunction(i);
    if (offset < 0 || !decl.IsVirtual()) continue;
    FVirtualMethodTable[kTableHeader + static_cast<std::size_t>(decl.VirtualIndex())] = routine + offset;
  }
}

ICodeLinkContext* TCompilerBackEnd::GetClassContext(const TClassDeclaration* classDecl) {
  for (ICodeLinkContext* context = this; context; context = context->Ancestor()) {
    if (context->GetThisClass() == classDecl) return context;
  }
  TParamList noParams(nullptr);
  return static_cast<ICodeLinkContext*>(
      const_cast<TClassDeclaration*>(classDecl)->GetContext(&FLinkContext, noParams));
}

ICodeLinkContext* TCompilerBackEnd::GetClassParamContext(const std::string& name) {
  const int index = FParams ? FParams->Find(name, {pcParameter}) : -1;
  if (index < 0) throw EInternalCompilerError("No class parameter " + name + ".");
  if (FClassParamContextProviders) {
    TCodeContextProvider* provider = FClassParamContextProviders->at(static_cast<std::size_t>(index)).get();
    if (!provider) throw EInternalCompilerError("Parameter " + name + " holds no class.");
    return static_cast<ICodeLinkContext*>(provider->GetContext());
  }
  const auto* info = dynamic_cast<const TClassParamInfo*>(&FParams->GetParam(index).Info());
  if (!info) throw EInternalCompilerError("Parameter " + name + " holds no class.");
  TAbstractClassDeclaration* decl = info->Default() ? info->Default()->ClassDecl() : info->ClassDecl();
  TParamList noParams(nullptr);
  return static_cast<ICodeLinkContext*>(decl->GetContext(&FLinkContext, noParams));
}

}  // namespace zt
