#pragma once
// The entry-file model: the entries of one storage (a file, a stream, a text or a file of a network job) as a
// collection of TEntryData records whose bodies load on first use. A collection rescans its storage when it
// changed; every rescan replaces all TEntryData objects, so a caller that keeps one holds the collection lock.
// Identifiers and options are UTF-8; bodies are the stored bytes (Windows-1252), decompressed.
//
// Thread rules: every collection has its own recursive lock; finding, indexing, reloading, loading bodies and
// writing take it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formula/language/CompilerTypes.h"
#include "foundation/threads/LockedObject.h"
#include "foundation/streams/Stream.h"
#include "formula/entries/EntryError.h"
#include "formula/entries/EntryScanner.h"
#include "formula/entries/FileStamp.h"
#include "formula/entries/FormulaRatings.h"
#include "platform/FileLock.h"

namespace zt {

class TEntryCollection;

// Options of a scan: with elLoadContents every body is loaded while scanning, otherwise on first use.
using TEntryLoadOptions = std::uint8_t;
inline constexpr TEntryLoadOptions elLoadContents = 1;

// How a collection opens its storage.
enum class TStorageMode : std::uint8_t {
  smRead,       // read
  smAppend,     // read and write, creating the storage when needed
  smReadWrite,  // read and write
};

enum class TEntryFileMode : std::uint8_t { efOpenExisting, efCanCreate };

// How an appended entry's body is stored, and how a copied one is (ecKeepCompression: as its source is).
enum class TEntrySaveCompression : std::uint8_t { ecUncompressed, ecCompressed };
enum class TEntryCopyCompression : std::uint8_t { ecUncompressed, ecCompressed, ecKeepCompression };

// One entry of a collection: where it lies in the storage, and its body and summaries once asked for. The
// members are defined in EntryFiles.cpp, the summaries (Title .. UsesFormulaEntry) in EntrySummary.cpp.
class TEntryData : public TObject {
 public:
  TEntryData(TEntryCollection& collection, std::int32_t index, const TScannedEntry& scanned);

  std::int64_t CollectionOffset() const { return FCollectionOffset; }
  std::int64_t CollectionSize() const { return FCollectionSize; }
  // Whether the body is stored compressed; known once the body was loaded.
  bool Compressed();
  // The body (loaded on first use, under the collection's lock). A storage that changed since the scan that made
  // this object raises EEntryError (the next Reload rescans it) instead of giving other bytes.
  const std::string& Contents();
  const std::string& Identifier() const { return FIdentifier; }
  std::int64_t IdentifierOffset() const { return FIdentifierOffset; }
  std::int32_t Index() const { return FIndex; }
  TEntryKind Kind() const { return FKind; }
  std::int32_t Length();
  const std::string& Option() const { return FOption; }
  TCodePosition Position() const { return FPosition; }
  TEntryCollection& Collection() const { return FCollection; }

  bool IsComment() const;

  // Summaries from a quick scan of the body, each computed once (EntrySummary.cpp).
  const std::string& Title();
  bool HasTitle();
  const std::string& Author();
  // 0 when the entry names no date.
  double Created();
  TFormulaRating Rating();
  const std::string& Comments();
  bool UsesFormulaFile(std::string_view fileName);
  bool UsesFormulaEntry(std::string_view entry);
  // Frees the loaded body; it is loaded again on next use.
  void ReleaseContents() { FContents.reset(); }

 private:
  friend class TEntryCollection;
  void SetContents(std::string contents, bool compressed);

  std::string FAuthor;
  bool FAuthorValid = false;
  TEntryCollection& FCollection;
  std::int64_t FCollectionOffset;
  std::int64_t FCollectionSize;
  std::string FComments;
  bool FCommentsValid = false;
  bool FCompressed = false;
  std::optional<std::string> FContents;
  double FCreated = 0;
  bool FHasTitle = false;
  std::string FIdentifier;
  std::int64_t FIdentifierOffset;
  std::int32_t FIndex;
  TEntryKind FKind;
  std::string FOption;
  TCodePosition FPosition;
  TFormulaRating FRating = TFormulaRating::frUnrated;
  bool FRatingValid = false;
  std::string FTitle;
};

// The entries of one storage. The members are defined in EntryFiles.cpp, the write operations (SaveEntry ..
// UniqueIdentifier, ReplaceStorage) in EntryWriter.cpp.
class TEntryCollection : public TLockedObject {
 public:
  ~TEntryCollection() override;

  virtual void BeginWrite();
  // Whether the storage changed since the last call.
  virtual bool HasChanged() = 0;
  virtual void EndWrite();
  // A stream over the storage, positioned at its start; ended with CloseStream.
  virtual TStream& OpenStream(TStorageMode mode) = 0;
  virtual void CloseStream(TStream& stream) = 0;

  // Rescans when the storage changed, was written, or bodies are wanted that the last scan did not load.
  void Reload(TEntryLoadOptions options);
  // Index of the first entry with that identifier (ASCII case ignored), -1 when none; with a kind, -1 also when
  // that first entry has the other kind.
  std::int32_t FindEntry(const std::string& identifier);
  std::int32_t FindEntry(const std::string& identifier, TEntryKind kind);
  // EEntryError for an index outside 0 .. Count - 1.
  TEntryData& GetEntryData(std::int32_t index);
  std::int32_t Count();
  void ReleaseContents();
  // Index of the first entry whose title equals the given one ignoring ASCII case; -1 when none.
  std::int32_t FindEntryByTitle(std::string_view title);

  // Writing (EntryWriter.cpp). Each write is one write bracket and rescans the storage afterwards, so indexes
  // and TEntryData objects taken before it are stale. Bodies are stored bytes; identifiers are UTF-8.
  // Appends an entry whose body is all of the stream.
  void SaveEntry(TStream& stream, std::string_view identifier, std::string_view option,
                 TEntrySaveCompression compression, TEntryKind kind);
  // Saves an entry like the above, but in place of the first entry of that identifier (ASCII case ignored) when
  // there is one, in one replacement of the storage: a failure leaves the old storage whole. With a title, every
  // entry of that title (ASCII case ignored) goes in the same replacement, and the new entry is appended.
  void SaveEntryReplacing(TStream& stream, std::string_view identifier, std::string_view option,
                          TEntrySaveCompression compression, TEntryKind kind, std::string_view title = {});
  // Copies an entry of any collection under a unique identifier (by default its own), with its option.
  void SaveEntry(TEntryData& entry, std::string_view identifier, TEntryKind kind, TEntryCopyCompression compression);
  void SaveEntry(TEntryData& entry, std::string_view identifier, TEntryCopyCompression compression);
  void SaveEntry(TEntryData& entry, TEntryCopyCompression compression);
  // Removes the entry with the free text up to the next entry.
  void DeleteEntry(std::int32_t index);
  // Rewrites the entry's title setting; the entry moves to the end of the storage, uncompressed. Entries of
  // ".par" files keep their titles elsewhere: EEntryError.
  void RenameEntry(std::int32_t index, std::string_view newTitle);
  // The identifier, or the identifier followed by 1, 2, ..., the first that no entry has (ASCII case ignored).
  std::string UniqueIdentifier(std::string_view identifier);

 protected:
  TEntryCollection() = default;
  // Reload after the caller, holding the lock, asked whether the storage changed.
  void ReloadUnlessCurrent(TEntryLoadOptions options, bool changed);
  // Loads the body of an entry from the storage.
  void LoadContents(TEntryData& entry);
  // Makes the next Reload rescan (after a write).
  void Invalidate() { FInitialized = false; }
  // Replaces the whole storage by the given bytes.
  virtual void ReplaceStorage(std::string_view bytes);

 private:
  friend class TEntryData;

  void AppendEntry(std::string_view entryText);
  // The storage's bytes without the entry's text.
  // The storage's bytes without the entries' texts (indexes ascending).
  std::string StorageWithout(const std::vector<std::int32_t>& indexes);
  std::string StorageWithout(std::int32_t index) { return StorageWithout(std::vector<std::int32_t>{index}); }
  // Rescans after a write, loading bodies when the last scan did.
  void Rescan();

  bool FContentsLoaded = false;
  std::vector<std::unique_ptr<TEntryData>> FEntries;
  bool FInitialized = false;
};

// A collection's storage stream, closed on every path.
class TStorageAccess {
 public:
  TStorageAccess(TEntryCollection& collection, TStorageMode mode)
      : FCollection(collection), FStream(collection.OpenStream(mode)) {}
  ~TStorageAccess() { FCollection.CloseStream(FStream); }
  TStorageAccess(const TStorageAccess&) = delete;
  TStorageAccess& operator=(const TStorageAccess&) = delete;
  TStream& Stream() { return FStream; }

 private:
  TEntryCollection& FCollection;
  TStream& FStream;
};

// The entries of a stream (which stays the caller's), of a file copied into memory, or of a text.
class TEntryReader : public TEntryCollection {
 public:
  TEntryReader(TStream& stream, TEntryLoadOptions options);
  // A missing file gives an empty collection.
  static std::unique_ptr<TEntryReader> CreateFromFile(const std::string& fileName, TEntryLoadOptions options);
  // The text is UTF-8; it is stored as Windows-1252.
  static std::unique_ptr<TEntryReader> CreateFromString(std::string_view text, TEntryLoadOptions options);

  bool HasChanged() override { return false; }
  TStream& OpenStream(TStorageMode mode) override;
  void CloseStream(TStream&) override {}
  TStream& Stream() { return *FStream; }

 private:
  explicit TEntryReader(std::unique_ptr<TStream> ownStream, TEntryLoadOptions options);

  std::unique_ptr<TStream> FOwnStream;
  TStream* FStream;
  std::int64_t FStartPosition;
};

// An entry file on disk, shared through the file manager with a reference count. While a write bracket is open
// the file is also locked against other processes (an advisory lock, platform::TFileLock), so that an append
// and a replacement by another program instance never interleave.
class TEntryFile : public TEntryCollection {
 public:
  TEntryFile(const std::string& fileName, TEntryFileMode mode, TEntryLoadOptions options);

  bool HasChanged() override;
  using TEntryCollection::Reload;
  // Reload with the stamp the caller has just read under FileName (it is not read again).
  void Reload(TEntryLoadOptions options, const TFileStamp& stamp);
  void BeginWrite() override;
  void EndWrite() override;
  TStream& OpenStream(TStorageMode mode) override;
  void CloseStream(TStream& stream) override;

  const std::string& FileName() const { return FFileName; }
  // The file's name with links and relative parts resolved: the file manager's key.
  const std::string& CanonicalName() const { return FCanonicalName; }
  void AddRef() { ++FRefCount; }
  // Drops one reference; the file stays cached until the file manager evicts it.
  void Release() { --FRefCount; }
  std::int32_t RefCount() const { return FRefCount; }

 protected:
  // Through the safe save: a complete new file replaces the old one (EntryWriter.cpp, beside the other writes).
  void ReplaceStorage(std::string_view bytes) override;
  // For derived storages, which scan in their own constructor.
  explicit TEntryFile(std::string fileName);

 private:
  // Keeps the stamp; whether it differs from the one kept before.
  bool NoteStamp(const TFileStamp& stamp);

  std::string FCanonicalName;
  TFileStamp FCurFileAge;
  std::string FFileName;
  platform::TFileLock FFileLock;  // held while the outermost write bracket is open
  std::unique_ptr<TStream> FOpenStream;
  std::atomic<std::int32_t> FRefCount{1};
  std::int32_t FWriteCount = 0;
};

}  // namespace zt
