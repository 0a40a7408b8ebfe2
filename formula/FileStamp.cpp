/*
 * Takes a stamp of a file through stat and finds the name on disk that matches one given in
 * another case. A failed stat yields a default stamp, so a missing file can be compared too.
 */
#include "formula/FileStamp.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>

#include "formula/EntryNames.h"

namespace zt {

TFileStamp GetFileStamp(const std::string& fileName) {
  struct stat info {};
  if (stat(fileName.c_str(), &info) != 0) return {};
  constexpr std::int64_t kNanosecondsPerSecond = 1000000000;
  // Seconds and nanoseconds become one number: 5 s and 7 ns give 5000000007. Device and inode tell
  // apart a file replaced by another of equal time and size.
  return {static_cast<std::int64_t>(info.st_mtim.tv_sec) * kNanosecondsPerSecond + info.st_mtim.tv_nsec,
          static_cast<std::int64_t>(info.st_size), static_cast<std::uint64_t>(info.st_dev),
          static_cast<std::uint64_t>(info.st_ino)};
}

std::string ResolveFileNameCase(const std::string& fileName) {
  struct stat info {};
  if (fileName.empty() || stat(fileName.c_str(), &info) == 0) return fileName;
  const std::size_t slash = fileName.rfind('/');
  // Only the last component is matched; the folder must already be spelled as on disk.
  const std::string folder = slash == std::string::npos ? "." : fileName.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
  if (!dir) return fileName;
  while (const dirent* entry = readdir(dir.get())) {
    if (SameTextAscii(entry->d_name, name)) {
      return slash == std::string::npos ? std::string(entry->d_name) : folder + entry->d_name;
    }
  }
  return fileName;
}

}  // namespace zt
