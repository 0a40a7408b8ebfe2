/*
 * Evaluates a gradient at a floating-point index by means of one cubic polynomial per segment and
 * channel. Initialize fetches the coefficients of each segment from the gradient, rescales them
 * and stores them in two tables, one for colour and one for opacity, since the two groups have
 * nodes at different places. IndexToColor wraps the index, looks up a segment in each table
 * separately and evaluates the polynomials at the distance from the segment's start.
 */
#include "layers/GradientInterpolator.h"

#include <cmath>

namespace zt {

namespace {

// Indices from here on are not wrapped: their fraction says nothing any more.
constexpr long double kLargestWrappedIndex = 1000000000.0L;

// The coefficients of one channel scaled from the segment's 0..1 and bytes to index units and 0..1.
TGradientCoefficients Scaled(const TGradientCoefficients& c, double width) {
  // The gradient's polynomial runs over t = distance / width, so each power of t contributes one
  // division by width. With width 0.25 a linear coefficient of 255 becomes 4, which reaches 1 at
  // distance 0.25.
  return {static_cast<float>(c[0] / (width * width * width * 255)), static_cast<float>(c[1] / (width * width * 255)),
          static_cast<float>(c[2] / (width * 255)), static_cast<float>(c[3] / 255.0)};
}

// The segments of one group: Fill(element, segment, width) sets the coefficients of an element.
template <class TElement, class TFill>
void BuildSegments(std::vector<TElement>& elements, const TGradientItems& group, TFill fill) {
  const int count = group.Count();
  // One element more than there are nodes, so an empty group still has an element for Segment to
  // return.
  elements.assign(count + 1, TElement{});
  for (int s = 0; s < count; ++s) {
    const int position = group.GetItem(s).Position();
    // The last segment runs across the end to the first node. With nodes at 100 and 300 it is (100
    // - 300) / 400 = -0.5, corrected to 0.5; a single node gives 0, corrected to the whole length
    // 1.
    double width = (group.GetItem((s + 1) % count).Position() - position) / static_cast<double>(kGradientPositions);
    if (width <= 0) width += 1;
    TElement& element = elements[s + 1];
    element.Index = static_cast<float>(position / static_cast<double>(kGradientPositions));
    fill(element, s, width);
  }
  if (count > 0) {
    // A last node at 0.75 is repeated at -0.25, so an index of 0.1 ahead of the first node finds
    // its segment.
    elements[0] = elements[count];
    elements[0].Index -= 1;
  }
}

// The last element whose Index does not exceed X.
template <class TElement>
const TElement& Segment(const std::vector<TElement>& elements, long double x) {
  for (std::size_t k = 1; k < elements.size(); ++k)
    if (elements[k].Index > x) return elements[k - 1];
  return elements.back();
}

float Evaluate(const TGradientCoefficients& c, float d) {
  const float d2 = d * d;
  return c[0] * d * d2 + c[1] * d2 + c[2] * d + c[3];
}

}  // namespace

TGradientInterpolator::TGradientInterpolator() : FColor(1), FOpacity(1) { FOpacity[0].Opacity = {0, 0, 0, 1}; }

void TGradientInterpolator::Initialize(const TGradient& gradient) {
  const TGradientColorItems& color = gradient.Color();
  BuildSegments(FColor, color, [&](TGradientInterpolatorColor& element, int s, double width) {
    TGradientCoefficients c;
    color.CalculateRedCoefficients(s, c);
    element.Red = Scaled(c, width);
    color.CalculateGreenCoefficients(s, c);
    element.Green = Scaled(c, width);
    color.CalculateBlueCoefficients(s, c);
    element.Blue = Scaled(c, width);
  });
  const TGradientOpacityItems& opacity = gradient.Opacity();
  BuildSegments(FOpacity, opacity, [&](TGradientInterpolatorOpacity& element, int s, double width) {
    TGradientCoefficients c;
    opacity.CalculateOpacityCoefficients(s, c);
    element.Opacity = Scaled(c, width);
  });
  // The zeroed element of an empty group would mean fully transparent; the constant term 1 makes
  // it opaque.
  if (opacity.Count() == 0) FOpacity[0].Opacity = {0, 0, 0, 1};
}

TFloatColor TGradientInterpolator::IndexToColor(float index) const {
  long double x = 0;
  // NaN fails both comparisons and leaves x at 0. An index of 2.25 becomes 0.25.
  if (index > 0 && index < kLargestWrappedIndex) {
    x = index;
    x -= std::floor(x);
  }
  const TGradientInterpolatorColor& color = Segment(FColor, x);
  const TGradientInterpolatorOpacity& opacity = Segment(FOpacity, x);
  const float dc = static_cast<float>(x - color.Index), da = static_cast<float>(x - opacity.Index);
  return {Evaluate(color.Red, dc), Evaluate(color.Green, dc), Evaluate(color.Blue, dc), Evaluate(opacity.Opacity, da)};
}

}  // namespace zt
