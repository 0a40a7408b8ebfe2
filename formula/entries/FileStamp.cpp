#include "formula/entries/FileStamp.h"
#include "platform/AsciiCase.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "formula/entries/EntryNames.h"

namespace zt {

TFileStamp GetFileStamp(const std::string& fileName) {
  struct stat info {};
  if (stat(fileName.c_str(), &info) != 0) return {};
  constexpr std::int64_t kNanosecondsPerSecond = 1000000000;
  return {static_cast<std::int64_t>(info.st_mtim.tv_sec) * kNanosecondsPerSecond + info.st_mtim.tv_nsec,
          static_cast<std::int64_t>(info.st_size), static_cast<std::uint64_t>(info.st_dev),
          static_cast<std::uint64_t>(info.st_ino)};
}

bool IsRegularFile(const std::string& fileName) {
  struct stat info {};
  return stat(fileName.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

namespace {

std::string ResolveFileName(const std::string& fileName) {
  std::error_code error;
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(fileName, error);
  return error ? fileName : canonical.string();
}

// Resolving a name reads the link of every component of the path (a system call each), and every compile asks
// again for the same few files. An absolute name of an existing file is resolved once per file and stamp: a name
// that reaches another file (a link changed on the way) or a changed file is resolved anew.
class TCanonicalNames {
 public:
  std::string Get(const std::string& fileName) {
    if (fileName.empty() || fileName[0] != '/') return ResolveFileName(fileName);
    return Get(fileName, GetFileStamp(fileName));
  }

  std::string Get(const std::string& fileName, const TFileStamp& stamp) {
    if (fileName.empty() || fileName[0] != '/' || stamp.ModificationTime == -1) return ResolveFileName(fileName);
    {
      std::lock_guard guard(FLock);
      const auto it = FNames.find(fileName);
      if (it != FNames.end() && it->second.Stamp == stamp) return it->second.Name;
    }
    std::string canonical = ResolveFileName(fileName);
    std::lock_guard guard(FLock);
    if (FNames.size() >= kLimit) FNames.clear();
    FNames[fileName] = {stamp, canonical};
    return canonical;
  }

 private:
  static constexpr std::size_t kLimit = 1024;
  struct TResolved {
    TFileStamp Stamp;
    std::string Name;
  };
  std::mutex FLock;
  std::unordered_map<std::string, TResolved> FNames;
};

TCanonicalNames& CanonicalNames() {
  static TCanonicalNames names;
  return names;
}

}  // namespace

std::string CanonicalFileName(const std::string& fileName) { return CanonicalNames().Get(fileName); }

std::string CanonicalFileName(const std::string& fileName, const TFileStamp& stamp) {
  return CanonicalNames().Get(fileName, stamp);
}

namespace {

bool Exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

// The entry of a folder whose name equals name ignoring ASCII case; empty when there is none.
std::string FindIgnoringCase(const std::string& folder, const std::string& name) {
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.empty() ? "." : folder.c_str()), closedir);
  if (!dir) return {};
  while (const dirent* entry = readdir(dir.get())) {
    if (SameTextAscii(entry->d_name, name)) return entry->d_name;
  }
  return {};
}

}  // namespace

std::string ResolveFileNameCase(const std::string& fileName) {
  if (fileName.empty() || Exists(fileName)) return fileName;
  // Walk the components, replacing each missing one by an existing one that differs in case only.
  std::string resolved;
  std::size_t start = 0;
  if (fileName[0] == '/') {
    resolved = "/";
    start = 1;
  }
  while (start <= fileName.size()) {
    const std::size_t end = std::min(fileName.find('/', start), fileName.size());
    const std::string component = fileName.substr(start, end - start);
    if (!component.empty()) {
      std::string candidate = resolved + component;
      if (!Exists(candidate)) {
        const std::string found = FindIgnoringCase(resolved, component);
        if (found.empty()) return fileName;
        candidate = resolved + found;
      }
      resolved = candidate;
      if (end < fileName.size()) resolved += '/';
    }
    start = end + 1;
  }
  return resolved;
}

}  // namespace zt
