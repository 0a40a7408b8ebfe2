#pragma once
// What the image codecs and bitmaps share: their exception and their size limit.

#include <cstdint>
#include <stdexcept>

namespace zt {

// A malformed or unacceptable image or bitmap size; the message is the one shown to the user.
class EImageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The most pixels an image read from outside or a bitmap may have, so that a crafted header cannot make us
// allocate without end: 2^28 pixels are 1 GiB of 32-bit colours, far beyond any picture the program imports.
inline constexpr std::int64_t kMaxImagePixels = std::int64_t{1} << 28;

// The widest image read from outside. A reader keeps a few lines in memory, so the area limit alone would let a
// header of one line of 2^28 pixels take gigabytes before the first line fails.
inline constexpr std::int64_t kMaxImageWidth = 65536;

}  // namespace zt
