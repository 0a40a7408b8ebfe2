/*
 * Gives a test program its own settings folder and starts the settings manager and the compiler,
 * in that order.
 */
#include "layers/tests/support/TestEnvironment.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "compiler/Compiler.h"
#include "foundation/settings/ConfigManager.h"

namespace zt::testing {
namespace {

// Kept global because an exit procedure takes no arguments.
std::string gSettingsFolder;

void RemoveSettingsFolder() {
  // With an error code, a failed removal does not throw during exit.
  std::error_code error;
  std::filesystem::remove_all(gSettingsFolder, error);
}

}  // namespace

bool PrepareLayerTestEnvironment() {
  // mkdtemp replaces the six X characters in this very string, so it must be writable and
  // afterwards holds the real path.
  std::string pattern = (std::filesystem::temp_directory_path() / "zt_layers_settings_XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return false;
  gSettingsFolder = pattern;
  ::setenv("XDG_CONFIG_HOME", gSettingsFolder.c_str(), 1);
  // Registered first, so it runs after the exit procedure that saves the settings.
  std::atexit(RemoveSettingsFolder);
  InitializeConfigManager(MakeConfigManager<TConfigManager>("\\Software\\Zentrovarium\\6.0\\"));
  InitializeCompiler();
  return true;
}

}  // namespace zt::testing
