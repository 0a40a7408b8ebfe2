#pragma once
// Values with keys in a plain animation tree (100 frames) as the rows of a Timeline view with its ruler above it,
// shown in a window, with the visual styles off: for the tests of the view's painting, hit tests and editing.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "controls/DrawingRoutines.h"
#include "controls/widgets/SmallControls.h"
#include "controls/SystemColors.h"
#include "tools/animation/TimelineTree.h"
#include "tools/animation/TimelineView.h"
#include "values/AnimatedOrdinal.h"
#include "values/Animation.h"

namespace zt::test {

// A row that shows a range without being a value (as a layer's row does).
class TRangeRow : public TTimelineNode {
 public:
  explicit TRangeRow(IAnimatedRange& range) : TTimelineNode(0), FRange(range) {}
  std::string Caption() const override { return "Range"; }
  IAnimatedRange* Range() const override { return &FRange; }

 private:
  IAnimatedRange& FRange;
};

// Colours as a picture holds them (eight bits a channel).
inline QColor Sys(TSystemColor color) { return QColor::fromRgb(SystemColor(color).rgb()); }

// Values with keys in a plain animation tree (100 frames), shown by a view with its ruler above it.
class TimelineViewFixture : public ::testing::Test {
 protected:
  static constexpr int kRowHeight = 18;

  void SetUp() override {
    FStyles = VisualStylesActive();
    SetVisualStylesActive(false);
    FHost.resize(400, 200);
    FView = new TTimelineView(&FHost);
    FRuler = new TTimelineRuler(*FView);
    FRuler->setGeometry(0, 0, 400, 30);
    FView->setGeometry(0, 30, 400, 170);
    FView->SetItemHeight(kRowHeight);
    FView->SetFrameCount(100);
    FHost.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&FHost));
  }
  void TearDown() override { SetVisualStylesActive(FStyles); }

  // A value row with keys at Frames.
  TObjectTimelineNode& ValueRow(const std::vector<int>& frames) {
    TInterfacePtr<TAnimatedOrdinal> value = TAnimatedOrdinal::Create(&FGroup, 0, -100, 100);
    for (int frame : frames) value->InsertKey(frame);
    FValues.push_back(value);
    FNodes.push_back(std::make_unique<TObjectTimelineNode>("Value"));
    auto& node = static_cast<TObjectTimelineNode&>(*FNodes.back());
    node.Update(*value);
    return node;
  }
  TTimelineNode& RangeRow(IAnimatedRange& range) {
    FNodes.push_back(std::make_unique<TRangeRow>(range));
    return *FNodes.back();
  }
  void Show(const std::vector<TTimelineNode*>& rows) {
    FView->SetCount(static_cast<int>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) FView->SetItem(static_cast<int>(i), rows[i]);
  }
  int S(int value) const { return ScaleDpi(*FView, value); }
  // The client point of Frame on Row's bar.
  QPoint Point(int row, int frame) const { return QPoint(FView->FrameToX(frame), FView->RowTop(row) + kRowHeight / 2); }
  static std::vector<int> KeyFrames(TTimelineNode& row) {
    IAnimatedObject& value = *dynamic_cast<TKeysTimelineNode&>(row).Animated();
    std::vector<int> frames;
    for (int k = 0; k < value.KeyCount(); ++k) frames.push_back(value.Key(k)->Frame());
    return frames;
  }
  QImage Picture() const { return FView->viewport()->grab().toImage(); }
  static QColor At(const QImage& image, int x, int y) { return QColor::fromRgb(image.pixel(x, y)); }
  // Whether column X from Top to Bottom shows a dotted line over Background: every other pixel differs from it.
  static bool Dotted(const QImage& image, int x, int top, int bottom, const QColor& background) {
    int differing = 0;
    for (int y = top; y <= bottom; ++y) differing += At(image, x, y) != background;
    const int length = bottom - top + 1;
    return differing >= length / 2 && differing <= (length + 1) / 2;
  }

  bool FStyles = true;
  TAnimationContainer FRoot{DummyAnimationController()};
  TAnimationContainer FGroup{&FRoot};
  std::vector<TInterfacePtr<TAnimatedOrdinal>> FValues;
  std::vector<std::unique_ptr<TTimelineNode>> FNodes;
  QWidget FHost;
  TTimelineView* FView = nullptr;
  TTimelineRuler* FRuler = nullptr;
};

}  // namespace zt::test
