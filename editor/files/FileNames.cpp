/*
 * Treats two names as one file when their texts match or their canonical paths do, falling back to
 * the cleaned-up text of a name whose resolution fails.
 */
#include "editor/files/FileNames.h"

#include <filesystem>
#include <system_error>

namespace zt {

namespace {

std::filesystem::path Canonical(const std::string& name) {
  if (name.empty()) return {};
  std::error_code error;
  std::filesystem::path path = std::filesystem::weakly_canonical(std::filesystem::absolute(name, error), error);
  return error ? std::filesystem::path(name).lexically_normal() : path;
}

}  // namespace

bool SameFileName(const std::string& a, const std::string& b) { return a == b || Canonical(a) == Canonical(b); }

}  // namespace zt
