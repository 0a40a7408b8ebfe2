/*
 * Finds class entries for the compiler and keeps their parsed declarations for reuse.
 * RetrieveClass is the main path: it hands out a cached declaration that matches, or locates the
 * entry, opens its code and lets a declaration from the installed factory parse it. That parse
 * comes back into the cache to enter the new declaration through Add, so the lock has to be
 * re-entrant. References are dropped through Release, which frees a declaration at zero, while
 * BeginReload and EndReload hold the lock across calls. The built-in classes sit in a separate
 * list.
 */
#include "formula/language/ClassCache.h"

#include <algorithm>
#include <utility>

#include "formula/language/ClassCompiler.h"
#include "formula/entries/EntryFiles.h"
#include "formula/EntryStream.h"
#include "formula/parameters/ParamInfo.h"
#include "formula/parameters/Params.h"
#include "formula/language/SystemClass.h"
#include "foundation/ScopeExit.h"

namespace zt {

namespace {

// "Object" comes first: the root class is the base of every class entry that names none.
std::vector<std::unique_ptr<TClassDeclaration>>& SystemClassList() {
  // The initializer runs on first use, so the root class is at index 0 before RegisterSystemClass
  // can append anything. DefaultSystemClass relies on that position.
  static std::vector<std::unique_ptr<TClassDeclaration>> classes = [] {
    std::vector<std::unique_ptr<TClassDeclaration>> list;
    list.push_back(std::make_unique<TSystemObjectClass>());
    return list;
  }();
  return classes;
}

// Class entries become class compilers unless the back end installs its own kind.
TClassDeclarationFactory& DeclarationFactory() {
  static TClassDeclarationFactory factory = [] { return std::make_unique<TClassCompiler>(); };
  return factory;
}

// Warnings of a class file name that file when the parser gives none.
class TParserForwarder : public IParserListener {
 public:
  TParserForwarder(IParserListener* listener, std::string warningFileName)
      : FListener(listener), FWarningFileName(std::move(warningFileName)) {}
  // The forwarder lives on the stack of RetrieveClass, so it counts no references and must not be
  // kept beyond the parse.
  std::int32_t AddRef() override { return -1; }
  std::int32_t Release() override { return -1; }
  void AdjustEntryFile(std::string& fileName) override {
    if (FListener != nullptr) FListener->AdjustEntryFile(fileName);
  }
  void ReportWarning(TCompileWarning code, TCodePosition position, const std::string& fileName) override {
    if (FListener != nullptr) FListener->ReportWarning(code, position, fileName.empty() ? FWarningFileName : fileName);
  }

 private:
  IParserListener* FListener;
  std::string FWarningFileName;
};

// The entry of a class: Index when it names it, else a search by name and kind; nil when there is none.
TEntryData* FindClassEntry(TEntryFile& entryFile, const std::string& upperId, int index) {
  // The index is only a hint: one that is out of range, or that points to another entry or kind,
  // falls through to the search. UpperId must already be in upper case, since the entry's
  // identifier is converted before the comparison.
  if (index >= 0 && index < entryFile.Count()) {
    TEntryData& entry = entryFile.GetEntryData(index);
    if (UpperCaseIdentifier(entry.Identifier()) == upperId && entry.Kind() == TEntryKind::ekClass) return &entry;
  }
  const int found = entryFile.FindEntry(upperId, TEntryKind::ekClass);
  return found == -1 ? nullptr : &entryFile.GetEntryData(found);
}

void MarkParamClassesOutOfDate(TParamList& params) {
  for (int i = 0; i < params.Count(); ++i) {
    auto* classParam = dynamic_cast<TClassParam*>(&params.GetParam(i));
    if (classParam == nullptr) continue;
    if (auto* decl = dynamic_cast<TClassDeclaration*>(classParam->Value().ClassDecl())) decl->MarkOutOfDate();
    // A class parameter's value has parameters of its own, which may name further classes. The
    // descent happens even when no declaration was found to mark.
    MarkParamClassesOutOfDate(classParam->Params());
  }
}

}  // namespace

TClassCompilerCache::~TClassCompilerCache() = default;

void TClassCompilerCache::Add(TClassDeclaration* decl) {
  std::lock_guard guard(FLock);
  // The cache becomes an owner here. During a parse RetrieveClass still holds the same object in a
  // unique_ptr, and has to give up one of the two owners afterwards.
  if (!Contains(decl)) FCache.emplace_back(decl);
}

int TClassCompilerCache::RetrieveClass(TClassDeclarationList& list, TEntryFile& entryFile,
                                       const std::string& upperId, IClassRequester* requester,
                                       IParserListener* listener, int index) {
  std::lock_guard guard(FLock);
  for (const auto& cached : FCache) {
    if (cached->Matches(entryFile, upperId)) return list.Add(cached.get());
  }
  std::unique_ptr<TEntryStream> code;
  {
    // The file is locked only while the entry is found and its stream created, not during the
    // parse. The order is cache lock first, then file lock.
    TLockGuard fileLock(entryFile);
    TEntryData* entry = FindClassEntry(entryFile, upperId, index);
    if (entry == nullptr) return -1;
    code = TEntryStream::Create(*entry);
  }
  // Whatever lies at or beyond this index was added by the parse below. With 3 declarations
  // cached, the new class goes to index 3 and a class it pulls in to index 4; a failure moves both
  // out and cuts the cache back to 3.
  const std::size_t cachedBefore = FCache.size();
  std::unique_ptr<TClassDeclaration> fresh = DeclarationFactory()();
  TParserForwarder forwarder(listener, entryFile.FileName());
  // Nothing of a failed parse stays: the declarations it added leave the cache and go.
  TScopeExit discard([&] {
    std::vector<std::unique_ptr<TClassDeclaration>> failed(std::make_move_iterator(FCache.begin() + cachedBefore),
                                                           std::make_move_iterator(FCache.end()));
    FCache.resize(cachedBefore);
    for (auto& decl : failed) {
      if (decl.get() == fresh.get()) {
        decl.release();  // Fresh owns it
        continue;
      }
      // The parameters of all failed declarations are cleared before the first of these
      // declarations is destroyed, which happens when the vector goes at the end of this block.
      decl->Params().Clear();
    }
    fresh->Params().Clear();
  });
  try {
    fresh->Parse(entryFile, *code, requester, &forwarder);
  } catch (ECompileError& e) {
    e.SupplyFileName(entryFile.FileName());
    throw;
  }
  discard.Release();
  TClassDeclaration* parsed = fresh.get();
  // TClassDeclaration::Parse has normally added the declaration already, so the second owner must
  // let go. One whose Parse override did not enter the cache is added now.
  if (Contains(parsed)) {
    fresh.release();  // the cache owns it now
  } else {
    FCache.push_back(std::move(fresh));
  }
  return list.Add(parsed);
}

std::int32_t TClassCompilerCache::Release(TClassDeclaration& decl) {
  // Declared outside the locked block so that the declaration outlives the guard. The count is
  // kept in a local because decl may be gone by the time the caller sees the result.
  std::unique_ptr<TClassDeclaration> freed;
  std::int32_t count;
  {
    std::lock_guard guard(FLock);
    count = --decl.FRefCount;
    if (count == 0) {
      const auto it = std::find_if(FCache.begin(), FCache.end(), [&](const auto& c) { return c.get() == &decl; });
      // A declaration the cache does not hold, such as a built-in class, is left alone even when
      // its count reaches zero.
      if (it != FCache.end()) {
        freed = std::move(*it);
        FCache.erase(it);
      }
    }
  }
  return count;  // Freed goes here, after the lock
}

void TClassCompilerCache::ReleaseList(TClassDeclarationList& list) {
  std::lock_guard guard(FLock);
  // Each Release takes the lock again and may free its declaration, so the list's entries may
  // dangle afterwards and the caller has to clear it.
  for (int i = 0; i < list.Count(); ++i) list.GetClass(i).Release();
}

void TClassCompilerCache::BeginReload(TClassDeclarationList& classList, TParamList* params) {
  // No guard is used because the lock must outlast this call. EndReload has to follow on the same
  // thread, or other threads stay blocked. Marked declarations remain in the cache for their
  // current users, but RetrieveClass no longer matches them and parses the entry anew.
  FLock.lock();
  for (int i = 0; i < classList.Count(); ++i) classList.GetClass(i).MarkOutOfDate();
  if (params != nullptr) MarkParamClassesOutOfDate(*params);
}

void TClassCompilerCache::EndReload() { FLock.unlock(); }

int TClassCompilerCache::Count() {
  std::lock_guard guard(FLock);
  return static_cast<int>(FCache.size());
}

bool TClassCompilerCache::Contains(const TClassDeclaration* decl) {
  std::lock_guard guard(FLock);
  return std::any_of(FCache.begin(), FCache.end(), [&](const auto& c) { return c.get() == decl; });
}

TClassCompilerCache& ClassCompilerCache() {
  static TClassCompilerCache cache;
  return cache;
}

void RegisterSystemClass(std::unique_ptr<TClassDeclaration> decl) { SystemClassList().push_back(std::move(decl)); }

TClassDeclaration* DefaultSystemClass() {
  return SystemClassList().empty() ? nullptr : SystemClassList().front().get();
}

const std::vector<std::unique_ptr<TClassDeclaration>>& SystemClasses() { return SystemClassList(); }

TClassDeclarationFactory SetClassDeclarationClass(TClassDeclarationFactory factory) {
  // The previous factory is handed back so that a caller can put it back later.
  return std::exchange(DeclarationFactory(), std::move(factory));
}

}  // namespace zt
