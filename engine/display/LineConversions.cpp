/*
 * Converts lines of pixels between colour indices, 32-bit colours and 24-bit colours, and halves
 * pairs of lines into one. The routines keep no state between calls, and both halving routines
 * share Average for each 2 x 2 block.
 */
#include "engine/display/LineConversions.h"

#include <algorithm>

namespace zt {

namespace {

// The same for all four samples, so a pixel's place in the block does not matter.
constexpr std::int32_t kSampleWeight = 255;

TRGBAColor Average(TRGBAColor a, TRGBAColor b, TRGBAColor c, TRGBAColor d) {
  TRGBAAverage sum;
  InitRGBAAverage(sum, TColorBlendMode::cbTransparent);
  for (const TRGBAColor color : {a, b, c, d}) AddRGBAAverageSample(sum, color, kSampleWeight);
  return GetRGBAAverage(sum);
}

}  // namespace

void IndexLineToColors(const std::uint16_t* source, TRGBAColor* dest, std::int32_t count, const TConvertTable& table) {
  for (std::int32_t i = 0; i < count; ++i) dest[i] = table[source[i]];
}

// Looks the colours up before averaging, since the mean of two indices would name an unrelated
// table entry. Each source line must hold 2 * Count pixels: Count 3 reads columns 0 to 5.
void AverageIndexLines2x2(const std::uint16_t* line1, const std::uint16_t* line2, TRGBAColor* dest,
                          std::int32_t count, const TConvertTable& table) {
  for (std::int32_t i = 0; i < count; ++i)
    dest[i] = Average(table[line1[2 * i]], table[line2[2 * i]], table[line1[2 * i + 1]], table[line2[2 * i + 1]]);
}

void FillEmptyColorLine(TRGBAColor* dest, std::int32_t count, const TConvertTable& table) {
  // A negative count is taken as 0 and writes nothing, like the loops in the other routines.
  std::fill_n(dest, std::max(count, 0), table[kEmptyIndex]);
}

void ColorLineTo24Bit(const TRGBAColor* source, TRGBColor* dest, std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i) dest[i] = {source[i].B, source[i].G, source[i].R};
}

void Line24BitToColor(const TRGBColor* source, TRGBAColor* dest, std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i) dest[i] = {source[i].B, source[i].G, source[i].R, 255};
}

void AverageColorLines2x2(const TRGBAColor* line1, const TRGBAColor* line2, TRGBAColor* dest, std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i)
    dest[i] = Average(line1[2 * i], line2[2 * i], line1[2 * i + 1], line2[2 * i + 1]);
}

}  // namespace zt
