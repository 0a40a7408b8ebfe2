// File > Open and Open Recent of a formula window on a real X server (Xvfb with the xcb platform, with and without
// a window manager, at 96 DPI and at 144 DPI with Qt's scaling), driven by xdotool with the keys a user presses.
// Skipped elsewhere.

#include <QDeadlineTimer>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QTest>

#include "controls/tests/XcbInput.h"
#include "editor/files/FileHistory.h"
#include "editor/tests/EditorWindowFixture.h"

namespace zt {
namespace {

using namespace zt::testing;

class XcbOpenFiles : public test::EditorWindowFixture {
 protected:
  void SetUp() override {
    if (!OnXcb()) GTEST_SKIP() << "needs an X server";
    EditorWindowFixture::SetUp();
  }
  // An active formula window with the focus in its text.
  static TEditForm& Window() {
    TEditForm& form = *NewEditorWindow(&Kind(TFileTypeId::fiFormula));
    EXPECT_TRUE(ShowActive(form, QRect(80, 80, 640, 420)));
    form.Edit().setFocus();
    EXPECT_TRUE(QTest::qWaitFor([&form] { return form.Edit().hasFocus(); }, 3000));
    return form;
  }
  static std::vector<std::string> EditedFiles() {
    std::vector<std::string> files;
    for (TDocumentForm* document : DocumentList())
      if (auto* editor = dynamic_cast<TEditForm*>(document); editor != nullptr && !editor->FileName().empty())
        files.push_back(editor->FileName());
    return files;
  }
};

TEST_F(XcbOpenFiles, OpenRecentShowsTheNumberedFilesAndItsKeysOpenThem) {
  const std::string first = WriteFile("first.zfm", "First {\n}\n");
  const std::string second = WriteFile("second.zcl", "Second {\n}\n");
  FileHistoryManager().Load();
  FileHistoryManager().NotifyOpen(first, "");
  FileHistoryManager().NotifyOpen(second, "");
  TEditForm& form = Window();
  QMenu* recent = nullptr;
  for (QAction* action : form.MenuBar()->actions().front()->menu()->actions())
    if (action->text() == "Open &Recent") recent = action->menu();
  ASSERT_NE(recent, nullptr);

  Keys({"alt+f", "r"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == recent; }, 3000));
  ASSERT_EQ(recent->actions().size(), 2);
  EXPECT_EQ(recent->actions()[1]->text().toStdString().substr(0, 3), "&2 ");
  SaveScreenshot(*recent, "open-recent-menu");
  Keys({"2"});
  ASSERT_TRUE(QTest::qWaitFor([] { return !EditedFiles().empty(); }, 3000));
  EXPECT_EQ(EditedFiles(), std::vector<std::string>{first});
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(XcbOpenFiles, CtrlOOpensTheTypedFilesInTheirOrder) {
  const std::string b = WriteFile("b.zfm", "B {\n}\n");
  const std::string a = WriteFile("a.zfm", "A {\n}\n");
  Window();
  const QString names = QString::fromStdString("\"" + b + "\" \"" + a + "\"");
  // The names are typed once the dialog has the focus in its name box, from within the dialog's event loop, and
  // Return once they stand in the box (to the completion pop-up first when one shows). Every xdotool run ends
  // before the next step: one ended while it holds a key down leaves that key down in the server, and the next
  // test's keys then go astray. A dialog still open after ten seconds is cancelled, so that a failure ends the run.
  bool typed = false;
  const QDeadlineTimer deadline(10000);
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog != nullptr && deadline.hasExpired()) {
      poll.stop();
      dialog->reject();
      return;
    }
    auto* name = dialog != nullptr ? dialog->findChild<QLineEdit*>("fileNameEdit") : nullptr;
    if (name == nullptr || !dialog->isActiveWindow() || !name->hasFocus()) return;
    if (!typed) {
      typed = true;
      SaveScreenshot(*dialog, "open-dialog");
      RunTool("xdotool", {"type", "--delay", "20", names});
      return;
    }
    if (name->text() != names) return;
    poll.stop();
    QStringList keys;
    if (QApplication::activePopupWidget() != nullptr) keys << "Escape";
    Keys(keys << "Return");
  });
  poll.start(50);
  Keys({"ctrl+o"});
  ASSERT_TRUE(QTest::qWaitFor([] { return EditedFiles().size() == 2; }, 10000));
  EXPECT_EQ(EditedFiles(), (std::vector<std::string>{b, a}));
}

}  // namespace
}  // namespace zt
