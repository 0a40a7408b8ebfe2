// The shell's tests run headless on Qt's offscreen platform unless the environment chooses another (the tests on a
// real X server), with the program's own application object, and the XDG folders in a temporary folder so that
// settings and crash reports written at exit stay out of the user's. Tests that look at what was stored take a
// fresh TXdgFolders of their own.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "controls/UserInterfaceServices.h"
#include "shell/MenuImages.h"
#include "shell/ShellApplication.h"
#include "shell/Startup.h"

// Leaks of the desktop's libraries, not ours: fontconfig keeps its caches until exit, D-Bus its connection.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }

namespace {

// Removed at exit, after the settings were saved there (that exit procedure is registered later, so it runs first).
std::string& TemporaryFolder() {
  static std::string folder;
  return folder;
}

void RemoveTemporaryFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(TemporaryFolder(), ignored);
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::setenv("QT_QPA_OFFSCREEN_NO_GLX", "1", 0);
  std::string pattern = (std::filesystem::temp_directory_path() / "zt-shell-tests-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  TemporaryFolder() = pattern;
  std::atexit(RemoveTemporaryFolder);
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
    ::setenv(name, (pattern + "/" + name).c_str(), 1);
  if (std::getenv("XDG_RUNTIME_DIR") == nullptr) ::setenv("XDG_RUNTIME_DIR", pattern.c_str(), 1);
  ::testing::InitGoogleTest(&argc, argv);
  zt::InitializeShellResources();
  QCoreApplication::setAttribute(Qt::AA_DontCheckOpenGLContextThreadAffinity);
  zt::TShellApplication application(argc, argv);
  zt::TShellApplication::setStyle("Fusion");
  zt::PrepareApplication();
  int result;
  {
    const zt::TUserInterfaceServices services;
    result = RUN_ALL_TESTS();
  }
  return result;
}
