// The Insert commands of the formula editor on a real X server (Xvfb with the xcb platform, with and without a
// window manager, at 96 DPI and at 144 DPI with Qt's scaling), driven by xdotool: the Insert menu opened by its
// key, Complete Template with the Matching Templates dialog picked by a double click, and New Formula's dialog
// filled in from the keyboard. Skipped elsewhere.

#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "controls/widgets/AdvEdit.h"
#include "controls/widgets/ListControls.h"
#include "controls/widgets/SmallControls.h"
#include "controls/tests/XcbInput.h"
#include "editor/formulaeditor/FormulaEdit.h"
#include "editor/formulaeditor/NewFormulaForm.h"
#include "editor/formulaeditor/TemplatesForm.h"
#include "editor/tests/EditorWindowFixture.h"

namespace zt {
namespace {

using namespace zt::testing;

class XcbCodeInserts : public test::EditorWindowFixture {
 protected:
  void SetUp() override {
    if (!OnXcb()) GTEST_SKIP() << "needs an X server";
    EditorWindowFixture::SetUp();
  }
  // A formula window, shown and active with the focus in its empty text.
  TEditForm* ReadyWindow() {
    TEditForm* form = NewEditorWindow(&Kind(TFileTypeId::fiFormula));
    form->setGeometry(80, 80, 640, 420);
    form->show();
    EXPECT_TRUE(Settled(*form));
    form->activateWindow();
    QWidget& viewport = *form->Edit().viewport();
    Click(ScreenPoint(viewport, QPoint(viewport.width() - 5, 5)));
    EXPECT_TRUE(QTest::qWaitFor([form] { return form->Edit().hasFocus(); }, 3000));
    return form;
  }
  // A dialog of the test's own, shown and active.
  static bool DialogReady(QDialog& dialog) {
    return Settled(dialog) && QTest::qWaitFor([&] { return QApplication::activeWindow() == &dialog; }, 5000);
  }
  static QString Text(const TEditForm& form) { return form.Edit().toPlainText(); }
};

TEST_F(XcbCodeInserts, TheInsertMenusKeysInsertABlock) {
  TEditForm* form = ReadyWindow();
  Keys({"alt+i", "i"});
  EXPECT_EQ(Text(*form), "if \n  \nendif");
  EXPECT_EQ(form->CodePosition(), (TCodePosition{0, 3}));
}

TEST_F(XcbCodeInserts, CompleteTemplateOffersTheTemplatesAWordBegins) {
  TEditForm* form = ReadyWindow();
  XdoTool({"type", "--delay", "30", "  d"});
  ASSERT_EQ(Text(*form), "  d");
  // The poll runs inside the dialog's own event loop, which the key starts.
  EXPECT_TRUE(test::AnswerModal<TTemplatesForm>([&] { Keys({"ctrl+j"}); }, [&](TTemplatesForm& dialog) {
    EXPECT_TRUE(DialogReady(dialog));
    EXPECT_EQ(dialog.windowTitle(), "Templates Matching 'd'");
    TAdvListView& list = dialog.List();
    ASSERT_EQ(list.ItemCount(), 8);
    // The buttons stand right of the list; the memo below it as wide as the list shows the first template.
    const QWidget& ok = *dialog.findChild<QPushButton*>("OkButton");
    EXPECT_LT(list.mapTo(&dialog, QPoint(list.width(), 0)).x(), ok.mapTo(&dialog, QPoint(0, 0)).x());
    EXPECT_LE(ok.mapTo(&dialog, QPoint(ok.width(), 0)).x(), dialog.width());
    EXPECT_EQ(dialog.Memo().width(), list.width());
    EXPECT_GT(dialog.Memo().height(), 20);
    EXPECT_EQ(dialog.Memo().toPlainText(), "bool |");
    SaveScreenshot(dialog, "templates-dialog");
    const QRect row = list.visualRect(list.model()->index(7, 0));
    ASSERT_EQ(list.Caption(7), "dia");
    MoveTo(ScreenPoint(*list.viewport(), row.center()));
    XdoTool({"click", "--repeat", "2", "--delay", "80", "1"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, 3000));
    // Whatever went wrong, the dialog does not stay open.
    if (dialog.isVisible()) dialog.reject();
  }));
  EXPECT_EQ(Text(*form), "  int []");
  EXPECT_EQ(form->CodePosition(), (TCodePosition{0, 6}));
  ASSERT_TRUE(QTest::qWaitFor([form] { return form->Edit().hasFocus(); }, 3000));
  Keys({"ctrl+z"});
  EXPECT_EQ(Text(*form), "  d");
}

TEST_F(XcbCodeInserts, NewFormulasDialogIsFilledInFromTheKeyboard) {
  TEditForm* form = ReadyWindow();
  EXPECT_TRUE(test::AnswerModal<TNewFormulaForm>([&] { Keys({"ctrl+m"}); }, [&](TNewFormulaForm& dialog) {
    EXPECT_TRUE(DialogReady(dialog));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    EXPECT_TRUE(dialog.TitleInput().hasFocus());
    XdoTool({"type", "--delay", "30", "Real window"});
    // The comments box by its key; Enter is OK.
    Keys({"alt+c"});
    EXPECT_FALSE(dialog.CommentsCheck().isChecked());
    SaveScreenshot(dialog, "new-formula-dialog");
    Keys({"Return"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, 3000));
    if (dialog.isVisible()) dialog.reject();
  }));
  const QStringList lines = Text(*form).split('\n');
  EXPECT_EQ(lines.value(1), "RealWindow {");
  EXPECT_TRUE(lines.contains("  title = \"Real window\""));
  EXPECT_FALSE(Text(*form).contains(';'));
  SaveScreenshot(*form, "editor-new-formula");
}

}  // namespace
}  // namespace zt
