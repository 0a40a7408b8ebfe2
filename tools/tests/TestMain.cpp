// The tool windows' tests run headless on Qt's offscreen platform unless the environment chooses another (the
// tests on a real X server), with the control library's desktop services installed and the XDG folders in a
// temporary folder.

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>

#include "controls/UserInterfaceServices.h"
#include "shell/tests/support/ShellTestSupport.h"

// Leaks of the desktop's libraries, not ours: fontconfig keeps its caches until exit, D-Bus its connection.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::setenv("QT_QPA_OFFSCREEN_NO_GLX", "1", 0);
  if (!zt::test::UsePrivateXdgFolders("zt-tools-tests")) return 1;
  ::testing::InitGoogleTest(&argc, argv);
  QApplication application(argc, argv);
  QApplication::setStyle("Fusion");
  int result;
  {
    const zt::TUserInterfaceServices services;
    result = RUN_ALL_TESTS();
  }
  return result;
}
