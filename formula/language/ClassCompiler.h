#pragma once
// TClassCompiler: the declaration of a class entry of a class-library file. It owns the front end that parses
// and checks the class's source in the class-file language, reads the caption and help of its "DEFAULT" section,
// and answers the class queries (ancestor, fields, methods, parameters) from that front end. Made and parsed by
// the class cache, which shares it between compilations; after Parse it is only read.
//
// Linking classes (their code contexts) belongs to the compiler's back end: a class compiler derived there and
// installed with SetClassDeclarationClass overrides CreateParamContext and GetContext; here they raise
// EInternalCompilerError.

#include <memory>
#include <string>

#include "formula/language/ClassDeclarations.h"
#include "formula/language/CompilerFrontEnd.h"

namespace zt {

class TClassCompiler : public TClassDeclaration, public IExpressionListProvider {
 public:
  TClassCompiler();
  ~TClassCompiler() override;

  std::string Caption() const override { return FCaption; }
  std::string HelpFile() const override { return FHelpFile; }
  std::string HelpTopic() const override { return FHelpTopic; }
  TParamInfoList& Params() override { return FFrontEnd->GetParams(); }
  std::unique_ptr<TCodeContextProvider> CreateParamContext(TLinkContext* linkContext, TParamList& params,
                                                           TCodeContextProviderList* providers) override;
  void* GetContext(TLinkContext* linkContext, TParamList& params) override;
  void WriteEmbeddedEntry(TEmbeddedEntryWriter& writer) override;
  TClassDeclaration* Ancestor() override { return FFrontEnd->Ancestor(); }
  TClassDeclarationList& ClassList() override { return FFrontEnd->ClassList(); }
  TVariableList& Fields() override { return FFrontEnd->GetVariableList(); }
  TFunctionList& Functions() override { return FFrontEnd->GetFunctionList(); }
  // Parses and checks the class, then reads its "DEFAULT" section. Errors carry the class's file name.
  void Parse(TEntryFile& entryFile, TEntryStream& code, IClassRequester* requester,
             IParserListener* listener) override;
  // The class's own check resolved its fields and methods; only while Parse runs is there anything to resolve.
  void ResolveFieldClassRef(TVariableStorage& field) override;
  void ResolveFunctionClassRefs(TFunctionDeclaration& decl) override;

  TExpressionList& GetExpressionList() override { return FFrontEnd->GetExpressionList(); }
  ICompilerFrontEnd& FrontEnd() const { return *FFrontEnd; }

 private:
  std::string FCaption;
  TCompilerFrontEndPtr FFrontEnd;
  std::string FHelpFile;
  std::string FHelpTopic;
};

}  // namespace zt
