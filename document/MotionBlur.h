#pragma once
// Motion blur of a layer image: each pixel is smeared along the direction in which the fractal moves at that
// pixel between animation frames. The motion is given by one vector for each corner of the area (how far the
// corner moves per frame, in pixels, from the layer's mapping), interpolated bilinearly over the area; every pixel
// gets a one-dimensional Gaussian blur along its vector, with a standard deviation of half the motion's length,
// reaching three of them (at most a quarter of the area's smaller side) to each side. Samples between pixels are
// bilinear, samples beyond the area are left out and the weights of the rest count alone; colours are averaged in
// linear light.
//
// The engine reads the image and writes only its post-processing buffer, which the caller creates before and
// releases into the image after; so every sample sees the unblurred picture. One engine, one thread.

#include <cstdint>
#include <functional>

#include "foundation/Color.h"
#include "layers/Mapping.h"

namespace zt {

class TLayerImage;

class TMotionBlurEngine {
 public:
  // Called after every pixel; may raise to abort (the buffer is then half written).
  using TProgressEvent = std::function<void(std::int32_t processed, std::int32_t total)>;

  // How alpha weighs in the colour average.
  TColorBlendMode ColorBlendMode() const { return FColorBlendMode; }
  void SetColorBlendMode(TColorBlendMode value) { FColorBlendMode = value; }
  // The area to blur: pixels (0 .. Width - 1, 0 .. Height - 1) of the image, which may be larger.
  std::int32_t Width() const { return FWidth; }
  void SetWidth(std::int32_t value) { FWidth = value; }
  std::int32_t Height() const { return FHeight; }
  void SetHeight(std::int32_t value) { FHeight = value; }
  // The amount: the motion vectors are multiplied by it (1 = 100 %).
  double MotionBlur() const { return FMotionBlur; }
  void SetMotionBlur(double value) { FMotionBlur = value; }
  void SetMotionField(const TMappingMotionField& value) { FMotionField = value; }
  TProgressEvent OnProgress;

  // Blurs the area of Image (float colours, with a post-processing buffer) into its post-processing buffer.
  void CalculateMotionBlur(TLayerImage& image);
  // The blurred colour of pixel (X, Y) for the motion vector (DX, DY).
  TFloatColor BlurPixel(std::int32_t x, std::int32_t y, double dx, double dy) const;
  // The colour at a position between pixels (bilinear); false outside the area.
  bool SamplePixel(double fx, double fy, TFloatColor& color) const;
  // The number of samples to each side for a motion of Length pixels.
  std::int32_t BlurReach(double length) const;
  // The longest reach: a quarter of the area's smaller side.
  double MaxBlurSize() const;

 private:
  TColorBlendMode FColorBlendMode = TColorBlendMode::cbTransparent;
  std::int32_t FWidth = 0;
  std::int32_t FHeight = 0;
  double FMotionBlur = 0;
  TMappingMotionField FMotionField{};
  TLayerImage* FImage = nullptr;
};

}  // namespace zt
