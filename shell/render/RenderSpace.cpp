/*
 * Answers the render dialog's questions about disk space, devices and memory through replaceable
 * functions, where both path queries first climb to a folder that exists.
 */
#include "shell/render/RenderSpace.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <filesystem>

#include "foundation/ProcessorFeatures.h"

namespace zt {
namespace {

std::int64_t StatFreeSpace(const std::string& path) {
  const std::string folder = NearestExistingFolder(path);
  struct statvfs info {};
  if (folder.empty() || statvfs(folder.c_str(), &info) != 0) return -1;
  // Widened before multiplying, so 3,000,000 blocks of 4096 bytes give 12,288,000,000 without
  // overflowing 32 bits.
  return static_cast<std::int64_t>(info.f_bavail) * static_cast<std::int64_t>(info.f_frsize);
}

bool StatSameDevice(const std::string& a, const std::string& b) {
  const std::string first = NearestExistingFolder(a), second = NearestExistingFolder(b);
  struct stat infoA {}, infoB {};
  return !first.empty() && !second.empty() && stat(first.c_str(), &infoA) == 0 && stat(second.c_str(), &infoB) == 0 &&
         infoA.st_dev == infoB.st_dev;
}

}  // namespace

std::string NearestExistingFolder(const std::string& path) {
  if (path.empty() || path.front() != '/') return {};
  std::filesystem::path current = std::filesystem::path(path).lexically_normal();
  std::error_code error;
  while (!std::filesystem::exists(current, error)) {
    if (!current.has_relative_path()) return {};
    // A trailing slash leaves no file name, and the parent of "/a/b/" is "/a/b", the same folder;
    // the second step reaches "/a".
    current = current.has_filename() ? current.parent_path() : current.parent_path().parent_path();
  }
  return current.string();
}

TRenderSpaceQueries SystemSpaceQueries() { return {StatFreeSpace, StatSameDevice, GetTotalPhysicalMemory}; }

TRenderSpaceQueries& RenderSpaceQueries() {
  static TRenderSpaceQueries queries = SystemSpaceQueries();
  return queries;
}

}  // namespace zt
