/*
 * Creates the references by which a class parameter holds its selected class, from a declaration
 * at hand or by file and class name. A lookup by name goes from the file manager, which opens the
 * entry file, to the class cache, which fills a master list that the new reference takes over. The
 * three free functions share this path and differ in what becomes of warnings and compile errors:
 * passed on, dropped, or listed by the error manager.
 */
#include "formula/language/ClassReferences.h"

#include "formula/language/ClassCache.h"
#include "formula/entries/EntryError.h"
#include "formula/entries/EntryFiles.h"
#include "formula/entries/EntryNames.h"
#include "formula/ErrorManager.h"
#include "formula/entries/FileManager.h"
#include "formula/parameters/ParReader.h"
#include "foundation/ScopeExit.h"

namespace zt {

// ---- TConcreteClassParamReference ----

TConcreteClassParamReference::TConcreteClassParamReference(TClassDeclaration* classDecl)
    : TConcreteClassParamReference(classDecl, std::make_unique<TClassDeclarationList>()) {
  // The delegated constructor only stores its arguments, so the class joins the plain list here;
  // the factories fill their master lists before constructing.
  FClassList->Add(classDecl);
}

TConcreteClassParamReference::TConcreteClassParamReference(TClassDeclaration* classDecl,
                                                           std::unique_ptr<TClassDeclarationList> classList)
    : FClassDecl(classDecl), FClassList(std::move(classList)) {}

std::unique_ptr<TConcreteClassParamReference> TConcreteClassParamReference::CreateDuplicate(
    TConcreteClassParamReference& ref) {
  auto list = std::make_unique<TMasterClassDeclarationList>();
  list->Add(ref.FClassDecl);
  return std::unique_ptr<TConcreteClassParamReference>(
      new TConcreteClassParamReference(ref.FClassDecl, std::move(list)));
}

std::unique_ptr<TConcreteClassParamReference> TConcreteClassParamReference::CreateExternal(
    TEntryFile& entryFile, const std::string& identifier, IParserListener* listener) {
  auto list = std::make_unique<TMasterClassDeclarationList>();
  // The result is an index into list, not into the file. The last argument is where
  // TAvailableClassInfo passes the entry's position in its file; here only the name is known.
  const int index =
      ClassCompilerCache().RetrieveClass(*list, entryFile, UpperCaseIdentifier(identifier), nullptr, listener, -1);
  if (index == -1) {
    throw EEntryError(DescribeEntry(entryFile.FileName(), identifier, TEntryKind::ekClass, false));
  }
  // Fetched before std::move empties the pointer. Moving the unique_ptr leaves the list object in
  // place, so decl stays valid inside the new reference.
  TClassDeclaration* decl = &list->GetClass(index);
  return std::unique_ptr<TConcreteClassParamReference>(new TConcreteClassParamReference(decl, std::move(list)));
}

// The check for a changed file comes last, so it runs only when both names match. Case counts
// here, although CreateExternal looks names up in upper case.
bool TConcreteClassParamReference::IsMatch(const std::string& fileName, const std::string& entry) {
  return FClassDecl->FileName() == fileName && FClassDecl->Identifier() == entry && !FClassList->HasFileChanged();
}

void TConcreteClassParamReference::SaveDependentEntries(TEmbeddedEntryWriter& writer) {
  FClassList->WriteEmbeddedEntries(writer);
}

// Built-in classes are sorted out before a file name is needed. The lookup with a listener can
// throw; the plain duplicate keeps the present declaration without consulting the file.
std::unique_ptr<TClassParamReference> TConcreteClassParamReference::Duplicate(IParserListener* parserListener) {
  if (FClassDecl->IsSystemClass()) return std::make_unique<TConcreteClassParamReference>(FClassDecl);
  if (parserListener != nullptr) {
    return CreateClassParamReference(FClassDecl->FileName(), FClassDecl->Identifier(), parserListener);
  }
  return CreateDuplicate(*this);
}

// ---- Listeners ----

void TClassParserListener::AdjustEntryFile(std::string& fileName) {
  if (FParReader != nullptr) FParReader->AdjustEntryFile(fileName);
}

void TClassParserListener::ReportWarning(TCompileWarning code, TCodePosition position, const std::string& fileName) {
  ErrorManager().ReportWarning(FSender, code, position, fileName);
}

// ---- Factories ----

std::unique_ptr<TClassParamReference> CreateClassParamReference(const std::string& fileName,
                                                                const std::string& className,
                                                                IParserListener* listener) {
  TEntryFile& file = FileManager().OpenEntryFile(fileName, TEntryFileMode::efOpenExisting);
  // Set up after the open, so a failed open releases nothing, while a lookup that throws still
  // gives the file back.
  TScopeExit release([&] { file.Release(); });
  return TConcreteClassParamReference::CreateExternal(file, className, listener);
}

std::unique_ptr<TClassParamReference> CreateClassParamReferenceQuiet(const std::string& fileName,
                                                                     const std::string& className) {
  TBackgroundParserListener listener;
  // Only ECompileError and its descendants become nil; other exceptions reach the caller.
  try {
    return CreateClassParamReference(fileName, className, &listener);
  } catch (const ECompileError&) {
    return nullptr;
  }
}

std::unique_ptr<TClassParamReference> CreateReportedClassParamReference(const std::string& fileName,
                                                                        const std::string& className) {
  // A sender of its own: the messages stay listed under its description until another sender attaches.
  const auto sender = std::make_unique<TObject>();
  TErrorManager& manager = ErrorManager();
  manager.Attach(sender.get(), DescribeEntry(fileName, className, TEntryKind::ekClass, false));
  manager.ReportStart(sender.get());
  TClassParserListener listener(nullptr, sender.get());
  try {
    auto reference = CreateClassParamReference(fileName, className, &listener);
    manager.ReportSuccess(sender.get());
    return reference;
  } catch (const ECompileError& e) {
    manager.ReportError(sender.get(), e.Code(), e.Position(), e.what(), e.FileName());
    return nullptr;
  }
}

}  // namespace zt
