// The Preferences dialog's Syntax page on a real X server (Xvfb with the xcb platform, with and without a window
// manager, at 96 DPI and at 144 DPI with Qt's scaling) with the editor library's sample, driven by xdotool: a click
// on a token of the sample selects its kind, and Bold shows in the sample at once. Skipped elsewhere.

#include <QCheckBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>

#include "controls/tests/XcbInput.h"
#include "editor/tests/EditorWindowFixture.h"
#include "shell/options/OptionsForm.h"

namespace zt {
namespace {

using namespace zt::testing;

class XcbOptionsSyntax : public test::EditorWindowFixture {
 protected:
  void SetUp() override {
    if (!OnXcb()) GTEST_SKIP() << "needs an X server";
    EditorWindowFixture::SetUp();
  }
};

TEST_F(XcbOptionsSyntax, AClickOnATokenOfTheSampleSelectsItsKindAndBoldShowsAtOnce) {
  TOptionsForm form;
  form.show();
  ASSERT_TRUE(Settled(form));
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &form; }, 5000));
  form.findChild<QTabWidget*>("PageControl")->setCurrentIndex(TOptionsForm::opSyntax);
  auto& edit = *form.findChild<QPlainTextEdit*>("SyntaxSample");
  auto& kinds = *form.findChild<QListWidget*>("KindList");
  ASSERT_TRUE(QTest::qWaitFor([&] { return edit.isVisible(); }, 3000));
  EXPECT_EQ(kinds.currentRow(), 0);
  // The middle of "init:" on line 9.
  const QTextBlock label = edit.document()->findBlockByNumber(8);
  QTextCursor cursor(label);
  cursor.setPosition(label.position() + 2);
  const QRect left = edit.cursorRect(cursor);
  cursor.movePosition(QTextCursor::NextCharacter);
  const QRect right = edit.cursorRect(cursor);
  Click(ScreenPoint(*edit.viewport(), QPoint((left.x() + right.x()) / 2, left.center().y())));
  EXPECT_TRUE(QTest::qWaitFor([&] { return kinds.currentRow() == static_cast<int>(TTokenKind::tkLabel); }, 3000));
  EXPECT_FALSE(edit.textCursor().hasSelection());
  SaveScreenshot(form, "preferences-syntax-sample");
  const auto labelWeight = [&label] { return label.layout()->formats().value(0).format.fontWeight(); };
  EXPECT_EQ(labelWeight(), QFont::Bold);
  auto& bold = *form.findChild<QCheckBox*>("BoldCheck");
  Click(ScreenPoint(bold, QPoint(8, bold.height() / 2)));
  EXPECT_TRUE(QTest::qWaitFor([&] { return labelWeight() == QFont::Normal; }, 3000));
  form.reject();
}

}  // namespace
}  // namespace zt
