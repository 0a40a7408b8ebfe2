// The formula edit control in a real window on an X server (Xvfb with the xcb platform, with and without a window
// manager, at 96 DPI and at 144 DPI with Qt's scaling), driven by real keys and pointer input from xdotool, as the
// editor window will hold it: coloured, with the editor settings applied. Skipped elsewhere.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QToolTip>
#include <QVBoxLayout>

#include <cstdlib>

#include "controls/tests/XcbInput.h"
#include "editor/formulaeditor/EditorSettings.h"
#include "editor/formulaeditor/FormulaEdit.h"
#include "editor/formulaeditor/SynZentrovariumSyn.h"

namespace zt {
namespace {

using namespace zt::testing;

// A window with a one-line edit above the formula edit control, which has the focus, the editor's default
// settings with line numbers and the highlighter.
struct TEditorWindow {
  QWidget window;
  QLineEdit* name = new QLineEdit;
  TFormulaEdit* edit = new TFormulaEdit;
  TSynZentrovariumSyn highlighter{edit->document(), edit->palette()};

  explicit TEditorWindow(const QString& text) {
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(name);
    layout->addWidget(edit);
    TEditorUIConfiguration settings;
    settings.SetAutoIndent(true);
    settings.SetSmartHome(true);
    settings.SetSmartTab(true);
    settings.SetTabSize(2);
    settings.SetLineNumbers(true);
    ApplyEditorSettings(settings, *edit, &highlighter);
    edit->setPlainText(text);
    window.setWindowTitle("Formula edit");
    window.setGeometry(100, 100, 700, 420);
    window.show();
  }

  bool Ready() {
    if (!Settled(window)) return false;
    window.activateWindow();
    Click(Global(QPoint(edit->viewport()->width() - 5, 5)));  // right of the first line: the caret at its end
    return QTest::qWaitFor([this] { return edit->hasFocus(); }, 3000);
  }
  QPoint Global(QPoint inViewport) const { return testing::ScreenPoint(*edit->viewport(), inViewport); }
  std::string Line(int index) const { return edit->document()->findBlockByNumber(index).text().toStdString(); }
};

TEST(XcbFormulaEdit, TypingIndentingAndTheKeysOfACodeEditor) {
  if (!OnXcb()) GTEST_SKIP() << "needs an X server";
  TEditorWindow w("Spiral {\ninit:\n  z = 0");
  ASSERT_TRUE(w.Ready());
  ASSERT_EQ(w.edit->CodePosition(), (TCodePosition{0, 8}));
  // The caret goes to the end of the third line; Enter keeps its indent; Tab inserts blanks and keeps the focus.
  Keys({"ctrl+End", "Return"});
  XdoTool({"type", "--delay", "30", "z = sqr(z)"});
  Keys({"Return", "Tab"});
  XdoTool({"type", "--delay", "30", "w"});
  EXPECT_EQ(w.Line(3), "  z = sqr(z)");
  EXPECT_EQ(w.Line(4), "    w");
  EXPECT_TRUE(w.edit->hasFocus());
  // Blanks typed at a line's end go when the caret leaves the line; one Undo takes the typed run back.
  XdoTool({"type", "--delay", "30", "x  "});
  Keys({"Up"});
  EXPECT_EQ(w.Line(4), "    wx");
  EXPECT_EQ(w.edit->CodePosition().Row, 3);
  // Home to the first non-blank, again to the line's start; Insert switches to overwriting.
  Keys({"Home"});
  EXPECT_EQ(w.edit->CodePosition(), (TCodePosition{3, 2}));
  Keys({"Home"});
  EXPECT_EQ(w.edit->CodePosition(), (TCodePosition{3, 0}));
  Keys({"Insert"});
  EXPECT_TRUE(w.edit->overwriteMode());
  XdoTool({"type", "--delay", "30", "--", "--"});
  EXPECT_EQ(w.Line(3), "--z = sqr(z)");
  Keys({"Insert"});
  EXPECT_FALSE(w.edit->overwriteMode());
  Keys({"ctrl+z"});
  EXPECT_EQ(w.Line(3), "  z = sqr(z)");
  // The colours follow the text: "sqr" is a function.
  EXPECT_EQ(w.highlighter.TokenKindAt(w.edit->document()->findBlockByNumber(3), 6), TTokenKind::tkFunction);
  SaveScreenshot(w.window, "formula-edit-typed");
}

TEST(XcbFormulaEdit, TheFocusComesAndGoesByPointerAndTab) {
  if (!OnXcb()) GTEST_SKIP() << "needs an X server";
  TEditorWindow w("a\nb");
  ASSERT_TRUE(w.Ready());
  Click(testing::ScreenPoint(*w.name, QPoint(10, w.name->height() / 2)));
  EXPECT_TRUE(QTest::qWaitFor([&w] { return w.name->hasFocus(); }, 2000));
  // From the line edit Tab goes on to the editor; there it is a character.
  Keys({"Tab"});
  EXPECT_TRUE(QTest::qWaitFor([&w] { return w.edit->hasFocus(); }, 2000));
  ASSERT_EQ(w.edit->CodePosition(), (TCodePosition{0, 1}));
  Keys({"Tab"});
  EXPECT_TRUE(w.edit->hasFocus());
  EXPECT_EQ(w.Line(0), "a ");  // to the next tab stop of width 2
  // A click on the second line puts the caret there.
  const QRect second = w.edit->cursorRect(QTextCursor(w.edit->document()->findBlockByNumber(1)));
  Click(w.Global(QPoint(second.left() + 1, second.center().y())));
  EXPECT_EQ(w.edit->CodePosition().Row, 1);
}

TEST(XcbFormulaEdit, DraggingTheScrollBarShowsTheTopLine) {
  if (!OnXcb()) GTEST_SKIP() << "needs an X server";
  QString text;
  for (int i = 1; i <= 500; ++i) text += QString("line %1\n").arg(i);
  TEditorWindow w(text);
  ASSERT_TRUE(w.Ready());
  QScrollBar& bar = *w.edit->verticalScrollBar();
  // The thumb lies at the top of the bar, below the arrow button.
  const QPoint thumb = testing::ScreenPoint(bar, QPoint(bar.width() / 2, bar.width() + 6));
  MoveTo(thumb);
  ButtonDown();
  for (int step = 1; step <= 4; ++step) MoveTo(thumb + QPoint(0, 30 * step));
  EXPECT_TRUE(bar.isSliderDown());
  EXPECT_GT(bar.value(), 10);
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(QToolTip::text(), QString("Top Line: %1").arg(bar.value() + 1));
  EXPECT_EQ(w.edit->cursorForPosition(QPoint(0, 0)).blockNumber(), bar.value());
  SaveScreenshot(w.window, "formula-edit-scroll-hint");
  ButtonUp();
  EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000));
}

TEST(XcbFormulaEdit, ResizingKeepsTheGutterAndTheRightEdge) {
  if (!OnXcb()) GTEST_SKIP() << "needs an X server";
  TEditorWindow w("Spiral {\n  z = 1\n}");
  ASSERT_TRUE(w.Ready());
  const int edge = w.edit->RightEdgeX();
  const int height = w.edit->height();
  const QSize device = DevicePoint(QPoint(900, 600)).x() > 900 ? QSize(1350, 900) : QSize(900, 600);
  XdoTool({"windowsize", QString::number(w.window.winId()), QString::number(device.width()),
           QString::number(device.height())});
  EXPECT_TRUE(QTest::qWaitFor([&w] { return w.window.width() == 900; }, 3000));
  EXPECT_GT(w.edit->height(), height);
  EXPECT_EQ(w.edit->RightEdgeX(), edge);
  EXPECT_EQ(w.edit->viewport()->x(), w.edit->contentsRect().left() + w.edit->GutterWidth());
  ASSERT_LT(edge, w.edit->viewport()->width());
  // The edge in the button-face colour on the screen, in the X server's pixels.
  QApplication::processEvents();
  QTest::qWait(InputSettleMs);
  const QImage shot = w.edit->screen()->grabWindow(w.window.winId()).toImage();
  const QPoint top = DevicePoint(w.edit->viewport()->mapTo(&w.window, QPoint(edge, w.edit->viewport()->height() - 10)));
  bool found = false;
  for (int dx = -1; dx <= 1; ++dx) found = found || shot.pixelColor(top.x() + dx, top.y()) == w.edit->palette().color(QPalette::Button);
  EXPECT_TRUE(found);
  SaveScreenshot(w.window, "formula-edit-resized");
}

TEST(XcbFormulaEdit, SelectedTextIsDraggedToAnotherPlace) {
  if (!OnXcb()) GTEST_SKIP() << "needs an X server";
  TEditorWindow w("alpha beta\ngamma");
  ASSERT_TRUE(w.Ready());
  const QRect first = w.edit->cursorRect(QTextCursor(w.edit->document()->findBlockByNumber(0)));
  const QPoint word = w.Global(QPoint(first.left() + 6, first.center().y()));
  MoveTo(word);
  XdoTool({"click", "--repeat", "2", "1"});
  ASSERT_EQ(w.edit->textCursor().selectedText(), "alpha");
  QTest::qWait(QApplication::doubleClickInterval() + 100);  // the drag's press is no third click
  QTextCursor end(w.edit->document()->findBlockByNumber(1));
  end.movePosition(QTextCursor::EndOfBlock);
  const QRect target = w.edit->cursorRect(end);
  EXPECT_TRUE(DragAndDrop(word, w.Global(QPoint(target.left() + 2, target.center().y()))));
  EXPECT_TRUE(QTest::qWaitFor([&w] { return w.Line(1) == "gammaalpha"; }, 2000)) << w.Line(1);
  EXPECT_EQ(w.Line(0), " beta");
}

TEST(XcbFormulaEdit, TheWindowManagersCloseReachesTheWindow) {
  if (!OnXcb()) GTEST_SKIP() << "needs an X server";
  if (!WindowManagerRuns()) GTEST_SKIP() << "needs a window manager";
  TEditorWindow w("x");
  ASSERT_TRUE(w.Ready());
  Keys({"alt+F4"});
  EXPECT_TRUE(QTest::qWaitFor([&w] { return !w.window.isVisible(); }, 3000));
}

}  // namespace
}  // namespace zt
