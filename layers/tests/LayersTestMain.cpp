// The layer tests' main: the settings go to a folder of their own, and the compiler is set up before the first
// entry is read, as the program's start-up does.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "compiler/Compiler.h"
#include "foundation/ConfigManager.h"

namespace {

std::string gSettingsFolder;

void RemoveSettingsFolder() {
  std::error_code error;
  std::filesystem::remove_all(gSettingsFolder, error);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  std::string pattern = (std::filesystem::temp_directory_path() / "zt_layers_settings_XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 2;
  gSettingsFolder = pattern;
  ::setenv("XDG_CONFIG_HOME", gSettingsFolder.c_str(), 1);
  // Registered first, so it runs after the exit procedure that saves the settings.
  std::atexit(RemoveSettingsFolder);
  zt::InitializeConfigManager(zt::MakeConfigManager<zt::TConfigManager>("\\Software\\Zentrovarium\\6.0\\"));
  zt::InitializeCompiler();
  return RUN_ALL_TESTS();
}
