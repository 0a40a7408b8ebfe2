/*
 * Gives tests class declarations whose answers are fixed and whose calls are recorded, along with
 * a class that is parsed through the real class cache. A declaration hands itself out as its own
 * context, and references forward to the declaration they were made for. What references are asked
 * is kept in function-local statics shared by the whole process, so records carry over from one
 * test to the next unless a test clears them. The installer swaps the factory for parsed classes
 * and puts the former one back.
 */
#include "formula/tests/support/TestClasses.h"

#include "formula/entries/EntryFiles.h"
#include "formula/entries/EntryNames.h"
#include "formula/EntryStream.h"

#include <sstream>

namespace zt::testing {

namespace {

// The context a test class hands the linker: the class itself.
class TTestContextProvider : public TCodeContextProvider {
 public:
  explicit TTestContextProvider(void* context) : FContext(context) {}
  void* GetContext() override { return FContext; }

 private:
  void* FContext;
};

}  // namespace

TTestClassDeclaration::TTestClassDeclaration(std::string identifier, std::string fileName,
                                             TTestClassDeclaration* ancestor)
    : FIdentifier(std::move(identifier)), FFileName(std::move(fileName)), FAncestor(ancestor) {}

std::unique_ptr<TCodeContextProvider> TTestClassDeclaration::CreateParamContext(TLinkContext* linkContext,
                                                                                TParamList& params,
                                                                                TCodeContextProviderList*) {
  // Goes through GetContext, so creating a provider also adds an entry to ContextRequests.
  return std::make_unique<TTestContextProvider>(GetContext(linkContext, params));
}

void* TTestClassDeclaration::GetContext(TLinkContext*, TParamList& params) {
  // Keeps the address only, so the parameter list must still exist when a test looks into it;
  // asking twice for one list records it twice.
  ContextRequests.push_back(&params);
  return this;
}

// Walks from the class itself up the ancestors, so a class inherits from itself, and a null
// argument gives false.
bool TTestClassDeclaration::InheritsFrom(TAbstractClassDeclaration* classDecl) {
  for (TTestClassDeclaration* c = this; c != nullptr; c = c->FAncestor) {
    if (c == classDecl) return true;
  }
  return false;
}

void TTestClassDeclaration::WriteEmbeddedEntry(TEmbeddedEntryWriter&) {
  // Nothing goes to the writer; the identifier is noted instead, which lets a test check the order
  // of saving.
  TTestClassReference::SavedEntries().push_back(FIdentifier);
}

TTestClassReference::~TTestClassReference() { --LiveCount(); }

bool TTestClassReference::IsMatch(const std::string& fileName, const std::string& entry) {
  return SameTextAscii(fileName, FClassDecl.FileName()) && SameTextAscii(entry, FClassDecl.Identifier());
}

void TTestClassReference::SaveDependentEntries(TEmbeddedEntryWriter& writer) { FClassDecl.WriteEmbeddedEntry(writer); }

std::unique_ptr<TClassParamReference> TTestClassReference::Duplicate(IParserListener* parserListener) {
  DuplicateListeners().push_back(parserListener);
  return MakeClassReference(FClassDecl);
}

int& TTestClassReference::LiveCount() {
  static int count = 0;
  return count;
}

std::vector<IParserListener*>& TTestClassReference::DuplicateListeners() {
  static std::vector<IParserListener*> listeners;
  return listeners;
}

std::vector<std::string>& TTestClassReference::SavedEntries() {
  static std::vector<std::string> entries;
  return entries;
}

// The count rises here and not in the constructor, while the destructor lowers it. References must
// therefore be made through this function, as Duplicate does, or LiveCount drifts below the true
// number.
std::unique_ptr<TClassParamReference> MakeClassReference(TTestClassDeclaration& classDecl) {
  ++TTestClassReference::LiveCount();
  return std::make_unique<TTestClassReference>(classDecl);
}

// ---- Parsed test classes ----

TTestParsedClass::TTestParsedClass() { ++LiveCount(); }

TTestParsedClass::~TTestParsedClass() { --LiveCount(); }

std::unique_ptr<TCodeContextProvider> TTestParsedClass::CreateParamContext(TLinkContext*, TParamList&,
                                                                           TCodeContextProviderList*) {
  return std::make_unique<TTestContextProvider>(this);
}

void TTestParsedClass::Parse(TEntryFile& entryFile, TEntryStream& code, IClassRequester* requester,
                             IParserListener* listener) {
  TClassDeclaration::Parse(entryFile, code, requester, listener);
  const auto retrieve = [&](const std::string& name) -> TClassDeclaration* {
    const int index =
        ClassCompilerCache().RetrieveClass(FClassList, entryFile, UpperCaseIdentifier(name), nullptr, listener, -1);
    // Both the base class and the used classes come through here, so a name the cache can't supply
    // ends the parse with the same error, placed at the start of the entry.
    if (index == -1) throw ECompileError(TCompileError::ceClassNotDeclared, code.StartPosition(), name);
    return &FClassList.GetClass(index);
  };
  if (!code.Option().empty()) {
    FAncestor = retrieve(code.Option());
    FFunctions.SetAncestor(&FAncestor->Functions());
  }
  std::istringstream words(code.Contents());
  // Words are taken in order: "A B fail C" retrieves A and B, then throws, and C is never
  // requested. The comparison is case-sensitive, so "Fail" would be looked up as a class.
  for (std::string word; words >> word;) {
    if (word == "fail") throw ECompileError(TCompileError::ceInvalidChar, code.StartPosition());
    retrieve(word);
  }
}

std::atomic<int>& TTestParsedClass::LiveCount() {
  static std::atomic<int> count{0};
  return count;
}

// Setting the factory returns the one it replaces, which the destructor reinstalls. Nested
// installers must end in reverse order, or an outdated factory stays in place.
TTestClassInstaller::TTestClassInstaller()
    : FPrevious(SetClassDeclarationClass([] { return std::make_unique<TTestParsedClass>(); })) {}

TTestClassInstaller::~TTestClassInstaller() { SetClassDeclarationClass(std::move(FPrevious)); }

}  // namespace zt::testing
