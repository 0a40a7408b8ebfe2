#pragma once
// Doubles of the compiler's class declarations and class references, for the parameters of tests and
// benchmarks (free of GoogleTest). A test class has an identifier, a file, an optional ancestor and its own
// parameter declarations; a reference names one test class and records what is asked of it.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "formula/language/ClassCache.h"
#include "formula/language/ClassDeclaration.h"
#include "formula/language/ClassDeclarations.h"
#include "formula/parameters/ParamInfo.h"

namespace zt::testing {

class TTestClassDeclaration : public TAbstractClassDeclaration {
 public:
  TTestClassDeclaration(std::string identifier, std::string fileName, TTestClassDeclaration* ancestor = nullptr);

  std::string Caption() const override { return FIdentifier; }
  std::string FileName() const override { return FFileName; }
  std::string HelpFile() const override { return FHelpFile; }
  std::string HelpTopic() const override { return {}; }
  std::string Identifier() const override { return FIdentifier; }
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

// A class entry read in a tiny format of its own: the entry's option names the base class, and the body lists
// the classes the class uses, one word each, all of the same file; the word "fail" makes the parse fail after
// the classes before it were pulled in. Install it with TTestClassInstaller; count live ones with LiveCount.
class TTestParsedClass : public TClassDeclaration {
 public:
  TTestParsedClass();
  ~TTestParsedClass() override;

  std::string Caption() const override { return Identifier(); }
  std::string HelpFile() const override { return {}; }
  std::string HelpTopic() const override { return {}; }
  TParamInfoList& Params() override { return FParams; }
  std::unique_ptr<TCodeContextProvider> CreateParamContext(TLinkContext*, TParamList&,
                                                           TCodeContextProviderList*) override;
  void* GetContext(TLinkContext*, TParamList&) override { return this; }
  void WriteEmbeddedEntry(TEmbeddedEntryWriter&) override {}
  TClassDeclaration* Ancestor() override { return FAncestor; }
  TClassDeclarationList& ClassList() override { return FClassList; }
  TVariableList& Fields() override { return FFields; }
  TFunctionList& Functions() override { return FFunctions; }
  void Parse(TEntryFile& entryFile, TEntryStream& code, IClassRequester* requester,
             IParserListener* listener) override;
  void ResolveFieldClassRef(TVariableStorage&) override {}
  void ResolveFunctionClassRefs(TFunctionDeclaration&) override {}

  static std::atomic<int>& LiveCount();

 private:
  TClassDeclaration* FAncestor = nullptr;
  TClassDeclarationList FClassList;
  TVariableList FFields;
  TFunctionList FFunctions;
  TParamInfoList FParams;
};

// Installs TTestParsedClass as the declaration class for its lifetime.
class TTestClassInstaller {
 public:
  TTestClassInstaller();
  ~TTestClassInstaller();

 private:
  TClassDeclarationFactory FPrevious;
};

}  // namespace zt::testing
