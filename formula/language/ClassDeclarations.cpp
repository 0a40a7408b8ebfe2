/*
 * Implements the shared class declarations, their check against the files on disk, and the lists
 * that compilations keep of them. Parse fills in the identity of a declaration and enters it into
 * the cache, whose lookups then call Matches. That leads to IsUpToDate, which walks the used
 * classes and records a negative answer in the state for good. A master list keeps its classes
 * alive by holding one reference to each, and gives them back through the cache in Clear.
 */
#include "formula/language/ClassDeclarations.h"

#include <unordered_map>
#include <unordered_set>

#include "formula/language/ClassCache.h"
#include "formula/entries/EntryFiles.h"
#include "formula/entries/EntryNames.h"
#include "formula/EntryStream.h"

namespace zt {

namespace {

class TClassId : public TInterfacedObject, public IClassId {
 public:
  explicit TClassId(std::string identifier) : FIdentifier(std::move(identifier)) {}
  std::string Identifier() const override { return FIdentifier; }

 private:
  std::string FIdentifier;
};

}  // namespace

// ---- TClassDeclaration ----

TClassDeclaration::~TClassDeclaration() = default;

std::int32_t TClassDeclaration::AddRef() { return ++FRefCount; }

// This may destroy the object, so a caller must not touch the declaration afterwards unless it
// holds another reference.
std::int32_t TClassDeclaration::Release() { return ClassCompilerCache().Release(*this); }

bool TClassDeclaration::InheritsFrom(TAbstractClassDeclaration* classDecl) {
  for (TClassDeclaration* c = this; c != nullptr; c = c->Ancestor()) {
    // The comparison is by address. A null argument gives false, because the loop ends before a
    // null ancestor is compared.
    if (c == classDecl) return true;
  }
  return false;
}

void TClassDeclaration::Parse(TEntryFile& entryFile, TEntryStream& code, IClassRequester* requester,
                              IParserListener*) {
  FFileName = entryFile.FileName();
  FCurFileAge = GetFileStamp(FFileName);
  InitDeclaration(code.Entry());
  // Name, stamp and identifier must be set before this, since cache lookups compare them from now
  // on. The requester hears of the class only once the cache holds it.
  ClassCompilerCache().Add(this);
  if (requester != nullptr) requester->SetRequestedClass(this);
}

void TClassDeclaration::InitDeclaration(const std::string& identifier) {
  FIdentifier = identifier;
  FClassId = MakeInterfaced<TClassId>(identifier);
  // Both implicit functions have an empty name and are told apart by their flags. Functions() must
  // already work here, so a derived class has to set up its function list before Parse.
  auto constructor = std::make_unique<TFunctionDeclaration>("", TCodePosition{}, this);
  constructor->SetFlags({ffConstructor});
  constructor->EndDeclaration();
  Functions().Add(std::move(constructor));
  auto destructor = std::make_unique<TFunctionDeclaration>("", TCodePosition{}, tyUnknown);
  destructor->SetFlags({ffDestructor});
  destructor->EndDeclaration();
  Functions().Add(std::move(destructor));
}

bool TClassDeclaration::HasFileChanged() {
  if (IsSystemClass()) return false;
  // Looks at this class's own file only and leaves the state unchanged, unlike IsUpToDate.
  return FState.Contains(cdsOutOfDate) || !(GetFileStamp(FFileName) == FCurFileAge);
}

void TClassDeclaration::MarkOutOfDate() {
  if (!IsSystemClass()) FState = {cdsOutOfDate};
}

// The classes one check has visited and the stamps of the files it has read: a class reached again (classes list
// every class they use, so a chain of ancestors reaches each one along many paths) keeps the answer it was given,
// and a file that holds many classes is read once.
struct TClassDeclaration::TUpToDateCheck {
  std::unordered_set<const TClassDeclaration*> Visited;
  std::unordered_map<std::string, TFileStamp> Stamps;
};

bool TClassDeclaration::IsUpToDate() {
  TUpToDateCheck check;
  return IsUpToDate(check);
}

bool TClassDeclaration::IsUpToDate(TUpToDateCheck& check) {
  // A class already out of date, built in, being checked or visited is not examined again; only
  // the out-of-date flag decides its answer. If A uses B and B uses A, checking A reaches B, which
  // asks A again and gets true, so the walk ends and the file stamps decide.
  if (FState.Contains(cdsOutOfDate) || IsSystemClass() || FState.Contains(cdsCheckingUpToDate) ||
      !check.Visited.insert(this).second) {
    return !FState.Contains(cdsOutOfDate);
  }
  FState.Include(cdsCheckingUpToDate);
  const auto [stamp, unread] = check.Stamps.try_emplace(FFileName);
  if (unread) stamp->second = GetFileStamp(FFileName);
  // The class's own file is compared first, and the loop stops at the first used class that is out
  // of date.
  bool upToDate = stamp->second == FCurFileAge;
  TClassDeclarationList& used = ClassList();
  for (int i = 0; upToDate && i < used.Count(); ++i) upToDate = used.GetClass(i).IsUpToDate(check);
  // Nothing removes this flag again, so a file that gets its old stamp back does not revive the
  // declaration.
  if (!upToDate) FState.Include(cdsOutOfDate);
  FState.Exclude(cdsCheckingUpToDate);
  return upToDate;
}

bool TClassDeclaration::Matches(TEntryFile& entryFile, const std::string& identifier) {
  // The name comparisons come first because IsUpToDate may read file stamps and mark classes out
  // of date.
  return SameTextAscii(FFileName, entryFile.FileName()) && SameTextAscii(FIdentifier, identifier) && IsUpToDate();
}

// ---- TClassDeclarationList ----

std::string TClassDeclarationList::THashedClassList::GetKey(const TClassDeclaration& item) const {
  // Keys are in upper case, and IndexOf converts its argument the same way; the two must stay in
  // step for lookups to ignore case.
  return UpperCaseIdentifier(item.Identifier());
}

int TClassDeclarationList::Add(TClassDeclaration* decl) { return FList.Add(decl); }

TClassDeclaration* TClassDeclarationList::Find(const std::string& identifier) const {
  const int index = IndexOf(identifier);
  return index == -1 ? nullptr : &FList.Item(index);
}

int TClassDeclarationList::IndexOf(const std::string& identifier) const {
  return FList.Find(UpperCaseIdentifier(identifier));
}

int TClassDeclarationList::IndexOf(const TClassDeclaration* decl) const {
  for (int i = 0; i < FList.Count(); ++i) {
    // Compares addresses, since an outdated declaration and its fresh parse can share an
    // identifier.
    if (&FList.Item(i) == decl) return i;
  }
  return -1;
}

bool TClassDeclarationList::HasFileChanged() const {
  for (int i = 0; i < FList.Count(); ++i) {
    if (FList.Item(i).HasFileChanged()) return true;
  }
  return false;
}

void TClassDeclarationList::WriteEmbeddedEntries(TEmbeddedEntryWriter& writer) const {
  for (int i = 0; i < FList.Count(); ++i) FList.Item(i).WriteEmbeddedEntry(writer);
}

// ---- TMasterClassDeclarationList ----

TMasterClassDeclarationList::~TMasterClassDeclarationList() { TMasterClassDeclarationList::Clear(); }

int TMasterClassDeclarationList::Add(TClassDeclaration* decl) {
  // This test also ends the recursion. If A and B use each other, A is listed at 0 and B at 1; B's
  // call for A then returns 0 without counting a second reference, which Clear would not give
  // back.
  const int listed = IndexOf(decl);
  if (listed != -1) return listed;
  decl->AddRef();
  const int index = TClassDeclarationList::Add(decl);
  TClassDeclarationList& used = decl->ClassList();
  for (int i = 0; i < used.Count(); ++i) Add(&used.GetClass(i));
  return index;
}

void TMasterClassDeclarationList::Clear() {
  // Releasing needs the list intact, so it comes before the base Clear. In between, entries may
  // refer to freed declarations and must not be read.
  ClassCompilerCache().ReleaseList(*this);
  TClassDeclarationList::Clear();
}

}  // namespace zt
