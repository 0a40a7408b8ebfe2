// The tool windows' tests run headless on Qt's offscreen platform, on a screen of a desktop's shape, unless the
// environment chooses another (the tests on a real X server and on screens of other densities), with the program's
// own application object (the tool windows live beside real fractal windows), the control library's desktop
// services installed and the XDG folders in a temporary folder.

#include <gtest/gtest.h>

#include <cstdlib>

#include "controls/UserInterfaceServices.h"
#include "shell/MenuImages.h"
#include "shell/ShellApplication.h"
#include "shell/Startup.h"
#include "shell/tests/support/ShellTestSupport.h"

// Leaks of the desktop's libraries, not ours: fontconfig keeps its caches until exit, D-Bus its connection.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen:configfile=" ZT_SOURCE_DIR "/shell/tests/data/desktop-screen.json", 0);
  ::setenv("QT_QPA_OFFSCREEN_NO_GLX", "1", 0);
  if (!zt::test::UsePrivateXdgFolders("zt-tools-tests")) return 1;
  ::testing::InitGoogleTest(&argc, argv);
  zt::InitializeShellResources();
  QCoreApplication::setAttribute(Qt::AA_DontCheckOpenGLContextThreadAffinity);
  zt::TShellApplication application(argc, argv);
  zt::TShellApplication::setStyle("Fusion");
  zt::PrepareApplication();
  int result;
  {
    const zt::TUserInterfaceServices services;
    // No test opens a browser: every address handed to the desktop is recorded.
    const zt::test::TUrlRecorder urls;
    result = RUN_ALL_TESTS();
  }
  return result;
}
