// The formula editor window on a real X server (Xvfb with the xcb platform, with and without a window manager, at
// 96 DPI and at 144 DPI with Qt's scaling), driven by xdotool: every key of its menus runs the window's command with
// the focus in the text, and a formula dragged from a browser for real opens in it at its entry. Skipped elsewhere.

#include <QDir>
#include <QScreen>
#include <QTest>

#include "controls/tests/XcbInput.h"
#include "editor/browser/BrowseDragObject.h"
#include "editor/editor/FindEntriesForm.h"
#include "editor/editor/FormulaEdit.h"
#include "editor/tests/EditorWindowFixture.h"
#include "shell/HelpViewer.h"

namespace zt {
namespace {

using namespace zt::testing;

class XcbFormEditor : public test::EditorWindowFixture {
 protected:
  void SetUp() override {
    if (!OnXcb()) GTEST_SKIP() << "needs an X server";
    EditorWindowFixture::SetUp();
  }
  static void Screenshot(QWidget& window, const QString& name) {
    const char* folder = std::getenv("ZT_TEST_ARTIFACTS");
    if (folder == nullptr) return;
    QDir().mkpath(folder);
    EXPECT_TRUE(window.screen()->grabWindow(window.winId()).save(QDir(folder).filePath(name + ".png")));
  }
  // Shown, placed and with the focus in the text, the caret at the end of the first line.
  static bool Ready(TEditForm& form) {
    form.setGeometry(80, 80, 640, 420);
    form.show();
    if (!Settled(form)) return false;
    form.activateWindow();
    QWidget& viewport = *form.Edit().viewport();
    Click(ScreenPoint(viewport, QPoint(viewport.width() - 5, 5)));
    return QTest::qWaitFor([&form] { return form.Edit().hasFocus(); }, 3000);
  }
};

TEST_F(XcbFormEditor, EveryKeyOfTheMenusRunsTheWindowsCommand) {
  const std::string helpFolder = ZT_SOURCE_DIR "/shell/help/pages/";
  const THelpViewer viewer(THelpPlaces{helpFolder, ""});
  TEditForm* form = NewEditorWindow(&Kind(TFileTypeId::fiFormula));
  form->Edit().setPlainText("Spiral {\n  z = sqrt(z)\n}\n");
  form->Edit().document()->setModified(false);
  ASSERT_TRUE(Ready(*form));
  Screenshot(*form, "editor-window");

  std::map<QAction*, int> runs;
  const TEditFormActions& a = form->Actions();
  for (QAction* action : {a.Undo, a.Redo, a.Cut, a.Copy, a.Paste, a.SelectAll, a.FindFormulas})
    QObject::connect(action, &QAction::triggered, form, [&runs, action] { ++runs[action]; });
  const auto text = [form] { return form->Edit().toPlainText().toStdString(); };
  XdoTool({"type", "--delay", "30", "X"});
  EXPECT_EQ(text(), "Spiral {X\n  z = sqrt(z)\n}\n");
  Keys({"ctrl+z"});
  EXPECT_EQ(text(), "Spiral {\n  z = sqrt(z)\n}\n");
  Keys({"ctrl+y"});
  EXPECT_EQ(text(), "Spiral {X\n  z = sqrt(z)\n}\n");
  Keys({"ctrl+a", "ctrl+c", "ctrl+x"});
  EXPECT_EQ(text(), "");
  Keys({"ctrl+v", "ctrl+v"});
  EXPECT_EQ(text(), "Spiral {X\n  z = sqrt(z)\n}\nSpiral {X\n  z = sqrt(z)\n}\n");
  for (QAction* action : {a.Undo, a.Redo, a.Cut, a.Copy, a.SelectAll}) EXPECT_EQ(runs[action], 1);
  EXPECT_EQ(runs[a.Paste], 2);

  // F1 on a word asks the help index for it.
  test::UrlRecorder()->Urls.clear();
  form->SetCodePosition({1, 7});
  Keys({"F1"});
  ASSERT_EQ(test::UrlRecorder()->Urls.size(), 1u);
  EXPECT_EQ(test::UrlRecorder()->Urls[0].fragment().toStdString(), KeywordAnchor("sqrt"));

  Keys({"ctrl+e"});
  EXPECT_EQ(runs[a.FindFormulas], 1);
  ASSERT_TRUE(QTest::qWaitFor([form] { return form->FindEntriesForm() && form->FindEntriesForm()->isVisible(); }));
  form->FindEntriesForm()->close();
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitFor([form] { return form->Edit().hasFocus(); }, 3000));

  // Ctrl+S saves the untitled document: the save dialog comes up (and is cancelled).
  test::TModalWatcher watcher;
  Keys({"ctrl+s"});
  EXPECT_TRUE(QTest::qWaitFor([&watcher] { return watcher.Dialogs == 1; }, 3000));
  EXPECT_TRUE(form->Modified());
}

// Starts a browser drag of the entry "Shape" of a formula file at a press.
class TBrowserItem : public QWidget {
 public:
  explicit TBrowserItem(std::string file) : FFile(std::move(file)) { MarkBrowserWindow(*this); }

 protected:
  void mousePressEvent(QMouseEvent*) override {
    auto object = std::make_unique<TBrowseDragObject>(this);
    object->SetContainer(FFile);
    object->SetDragEntries(true);
    object->SetDragType(&FileTypeList().FileTypes(TFileTypeId::fiFormula));
    object->Items() = {"Shape"};
    ExecuteBrowseDrag(*this, std::move(object));
  }

 private:
  std::string FFile;
};

TEST_F(XcbFormEditor, AFormulaDraggedFromTheBrowserOpensAtItsEntry) {
  const std::string file = WriteFile("dragged.zfm", ClassLibraryText());
  TBrowserItem browser(file);
  browser.setWindowTitle("Browser");
  browser.setGeometry(760, 80, 160, 160);
  browser.show();
  TEditForm* form = NewEditorWindow(&Kind(TFileTypeId::fiFormula));
  ASSERT_TRUE(Ready(*form));
  ASSERT_TRUE(Settled(browser));
  QWidget& viewport = *form->Edit().viewport();
  EXPECT_TRUE(DragAndDrop(ScreenPoint(browser, browser.rect().center()),
                          ScreenPoint(viewport, viewport.rect().center())));
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->FileName() == file; }, 3000));
  EXPECT_EQ(form->CodePosition(), (TCodePosition{24, 0}));
  EXPECT_EQ(form->windowTitle(), "dragged.zfm");
  Screenshot(*form, "editor-after-drop");
}

}  // namespace
}  // namespace zt
