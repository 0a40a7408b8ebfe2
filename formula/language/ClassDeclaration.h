#pragma once
// What a class parameter needs of a class: the declaration (its names, help, parameters, inheritance, code
// context and embedded entry) and a reference that names one class. Both are implemented by the compiler's
// class declarations and by the built-in classes; here they stay abstract.

#include <memory>
#include <string>
#include <vector>

#include "formula/language/CompilerTypes.h"
#include "formula/language/ParserListener.h"
#include "foundation/OwnedObject.h"

namespace zt {

class TEmbeddedEntryWriter;
class TLinkContext;
class TParamInfoList;
class TParamList;

using TCodeContextProviderList = std::vector<std::unique_ptr<TCodeContextProvider>>;

class TAbstractClassDeclaration : public TOwnedObject {
 public:
  virtual std::string Caption() const = 0;
  virtual std::string FileName() const = 0;
  virtual std::string HelpFile() const = 0;
  virtual std::string HelpTopic() const = 0;
  virtual std::string Identifier() const = 0;
  virtual TParamInfoList& Params() = 0;
  // The code context of the class with the given parameter values, for linking compiled code; Providers may be
  // nil.
  virtual std::unique_ptr<TCodeContextProvider> CreateParamContext(TLinkContext* linkContext, TParamList& params,
                                                                   TCodeContextProviderList* providers) = 0;
  virtual void* GetContext(TLinkContext* linkContext, TParamList& params) = 0;
  // True for the class itself and for every class it descends from.
  virtual bool InheritsFrom(TAbstractClassDeclaration* classDecl) = 0;
  virtual void WriteEmbeddedEntry(TEmbeddedEntryWriter& writer) = 0;
};

// Names one class; owned by the parameter or declaration that holds it.
class TClassParamReference : public TObject {
 public:
  virtual TAbstractClassDeclaration* ClassDecl() = 0;
  virtual bool IsMatch(const std::string& fileName, const std::string& entry) = 0;
  virtual void SaveDependentEntries(TEmbeddedEntryWriter& writer) = 0;
  // A new reference to the same class.
  virtual std::unique_ptr<TClassParamReference> Duplicate(IParserListener* parserListener) = 0;
};

}  // namespace zt
