#pragma once
// The units of the Image tab of the Fractal Properties window. The document keeps its size in pixels and its
// resolution in pixels per inch; the tab shows and reads sizes in pixels, inches or centimetres and the
// resolution per inch or per centimetre. Fractional texts are cut after three decimals (FloatToShortText);
// typed sizes round to the nearest pixel, halves to even.

#include <cstdint>
#include <string>

namespace zt {

// The items of the size unit list, in their order.
enum class TImageUnit { iuPixels, iuInch, iuCm };
// The items of the resolution unit list, in their order.
enum class TResolutionUnit { ruPerInch, ruPerCm };

// Pixels shown in Unit at Resolution pixels per inch.
std::string ImageSizeText(std::int32_t pixels, TImageUnit unit, double resolution);
// A typed size in Unit as pixels: an integer in pixels, else the rounded product with the resolution. Raises
// EConvertError for a text that is no number of the unit (a fraction in pixels among them) or lies beyond the
// integer range.
std::int64_t ParseImageSize(const std::string& text, TImageUnit unit, double resolution);
// The resolution shown in Unit: its stored text per inch, its value / 2.54 per cm.
std::string ResolutionText(const std::string& storedText, double resolution, TResolutionUnit unit);
// A typed resolution in pixels per inch; false when the text is no number.
bool ParseResolution(const std::string& text, TResolutionUnit unit, long double& perInch);
// The document's image buffers: Width x Height x (2 x ItemCount + 5) bytes, as "2.15 MB".
std::string MemoryEstimateText(std::int32_t width, std::int32_t height, std::int32_t itemCount);

}  // namespace zt
