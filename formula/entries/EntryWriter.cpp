#include "formula/entries/EntryWriter.h"
#include "platform/AsciiCase.h"

#include <algorithm>
#include <array>

#include "foundation/AnsiCodePage.h"
#include "foundation/streams/SafeFileStream.h"
#include "formula/entries/EntryCompression.h"
#include "formula/TextScan.h"

namespace zt {
namespace {

// Trailing bytes of a storage are read back in blocks of this size when an entry is appended.
constexpr std::int64_t kTrimBlockSize = 16;
constexpr std::string_view kEntrySeparator = "\r\n\r\n";
constexpr std::string_view kEntryWriterLineEnd = "\r\n";
constexpr std::string_view kClosingBrace = "}\r\n";
// Entries of the parameter files of another fractal program keep their titles elsewhere.
constexpr std::string_view kForeignParameterExtension = ".par";

void WriteText(TStream& stream, std::string_view text) {
  stream.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
}

// Cuts the storage back to end and puts back the blank bytes that followed it; best effort, after a failure.
void RestoreEnd(TStream& stream, std::int64_t end, std::string_view blanks) noexcept {
  try {
    stream.SetSize(end);
    stream.SetPosition(end);
    WriteText(stream, blanks);
  } catch (const EStreamError&) {
    // The cut is what matters; blanks that could not be put back change no entry.
  }
}

std::string ReadAll(TStream& stream) {
  std::string bytes(static_cast<std::size_t>(stream.Size()), '\0');
  stream.SetPosition(0);
  if (!bytes.empty()) stream.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  return bytes;
}

// The length of the storage without its trailing blanks, tabs and line ends.
std::int64_t TrimmedLength(TStream& stream) {
  std::int64_t end = stream.Size();
  std::array<char, kTrimBlockSize> block;
  while (end > 0) {
    const std::int64_t start = std::max<std::int64_t>(0, end - kTrimBlockSize);
    stream.SetPosition(start);
    stream.ReadBuffer(block.data(), end - start);
    for (std::int64_t i = end - start; i > 0; --i) {
      if (!IsWhiteSpace(block[static_cast<std::size_t>(i - 1)])) return start + i;
    }
    end = start;
  }
  return 0;
}

// The new entry as stored: header, body, and the closing brace on a line of its own.
std::string EntryText(std::string_view identifier, std::string_view option, TEntryKind kind, std::string body,
                      TEntrySaveCompression compression) {
  if (compression == TEntrySaveCompression::ecCompressed) TEntryCompressor::Compress(body);
  std::string text = Utf8ToAnsi(FormatEntryHeader(identifier, option, kind));
  text += body;
  if (!body.ends_with(kEntryWriterLineEnd)) text += kEntryWriterLineEnd;
  text += kClosingBrace;
  return text;
}

// Appends an entry to a storage held in memory, separated from what precedes it by exactly one empty line.
void AppendEntryText(std::string& storage, std::string_view entry) {
  std::size_t end = storage.size();
  while (end > 0 && IsWhiteSpace(storage[end - 1])) --end;
  storage.resize(end);
  if (end > 0) storage += kEntrySeparator;
  storage += entry;
}

std::string FileExtension(std::string_view fileName) {
  const std::size_t slash = fileName.find_last_of('/');
  const std::size_t dot = fileName.find_last_of('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return std::string(fileName.substr(dot));
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string body;
  for (const std::string& line : lines) {
    body += line;
    body += kEntryWriterLineEnd;
  }
  return body;
}

// Holds a collection's write bracket, closing it on every path.
class TWriteBracket {
 public:
  explicit TWriteBracket(TEntryCollection& collection) : FCollection(collection) { FCollection.BeginWrite(); }
  ~TWriteBracket() { FCollection.EndWrite(); }
  TWriteBracket(const TWriteBracket&) = delete;
  TWriteBracket& operator=(const TWriteBracket&) = delete;

 private:
  TEntryCollection& FCollection;
};

}  // namespace

bool TAsciiCaseLess::operator()(std::string_view a, std::string_view b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return LowerAscii(x) < LowerAscii(y); });
}

// ---- TEntryCollection: writing ----

void TEntryCollection::AppendEntry(std::string_view entryText) {
  TWriteBracket bracket(*this);
  {
    TStorageAccess storage(*this, TStorageMode::smAppend);
    TStream& stream = storage.Stream();
    // Entries are separated by exactly one empty line, whatever the storage ended with.
    const std::int64_t end = TrimmedLength(stream);
    std::string trimmed(static_cast<std::size_t>(stream.Size() - end), '\0');
    stream.SetPosition(end);
    if (!trimmed.empty()) stream.ReadBuffer(trimmed.data(), static_cast<std::int64_t>(trimmed.size()));
    try {
      stream.SetSize(end);
      stream.SetPosition(end);
      if (end > 0) WriteText(stream, kEntrySeparator);
      WriteText(stream, entryText);
    } catch (const EStreamError& error) {
      // A full disk part way through: no fragment of the entry may stay, or it would start the next entry.
      RestoreEnd(stream, end, trimmed);
      throw EEntryError(error.what());
    }
  }
  Rescan();
}

void TEntryCollection::Rescan() {
  Invalidate();
  Reload(FContentsLoaded ? elLoadContents : 0);
}

void TEntryCollection::SaveEntry(TStream& stream, std::string_view identifier, std::string_view option,
                                 TEntrySaveCompression compression, TEntryKind kind) {
  AppendEntry(EntryText(identifier, option, kind, ReadAll(stream), compression));
}

void TEntryCollection::SaveEntryReplacing(TStream& stream, std::string_view identifier, std::string_view option,
                                          TEntrySaveCompression compression, TEntryKind kind, std::string_view title) {
  const std::string text = EntryText(identifier, option, kind, ReadAll(stream), compression);
  TWriteBracket bracket(*this);
  Reload(0);
  std::vector<std::int32_t> replaced;
  const std::int32_t same = FindEntry(std::string(identifier));
  for (std::int32_t i = 0; i < Count(); ++i)
    if (i == same || (!title.empty() && SameTextAscii(GetEntryData(i).Title(), title))) replaced.push_back(i);
  if (replaced.empty()) {
    AppendEntry(text);
    return;
  }
  std::string storage = StorageWithout(replaced);
  if (!title.empty()) {
    AppendEntryText(storage, text);
  } else {
    // The new entry takes the old one's place, so that it stays the one found first.
    const auto start = static_cast<std::size_t>(GetEntryData(same).IdentifierOffset());
    storage.insert(start, start >= storage.size() ? text : text + std::string(kEntryWriterLineEnd));
  }
  ReplaceStorage(storage);
  Rescan();
}

void TEntryCollection::SaveEntry(TEntryData& entry, std::string_view identifier, TEntryKind kind,
                                 TEntryCopyCompression compression) {
  std::string body;
  std::string option;
  bool compressed = false;
  {
    TLockGuard sourceLock(entry.Collection());
    body = entry.Contents();
    option = entry.Option();
    compressed = entry.Compressed();
  }
  TEntrySaveCompression save = TEntrySaveCompression::ecUncompressed;
  if (compression == TEntryCopyCompression::ecCompressed ||
      (compression == TEntryCopyCompression::ecKeepCompression && compressed)) {
    save = TEntrySaveCompression::ecCompressed;
  }
  TWriteBracket bracket(*this);
  AppendEntry(EntryText(UniqueIdentifier(identifier), option, kind, std::move(body), save));
}

void TEntryCollection::SaveEntry(TEntryData& entry, std::string_view identifier, TEntryCopyCompression compression) {
  SaveEntry(entry, identifier, entry.Kind(), compression);
}

void TEntryCollection::SaveEntry(TEntryData& entry, TEntryCopyCompression compression) {
  const std::string identifier = entry.Identifier();
  SaveEntry(entry, identifier, entry.Kind(), compression);
}

std::string TEntryCollection::UniqueIdentifier(std::string_view identifier) {
  TLockGuard guard(*this);
  std::string candidate(identifier);
  for (int number = 1; FindEntry(candidate) >= 0; ++number) candidate = std::string(identifier) + std::to_string(number);
  return candidate;
}

std::string TEntryCollection::StorageWithout(const std::vector<std::int32_t>& indexes) {
  Reload(0);
  std::string storage;
  {
    TStorageAccess open(*this, TStorageMode::smRead);
    storage = ReadAll(open.Stream());
  }
  // An entry's text runs to where the next entry begins: free text between them goes with it. From the back, so
  // that the offsets before stay valid.
  for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) {
    const std::int32_t index = *it;
    const std::int64_t start = GetEntryData(index).IdentifierOffset();
    const std::int64_t end = index + 1 < Count() ? GetEntryData(index + 1).IdentifierOffset()
                                                 : static_cast<std::int64_t>(storage.size());
    storage.erase(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
  }
  return storage;
}

void TEntryCollection::DeleteEntry(std::int32_t index) {
  TWriteBracket bracket(*this);
  ReplaceStorage(StorageWithout(index));
  Rescan();
}

void TEntryCollection::RenameEntry(std::int32_t index, std::string_view newTitle) {
  if (auto* file = dynamic_cast<TEntryFile*>(this)) {
    if (SameTextAscii(FileExtension(file->FileName()), kForeignParameterExtension)) {
      throw EEntryError("Entries of '" + file->FileName() + "' cannot be renamed");
    }
  }
  TWriteBracket bracket(*this);
  Reload(0);
  TEntryData& entry = GetEntryData(index);
  std::vector<std::string> lines = SplitLines(entry.Contents());
  const std::string identifier = entry.Identifier();
  const std::string option = entry.Option();
  const TEntryKind kind = entry.Kind();
  RewriteEntryTitle(lines, newTitle);
  // The renamed entry moves to the end in one replacement of the storage, so no failure can lose it.
  std::string storage = StorageWithout(index);
  AppendEntryText(storage,
                  EntryText(identifier, option, kind, JoinLines(lines), TEntrySaveCompression::ecUncompressed));
  ReplaceStorage(storage);
  Rescan();
}

void TEntryCollection::ReplaceStorage(std::string_view bytes) {
  TStorageAccess storage(*this, TStorageMode::smReadWrite);
  TStream& stream = storage.Stream();
  stream.SetPosition(0);
  WriteText(stream, bytes);
  stream.SetSize(static_cast<std::int64_t>(bytes.size()));
}

void TEntryFile::ReplaceStorage(std::string_view bytes) {
  // Through a complete new file that replaces the old one: a crash or a full disk leaves the old entries.
  try {
    TSafeFileStream file(FileName(), TFileMode::fmCreate);
    WriteText(file, bytes);
    file.Commit();
  } catch (const EStreamError& error) {
    throw EEntryError(error.what());
  }
}

// ---- TEntryWriter ----

TEntryWriter::TEntryWriter() { Reload(0); }

TStream& TEntryWriter::OpenStream(TStorageMode) {
  FStream.SetPosition(0);
  return FStream;
}

std::string TEntryWriter::GetAsText() const {
  const auto& bytes = FStream.Bytes();
  return AnsiToUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void TEntryWriter::SaveToStream(TStream& stream) const {
  const auto& bytes = FStream.Bytes();
  stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

// ---- TEmbeddedEntryWriter ----

TEmbeddedEntryWriter::TEmbeddedEntryWriter(TEntryCollection& collection, TEntrySaveCompression compression)
    : FCollection(collection), FCompression(compression) {}

bool TEmbeddedEntryWriter::AcceptEntry(std::string_view fileName, std::string_view entry) {
  return !fileName.empty() && !entry.empty();
}

void TEmbeddedEntryWriter::WriteEntry(std::string_view fileName, std::string_view entry, std::string_view rawCode,
                                      std::string_view rawOption, TEntryKind kind) {
  if (!AcceptEntry(fileName, entry)) return;
  const std::string name = GetEntryName(fileName, entry, kind);
  if (!FWrittenEntries.insert(name).second) return;
  // One bracket across the delete and the append, so that no other thread sees the gap.
  TWriteBracket bracket(FCollection);
  FCollection.Reload(0);
  const std::int32_t existing = FCollection.FindEntry(name);
  if (existing >= 0) FCollection.DeleteEntry(existing);
  TMemoryStream body;
  WriteText(body, rawCode);
  FCollection.SaveEntry(body, name, rawOption, FCompression, TEntryKind::ekEntry);
}

}  // namespace zt
