#include "platform/FileIdentity.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace zt::platform {
namespace {

// The absolute path with "." and ".." gone and the links of its existing leading folders resolved; the path as
// written, made absolute, when even that fails.
std::filesystem::path NormalisedPath(const std::string& name) {
  std::error_code error;
  std::filesystem::path path = std::filesystem::absolute(name, error);
  if (error) return std::filesystem::path(name).lexically_normal();
  std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
  return error ? path.lexically_normal() : resolved;
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
  // An empty name names no file.
  if (a.empty() || b.empty()) return false;
  struct stat first {};
  struct stat second {};
  if (::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0)
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
  return NormalisedPath(a) == NormalisedPath(b);
}

}  // namespace zt::platform
