// A document window on a real X server, driven by xdotool as a person would: the merged menus open from the menu
// bar, the tool-window shortcut reaches the main form's action, Ctrl+F4 closes one window and the last window ends
// the program, files dragged from another window open. Run by CTest on Xvfb (with and without a window manager,
// at 96 and 144 DPI); skipped on other platforms. With ZT_SCREENSHOT_FOLDER set, screenshots of the screen are stored
// there.

#include <gtest/gtest.h>

#include <QAction>
#include <QDrag>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QUrl>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "controls/toolwindows/AdvDockBar.h"
#include "controls/widgets/AdvPanel.h"
#include "controls/settings/UIConfigManager.h"
#include "shell/fractal/FractalForm.h"
#include "controls/tests/XcbInput.h"
#include "shell/tests/ShellFixture.h"

namespace zt {
namespace {

class XcbDocumentWindow : public test::ShellFixture {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real X server";
    ShellFixture::SetUp();
  }
  // Where P of Window lies, for xdotool: relative to the window in the X server's pixels, so that it holds wherever
  // a window manager put the window.
  static std::string Inside(const QWidget& window, QPoint p) {
    const QPoint device = p * window.devicePixelRatio();
    return "--window " + std::to_string(window.winId()) + " " + std::to_string(device.x()) + " " +
           std::to_string(device.y());
  }
  // Drags two local files and a web address from a window of the test, low in the screen's left corner, onto
  // Target of Window, as a file manager's drag; what the shell was asked to open.
  std::vector<std::string> DropFiles(QWidget& window, QPoint target) {
    class TDragSource : public QWidget {
     protected:
      void mousePressEvent(QMouseEvent*) override {
        auto* data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile("/tmp/dropped/a.zfr"), QUrl("http://example.org/b.zfr"),
                       QUrl::fromLocalFile("/tmp/dropped/c.zpr")});
        QDrag drag(this);
        drag.setMimeData(data);
        drag.exec(Qt::CopyAction);
      }
    } source;
    source.setWindowTitle("Drag source");
    // On top of the target window but away from the middle of it.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    source.setGeometry(screen.left() + 10, screen.bottom() - 160, 120, 120);
    source.show();
    EXPECT_TRUE(testing::Settled(source));
    EXPECT_TRUE(testing::Settled(window));
    const QPoint start = source.rect().center();
    std::string moves = "xdotool mousemove --sync " + Inside(source, start) + " mousedown 1 sleep 0.2 mousemove " +
                        Inside(source, start + QPoint(20, 20)) + " sleep 0.2";
    for (int step = 0; step <= 4; ++step)
      moves += " mousemove " + Inside(window, target + QPoint(0, 40 * (step - 4))) + " sleep 0.15";
    moves += " sleep 0.3 mouseup 1";
    FHooks.Calls.clear();
    // The drag runs its own loop on this thread while xdotool moves the mouse from another.
    std::thread mouse([moves] { EXPECT_EQ(std::system(moves.c_str()), 0); });
    test::WaitFor([&] { return FHooks.Calls.size() >= 2; }, 10000);
    mouse.join();
    Screenshot("after-drop");
    return FHooks.Calls;
  }
  static inline const std::vector<std::string> kDroppedFilesOpened = {"open fractal /tmp/dropped/a.zfr",
                                                                      "open parameters /tmp/dropped/c.zpr"};
  // Clicks the middle of the menu bar's item Index.
  static void ClickMenu(const TDocumentForm& form, int index) {
    const QMenuBar& bar = *form.MenuBar();
    const QPoint p = bar.mapTo(&form, bar.actionGeometry(bar.actions()[index]).center());
    Xdotool("mousemove --sync " + Inside(form, p) + " click 1");
  }
};

TEST_F(XcbDocumentWindow, MenusShortcutsClosingAndTheLastWindow) {
  test::TTestDocumentForm* first = Document("First");
  test::TTestDocumentForm* second = Document("Second");
  ASSERT_TRUE(test::WaitFor([&] { return second->isActiveWindow(); }));
  Screenshot("document-windows");

  // The Window menu opens from the menu bar and lists both documents, the active one checked.
  ClickMenu(*second, 4);
  ASSERT_TRUE(test::WaitFor([] { return QApplication::activePopupWidget() != nullptr; }));
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->actions()[3]->text(), "&2 Second");
  EXPECT_TRUE(menu->actions()[3]->isChecked());
  Screenshot("window-menu");
  Xdotool("key Escape");
  ASSERT_TRUE(test::WaitFor([] { return QApplication::activePopupWidget() == nullptr; }));

  // Shift+F2 is the main form's action, shared by the window's menu.
  TToolPanel& layer = second->DockBar()->ToolClasses(ToolClassName(TToolKind::tkLayer));
  ASSERT_TRUE(layer.Visible());
  Xdotool("key shift+F2");
  EXPECT_TRUE(test::WaitFor([&] { return !layer.Visible(); }));
  Screenshot("layer-hidden");

  // Ctrl+F4 closes the active window; the other one stays and the program goes on.
  Xdotool("key ctrl+F4");
  ASSERT_TRUE(test::WaitFor([] { return DocumentList().size() == 1; }));
  EXPECT_EQ(DocumentList().front(), first);
  EXPECT_FALSE(Terminated());

  // Closing the last one ends the program.
  Activate(*first);
  Xdotool("key ctrl+F4");
  EXPECT_TRUE(test::WaitFor([] { return DocumentList().empty(); }));
  EXPECT_TRUE(Terminated());
}

// Files dragged from another window of the desktop (here a window of the test that starts a drag with two local
// files and a web address) and dropped on a document window: the two files open.
TEST_F(XcbDocumentWindow, DroppedFilesOpen) {
  test::TTestDocumentForm* document = Document("Target");
  EXPECT_EQ(DropFiles(*document, document->Client().geometry().center()), kDroppedFilesOpened);
}

// The same on the picture of a fractal window, which takes drags of the browser and of Layers lists itself.
TEST_F(XcbDocumentWindow, FilesDroppedOnAFractalWindowsPictureOpen) {
  UIConfigManager()->Fractal().SetDefaultWidth(320);
  UIConfigManager()->Fractal().SetDefaultHeight(240);
  auto* form = CreateDocumentForm<TFractalForm>();
  form->show();
  Activate(*form);
  const QWidget& display = form->Display();
  ASSERT_TRUE(test::WaitFor([&] { return display.isVisible() && display.width() > 100; }));
  EXPECT_EQ(DropFiles(*form, display.mapTo(form, display.rect().center())), kDroppedFilesOpened);
}

TEST_F(XcbDocumentWindow, ExitFromTheFileMenuAsksForModifiedDocuments) {
  test::TTestDocumentForm* document = Document("Modified");
  document->Modified = true;
  FWatcher.PressCancel = true;
  ClickMenu(*document, 0);
  ASSERT_TRUE(test::WaitFor([] { return QApplication::activePopupWidget() != nullptr; }));
  Screenshot("file-menu");
  // E&xit: the menu's accelerator.
  Xdotool("key x");
  ASSERT_TRUE(test::WaitFor([&] { return FWatcher.Texts.size() == 1; }));
  EXPECT_EQ(FWatcher.Texts[0], "Save changes to 'Modified'?");
  EXPECT_FALSE(Terminated());
  EXPECT_EQ(DocumentList().size(), 1u);
}

}  // namespace
}  // namespace zt
