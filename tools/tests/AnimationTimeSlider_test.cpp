// The animation time slider: the ruler's tick spacing, the marks and labels of its scale, and what presses, drags and
// outside frame changes do.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <climits>
#include <vector>

#include "tools/animation/AnimationTimeSlider.h"

namespace zt {
namespace {

// Width is in pixels and Count in frames. In these rows a section is ten steps, but the group
// inside it changes with the step: at step 5 it holds two steps (10) and a section five groups
// (50), in the other rows five steps and two groups. The two rows of width 0 show that the step
// then follows the count.
TEST(RulerTickSpacing, StepsGroupsAndLabelsFitTheWidth) {
  QWidget control;
  struct Case {
    int Width, Count, Step, Group, Section;
  };
  for (const Case& c : std::vector<Case>{{501, 100, 1, 5, 10},
                                         {101, 100, 5, 10, 50},
                                         {360, 1000, 20, 100, 200},
                                         {301, 100, 2, 10, 20},
                                         {0, 100, 100, 500, 1000},
                                         {0, 1, 1, 5, 10}}) {
    const TRulerTicks ticks = RulerTickSpacing(control, c.Width, c.Count);
    EXPECT_EQ(ticks.Step, c.Step) << c.Width << " " << c.Count;
    EXPECT_EQ(ticks.GroupSpacing, c.Group) << c.Width << " " << c.Count;
    EXPECT_EQ(ticks.SectionSpacing, c.Section) << c.Width << " " << c.Count;
  }
  // Without room one mark is left, also for the largest count, whose spacings stay positive.
  const TRulerTicks huge = RulerTickSpacing(control, 0, INT_MAX);
  // INT_MAX / 2 is 1073741823, and ten times such a step does not fit in an int. A section spacing
  // worked out by plain int multiplication could wrap to a negative number here.
  EXPECT_GE(huge.Step, INT_MAX / 2);
  EXPECT_GT(huge.SectionSpacing, 0);
}

// Holds one slider and the frame index it had at each OnChange call. Changes therefore shows both
// which actions are reported and that the index is already the new one when the callback runs.
class TimeSlider : public testing::Test {
 protected:
  TimeSlider() {
    // With the 8 pixels kept free at each side, 413 puts frame 1 at x 8 and frame 100 at x 404, a
    // whole 4 pixels per frame. The x values in the tests depend on this width.
    Slider.resize(413, 40);
    Slider.OnChange = [this] { Changes.push_back(Slider.FrameIndex()); };
  }
  void Mouse(QEvent::Type type, int x, int y) {
    // A release has to report no buttons held, whereas a press or move reports the left one.
    // sendEvent delivers at once, so the slider's state can be checked as soon as this returns.
    QMouseEvent event(type, QPointF(x, y), Slider.mapToGlobal(QPointF(x, y)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&Slider, &event);
  }
  void Click(int x, int y) {
    Mouse(QEvent::MouseButtonPress, x, y);
    Mouse(QEvent::MouseButtonRelease, x, y);
  }
  std::vector<std::pair<int, TSliderLabel>> Labels() {
    std::vector<std::pair<int, TSliderLabel>> labels;
    for (const TSliderMark& mark : Slider.Marks())
      if (mark.Label != TSliderLabel::slNone) labels.emplace_back(mark.Frame, mark.Label);
    return labels;
  }

  TAnimationTimeSlider Slider;
  std::vector<int> Changes;
};

TEST_F(TimeSlider, LabelsAreCentredAndTheLastRightAlignedUnlessTooClose) {
  // The 16 extra pixels are the side margins, which leaves a scale of 501 and so step 1, group 5
  // and section 10.
  Slider.resize(501 + 16, 40);
  using L = TSliderLabel;
  EXPECT_EQ(Labels(), (std::vector<std::pair<int, L>>{{1, L::slCentred}, {10, L::slCentred}, {20, L::slCentred},
                                                       {30, L::slCentred}, {40, L::slCentred}, {50, L::slCentred},
                                                       {60, L::slCentred}, {70, L::slCentred}, {80, L::slCentred},
                                                       {90, L::slCentred}, {100, L::slRightAligned}}));
  const std::vector<TSliderMark> marks = Slider.Marks();
  ASSERT_EQ(marks.size(), 100u);
  // At step 1 the marks start with frame 1, so index i holds frame i + 1.
  EXPECT_TRUE(marks[4].Long);    // frame 5
  EXPECT_FALSE(marks[5].Long);   // frame 6
  // The last frame, 95, is labelled although it is no multiple of ten. Frame 90 would stand about
  // 27 pixels to its left and loses its label, so 80 at index 8 is followed directly by 95.
  Slider.SetFrameCount(95);
  const auto labels = Labels();
  ASSERT_EQ(labels.size(), 10u);
  EXPECT_EQ(labels[8].first, 80);
  EXPECT_EQ(labels[9], std::make_pair(95, L::slRightAligned));
}

TEST_F(TimeSlider, PressesPickTheNearestFrameAndIgnoreTheLabelBand) {
  // 396 usable pixels over 99 gaps: frames stand 4 pixels apart, frame 50 at x 204.
  ASSERT_EQ(Slider.FrameX(50), 204);
  Click(205, 15);
  EXPECT_EQ(Slider.FrameIndex(), 50);
  // Away from the thumb, which would keep the pointer's distance from its centre.
  Slider.SetFrameIndex(1);
  // 206 lies exactly halfway between frame 50 at 204 and frame 51 at 208, and a half goes to the
  // higher frame.
  Click(206, 15);
  EXPECT_EQ(Slider.FrameIndex(), 51);
  // By its x alone this would pick frame 74. At y 26 the pointer is in the label band, so the
  // frame stays at 51.
  Click(300, 40 - 14);
  EXPECT_EQ(Slider.FrameIndex(), 51);
  // The call to SetFrameIndex(1) is missing here because only the user's own changes are reported.
  EXPECT_EQ(Changes, (std::vector<int>{50, 51}));
  EXPECT_FALSE(Slider.Dragging());
}

TEST_F(TimeSlider, AKeyMarkerJumpsWithoutDragAndTheGrooveDragsOn) {
  Slider.SetKeyCount(2);
  Slider.SetKey(0, 20);
  Slider.SetKey(1, 80);
  // Three pixels right of frame 80 the nearest frame would be 81. Getting 80 shows that the marker
  // was hit and its own frame taken.
  Mouse(QEvent::MouseButtonPress, Slider.FrameX(80) + 3, 2);
  EXPECT_EQ(Slider.FrameIndex(), 80);
  EXPECT_FALSE(Slider.Dragging());
  Mouse(QEvent::MouseMove, Slider.FrameX(10), 15);
  EXPECT_EQ(Slider.FrameIndex(), 80);
  Mouse(QEvent::MouseButtonRelease, Slider.FrameX(10), 15);

  Mouse(QEvent::MouseButtonPress, Slider.FrameX(30), 15);
  EXPECT_EQ(Slider.FrameIndex(), 30);
  EXPECT_TRUE(Slider.Dragging());
  Slider.SetFrameIndex(5);  // from outside during the drag
  EXPECT_EQ(Slider.FrameIndex(), 30);
  Mouse(QEvent::MouseMove, Slider.FrameX(40), 15);
  // The release lies further on than the last move, so it has to pick a frame itself: 45, not the
  // 40 of the move.
  Mouse(QEvent::MouseButtonRelease, Slider.FrameX(45), 15);
  EXPECT_EQ(Slider.FrameIndex(), 45);
  EXPECT_EQ(Changes, (std::vector<int>{80, 30, 40, 45}));
  Slider.SetFrameIndex(5);
  EXPECT_EQ(Slider.FrameIndex(), 5);
  EXPECT_EQ(Changes.size(), 4u);
}

TEST_F(TimeSlider, ADragBegunOnTheThumbKeepsItsOffset) {
  Slider.SetFrameIndex(50);
  const int x = Slider.FrameX(50);
  // Five pixels past the centre would round to frame 51 if the offset were not kept. The release
  // carries the same 5 pixels and so gives 60, not 61.
  Mouse(QEvent::MouseButtonPress, x + 5, 15);
  EXPECT_EQ(Slider.FrameIndex(), 50);
  Mouse(QEvent::MouseButtonRelease, Slider.FrameX(60) + 5, 15);
  EXPECT_EQ(Slider.FrameIndex(), 60);
}

TEST_F(TimeSlider, KeyCountsBelowZeroGiveNoneAndSmallDocumentsStayAtTheLeft) {
  Slider.SetKeyCount(-3);
  EXPECT_EQ(Slider.KeyCount(), 0);
  Slider.SetKeyCount(3);
  // A key that has been added but not set stands on frame 1.
  EXPECT_EQ(Slider.Key(2), 1);
  // With one frame or fewer there are no gaps to spread over the width. Every frame asked for,
  // even 7, then maps to the left margin at x 8, and a click far to the right still gives frame 1.
  for (const int count : {1, 0, -5}) {
    Slider.SetFrameCount(count);
    EXPECT_EQ(Slider.FrameX(1), 8);
    EXPECT_EQ(Slider.FrameX(7), 8);
    ASSERT_EQ(Slider.Marks().size(), 1u);
    Click(300, 15);
    EXPECT_EQ(Slider.FrameIndex(), 1);
    Slider.grab();  // paints without dividing by zero
  }
}

TEST_F(TimeSlider, TheKeyOnTheCurrentFrameIsDrawnHighlightedOverItsNeighbours) {
  Slider.SetKeyCount(2);
  Slider.SetKey(0, 50);
  Slider.SetKey(1, 51);
  const QImage withoutCurrent = Slider.grab().toImage();
  Slider.SetFrameIndex(50);
  const QImage keysOnly = Slider.grab().toImage();
  // Dropping the keys and adding them again swaps their order while the frame stays at 50. If the
  // drawing followed the key order, the overlap of the two markers would look different.
  Slider.SetKeyCount(0);
  Slider.SetKeyCount(2);
  Slider.SetKey(0, 51);
  Slider.SetKey(1, 50);
  // The highlighted marker lies on top, whichever order the keys came in.
  EXPECT_EQ(Slider.grab().toImage(), keysOnly);
  EXPECT_NE(keysOnly, withoutCurrent);
}

}  // namespace
}  // namespace zt
