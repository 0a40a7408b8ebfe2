#pragma once
// A main form over fresh settings with the recording hooks and four test tool windows, for the tests of the main
// form and the document windows.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <cstdlib>
#include <memory>
#include <string>

#include "controls/settings/UIConfigManager.h"
#include "foundation/ProgramVersion.h"
#include "shell/DocumentForm.h"
#include "shell/MainForm.h"
#include "shell/ShellApplication.h"
#include "shell/tests/support/ShellTestSupport.h"

namespace zt::test {

class ShellFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    TShellApplication::Instance()->ResetTerminated();
    InitializeConfigManager(MakeConfigManager<TUIConfigManager>(TProgramInformation({})));
    // Fractal windows paint their bitmaps unless a test asks for OpenGL.
    UIConfigManager()->Fractal().SetOpenGL(false);
    FHooks.RegisterTools();
    MakeMainForm();
  }
  void TearDown() override {
    while (!DocumentList().empty()) delete DocumentList().back();
    FMain.reset();
    TShellApplication::Instance()->ResetTerminated();
  }
  void MakeMainForm() {
    FMain = std::make_unique<TMainForm>(std::vector<std::string>{"-x"});
    FMain->InitializeTools();
    // The start-up's own messages (the start-up action) run now, not in the middle of a test.
    QApplication::processEvents();
  }
  // A shown, active document window.
  TTestDocumentForm* Document(const std::string& caption = "Test") {
    auto* document = CreateDocumentForm<TTestDocumentForm>(caption);
    document->show();
    Activate(*document);
    return document;
  }
  // Active for the widgets and focused for the keys (the two can arrive apart).
  static void Activate(QWidget& window) {
    window.activateWindow();
    EXPECT_TRUE(WaitFor([&] {
      return QApplication::activeWindow() == &window && QGuiApplication::focusWindow() == window.windowHandle();
    }));
  }
  static bool Terminated() { return TShellApplication::Instance()->Terminated(); }

 public:
  // Real input on an X server, for the Xcb tests (also those without a main form).
  static void Xdotool(const std::string& arguments) {
    ASSERT_EQ(std::system(("xdotool " + arguments).c_str()), 0) << arguments;
  }
  // The screen as Name.png in ZT_SCREENSHOT_FOLDER, else in the run's artifact folder ZT_TEST_ARTIFACTS (which the
  // X runs of a test executable set); nothing without either.
  static void Screenshot(const std::string& name) {
    const char* folder = std::getenv("ZT_SCREENSHOT_FOLDER");
    if (folder == nullptr) folder = std::getenv("ZT_TEST_ARTIFACTS");
    if (folder == nullptr) return;
    QApplication::processEvents();
    QDir().mkpath(folder);
    QGuiApplication::primaryScreen()->grabWindow(0).save(
        QString::fromStdString(std::string(folder) + "/" + name + ".png"));
  }

 protected:
  TXdgFolders FFolders;
  TRecordingHooks FHooks;
  TModalWatcher FWatcher;
  std::unique_ptr<TMainForm> FMain;
};

}  // namespace zt::test
