#pragma once
// Doubles of the compiler's class declarations and class references, for the parameters of tests and
// benchmarks (free of GoogleTest). A test class has an identifier, a file, an optional ancestor and its own
// parameter declarations; a reference names one test class and records what is asked of it.

#include <memory>
#include <string>
#include <vector>

#include "formula/ClassDeclaration.h"
#include "formula/ParamInfo.h"

namespace zt::testing {

class TTestClassDeclaration : public TAbstractClassDeclaration {
 public:
  TTestClassDeclaration(std::string identifier, std::string fileName, TTestClassDeclaration* ancestor = nullptr);

  std::string Caption() override { return FIdentifier; }
  std::string FileName() override { return FFileName; }
  std::string HelpFile() override { return FHelpFile; }
  std::string HelpTopic() override { return {}; }
  std::string Identifier() override { return FIdentifier; }
  TParamInfoList& Params() override { return FParams; }
  std::unique_ptr<TCodeContextProvider> CreateParamContext(TLinkContext* linkContext, TParamList& params,
                                                           TCodeContextProviderList* providers) override;
  void* GetContext(TLinkContext* linkContext, TParamList& params) override;
  bool InheritsFrom(TAbstractClassDeclaration* classDecl) override;
  void WriteEmbeddedEntry(TEmbeddedEntryWriter& writer) override;

  void SetHelpFile(std::string value) { FHelpFile = std::move(value); }
  // The parameters the class contexts were asked for, in order.
  std::vector<TParamList*> ContextRequests;

 private:
  std::string FIdentifier;
  std::string FFileName;
  std::string FHelpFile;
  TTestClassDeclaration* FAncestor;
  TParamInfoList FParams;
};

class TTestClassReference : public TClassParamReference {
 public:
  explicit TTestClassReference(TTestClassDeclaration& classDecl) : FClassDecl(classDecl) {}
  ~TTestClassReference() override;

  TAbstractClassDeclaration* ClassDecl() override { return &FClassDecl; }
  bool IsMatch(const std::string& fileName, const std::string& entry) override;
  void SaveDependentEntries(TEmbeddedEntryWriter& writer) override;
  std::unique_ptr<TClassParamReference> Duplicate(IParserListener* parserListener) override;

  // How many references exist, and the listeners Duplicate was given.
  static int& LiveCount();
  static std::vector<IParserListener*>& DuplicateListeners();
  // The classes whose entries were saved, in order.
  static std::vector<std::string>& SavedEntries();

 private:
  TTestClassDeclaration& FClassDecl;
};

// A new reference to Class.
std::unique_ptr<TClassParamReference> MakeClassReference(TTestClassDeclaration& classDecl);

}  // namespace zt::testing
