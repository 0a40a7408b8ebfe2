// The Network tool window and the connection dialog in real windows on an X server (Xvfb with the xcb platform,
// with and without a window manager, at 96 DPI and at 144 DPI with Qt's scaling), driven by the real pointer and
// keys from xdotool. Screenshots go to ZT_TEST_ARTIFACTS. Skipped elsewhere.

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>

#include "controls/widgets/AdvEdit.h"
#include "controls/widgets/AdvSpeedButton.h"
#include "controls/widgets/SmallControls.h"
#include "controls/toolwindows/ToolManager.h"
#include "controls/settings/UIConfigManager.h"
#include "controls/tests/XcbInput.h"
#include "foundation/ProgramVersion.h"
#include "netui/ConnectionForm.h"
#include "netui/NetworkToolForm.h"
#include "network/NetworkManager.h"
#include "shell/tests/support/ShellTestSupport.h"

namespace zt {
namespace {

using namespace zt::testing;

class XcbNetworkToolForm : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!OnXcb()) GTEST_SKIP() << "needs an X server";
    InitializeConfigManager(MakeConfigManager<TUIConfigManager>(TProgramInformation({})));
    FNetwork = std::make_unique<TNetworkManager>();
    for (const char* caption : {"first", "second", "third"}) {
      const int index = FNetwork->Add("127.0.0.1", 1, "");
      FNetwork->GetConnection(index).SetEnabled(false);
      FNetwork->GetConnection(index).SetCaption(caption);
    }
    FTool = std::make_unique<TToolConfig>(FToolManager, TToolFormClass{"TNetworkToolForm", {}});
    FForm = std::make_unique<TNetworkToolForm>(*FTool, nullptr, *FNetwork);
    FForm->AfterConstruction();
    FForm->move(200, 150);
    FForm->show();
    ASSERT_TRUE(Settled(*FForm));
  }
  void TearDown() override {
    FForm.reset();
    FNetwork.reset();
  }
  static void Screenshot(QWidget& window, const std::string& name) {
    if (const char* folder = std::getenv("ZT_TEST_ARTIFACTS")) {
      std::filesystem::create_directories(folder);
      window.grab().save(QString::fromStdString(std::string(folder) + "/network-" + name + ".png"));
    }
  }
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    for (int i = 0; i < FForm->List().Count(); ++i) rows.push_back(FForm->List().item(i)->text().toStdString());
    return rows;
  }
  QPoint RowPoint(int row) {
    TEditListBox& list = FForm->List();
    return ScreenPoint(*list.viewport(), list.ItemRect(row).center());
  }
  static QPoint Centre(const QWidget& control) { return ScreenPoint(control, control.rect().center()); }
  // Selects Row by a click; the drag's own press then comes after the double-click time (a double click edits).
  void Select(int row) {
    Click(RowPoint(row));
    ASSERT_TRUE(QTest::qWaitFor([&] { return FForm->List().ItemIndex() == row; }, 3000));
    QTest::qWait(QApplication::doubleClickInterval() + 100);
  }

  test::TXdgFolders FFolders;
  TToolManager FToolManager;
  std::unique_ptr<TNetworkManager> FNetwork;
  std::unique_ptr<TToolConfig> FTool;
  std::unique_ptr<TNetworkToolForm> FForm;
};

TEST_F(XcbNetworkToolForm, ARowDraggedOntoTheDeleteButtonIsDeleted) {
  // Under openbox the drag starts, but the floating tool window never hears of the drop (nor, mostly, of the drag's
  // moves); left open, see the engineer's report.
  if (WindowManagerRuns()) GTEST_SKIP() << "drops into a floating tool window under a window manager";
  Screenshot(*FForm, "window");
  Select(1);
  ASSERT_TRUE(DragAndDrop(RowPoint(1), Centre(FForm->DeleteButton())));
  EXPECT_TRUE(QTest::qWaitFor([&] { return Rows() == std::vector<std::string>{"first", "third"}; }, 5000));
  EXPECT_EQ(FNetwork->Count(), 2);
  // Dragged onto another row, a row moves there.
  Select(0);
  ASSERT_TRUE(DragAndDrop(RowPoint(0), RowPoint(1)));
  EXPECT_TRUE(QTest::qWaitFor([&] { return Rows() == std::vector<std::string>{"third", "first"}; }, 5000));
}

TEST_F(XcbNetworkToolForm, TheAddButtonOpensTheDialogWhoseConnectionIsAddedOnOk) {
  // The poll runs inside the dialog's own event loop, which the click on the button starts.
  EXPECT_TRUE(test::AnswerModal<TConnectionForm>([&] { Click(Centre(FForm->AddButton())); }, [&](TConnectionForm& dialog) {
    EXPECT_TRUE(Settled(dialog));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &dialog; }, 5000));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    Keys({"r", "e", "n", "d", "e", "r", "2", "Tab", "p", "w", "Tab", "space"});
    EXPECT_TRUE(dialog.findChild<TAdvEdit*>("PortInput")->isEnabled());
    Click(Centre(*dialog.findChild<TAdvEdit*>("PortInput")));
    Keys({"ctrl+a", "9", "0", "0", "1"});
    Screenshot(dialog, "dialog");
    Click(Centre(*dialog.findChild<QWidget*>("OkButton")));
    // Whatever went wrong, the dialog does not stay open.
    if (dialog.isVisible()) dialog.reject();
  }));
  ASSERT_EQ(FNetwork->Count(), 4);
  const TClientConnection& added = FNetwork->GetConnection(3);
  EXPECT_EQ(added.Host(), "render2");
  EXPECT_EQ(added.Port(), 9001);
  EXPECT_EQ(added.Password(), "pw");
  EXPECT_EQ(added.Caption(), "render2 : 9001");
  EXPECT_EQ(FForm->List().ItemIndex(), 3);
}

}  // namespace
}  // namespace zt
