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

#include "compiler/CompilerTypes.h"
#include "foundation/LockedObject.h"
#include "foundation/Stream.h"
#include "formula/EntryError.h"
#include "formula/EntryScanner.h"
#include "formula/FileStamp.h"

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

class TEntryData : public TObject {
 public:
  TEntryData(TEntryCollection& collection, std::int32_t index, const TScannedEntry& scanned);

  std::int64_t CollectionOffset() const { return FCollectionOffset; }
  std::int64_t CollectionSize() const { return FCollectionSize; }
  // Whether the body is stored compressed; known once the body was loaded.
  bool Compressed();
  // The body (loaded on first use, under the collection's lock).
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
  // Frees the loaded body; it is loaded again on next use.
  void ReleaseContents() { FContents.reset(); }

 private:
  friend class TEntryCollection;
  void SetContents(std::string contents, bool compressed);

  TEntryCollection& FCollection;
  std::int64_t FCollectionOffset;
  std::int64_t FCollectionSize;
  bool FCompressed = false;
  std::optional<std::string> FContents;
  std::string FIdentifier;
  std::int64_t FIdentifierOffset;
  std::int32_t FIndex;
  TEntryKind FKind;
  std::string FOption;
  TCodePosition FPosition;
};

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
  TEntryData& GetEntryData(std::int32_t index);
  std::int32_t Count();
  void ReleaseContents();

 protected:
  TEntryCollection() = default;
  // Loads the body of an entry from the storage.
  void LoadContents(TEntryData& entry);
  // Makes the next Reload rescan (after a write).
  void Invalidate() { FInitialized = false; }

 private:
  friend class TEntryData;

  bool FContentsLoaded = false;
  std::vector<std::unique_ptr<TEntryData>> FEntries;
  bool FInitialized = false;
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

// An entry file on disk, shared through the file manager with a reference count.
class TEntryFile : public TEntryCollection {
 public:
  TEntryFile(const std::string& fileName, TEntryFileMode mode, TEntryLoadOptions options);

  bool HasChanged() override;
  void BeginWrite() override;
  void EndWrite() override;
  TStream& OpenStream(TStorageMode mode) override;
  void CloseStream(TStream& stream) override;

  const std::string& FileName() const { return FFileName; }
  void AddRef() { ++FRefCount; }
  // Drops one reference; the file stays cached until the file manager evicts it.
  void Release() { --FRefCount; }
  std::int32_t RefCount() const { return FRefCount; }

 protected:
  // For derived storages, which scan in their own constructor.
  explicit TEntryFile(std::string fileName);

 private:
  TFileStamp FCurFileAge;
  std::string FFileName;
  std::unique_ptr<TStream> FOpenStream;
  std::atomic<std::int32_t> FRefCount{1};
  std::int32_t FWriteCount = 0;
};

}  // namespace zt
