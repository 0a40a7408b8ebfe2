/*
 * Turns class names into declarations for one compilation and finds the files that imports name.
 * Adding a file only records its class entries as candidates; FindClass looks among the classes in
 * use first and then has the class cache bring a candidate into the shared list, whose indices the
 * compilation uses. Import feeds further files in, through the listener's mapping or a walk over
 * the search folders. The built-in classes must stay at the front of the list, because
 * CopyAncestorClasses counts on their number.
 */
#include "formula/language/ClassResolver.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "formula/language/ClassCache.h"
#include "formula/entries/EntryNames.h"
#include "formula/entries/FileManager.h"
#include "formula/entries/FileStamp.h"
#include "foundation/settings/ConfigManager.h"

namespace zt {

namespace {

// Import searches no deeper below a search folder.
constexpr int kMaxImportDepth = 32;

// lstat looks at the link itself, so a link to a folder gives false, as does a path that cannot be
// read.
bool IsRealFolder(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Every folder Name passes through below Folder is a real folder, not a link.
bool PassesNoLink(const std::string& folder, const std::string& name) {
  std::string path = folder;
  // Tests only the parts that end in a slash: for "a/b/c" the folders a and a/b, not c. A name
  // without a slash passes at once.
  for (std::size_t start = 0, slash; (slash = name.find('/', start)) != std::string::npos; start = slash + 1) {
    path = JoinFolderAndName(path, name.substr(start, slash - start));
    if (!IsRealFolder(path)) return false;
  }
  return true;
}

std::string FindInFolder(const std::string& folder, const std::string& name) {
  std::string candidate = JoinFolderAndName(folder, name);
  // The exact spelling wins; the search ignoring case runs only when it names no regular file.
  if (!IsRegularFile(candidate)) candidate = ResolveFileNameCase(candidate);
  // The path may have been respelled, so it must still begin with folder. The rest starts after
  // the separator: with "/lib" (4 characters) and "/lib/a/b", substr(5) gives "a/b". std::min
  // keeps substr from throwing when the path is no longer than the folder.
  if (IsRegularFile(candidate) && candidate.compare(0, folder.size(), folder) == 0 &&
      PassesNoLink(folder, candidate.substr(std::min(candidate.size(), folder.size() + 1)))) {
    return candidate;
  }
  return {};
}

// Searches a folder before its subfolders, and one subfolder to the bottom before the next, so a
// hit in a/x comes before one in b. The start folder has depth 0; folders at depth 32 are still
// searched, but not entered further.
std::string FindInTree(const std::string& folder, const std::string& name, int depth) {
  std::string found = FindInFolder(folder, name);
  if (!found.empty() || depth >= kMaxImportDepth) return found;
  std::vector<std::string> subFolders;
  std::error_code error;
  // With the error code, a folder that cannot be opened yields no items instead of an exception.
  for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
    std::error_code statusError;
    // symlink_status does not follow links, so linked folders are left out and a link to a parent
    // cannot make the walk circle.
    if (item.symlink_status(statusError).type() == std::filesystem::file_type::directory) {
      subFolders.push_back(item.path().string());
    }
  }
  // Directory order is unspecified; sorting makes the choice repeatable when several subfolders
  // hold the name.
  std::sort(subFolders.begin(), subFolders.end());
  for (const std::string& sub : subFolders) {
    found = FindInTree(sub, name, depth + 1);
    if (!found.empty()) return found;
  }
  return {};
}

}  // namespace

std::string FindImportFile(const std::string& folder, const std::string& name) {
  std::string relative = name;
  std::replace(relative.begin(), relative.end(), '\\', '/');
  // Tested after the backslashes were replaced, so "..\x" is judged as "../x".
  if (relative.empty() || !IsRelativeEntryPath(relative) || ClimbsOutOfFolder(relative)) return {};
  // Trailing slashes go because FindInFolder skips exactly one separator behind the folder's
  // length.
  std::string root = folder;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return FindInTree(root, relative, 0);
}

// ---- TAvailableClassInfo ----

int TAvailableClassInfo::RetrieveClass(TClassDeclarationList& list, IClassRequester* requester,
                                       IParserListener* listener) {
  return ClassCompilerCache().RetrieveClass(list, FEntryFile, FUpperId, requester, listener, FIndex);
}

// ---- TClassResolver ----

TClassResolver::TClassResolver(TClassDeclarationList& classes, TEntryFile* formulaFile, IParserListener* listener)
    : FClasses(classes), FListener(listener) {
  // Without a configuration manager the search paths stay empty until SetSearchPaths fills them.
  if (TConfigManager* config = ConfigManager()) FSearchPaths = config->Folder().FormulaSearchPaths();
  for (const auto& systemClass : SystemClasses()) FClasses.Add(systemClass.get());
  if (formulaFile != nullptr) {
    FOwnsFirstFile = false;
    AddFile(*formulaFile);
  }
}

// Virtual files are not counted by the file manager, so they are not released either.
TClassResolver::~TClassResolver() {
  for (std::size_t i = FOwnsFirstFile ? 0 : 1; i < FFiles.size(); ++i) {
    if (!TFileManager::IsVirtualFile(FFiles[i]->FileName())) FFiles[i]->Release();
  }
}

void TClassResolver::Import(const std::string& fileName, TCodePosition position) {
  std::string adjusted = fileName;
  if (FListener != nullptr) FListener->AdjustEntryFile(adjusted);
  if (TFileManager::IsVirtualFile(adjusted)) {
    AddFileByName(adjusted);
    return;
  }
  // The folders are tried in their listed order and the first hit ends the search, so an earlier
  // folder hides a file of the same name in a later one.
  for (const std::string& folder : FSearchPaths) {
    const std::string found = FindImportFile(folder, fileName);
    if (!found.empty()) {
      AddFileByName(found);
      return;
    }
  }
  throw ECompileError(TCompileError::ceImportFileNotFound, position);
}

int TClassResolver::FindClass(const std::string& identifier, IClassRequester* requester) {
  const int used = FClasses.IndexOf(identifier);
  if (used != -1) return used;
  // Candidates are keyed in upper case, so the spelling of identifier does not matter here.
  const int available = FAvailableClasses.Find(UpperCaseIdentifier(identifier));
  if (available == -1) return -1;
  return FAvailableClasses.Item(available).RetrieveClass(FClasses, requester, FListener);
}

int TClassResolver::LookupClassIndex(const std::string& identifier, TCodePosition position,
                                     IClassRequester* requester) {
  const int index = FindClass(identifier, requester);
  if (index == -1) throw ECompileError(TCompileError::ceClassNotDeclared, position);
  return index;
}

TClassDeclaration* TClassResolver::LookupClass(const std::string& identifier, TCodePosition position,
                                               IClassRequester* requester) {
  return &FClasses.GetClass(LookupClassIndex(identifier, position, requester));
}

int TClassResolver::IndexOfClass(TClassDeclaration* decl) {
  const int index = FClasses.IndexOf(decl);
  return index != -1 ? index : FClasses.Add(decl);
}

void TClassResolver::ResolveFieldClassRef(TVariableStorage& field) {
  // A class already set is kept, so resolving a field twice does no second lookup.
  if (field.VariableType() == tyObject && field.VariableClass() == nullptr) {
    field.SetVariableClass(LookupClass(field.VariableClassIdentifier(), field.Position(), nullptr));
  }
}

void TClassResolver::ResolveFunctionClassRefs(TFunctionDeclaration& decl) {
  if (decl.ReturnType() == tyObject && decl.ReturnClass() == nullptr) {
    decl.SetReturnClass(LookupClass(decl.ReturnClassIdentifier(), decl.Position(), nullptr));
  }
  // Covers the first ArgumentCount variables, not the ones after them.
  for (std::int32_t i = 0; i < decl.ArgumentCount(); ++i) ResolveFieldClassRef(decl.Variables().GetVariable(i));
}

// Replaces the list, so it must run before other classes join it: the entry right after the
// built-in ones is taken for the base. With 3 built-in classes, {s0, s1, s2, Base} and the
// ancestor list {s0, s1, s2, Root} give {s0, s1, s2, Root, Base}; Root keeps index 3.
void TClassResolver::CopyAncestorClasses(TClassDeclarationList& ancestorClasses) {
  const int systemCount = static_cast<int>(SystemClasses().size());
  if (ancestorClasses.Count() <= systemCount || FClasses.Count() <= systemCount) return;
  // A copy of the name, as it is needed after Clear has emptied the list.
  const std::string base = FClasses.GetClass(systemCount).Identifier();
  FClasses.Clear();
  for (int i = 0; i < ancestorClasses.Count(); ++i) FClasses.Add(&ancestorClasses.GetClass(i));
  // Brings the base back behind the copied classes, unless the copied list already holds it.
  FindClass(base, nullptr);
}

void TClassResolver::AddFile(TEntryFile& entryFile) {
  FFiles.push_back(&entryFile);
  // Held while the entries are read, so that their positions, stored with each candidate, belong
  // to one state of the file.
  TLockGuard guard(entryFile);
  for (int i = 0; i < entryFile.Count(); ++i) {
    TEntryData& entry = entryFile.GetEntryData(i);
    if (entry.Kind() == TEntryKind::ekClass) {
      FAvailableClasses.Add(std::make_unique<TAvailableClassInfo>(entryFile, i, UpperCaseIdentifier(entry.Identifier())));
    }
  }
}

void TClassResolver::AddFileByName(const std::string& fileName) {
  AddFile(FileManager().OpenEntryFile(fileName, TEntryFileMode::efOpenExisting));
}

}  // namespace zt
