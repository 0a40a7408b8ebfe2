#pragma once
// How a class name becomes a class declaration in one compilation: first the classes the compilation already
// uses (the built-in ones come first), then the class entries of the formula's own file and of imported files,
// which the class cache parses on first use. One resolver serves one parse of one entry, on one thread.

#include <memory>
#include <string>
#include <vector>

#include "formula/language/ClassDeclarations.h"
#include "formula/entries/EntryFiles.h"
#include "foundation/HashedObjectList.h"

namespace zt {

// A class entry that could be used.
class TAvailableClassInfo {
 public:
  TAvailableClassInfo(TEntryFile& entryFile, int index, std::string upperId)
      : FEntryFile(entryFile), FIndex(index), FUpperId(std::move(upperId)) {}
  // Through the class cache into List; its index there, or -1.
  int RetrieveClass(TClassDeclarationList& list, IClassRequester* requester, IParserListener* listener);

  TEntryFile& EntryFile() const { return FEntryFile; }
  int Index() const { return FIndex; }
  const std::string& UpperId() const { return FUpperId; }

 private:
  TEntryFile& FEntryFile;
  int FIndex;
  std::string FUpperId;
};

class TClassResolver {
 public:
  // The built-in classes join Classes, and the class entries of FormulaFile (when given) become available.
  TClassResolver(TClassDeclarationList& classes, TEntryFile* formulaFile, IParserListener* listener);
  TClassResolver(const TClassResolver&) = delete;
  TClassResolver& operator=(const TClassResolver&) = delete;
  // Releases the files it opened.
  ~TClassResolver();

  // Makes the class entries of another file available. The listener may map the name to a virtual file, which
  // is opened as it is; else the name as written is looked for in the formula search paths and their
  // subfolders. A name that could leave them (absolute, or with a ".." part) is never found:
  // ECompileError ceImportFileNotFound at Position.
  void Import(const std::string& fileName, TCodePosition position);
  // The class's index in the compilation's list, or -1.
  int FindClass(const std::string& identifier, IClassRequester* requester);
  // As FindClass; an unknown class raises ECompileError ceClassNotDeclared at Position.
  int LookupClassIndex(const std::string& identifier, TCodePosition position, IClassRequester* requester);
  TClassDeclaration* LookupClass(const std::string& identifier, TCodePosition position, IClassRequester* requester);
  // The class's index, appending it when absent.
  int IndexOfClass(TClassDeclaration* decl);
  void ResolveFieldClassRef(TVariableStorage& field);
  void ResolveFunctionClassRefs(TFunctionDeclaration& decl);
  // After a class entry's base was looked up: the compilation continues the base's class list, so that class
  // indices of inherited members stay valid.
  void CopyAncestorClasses(TClassDeclarationList& ancestorClasses);
  void AddFile(TEntryFile& entryFile);
  void AddFileByName(const std::string& fileName);

  // The folders Import searches; the configuration's formula search paths unless set.
  void SetSearchPaths(std::vector<std::string> paths) { FSearchPaths = std::move(paths); }

 private:
  class TAvailableClassList : public THashedObjectList<TAvailableClassInfo> {
   protected:
    std::string GetKey(const TAvailableClassInfo& item) const override { return item.UpperId(); }
  };

  TAvailableClassList FAvailableClasses;
  TClassDeclarationList& FClasses;
  std::vector<TEntryFile*> FFiles;  // entry 0 is the formula's own file when given, which stays open
  bool FOwnsFirstFile = true;
  IParserListener* FListener;
  std::vector<std::string> FSearchPaths;
};

// Where Import looks for Name in the search folder Folder and its subfolders: never through a linked folder,
// neither in Name nor in the walk; a missing name is looked up once more ignoring case. Empty when not found or
// when Name could leave the folder.
std::string FindImportFile(const std::string& folder, const std::string& name);

}  // namespace zt
