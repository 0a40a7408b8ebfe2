/*
 * Reads a setup bundle and extracts its folders and files, logging what it makes. The constructor
 * reads the header once and keeps the entry tree, the file time and the size of the source; each
 * extraction opens the source anew and refuses it when that size has changed. An install checks
 * path lengths, opens the destination, then walks the tree, making folders through their open
 * parents and inflating files block by block. Opening the destination, making folders and writing
 * files share one retry loop that asks OnException. A folder is logged before its contents, so the
 * log can be undone backwards.
 */
#include "installer/Installer.h"

#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <vector>

#include "foundation/AnsiCodePage.h"
#include "foundation/desktop/DesktopServices.h"
#include "foundation/files/Paths.h"
#include "foundation/streams/ZlibStream.h"
#include "installer/BundleStreams.h"
#include "installer/EmbeddedResources.h"
#include "installer/InstallPaths.h"
#include "installer/TargetFolder.h"

namespace zt {
namespace {

constexpr std::int64_t kInflateBlock = 65536;

// A name the install handler may give a file: one path component.
bool IsValidFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find(kPathDelimiter) == std::string::npos;
}

// The length of the longest path below a folder, its delimiter included.
std::int64_t LongestPathBelow(const std::vector<TBundleEntry>& entries) {
  // Lengths are counted in UTF-8 bytes, the form in which names reach the disk. A folder "bin"
  // holding "tool" gives 3 + 1 + 4 = 8; an empty listing gives 0.
  std::int64_t longest = 0;
  for (const TBundleEntry& entry : entries) {
    // A folder's path is logged with its trailing delimiter.
    const std::int64_t length = std::ssize(AnsiToUtf8(entry.Name)) + (entry.IsFolder ? 1 : 0);
    longest = std::max(longest, length + (entry.IsFolder ? LongestPathBelow(entry.Children) : 0));
  }
  return longest;
}

}  // namespace

void InflateEntry(TStream& bundle, const TBundleEntry& entry,
                  const std::function<void(const void* data, std::int64_t count)>& sink) {
  if (entry.Size == 0) return;  // the content of an empty file is never read
  // The zlib data are read from the entry's own content bytes only, and must give exactly its size; damaged data
  // are a damaged bundle, whatever zlib calls them.
  try {
    TStreamWindow content(bundle, entry.ContentPosition, entry.ContentSize);
    auto inflater = std::make_unique<TDecompressionStream>(content);
    // A 100-byte entry gets a 100-byte buffer, while one of 150000 bytes gets 65536 and passes
    // through in several blocks. The size is never 0 here, because empty entries have returned
    // already.
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min<std::int64_t>(kInflateBlock, entry.Size)));
    for (std::int64_t remaining = entry.Size; remaining > 0;) {
      // Asking for no more than the remainder keeps the sink from receiving bytes beyond
      // entry.Size. Data that end early give a count of 0 and are reported as corrupted.
      const std::int64_t got = inflater->Read(buffer.data(), std::min<std::int64_t>(remaining, buffer.size()));
      if (got <= 0) throw ESetupError(kCorruptedMessage);
      sink(buffer.data(), got);
      remaining -= got;
    }
    // With all the expected bytes delivered, one more read must find the end; a further byte means
    // the content is longer than the header says. The sink has received the whole file by then, so
    // a caller must still be ready to discard it.
    std::uint8_t extra = 0;
    if (inflater->Read(&extra, 1) != 0) throw ESetupError(kCorruptedMessage);
  } catch (const EZlibError&) {
    throw ESetupError(kCorruptedMessage);
  }
}


std::string ExecutableFolderOf(const std::string& executable) {
  const std::string resolved = ResolvePath(executable);
  const std::string& path = resolved.empty() ? executable : resolved;
  // "/opt/app/setup" gives "/opt/app/". Without a delimiter, npos + 1 wraps to 0 and the result is
  // empty, which makes a file name appended to it relative to the current folder.
  return path.substr(0, path.rfind(kPathDelimiter) + 1);
}

TInstaller::TInstaller(std::string resourceName, std::string executable)
    : FExecutable(std::move(executable)), FResourceName(std::move(resourceName)) {
  ReadHeader();
}

TInstaller::~TInstaller() = default;

std::unique_ptr<TStream> TInstaller::OpenStream() const {
  // A resource name settles the source: when the resource is missing this raises, and neither the
  // trailer nor the data file is tried.
  if (!FResourceName.empty()) {
    const auto resource = FindEmbeddedResource(FResourceName);
    if (!resource) throw ESetupError("Resource " + FResourceName + " not found");
    return std::make_unique<TReadOnlyMemoryStream>(resource->data(), static_cast<std::int64_t>(resource->size()));
  }
  const TExecutableTrailer trailer = ReadExecutableTrailer(FExecutable);
  if (trailer.Offset > 0) {
    auto program = std::make_unique<TFileStream>(FExecutable, TFileMode::fmOpenRead);
    // The window takes over the program stream and shifts positions, so that position 0 is the
    // first bundle byte and the trailer lies outside it.
    return std::make_unique<TStreamWindow>(std::move(program), trailer.Offset, trailer.PayloadEnd() - trailer.Offset);
  }
  if (!trailer.Present) {
    // A program without a trailer that is longer than its own image lost its end: the bundle was appended and cut
    // short, so whatever "Setup.dat" lies beside it is not its bundle.
    TFileStream program(FExecutable, TFileMode::fmOpenRead);
    const std::optional<std::int64_t> imageSize = ElfImageSize(program);
    if (imageSize && program.Size() > *imageSize) throw ESetupError(kCorruptedMessage);
  }
  // Reached when no bundle is appended: either the trailer is present with no positive offset, or
  // there is none and the program is not longer than its image, or the image size is unknown.
  return std::make_unique<TFileStream>(ExecutableFolderOf(FExecutable) + kSetupDataFile, TFileMode::fmOpenRead);
}

void TInstaller::ReadHeader() {
  const std::unique_ptr<TStream> bundle = OpenStream();
  TBundleHeader header = ReadBundleHeader(*bundle);
  // The entries hold positions within this source, so the extracting methods compare its size with
  // this one before they trust those positions.
  FSourceSize = bundle->Size();
  // A date no file can carry leaves the files with the time they were written.
  FFileTime = DateTimeToDosDateTime(header.Date).value_or(0);
  FVersion = std::move(header.Version);
  FEntries = std::move(header.Entries);
}

// The kind's letter goes directly before the item: lkFile with "/opt/a" becomes "F/opt/a".
void TInstaller::AddLog(TLogKind kind, const std::string& item) { FLog.push_back(kLogKinds[kind] + item); }

std::int64_t TInstaller::GetComponentSpace(const std::string& componentName) const {
  // Bundle names are kept in the ANSI code page, so the UTF-8 argument is converted before the
  // comparison.
  const TBundleEntry* entry = FindTopLevelEntry(FEntries, Utf8ToAnsi(componentName), true);
  return entry != nullptr ? SumFileSizes(entry->Children) : 0;
}

std::unique_ptr<TMemoryStream> TInstaller::GetFileStream(const std::string& fileName) const {
  const TBundleEntry* entry = FindTopLevelEntry(FEntries, Utf8ToAnsi(fileName), false);
  if (entry == nullptr) return nullptr;
  // Checked before the bundle is opened, so an oversized entry never has memory filled for it;
  // exactly kMaxLooseFileSize still passes.
  if (entry->Size > kMaxLooseFileSize) throw ESetupError("The setup file \"" + fileName + "\" is too large");
  const std::unique_ptr<TStream> bundle = OpenStream();
  if (bundle->Size() != FSourceSize) throw ESetupError(kCorruptedMessage);
  auto content = std::make_unique<TMemoryStream>();
  InflateEntry(*bundle, *entry, [&](const void* data, std::int64_t count) { content->WriteBuffer(data, count); });
  // Writing leaves the position at the end, where a caller would read nothing.
  content->SetPosition(0);
  return content;
}

void TInstaller::InstallComponent(const std::string& componentName, const std::string& path,
                                  std::uint32_t installFileTime) {
  const TBundleEntry* entry = FindTopLevelEntry(FEntries, Utf8ToAnsi(componentName), true);
  // An unknown component is not an error: nothing is written and nothing is logged.
  if (entry == nullptr) return;
  const std::unique_ptr<TStream> bundle = OpenStream();
  if (bundle->Size() != FSourceSize) throw ESetupError(kCorruptedMessage);
  const std::string dest = IncludeTrailingPathDelimiterOrEmpty(path);
  // Must come before OpenDestination, which already creates folders and logs them.
  CheckPathLengths(entry->Children, dest);
  const TTargetFolder folder = OpenDestination(dest);
  ExtractListing(*bundle, entry->Children, dest, folder, installFileTime != 0 ? installFileTime : FFileTime);
}

void TInstaller::InstallFiles(const std::string& path) {
  const std::unique_ptr<TStream> bundle = OpenStream();
  if (bundle->Size() != FSourceSize) throw ESetupError(kCorruptedMessage);
  const std::string dest = IncludeTrailingPathDelimiterOrEmpty(path);
  // An empty path passes this check and opens no folder; the extraction below then only counts
  // sizes, and that count is dropped.
  CheckPathLengths(FEntries, dest);
  const TTargetFolder folder = OpenDestination(dest);
  ExtractListing(*bundle, FEntries, dest, folder, FFileTime);
}

void TInstaller::CheckComponentPaths(const std::string& componentName, const std::string& path) const {
  if (const TBundleEntry* entry = FindTopLevelEntry(FEntries, Utf8ToAnsi(componentName), true))
    CheckPathLengths(entry->Children, IncludeTrailingPathDelimiterOrEmpty(path));
}

void TInstaller::CheckPathLengths(const std::vector<TBundleEntry>& entries, const std::string& dest) const {
  // Open folders would let the engine write deeper, but nothing could remove such files again by their paths.
  if (!dest.empty() && std::ssize(dest) + LongestPathBelow(entries) >= PATH_MAX)
    throw ESetupError("The files cannot be installed in \"" + dest + "\": their paths would be longer than " +
                      std::to_string(PATH_MAX - 1) + " bytes");
}

void TInstaller::Retrying(const std::string& fileName, const std::function<void()>& action) {
  // The action may run many times, so it must be able to start over after a partial failure. Retry
  // is reset for each failure, and without a handler the first exception leaves unchanged.
  for (;;) {
    try {
      action();
      return;
    } catch (const std::exception& error) {
      bool retry = false;
      if (OnException) OnException(*this, error, fileName, retry);
      if (!retry) throw;
    }
  }
}

TTargetFolder TInstaller::OpenDestination(const std::string& dest) {
  if (dest.empty()) return {};
  TTargetFolder folder;
  Retrying(dest, [&] {
    // The result is ignored because opening the folder is the real test; errno is read straight
    // after the failed open, before another call can change it.
    InstallEmptyFolder(dest, false);
    folder = TTargetFolder::OpenPath(dest);
    if (!folder.IsOpen()) RaiseFolderError(dest, errno);
  });
  return folder;
}

TTargetFolder TInstaller::MakeFolder(const TTargetFolder& parent, const std::string& name, const std::string& dest) {
  TTargetFolder folder;
  Retrying(dest, [&] {
    switch (parent.MakeSubFolder(name)) {
      case TTargetFolder::TFolderResult::frCreated: AddLog(lkFolder, dest); break;
      case TTargetFolder::TFolderResult::frExisted: AddLog(lkExisting, dest); break;
      case TTargetFolder::TFolderResult::frFailed: RaiseFolderError(dest, errno);
    }
    // The folder is logged before it is opened, so one that was created but cannot be opened is
    // still in the log. It is opened by name through its parent; dest serves only the log and the
    // messages.
    folder = parent.OpenSubFolder(name);
    if (!folder.IsOpen()) RaiseFolderError(dest, errno);
  });
  return folder;
}

std::int64_t TInstaller::ExtractListing(TStream& bundle, const std::vector<TBundleEntry>& entries,
                                        const std::string& dest, const TTargetFolder& folder,
                                        std::uint32_t fileTime) {
  // Stays 0 when dest is set. With an empty dest, a folder holding files of 10 and 20 bytes beside
  // a file of 5 gives 35, and nothing is written.
  std::int64_t counted = 0;
  for (const TBundleEntry& entry : entries) {
    if (entry.IsFolder) {
      if (dest.empty()) {
        counted += ExtractListing(bundle, entry.Children, dest, folder, fileTime);
        continue;
      }
      const std::string name = AnsiToUtf8(entry.Name);
      const std::string subDest = dest + name + kPathDelimiter;
      // MakeFolder runs before the recursive call, so the folder's log line precedes those of its
      // contents. The returned folder lives until the call ends and is thus open while its
      // children are written.
      ExtractListing(bundle, entry.Children, subDest, MakeFolder(folder, name, subDest), fileTime);
    } else if (dest.empty()) {
      counted += entry.Size;
    } else {
      ExtractFile(bundle, entry, dest, folder, fileTime);
    }
  }
  return counted;
}

void TInstaller::ExtractFile(TStream& bundle, const TBundleEntry& entry, const std::string& dest,
                             const TTargetFolder& folder, std::uint32_t fileTime) {
  std::string fileName = dest + AnsiToUtf8(entry.Name);
  std::int32_t attr = 0;
  // Asked once per file and outside the retry loop, so a retry keeps the chosen name and
  // attributes.
  if (OnInstall) OnInstall(*this, fileName, attr);
  if (fileName.empty()) return;
  // The handler may rename the file, but only within its folder: the file is written through the folder the
  // engine holds, never by a path that a link could lead elsewhere.
  const std::string name = fileName.substr(std::min(dest.size(), fileName.size()));
  // With dest "/opt/app/", "/opt/app/b.txt" passes as "b.txt", while "/opt/app/x/b.txt" is refused
  // for its delimiter. A path shorter than dest leaves an empty name and is refused too.
  if (fileName.compare(0, dest.size(), dest) != 0 || !IsValidFileName(name))
    throw ESetupError("The file \"" + fileName + "\" is not in the folder \"" + dest + "\"");
  // A file left in place is not logged either, so uninstalling does not remove it.
  if (!FOverwrite && folder.Exists(name)) return;

  // A time of 0 means that none is known; no time is then handed to WriteFile.
  const std::optional<std::int64_t> unixTime =
      fileTime != 0 ? std::optional<std::int64_t>(DosDateTimeToUnixTime(fileTime)) : std::nullopt;
  const bool readOnly = (attr & kAttrReadOnly) != 0;
  // Each attempt calls InflateEntry again, which opens a new window on the entry's content and so
  // begins at its first byte.
  Retrying(fileName, [&] {
    folder.WriteFile(name, [&](const TTargetFolder::TContentSink& sink) { InflateEntry(bundle, entry, sink); },
                     readOnly, unixTime);
  });
  AddLog(lkFile, fileName);
}

bool TInstaller::InstallEmptyFolder(const std::string& path, bool isRemovable) {
  if (path.empty()) return false;
  // A folder that was there before is the user's: even a removable one is never deleted with its files.
  if (IsFolderPath(path)) {
    AddLog(lkExisting, path);
    return true;
  }
  // Trailing delimiters would hide the parent: "/opt/app/" is cut to "/opt/app", whose parent is
  // "/opt/". For "/" or a bare name the parent is empty, which ends the recursion.
  std::string trimmed = path;
  while (!trimmed.empty() && trimmed.back() == kPathDelimiter) trimmed.pop_back();
  const std::size_t slash = trimmed.rfind(kPathDelimiter);
  const std::string parent = slash == std::string::npos ? std::string() : trimmed.substr(0, slash + 1);
  if (parent != path) InstallEmptyFolder(parent, false);
  // mkdir's mode is reduced by the process umask; chmod sets the full mode, but only on a folder
  // this call has made.
  if (::mkdir(path.c_str(), TTargetFolder::kFolderMode) == 0) ::chmod(path.c_str(), TTargetFolder::kFolderMode);
  if (!IsFolderPath(path)) return false;
  // Missing parents were logged by the recursion above, as plain folders even when this one is
  // removable.
  AddLog(isRemovable ? lkRemovableFolder : lkFolder, path);
  return true;
}

void TInstaller::InstallRegistryKey(TRegistryRootKey root, const std::string& key, TInstallRegistrySection section) {
  switch (root) {
    case TRegistryRootKey::rkClassesRoot: AddLog(lkClassesKey, key); break;
    case TRegistryRootKey::rkCurrentUser: AddLog(lkUserKey, key); break;
    case TRegistryRootKey::rkLocalMachine:
      // The registry view matters only for machine keys; for the other roots the section is
      // ignored.
      AddLog(section == TInstallRegistrySection::ir64BitRegistry ? lkMachineKey64 : lkMachineKey, key);
      break;
  }
}

void TInstaller::InstallShortcut(const std::string& shortcutFileName, const std::string& target,
                                 const std::string& arguments, std::int32_t iconIndex) {
  DesktopServices().CreateShortcut(shortcutFileName, target, arguments, iconIndex);
  // Logged as an ordinary file, and only once CreateShortcut has returned without raising.
  AddLog(lkFile, shortcutFileName);
}

}  // namespace zt
