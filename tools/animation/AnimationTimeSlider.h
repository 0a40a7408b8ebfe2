#pragma once
// The time slider of a fractal window's animation bar: a horizontal scale from frame 1 to the last frame with tick
// marks and frame numbers, key markers above the scale for the frames that hold keys, and a thumb at the current
// frame. The user drags the thumb, clicks in the groove or clicks a key marker; OnChange then tells the owner.
// RulerTickSpacing chooses the 1-2-5 tick steps of this and the other frame and coordinate rulers.
//
// Sizes are given at 96 DPI and scaled to the control's DPI. Main thread only.

#include <QPixmap>
#include <QWidget>
#include <functional>
#include <vector>

namespace zt {

// Tick spacing of a ruler: a mark every Step units, a long mark on every multiple of GroupSpacing, a number on
// every multiple of SectionSpacing.
struct TRulerTicks {
  int Step = 1;
  int GroupSpacing = 5;
  int SectionSpacing = 10;
};

// The smallest step of 1, 2, 5, 10, 20, 50, ... whose marks over Count units fit Width pixels with at least 5
// pixels (at 96 DPI, scaled for Control) between two marks.
TRulerTicks RulerTickSpacing(const QWidget& control, int width, int count);

// How a mark of the slider's scale carries its frame number.
enum class TSliderLabel { slNone, slCentred, slRightAligned };

struct TSliderMark {
  int Frame;
  int X;
  bool Long;
  TSliderLabel Label;
};

class TAnimationTimeSlider : public QWidget {
 public:
  explicit TAnimationTimeSlider(QWidget* parent = nullptr);

  int FrameCount() const { return FFrameCount; }
  void SetFrameCount(int value);
  int FrameIndex() const { return FFrameIndex; }
  // Ignored while the user drags the thumb; never fires OnChange.
  void SetFrameIndex(int value);
  int KeyCount() const { return static_cast<int>(FKeys.size()); }
  // Negative counts give no keys; every key starts on frame 1.
  void SetKeyCount(int value);
  int Key(int index) const { return FKeys.at(static_cast<std::size_t>(index)); }
  void SetKey(int index, int frame);

  // Fired when the user changed the current frame.
  std::function<void()> OnChange;

  // The x of a frame's mark and thumb centre (frames outside 1..FrameCount are clamped; below two frames every
  // frame stands at the left end).
  int FrameX(int frame) const;
  // The frame whose x lies nearest to X.
  int FrameAt(int x) const;
  // The scale's marks from left to right, as the next paint draws them.
  std::vector<TSliderMark> Marks() const;
  // Whether a drag of the thumb is in progress.
  bool Dragging() const { return FMouseDown; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  int S(int value) const;
  int UsableWidth() const;
  int MarkBottom() const;
  void RebuildScale();
  void DrawThumb(QPainter& painter);
  void DrawKeys(QPainter& painter);
  void TrackMouse(int x);

  int FFrameCount = 100;
  int FFrameIndex = 1;
  std::vector<int> FKeys;
  bool FMouseDown = false;
  // Distance between the pointer and the thumb's centre when a drag began on the thumb, else 0.
  int FMouseOffset = 0;
  // Background, groove, ticks and labels, rebuilt when the size or the frame count changes.
  QPixmap FScaleBitmap;
  bool FScaleValid = false;
};

}  // namespace zt
