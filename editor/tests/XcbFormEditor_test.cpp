// The formula editor window on a real X server (Xvfb with the xcb platform, with and without a window manager, at
// 96 DPI and at 144 DPI with Qt's scaling), driven by xdotool: every key of its menus runs the window's command with
// the focus in the text, a formula dragged from a browser for real opens in it at its entry, and the Active Formula
// list, the section and block keys, Go to Line Number and the Find dialog work by their keys. Skipped elsewhere.

#include <QAbstractItemView>
#include <QDir>
#include <QInputDialog>
#include <QScreen>
#include <QTest>

#include "controls/tests/XcbInput.h"
#include "controls/settings/UIConfigManager.h"
#include "editor/browser/BrowseDragObject.h"
#include "editor/formulaeditor/FindEntriesForm.h"
#include "editor/formulaeditor/FindReplace.h"
#include "editor/formulaeditor/FormulaEdit.h"
#include "editor/tests/EditorWindowFixture.h"
#include "shell/help/HelpViewer.h"

namespace zt {
namespace {

using namespace zt::testing;

class XcbFormEditor : public test::EditorWindowFixture {
 protected:
  void SetUp() override {
    if (!OnXcb()) GTEST_SKIP() << "needs an X server";
    EditorWindowFixture::SetUp();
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
  SaveScreenshot(*form, "editor-window");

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
  SaveScreenshot(*form, "editor-after-drop");
}


TEST_F(XcbFormEditor, TheTextCommandsByTheirKeysAndTheirDialogs) {
  TEditForm* form = NewEditorWindow(&Kind(TFileTypeId::fiFormula));
  form->Edit().setPlainText("Spiral {\ninit:\n  z = 0\nloop:\n  z = z * z\n}\nAlpha {\n}\n");
  ASSERT_TRUE(Ready(*form));
  const auto text = [form] { return form->Edit().toPlainText().toStdString(); };

  // The box names the caret's entry; Ctrl+Q drops the list, and a pick jumps there with the focus in the text.
  form->SetCodePosition({2, 2});
  ASSERT_TRUE(QTest::qWaitFor([form] { return form->FormulaInput().currentText() == "Spiral"; }, 3000));
  Keys({"ctrl+q"});
  ASSERT_TRUE(QTest::qWaitFor([form] { return form->FormulaInput().view()->isVisible(); }, 3000));
  SaveScreenshot(*form, "editor-active-formula-list");
  EXPECT_EQ(form->FormulaInput().currentText(), "Spiral");
  Keys({"Up", "Return"});
  EXPECT_TRUE(QTest::qWaitFor([form] { return form->CodePosition() == TCodePosition{6, 0}; }, 3000));
  EXPECT_TRUE(QTest::qWaitFor([form] { return form->Edit().hasFocus(); }, 3000));

  // Sections and block commands on the caret's line.
  form->SetCodePosition({1, 0});
  Keys({"shift+ctrl+Down"});
  EXPECT_EQ(form->CodePosition(), (TCodePosition{3, 0}));
  Keys({"ctrl+l"});
  EXPECT_EQ(text(), "Spiral {\ninit:\n  z = 0\n; loop:\n  z = z * z\n}\nAlpha {\n}\n");
  Keys({"ctrl+k", "ctrl+i"});
  EXPECT_EQ(text(), "Spiral {\ninit:\n  z = 0\n  loop:\n  z = z * z\n}\nAlpha {\n}\n");
  Keys({"ctrl+u"});
  EXPECT_EQ(text(), "Spiral {\ninit:\n  z = 0\nloop:\n  z = z * z\n}\nAlpha {\n}\n");

  // Go to Line Number: typed into its box once that has the focus (a box left open would end the test).
  EXPECT_TRUE(test::AnswerModal<QInputDialog>([] { Keys({"ctrl+g"}); }, [](QInputDialog& box) {
    EXPECT_TRUE(QTest::qWaitFor([&box] { return box.isActiveWindow(); }, 3000));
    Keys({"ctrl+a"});
    XdoTool({"type", "5"});
    Keys({"Return"});
    if (!QTest::qWaitFor([&box] { return !box.isVisible(); }, 3000)) box.reject();
  }));
  EXPECT_EQ(form->CodePosition(), (TCodePosition{4, 0}));

  // Find: typed into its dialog, Return finds the next match; Escape closes it, and it comes back there.
  form->SetCodePosition({0, 0});
  Keys({"ctrl+f"});
  TEditorSearchDialog& find = form->FindReplace().FindDialog();
  ASSERT_TRUE(QTest::qWaitFor([&find] { return find.isActiveWindow(); }, 3000));
  XdoTool({"type", "--delay", "30", "z * z"});
  Keys({"Return"});
  EXPECT_EQ(form->Edit().textCursor().selectedText().toStdString(), "z * z");
  SaveScreenshot(find, "editor-find-dialog");
  const QPoint place = find.pos();
  Keys({"Escape"});
  ASSERT_TRUE(QTest::qWaitFor([&find] { return !find.isVisible(); }, 3000));
  EXPECT_EQ(UIConfigManager()->Editor().FindDialogPosition().X, place.x());
  EXPECT_EQ(UIConfigManager()->Editor().FindDialogPosition().Y, place.y());
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitFor([form] { return form->Edit().hasFocus(); }, 3000));
  Keys({"ctrl+f"});
  ASSERT_TRUE(QTest::qWaitFor([&find] { return find.isVisible(); }, 3000));
  EXPECT_TRUE(QTest::qWaitFor([&find, place] { return find.pos() == place; }, 3000));
}

}  // namespace
}  // namespace zt
