#include "tools/animation/TimelineAxis.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/MulDiv.h"

namespace zt {


TTimelineAxis::TTimelineAxis(int frameCount, int rangeBegin, int rangeEnd, int frameScale)
    : FFirstFrame(std::min(1, rangeBegin)), FLastFrame(std::max(frameCount, rangeEnd)), FFrameScale(1) {
  FFrameScale = ClampFrameScale(frameScale);
}

int TTimelineAxis::ContentX(int frame) const {
  return platform::MulDiv(frame - FFirstFrame, FFrameScale, kScaleUnit) + kMargin;
}

int TTimelineAxis::FrameAt(int contentX) const {
  return FFirstFrame + platform::MulDiv(contentX - kMargin, kScaleUnit, FFrameScale);
}

int TTimelineAxis::ContentWidth() const { return ContentX(FLastFrame) + kMargin; }

int TTimelineAxis::HorzRange(int clientWidth) const { return std::max(ContentWidth(), clientWidth + 1); }

int TTimelineAxis::MaxFrameScale() const {
  constexpr std::int64_t kLargest = std::numeric_limits<std::int32_t>::max();
  const std::int64_t span = static_cast<std::int64_t>(FLastFrame) - FFirstFrame;
  if (span <= 0) return static_cast<int>(kLargest);
  // span × scale / 1024 at most the largest content less both margins: rounded to the nearest, still no more.
  return static_cast<int>(std::min(kLargest, (kLargest - 2 * kMargin) * kScaleUnit / span));
}

int TTimelineAxis::ClampFrameScale(int scale) const { return std::clamp(scale, kMinFrameScale, MaxFrameScale()); }

int TTimelineAxis::ZoomedIn() const {
  // MulDiv answers -1 when the product leaves 32 bits.
  const int scale = platform::MulDiv(FFrameScale, 4, 3);
  return scale >= kMinFrameScale && scale <= MaxFrameScale() ? scale : FFrameScale;
}

int TTimelineAxis::ZoomedOut() const {
  const int scale = platform::MulDiv(FFrameScale, 3, 4);
  return scale >= kMinFrameScale ? scale : FFrameScale;
}

int TTimelineAxis::FittingFrameScale(int clientWidth, int border, int frameCount) const {
  if (frameCount < 1) return FFrameScale;
  const int width = clientWidth - 2 * border;
  const int scale = platform::MulDiv(width, kScaleUnit, frameCount);
  // MulDiv answers -1 for a quotient beyond 32 bits: a width that large fits any scale.
  return ClampFrameScale(width > 0 && scale < 0 ? std::numeric_limits<int>::max() : scale);
}

}  // namespace zt
