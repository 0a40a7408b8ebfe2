#pragma once
// Class declarations of the formula language and the lists of classes a compilation uses. A parsed class
// declaration is shared by every compilation and class parameter that uses it: it counts its references
// atomically and is freed through the class cache when the last one goes (ClassCache.h). Built-in classes have
// no file and are never freed that way. A declaration is up to date while its file and the files of the classes
// it uses are unchanged; once out of date it is never matched again.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "formula/language/ClassDeclaration.h"
#include "formula/entries/FileStamp.h"
#include "formula/language/Functions.h"
#include "formula/language/Variables.h"
#include "foundation/HashedObjectList.h"
#include "foundation/Interface.h"

namespace zt {

class TClassDeclaration;
class TClassDeclarationList;
class TEntryFile;
class TEntryStream;

// The run-time identity of a class, put into its method table.
class IClassId : public virtual IInterface {
 public:
  virtual std::string Identifier() const = 0;

 protected:
  ~IClassId() = default;
};

// Whoever looks a class up may ask to hear of the declaration as soon as it exists, before its body is parsed.
class IClassRequester : public virtual IInterface {
 public:
  virtual void SetRequestedClass(TClassDeclaration* classDecl) = 0;

 protected:
  ~IClassRequester() = default;
};

enum TClassDeclarationStateFlag : std::uint8_t { cdsCheckingUpToDate, cdsOutOfDate };
using TClassDeclarationState = TFlagSet<TClassDeclarationStateFlag>;

class TClassDeclaration : public TAbstractClassDeclaration {
 public:
  ~TClassDeclaration() override;

  // References: AddRef counts one; Release drops one through the class cache, which frees the declaration with
  // its last reference.
  std::int32_t AddRef() override;
  std::int32_t Release() override;
  std::int32_t RefCount() const { return FRefCount.load(); }

  std::string FileName() const override { return FFileName; }
  std::string Identifier() const override { return FIdentifier; }
  // This class or one of its ancestors.
  bool InheritsFrom(TAbstractClassDeclaration* classDecl) override;

  virtual TClassDeclaration* Ancestor() = 0;
  // The classes this class uses.
  virtual TClassDeclarationList& ClassList() = 0;
  virtual TVariableList& Fields() = 0;
  virtual TFunctionList& Functions() = 0;
  // Reads the class entry Code of EntryFile. Here: takes the file's name and age and the entry's name, enters the
  // cache and tells Requester; the class compiler then parses the body.
  virtual void Parse(TEntryFile& entryFile, TEntryStream& code, IClassRequester* requester,
                     IParserListener* listener);
  virtual void ResolveFieldClassRef(TVariableStorage& field) = 0;
  virtual void ResolveFunctionClassRefs(TFunctionDeclaration& decl) = 0;

  // The identity object and the implicit constructor and destructor.
  void InitDeclaration(const std::string& identifier);
  // False for a built-in class; else whether the file's age differs or the class was marked out of date.
  bool HasFileChanged();
  // A built-in class has no file.
  bool IsSystemClass() const { return FileName().empty(); }
  void MarkOutOfDate();
  // Unchanged, and so are the classes it uses (classes that use each other count as unchanged).
  bool IsUpToDate();
  // The same file and identifier ignoring case, and up to date.
  bool Matches(TEntryFile& entryFile, const std::string& identifier);

  IClassId* ClassId() const { return FClassId.get(); }
  TClassDeclarationState State() const { return FState; }

 protected:
  TClassDeclaration() = default;
  // Drops one reference without freeing: for classes that free themselves in their own Release.
  std::int32_t DropReference() { return --FRefCount; }
  // For built-in classes and doubles: a file name without parsing.
  void SetFileName(const std::string& fileName, const TFileStamp& fileAge) {
    FFileName = fileName;
    FCurFileAge = fileAge;
  }

 private:
  friend class TClassCompilerCache;

  // What one IsUpToDate has found so far.
  struct TUpToDateCheck;
  bool IsUpToDate(TUpToDateCheck& check);

  TInterfacePtr<IClassId> FClassId;
  TFileStamp FCurFileAge;
  std::string FFileName;
  std::string FIdentifier;
  std::atomic<std::int32_t> FRefCount{0};
  TClassDeclarationState FState;
};

// The classes of one compilation; does not own them.
class TClassDeclarationList {
 public:
  TClassDeclarationList() = default;
  TClassDeclarationList(const TClassDeclarationList&) = delete;
  TClassDeclarationList& operator=(const TClassDeclarationList&) = delete;
  virtual ~TClassDeclarationList() = default;

  virtual int Add(TClassDeclaration* decl);
  // Ignoring case; nil or -1 when absent.
  TClassDeclaration* Find(const std::string& identifier) const;
  int IndexOf(const std::string& identifier) const;
  int IndexOf(const TClassDeclaration* decl) const;
  TClassDeclaration& GetClass(int index) const { return FList.Item(index); }
  int Count() const { return FList.Count(); }
  virtual void Clear() { FList.Clear(); }
  bool HasFileChanged() const;
  void WriteEmbeddedEntries(TEmbeddedEntryWriter& writer) const;

 private:
  class THashedClassList : public THashedObjectRefList<TClassDeclaration> {
   protected:
    std::string GetKey(const TClassDeclaration& item) const override;
  };

  THashedClassList FList;
};

// A list that holds a reference to each of its classes, and to the classes they use.
class TMasterClassDeclarationList : public TClassDeclarationList {
 public:
  ~TMasterClassDeclarationList() override;
  // An unlisted class is counted and appended, then every class it uses the same way.
  int Add(TClassDeclaration* decl) override;
  // Releases every class.
  void Clear() override;
};

}  // namespace zt
