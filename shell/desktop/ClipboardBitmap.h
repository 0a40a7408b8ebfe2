#pragma once
// The picture a fractal window copies: a packed bitmap (a 40-byte header, then 24-bit rows bottom-up, each padded
// to a multiple of four bytes), which the clipboard offers as a BMP file under "image/bmp" and as "image/png".
//
// Main thread only (SetClipboardBitmap).

#include <cstdint>
#include <functional>
#include <string>

namespace zt {

inline constexpr std::int32_t kBitmapInfoHeaderSize = 40;
inline constexpr std::int32_t kBitmapFileHeaderSize = 14;
// The largest BMP file the 32-bit size fields can describe.
inline constexpr std::int64_t kMaxBitmapFileSize = 0x7FFFFFFF;
inline constexpr char kClipboardImageTooLargeMessage[] =
    "The image is too large to be copied to the clipboard. Export it to a file instead.";

// Fills a row of blue, green and red bytes (at least 3 x width bytes; the padding is zero already).
using TBitmapRowReader = std::function<void(std::int32_t row, std::uint8_t* line)>;

// The packed bitmap of a Width x Height picture (rows of BitmapStride bytes, the resolution as PixelsPerMetre of
// the document writers), reading rows from the last to the first. EClipboardError with
// kClipboardImageTooLargeMessage, before anything is read, when its BMP file would pass kMaxBitmapFileSize.
std::string MakePackedBitmap(std::int32_t width, std::int32_t height, double dotsPerInch,
                             const TBitmapRowReader& readRow);
// The BMP file of a packed bitmap: the 14-byte file header in front of it.
std::string BitmapFile(const std::string& packedBitmap);
// Puts the picture on the clipboard as "image/bmp" (the BMP file) and "image/png" (the same pixels).
void SetClipboardBitmap(const std::string& packedBitmap);

}  // namespace zt
