#pragma once
// The time axis of the Timeline view: where a frame lies in the view's scrolled content and which frame lies under
// a pixel, at a scale in 1/1024 pixel per frame, with 120 pixels (not scaled by DPI) before the first frame and after
// the last. The axis runs from the smaller of frame 1 and the first key of the view's top row to the larger of the
// frame count and that row's last key. All pixel arithmetic goes through MulDiv (64-bit intermediate, rounded to
// the nearest); the scale is kept between kMinFrameScale and the largest scale at which the whole axis in pixels
// still fits 31 bits, so that no position overflows and no division by the scale meets 0.
//
// A plain value; any thread.

namespace zt {

class TTimelineAxis {
 public:
  // Content pixels before the first frame and after the last.
  static constexpr int kMargin = 120;
  // The scale's unit: a scale of 1024 is one pixel per frame.
  static constexpr int kScaleUnit = 1024;
  static constexpr int kMinFrameScale = 2;
  // Three pixels a frame, the scale of a new view.
  static constexpr int kDefaultFrameScale = 3072;

  // The axis of FrameCount frames and the top row's key range [RangeBegin, RangeEnd] (an empty range, End < Begin,
  // widens nothing).
  TTimelineAxis(int frameCount, int rangeBegin, int rangeEnd, int frameScale);

  int FirstFrame() const { return FFirstFrame; }
  int LastFrame() const { return FLastFrame; }
  int FrameScale() const { return FFrameScale; }

  // The content x of Frame.
  int ContentX(int frame) const;
  // The frame at content x.
  int FrameAt(int contentX) const;
  // The width of the content: the axis with both margins.
  int ContentWidth() const;
  // The horizontal scroll range of a view ClientWidth wide that shows rows: the content, and always more than the
  // client so that the view can scroll.
  int HorzRange(int clientWidth) const;

  // The largest scale whose content still fits 31 bits.
  int MaxFrameScale() const;
  // Scale kept between kMinFrameScale and MaxFrameScale.
  int ClampFrameScale(int scale) const;
  // A third more and a quarter less; the scale itself when that leaves the bounds.
  int ZoomedIn() const;
  int ZoomedOut() const;
  // The scale at which FrameCount frames fill a client ClientWidth wide less Border on both sides (within the bounds).
  int FittingFrameScale(int clientWidth, int border, int frameCount) const;

 private:
  int FFirstFrame;
  int FLastFrame;
  int FFrameScale;
};

}  // namespace zt
