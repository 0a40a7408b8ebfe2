// The Update Formulas dialog in a real window on an X server (Xvfb with the xcb platform, with and without a window
// manager, at 96 DPI and at 144 DPI with Qt's scaling), opened modally as the menu command does and driven by real
// keys and clicks from xdotool. Screenshots go to ZT_TEST_ARTIFACTS. Skipped elsewhere.

#include <gtest/gtest.h>

#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <cstdlib>
#include <filesystem>

#include "controls/widgets/SmallControls.h"
#include "controls/tests/XcbInput.h"
#include "editor/updates/UpdateFormulasForm.h"
#include "editor/updates/tests/UpdateFormulasFixture.h"

namespace zt {
namespace {

using namespace zt::testing;
using test::TodayNumber;
using test::WaitUntil;

class XcbUpdateFormulasForm : public test::UpdateFormulasFixture {
 protected:
  // Runs Drive once the modal dialog shows and has settled, while ShowUpdateFormulasForm holds it open.
  void ShowAndDrive(const std::string& singleFileName, const std::function<void(TUpdateFormulasForm&)>& drive) {
    bool driven = false;
    QTimer::singleShot(0, [&] {
      TUpdateFormulasForm* form = nullptr;
      WaitUntil([&] { return (form = dynamic_cast<TUpdateFormulasForm*>(QApplication::activeModalWidget())); });
      ASSERT_NE(form, nullptr);
      ASSERT_TRUE(Settled(*form));
      EXPECT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == form; }, 5000));
      drive(*form);
      driven = true;
    });
    ShowUpdateFormulasForm(singleFileName);
    EXPECT_TRUE(driven);
  }
  static void Screenshot(QWidget& form, const std::string& name) {
    if (const char* folder = std::getenv("ZT_TEST_ARTIFACTS")) {
      std::filesystem::create_directories(folder);
      form.grab().save(QString::fromStdString(std::string(folder) + "/update-formulas-" + name + ".png"));
    }
  }
  template <class T>
  static T& Control(QWidget& form, const char* name) {
    return *form.findChild<T*>(name);
  }
  static QPoint Centre(const QWidget& control) { return ScreenPoint(control, control.rect().center()); }
};

TEST_F(XcbUpdateFormulasForm, ChosenWithKeysItDownloadsWithProgressAndInstalls) {
  if (!OnXcb()) GTEST_SKIP() << "needs an X server";
  SetLastUpdate(TodayNumber() - 12);
  ServeIndex(3);
  ServeArchive("weekly.zip", {{"Spiral.zfm", "Spiral {\n}\n"}});
  bool sawProgress = false;
  ShowAndDrive("", [&](TUpdateFormulasForm& form) {
    EXPECT_TRUE(Control<QRadioButton>(form, "MonthlyRadio").isChecked());
    // The dialog keeps its size: the frame offers no resizing.
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    Screenshot(form, "choices");
    Keys({"alt+w"});
    // The key may take longer than the input pause to arrive on a busy machine.
    EXPECT_TRUE(WaitUntil([&] { return Control<QRadioButton>(form, "WeeklyRadio").isChecked(); }, 5000));
    Keys({"Return"});
    EXPECT_TRUE(WaitUntil([&] { return Control<QProgressBar>(form, "ProgressBar").value() > 0; }, 10000));
    EXPECT_FALSE(Control<QPushButton>(form, "OkButton").isVisible());
    EXPECT_TRUE(Control<QPushButton>(form, "CancelButton").hasFocus());
    sawProgress = true;
    Screenshot(form, "download");
  });
  EXPECT_TRUE(sawProgress);
  ASSERT_EQ(FBoxes.Texts.size(), 1u);
  EXPECT_EQ(FBoxes.Texts[0].rfind("Your formulas have been updated successfully.", 0), 0u) << FBoxes.Texts[0];
  EXPECT_EQ(test::ReadFile(Public("Spiral.zfm")), "Spiral {\n}\n");
  EXPECT_EQ(LastUpdate(), TodayNumber());
  EXPECT_TRUE(SystemFiles().empty());
}

TEST_F(XcbUpdateFormulasForm, EscapeCancelOrTheWindowManagersCloseCloses) {
  if (!OnXcb()) GTEST_SKIP() << "needs an X server";
  FServer.Serve("formuladb-v6.txt", "x\nx\nx\n" + FServer.Url("/slow/1000000/%s") + "\n");
  ShowAndDrive("Spiral.zfm", [&](TUpdateFormulasForm& form) {
    auto& single = Control<QRadioButton>(form, "SingleRadio");
    EXPECT_TRUE(single.isVisible());
    EXPECT_TRUE(single.isChecked());
    Screenshot(form, "single-file");
    Keys({"Escape"});
    EXPECT_FALSE(form.isVisible());
  });
  ShowAndDrive("Spiral.zfm", [&](TUpdateFormulasForm& form) {
    Click(Centre(Control<QPushButton>(form, "OkButton")));
    auto& status = Control<TAdvLabel>(form, "StatusLabel");
    EXPECT_TRUE(WaitUntil([&] { return status.Caption() == "Downloading formulas..."; }));
    EXPECT_EQ(SystemFiles().size(), 1u);
    // The dialog shows that it downloads before its thread has connected: cancel once the server has the request.
    EXPECT_TRUE(WaitUntil([&] { return FServer.RequestLog().find("/slow/1000000/") != std::string::npos; }));
    Click(Centre(Control<QPushButton>(form, "CancelButton")));
    EXPECT_FALSE(form.isVisible());
  });
  if (WindowManagerRuns()) {
    // The window manager's close during the download is a Cancel too.
    ShowAndDrive("Spiral.zfm", [&](TUpdateFormulasForm& form) {
      Keys({"Return"});
      EXPECT_TRUE(WaitUntil([&] { return !form.DownloadedFileName().empty(); }));
      Keys({"alt+F4"});
      EXPECT_TRUE(WaitUntil([&] { return !form.isVisible(); }, 3000));
    });
  }
  EXPECT_TRUE(SystemFiles().empty());
  EXPECT_TRUE(FBoxes.Texts.empty()) << ::testing::PrintToString(FBoxes.Texts);
  EXPECT_EQ(LastUpdate(), 0);
  // The cancelled download ends its transfer by itself.
  EXPECT_TRUE(WaitUntil([&] { return FServer.RequestLog().find(" aborted by the client\n") != std::string::npos; }));
}

}  // namespace
}  // namespace zt
