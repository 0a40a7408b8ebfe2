/*
 * Checks which action a browser drag ends with and what a receiving widget can read from it.
 * EntriesOf builds the two-entry drag object that the tests pass to BrowseDropAction directly, to
 * ExecuteBrowseDrag for the QDrag it leaves behind, or to BeginDrag for the mime data of hand-made
 * events. TDropTarget decides the action again on enter, move and drop and stores what it read, so
 * hand-made and real drags are checked through the same fields. The last test moves the real
 * pointer and is skipped without an X server.
 */
#include "editor/browser/BrowseDragObject.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QVBoxLayout>

#include <memory>
#include <vector>

#include "controls/Cursors.h"
#include "controls/tests/XcbInput.h"

namespace zt {
namespace {

// A browser window with one control, and another window.
struct TWindows {
  QWidget browser;
  // The parent owns it, so nothing deletes it here. Being a child, it also tests that the mark is
  // found from a widget inside the marked window.
  QWidget* list = new QWidget(&browser);
  QWidget other;
  TWindows() { MarkBrowserWindow(browser); }
};

std::unique_ptr<TBrowseDragObject> EntriesOf(QWidget& browser, bool copyOnly) {
  auto object = std::make_unique<TBrowseDragObject>(&browser);
  object->SetContainer("/home/user/Spirals.zpr");
  object->SetDragEntries(true);
  object->SetDragType(&FileTypeList().FileTypes(TFileTypeId::fiParameters));
  object->Items() = {"First", "Second"};
  object->SetDragCopyOnly(copyOnly);
  return object;
}

TEST(BrowseDragObject, TheDropActionByTargetCtrlAndSource) {
  TWindows w;
  struct TCase {
    bool CopyOnly;
    bool OverBrowser;
    Qt::KeyboardModifiers Modifiers;
    Qt::DropAction Action;
  };
  // A move needs three things together: a source that allows it, a target in a browser window, and
  // no Ctrl. {false, true, NoModifier} moves; changing any one of the three gives a copy, while
  // Shift changes nothing.
  const std::vector<TCase> cases = {
      {false, true, Qt::NoModifier, Qt::MoveAction},       {false, true, Qt::ControlModifier, Qt::CopyAction},
      {true, true, Qt::NoModifier, Qt::CopyAction},        {true, true, Qt::ControlModifier, Qt::CopyAction},
      {false, true, Qt::ShiftModifier, Qt::MoveAction},    {false, false, Qt::NoModifier, Qt::CopyAction},
      {false, false, Qt::ControlModifier, Qt::CopyAction}, {true, false, Qt::NoModifier, Qt::CopyAction},
  };
  for (const TCase& c : cases) {
    const auto object = EntriesOf(w.browser, c.CopyOnly);
    const QWidget& target = c.OverBrowser ? *w.list : w.other;
    // The rows share this one expectation, so the streamed values tell which of them failed.
    EXPECT_EQ(BrowseDropAction(*object, target, c.Modifiers), c.Action)
        << c.CopyOnly << c.OverBrowser << c.Modifiers.toInt();
  }
  EXPECT_TRUE(IsBrowserWindow(*w.list));
  EXPECT_FALSE(IsBrowserWindow(w.other));
}

TEST(BrowseDragObject, TheDragShowsTheCopyAndTheMoveCursor) {
  TWindows w;
  ExecuteBrowseDrag(*w.list, EntriesOf(w.browser, false));  // returns at once offscreen
  // The drag object stays a child of the widget it was started from, which is how it can be found
  // after the call.
  const QDrag* drag = w.list->findChild<QDrag*>();
  ASSERT_NE(drag, nullptr);
  // Compared as images because QPixmap has no comparison of contents.
  EXPECT_EQ(drag->dragCursor(Qt::CopyAction).toImage(), CursorFor(crDragCopy).pixmap().toImage());
  EXPECT_EQ(drag->dragCursor(Qt::MoveAction).toImage(), CursorFor(crDrag).pixmap().toImage());
  // Without this, the two checks above would also pass if both actions showed the same picture.
  EXPECT_NE(drag->dragCursor(Qt::CopyAction).toImage(), drag->dragCursor(Qt::MoveAction).toImage());
}

// A drop target that knows only what the shell declares of browser drags.
class TDropTarget : public QWidget {
 public:
  // QApplication passes drag events only to widgets that accept drops.
  TDropTarget() { setAcceptDrops(true); }
  std::string Container;
  std::vector<std::string> Items;
  bool Entries = false;
  const TFileType* Kind = nullptr;
  Qt::DropAction Action = Qt::IgnoreAction;
  int Drops = 0;

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override { Over(*event); }
  void dragMoveEvent(QDragMoveEvent* event) override { Over(*event); }
  void dropEvent(QDropEvent* event) override {
    HandleDrop(*event, event->position().toPoint(), [this, event](const TDragSource& source, QPoint) {
      const auto* data = dynamic_cast<const IBrowseDragData*>(source.Object);
      if (data == nullptr) return;
      // Qt proposes the drop's action from the keys alone: the target decides it again, as on the way.
      event->setDropAction(BrowseDropAction(static_cast<const TBrowseDragObject&>(*source.Object), *this,
                                            event->modifiers()));
      // Copied into the widget's own fields, because the tests read them after the event has been
      // handled.
      Container = data->Container();
      Items = data->Items();
      Entries = data->DragEntries();
      Kind = data->DragType();
      Action = event->dropAction();
      // Counted last: a test that waits for the count to rise finds the other fields filled in.
      ++Drops;
    });
  }

 private:
  // Enter and move share this, so the action follows the modifiers while the drag is under way. A
  // drag from anything but a browser is left unaccepted.
  void Over(QDropEvent& event) {
    HandleDragEnterOrMove(event, event.position().toPoint(), TDragState::dsDragMove,
                          [this, &event](const TDragSource& source, QPoint, TDragState, bool& accept) {
                            const auto* object = dynamic_cast<const TBrowseDragObject*>(source.Object);
                            accept = object != nullptr;
                            if (accept) event.setDropAction(BrowseDropAction(*object, *this, event.modifiers()));
                          });
    if (event.isAccepted()) event.accept();
  }
};

TEST(BrowseDragObject, ATargetReadsWhatWasDragged) {
  TWindows w;
  TDropTarget target;
  // The events below hold a plain pointer to this data, so it has to outlive both of them.
  std::unique_ptr<QMimeData> data = BeginDrag(*w.list, EntriesOf(w.browser, false));
  // Qt delivers a drop to the widget that accepted the drag's entry.
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&target, &enter);
  ASSERT_TRUE(enter.isAccepted());
  EXPECT_EQ(enter.dropAction(), Qt::CopyAction);  // not over a browser window
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&target, &drop);
  // Stops here without a drop, since the fields below would still hold their defaults.
  ASSERT_EQ(target.Drops, 1);
  EXPECT_EQ(target.Container, "/home/user/Spirals.zpr");
  EXPECT_EQ(target.Items, (std::vector<std::string>{"First", "Second"}));
  EXPECT_TRUE(target.Entries);
  EXPECT_EQ(target.Kind, &FileTypeList().FileTypes(TFileTypeId::fiParameters));
}

// A real drag started by a press on a source widget, moved by xdotool onto a window marked as a browser and onto
// another window, with and without Ctrl.
class TDragSourceWidget : public QWidget {
 public:
  explicit TDragSourceWidget(QWidget& browser) : FBrowser(browser) {}

 protected:
  // Each press makes a new drag object, so one widget can serve as the source of all four drags
  // below. Copy-only is off, or the move case could not occur.
  void mousePressEvent(QMouseEvent*) override { ExecuteBrowseDrag(*this, EntriesOf(FBrowser, false)); }

 private:
  QWidget& FBrowser;
};

TEST(XcbBrowseDrag, ARealDragArrivesWithTheTablesAction) {
  using namespace zt::testing;
  if (!OnXcb()) GTEST_SKIP() << "needs an X server";
  QWidget browser;
  MarkBrowserWindow(browser);
  // The layout gives both widgets to the browser window, which deletes them and whose mark applies
  // to the target among them.
  auto* layout = new QVBoxLayout(&browser);
  auto* source = new TDragSourceWidget(browser);
  auto* browserTarget = new TDropTarget;
  layout->addWidget(source);
  layout->addWidget(browserTarget);
  browser.setGeometry(50, 50, 300, 300);
  TDropTarget other;
  // The browser window covers x from 50 to 349 and this one starts at 450, so they do not overlap
  // and each drop point belongs to one window.
  other.setGeometry(450, 50, 300, 300);
  browser.show();
  other.show();
  // Screen points are taken from the windows' positions, which have to be final before the first
  // one is computed.
  ASSERT_TRUE(Settled(browser));
  ASSERT_TRUE(Settled(other));
  const QPoint from = testing::ScreenPoint(*source, source->rect().center());
  struct TCase {
    TDropTarget* Target;
    const char* Modifier;
    Qt::DropAction Action;
  };
  for (const TCase& c : {TCase{browserTarget, nullptr, Qt::MoveAction}, TCase{browserTarget, "ctrl", Qt::CopyAction},
                         TCase{&other, nullptr, Qt::CopyAction}, TCase{&other, "ctrl", Qt::CopyAction}}) {
    // Each target is used twice, so the wait compares with the count before this drag: the first
    // drop takes it from 0 to 1, the second from 1 to 2. The action checked afterwards is then not
    // one left from the earlier case.
    const int drops = c.Target->Drops;
    EXPECT_TRUE(DragAndDrop(from, testing::ScreenPoint(*c.Target, c.Target->rect().center()), 6, c.Modifier));
    ASSERT_TRUE(QTest::qWaitFor([&c, drops] { return c.Target->Drops == drops + 1; }, 3000))
        << (c.Target == &other ? "other" : "browser") << " " << (c.Modifier ? c.Modifier : "");
    EXPECT_EQ(c.Target->Action, c.Action) << (c.Target == &other ? "other" : "browser") << " "
                                          << (c.Modifier ? c.Modifier : "");
    EXPECT_EQ(c.Target->Items, (std::vector<std::string>{"First", "Second"}));
  }
}

}  // namespace
}  // namespace zt
