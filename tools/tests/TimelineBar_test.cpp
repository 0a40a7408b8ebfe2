// The Timeline's bar over tools/tests/data/Timeline.zpr: which editor the selected rows and keys get, what its
// controls show, and that a change typed into it reaches every selected row or key as one undo step, also closing
// the document's update when a value refuses the change.

#include "tools/animation/TimelineBar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "controls/animation/AnimationCheckBox.h"
#include "controls/animation/AnimationColorSelector.h"
#include "controls/animation/AnimationComboBox.h"
#include "controls/animation/AnimationEdit.h"
#include "controls/widgets/SmallControls.h"
#include "shell/fractal/FractalManager.h"
#include "tools/animation/TimelineEditors.h"
#include "tools/animation/TimelineTree.h"
#include "tools/tests/TimelineBarFixture.h"
#include "tools/tests/support/ToolTestDocument.h"
#include "values/Animation.h"
#include "values/ValueHolders.h"

namespace zt {
namespace {

using namespace test::timeline;

// Selects rows and keys in the fixture's timeline tree, hands the rows to the bar with Show or
// UpdateBar, and works the controls of the editor the bar then offers. A change goes from the
// control through the bar to the values, between the fixture's OnUpdating and OnUpdate, which is
// why the tests count undo steps and check that the fractal is no longer updating. After a change
// the tree and the bar must be refreshed by root.Update and Show before the next one, as the
// Timeline window would do.
class TimelineBar : public test::timeline::TimelineBarFixture {};

TEST_F(TimelineBar, EachKindOfValueGetsItsOwnEditorWithItsValueControl) {
  // These rows get a key at frame 5 to select; the other rows in the table use keys the document
  // already has.
  InsertKeys({kCount, kMode, kWide, kCenter}, 5);
  struct TCase {
    Path Row;
    int Frame;
    Kind Expected;
  };
  for (const TCase& c : {TCase{kScale, 6, Kind::ekFloat}, TCase{kMagnification, 11, Kind::ekFloat},
                         TCase{kCount, 5, Kind::ekInt}, TCase{kMode, 5, Kind::ekEnum}, TCase{kWide, 5, Kind::ekBool},
                         TCase{kCenter, 5, Kind::ekComplex}, TCase{kPointColor, 11, Kind::ekColor}}) {
    TKeysTimelineNode& row = Row(c.Row);
    // SelectKey does nothing when no key lies at the frame, so the KeyCount check below also
    // proves that the key was found.
    SelectKey(row, c.Frame);
    Show({&row});
    ASSERT_NE(bar.Editor(), nullptr);
    EXPECT_EQ(bar.Editor()->Kind(), c.Expected) << row.Caption();
    EXPECT_EQ(bar.KeyCount(), 1) << row.Caption();
    // Every kind in the table is reached through the key editor's type, which holds the frame edit
    // they share.
    EXPECT_EQ(Editor<TTimelineKeyEditor>().FrameEdit().text(), QString::number(c.Frame)) << row.Caption();
    // tsNone also clears the selected keys, so no selection is left over on a row that is used
    // again below.
    row.SetSelected(Selected::tsNone);
  }
  // The enumeration's list and the Boolean's caption come from the row.
  SelectKey(Row(kMode), 5);
  Show({&Row(kMode)});
  // ValueCtrl gives the control under a general type; the cast proves that an enumeration gets a
  // list.
  auto* list = dynamic_cast<TAnimationComboBox*>(Editor<TTimelineEnumEditor>().ValueCtrl());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->itemText(0), "Fast");
  EXPECT_EQ(list->count(), 3);
  Row(kMode).SetSelected(Selected::tsNone);
  SelectKey(Row(kWide), 5);
  Show({&Row(kWide)});
  EXPECT_EQ(Editor<TTimelineBoolEditor>().Check().text(), "Wide");
  // The colour key's value shows in the swatch: red.
  Row(kWide).SetSelected(Selected::tsNone);
  SelectKey(Row(kPointColor), 11);
  Show({&Row(kPointColor)});
  // A TColorRef holds red in its lowest byte, so 0x0000FF is red and not blue.
  EXPECT_EQ(Editor<TTimelineColorEditor>().Selector().Color(), TColorRef{0x0000FF});
  Row(kPointColor).SetSelected(Selected::tsNone);
  // Nothing selected: no editor.
  Row(kWide).SetSelected(Selected::tsNone);
  Show({&Row(kWide)});
  EXPECT_EQ(bar.Editor(), nullptr);
}

TEST_F(TimelineBar, TheRightCurveListKeepsToTheRightEdgeAndTheValueEditsShareTheSpaceBetweenTheLists) {
  InsertKeys({kCenter}, 5);
  SelectKey(Row(kCenter), 5);
  Show({&Row(kCenter)});
  // Editor throws when the bar holds another kind of editor, so the reference is sure to be of
  // this type.
  auto& editor = Editor<TTimelineComplexEditor>();
  // A hidden window hears of its resizes only when it shows.
  bar.show();
  // Distances are given in unscaled pixels and converted to the bar's own resolution, as the
  // layout does.
  const int gap = ScaleDpi(bar, 8);
  // The second width proves that the layout follows a resize and does not just fit the first size.
  for (const int width : {700, 900}) {
    bar.resize(width, bar.height());
    const QRect left = editor.LeftInput().geometry();
    const QRect right = editor.RightInput().geometry();
    const QRect real = editor.RealEdit().geometry();
    const QRect imag = editor.ImagEdit().geometry();
    // QRect::right() is the last pixel inside the rectangle, so the edge that lies against the
    // margin or the gap is right() + 1.
    EXPECT_EQ(right.right() + 1, width - ScaleDpi(bar, 4)) << width;
    EXPECT_EQ(real.left(), left.right() + 1 + gap) << width;
    EXPECT_EQ(imag.left(), real.right() + 1 + gap) << width;
    // The two value edits have equal widths, so an odd number of pixels between the lists leaves
    // one over.
    EXPECT_NEAR(imag.right() + 1, right.left() - gap, 1) << width;
    EXPECT_EQ(real.width(), imag.width()) << width;
  }
}

TEST_F(TimelineBar, MixedSelectionsGetTheRangeTheKeyOnlyOrTheListEditor) {
  InsertKeys({kCount, kKeysMergeMode, kCutoutMergeMode, kGroupMergeMode}, 5);
  struct TCase {
    const char* Name;
    std::vector<Path> KeyRows;  // each row's key at frame 5 (Scale: 6, Magnification: 11)
    std::vector<Path> RangeRows;
    Kind Expected;
    // The number of keys the bar should count; it is 0 for a range editor, even when one of the
    // rows has a selected key.
    int Keys;
  };
  const TCase cases[] = {
      {"a key, then a range", {kMagnification}, {kOpacity}, Kind::ekRange, 0},
      {"a range, then a key", {kScale}, {kOpacity}, Kind::ekRange, 0},
      {"a float and an integer", {kScale, kCount}, {}, Kind::ekKeyOnly, 2},
      {"two layers' merge modes", {kKeysMergeMode, kCutoutMergeMode}, {}, Kind::ekEnum, 2},
      {"a layer's and a group's merge mode", {kKeysMergeMode, kGroupMergeMode}, {}, Kind::ekKeyOnly, 2},
  };
  for (const TCase& c : cases) {
    std::vector<TTimelineNode*> rows;
    for (const Path& path : c.KeyRows) {
      TKeysTimelineNode& row = Row(path);
      // Each row has a key at just one of these frames: 5 where it was inserted above, 6 on Scale,
      // 11 on Magnification. The other calls find nothing.
      for (const int frame : {5, 6, 11}) SelectKey(row, frame);
      rows.push_back(&row);
    }
    for (const Path& path : c.RangeRows) {
      At(path).SetSelected(Selected::tsRange);
      // The case's name decides the order of the rows: a name starting with "a range" puts the
      // range first. Both orders must lead to the range editor.
      rows.insert(std::string(c.Name).starts_with("a range") ? rows.begin() : rows.end(), &At(path));
    }
    bar.UpdateBar(rows);
    ASSERT_NE(bar.Editor(), nullptr) << c.Name;
    EXPECT_EQ(bar.Editor()->Kind(), c.Expected) << c.Name;
    EXPECT_EQ(bar.KeyCount(), c.Keys) << c.Name;
    EXPECT_EQ(bar.NodeCount(), static_cast<int>(rows.size())) << c.Name;
    // Several cases share rows, so a selection left here would change the editor and the key count
    // of a later case.
    for (TTimelineNode* row : rows) row->SetSelected(Selected::tsNone);
  }

  // The layers' list starts at the merge mode 1: its first item writes 1 into both keys.
  for (const Path& path : {kKeysMergeMode, kCutoutMergeMode}) SelectKey(Row(path), 5);
  Show({&At(kKeysMergeMode), &At(kCutoutMergeMode)});
  auto* list = dynamic_cast<TAnimationComboBox*>(Editor<TTimelineEnumEditor>().ValueCtrl());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->itemText(0), "Normal");
  // The text is the index in the list, not the stored value: index 0 is "Normal", which is stored
  // as 1 because this list starts at 1.
  SetSubjectText(*list, "0");
  for (const Path& path : {kKeysMergeMode, kCutoutMergeMode}) {
    for (int i = 0; i < Row(path).Animated()->KeyCount(); ++i) {
      IAnimationKey* key = Row(path).Animated()->Key(i);
      // Finds the key by its frame, since its index depends on the other keys of the row.
      if (key->Frame() == 5) {
        EXPECT_EQ(dynamic_cast<IOrdinalValue&>(*key).Value(), 1);
      }
    }
  }
}

TEST_F(TimelineBar, KeysAtDifferentFramesShowNoFrameAndATypedFrameMovesThemAllAsOneStep) {
  SelectKey(Row(kScale), 6);
  SelectKey(Row(kMagnification), 11);
  Show({&At(kMagnification), &At(kScale)});
  // The reference is used again after each later Show, so the test relies on the bar keeping its
  // editor while the same kind of selection is shown.
  auto& editor = Editor<TTimelineFloatEditor>();
  // Frames 6 and 11 differ, so the edit is empty, yet it stays enabled to take one frame for both.
  EXPECT_EQ(editor.FrameEdit().text(), "");
  EXPECT_TRUE(editor.FrameEdit().isEnabled());

  Type(editor.FrameEdit(), "30");
  EXPECT_FALSE(Fractal().Updating());
  EXPECT_EQ(KeyFrames(Row(kScale)), (Frames{1, 30}));
  // The key from 11 passes the one at 21 and the keys are in frame order again: 1, 21, 30, 31, 41.
  EXPECT_EQ(KeyFrames(Row(kMagnification)), (Frames{1, 21, 30, 31, 41}));
  EXPECT_EQ(FSteps->Take().size(), 1u);

  // The window refreshes the bar after the change: both keys are still selected, now at one frame. A step of the
  // up-down and a curve picked from a list reach both as well.
  root.Update(&Fractal());
  Show({&At(kMagnification), &At(kScale)});
  EXPECT_EQ(editor.FrameEdit().text(), "30");
  // Brings the up-down in line with the 30 now in the edit, so that one click gives 31.
  editor.FrameUpDown().Sync();
  editor.FrameUpDown().UpButton().click();
  // Checked on Scale alone, because Magnification already had a key at 31 before the click.
  EXPECT_EQ(KeyFrames(Row(kScale)), (Frames{1, 31}));
  root.Update(&Fractal());
  Show({&At(kMagnification), &At(kScale)});
  // Index 0 in the curve list is the step curve.
  SetSubjectText(editor.RightInput(), "0");
  for (const Path& path : {kScale, kMagnification}) {
    TKeysTimelineNode& row = Row(path);
    for (int i = 0; i < row.Animated()->KeyCount(); ++i)
      if (row.KeySelected(i)) {
        EXPECT_EQ(row.Animated()->Key(i)->RightCurve(), acStep) << row.Caption();
      }
  }
  // One step for the up-down and one for the curve, each counted once although both change two
  // rows.
  EXPECT_EQ(FSteps->Take().size(), 2u);

  // A value typed into the value edit reaches both keys through the float adapter, as one step.
  root.Update(&Fractal());
  Show({&At(kMagnification), &At(kScale)});
  auto* value = dynamic_cast<TAnimationEdit*>(editor.ValueCtrl());
  ASSERT_NE(value, nullptr);
  Type(*value, "3");
  for (const Path& path : {kScale, kMagnification}) {
    TKeysTimelineNode& row = Row(path);
    for (int i = 0; i < row.Animated()->KeyCount(); ++i) {
      if (row.KeySelected(i)) {
        // A float key gives its value as text, hence the comparison with "3".
        EXPECT_EQ(dynamic_cast<IFloatValue&>(*row.Animated()->Key(i)).Value(), "3") << row.Caption();
      }
    }
  }
  EXPECT_EQ(FSteps->Take().size(), 1u);
}

TEST_F(TimelineBar, ANewBeginFrameRescalesTheRowsKeysUpToItsEnd) {
  TKeysTimelineNode& opacity = Row(kOpacity);
  opacity.Animated()->Key(1)->SetFrame(30);
  // InsertKeys also refreshes the tree and takes the undo steps so far, so the count below starts
  // after this preparation.
  InsertKeys({kOpacity}, 50);
  ASSERT_EQ(KeyFrames(opacity), (Frames{10, 30, 50}));
  opacity.SetSelected(Selected::tsRange);
  Show({&opacity});
  auto& editor = Editor<TTimelineRangeEditor>();
  EXPECT_EQ(editor.BeginEdit().text(), "10");
  EXPECT_EQ(editor.EndEdit().text(), "50");

  Type(editor.BeginEdit(), "20");
  // The end stays at 50 and the keys between keep their share of the range: 30 was halfway from 10
  // to 50, and halfway from 20 to 50 is 35.
  EXPECT_EQ(KeyFrames(opacity), (Frames{20, 35, 50}));
  EXPECT_EQ(FSteps->Take().size(), 1u);
  root.Update(&Fractal());
  Show({&opacity});
  Type(editor.EndEdit(), "35");
  // Moving the end from 50 to 35 puts the middle key at 20 + 15 * 15 / 30 = 27.5, which becomes
  // frame 27.
  EXPECT_EQ(KeyFrames(opacity), (Frames{20, 27, 35}));
}

TEST_F(TimelineBar, TheExponentialCheckShowsOnlyWhileASelectedValueCanBeExponential) {
  auto* magnification = Row(kMagnification).Animated();
  ASSERT_TRUE(magnification->Capabilities().Contains(acExponential));
  At(kLocation).SetSelected(Selected::tsRange);
  Show({&At(kLocation)});
  auto& editor = Editor<TTimelineRangeEditor>();
  // The bar is not on screen yet, so isVisible would be false in any case; isHidden tells whether
  // the check itself was hidden.
  EXPECT_TRUE(editor.ExpCheck().isHidden());

  At(kMagnification).SetSelected(Selected::tsRange);
  // One value that can be exponential is enough to show the check, although Location beside it
  // cannot.
  Show({&At(kLocation), &At(kMagnification)});
  EXPECT_FALSE(editor.ExpCheck().isHidden());
  EXPECT_FALSE(magnification->IsExponential());
  bar.show();
  Activate(bar);
  // Clicks near the left edge, where the box is drawn; the middle of a wide control may lie beyond
  // its caption.
  QTest::mouseClick(&editor.ExpCheck(), Qt::LeftButton, {}, QPoint(6, editor.ExpCheck().height() / 2));
  EXPECT_TRUE(magnification->IsExponential());
  EXPECT_EQ(FSteps->Take().size(), 1u);
}

TEST_F(TimelineBar, AChangeAValueRefusesShowsOneErrorAndLeavesTheDocumentOutOfItsUpdate) {
  // Wraps the layer's real scale value, so an accepted change shows up in the keys of the Scale
  // row and a refused one must leave them alone.
  auto refusing = MakeInterfaced<test::TRefusingFloat>(
      TInterfacePtr<IInterface>(&test::ParamValueOf(*Fractal().Items().GetItem(0).AsLayer(), "scale")));
  // A row of its own outside the document's tree, because the tree's Scale row works on the value
  // without the wrapper.
  TObjectTimelineNode row("Refusing");
  row.Update(*refusing);
  row.SetSelected(Selected::tsRange);
  Show({&row});
  auto& editor = Editor<TTimelineRangeEditor>();
  EXPECT_EQ(editor.BeginEdit().text(), "1");

  Type(editor.BeginEdit(), "3");
  // The error may appear only after the key press has returned, so the test waits for it.
  EXPECT_TRUE(test::WaitFor([&] { return !FWatcher.Texts.empty(); }));
  EXPECT_EQ(FWatcher.Texts, std::vector<std::string>{"refused."});
  // The update was begun before the value refused; it must be ended all the same, or later changes
  // would never become steps of their own.
  EXPECT_FALSE(Fractal().Updating());
  EXPECT_EQ(KeyFrames(Row(kScale)), (Frames{1, 6}));

  // The next change is a step of its own.
  FSteps->Take();
  refusing->Refuse = false;
  Show({&row});
  Type(editor.BeginEdit(), "4");
  // The begin moves from 1 to 4 and the end stays at 6.
  EXPECT_EQ(KeyFrames(Row(kScale)), (Frames{4, 6}));
  EXPECT_EQ(FSteps->Take().size(), 1u);
  // Still the one message from before: the accepted change shows none.
  EXPECT_EQ(FWatcher.Texts.size(), 1u);
}

}  // namespace
}  // namespace zt
