// The Timeline view's copy and paste over Timeline.zpr: a key's value or a whole value with its keys, offered for
// pasting only on rows whose values are of the same kind, pasted as one undo step "Paste Key".

#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>
#include <string>
#include <vector>

#include "shell/desktop/ClipboardManager.h"
#include "shell/fractal/FractalManager.h"
#include "tools/animation/TimelineView.h"
#include "tools/tests/TimelineBarFixture.h"

namespace zt::test::timeline {
namespace {

class TimelineViewClipboard : public TimelineBarFixture {
 protected:
  void SetUp() override {
    TimelineBarFixture::SetUp();
    if (HasFatalFailure()) return;
    // As the Timeline window connects it: every change of the view is one update of the document.
    view.OnUpdating = [] { FractalManager().BeginUpdate(); };
    view.OnUpdate = [](const std::string& description) { FractalManager().EndUpdate(description); };
    view.resize(500, 200);
    view.SetFrameCount(100);
    view.SetCount(static_cast<int>(std::size(kRows)));
    for (std::size_t i = 0; i < std::size(kRows); ++i) view.SetItem(static_cast<int>(i), &At(kRows[i]));
    view.show();
    FSteps->Take();
  }
  void TearDown() override {
    view.SetCount(0);
    TimelineBarFixture::TearDown();
  }
  // The client point of Frame on row Row of the view.
  QPoint Point(int row, int frame) const { return QPoint(view.FrameToX(frame), view.RowTop(row) + view.ItemHeight() / 2); }

  static constexpr Path kRows[] = {kLocation, kMagnification, kScale, kCenter, kPointColor};
  static constexpr int kLocationRow = 0, kScaleRow = 2, kCenterRow = 3, kColorRow = 4;
  TTimelineView view;
};

TEST_F(TimelineViewClipboard, WhatWasCopiedIsOfferedOnlyOnRowsOfTheSameKind) {
  EXPECT_FALSE(view.CanCopyAtPos(Point(kLocationRow, 1))) << "no value row";
  struct Case {
    int Row, Frame;
    std::vector<bool> Pastable;  // on the rows Magnification, Scale, Center, Color
  };
  const int colorKey = Row(kPointColor).Animated()->Key(0)->Frame();
  const int scaleKey = Row(kScale).Animated()->Key(0)->Frame();
  for (const Case& c : {Case{kColorRow, colorKey, {false, false, false, true}},
                        {kScaleRow, scaleKey, {true, true, false, false}},
                        {kCenterRow, 50, {false, false, true, false}}}) {
    ASSERT_TRUE(view.CanCopyAtPos(Point(c.Row, c.Frame)));
    view.CopyAtPos(Point(c.Row, c.Frame));
    std::vector<bool> pastable;
    for (int row = 1; row <= kColorRow; ++row) pastable.push_back(view.CanPasteAtPos(Point(row, 50)));
    EXPECT_EQ(pastable, c.Pastable) << c.Row;
    EXPECT_FALSE(view.CanPasteAtPos(Point(kLocationRow, 50)));
  }
}

TEST_F(TimelineViewClipboard, AWholeValueReplacesTheKeysASingleValueGoesIntoANewKeyEachOneStep) {
  TKeysTimelineNode& scale = Row(kScale);
  IAnimatedObject& value = *scale.Animated();
  const Frames frames = KeyFrames(scale);
  const std::string whole = value.Text();
  ASSERT_GE(frames.size(), 2u);
  // Off keys: the value with all its keys.
  view.CopyAtPos(Point(kScaleRow, 90));
  EXPECT_EQ(ClipboardManager().Contents(), whole);
  value.DeleteKey(0);
  value.InsertKey(70);
  root.Update(&Fractal());
  FSteps->Take();
  view.PasteAtPos(Point(kScaleRow, 90));
  EXPECT_EQ(KeyFrames(scale), frames);
  EXPECT_EQ(value.Text(), whole);
  EXPECT_EQ(FSteps->Take(), std::vector<std::string>{"Paste Key"});

  // On a key: its value alone, pasted on an empty spot as a new key at that frame.
  view.CopyAtPos(Point(kScaleRow, frames[1]));
  const std::string single = ClipboardManager().Contents();
  EXPECT_EQ(single, value.Key(1)->Text());
  view.PasteAtPos(Point(kScaleRow, 40));
  Frames expected = frames;
  expected.push_back(40);
  std::sort(expected.begin(), expected.end());
  ASSERT_EQ(KeyFrames(scale), expected);
  const auto at40 = std::find(expected.begin(), expected.end(), 40) - expected.begin();
  EXPECT_EQ(value.Key(static_cast<int>(at40))->Text(), single);
  EXPECT_EQ(FSteps->Take(), std::vector<std::string>{"Paste Key"});
  EXPECT_FALSE(Fractal().Updating());
}

}  // namespace
}  // namespace zt::test::timeline
