// The browser's drag and drop offscreen, with the drag events sent to the tree's and the list's viewports: the drag
// objects of rows and nodes, which drops are taken and what they do, the drop target's highlight, and scrolling
// near the list's bottom.
#include <gtest/gtest.h>

#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>

#include "controls/DragSupport.h"
#include "document/FractalFile.h"
#include "document/PersistentFractal.h"
#include "editor/browser/BrowseDragObject.h"
#include "editor/browser/BrowseViews.h"
#include "editor/tests/BrowserFilesFixture.h"
#include "shell/EditorServices.h"

namespace zt::test {
namespace {

class BrowseDragDrop : public BrowserFilesFixture {
 protected:
  // A small fractal file.
  void WriteFractal(const std::string& name) const {
    auto fractal = CreateFractal<TPersistentFractal>();
    fractal->Resize(24, 18);
    fractal->SaveCopyToFile(Path(name));
  }
  // The tree's node of Path, read on the way.
  static QTreeWidgetItem* NodeOf(TBrowseForm& form, const std::string& path) {
    QTreeWidgetItem* selected = form.Tree().currentItem();
    form.SetLocation(path);
    QTreeWidgetItem* node = form.Tree().currentItem();
    form.Tree().setCurrentItem(selected);
    return node;
  }
  static QPoint RowPoint(TBrowseForm& form, const char* caption) {
    auto& view = static_cast<QAbstractItemView&>(form.List());
    for (int row = 0; row < form.ListItems().Count(); ++row)
      if (form.ListItems().Items(row).Caption() == caption)
        return view.visualRect(view.model()->index(row, 0)).center();
    ADD_FAILURE() << "no row " << caption;
    return {};
  }
  // Drags Object over Point of Viewport and drops it there when Drop; the action taken, IgnoreAction when refused.
  static Qt::DropAction Over(QWidget& viewport, QPoint point, std::unique_ptr<TBrowseDragObject> object,
                             Qt::KeyboardModifiers modifiers, bool drop) {
    QWidget& source = *viewport.window();
    const std::unique_ptr<QMimeData> data = BeginDrag(source, std::move(object));
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(point, actions, data.get(), Qt::LeftButton, modifiers);
    QApplication::sendEvent(&viewport, &enter);
    QDragMoveEvent move(point, actions, data.get(), Qt::LeftButton, modifiers);
    QApplication::sendEvent(&viewport, &move);
    if (!move.isAccepted()) {
      QDragLeaveEvent leave;
      QApplication::sendEvent(&viewport, &leave);
      return Qt::IgnoreAction;
    }
    const Qt::DropAction action = move.dropAction();
    if (drop) {
      QDropEvent dropped(point, actions, data.get(), Qt::LeftButton, modifiers);
      QApplication::sendEvent(&viewport, &dropped);
      QApplication::processEvents();
      QApplication::processEvents();
    }
    return action;
  }
};

TEST_F(BrowseDragDrop, DragsCarryTheRowsOrNodeAndTheirKind) {
  Write("dir/a.zpr", "");
  Write("dir/b.zpr", "");
  Write("dir/c.zfm", "");
  Write("dir/sub/x", "");
  WriteFractal("shot.zfr");
  TBrowseForm& form = Browse("dir", false);
  struct TCase {
    std::initializer_list<const char*> Rows;
    const TFileType* Kind;
  };
  const TFileType* parameters = &Kind(TFileTypeId::fiParameters);
  const TCase cases[] = {{{"a.zpr", "b.zpr"}, parameters},
                         {{"sub", "a.zpr"}, parameters},  // a leading folder keeps it open
                         {{"a.zpr", "c.zfm"}, nullptr},
                         {{"a.zpr", "b.zpr", "c.zfm"}, nullptr},
                         {{"sub"}, nullptr}};
  for (const TCase& c : cases) {
    SelectCaptions(form, c.Rows);
    const std::unique_ptr<TBrowseDragObject> object = form.ListStartDrag();
    EXPECT_EQ(object->Container(), Path("dir"));
    EXPECT_EQ(object->Items().size(), c.Rows.size());
    EXPECT_FALSE(object->DragEntries());
    EXPECT_EQ(object->DragType(), c.Kind) << *c.Rows.begin();
  }
  // A fractal file's entry: copies only.
  form.SetLocation(Path("shot.zfr"));
  SelectCaptions(form, {"shot"});
  std::unique_ptr<TBrowseDragObject> object = form.ListStartDrag();
  EXPECT_EQ(object->Container(), Path("shot.zfr"));
  EXPECT_TRUE(object->DragEntries());
  EXPECT_TRUE(object->DragCopyOnly());
  EXPECT_EQ(object->DragType(), &Kind(TFileTypeId::fiFractal));
  ASSERT_EQ(object->Items().size(), 1u);
  // Tree nodes: a file, a folder; the roots, a volume and the computer list give empty drags.
  object = form.TreeStartDrag(NodeOf(form, Path("dir/c.zfm")));
  EXPECT_EQ(object->Container(), Path("dir"));
  EXPECT_EQ(object->Items(), std::vector<std::string>{"c.zfm"});
  EXPECT_EQ(object->DragType(), &Kind(TFileTypeId::fiFormula));
  EXPECT_EQ(form.TreeStartDrag(NodeOf(form, Path("dir/sub")))->DragType(), nullptr);
  EXPECT_TRUE(form.TreeStartDrag(form.ComputerNode())->Items().empty());
  EXPECT_TRUE(form.TreeStartDrag(form.ComputerNode()->child(0))->Items().empty());
  form.SetLocation("Computer");
  SelectCaptions(form, {"System"});
  object = form.ListStartDrag();
  EXPECT_TRUE(object->Items().empty());
  // Dropped anywhere, an empty drag is refused.
  EXPECT_EQ(Over(*form.Tree().viewport(), form.Tree().visualItemRect(form.ComputerNode()->child(0)).center(),
                 std::move(object), Qt::NoModifier, true),
            Qt::IgnoreAction);
}

TEST_F(BrowseDragDrop, DropsCopyOrMoveAsTheRulesSay) {
  using enum TFileTypeId;
  Write("dir/x.zpr", "x");
  Write("dir/sub/inner/y", "y");
  Write("f.zfm", "A {\ndefault:\n  title=\"Alpha\"\n}\n");
  Write("g.zfm", "B {\ndefault:\n  title=\"Beta\"\n}\n");
  Write("p.zpr", "");
  WriteFractal("shot.zfr");
  TBrowseForm& form = Browse("dir", false);
  QWidget& list = *static_cast<QAbstractItemView&>(form.List()).viewport();
  const auto files = [&](const std::string& container, std::vector<std::string> items) {
    auto object = std::make_unique<TBrowseDragObject>(&form);
    object->SetContainer(container);
    object->Items() = std::move(items);
    return object;
  };
  const auto entries = [&](const std::string& file, std::vector<std::string> items, TFileTypeId kind) {
    auto object = files(file, std::move(items));
    object->SetDragEntries(true);
    object->SetDragType(&Kind(kind));
    object->SetDragCopyOnly(kind == fiFractal);
    return object;
  };
  // Files within their own folder: refused without Ctrl, copied under "Copy of" names with it.
  EXPECT_EQ(Over(list, RowPoint(form, "x.zpr"), files(Path("dir"), {"x.zpr"}), Qt::NoModifier, true),
            Qt::IgnoreAction);
  EXPECT_EQ(Over(list, RowPoint(form, "x.zpr"), files(Path("dir"), {"x.zpr"}), Qt::ControlModifier, true),
            Qt::CopyAction);
  EXPECT_EQ(Read("dir/Copy of x.zpr"), "x");
  // A folder onto its own subfolder: refused, in the tree too.
  QTreeWidgetItem* inner = NodeOf(form, Path("dir/sub/inner"));
  form.Tree().scrollToItem(inner);
  EXPECT_EQ(Over(*form.Tree().viewport(), form.Tree().visualItemRect(inner).center(), files(Path("dir"), {"sub"}),
                 Qt::NoModifier, true),
            Qt::IgnoreAction);
  // Onto a tree folder it moves.
  form.SetLocation(FRoot);
  QTreeWidgetItem* dir = NodeOf(form, Path("dir"));
  EXPECT_EQ(Over(*form.Tree().viewport(), form.Tree().visualItemRect(dir).center(), files(FRoot, {"p.zpr"}),
                 Qt::NoModifier, true),
            Qt::MoveAction);
  EXPECT_TRUE(fs::exists(Path("dir/p.zpr")));
  EXPECT_FALSE(fs::exists(Path("p.zpr")));
  // A fractal file's entry onto a parameter file's row: copied, with or without Ctrl, and shown as a copy.
  form.SetLocation(Path("dir"));
  const std::unique_ptr<TEntryReader> shot = ReadFractalFileEntry(Path("shot.zfr"));
  ASSERT_NE(shot, nullptr);
  const std::string identifier = shot->GetEntryData(0).Identifier();
  // The second time its title is there already: Yes replaces it.
  TModalWatcher watcher;
  watcher.Press = "Yes";
  for (Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ControlModifier)}) {
    EXPECT_EQ(Over(list, RowPoint(form, "p.zpr"), entries(Path("shot.zfr"), {identifier}, fiFractal), modifiers, true),
              Qt::CopyAction);
  }
  EXPECT_EQ(watcher.Texts.size(), 1u);
  EXPECT_EQ(Entries(Path("dir/p.zpr")).size(), 1u);
  EXPECT_TRUE(fs::exists(Path("shot.zfr")));
  // Formula entries onto another formula file's list without Ctrl: moved.
  form.SetLocation(Path("g.zfm"));
  EXPECT_EQ(Over(list, {5, 5}, entries(Path("f.zfm"), {"A"}, fiFormula), Qt::NoModifier, true), Qt::MoveAction);
  EXPECT_EQ(Entries(Path("g.zfm")), (std::vector<std::string>{"B=Beta", "A=Alpha"}));
  EXPECT_TRUE(Entries(Path("f.zfm")).empty());
  // Onto their own list: refused without Ctrl, duplicated with it.
  EXPECT_EQ(Over(list, {5, 5}, entries(Path("g.zfm"), {"B"}, fiFormula), Qt::NoModifier, true), Qt::IgnoreAction);
  EXPECT_EQ(Over(list, {5, 5}, entries(Path("g.zfm"), {"B"}, fiFormula), Qt::ControlModifier, true), Qt::CopyAction);
  EXPECT_EQ(Entries(Path("g.zfm")), (std::vector<std::string>{"B=Beta", "A=Alpha", "B1=Copy of Beta"}));
}

TEST_F(BrowseDragDrop, TheDropTargetIsShownUntilTheMouseLeaves) {
  Write("dir/x.zpr", "x");
  fs::create_directories(Path("dir/sub"));
  Write("y.zpr", "y");
  TBrowseForm& form = Browse("dir", false);
  auto& view = static_cast<QAbstractItemView&>(form.List());
  auto object = std::make_unique<TBrowseDragObject>(&form);
  object->SetContainer(FRoot);
  object->Items() = {"y.zpr"};
  const std::unique_ptr<QMimeData> data = BeginDrag(form, std::move(object));
  // Qt enters a widget before it moves over it.
  const auto move = [&](QWidget& viewport, QPoint point) {
    QDragEnterEvent enter(point, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&viewport, &enter);
    QDragMoveEvent event(point, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&viewport, &event);
    return event.isAccepted();
  };
  // A subfolder's row is highlighted, a file's row is not (the drop goes into the folder shown).
  EXPECT_TRUE(move(*view.viewport(), RowPoint(form, "sub")));
  const int sub = view.indexAt(RowPoint(form, "sub")).row();
  EXPECT_EQ(form.ListDropTarget(), sub);
  EXPECT_TRUE(view.model()->index(sub, 0).data(brDropTarget).toBool());
  EXPECT_EQ(form.DragDropTarget(), Path("dir/sub"));
  EXPECT_TRUE(move(*view.viewport(), RowPoint(form, "x.zpr")));
  EXPECT_EQ(form.ListDropTarget(), -1);
  EXPECT_EQ(form.DragDropTarget(), Path("dir"));
  EXPECT_TRUE(move(*view.viewport(), RowPoint(form, "sub")));
  QDragLeaveEvent leave;
  QApplication::sendEvent(view.viewport(), &leave);
  EXPECT_EQ(form.ListDropTarget(), -1);
  EXPECT_FALSE(view.model()->index(sub, 0).data(brDropTarget).toBool());
  // The tree's node likewise.
  QTreeWidgetItem* node = form.Tree().currentItem();
  // Away from the edges, where a drag scrolls the tree under the mouse.
  form.Tree().scrollToItem(node, QAbstractItemView::PositionAtCenter);
  EXPECT_TRUE(move(*form.Tree().viewport(), form.Tree().visualItemRect(node).center()));
  EXPECT_EQ(form.TreeDropTarget(), node);
  EXPECT_TRUE(node->data(0, brDropTarget).toBool());
  QApplication::sendEvent(form.Tree().viewport(), &leave);
  EXPECT_EQ(form.TreeDropTarget(), nullptr);
  EXPECT_FALSE(node->data(0, brDropTarget).toBool());
}

TEST_F(BrowseDragDrop, RestingNearTheBottomScrollsTheListBySteps) {
  for (int i = 0; i < 200; ++i) Write("many/file " + std::to_string(1000 + i) + ".zpr", "");
  TBrowseForm& form = Browse("many", false);
  form.SetViewStyle(TBrowseViewStyle::bvReport);
  form.resize(700, 500);
  QApplication::processEvents();
  auto& view = static_cast<QAbstractItemView&>(form.List());
  QScrollBar& bar = *view.verticalScrollBar();
  ASSERT_GT(bar.maximum(), 200);
  ASSERT_EQ(bar.value(), 0);
  auto object = std::make_unique<TBrowseDragObject>(&form);
  object->SetContainer(FRoot);
  object->Items() = {"other.zpr"};
  const std::unique_ptr<QMimeData> data = BeginDrag(form, std::move(object));
  const QPoint bottom(view.viewport()->width() / 2, view.viewport()->height() - 5);
  QDragEnterEvent enter(bottom, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view.viewport(), &enter);
  EXPECT_EQ(bar.value(), 16);  // at once
  ASSERT_TRUE(QTest::qWaitFor([&bar] { return bar.value() >= 48; }, 3000));
  EXPECT_EQ(bar.value() % 16, 0);
  // Leaving stops it.
  QDragLeaveEvent leave;
  QApplication::sendEvent(view.viewport(), &leave);
  const int value = bar.value();
  QTest::qWait(500);
  EXPECT_EQ(bar.value(), value);
}

TEST_F(BrowseDragDrop, OtherWindowsReadTheDragFromItsData) {
  TBrowseForm& form = Browse("", false);
  auto object = std::make_unique<TBrowseDragObject>(&form);
  object->SetContainer(Path("p.zpr"));
  object->Items() = {"One"};
  object->SetDragEntries(true);
  object->SetDragType(&Kind(TFileTypeId::fiParameters));
  ExecuteBrowseDrag(form.List(), std::move(object));  // returns at once offscreen
  const QDrag* drag = form.List().findChild<QDrag*>();
  ASSERT_NE(drag, nullptr);
  const auto* data = dynamic_cast<const IBrowseDragData*>(drag->mimeData());
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->Container(), Path("p.zpr"));
  EXPECT_EQ(data->Items(), std::vector<std::string>{"One"});
  EXPECT_TRUE(data->DragEntries());
  EXPECT_EQ(data->DragType(), &Kind(TFileTypeId::fiParameters));
  EXPECT_NE(dynamic_cast<const TBrowseDragObject*>(DragSourceOf(drag->mimeData()).Object), nullptr);
}

}  // namespace
}  // namespace zt::test
