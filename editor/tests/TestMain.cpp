// The editor's tests run headless on Qt's offscreen platform unless the environment chooses another.

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>

// Leaks of the desktop's libraries, not ours: fontconfig keeps its caches until exit.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::testing::InitGoogleTest(&argc, argv);
  QApplication application(argc, argv);
  QApplication::setStyle("Fusion");
  return RUN_ALL_TESTS();
}
