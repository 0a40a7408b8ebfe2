#pragma once
// TFileManager: the one owner of every entry file the program opens by name. Files are shared between all
// users, kept open and scanned in a small most-recently-used cache, and rescanned when they change on disk.
// It also keeps virtual accounts (in-memory files standing in for the files of a network job), finds formula
// files in the search folders, and tells subscribers which files were written.
//
// Thread rules: the cache, the accounts and the account counter are guarded by one lock; a new file is scanned
// under it, a cached one is rescanned after it is released. Changed files, subscriptions and update brackets
// have a lock of their own, and deliveries to subscribers are serialised: subscribers are called one delivery
// at a time on the thread that ended the write, never while the manager's data locks are held.

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "formula/entries/EntryFiles.h"
#include "formula/EntryStream.h"

namespace zt {

class TFileManager;

// A file's device and inode.
using TFileIdentity = std::pair<std::uint64_t, std::uint64_t>;

// An event taking the file manager and the names of the written files; comparable, so it can be unsubscribed.
// Make one with TFileChangeEvent::Of<&TListener::Method>(listener).
class TFileChangeEvent {
 public:
  using TCode = void (*)(void* data, TFileManager& sender, const std::vector<std::string>& files);

  TFileChangeEvent() = default;
  TFileChangeEvent(TCode code, void* data) : FCode(code), FData(data) {}

  template <auto Method, class T>
  static TFileChangeEvent Of(T* object) {
    return TFileChangeEvent(
        [](void* data, TFileManager& sender, const std::vector<std::string>& files) {
          (static_cast<T*>(data)->*Method)(sender, files);
        },
        object);
  }

  void operator()(TFileManager& sender, const std::vector<std::string>& files) const {
    FCode(FData, sender, files);
  }
  bool operator==(const TFileChangeEvent&) const = default;

 private:
  TCode FCode = nullptr;
  void* FData = nullptr;
};

// An in-memory entry file of a network job. Its name is "::" + account + ":" + its number in the account.
class TVirtualEntryFile : public TEntryFile {
 public:
  TVirtualEntryFile(const std::string& prefix, std::string identifier, std::string logicalFileName);

  bool HasChanged() override { return false; }
  TStream& OpenStream(TStorageMode mode) override;
  void CloseStream(TStream&) override {}

  const std::string& Identifier() const { return FIdentifier; }
  const std::string& LogicalFileName() const { return FLogicalFileName; }
  TMemoryStream& Stream() { return FStream; }

 private:
  std::string FIdentifier;
  std::string FLogicalFileName;
  TMemoryStream FStream;
};

class TVirtualAccount {
 public:
  explicit TVirtualAccount(std::string identifier) : FIdentifier(std::move(identifier)) {}

  const std::string& Identifier() const { return FIdentifier; }
  // The account's file for a logical file name, created empty when new. A relative name matches by the file
  // name part alone.
  TVirtualEntryFile& GetVirtualFile(const std::string& logicalFileName);
  // The file with that number, nullptr when none.
  TVirtualEntryFile* FindFile(const std::string& identifier);

 private:
  std::mutex FSection;
  std::vector<std::unique_ptr<TVirtualEntryFile>> FFiles;
  std::string FIdentifier;
};

class TFileManager {
 public:
  static constexpr std::size_t kCacheSize = 16;
  static constexpr std::size_t kMaxSubscriptions = 1024;

  TFileManager() = default;
  ~TFileManager();
  TFileManager(const TFileManager&) = delete;
  TFileManager& operator=(const TFileManager&) = delete;

  // The file with one more reference (virtual files are not counted); bodies load on first use.
  TEntryFile& OpenEntryFile(const std::string& fileName, TEntryFileMode mode);
  // The same with the file's stamp that the caller has just read under that name, instead of reading it again.
  TEntryFile& OpenEntryFile(const std::string& fileName, TEntryFileMode mode, const TFileStamp& stamp);
  // The same with every body loaded.
  TEntryFile& LoadEntryFile(const std::string& fileName, TEntryFileMode mode);
  // Opens the file, locks it and finds the entry. On success the caller holds a reference and the lock and
  // releases both (Unlock, then Release); on failure neither, and EEntryError "Could not open ..." is raised.
  TEntryFile& OpenEntry(const std::string& fileName, const std::string& entry, std::int32_t& index,
                        TEntryKind kind);
  // A stream over the entry; the caller holds a reference to entryFile and releases it.
  std::unique_ptr<TEntryStream> OpenEntryStream(const std::string& fileName, const std::string& entry,
                                                TEntryFile*& entryFile, TEntryKind kind);
  // The same over a file the caller holds open under fileName and has checked on disk an instant ago: the file is
  // not looked up and checked again. The caller holds one more reference to the file and releases it.
  std::unique_ptr<TEntryStream> OpenEntryStream(TEntryFile& file, const std::string& fileName,
                                                const std::string& entry, TEntryKind kind);
  // Resolves a relative file name from formula or parameter text against the search folders (and their
  // subfolders). Absolute and virtual names stay as they are; a relative name never leaves the folders.
  void SearchEntry(const std::vector<std::string>& paths, std::string& fileName, const std::string& entry,
                   TEntryKind kind);

  static bool IsVirtualFile(const std::string& fileName);
  TVirtualAccount& AddVirtualAccount();
  void RemoveVirtualAccount(TVirtualAccount& account);

  // Reports a written file to the subscribers (collected inside an update bracket).
  void Notify(const std::string& fileName);
  void BeginUpdate();
  void EndUpdate();
  void Subscribe(TFileChangeEvent handler);
  void Unsubscribe(TFileChangeEvent handler);

  // Number of cached files (for the cache bound).
  std::size_t CachedFileCount();
  // Number of virtual accounts (each network job lends its entries through one while it loads).
  std::size_t VirtualAccountCount();

 private:
  // stamp: the file's under that name when the caller has it, nullptr to read it here.
  TEntryFile& GetEntryFile(const std::string& fileName, TEntryFileMode mode, TEntryLoadOptions options,
                           const TFileStamp* stamp = nullptr);
  TEntryFile& GetVirtualEntryFile(const std::string& name);
  // The cached file that fileName names, FFileList.end() when none (FSection held); stamp: the file's under
  // that name.
  std::vector<std::unique_ptr<TEntryFile>>::iterator FindCachedFile(const std::string& fileName,
                                                                   const TFileStamp& stamp);
  // walked: the (device, inode) pairs of the folders already searched, so that linked folders are searched
  // once and loops end.
  bool SearchEntryInFolder(const std::string& folder, std::string& fileName, const std::string& entry,
                           TEntryKind kind, std::set<TFileIdentity>& walked, int depth);
  void SendNotifications();

  std::uint32_t FAccountIndex = 0;
  std::vector<std::unique_ptr<TVirtualAccount>> FAccounts;
  std::vector<std::unique_ptr<TEntryFile>> FFileList;  // least recently used first
  std::recursive_mutex FSection;

  std::mutex FNotifySection;             // guards the three fields below
  std::recursive_mutex FDeliverySection;  // one delivery to the subscribers at a time
  std::vector<std::string> FChangedFiles;
  std::vector<TFileChangeEvent> FSubscriptions;
  std::int32_t FUpdating = 0;
};

// The program's file manager, created on first use.
TFileManager& FileManager();

}  // namespace zt
