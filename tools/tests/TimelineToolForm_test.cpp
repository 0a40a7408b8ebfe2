// The Timeline window offscreen over fractal windows of the animated test document: the tree and the view's rows
// following the document and each other (expanding, collapsing, scrolling), the window without a fractal window,
// its keys, its stored tree width and zoom, and the animation bar's Timeline button.

#include "tools/animation/TimelineToolForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>
#include <QTreeView>
#include <QWheelEvent>
#include <string>
#include <vector>

#include "controls/toolwindows/AdvDockBar.h"
#include "controls/widgets/AdvSpeedButton.h"
#include "controls/settings/FormPlacement.h"
#include "controls/widgets/SmallControls.h"
#include "tools/animation/TimelineAxis.h"
#include "tools/animation/TimelineTree.h"
#include "tools/animation/TimelineView.h"
#include "tools/tests/support/ToolTestDocument.h"
#include "values/Animation.h"
#include "tools/tests/AnimationToolsFixture.h"

namespace zt {
namespace {

// Opens the Timeline as a floating tool over windows of the animated document and checks that its
// two halves, the tree and the view, agree on rows, focus and scrolling. Input goes in through the
// tree, the view's viewport, the buttons or the menu items, and results are read from the view's
// nodes, the undo steps and the tool's state. Rows are named by paths in the tree model, where the
// fractal is the top-level row and the layers lie below it. The form belongs to the tool
// configuration, so a reference to it lasts until the tool is docked again.
class TimelineWindow : public test::AnimationToolsFixture {
 protected:
  TToolConfig& Tool() const { return FMain->ToolManager().ToolClasses(ToolClassName(TToolKind::tkTimeline)); }
  // The floating Timeline window, shown.
  TTimelineToolForm& Timeline() {
    TToolConfig& tool = Tool();
    // Undocked first, so that Show makes or shows the floating form instead of a docked one.
    tool.SetDocked(false);
    tool.Show();
    auto* form = dynamic_cast<TTimelineToolForm*>(tool.Form());
    if (form == nullptr) throw std::logic_error("no Timeline window");
    // Lets pending layout and update events run, so that sizes and rows are settled before a test
    // reads them.
    QApplication::processEvents();
    return *form;
  }
  // Frees the floating window (its settings are written) and makes a new one.
  TTimelineToolForm& Recreate() {
    // Docking releases the floating form through a deferred delete, and its settings are written
    // as it goes. References from an earlier Timeline() must not be used afterwards.
    Tool().SetDocked(true);
    // processEvents does not reliably carry out deferred deletes, so they are sent explicitly;
    // otherwise the old form could still be alive when the new one reads its settings.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return Timeline();
  }

  static const TTimelineTreeModel& Model(TTimelineToolForm& form) { return form.TreeModel(); }
  // The tree's row of a path of row numbers below the top-level row.
  static QModelIndex Row(TTimelineToolForm& form, std::initializer_list<int> path) {
    // Starts at the fractal's row, so {0} is the first layer and {0, 2, 1} is Magnification in
    // that layer's Location.
    QModelIndex index = Model(form).index(0, 0);
    for (const int row : path) index = Model(form).index(row, 0, index);
    return index;
  }
  // The view's rows by their nodes' captions, and the tree's visible rows the same way.
  static std::vector<std::string> ViewRows(TTimelineToolForm& form) {
    std::vector<std::string> rows;
    for (int i = 0; i < form.View().Count(); ++i) rows.push_back(form.View().Item(i)->Caption());
    return rows;
  }
  static std::vector<std::string> TreeRows(TTimelineToolForm& form) {
    std::vector<std::string> rows;
    // indexBelow steps through the rows in screen order, skips the children of collapsed rows and
    // returns an invalid index after the last one.
    for (QModelIndex row = Model(form).index(0, 0); row.isValid(); row = form.Tree().indexBelow(row))
      rows.push_back(Model(form).data(row).toString().toStdString());
    return rows;
  }
  static std::vector<QWidget*> Buttons(TTimelineToolForm& form) {
    return {&form.InsertButton(), &form.DeleteButton(), &form.ZoomInButton(), &form.ZoomOutButton(),
            &form.ResetViewButton()};
  }
  // Front's Opacity row (keys at frames 10 and 70), shown: its row in the view.
  static int ShowFrontOpacity(TTimelineToolForm& form) {
    // Expanded first, so that the row is visible in both halves; making it current in the tree
    // then moves the view's focus, which gives the row number.
    form.Tree().expand(Row(form, {0}));
    form.Tree().setCurrentIndex(Row(form, {0, 1}));
    return form.View().ItemIndex();
  }
  // The view's row of the Opacity row of layer Layer, whose row is expanded.
  static int VisibleOpacityRow(TTimelineToolForm& form, int layer) {
    // Compares node pointers, not captions, since every layer has a row called Opacity.
    TTimelineNode* node = Model(form).Node(Row(form, {layer, 1}));
    for (int i = 0; i < form.View().Count(); ++i)
      if (form.View().Item(i) == node) return i;
    // The row is not shown, for example because its layer is collapsed.
    return -1;
  }
  static std::vector<int> KeyFrames(TTimelineNode& row) {
    // A row without keys of its own makes this cast throw, which fails the test.
    IAnimatedObject& value = *dynamic_cast<TKeysTimelineNode&>(row).Animated();
    std::vector<int> frames;
    for (int k = 0; k < value.KeyCount(); ++k) frames.push_back(value.Key(k)->Frame());
    return frames;
  }
  static void FocusTree(TTimelineToolForm& form) {
    Activate(form);
    form.Tree().setFocus();
    // A fatal assertion needs a function that returns nothing. It ends this helper, but not the
    // test that called it.
    ASSERT_TRUE(test::WaitFor([&] { return form.Tree().hasFocus(); }));
  }
};

TEST_F(TimelineWindow, FollowsTheActiveFractalAndEmptiesWhenTheLastWindowCloses) {
  TFractalForm* window = Window();
  TTimelineToolForm& form = Timeline();
  EXPECT_EQ(form.windowTitle().toStdString(), "Timeline - " + window->Fractal().Caption());
  // The root row starts expanded; the view shows the tree's rows and focuses the first.
  EXPECT_EQ(TreeRows(form),
            (std::vector<std::string>{window->Fractal().Caption(), "Front", "Middle", "Back", "Background"}));
  EXPECT_EQ(ViewRows(form), TreeRows(form));
  EXPECT_EQ(form.View().ItemIndex(), 0);
  EXPECT_EQ(form.View().FrameCount(), 100);
  for (QWidget* button : Buttons(form)) EXPECT_TRUE(button->isEnabled());
  // isVisibleTo asks whether the ruler would show inside the form, whatever the state of the form
  // itself.
  EXPECT_TRUE(form.Ruler().isVisibleTo(&form));

  window->close();
  // The form outlives the fractal window, so it has to let go of the tree, the rows and the
  // caption that came from it.
  delete window;
  QApplication::processEvents();
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.windowTitle(), "Timeline");
  EXPECT_EQ(Model(form).rowCount(), 0);
  EXPECT_EQ(form.View().Count(), 0);
  EXPECT_EQ(form.CaptionLabel().Caption(), "");
  for (QWidget* button : Buttons(form)) EXPECT_FALSE(button->isEnabled());
  for (QAction* item : {&form.InsertItem(), &form.DeleteItem(), &form.ZoomInItem(), &form.ZoomOutItem(),
                        &form.ResetViewItem()})
    EXPECT_FALSE(item->isEnabled());
  EXPECT_FALSE(form.Ruler().isVisibleTo(&form));
}

TEST_F(TimelineWindow, ExpandingInsertsRowsInPlaceAndCollapsingFocusesTheCollapsedRow) {
  Window();
  TTimelineToolForm& form = Timeline();
  form.Tree().expand(Row(form, {0}));
  const std::vector<std::string> front = {"Merge Mode",      "Opacity",         "Location", "Mapping",
                                          "Formula: (None)", "Inside: (None)", "Outside: (None)", "Gradient"};
  // The first row is the fractal's own caption, read from the tree rather than written out here.
  std::vector<std::string> expected = {TreeRows(form)[0], "Front"};
  expected.insert(expected.end(), front.begin(), front.end());
  expected.insert(expected.end(), {"Middle", "Back", "Background"});
  EXPECT_EQ(TreeRows(form), expected);
  EXPECT_EQ(ViewRows(form), expected);

  // Focus Front's Location/Magnification, then collapse Front.
  form.Tree().expand(Row(form, {0, 2}));
  const QModelIndex magnification = Row(form, {0, 2, 1});
  form.Tree().setCurrentIndex(magnification);
  // Kept across the collapse: the node itself stays, and its selection is read again once its row
  // is hidden.
  TTimelineNode* focused = Model(form).Node(magnification);
  EXPECT_EQ(form.View().Item(form.View().ItemIndex()), focused);
  EXPECT_EQ(form.CaptionLabel().Caption(), "Magnification");
  EXPECT_EQ(focused->Selected(), TTimelineNodeSelected::tsRange);

  form.Tree().collapse(Row(form, {0}));
  EXPECT_EQ(form.Tree().currentIndex(), Row(form, {0}));
  // Row 0 is the fractal and row 1 is Front, the row that was collapsed and takes over the focus.
  EXPECT_EQ(form.View().ItemIndex(), 1);
  EXPECT_EQ(form.CaptionLabel().Caption(), "Front");
  EXPECT_EQ(focused->Selected(), TTimelineNodeSelected::tsNone);
  EXPECT_EQ(ViewRows(form), TreeRows(form));
  // The fractal and its four layers; none of Front's rows is left in the view.
  EXPECT_EQ(form.View().Count(), 5);
}

TEST_F(TimelineWindow, TreeAndViewScrollTogether) {
  Window();
  TTimelineToolForm& form = Timeline();
  // The path numbers count rows within their parent, so they stay valid while other layers are
  // expanded.
  for (const int layer : {2, 1, 0}) form.Tree().expand(Row(form, {layer}));
  // The rows must exceed the visible height by a good margin, so that neither scroll step below is
  // cut short at the end.
  ASSERT_GT(form.View().Count() * form.View().ItemHeight(), form.Tree().viewport()->height() + 60);
  // Every row of the tree is as high as the view's.
  EXPECT_EQ(form.Tree().visualRect(Row(form, {0})).height(), form.View().ItemHeight());

  // The tree scrolled by its wheel, then the view by its scroll bar's arrow.
  QWheelEvent wheel(QPointF(10, 10), form.Tree().viewport()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(form.Tree().viewport(), &wheel);
  const int scrolled = form.Tree().verticalScrollBar()->value();
  EXPECT_GT(scrolled, 0);
  EXPECT_EQ(form.View().ScrollOffset(), scrolled);
  form.View().verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_GT(form.View().ScrollOffset(), scrolled);
  EXPECT_EQ(form.Tree().verticalScrollBar()->value(), form.View().ScrollOffset());
  // A row is level in both halves.
  const QModelIndex middle = Row(form, {1});
  // Takes the height at which the tree draws Middle and asks the view which row lies there; both
  // scroll offsets must agree for the nodes to match.
  const int row = form.View().RowAt(form.Tree().visualRect(middle).center().y());
  EXPECT_EQ(form.View().Item(row), Model(form).Node(middle));
}

TEST_F(TimelineWindow, DeleteInTheTreeDeletesTheViewsSelectionInOneStep) {
  TFractalForm* window = Window();
  TTimelineToolForm& form = Timeline();
  const int row = ShowFrontOpacity(form);
  TTimelineNode& opacity = *form.View().Item(row);
  // Index 1 is the key at frame 70, so deleting it leaves the one at 10.
  opacity.SetKeySelected(1, true);
  test::TUndoSteps steps(window->Fractal());
  // The key goes to the tree, which has the focus, yet it has to act on the key selected in the
  // view.
  FocusTree(form);
  QTest::keyClick(&form.Tree(), Qt::Key_Delete);
  EXPECT_EQ(KeyFrames(opacity), std::vector<int>{10});
  EXPECT_EQ(steps.Take().size(), 1u);
  EXPECT_TRUE(form.isVisible()) << "the tree takes no other action on Delete";
}

TEST_F(TimelineWindow, InsertTogglesInsertModeWhichAKeyInsertedByAClickEnds) {
  TFractalForm* window = Window();
  TTimelineToolForm& form = Timeline();
  const int row = ShowFrontOpacity(form);
  FocusTree(form);
  QTest::keyClick(&form.Tree(), Qt::Key_Insert);
  // The mode can be switched by the key, the button and the menu item, and all three have to show
  // the same state.
  EXPECT_TRUE(form.View().Inserting());
  EXPECT_TRUE(form.InsertButton().Down());
  EXPECT_TRUE(form.InsertItem().isChecked());
  QTest::mouseClick(&form.InsertButton(), Qt::LeftButton);
  EXPECT_FALSE(form.View().Inserting());
  EXPECT_FALSE(form.InsertItem().isChecked());

  form.InsertItem().trigger();
  ASSERT_TRUE(form.View().Inserting());
  test::TUndoSteps steps(window->Fractal());
  TTimelineView& view = form.View();
  // Frame 40 has no key on this row; half the row's height aims at its middle, clear of the rows
  // beside it.
  const QPoint at(view.FrameToX(40), view.RowTop(row) + view.ItemHeight() / 2);
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
  EXPECT_EQ(KeyFrames(*view.Item(row)), (std::vector<int>{10, 40, 70}));
  EXPECT_EQ(steps.Take().size(), 1u);
  // The inserted key ends the mode by itself, and the button and the menu item follow.
  EXPECT_FALSE(view.Inserting());
  EXPECT_FALSE(form.InsertButton().Down());
  EXPECT_FALSE(form.InsertItem().isChecked());
}

TEST_F(TimelineWindow, ADragOverManyStepsIsOneUndoStep) {
  TFractalForm* window = Window();
  TTimelineToolForm& form = Timeline();
  const int row = ShowFrontOpacity(form);
  TTimelineView& view = form.View();
  // The distances below count on this scale, at which a frame is 3072 / 1024 = 3 pixels wide.
  ASSERT_EQ(view.FrameScale(), TTimelineAxis::kDefaultFrameScale);
  test::TUndoSteps steps(window->Fractal());
  const QPoint start(view.FrameToX(10), view.RowTop(row) + view.ItemHeight() / 2);
  QTest::mousePress(view.viewport(), Qt::LeftButton, {}, start);
  // Ten moves of 3 pixels, each one frame: 30 pixels in all take the key from frame 10 to 20.
  for (int dx = 3; dx <= 30; dx += 3) QTest::mouseMove(view.viewport(), start + QPoint(dx, 0));
  QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, start + QPoint(30, 0));
  EXPECT_EQ(KeyFrames(*view.Item(row)), (std::vector<int>{20, 70}));
  EXPECT_EQ(steps.Take().size(), 1u);
  // A single undo must bring back the start of the drag, not one of the frames it passed.
  window->Fractal().History().Undo();
  QApplication::processEvents();
  EXPECT_EQ(KeyFrames(*view.Item(row)), (std::vector<int>{10, 70}));
}

TEST_F(TimelineWindow, ThePopupMenuCopiesAndPastesAtItsPointOverTheTreeAsOverTheView) {
  TFractalForm* window = Window();
  TTimelineToolForm& form = Timeline();
  const int row = ShowFrontOpacity(form);
  TTimelineView& view = form.View();
  const int y = view.RowTop(row) + view.ItemHeight() / 2;
  // Over the tree the point has no key under it: the whole value is copied.
  form.PopupAt(QPoint(-40, y));
  ASSERT_TRUE(form.CopyItem().isEnabled());
  form.CopyItem().trigger();
  // Pasted on Middle's Opacity row (a value of the same kind), the row gets Front's keys.
  form.Tree().expand(Row(form, {1}));
  // Looked up after the expansion, because the rows it adds shift the numbers of those below.
  const int middle = VisibleOpacityRow(form, 1);
  test::TUndoSteps steps(window->Fractal());
  // Frame 50 only places the pointer: the pasted keys keep the frames 10 and 70 they were copied
  // with.
  form.PopupAt(QPoint(view.FrameToX(50), view.RowTop(middle) + view.ItemHeight() / 2));
  ASSERT_TRUE(form.PasteItem().isEnabled());
  form.PasteItem().trigger();
  EXPECT_EQ(KeyFrames(*view.Item(middle)), (std::vector<int>{10, 70}));
  EXPECT_EQ(steps.Take().size(), 1u);
  // Below the last row there is nothing to copy.
  form.PopupAt(QPoint(view.FrameToX(50), view.RowTop(view.Count()) + view.ItemHeight() * 3));
  EXPECT_FALSE(form.CopyItem().isEnabled());
}

TEST_F(TimelineWindow, CtrlTClosesTheWindow) {
  Window();
  TTimelineToolForm& form = Timeline();
  FocusTree(form);
  QTest::keyClick(&form.Tree(), Qt::Key_T, Qt::ControlModifier);
  // The tool's own state has to follow too, not just the form, or the next toggle would start from
  // the wrong side.
  EXPECT_FALSE(Tool().Visible());
  EXPECT_FALSE(form.isVisible());
}

TEST_F(TimelineWindow, TreeWidthAndZoomComeBackAtTheNextCreationAStoredZoomClamped) {
  TFractalForm* window = Window();
  TTimelineToolForm& form = Timeline();
  // The two sizes add up to the splitter's width, so the tree gets exactly 180 pixels.
  form.Splitter().setSizes({180, form.Splitter().width() - 180});
  form.View().ZoomIn();
  const int scale = form.View().FrameScale();
  // With the default scale, the comparison after the new creation would also pass if nothing had
  // been stored.
  ASSERT_NE(scale, TTimelineAxis::kDefaultFrameScale);

  // From here on form refers to a freed window; the tests go on with again.
  TTimelineToolForm& again = Recreate();
  EXPECT_EQ(again.Tree().width(), 180);
  EXPECT_EQ(again.View().FrameScale(), scale);

  // A stored scale beyond either bound comes back at the bound (with many frames, the largest scale is far below
  // the largest integer).
  Controller(*window).SetFrameCount(1000000);
  QApplication::processEvents();
  // The limit comes from the length: the content's width, about frames * scale / 1024, must fit 31
  // bits. With a million frames that allows a scale of roughly 2.2 million.
  const int maxScale = again.View().Axis().MaxFrameScale();
  ASSERT_LT(maxScale, 2147483647);
  for (const auto& [stored, expected] :
       std::vector<std::pair<int, int>>{{1, TTimelineAxis::kMinFrameScale}, {-5, TTimelineAxis::kMinFrameScale},
                                        {maxScale + 1, maxScale}, {2147483647, maxScale}}) {
    // The open form goes first, because it writes its own scale when it is freed and would
    // overwrite the number stored below.
    Tool().SetDocked(true);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QWidget named;
    // The writer files settings under the widget's object name, so a plain widget with the form's
    // name reaches the same entry without making a Timeline form.
    named.setObjectName("TimelineToolForm");
    AutoFormWriter(*UIConfigManager(), named)->GetSerializer().SerializeInteger("ViewFrameScale", stored);
    // A new form is made here and reads the stored number, which must already be within the bounds
    // when the view shows it.
    EXPECT_EQ(Timeline().View().FrameScale(), expected) << stored;
  }
}

TEST_F(TimelineWindow, TheAnimationBarsTimelineButtonShowsTheWindowInItsDockBar) {
  // Docked before the window opens, so that the button leads to the window's dock bar and not to a
  // floating form.
  Tool().SetDocked(true);
  TFractalForm* window = Window();
  TAnimationFrame& bar = Bar(*window);
  ASSERT_TRUE(bar.TimelineButton().isEnabled());
  // This panel belongs to the fractal window's own dock bar; it has no form to show until the
  // button asks for one.
  TToolPanel& panel = window->FractalDockBar().ToolClasses(ToolClassName(TToolKind::tkTimeline));
  EXPECT_FALSE(panel.WantsVisible());
  QTest::mouseClick(&bar.TimelineButton(), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(panel.WantsVisible());
  auto* form = dynamic_cast<TTimelineToolForm*>(panel.Form());
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(form->isVisible());
  // A second click leaves it shown.
  QTest::mouseClick(&bar.TimelineButton(), Qt::LeftButton);
  EXPECT_TRUE(panel.WantsVisible());
}

TEST_F(TimelineWindow, EveryHelpContextHasItsPopupText) {
  Window();
  // An empty result means that each control's help context has a topic; a failure prints the ones
  // without.
  EXPECT_EQ(test::HelpContextsWithoutTopic(Timeline()), std::vector<std::string>{});
}

}  // namespace
}  // namespace zt
