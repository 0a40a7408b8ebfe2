#pragma once
// A fuzz process's own scratch folder under the temporary folder: made on first use, removed with everything in it
// when the process ends normally. Hold it in a function-local static, so every input finds the same folder.

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "foundation/fuzz/FuzzCheck.h"

namespace zt {

class TFuzzScratchFolder {
 public:
  // Prefix names the folder, e.g. "zt_cache_fuzz"; a unique suffix follows it.
  explicit TFuzzScratchFolder(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "_XXXXXX")).string();
    FuzzCheck(::mkdtemp(pattern.data()) != nullptr);
    FPath = pattern;
  }
  ~TFuzzScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(FPath, ignored);
  }
  TFuzzScratchFolder(const TFuzzScratchFolder&) = delete;
  TFuzzScratchFolder& operator=(const TFuzzScratchFolder&) = delete;

  const std::filesystem::path& Path() const { return FPath; }

 private:
  std::filesystem::path FPath;
};

}  // namespace zt
