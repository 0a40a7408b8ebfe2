// Open Recent of a formula window on a real X server (Xvfb with the xcb platform, with and without
// a window manager, at 96 DPI and at 144 DPI with Qt's scaling), driven by xdotool with the keys a user presses.
// Skipped elsewhere.

#include <QMenu>
#include <QMenuBar>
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

}  // namespace
}  // namespace zt
