/*
 * Both ways of linking a class construct a TClassBackEnd and then call its Link with the parsed
 * front end. CreateParamContext does so on each call, with the caller's values, while GetContext
 * does so only when the class's slot in the link context is empty.
 */
#include "compiler/ClassBackEnd.h"

#include <mutex>

#include "formula/language/ClassCache.h"
#include "formula/parameters/Params.h"
#include "foundation/ScopeExit.h"

namespace zt {

TClassBackEnd::TClassBackEnd(TLinkContext& linkContext, TParamList* params, TLinkOptions linkOptions)
    : FParams(params), FLinkOptions(linkOptions) {
  if (!FParams) {
    FContainer = std::make_unique<TAnimationContainer>(DummyAnimationController());
    FOwnedParams = std::make_unique<TParamList>(FContainer.get());
    FParams = FOwnedParams.get();
  }
  // Made last, since it receives this object and FParams must already point at a list.
  FBackEnd = std::make_unique<TCompilerBackEnd>(linkContext, this);
}

TClassBackEnd::~TClassBackEnd() {
  FBackEnd.reset();
  FOwnedParams.reset();
  FContainer.reset();
}

void TClassBackEnd::Link(ICompilerFrontEnd& frontEnd, TContextProviderList* classParamContextProviders) {
  // Only an own list is filled, and before linking, which reads it; a caller's list goes in as it
  // stands.
  if (FOwnedParams) FOwnedParams->AddParams(frontEnd.GetParams());
  FBackEnd->Link(&frontEnd, FParams, classParamContextProviders, FLinkOptions);
}

std::unique_ptr<TCodeContextProvider> TLinkingClassCompiler::CreateParamContext(TLinkContext* linkContext,
                                                                                TParamList& params,
                                                                                TCodeContextProviderList* providers) {
  auto backEnd = std::make_unique<TClassBackEnd>(*linkContext, &params, TLinkOptions{});
  backEnd->Link(FrontEnd(), providers);
  return backEnd;
}

void* TLinkingClassCompiler::GetContext(TLinkContext* linkContext, TParamList&) {
  const std::int32_t index = linkContext->FindClass(this);
  if (!linkContext->GetClassContext(index)) {
    auto backEnd = std::make_unique<TClassBackEnd>(*linkContext, nullptr, TLinkOptions{loParamsAreDefault});
    // Taken before the move below, which leaves backEnd null.
    TClassBackEnd& linked = *backEnd;
    // Stored first: code of the class that reaches back to it (an object of its own class) finds it.
    linkContext->SetClassContext(index, std::move(backEnd));
    // If Link throws, this empties the slot again, so a later call links afresh instead of
    // returning a half-linked back end.
    TScopeExit forget([&] { linkContext->SetClassContext(index, nullptr); });
    linked.Link(FrontEnd(), nullptr);
    forget.Release();
  }
  return linkContext->GetClassContext(index)->GetContext();
}

void InstallClassCompiler() {
  static std::once_flag once;
  std::call_once(once, [] { SetClassDeclarationClass([] { return std::make_unique<TLinkingClassCompiler>(); }); });
}

}  // namespace zt
