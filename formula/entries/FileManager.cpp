#include "formula/entries/FileManager.h"
#include "platform/AsciiCase.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <cstdio>
#include <stdexcept>

#include "formula/entries/EntryNames.h"
#include "foundation/ScopeExit.h"

namespace zt {
namespace {

constexpr std::string_view kVirtualPrefix = "::";
// Folder trees deeper than this are not searched (linked folders are walked once each, so this only bounds
// pathological trees).
constexpr int kMaxSearchDepth = 64;

std::string CouldNotOpenEntry(const std::string& fileName, const std::string& entry, TEntryKind kind) {
  return "Could not open " + DescribeEntry(fileName, entry, kind, false);
}

std::string FileNamePart(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The identity of an existing file or folder; nothing when the name names none.
std::optional<TFileIdentity> IdentityOf(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  return TFileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// Subfolders in the system's enumeration order, linked ones included: a shared formula collection is often
// linked into the formula folder. A folder already in walked (reached twice, or by a link that loops) is left
// out; the others are added to it.
std::vector<std::string> SubFolders(const std::string& folder, std::set<TFileIdentity>& walked) {
  std::vector<std::string> result;
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
  if (!dir) return result;
  while (const dirent* item = readdir(dir.get())) {
    const std::string name = item->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = JoinFolderAndName(folder, name);
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) continue;
    const TFileIdentity identity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
    if (walked.insert(identity).second) result.push_back(path);
  }
  return result;
}

char HexDigit(unsigned value) { return "0123456789ABCDEF"[value & 15]; }

std::string AccountIdentifier(std::uint32_t index) {
  std::string text(8, '0');
  for (int i = 7; i >= 0; --i, index >>= 4) text[static_cast<std::size_t>(i)] = HexDigit(index);
  return text;
}

}  // namespace

// ---- TVirtualEntryFile, TVirtualAccount ----

TVirtualEntryFile::TVirtualEntryFile(const std::string& prefix, std::string identifier,
                                     std::string logicalFileName)
    : TEntryFile(prefix + identifier), FIdentifier(std::move(identifier)),
      FLogicalFileName(std::move(logicalFileName)) {
  Reload(0);
}

TStream& TVirtualEntryFile::OpenStream(TStorageMode) {
  FStream.SetPosition(0);
  return FStream;
}

TVirtualEntryFile& TVirtualAccount::GetVirtualFile(const std::string& logicalFileName) {
  std::lock_guard guard(FSection);
  const bool relative = IsRelativeEntryPath(logicalFileName);
  const std::string wanted = relative ? FileNamePart(logicalFileName) : logicalFileName;
  for (const auto& file : FFiles) {
    const std::string candidate = relative ? FileNamePart(file->LogicalFileName()) : file->LogicalFileName();
    if (SameTextAscii(candidate, wanted)) return *file;
  }
  const std::string prefix = std::string(kVirtualPrefix) + FIdentifier + ":";
  FFiles.push_back(std::make_unique<TVirtualEntryFile>(prefix, std::to_string(FFiles.size()), logicalFileName));
  return *FFiles.back();
}

TVirtualEntryFile* TVirtualAccount::FindFile(const std::string& identifier) {
  std::lock_guard guard(FSection);
  for (const auto& file : FFiles) {
    if (SameTextAscii(file->Identifier(), identifier)) return file.get();
  }
  return nullptr;
}

// ---- TFileManager: files ----

TFileManager::~TFileManager() {
  while (!FFileList.empty()) FFileList.pop_back();  // newest first
  FAccounts.clear();
}

bool TFileManager::IsVirtualFile(const std::string& fileName) {
  return fileName.compare(0, kVirtualPrefix.size(), kVirtualPrefix) == 0;
}

TEntryFile& TFileManager::OpenEntryFile(const std::string& fileName, TEntryFileMode mode) {
  return GetEntryFile(fileName, mode, 0);
}

TEntryFile& TFileManager::OpenEntryFile(const std::string& fileName, TEntryFileMode mode, const TFileStamp& stamp) {
  return GetEntryFile(fileName, mode, 0, &stamp);
}

TEntryFile& TFileManager::LoadEntryFile(const std::string& fileName, TEntryFileMode mode) {
  return GetEntryFile(fileName, mode, elLoadContents);
}

TEntryFile& TFileManager::GetEntryFile(const std::string& fileName, TEntryFileMode mode,
                                       TEntryLoadOptions options, const TFileStamp* knownStamp) {
  if (IsVirtualFile(fileName)) {
    // In memory, but rescanned like a file on disk once a read found its scan stale.
    TEntryFile& file = GetVirtualEntryFile(fileName);
    file.Reload(options);
    return file;
  }
  TEntryFile* file = nullptr;
  const TFileStamp stamp = knownStamp ? *knownStamp : GetFileStamp(fileName);
  {
    std::unique_lock guard(FSection);
    const auto cached = FindCachedFile(fileName, stamp);
    if (cached != FFileList.end()) {
      file = cached->get();
      file->AddRef();
      std::rotate(cached, std::next(cached), FFileList.end());
    } else {
      if (FFileList.size() >= kCacheSize) {
        const auto unused = std::find_if(FFileList.begin(), FFileList.end(),
                                         [](const auto& f) { return f->RefCount() <= 0; });
        if (unused != FFileList.end()) FFileList.erase(unused);
      }
      FFileList.push_back(std::make_unique<TEntryFile>(fileName, mode, options));
      return *FFileList.back();
    }
  }
  TScopeExit release([&] { file->Release(); });
  // The stamp just read serves the file's own check when it was read under the file's name.
  if (file->FileName() == fileName)
    file->Reload(options, stamp);
  else
    file->Reload(options);
  release.Release();
  return *file;
}

std::vector<std::unique_ptr<TEntryFile>>::iterator TFileManager::FindCachedFile(const std::string& fileName,
                                                                               const TFileStamp& stamp) {
  // One object per file, however it is named (a link, "./x", a relative name): two objects would have two
  // locks, and an append through one could race a replacement through the other. An existing name needs no
  // other spelling, and its stamp, read once, also serves the canonical name.
  const bool exists = stamp.ModificationTime != -1;
  const std::string resolved = exists ? fileName : ResolveFileNameCase(fileName);
  const std::string canonical = exists ? CanonicalFileName(fileName, stamp) : CanonicalFileName(resolved);
  const auto newestFirst = [&](auto matches) {
    const auto it = std::find_if(FFileList.rbegin(), FFileList.rend(), [&](const auto& f) { return matches(*f); });
    return it == FFileList.rend() ? FFileList.end() : std::prev(it.base());
  };
  auto found = newestFirst([&](const TEntryFile& f) { return f.CanonicalName() == canonical; });
  if (found != FFileList.end()) return found;
  const std::optional<TFileIdentity> identity = IdentityOf(resolved);
  if (!identity) {
    // Names that differ in case only name one file when neither exists yet (a file made on a system that
    // ignores case); on this system two existing such names can be two files.
    return newestFirst([&](const TEntryFile& f) { return SameTextAscii(f.CanonicalName(), canonical); });
  }
  // Another name of the same file (a hard link).
  return newestFirst([&](const TEntryFile& f) { return IdentityOf(f.CanonicalName()) == identity; });
}

TEntryFile& TFileManager::GetVirtualEntryFile(const std::string& name) {
  const std::string rest = name.substr(kVirtualPrefix.size());
  const std::size_t colon = rest.find(':');
  const std::string accountId = rest.substr(0, colon);
  const std::string fileId = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
  TVirtualAccount* account = nullptr;
  {
    std::lock_guard guard(FSection);
    for (const auto& a : FAccounts) {
      if (SameTextAscii(a->Identifier(), accountId)) account = a.get();
    }
  }
  TVirtualEntryFile* file = account == nullptr ? nullptr : account->FindFile(fileId);
  if (file == nullptr) throw EEntryError("Could not open '" + name + "'");
  return *file;
}

std::size_t TFileManager::CachedFileCount() {
  std::lock_guard guard(FSection);
  return FFileList.size();
}

std::size_t TFileManager::VirtualAccountCount() {
  std::lock_guard guard(FSection);
  return FAccounts.size();
}

TEntryFile& TFileManager::OpenEntry(const std::string& fileName, const std::string& entry, std::int32_t& index,
                                    TEntryKind kind) {
  try {
    TEntryFile& file = OpenEntryFile(fileName, TEntryFileMode::efOpenExisting);
    file.Lock();
    index = file.FindEntry(entry, kind);
    if (index < 0) {
      file.Unlock();
      file.Release();
      throw EEntryError("missing entry");
    }
    return file;
  } catch (const EEntryError&) {
    throw EEntryError(CouldNotOpenEntry(fileName, entry, kind));
  }
}

std::unique_ptr<TEntryStream> TFileManager::OpenEntryStream(const std::string& fileName, const std::string& entry,
                                                            TEntryFile*& entryFile, TEntryKind kind) {
  std::int32_t index = -1;
  TEntryFile& file = OpenEntry(fileName, entry, index, kind);
  TScopeExit unlockAndRelease([&] {
    file.Unlock();
    file.Release();
  });
  // Opening the file checked it on disk an instant ago, and its lock is held since.
  std::unique_ptr<TEntryStream> stream = TEntryStream::CreateCurrent(file.GetEntryData(index));
  unlockAndRelease.Release();
  file.Unlock();
  entryFile = &file;
  return stream;
}

std::unique_ptr<TEntryStream> TFileManager::OpenEntryStream(TEntryFile& file, const std::string& fileName,
                                                            const std::string& entry, TEntryKind kind) {
  TLockGuard guard(file);
  std::int32_t index = -1;
  try {
    index = file.FindEntry(entry, kind);
  } catch (const EEntryError&) {
    index = -1;
  }
  if (index < 0) throw EEntryError(CouldNotOpenEntry(fileName, entry, kind));
  std::unique_ptr<TEntryStream> stream = TEntryStream::CreateCurrent(file.GetEntryData(index));
  file.AddRef();
  return stream;
}

void TFileManager::SearchEntry(const std::vector<std::string>& paths, std::string& fileName,
                               const std::string& entry, TEntryKind kind) {
  if (IsVirtualFile(fileName) || !IsRelativeEntryPath(fileName)) return;
  std::string relative = fileName;
  std::replace(relative.begin(), relative.end(), '\\', '/');
  // A name from formula or parameter text may not lead out of the search folders.
  if (!ClimbsOutOfFolder(relative)) {
    std::set<TFileIdentity> walked;
    for (const std::string& folder : paths) {
      if (const auto identity = IdentityOf(folder)) walked.insert(*identity);
      if (SearchEntryInFolder(folder, relative, entry, kind, walked, 0)) {
        fileName = relative;
        return;
      }
    }
  }
  throw EEntryError(CouldNotOpenEntry(fileName, entry, kind));
}

bool TFileManager::SearchEntryInFolder(const std::string& folder, std::string& fileName, const std::string& entry,
                                       TEntryKind kind, std::set<TFileIdentity>& walked, int depth) {
  const std::string candidate = ResolveFileNameCase(JoinFolderAndName(folder, fileName));
  if (IsRegularFile(candidate)) {
    try {
      TEntryFile& file = OpenEntryFile(candidate, TEntryFileMode::efOpenExisting);
      const bool found = file.FindEntry(entry, kind) >= 0;
      file.Release();
      if (found) {
        fileName = candidate;
        return true;
      }
    } catch (const EEntryError&) {
      // An unreadable file is passed over like a missing one.
    }
  }
  if (depth >= kMaxSearchDepth) return false;
  for (const std::string& sub : SubFolders(folder, walked)) {
    if (SearchEntryInFolder(sub, fileName, entry, kind, walked, depth + 1)) return true;
  }
  return false;
}

// ---- TFileManager: virtual accounts ----

TVirtualAccount& TFileManager::AddVirtualAccount() {
  std::lock_guard guard(FSection);
  FAccounts.push_back(std::make_unique<TVirtualAccount>(AccountIdentifier(FAccountIndex)));
  ++FAccountIndex;  // wraps to 0 after the highest value
  return *FAccounts.back();
}

void TFileManager::RemoveVirtualAccount(TVirtualAccount& account) {
  std::unique_ptr<TVirtualAccount> removed;
  {
    std::lock_guard guard(FSection);
    const auto it = std::find_if(FAccounts.begin(), FAccounts.end(),
                                 [&](const auto& a) { return a.get() == &account; });
    if (it == FAccounts.end()) return;
    removed = std::move(*it);
    FAccounts.erase(it);
  }
}

// ---- TFileManager: notifications ----

void TFileManager::Notify(const std::string& fileName) {
  {
    std::lock_guard guard(FNotifySection);
    for (const std::string& changed : FChangedFiles) {
      if (SameTextAscii(changed, fileName)) return;
    }
    FChangedFiles.push_back(fileName);
  }
  SendNotifications();
}

void TFileManager::SendNotifications() {
  std::lock_guard delivery(FDeliverySection);
  std::vector<std::string> files;
  std::vector<TFileChangeEvent> subscribers;
  {
    std::lock_guard guard(FNotifySection);
    if (FUpdating != 0 || FChangedFiles.empty()) return;
    files.swap(FChangedFiles);
    subscribers = FSubscriptions;
  }
  for (const TFileChangeEvent& handler : subscribers) handler(*this, files);
}

void TFileManager::BeginUpdate() {
  std::lock_guard guard(FNotifySection);
  ++FUpdating;
}

void TFileManager::EndUpdate() {
  {
    std::lock_guard guard(FNotifySection);
    if (FUpdating > 0) --FUpdating;
  }
  SendNotifications();
}

void TFileManager::Subscribe(TFileChangeEvent handler) {
  std::lock_guard guard(FNotifySection);
  if (FSubscriptions.size() >= kMaxSubscriptions) {
    throw EEntryError("TFileManager.Subscribe: Too many subscriptions");
  }
  FSubscriptions.push_back(handler);
}

void TFileManager::Unsubscribe(TFileChangeEvent handler) {
  std::lock_guard guard(FNotifySection);
  const auto it = std::find(FSubscriptions.begin(), FSubscriptions.end(), handler);
  if (it == FSubscriptions.end()) throw std::runtime_error("TFileManager.Unsubscribe: Cannot find handler");
  FSubscriptions.erase(it);
}

TFileManager& FileManager() {
  static TFileManager manager;
  return manager;
}

}  // namespace zt
