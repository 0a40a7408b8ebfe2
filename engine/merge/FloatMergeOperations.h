#pragma once
// The pixel arithmetic of merging float lines (four singles R, G, B, A; alpha 1 opaque), the merge engine of
// rendering: the same primitives as the 32-bit lines, each reading singles, computing in double and storing
// singles (a weight Value / 255 is rounded to single once). The merge modes are the routines compiled code calls
// (compiler/runtime/ColorRoutines.h), with the base as the colour underneath.
//
// "Line" is the layer line, changed in place; "Base" the line below it. Safe on any thread; allocates nothing.

#include <cstdint>

#include "engine/merge/MergeMode.h"
#include "foundation/Color.h"

namespace zt::floatmerge {

void MultiplyAlpha(TFloatColor* line, const TFloatColor* mask, std::int32_t count);
void BlendOpaque(const TFloatColor* base, TFloatColor* line, std::int32_t count);
void BlendByMask(const TFloatColor* base, TFloatColor* line, const TFloatColor* mask, std::int32_t count);
// "Over"; where both alphas are 0 the result is the base colour with alpha 0.
void BlendTransparent(const TFloatColor* base, TFloatColor* line, std::int32_t count);
void ScaleAlpha(TFloatColor* line, std::int32_t count, std::uint8_t value);
void CrossFade(const TFloatColor* base, TFloatColor* line, std::int32_t count, std::uint8_t value);
void AlphaToGray(TFloatColor* line, std::int32_t count);
// The checkerboard of the 32-bit lines in white (1, 1, 1, 0) and grey (0.75, 0.75, 0.75, 0).
void FillBlocks(TFloatColor* line, std::int32_t x, std::int32_t y, std::int32_t count, bool small);
void ApplyMergeMode(const TFloatColor* base, TFloatColor* line, std::int32_t count, TMergeMode mode);
void FillAlpha(TFloatColor* line, std::int32_t count, std::uint8_t value);
void FillColor(TFloatColor* line, std::int32_t count, std::uint8_t r, std::uint8_t g, std::uint8_t b,
               std::uint8_t a);

}  // namespace zt::floatmerge
