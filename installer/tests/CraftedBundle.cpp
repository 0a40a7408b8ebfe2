/*
 * Puts setup bundles together as plain byte vectors, so that a test can declare sizes, names and
 * lengths that its data does not have. Entries, their data and terminators are joined into a
 * listing, and Bundle sets a header and a version block in front of it. The checked length has to
 * be in place before FixChecksum runs, because it decides how many bytes after the header the
 * checksum covers. Arguments go into the bytes without being validated.
 */
#include "installer/tests/CraftedBundle.h"

#include <algorithm>
#include <cstring>

#include "foundation/streams/Checksum.h"
#include "foundation/streams/ZlibStream.h"
#include "installer/SetupData.h"

namespace zt::test {

TBytes Concat(std::initializer_list<TBytes> parts) {
  TBytes all;
  for (const TBytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TBytes Entry(const std::string& name, std::int32_t contentSize, std::int32_t uncompressedSize) {
  TBytes bytes(kEntryHeaderSize, 0);
  // The length byte takes the low 8 bits of the full size, while the copy below stops at
  // kMaxNameLength, so a longer name declares more bytes than it stores.
  bytes[0] = static_cast<std::uint8_t>(name.size());
  std::memcpy(bytes.data() + 1, name.data(), std::min<std::size_t>(name.size(), kMaxNameLength));
  PutInt32(bytes.data() + 68, contentSize);
  PutInt32(bytes.data() + 72, uncompressedSize);
  return bytes;
}

TBytes Terminator() { return TBytes(kEntryHeaderSize, 0); }

TBytes Compressed(const std::string& content) { return CompressBuf(content.data(), std::ssize(content)); }

TBytes FileEntry(const std::string& name, const std::string& content) {
  const TBytes data = Compressed(content);
  return Concat({Entry(name, static_cast<std::int32_t>(data.size()), static_cast<std::int32_t>(content.size())), data});
}

TBytes Folder(const std::string& name, const TBytes& listing) {
  return Concat({Entry(name, static_cast<std::int32_t>(listing.size()), kFolderMarker), listing});
}

TBytes WithNameLength(TBytes entry, std::uint8_t length) {
  entry[0] = length;
  return entry;
}

void FixChecksum(TBytes& bundle) {
  if (bundle.size() < static_cast<std::size_t>(kBundleHeaderSize)) return;
  const std::int64_t checked = GetInt32(bundle.data() + kCheckedLengthOffset);
  // Clamped so that the sum stays within the vector: a checked length of -1 covers 0 bytes, and
  // one that is 100 too large covers just the bytes present.
  const std::int64_t available = std::clamp<std::int64_t>(checked, 0, std::ssize(bundle) - kBundleHeaderSize);
  PutInt32(bundle.data() + kChecksumOffset,
           static_cast<std::int32_t>(UpdateAdler32(1, bundle.data() + kBundleHeaderSize, available)));
}

TBytes Bundle(std::initializer_list<TBytes> listing, double date) {
  TBytes bundle(kBundleHeaderSize, 0);
  std::memcpy(bundle.data(), kBundleSignature.data(), kSignatureSize);
  std::memcpy(bundle.data() + kDateOffset, &date, sizeof date);
  TBytes version(25, 0);
  const std::int32_t words[] = {-100, 1, 6, 0, 2, 0};
  for (int i = 0; i < 6; ++i) PutInt32(version.data() + 4 * i, words[i]);
  bundle = Concat({bundle, version, Concat(listing)});
  PutInt32(bundle.data() + kCheckedLengthOffset, static_cast<std::int32_t>(bundle.size() - kBundleHeaderSize));
  FixChecksum(bundle);
  return bundle;
}

TBytes WithCheckedLength(TBytes bundle, std::int32_t delta) {
  PutInt32(bundle.data() + kCheckedLengthOffset, GetInt32(bundle.data() + kCheckedLengthOffset) + delta);
  FixChecksum(bundle);
  return bundle;
}

TBytes NegativeCheckedLength() {
  TBytes bundle = Bundle({Terminator()});
  PutInt32(bundle.data() + kCheckedLengthOffset, -1);
  PutInt32(bundle.data() + kChecksumOffset, 1);
  return bundle;
}

}  // namespace zt::test
