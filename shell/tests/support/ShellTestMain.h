#pragma once
// The body of main for the test executables that run on the program's own application object: Qt's offscreen
// platform unless the environment chooses another (the tests on a real X server and on screens of other densities),
// the XDG folders in a temporary folder so that settings and crash reports written at exit stay out of the user's
// (tests that look at what was stored take a fresh TXdgFolders of their own), the control library's desktop
// services installed, and every address handed to the desktop recorded: no test opens a browser.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstdlib>

#include "controls/UserInterfaceServices.h"
#include "shell/MenuImages.h"
#include "shell/ShellApplication.h"
#include "shell/Startup.h"
#include "shell/tests/support/ShellTestSupport.h"

namespace zt::test {

// The offscreen platform on a screen of a desktop's shape: on the platform's own square screen a new window, 4 : 3
// of the screen's height, is wider than the screen.
inline constexpr const char* kDesktopScreenPlatform =
    "offscreen:configfile=" ZT_SOURCE_DIR "/shell/tests/data/desktop-screen.json";

// XdgPrefix names the temporary folder; Platform is the default of QT_QPA_PLATFORM.
inline int RunShellTests(int argc, char** argv, const char* xdgPrefix, const char* platform = kDesktopScreenPlatform) {
  ::setenv("QT_QPA_PLATFORM", platform, 0);
  ::setenv("QT_QPA_OFFSCREEN_NO_GLX", "1", 0);
  if (!UsePrivateXdgFolders(xdgPrefix)) return 1;
  ::testing::InitGoogleTest(&argc, argv);
  InitializeShellResources();
  QCoreApplication::setAttribute(Qt::AA_DontCheckOpenGLContextThreadAffinity);
  TShellApplication application(argc, argv);
  TShellApplication::setStyle("Fusion");
  PrepareApplication();
  const TUserInterfaceServices services;
  const TUrlRecorder urls;
  return RUN_ALL_TESTS();
}

}  // namespace zt::test
