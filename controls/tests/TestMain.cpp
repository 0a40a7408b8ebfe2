// The user-interface tests run headless: without a display they use Qt's offscreen platform, also when test
// discovery runs this binary at build time without ctest's environment.

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "controls/OpenGLContext.h"
#include "controls/UserInterfaceServices.h"

namespace {

// A private runtime folder (mode 0700) for Qt, removed at the end.
class TRuntimeFolder {
 public:
  TRuntimeFolder() {
    if (std::getenv("XDG_RUNTIME_DIR") != nullptr) return;
    std::string pattern = (std::filesystem::temp_directory_path() / "zt-controls-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    FPath = pattern;
    ::setenv("XDG_RUNTIME_DIR", FPath.c_str(), 1);
  }
  ~TRuntimeFolder() {
    std::error_code error;
    if (!FPath.empty()) std::filesystem::remove_all(FPath, error);
  }

 private:
  std::string FPath;
};

}  // namespace

// Leaks of the desktop's libraries, not ours: fontconfig keeps its caches until exit, D-Bus its connection.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::setenv("QT_QPA_OFFSCREEN_NO_GLX", "1", 0);
  const TRuntimeFolder runtimeFolder;
  ::testing::InitGoogleTest(&argc, argv);
  // The OpenGL panel's context is made current by a worker and by the main thread in turn.
  QCoreApplication::setAttribute(Qt::AA_DontCheckOpenGLContextThreadAffinity);
  QApplication application(argc, argv);
  QApplication::setStyle("Fusion");
  zt::InstallOpenGLContexts();
  int result;
  {
    const zt::TUserInterfaceServices services;
    result = RUN_ALL_TESTS();
  }
  return result;
}
