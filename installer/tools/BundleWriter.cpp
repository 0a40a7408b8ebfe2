/*
 * Packs a folder tree into a bundle and joins a finished bundle to a program. WriteBundle reserves
 * room for the header, writes the version and lets TListingWriter add the entries depth first; the
 * header is filled in last because length, checksum and file count are known only then. Entry
 * headers are patched in the same way, so the output stream must allow seeking and reading back.
 * Failures surface as exceptions, which skip the Commit that ends the writing of the output.
 */
#include "installer/tools/BundleWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>

#include "foundation/AnsiCodePage.h"
#include "foundation/streams/SafeFileStream.h"
#include "foundation/streams/ZlibStream.h"
#include "installer/BundleReader.h"
#include "installer/SetupData.h"
#include "platform/AsciiCase.h"

namespace zt {
namespace {

constexpr std::int64_t kReadBlock = 65536;
// Sizes are stored as signed 32-bit numbers, so the 64-bit values are tested against this limit
// before they are narrowed.
constexpr std::int64_t kMaxInt32 = 0x7FFFFFFF;

[[noreturn]] void Refuse(const std::string& path, const std::string& reason) {
  throw EBundleWriteError(path + ": " + reason);
}

// Path serves disk access and messages, Name the sorting, and only AnsiName goes into the bundle.
// Size stays 0 for a folder.
struct TTreeItem {
  std::string Name;      // as on disk (UTF-8)
  std::string AnsiName;  // as stored
  std::string Path;
  bool IsFolder = false;
  std::int64_t Size = 0;
};

// The Windows-1252 form of a name, refused when the code page lacks one of its characters or it is too long.
std::string StoredName(const std::string& name, const std::string& path) {
  std::string ansi;
  // NextUtf8CodePoint moves pos forward, so the loop has no step of its own.
  for (std::size_t pos = 0; pos < name.size();) {
    const char32_t codePoint = NextUtf8CodePoint(name, pos);
    const char c = CodePointToAnsiChar(codePoint);
    // The replacement character signals a failed conversion unless the name really holds a
    // question mark; that case is left to IsValidEntryName.
    if (c == kAnsiReplacementChar && codePoint != U'?')
      Refuse(path, "the name has a character that Windows-1252 cannot hold");
    ansi += c;
  }
  // Counted in stored bytes: "é" is one here, though two in UTF-8.
  if (ansi.size() > kMaxNameLength) Refuse(path, "the name is longer than 67 bytes in Windows-1252");
  if (!IsValidEntryName(ansi)) Refuse(path, "the name cannot be stored");
  return ansi;
}

std::vector<TTreeItem> ListFolder(const std::string& folder, bool topLevel) {
  // The smart pointer closes the directory also when Refuse throws in the loop.
  std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(folder.c_str()), ::closedir);
  if (!directory) Refuse(folder, std::strerror(errno));
  std::vector<TTreeItem> items;
  while (const dirent* found = ::readdir(directory.get())) {
    const std::string name = found->d_name;
    if (name == "." || name == "..") continue;
    TTreeItem item;
    item.Name = name;
    item.Path = folder + "/" + name;
    struct stat info {};
    // lstat does not follow links, so a link is seen as one and refused below instead of being
    // packed as its target.
    if (::lstat(item.Path.c_str(), &info) != 0) Refuse(item.Path, std::strerror(errno));
    if (S_ISDIR(info.st_mode)) {
      item.IsFolder = true;
    } else if (S_ISREG(info.st_mode)) {
      item.Size = info.st_size;
      if (item.Size > kMaxInt32) Refuse(item.Path, "files of 2 GiB or more cannot be packed");
    } else {
      Refuse(item.Path, "links, FIFOs, sockets and devices cannot be packed");
    }
    item.AnsiName = StoredName(name, item.Path);
    items.push_back(std::move(item));
  }
  // readdir gives no fixed order; sorting by bytes makes the output repeatable. "B" (0x42) comes
  // before "a" (0x61).
  std::sort(items.begin(), items.end(), [](const TTreeItem& a, const TTreeItem& b) { return a.Name < b.Name; });
  // Two folders "Docs" and "docs" are refused, but a folder "Docs" beside a file "docs" passes.
  if (topLevel)  // the reader finds top-level entries of one kind without regard to case
    for (std::size_t i = 0; i < items.size(); ++i)
      for (std::size_t j = i + 1; j < items.size(); ++j)
        if (items[i].IsFolder == items[j].IsFolder && SameTextAscii(items[i].AnsiName, items[j].AnsiName))
          Refuse(items[j].Path, "differs from \"" + items[i].Name + "\" only in letter case");
  return items;
}

// Writes a listing as a run of entries, each a header followed by its content, closed by an empty
// header. A folder's content is itself such a listing, hence the recursion. Both references must
// outlive the writer.
class TListingWriter {
 public:
  TListingWriter(TStream& out, TBundleContents& contents) : FOut(out), FContents(contents) {}

  void WriteListing(const std::string& folder, bool topLevel) {
    for (const TTreeItem& item : ListFolder(folder, topLevel)) {
      FContents.Paths.push_back(item.Path);
      // The content size is unknown until the content is written, so the header goes out with 0
      // first and is written again at this position.
      const std::int64_t headerPosition = FOut.Position();
      TBundleEntryHeader header{item.AnsiName, 0, item.IsFolder ? kFolderMarker : static_cast<std::int32_t>(item.Size)};
      WriteBundleEntryHeader(FOut, header);
      if (item.IsFolder) {
        WriteListing(item.Path, false);
      } else {
        WriteFileContent(item);
        ++FContents.FileCount;
      }
      const std::int64_t end = FOut.Position();
      // For a folder this counts everything beneath it, including the nested headers and the
      // closing one.
      const std::int64_t contentSize = end - headerPosition - kEntryHeaderSize;
      if (contentSize > kMaxInt32) Refuse(item.Path, "the bundle would exceed 2 GiB");
      header.ContentSize = static_cast<std::int32_t>(contentSize);
      FOut.SetPosition(headerPosition);
      WriteBundleEntryHeader(FOut, header);
      // Without the return to the end, the next entry would overwrite this one's content.
      FOut.SetPosition(end);
    }
    // Also written for an empty folder, whose content is therefore one header and not zero bytes.
    WriteBundleEntryHeader(FOut, TBundleEntryHeader{});
  }

 private:
  void WriteFileContent(const TTreeItem& item) {
    if (item.Size == 0) return;  // an empty file has no content
    TFileStream file(item.Path, TFileMode::fmOpenRead);
    // Every file gets a compressor of its own, so its data can be unpacked without the files
    // before it.
    auto compressor = std::make_unique<TCompressionStream>(TCompressionLevel::clMax, FOut);
    std::vector<std::uint8_t> buffer(kReadBlock);
    std::int64_t total = 0;
    for (std::int64_t got; (got = file.Read(buffer.data(), kReadBlock)) > 0; total += got)
      compressor->WriteBuffer(buffer.data(), got);
    // The entry header already carries the size found by ListFolder, so the bytes read must add up
    // to it.
    if (total != item.Size) Refuse(item.Path, "the file changed while it was packed");
    // Compressed data may still be held back until now; the caller measures the content by the
    // stream position right afterwards.
    compressor->Finish();
  }

  TStream& FOut;
  TBundleContents& FContents;
};

}  // namespace

TBundleContents WriteBundle(const std::string& out, const std::string& tree, const TProgramVersion& version,
                            TDateTime date) {
  struct stat info {};
  // stat follows links, so the tree itself may be named through one, unlike the entries inside it.
  if (::stat(tree.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) Refuse(tree, "not a folder");
  TBundleContents contents;
  contents.Paths.push_back(tree);
  TSafeFileStream file(out, TFileMode::fmCreate);
  std::uint8_t header[kBundleHeaderSize] = {};
  file.WriteBuffer(header, kBundleHeaderSize);
  version.SaveToStream(file);
  TListingWriter(file, contents).WriteListing(tree, true);

  const std::int64_t checkedLength = file.Position() - kBundleHeaderSize;
  // Many entries can each stay below the limit and still exceed it together.
  if (checkedLength > kMaxInt32) Refuse(tree, "the bundle would exceed 2 GiB");
  file.SetPosition(kBundleHeaderSize);
  // Computed by reading the file back, because the entry headers were patched after they were
  // first written; a running checksum would have covered the old sizes.
  const std::uint32_t adler = StreamAdler32(file, checkedLength);
  std::memcpy(header, kBundleSignature.data(), kSignatureSize);
  PutInt32(header + kCheckedLengthOffset, static_cast<std::int32_t>(checkedLength));
  PutInt32(header + kChecksumOffset, static_cast<std::int32_t>(adler));
  std::memcpy(header + kDateOffset, &date, sizeof date);
  PutInt32(header + kFileCountOffset, contents.FileCount);
  file.SetPosition(0);
  file.WriteBuffer(header, kBundleHeaderSize);
  file.Commit();
  return contents;
}

void AppendBundle(const std::string& program, const std::string& bundle, const std::string& out) {
  const TExecutableTrailer trailer = ReadExecutableTrailer(program);
  if (trailer.Present) Refuse(program, "the program carries a bundle or uninstall data already");
  if (trailer.FileSize > kMaxInt32) Refuse(program, "programs of 2 GiB or more cannot carry a bundle");
  TFileStream bundleFile(bundle, TFileMode::fmOpenRead);
  ReadBundleHeader(bundleFile);  // only a sound bundle is appended
  TFileStream programFile(program, TFileMode::fmOpenRead);
  TSafeFileStream file(out, TFileMode::fmCreate);
  file.CopyFrom(programFile, 0);
  // Reading the header has moved the position, and the copy must start with the bundle's first
  // byte.
  bundleFile.SetPosition(0);
  file.CopyFrom(bundleFile, 0);
  // The bundle follows the program directly, so the program's size is also the bundle's offset:
  // after 1000 bytes of program it starts at 1000.
  WriteExecutableTrailer(file, static_cast<std::int32_t>(trailer.FileSize), 0);
  file.Commit();
  if (::chmod(out.c_str(), 0755) != 0) Refuse(out, std::strerror(errno));
}

}  // namespace zt
