#pragma once
// The colour table of a layer: the gradient's 51,200 colours followed by the colours the layer sets itself. A
// 16-bit pixel of a layer image is an index into it. The gradient allocates the table and fills the gradient part;
// the layer fills the rest.

#include <array>
#include <cstdint>

#include "foundation/Color.h"

namespace zt {

// Gradient positions are cyclic steps of 128 table entries each.
inline constexpr int kGradientPositions = 400;
inline constexpr int kEntriesPerPosition = 128;
inline constexpr int kGradientEntries = kGradientPositions * kEntriesPerPosition;  // 51,200

// Indices past the gradient.
inline constexpr int kInsideSolidIndex = kGradientEntries;        // 51,200
inline constexpr int kOutsideSolidIndex = kGradientEntries + 1;   // 51,201
inline constexpr int kEmptyIndex = kGradientEntries + 2;          // 51,202: not calculated yet
inline constexpr int kTransformSolidIndex = kGradientEntries + 3;  // + i: solid colour of transformation i
inline constexpr int kConvertTableSize = 52480;

using TConvertTable = std::array<TRGBAColor, kConvertTableSize>;
using PConvertTable = TConvertTable*;

// A virtual position (any integer) as a position on the circle: 0..399.
constexpr int NormalizeGradientPosition(std::int32_t position) {
  const int p = position % kGradientPositions;
  return p < 0 ? p + kGradientPositions : p;
}

}  // namespace zt
