/*
 * Opens the shared edit menu on real controls with a synthetic right click and reads back the
 * state of its actions. Every right click here goes through the one handler that
 * EditPopupMenuHandler returns, so an action list shows the state left by the latest opening and
 * must be checked before the next one. The paste and cut tests also depend on two program-wide
 * things, the Qt clipboard and the registered clipboard manager. A fake manager takes the
 * manager's place for the length of a test.
 */
#include "controls/widgets/EditMenu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QScreen>
#include <QTest>

#include "controls/widgets/AdvComboBox.h"
#include "controls/widgets/AdvEdit.h"
#include "controls/tests/EditTestSupport.h"

namespace zt::edit_menu {
namespace {

// Positions in Menu().actions(), with the two separators counted, so the values must follow the
// menu's order. A new item in the middle shifts each index after it.
enum { kUndo, kUndoLine, kCut, kCopy, kPaste, kDelete, kSelectAllLine, kSelectAll };

QList<QAction*> Items() { return EditPopupMenuHandler().Menu().actions(); }

// Opens the shared menu on Control as a right click at (2, 2) would.
QList<QAction*> RightClick(QWidget& control) {
  // sendEvent delivers the event before it returns, so the items are already updated when they are
  // read. The menu has to open without blocking, or hide() below would not be reached.
  QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(2, 2), control.mapToGlobal(QPoint(2, 2)));
  QApplication::sendEvent(&control, &request);
  EditPopupMenuHandler().Menu().hide();
  return Items();
}

class TFakeClipboardManager : public IAdvClipboardManager {
 public:
  bool CanPaste() override { return Pastable; }
  void ClipboardChanged() override { ++Changes; }
  bool Pastable = false;
  int Changes = 0;
};

// Registers a fake manager for one test.
struct TRegisteredFake {
  std::shared_ptr<TFakeClipboardManager> Manager = std::make_shared<TFakeClipboardManager>();
  TRegisteredFake() { RegisterAdvClipboardManager(Manager); }
  // Unregistering in the destructor also covers a test that leaves early on a failed ASSERT, so
  // the fake does not decide about pasting in later tests.
  ~TRegisteredFake() { RegisterAdvClipboardManager(nullptr); }
};

// Counts the pixels that are not fully transparent; a null or blank image gives 0.
int VisiblePixels(const QImage& image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
  return count;
}

TEST(EditMenu, ItemsHaveTheirCaptionsHintsAndImages) {
  TAdvEdit edit;
  const QList<QAction*> items = RightClick(edit);
  ASSERT_EQ(items.size(), 8);
  struct TItem {
    int Index;
    const char* Caption;
    const char* Hint;
    bool HasImage;
  };
  // Indexes 1 and 6 are left out because they are separators, which are checked after the loop.
  for (const TItem& item : {TItem{kUndo, "&Undo", "Undoes the last action.", false},
                            TItem{kCut, "Cu&t", "Moves the text from the input box to the Clipboard.", true},
                            TItem{kCopy, "&Copy", "Copies the text in the input box to the Clipboard.", true},
                            TItem{kPaste, "&Paste", "Pastes text from the Clipboard into the input box.", true},
                            TItem{kDelete, "&Delete", "Deletes the selected text from the input box.", false},
                            TItem{kSelectAll, "Select &All", "Selects all text in the input box.", false}}) {
    EXPECT_EQ(items[item.Index]->text(), item.Caption);
    EXPECT_EQ(items[item.Index]->statusTip(), item.Hint);
    EXPECT_EQ(!items[item.Index]->icon().isNull(), item.HasImage) << item.Caption;
  }
  EXPECT_TRUE(items[kUndoLine]->isSeparator());
  EXPECT_TRUE(items[kSelectAllLine]->isSeparator());
  // Images 1, 2 and 3 of the strip: three different pictures, each of them showing something.
  const auto picture = [&](int index) { return items[index]->icon().pixmap(16, 16).toImage(); };
  EXPECT_NE(picture(kCut), picture(kCopy));
  EXPECT_NE(picture(kCopy), picture(kPaste));
  EXPECT_NE(picture(kCut), picture(kPaste));
  for (int index : {kCut, kCopy, kPaste}) EXPECT_GT(VisiblePixels(picture(index)), 16) << index;
}

// Also run on a 144-DPI screen, where the double-size strip is used.
TEST(EditMenu, SizesFollowTheDpi) {
  TAdvEdit edit;
  const QScreen* screen = QGuiApplication::primaryScreen();
  // The product is the physical density: 96 x 1 = 96 expects 16-pixel images, 96 x 1.5 = 144 just
  // reaches the limit and expects 32.
  const int size = screen->logicalDotsPerInch() * screen->devicePixelRatio() >= 144 ? 32 : 16;
  const QList<QAction*> items = RightClick(edit);
  // Comparing the whole list shows that the icon holds one size only, not both strips.
  for (int i : {kCut, kCopy, kPaste}) EXPECT_EQ(items[i]->icon().availableSizes(), QList<QSize>{QSize(size, size)});
}

TEST(EditMenu, EditItemsFollowTheSelection) {
  TAdvEdit edit;
  edit.setText("abc");
  // setText leaves nothing selected, so the items that need a selection are off while Select All
  // still has something to do.
  QList<QAction*> items = RightClick(edit);
  for (int i : {kCut, kCopy, kDelete}) EXPECT_FALSE(items[i]->isEnabled());
  EXPECT_TRUE(items[kSelectAll]->isEnabled());
  EXPECT_TRUE(items[kUndo]->isVisible());

  edit.selectAll();
  items = RightClick(edit);
  for (int i : {kCut, kCopy, kDelete}) EXPECT_TRUE(items[i]->isEnabled());
  // With all the text selected already, Select All is disabled.
  EXPECT_FALSE(items[kSelectAll]->isEnabled());
}

TEST(EditMenu, PasteFollowsTheClipboardOrTheManager) {
  TAdvEdit edit;
  QApplication::clipboard()->setText("text");
  EXPECT_TRUE(RightClick(edit)[kPaste]->isEnabled());
  QApplication::clipboard()->clear();
  EXPECT_FALSE(RightClick(edit)[kPaste]->isEnabled());

  TRegisteredFake fake;
  // The clipboard is still empty here, so an enabled Paste can only come from the manager. The
  // opposite case follows, with text present and a refusing manager, and shows that the manager's
  // answer replaces the clipboard check.
  fake.Manager->Pastable = true;
  EXPECT_TRUE(RightClick(edit)[kPaste]->isEnabled());
  QApplication::clipboard()->setText("text");
  fake.Manager->Pastable = false;
  EXPECT_FALSE(RightClick(edit)[kPaste]->isEnabled());
}

TEST(EditMenu, CutAndCopyTellTheManagerOnce) {
  // Declared before the window, so the controls are destroyed while the fake is still registered.
  TRegisteredFake fake;
  testing::TActiveWindow window;
  auto& edit = window.Add(new TAdvEdit);
  auto& memo = window.Add(new TAdvMemo);
  window.Activate(edit);
  edit.setText("abcdef");
  edit.setSelection(0, 2);
  // The two copies leave text and selection alone, so the cut still finds "ab" and leaves "cdef".
  // Three keys must give exactly three notifications.
  QTest::keyClick(&edit, Qt::Key_C, Qt::ControlModifier);
  QTest::keyClick(&edit, Qt::Key_Insert, Qt::ControlModifier);
  QTest::keyClick(&edit, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(fake.Manager->Changes, 3);
  EXPECT_EQ(edit.text(), "cdef");
  EXPECT_EQ(QApplication::clipboard()->text(), "ab");

  edit.setSelection(0, 1);
  // The menu's Copy and Cut each notify once as well, which takes the count from 3 to 5.
  RightClick(edit)[kCopy]->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), "c");
  RightClick(edit)[kCut]->trigger();
  EXPECT_EQ(edit.text(), "def");
  EXPECT_EQ(fake.Manager->Changes, 5);

  memo.setPlainText("line");
  memo.setFocus();
  memo.selectAll();
  // Shift+Delete is a cut, here in the multi-line control, and brings the count to 6.
  QTest::keyClick(&memo, Qt::Key_Delete, Qt::ShiftModifier);
  EXPECT_EQ(memo.toPlainText(), "");
  EXPECT_EQ(fake.Manager->Changes, 6);
}

TEST(EditMenu, OtherControlsSeeNoEditItems) {
  TAdvComboBox list(TComboBoxStyle::csDropDownList);
  list.addItems({"one", "two"});
  for (QAction* item : RightClick(list)) EXPECT_FALSE(item->isVisible());

  // A descendant adds its own item; for a plain widget only that one shows.
  class TOwnMenu : public TAdvPopupMenuHandler {
   protected:
    void CreateItems() override {
      // The inherited call creates the standard items first; without it Own would be the only
      // action and the loop below would prove nothing about hiding.
      TAdvPopupMenuHandler::CreateItems();
      Own = AddItem("Own", {}, nullptr, "An item of its own.", -1);
    }

   public:
    QAction* Own = nullptr;
  } handler;
  QWidget plain;
  handler.Popup(plain, QPoint(0, 0));
  handler.Menu().hide();
  for (QAction* item : handler.Menu().actions()) EXPECT_EQ(item->isVisible(), item == handler.Own) << item->text().toStdString();
  EXPECT_EQ(handler.PopupComponent(), &plain);
}

}  // namespace
}  // namespace zt::edit_menu
