#pragma once
// What the image benchmarks share: a 1920 x 1080 fractal picture (smooth colour bands with detailed edges, like the
// pictures the program exports) and the reference libraries writing it to memory, libpng and libjpeg-turbo called
// directly with the settings our writers use.

#include <cstdint>
#include <vector>

namespace zt::bench {

inline constexpr int kImageWidth = 1920;
inline constexpr int kImageHeight = 1080;
// Our PNG writer compresses at zlib's best level; libpng is given the same.
inline constexpr int kPNGLevel = 9;
inline constexpr int kJPEGQuality = 90;

// Samples red, green, blue per pixel, rows top to bottom.
const std::vector<std::uint8_t>& FractalRGB();
// The same picture with blue first.
const std::vector<std::uint8_t>& FractalBGR();

// The PNG file of libpng at kPNGLevel with the filter mask Filters (PNG_FILTER_NONE as our writer stores lines).
std::vector<std::uint8_t> LibpngWrite(const std::vector<std::uint8_t>& rgb, int filters);
// The JPEG file of libjpeg-turbo at kJPEGQuality from blue, green, red rows with its default settings.
std::vector<std::uint8_t> LibjpegWrite(const std::vector<std::uint8_t>& bgr);

}  // namespace zt::bench
