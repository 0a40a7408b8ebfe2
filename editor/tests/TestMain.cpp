// The editor's tests run headless on Qt's offscreen platform unless the environment chooses another (the tests on
// a real X server), with the program's own application object and images, the control library's desktop services
// installed and the XDG folders in a temporary folder. Tests that look at what was stored take a fresh TXdgFolders
// and settings manager of their own. No test opens a browser: every address handed to the desktop is recorded.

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
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::setenv("QT_QPA_OFFSCREEN_NO_GLX", "1", 0);
  if (!zt::test::UsePrivateXdgFolders("zt-editor-tests")) return 1;
  ::testing::InitGoogleTest(&argc, argv);
  zt::InitializeShellResources();
  zt::TShellApplication application(argc, argv);
  zt::TShellApplication::setStyle("Fusion");
  zt::PrepareApplication();
  int result;
  {
    const zt::TUserInterfaceServices services;
    const zt::test::TUrlRecorder urls;
    result = RUN_ALL_TESTS();
  }
  return result;
}
