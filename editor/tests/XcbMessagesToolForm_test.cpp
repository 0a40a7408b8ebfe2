// The Compiler Messages window in a real floating window on an X server (Xvfb with the xcb platform, with and
// without a window manager, at 96 DPI and at 144 DPI with Qt's scaling), driven by the real pointer from xdotool:
// a class check in an editor window shows it, a double click on the error row brings the editor back at the error,
// the right button opens the row's menu, and the Clear button empties the run-time messages. Skipped elsewhere.

#include <QDir>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <thread>

#include "controls/widgets/AdvSpeedButton.h"
#include "controls/tests/XcbInput.h"
#include "editor/tests/MessagesFixture.h"

namespace zt {
namespace {

using namespace zt::testing;

class XcbMessagesToolForm : public test::MessagesFixture {
 protected:
  void SetUp() override {
    if (!OnXcb()) GTEST_SKIP() << "needs an X server";
    MessagesFixture::SetUp();
  }
  QPoint RowPoint(int row) const {
    QTreeView& list = Window().List();
    return ScreenPoint(*list.viewport(), list.visualRect(list.model()->index(row, 0)).center());
  }
};

TEST_F(XcbMessagesToolForm, ADoubleClickOnTheErrorGoesBackToTheEditor) {
  const std::string file = WriteFile(
      "Lib.zlb", "class Good {\r\n}\r\n\r\nclass Bad {\r\npublic:\r\n  float func Size()\r\n    return 1 +\r\n"
                 "  endfunc\r\n}\r\n");
  TEditForm* form = OpenInEditor(file);
  form->setGeometry(60, 60, 560, 360);
  ASSERT_TRUE(Settled(*form));
  form->SetCodePosition({0, 0});
  form->Actions().CheckClassSyntax->trigger();
  ASSERT_TRUE(Tool().Visible());
  Window().setGeometry(120, 460, 520, 160);
  ASSERT_TRUE(Settled(Window()));
  SaveScreenshot(Window(), "messages-error");
  ASSERT_EQ(Window().RowImage(0), miError);
  const TCodePosition error = ErrorManager().GetMessage(0).Position();

  MoveTo(RowPoint(0));
  XdoTool({"click", "--repeat", "2", "--delay", "80", "1"});
  EXPECT_TRUE(QTest::qWaitFor([&] { return form->CodePosition() == error; }, 3000));
  EXPECT_EQ(form->CodePosition().Row, 6);

  // The right button opens the row's menu with the commands of an error row.
  Click(RowPoint(0), 3);
  EXPECT_TRUE(QTest::qWaitFor([&] { return Window().PopupMenu().isVisible(); }, 3000));
  SaveScreenshot(Window().PopupMenu(), "messages-menu");
  EXPECT_TRUE(Window().TraceItem().isEnabled());
  EXPECT_TRUE(Window().HelpItem().isEnabled());
  EXPECT_FALSE(Window().CopyItem().isEnabled());
  Keys({"Escape"});
  EXPECT_TRUE(QTest::qWaitFor([&] { return !Window().PopupMenu().isVisible(); }, 3000));
}

TEST_F(XcbMessagesToolForm, TheClearButtonEmptiesTheRunTimeMessages) {
  TObject sender;
  ErrorManager().Attach(&sender, "'Spiral' in 'Spirals.zfm'");
  // From a calculation thread, as compiled formulas print; clearing them never hides the window.
  UIConfigManager()->General().SetHideMsgUponSuccess(true);
  std::thread([&sender] {
    for (const char* text : {"first", "second", "third"}) ErrorManager().ReportRunTimeMessage(&sender, NoErrorPosId, text);
  }).join();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Window().RowCount() == 4; }, 3000));
  ASSERT_TRUE(Tool().Visible());
  Window().setGeometry(120, 200, 420, 150);
  ASSERT_TRUE(Settled(Window()));
  SaveScreenshot(Window(), "messages-run-time");
  EXPECT_EQ(Window().RowCount(), 4);
  TAdvSpeedButton& clear = Window().ClearButton();
  ASSERT_TRUE(clear.isEnabled());
  Click(ScreenPoint(clear, clear.rect().center()));
  EXPECT_TRUE(QTest::qWaitFor([&] { return Window().RowCount() == 1; }, 3000));
  EXPECT_EQ(Window().RowCaption(0).toStdString(), "Successfully compiled 'Spiral' in 'Spirals.zfm'.");
  EXPECT_FALSE(clear.isEnabled());
  EXPECT_TRUE(Window().isVisible());
}

}  // namespace
}  // namespace zt
