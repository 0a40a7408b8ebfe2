#pragma once
// The class cache: one parsed declaration of each class entry, shared by every compilation on any thread as long
// as its file and the classes it uses are unchanged. Every search, insertion, removal and reload runs under the
// cache's re-entrant lock, and a class entry is parsed while it is held, so no class is ever parsed twice at once.
// The cache owns the parsed declarations; a declaration is freed with its last reference (Release), or at once
// when its parse failed.
//
// Built-in classes live in the system class list from start-up to shutdown; the first one registered is the
// implicit base of a class entry without a base.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "formula/language/ClassDeclarations.h"

namespace zt {

class TEntryFile;
class TParamList;

// Makes the declarations of parsed class entries: class compilers (ClassCompiler.h) unless another maker is
// installed.
using TClassDeclarationFactory = std::function<std::unique_ptr<TClassDeclaration>()>;

class TClassCompilerCache {
 public:
  TClassCompilerCache() = default;
  TClassCompilerCache(const TClassCompilerCache&) = delete;
  TClassCompilerCache& operator=(const TClassCompilerCache&) = delete;
  ~TClassCompilerCache();

  // Takes a declaration being parsed into the cache (once).
  void Add(TClassDeclaration* decl);
  // The class entry UpperId of EntryFile in List: a cached declaration that matches, else a fresh parse (Index,
  // when it names that class entry, saves the search). -1 when the file has no such class entry. A failing
  // parse leaves nothing in the cache, also of the classes it pulled in, and passes its error on.
  int RetrieveClass(TClassDeclarationList& list, TEntryFile& entryFile, const std::string& upperId,
                    IClassRequester* requester, IParserListener* listener, int index);
  // Drops one reference; the last one frees the declaration. Returns the new count.
  std::int32_t Release(TClassDeclaration& decl);
  void ReleaseList(TClassDeclarationList& list);
  // Brackets a reload: the cache stays locked until EndReload; the listed classes, and the classes of the
  // class parameters' values (nested ones too), are marked out of date.
  void BeginReload(TClassDeclarationList& classList, TParamList* params);
  void EndReload();

  // How many declarations the cache holds.
  int Count();
  bool Contains(const TClassDeclaration* decl);

 private:
  std::recursive_mutex FLock;
  std::vector<std::unique_ptr<TClassDeclaration>> FCache;
};

TClassCompilerCache& ClassCompilerCache();

// The built-in classes.
void RegisterSystemClass(std::unique_ptr<TClassDeclaration> decl);
TClassDeclaration* DefaultSystemClass();
const std::vector<std::unique_ptr<TClassDeclaration>>& SystemClasses();
// Installs the maker of parsed class declarations; returns the previous one.
TClassDeclarationFactory SetClassDeclarationClass(TClassDeclarationFactory factory);

}  // namespace zt
