#include "installer/Installer.h"

#include <sys/stat.h>
#include <vector>

#include "foundation/AnsiCodePage.h"
#include "foundation/DesktopServices.h"
#include "foundation/Paths.h"
#include "foundation/ZlibStream.h"
#include "installer/BundleStreams.h"
#include "installer/EmbeddedResources.h"
#include "installer/InstallPaths.h"
#include "installer/TargetFolder.h"

namespace zt {
namespace {

constexpr std::int64_t kInflateBlock = 65536;

}  // namespace

void InflateEntry(TStream& bundle, const TBundleEntry& entry,
                  const std::function<void(const void* data, std::int64_t count)>& sink) {
  if (entry.Size == 0) return;  // the content of an empty file is never read
  // The zlib data are read from the entry's own content bytes only, and must give exactly its size.
  TStreamWindow content(bundle, entry.ContentPosition, entry.ContentSize);
  auto inflater = std::make_unique<TDecompressionStream>(content);
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min<std::int64_t>(kInflateBlock, entry.Size)));
  for (std::int64_t remaining = entry.Size; remaining > 0;) {
    const std::int64_t got = inflater->Read(buffer.data(), std::min<std::int64_t>(remaining, buffer.size()));
    if (got <= 0) throw ESetupError(kCorruptedMessage);
    sink(buffer.data(), got);
    remaining -= got;
  }
  std::uint8_t extra = 0;
  if (inflater->Read(&extra, 1) != 0) throw ESetupError(kCorruptedMessage);
}

std::string ExecutableFolderOf(const std::string& executable) {
  const std::string resolved = ResolvePath(executable);
  const std::string& path = resolved.empty() ? executable : resolved;
  return path.substr(0, path.rfind(kPathDelimiter) + 1);
}

TInstaller::TInstaller(std::string resourceName, std::string executable)
    : FExecutable(std::move(executable)), FResourceName(std::move(resourceName)) {
  ReadHeader();
}

TInstaller::~TInstaller() = default;

std::unique_ptr<TStream> TInstaller::OpenStream() const {
  if (!FResourceName.empty()) {
    const auto resource = FindEmbeddedResource(FResourceName);
    if (!resource) throw ESetupError("Resource " + FResourceName + " not found");
    return std::make_unique<TReadOnlyMemoryStream>(resource->data(), static_cast<std::int64_t>(resource->size()));
  }
  const TExecutableTrailer trailer = ReadExecutableTrailer(FExecutable);
  if (trailer.Offset > 0) {
    auto program = std::make_unique<TFileStream>(FExecutable, TFileMode::fmOpenRead);
    return std::make_unique<TStreamWindow>(std::move(program), trailer.Offset, trailer.PayloadEnd() - trailer.Offset);
  }
  return std::make_unique<TFileStream>(ExecutableFolderOf(FExecutable) + kSetupDataFile, TFileMode::fmOpenRead);
}

void TInstaller::ReadHeader() {
  const std::unique_ptr<TStream> bundle = OpenStream();
  TBundleHeader header = ReadBundleHeader(*bundle);
  FSourceSize = bundle->Size();
  // A date no file can carry leaves the files with the time they were written.
  FFileTime = DateTimeToDosDateTime(header.Date).value_or(0);
  FVersion = std::move(header.Version);
  FEntries = std::move(header.Entries);
}

void TInstaller::AddLog(TLogKind kind, const std::string& item) { FLog.push_back(kLogKinds[kind] + item); }

std::int64_t TInstaller::GetComponentSpace(const std::string& componentName) const {
  const TBundleEntry* entry = FindTopLevelEntry(FEntries, Utf8ToAnsi(componentName), true);
  return entry != nullptr ? SumFileSizes(entry->Children) : 0;
}

std::unique_ptr<TMemoryStream> TInstaller::GetFileStream(const std::string& fileName) const {
  const TBundleEntry* entry = FindTopLevelEntry(FEntries, Utf8ToAnsi(fileName), false);
  if (entry == nullptr) return nullptr;
  if (entry->Size > kMaxLooseFileSize) throw ESetupError("The setup file \"" + fileName + "\" is too large");
  const std::unique_ptr<TStream> bundle = OpenStream();
  if (bundle->Size() != FSourceSize) throw ESetupError(kCorruptedMessage);
  auto content = std::make_unique<TMemoryStream>();
  InflateEntry(*bundle, *entry, [&](const void* data, std::int64_t count) { content->WriteBuffer(data, count); });
  content->SetPosition(0);
  return content;
}

void TInstaller::InstallComponent(const std::string& componentName, const std::string& path,
                                  std::uint32_t installFileTime) {
  const TBundleEntry* entry = FindTopLevelEntry(FEntries, Utf8ToAnsi(componentName), true);
  if (entry == nullptr) return;
  const std::unique_ptr<TStream> bundle = OpenStream();
  if (bundle->Size() != FSourceSize) throw ESetupError(kCorruptedMessage);
  const std::string dest = IncludeTrailingPathDelimiterOrEmpty(path);
  InstallEmptyFolder(dest, false);
  const TTargetFolder folder = dest.empty() ? TTargetFolder() : TTargetFolder::OpenPath(dest);
  ExtractListing(*bundle, entry->Children, dest, folder, installFileTime != 0 ? installFileTime : FFileTime);
}

void TInstaller::InstallFiles(const std::string& path) {
  const std::unique_ptr<TStream> bundle = OpenStream();
  if (bundle->Size() != FSourceSize) throw ESetupError(kCorruptedMessage);
  const std::string dest = IncludeTrailingPathDelimiterOrEmpty(path);
  InstallEmptyFolder(dest, false);
  const TTargetFolder folder = dest.empty() ? TTargetFolder() : TTargetFolder::OpenPath(dest);
  ExtractListing(*bundle, FEntries, dest, folder, FFileTime);
}

std::int64_t TInstaller::ExtractListing(TStream& bundle, const std::vector<TBundleEntry>& entries,
                                        const std::string& dest, const TTargetFolder& folder,
                                        std::uint32_t fileTime) {
  std::int64_t counted = 0;
  for (const TBundleEntry& entry : entries) {
    if (entry.IsFolder) {
      if (dest.empty()) {
        counted += ExtractListing(bundle, entry.Children, dest, folder, fileTime);
        continue;
      }
      const std::string name = AnsiToUtf8(entry.Name);
      const std::string subDest = dest + name + kPathDelimiter;
      switch (folder.MakeSubFolder(name)) {
        case TTargetFolder::TFolderResult::frCreated: AddLog(lkFolder, subDest); break;
        case TTargetFolder::TFolderResult::frExisted: AddLog(lkExisting, subDest); break;
        case TTargetFolder::TFolderResult::frFailed: break;  // no folder: its files fail one by one
      }
      ExtractListing(bundle, entry.Children, subDest, folder.OpenSubFolder(name), fileTime);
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
  const std::string name = AnsiToUtf8(entry.Name);
  std::string fileName = dest + name;
  std::int32_t attr = 0;
  if (OnInstall) OnInstall(*this, fileName, attr);
  if (fileName.empty()) return;
  // A name the handler changed may lie anywhere; it is the caller's choice and written as it names it.
  const bool renamed = fileName != dest + name;
  if (!FOverwrite && (renamed ? AnythingAt(fileName) : folder.Exists(name))) return;

  const std::optional<std::int64_t> unixTime =
      fileTime != 0 ? std::optional<std::int64_t>(DosDateTimeToUnixTime(fileTime)) : std::nullopt;
  const bool readOnly = (attr & kAttrReadOnly) != 0;
  const auto produce = [&](const TTargetFolder::TContentSink& sink) { InflateEntry(bundle, entry, sink); };
  for (;;) {
    try {
      if (renamed)
        WriteTargetFile(fileName, produce, readOnly, unixTime);
      else
        folder.WriteFile(name, produce, readOnly, unixTime);
      break;
    } catch (const std::exception& error) {
      bool retry = false;
      if (OnException) OnException(*this, error, fileName, retry);
      if (!retry) throw;
    }
  }
  AddLog(lkFile, fileName);
}

bool TInstaller::InstallEmptyFolder(const std::string& path, bool isRemovable) {
  if (path.empty()) return false;
  // A folder that was there before is the user's: even a removable one is never deleted with its files.
  if (IsFolderPath(path)) {
    AddLog(lkExisting, path);
    return true;
  }
  std::string trimmed = path;
  while (!trimmed.empty() && trimmed.back() == kPathDelimiter) trimmed.pop_back();
  const std::size_t slash = trimmed.rfind(kPathDelimiter);
  const std::string parent = slash == std::string::npos ? std::string() : trimmed.substr(0, slash + 1);
  if (parent != path) InstallEmptyFolder(parent, false);
  if (::mkdir(path.c_str(), TTargetFolder::kFolderMode) == 0) ::chmod(path.c_str(), TTargetFolder::kFolderMode);
  if (!IsFolderPath(path)) return false;
  AddLog(isRemovable ? lkRemovableFolder : lkFolder, path);
  return true;
}

void TInstaller::InstallRegistryKey(TRegistryRootKey root, const std::string& key, TInstallRegistrySection section) {
  switch (root) {
    case TRegistryRootKey::rkClassesRoot: AddLog(lkClassesKey, key); break;
    case TRegistryRootKey::rkCurrentUser: AddLog(lkUserKey, key); break;
    case TRegistryRootKey::rkLocalMachine:
      AddLog(section == TInstallRegistrySection::ir64BitRegistry ? lkMachineKey64 : lkMachineKey, key);
      break;
  }
}

void TInstaller::InstallShortcut(const std::string& shortcutFileName, const std::string& target,
                                 const std::string& arguments, std::int32_t iconIndex) {
  DesktopServices().CreateShortcut(shortcutFileName, target, arguments, iconIndex);
  AddLog(lkFile, shortcutFileName);
}

}  // namespace zt
