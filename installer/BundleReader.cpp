/*
 * Turns the raw bytes of a setup bundle into a checked tree of entries. ReadBundleHeader tests the
 * signature, the checked length and the checksum in that order, and only then lets WalkListing
 * interpret the listing, which recurses into folders. The stream's position is shared state, so it
 * is set before each header is read. The two remaining functions work on the finished tree and
 * need no stream.
 */
#include "installer/BundleReader.h"

#include <array>
#include <cstring>
#include <set>

#include "foundation/streams/Stream.h"
#include "installer/IniFile.h"

namespace zt {
namespace {

[[noreturn]] void Corrupted() { throw ESetupError(kCorruptedMessage); }

// Reads the listing that starts at Position and must end by End; a top-level listing must end exactly there.
std::vector<TBundleEntry> WalkListing(TStream& bundle, std::int64_t position, std::int64_t end, int depth,
                                      bool topLevel) {
  std::vector<TBundleEntry> entries;
  std::set<std::string> names;  // one name once in a folder, whatever kind of entry it names
  for (;;) {
    if (position + kEntryHeaderSize > end) Corrupted();
    bundle.SetPosition(position);
    const TBundleEntryHeader header = ReadBundleEntryHeader(bundle);
    position += kEntryHeaderSize;
    if (header.IsTerminator()) {
      if (topLevel && position != end) Corrupted();
      return entries;
    }
    if (!IsValidEntryName(header.Name) || header.ContentSize < 0 || header.UncompressedSize < kFolderMarker)
      Corrupted();
    // Position is 64-bit, so adding a 32-bit content size cannot wrap past the end test. The set
    // compares names exactly, so names that differ only in case pass here.
    if (position + header.ContentSize > end || !names.insert(header.Name).second) Corrupted();
    TBundleEntry entry;
    entry.Name = header.Name;
    entry.IsFolder = header.IsFolder();
    entry.ContentPosition = position;
    entry.ContentSize = header.ContentSize;
    if (entry.IsFolder) {
      // A folder's content is a listing of its own and needs room for at least its terminator. The
      // depth limit bounds the recursion.
      if (header.ContentSize < kEntryHeaderSize || depth >= kMaxFolderDepth) Corrupted();
      entry.Children = WalkListing(bundle, position, position + header.ContentSize, depth + 1, false);
    } else {
      entry.Size = header.UncompressedSize;
    }
    entries.push_back(std::move(entry));
    // A folder is skipped by its declared size, wherever its nested listing met its terminator.
    position += header.ContentSize;
  }
}

}  // namespace

TBundleHeader ReadBundleHeader(TStream& bundle) {
  std::array<std::uint8_t, kBundleHeaderSize> bytes;
  bundle.SetPosition(0);
  bundle.ReadBuffer(bytes.data(), kBundleHeaderSize);
  if (std::memcmp(bytes.data(), kBundleSignature.data(), kSignatureSize) != 0)
    throw ESetupError(kInvalidSignatureMessage);

  // The checked length must cover the version record and at least the top-level terminator, within the source.
  const std::int64_t checkedLength = GetInt32(bytes.data() + kCheckedLengthOffset);
  // Computed in 64 bits; a negative length gives an end that is too small and is refused below.
  const std::int64_t listingEnd = kBundleHeaderSize + checkedLength;
  if (listingEnd < kListingOffset + kEntryHeaderSize || listingEnd > bundle.Size()) Corrupted();
  const auto stored = static_cast<std::uint32_t>(GetInt32(bytes.data() + kChecksumOffset));
  if (StreamAdler32(bundle, checkedLength) != stored) Corrupted();

  TBundleHeader header;
  std::memcpy(&header.Date, bytes.data() + kDateOffset, sizeof header.Date);
  // Computing the checksum has moved the stream, so it goes back to the version record.
  bundle.SetPosition(kBundleHeaderSize);
  header.Version->LoadFromStream(bundle);
  header.Entries = WalkListing(bundle, kListingOffset, listingEnd, 0, true);
  return header;
}

// The result points into entries and is valid only while that vector is unchanged. With names
// differing only in case, the first one wins.
const TBundleEntry* FindTopLevelEntry(const std::vector<TBundleEntry>& entries, std::string_view name,
                                      bool folder) {
  for (const TBundleEntry& entry : entries)
    if (entry.IsFolder == folder && SameTextAscii(entry.Name, name)) return &entry;
  return nullptr;
}

std::int64_t SumFileSizes(const std::vector<TBundleEntry>& entries) {
  std::int64_t sum = 0;
  for (const TBundleEntry& entry : entries) sum += entry.IsFolder ? SumFileSizes(entry.Children) : entry.Size;
  return sum;
}

}  // namespace zt
