/*
 * Keeps the entries scanned from a stream or file and loads their bodies when asked. Reload reads
 * the whole storage and builds one TEntryData per scanned entry; Contents later goes back through
 * LoadContents to the offsets of that scan unless the body is already held. TEntryReader and
 * TEntryFile supply the stream, and a file also compares stamps so that outdated offsets are
 * noticed. Lookups and loads run under the collection's lock. A rescan destroys the entry objects,
 * so references to them end there.
 */
#include "formula/entries/EntryFiles.h"
#include "platform/AsciiCase.h"

#include <array>

#include "foundation/AnsiCodePage.h"
#include "formula/entries/EntryCompression.h"
#include "formula/entries/EntryNames.h"
#include "formula/entries/FileManager.h"

namespace zt {
namespace {

constexpr std::int64_t kScanBlockSize = 4096;

std::string ReadWholeStream(TStream& stream) {
  std::string storage;
  std::array<char, kScanBlockSize> block;
  for (;;) {
    const std::int64_t count = stream.Read(block.data(), kScanBlockSize);
    if (count <= 0) break;
    storage.append(block.data(), static_cast<std::size_t>(count));
  }
  return storage;
}

std::string CouldNotOpen(const std::string& fileName) { return "Could not open '" + fileName + "'"; }

constexpr const char* kChangedSinceScan = "The file of the entry changed since it was read; read it again";

}  // namespace

// ---- TEntryData ----

TEntryData::TEntryData(TEntryCollection& collection, std::int32_t index, const TScannedEntry& scanned)
    : FCollection(collection),
      FCollectionOffset(scanned.BodyOffset),
      FCollectionSize(scanned.BodySize),
      FIdentifier(scanned.Identifier),
      FIdentifierOffset(scanned.IdentifierOffset),
      FIndex(index),
      FKind(scanned.Kind),
      FOption(scanned.Option),
      FPosition(scanned.Position) {}

// The first call reads the body from the storage and throws if that has changed since the scan;
// later calls return the held text until it is released.
const std::string& TEntryData::Contents() {
  if (!FContents) FCollection.LoadContents(*this);
  return *FContents;
}

bool TEntryData::Compressed() {
  // FCompressed is set together with the body, so the body has to be loaded before the flag means
  // anything.
  Contents();
  return FCompressed;
}

// Counts the plain text after decompression, which for a compressed body can differ from
// CollectionSize, the stored byte count.
std::int32_t TEntryData::Length() { return static_cast<std::int32_t>(Contents().size()); }

bool TEntryData::IsComment() const { return IsCommentIdentifier(FIdentifier); }

void TEntryData::SetContents(std::string contents, bool compressed) {
  FContents = std::move(contents);
  FCompressed = compressed;
}

// ---- TEntryCollection ----

TEntryCollection::~TEntryCollection() = default;

void TEntryCollection::BeginWrite() { Lock(); }
void TEntryCollection::EndWrite() { Unlock(); }

void TEntryCollection::Reload(TEntryLoadOptions options) {
  TLockGuard guard(*this);
  ReloadUnlessCurrent(options, HasChanged());  // always asked, so a file's stamp stays current
}

void TEntryCollection::ReloadUnlessCurrent(TEntryLoadOptions options, bool changed) {
  const bool loadContents = (options & elLoadContents) != 0;
  // Bodies already loaded satisfy a request without them, but not the reverse: a collection
  // scanned without bodies is scanned again when elLoadContents is asked for, even if the storage
  // is the same.
  if (FInitialized && !changed && (!loadContents || FContentsLoaded)) return;
  FEntries.clear();
  // Stays false until the scan is through, so that a read that throws leaves an empty collection
  // which the next Reload fills again.
  FInitialized = false;
  FContentsLoaded = loadContents;
  std::string storage;
  {
    TStorageAccess access(*this, TStorageMode::smRead);
    storage = ReadWholeStream(access.Stream());
  }
  ScanEntries(storage, [&](const TScannedEntry& scanned) {
    auto entry = std::make_unique<TEntryData>(*this, static_cast<std::int32_t>(FEntries.size()), scanned);
    if (loadContents) {
      std::string body = storage.substr(static_cast<std::size_t>(scanned.BodyOffset),
                                        static_cast<std::size_t>(scanned.BodySize));
      const bool compressed = TEntryDecompressor::Decompress(body);
      entry->SetContents(std::move(body), compressed);
    }
    FEntries.push_back(std::move(entry));
  });
  FInitialized = true;
}

void TEntryCollection::LoadContents(TEntryData& entry) {
  TLockGuard guard(*this);
  // The offsets are those of the last scan: a storage changed since then holds other bytes there, or fewer.
  // The entry objects cannot be replaced under a caller that holds one, so the next Reload rescans instead.
  const auto stale = [this] {
    // For a file, HasChanged has already recorded the new stamp; without this call the next Reload
    // would find no change and keep the old offsets.
    Invalidate();
    throw EEntryChangedError(kChangedSinceScan);
  };
  if (HasChanged()) stale();
  std::string body(static_cast<std::size_t>(entry.CollectionSize()), '\0');
  try {
    TStorageAccess access(*this, TStorageMode::smRead);
    // The offset counts from where OpenStream left the stream, which for a TEntryReader need not
    // be position 0.
    access.Stream().Seek(entry.CollectionOffset(), TSeekOrigin::soCurrent);
    access.Stream().ReadBuffer(body.data(), entry.CollectionSize());
  } catch (const EStreamError&) {
    stale();
  }
  if (HasChanged()) stale();  // changed while it was read
  const bool compressed = TEntryDecompressor::Decompress(body);
  entry.SetContents(std::move(body), compressed);
}

std::int32_t TEntryCollection::FindEntry(const std::string& identifier) {
  TLockGuard guard(*this);
  for (const auto& entry : FEntries) {
    if (SameTextAscii(entry->Identifier(), identifier)) return entry->Index();
  }
  return -1;
}

std::int32_t TEntryCollection::FindEntry(const std::string& identifier, TEntryKind kind) {
  TLockGuard guard(*this);
  // The nested call takes the lock again, so the lock must be recursive. Only the first entry of
  // that name counts: if its kind differs the result is -1, even when a later one would fit.
  const std::int32_t index = FindEntry(identifier);
  return index >= 0 && FEntries[static_cast<std::size_t>(index)]->Kind() == kind ? index : -1;
}

std::int32_t TEntryCollection::FindEntryByTitle(std::string_view title) {
  TLockGuard guard(*this);
  for (const auto& entry : FEntries) {
    if (SameTextAscii(entry->Title(), title)) return entry->Index();
  }
  return -1;
}

TEntryData& TEntryCollection::GetEntryData(std::int32_t index) {
  TLockGuard guard(*this);
  if (index < 0 || index >= static_cast<std::int32_t>(FEntries.size())) {
    throw EEntryError("No entry at index " + std::to_string(index));
  }
  return *FEntries[static_cast<std::size_t>(index)];
}

std::int32_t TEntryCollection::Count() {
  TLockGuard guard(*this);
  return static_cast<std::int32_t>(FEntries.size());
}

void TEntryCollection::ReleaseContents() {
  TLockGuard guard(*this);
  for (const auto& entry : FEntries) entry->ReleaseContents();
}

// ---- TEntryReader ----

TEntryReader::TEntryReader(TStream& stream, TEntryLoadOptions options)
    : FStream(&stream), FStartPosition(stream.Position()) {
  // The stream stays the caller's and must outlive the reader, since bodies may be read from it
  // long after this scan.
  Reload(options);
}

TEntryReader::TEntryReader(std::unique_ptr<TStream> ownStream, TEntryLoadOptions options)
    : FOwnStream(std::move(ownStream)), FStream(FOwnStream.get()), FStartPosition(0) {
  Reload(options);
}

std::unique_ptr<TEntryReader> TEntryReader::CreateFromFile(const std::string& fileName,
                                                           TEntryLoadOptions options) {
  auto memory = std::make_unique<TMemoryStream>();
  const std::string resolved = ResolveFileNameCase(fileName);
  // A missing file leaves the memory stream empty, so the caller gets a reader over no text rather
  // than an exception.
  if (IsRegularFile(resolved)) memory->LoadFromFile(resolved);
  return std::unique_ptr<TEntryReader>(new TEntryReader(std::move(memory), options));
}

std::unique_ptr<TEntryReader> TEntryReader::CreateFromString(std::string_view text, TEntryLoadOptions options) {
  auto memory = std::make_unique<TMemoryStream>();
  // The stored form is ANSI bytes, so the text is converted before the scan and offsets count
  // converted bytes.
  const std::string ansi = Utf8ToAnsi(text);
  memory->WriteBuffer(ansi.data(), static_cast<std::int64_t>(ansi.size()));
  memory->SetPosition(0);
  return std::unique_ptr<TEntryReader>(new TEntryReader(std::move(memory), options));
}

TStream& TEntryReader::OpenStream(TStorageMode) {
  FStream->SetPosition(FStartPosition);
  return *FStream;
}

// ---- TEntryFile ----

TEntryFile::TEntryFile(std::string fileName) : FCanonicalName(fileName), FFileName(std::move(fileName)) {}

TEntryFile::TEntryFile(const std::string& fileName, TEntryFileMode mode, TEntryLoadOptions options)
    : FFileName(ResolveFileNameCase(fileName)) {
  if (mode == TEntryFileMode::efCanCreate && !IsRegularFile(FFileName)) {
    try {
      // The stream closes at the end of the try block, before Reload opens the new empty file for
      // reading.
      TFileStream create(FFileName, TFileMode::fmCreate);
    } catch (const EStreamError&) {
      throw EEntryError(CouldNotOpen(fileName));
    }
  }
  FCanonicalName = CanonicalFileName(FFileName);
  Reload(options);
}

bool TEntryFile::HasChanged() { return NoteStamp(GetFileStamp(FFileName)); }

void TEntryFile::Reload(TEntryLoadOptions options, const TFileStamp& stamp) {
  TLockGuard guard(*this);
  ReloadUnlessCurrent(options, NoteStamp(stamp));
}

// Each change is reported once, since the stamp is replaced at once: whoever gets true must rescan
// or invalidate.
bool TEntryFile::NoteStamp(const TFileStamp& stamp) {
  const bool changed = !(stamp == FCurFileAge);
  FCurFileAge = stamp;
  return changed;
}

void TEntryFile::BeginWrite() {
  // The thread lock comes first because it guards FWriteCount; only the outermost of nested calls
  // takes the file lock.
  Lock();
  // A file that does not exist yet has nothing to share; the append creates it.
  if (++FWriteCount == 1) FFileLock.Acquire(FFileName);
}

void TEntryFile::EndWrite() {
  // Remembered in a local because another thread may change FWriteCount after Unlock. The
  // notification goes out after this call has given up both locks.
  const bool outermost = --FWriteCount == 0;
  if (outermost) FFileLock.Release();
  Unlock();
  if (outermost) FileManager().Notify(FFileName);
}

TStream& TEntryFile::OpenStream(TStorageMode mode) {
  // Only regular files are entry files: a folder or device under the name fails like a missing file.
  if (mode != TStorageMode::smAppend && !IsRegularFile(FFileName)) throw EEntryError(CouldNotOpen(FFileName));
  TFileMode fileMode = TFileMode::fmOpenRead;
  if (mode == TStorageMode::smReadWrite) fileMode = TFileMode::fmOpenReadWrite;
  if (mode == TStorageMode::smAppend) {
    // Appending is the one mode that accepts a missing file and creates it; an existing one is
    // opened read-write.
    fileMode = IsRegularFile(FFileName) ? TFileMode::fmOpenReadWrite : TFileMode::fmCreate;
  }
  try {
    FOpenStream = std::make_unique<TFileStream>(FFileName, fileMode);
  } catch (const EStreamError&) {
    throw EEntryError(CouldNotOpen(FFileName));
  }
  return *FOpenStream;
}

void TEntryFile::CloseStream(TStream&) { FOpenStream.reset(); }

}  // namespace zt
