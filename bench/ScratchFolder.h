#pragma once
// A folder of the benchmark's own in the temporary folder, named after the benchmark and the process, removed with
// everything in it when the object goes.

#include <unistd.h>

#include <filesystem>
#include <string>

namespace zt::testing {

class TScratchFolder {
 public:
  explicit TScratchFolder(const std::string& name)
      : FPath(std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(FPath);
  }
  ~TScratchFolder() {
    std::error_code error;
    std::filesystem::remove_all(FPath, error);
  }
  TScratchFolder(const TScratchFolder&) = delete;
  TScratchFolder& operator=(const TScratchFolder&) = delete;

  // The folder itself, or a path below it.
  std::string Path(const std::string& name = {}) const {
    return name.empty() ? FPath.string() : (FPath / name).string();
  }

 private:
  std::filesystem::path FPath;
};

}  // namespace zt::testing
