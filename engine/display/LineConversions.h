#pragma once
// Line conversions of layer images for the display and the exporters: index lines through the colour table,
// 2 x 2 downsampling in linear light (alpha-weighted, with the foundation's integer colour average), and the
// 24-bit forms of colour lines. Plain routines on caller-owned buffers of Count pixels (destination pixels for
// the averages); safe on any thread.

#include <cstdint>

#include "foundation/Color.h"
#include "layers/ConvertTable.h"

namespace zt {

// Dest[i] = Table[Source[i]].
void IndexLineToColors(const std::uint16_t* source, TRGBAColor* dest, std::int32_t count, const TConvertTable& table);
// Dest[i] = the average of the table colours of Line1[2i], Line2[2i], Line1[2i + 1] and Line2[2i + 1].
void AverageIndexLines2x2(const std::uint16_t* line1, const std::uint16_t* line2, TRGBAColor* dest,
                          std::int32_t count, const TConvertTable& table);
// Every pixel the colour of empty pixels.
void FillEmptyColorLine(TRGBAColor* dest, std::int32_t count, const TConvertTable& table);
// Blue, green and red of each pixel; alpha dropped.
void ColorLineTo24Bit(const TRGBAColor* source, TRGBColor* dest, std::int32_t count);
// Opaque.
void Line24BitToColor(const TRGBColor* source, TRGBAColor* dest, std::int32_t count);
// Dest[i] = the average of Line1[2i], Line2[2i], Line1[2i + 1] and Line2[2i + 1].
void AverageColorLines2x2(const TRGBAColor* line1, const TRGBAColor* line2, TRGBAColor* dest, std::int32_t count);

}  // namespace zt
