/*
 * Turns a parsed entry into machine code and patches the references between its pieces. LinkSource
 * clears what the previous link left, then runs the byte code generator, which hands its output
 * back through LinkSection and LinkFunction: sections are kept by name, functions are appended to
 * one shared routine. FSource doubles as the sign that a link is running: while it is set,
 * FixupExternalRef queues references to the entry's own functions, and once it is cleared the
 * queue is patched.
 */
#include "compiler/CompilerBackEnd.h"

#include <cstring>

#include "compiler/CodeGeneratorClasses.h"
#include "compiler/ExecutableCodeAssembler.h"
#include "compiler/PlatformCodeGenerator.h"
#include "compiler/StorageAllocator.h"
#include "formula/language/CompilerFrontEnd.h"
#include "formula/ErrorManager.h"
#include "formula/language/Functions.h"
#include "formula/parameters/Params.h"
#include "foundation/ScopeExit.h"
#include "platform/ExecutableMemory.h"

namespace zt {

TCompilerBackEnd::TCompilerBackEnd(TLinkContext& linkContext, ISettingExpressionContext* settingContext)
    : FConstantAllocator(std::make_unique<TConstantAllocator>(linkContext.FloatConfig())),
      FFunctionAssembler(ExecutableCodeAssemblerClass().Create(linkContext.FloatConfig())),
      FInstanceAllocator(std::make_unique<TStorageAllocator>(linkContext.FloatConfig())),
      FLinkContext(linkContext),
      FSettingExpressionContext(settingContext) {
  // Built in the body because it receives *this: declared ahead of the allocators, it would be
  // constructed before them in the initializer list.
  FByteCodeGenerator = std::make_unique<TByteCodeGenerator>(*this);
  FPlatformGenerator = PlatformCodeGeneratorClass().Create(linkContext.FloatConfig(), FInstanceAllocator.get(),
                                                           linkContext.ColoringFormulaType());
}

TCompilerBackEnd::~TCompilerBackEnd() {
  FCompiledSections.clear();
  ReleaseClassParamContextProviders();
}

void TCompilerBackEnd::Link(ICompilerFrontEnd* frontEnd, TParamList* params, TContextProviderList* providers,
                            TLinkOptions options) {
  if (!frontEnd) {
    LinkSource(nullptr, params, providers, options);
    return;
  }
  const TByteCodeSource source{&frontEnd->GetExpressionList(), &frontEnd->GetVariableList(),
                               &frontEnd->GetFunctionList(),   &frontEnd->GetConfiguration(),
                               frontEnd->FileName(),           frontEnd->GetThisClass(),
                               &frontEnd->ClassList()};
  FFrontEnd = frontEnd;
  // Runs on an exception too, so FFrontEnd never outlasts the call.
  TScopeExit forgetFrontEnd([this] { FFrontEnd = nullptr; });
  LinkSource(&source, params, providers, options);
}

void TCompilerBackEnd::LinkSource(const TByteCodeSource* source, TParamList* params, TContextProviderList* providers,
                                  TLinkOptions options) {
  // Sections go before the providers, whose contexts their code may refer to.
  FCompiledSections.clear();
  if (!options.Contains(loParamsAreDefault)) ReleaseClassParamContextProviders();
  FFunctionAssembler->Reset();
  // A link that threw can leave entries here, and their raw addresses point into blocks of that
  // link.
  FPendingExternalRefs.clear();
  FConstantAllocator->Clear();
  ForgetAncestor();
  // A class links inside its formula's link, and keeps the class contexts that link has built.
  if (!source || !source->ThisClass) FLinkContext.Initialize();
  if (!source) {
    FFunctionOffsets.clear();
    FVirtualMethodTable.clear();
    FThisClass = nullptr;
    return;
  }

  // Covers the exits by exception; the normal path clears both fields earlier, before the pending
  // references are resolved.
  struct TEndOfLink {
    TCompilerBackEnd& B;
    ~TEndOfLink() {
      B.FSource = nullptr;
      B.FParams = nullptr;
    }
  } endOfLink{*this};
  FSource = source;
  FParams = params;
  // -1 means no code yet, which FixupExternalRef tests for: three functions start as -1, -1, -1.
  FFunctionOffsets.assign(static_cast<std::size_t>(source->Functions ? source->Functions->Count() : 0), -1);
  StartClassLink(*source);
  if (!options.Contains(loParamsAreDefault)) {
    if (providers) {
      FClassParamContextProviders = providers;
    } else {
      // Reads FParams, so it has to come after the assignment above.
      CreateClassParamContextProviders();
    }
  }
  // A new generator per link: the precision (and with it SSE2 code) may have changed since the last one.
  FPlatformGenerator = PlatformCodeGeneratorClass().Create(FLinkContext.FloatConfig(), FInstanceAllocator.get(),
                                                           FLinkContext.ColoringFormulaType());
  // Destroys the old list before the new one is created; the assignment alone would do it the
  // other way round.
  FErrorPosList.reset();
  FErrorPosList = ErrorManager().CreateErrorPosList(source->FileName);
  FPlatformGenerator->SetErrorPosList(FErrorPosList.get());

  FByteCodeGenerator->Link(*source);
  // Needs FParams still set: EnsureAncestor throws without it when the ancestor has not been
  // fetched yet.
  FinishClassLink(*source);
  // Must be cleared before ResolvePendingExternalRefs: otherwise FixupExternalRef would queue the
  // references again, growing the list while it is being walked.
  FSource = nullptr;
  FParams = nullptr;
  // With every offset known, the functions' calls among themselves take the direct path.
  if (FFunctionAssembler->RoutineSize() > 0) FFunctionAssembler->FinishRoutine();
  ResolvePendingExternalRefs();
}

TRoutineAssembler* TCompilerBackEnd::GetCompiledSection(const std::string& identifier) const {
  const auto it = FCompiledSections.find(identifier);
  return it == FCompiledSections.end() ? nullptr : it->second.get();
}

void TCompilerBackEnd::FixupExternalRef(std::uint8_t* basePtr, std::uint8_t* longFixupSpace, const TExternalRef& ref) {
  if (ref.RefType == erField) {
    const auto offset = static_cast<std::int32_t>(FInstanceAllocator->GetVariableOffset(ref.Index));
    // Copied bytewise because an operand inside code need not be aligned.
    std::memcpy(basePtr + ref.Offset, &offset, sizeof offset);
    return;
  }
  const auto index = static_cast<std::size_t>(ref.Index);
  // The sign is tested first, as a negative index becomes a huge unsigned one. With offsets 0, 64,
  // -1, index 1 is linked at 64 and index 2 is not.
  const bool linked = ref.Index >= 0 && index < FFunctionOffsets.size() && FFunctionOffsets[index] >= 0;
  if (linked && !FSource) {
    const std::uint8_t* target = FFunctionAssembler->Routine() + FFunctionOffsets[index];
    PlatformCodeGeneratorClass().FixupJumpDisplacement(basePtr, ref.Offset, target, longFixupSpace);
    return;
  }
  // While linking, the entry's own functions may still lack their offsets: patched at the end of the link.
  if (FSource && FSource->Functions && ref.Index >= 0 && ref.Index < FSource->Functions->Count() &&
      (!FThisClass || FSource->Functions->GetThisIndex(ref.Index) >= 0)) {
    FPendingExternalRefs.push_back({basePtr, longFixupSpace, ref});
    return;
  }
  // A class gets here for functions it does not define itself; the ancestor makes the same
  // decision with the unchanged index, so the search climbs the chain.
  ICodeLinkContext* ancestor = Ancestor();
  if (!ancestor) {
    throw EInternalCompilerError("A reference to function " + std::to_string(ref.Index) + " has no code to go to.");
  }
  ancestor->FixupExternalRef(basePtr, longFixupSpace, ref);
}

void TCompilerBackEnd::LinkFunction(std::int32_t index, TByteCodeList& byteCode, TStorageAllocator& allocator) {
  auto generator = PlatformCodeGeneratorClass().Create(FLinkContext.FloatConfig(), &allocator,
                                                       FLinkContext.ColoringFormulaType());
  generator->SetErrorPosList(FErrorPosList.get());
  // Comes before the prolog is written, since the registers to save and the stack size are read
  // from the finished body.
  generator->Generate(byteCode);
  TRoutineAssembler& routine = generator->Routine();
  // A frame over the storage limit has no layout: the empty body gets a frame without locals.
  TStorageAllocator* frame = allocator.IsStorageExceeded() ? nullptr : &allocator;
  FFunctionOffsets.at(static_cast<std::size_t>(index)) =
      FFunctionAssembler->AddFunctionProlog(frame, routine.NonVolatileRegs(), routine.StackSize());
  // Appending shifts the body's references: one at offset 10 in a body placed at 200 becomes 210.
  FFunctionAssembler->AddRoutine(&routine);
  FFunctionAssembler->AddFunctionEpilog(frame);
}

void TCompilerBackEnd::LinkSection(const std::string& identifier, TByteCodeList& byteCode) {
  FPlatformGenerator->Generate(byteCode);
  TRoutineAssembler& routine = FPlatformGenerator->Routine();
  routine.Routine();  // locked
  // The clone belongs to the map and the generator is left empty for the next section; a repeated
  // name replaces the earlier routine.
  FCompiledSections[identifier] = routine.CloneAndReset();
}

void TCompilerBackEnd::ReleaseClassParamContextProviders() {
  // Providers lent by the caller are only forgotten, not destroyed.
  if (FAreClassParamContextProvidersOwned) FOwnedClassParamContextProviders.clear();
  FAreClassParamContextProvidersOwned = false;
  FClassParamContextProviders = nullptr;
}

void TCompilerBackEnd::CreateClassParamContextProviders() {
  FOwnedClassParamContextProviders.clear();
  if (FParams) {
    for (int i = 0; i < FParams->Count(); ++i) {
      TParam& param = FParams->GetParam(i);
      auto* classParam = param.Specifier() == tyClass ? dynamic_cast<TClassParam*>(&param) : nullptr;
      // Other parameters get a null entry so that positions match FParams: for a number, a class
      // and a number the list is null, provider, null, and GetClassParamContext looks up index 1.
      FOwnedClassParamContextProviders.push_back(classParam ? classParam->CreateContextProvider(&FLinkContext)
                                                            : nullptr);
    }
  }
  // Set even when the list is empty; EnsureAncestor tests this pointer, not the entries, and then
  // gives the ancestor a context of its own.
  FClassParamContextProviders = &FOwnedClassParamContextProviders;
  FAreClassParamContextProvidersOwned = true;
}

void TCompilerBackEnd::ResolvePendingExternalRefs() {
  // The blocks are locked by now: each patch opens its block for writing (not executing) only for the patch.
  for (const TPendingExternalRef& pending : FPendingExternalRefs) {
    platform::UnprotectExecutable(pending.Base);
    // Restores the protection even when the fixup throws.
    TScopeExit protect([&] { platform::ProtectExecutable(pending.Base); });
    FixupExternalRef(pending.Base, pending.Space, pending.Ref);
  }
  FPendingExternalRefs.clear();
}

}  // namespace zt
