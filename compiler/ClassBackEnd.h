#pragma once
// Linking compiled classes. A TClassBackEnd is the code of one class within one compiler's link: its own back end
// (sections, methods, method table, instance layout), linked with either the parameter values a class parameter
// hands it or, without them, a list of its own holding the class's defaults. TLinkingClassCompiler is the class
// declaration that the class cache makes once InstallClassCompiler has run: it answers the link operations of a
// parsed class with such back ends.
//
// A link context keeps at most one shared back end per class (GetContext, owned by the link context); those made by
// CreateParamContext belong to their callers. Both are built on the compiling thread and afterwards only read by
// the code that runs.

#include <memory>

#include "compiler/CompilerBackEnd.h"
#include "formula/language/ClassCompiler.h"

namespace zt {

class TClassBackEnd : public TCodeContextProvider, public ISettingExpressionContext {
 public:
  // Nil Params: the back end keeps a list of its own, filled with the class's defaults when it links.
  TClassBackEnd(TLinkContext& linkContext, TParamList* params, TLinkOptions linkOptions);
  ~TClassBackEnd() override;

  // The back end as the ICodeLinkContext of the class.
  void* GetContext() override { return static_cast<ICodeLinkContext*>(FBackEnd.get()); }
  void Link(ICompilerFrontEnd& frontEnd, TContextProviderList* classParamContextProviders);
  TCompilerBackEnd& BackEnd() const { return *FBackEnd; }

  // ISettingExpressionContext: settings of a class take no effect at this level.
  TParamList* GetSettingParams() override { return FParams; }
  void ExecuteSetting(const std::string&, TConstant&) override {}

 private:
  std::unique_ptr<TAnimationContainer> FContainer;  // only with a list of its own
  std::unique_ptr<TParamList> FOwnedParams;        // that list
  TParamList* FParams;
  TLinkOptions FLinkOptions;
  std::unique_ptr<TCompilerBackEnd> FBackEnd;  // declared last: freed before the parameters it reads
};

class TLinkingClassCompiler : public TClassCompiler {
 public:
  // A new back end linked at once with Params (not owned; they must outlive it) and Providers.
  std::unique_ptr<TCodeContextProvider> CreateParamContext(TLinkContext* linkContext, TParamList& params,
                                                           TCodeContextProviderList* providers) override;
  // The class's shared back end in LinkContext (made and linked with the class's defaults on first use); the
  // given values are not kept, since the shared back end outlives them.
  void* GetContext(TLinkContext* linkContext, TParamList& params) override;
};

// Makes the class cache create TLinkingClassCompiler for parsed classes; start-up calls it once before the first
// compile. Further calls do nothing.
void InstallClassCompiler();

}  // namespace zt
