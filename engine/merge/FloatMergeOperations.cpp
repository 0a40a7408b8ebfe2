/*
 * Merges lines of float pixels in place, computing in double and rounding when a value is stored.
 * The blends derive a weight and its complement and pass both to FloatMergeOperationsMix, which
 * writes colour only; alpha is handled by the callers. Byte parameters go through Weight, so 255
 * becomes 1. Merge modes are looked up in a table of routines and applied pixel by pixel.
 */
#include "engine/merge/FloatMergeOperations.h"

#include <algorithm>
#include <array>

#include "compiler/runtime/ColorRoutines.h"

namespace zt::floatmerge {

namespace {

constexpr float kFloatMergeOperationsBlockGrey = 0.75f;

using TMergeRoutine = void(ZT_MSABI*)(const TFloatColor* under, const TFloatColor* top, TFloatColor* result);

// In merge-mode order; none for pass-through and normal.
constexpr std::array<TMergeRoutine, kMergeModeCount> kMergeRoutines{
    nullptr,        nullptr,          MergeMultiply,   MergeScreen,      MergeOverlay,
    MergeSoftLight, MergeHardLight,   MergeDarken,     MergeLighten,     MergeDifference,
    MergeHue,       MergeSaturation,  MergeColor,      MergeLuminance,   MergeAddition,
    MergeSubtraction, MergeHSLAddition, MergeRed,      MergeGreen,       MergeBlue,
};

// Value / 255, rounded to single once.
float Weight(std::uint8_t value) { return static_cast<float>(value / 255.0); }

// Line's colour := Line x W + Base x (1 - W), in double.
void FloatMergeOperationsMix(const TFloatColor& base, TFloatColor& line, double w, double rest) {
  // The caller supplies both weights because they are rounded differently: the alpha blends keep
  // the complement in double, while CrossFade rounds it to single.
  line.R = static_cast<float>(line.R * w + base.R * rest);
  line.G = static_cast<float>(line.G * w + base.G * rest);
  line.B = static_cast<float>(line.B * w + base.B * rest);
}

}  // namespace

void MultiplyAlpha(TFloatColor* line, const TFloatColor* mask, std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i) line[i].A = static_cast<float>(double{line[i].A} * mask[i].A);
}

void BlendOpaque(const TFloatColor* base, TFloatColor* line, std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i) {
    const double a = line[i].A;
    FloatMergeOperationsMix(base[i], line[i], a, 1 - a);
  }
}

void BlendByMask(const TFloatColor* base, TFloatColor* line, const TFloatColor* mask, std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i) {
    const double a = mask[i].A;
    FloatMergeOperationsMix(base[i], line[i], a, 1 - a);
  }
}

// Alphas t = 0.5 over b = 0.5 give c = 0.75 and a weight of about 0.667. The test on c avoids
// dividing 0 by 0 where both pixels are fully transparent. The quotient is rounded to single
// before it is used as a double, so dropping the cast would change low-order bits of the result.
void BlendTransparent(const TFloatColor* base, TFloatColor* line, std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i) {
    const double t = line[i].A, b = base[i].A;
    const float c = static_cast<float>(b + t - b * t);
    const double r = c > 0 ? static_cast<float>(t / c) : 0.0f;
    FloatMergeOperationsMix(base[i], line[i], r, 1 - r);
    line[i].A = c;
  }
}

void ScaleAlpha(TFloatColor* line, std::int32_t count, std::uint8_t value) {
  const double v = Weight(value);
  for (std::int32_t i = 0; i < count; ++i) line[i].A = static_cast<float>(line[i].A * v);
}

void CrossFade(const TFloatColor* base, TFloatColor* line, std::int32_t count, std::uint8_t value) {
  const float x = Weight(value);
  // The complement is taken from the rounded weight and rounded again: value 51 gives about 0.2
  // and 0.8.
  const float y = static_cast<float>(1.0 - x);
  for (std::int32_t i = 0; i < count; ++i) FloatMergeOperationsMix(base[i], line[i], x, y);
}

void AlphaToGray(TFloatColor* line, std::int32_t count) {
  // The new pixel is built in full before it is assigned, so alpha is read before it becomes 1.
  for (std::int32_t i = 0; i < count; ++i) line[i] = {line[i].A, line[i].A, line[i].A, 1.0f};
}

void FillBlocks(TFloatColor* line, std::int32_t x, std::int32_t y, std::int32_t count, bool small) {
  const TBlockPattern blocks(x, y, small);
  for (std::int32_t i = 0; i < count; ++i)
    line[i] = blocks.Grey(i) ? TFloatColor{kFloatMergeOperationsBlockGrey, kFloatMergeOperationsBlockGrey, kFloatMergeOperationsBlockGrey, 0} : TFloatColor{1, 1, 1, 0};
}

void ApplyMergeMode(const TFloatColor* base, TFloatColor* line, std::int32_t count, TMergeMode mode) {
  // The mode is used directly as an index, so the table must follow the order of TMergeMode and
  // change together with it.
  const TMergeRoutine routine = kMergeRoutines[static_cast<std::size_t>(mode)];
  if (routine == nullptr) return;
  // The layer pixel is both input and output, so a routine must have read what it needs from it
  // before it writes the result.
  for (std::int32_t i = 0; i < count; ++i) routine(&base[i], &line[i], &line[i]);
}

void FillAlpha(TFloatColor* line, std::int32_t count, std::uint8_t value) {
  const float a = Weight(value);
  for (std::int32_t i = 0; i < count; ++i) line[i].A = a;
}

void FillColor(TFloatColor* line, std::int32_t count, std::uint8_t r, std::uint8_t g, std::uint8_t b,
               std::uint8_t a) {
  std::fill_n(line, count, TFloatColor{Weight(r), Weight(g), Weight(b), Weight(a)});
}

}  // namespace zt::floatmerge
