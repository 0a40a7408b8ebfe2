#pragma once
// References from class parameters to a selected class, and the parser listeners that route what parsing a
// class file reports. A counted reference holds the class, and the classes it uses, in a master list, so they
// stay alive while it lives; an internal one (built-in classes, defaults) counts nothing.

#include <memory>
#include <string>

#include "formula/language/ClassDeclarations.h"
#include "formula/language/ParserListener.h"

namespace zt {

class TEntryFile;
class TParReader;

class TConcreteClassParamReference : public TClassParamReference {
 public:
  // An internal reference: no count taken.
  explicit TConcreteClassParamReference(TClassDeclaration* classDecl);
  // A counted reference to the same class as Ref.
  static std::unique_ptr<TConcreteClassParamReference> CreateDuplicate(TConcreteClassParamReference& ref);
  // A counted reference to the class entry Identifier of EntryFile, parsed when needed; EEntryError naming the
  // entry when the file has none.
  static std::unique_ptr<TConcreteClassParamReference> CreateExternal(TEntryFile& entryFile,
                                                                      const std::string& identifier,
                                                                      IParserListener* listener);

  TAbstractClassDeclaration* ClassDecl() override { return FClassDecl; }
  // The same file and entry (exactly), and no class of the reference has changed on disk.
  bool IsMatch(const std::string& fileName, const std::string& entry) override;
  void SaveDependentEntries(TEmbeddedEntryWriter& writer) override;
  // Built-in classes give an internal reference; with a listener the class is looked up again (re-read when it
  // changed); else a counted duplicate.
  std::unique_ptr<TClassParamReference> Duplicate(IParserListener* parserListener) override;

  TClassDeclaration& Class() const { return *FClassDecl; }
  TClassDeclarationList& ClassList() const { return *FClassList; }

 private:
  TConcreteClassParamReference(TClassDeclaration* classDecl, std::unique_ptr<TClassDeclarationList> classList);

  TClassDeclaration* FClassDecl;
  std::unique_ptr<TClassDeclarationList> FClassList;
};

// Warnings of class parsing go to the error manager under Sender; file names pass through the parameter reader.
class TClassParserListener : public IParserListener {
 public:
  TClassParserListener(TParReader* parReader, TObject* sender) : FParReader(parReader), FSender(sender) {}
  std::int32_t AddRef() override { return -1; }
  std::int32_t Release() override { return -1; }
  void AdjustEntryFile(std::string& fileName) override;
  void ReportWarning(TCompileWarning code, TCodePosition position, const std::string& fileName) override;

 private:
  TParReader* FParReader;
  TObject* FSender;
};

// Parsing in the background: nothing is adjusted, nothing reported.
class TBackgroundParserListener : public IParserListener {
 public:
  std::int32_t AddRef() override { return -1; }
  std::int32_t Release() override { return -1; }
  void AdjustEntryFile(std::string&) override {}
  void ReportWarning(TCompileWarning, TCodePosition, const std::string&) override {}
};

// A counted reference to class ClassName of FileName (opened from the file manager, existing files only).
std::unique_ptr<TClassParamReference> CreateClassParamReference(const std::string& fileName,
                                                                const std::string& className,
                                                                IParserListener* listener);
// The same in the background; a compile error gives nil.
std::unique_ptr<TClassParamReference> CreateClassParamReferenceQuiet(const std::string& fileName,
                                                                     const std::string& className);
// The same with its messages listed by the error manager under a description of the class; a compile error is
// reported there and gives nil.
std::unique_ptr<TClassParamReference> CreateReportedClassParamReference(const std::string& fileName,
                                                                        const std::string& className);

}  // namespace zt
