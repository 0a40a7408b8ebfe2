/*
 * Computes a Mandelbrot picture once per process and encodes it to memory with libpng and libjpeg.
 * The RGB samples are built on the first call and kept in a function-local static; the BGR samples
 * are a copy of them with the outer two swapped, so both show the same picture. Both writers read
 * rows packed without padding, 1920 * 3 = 5760 bytes each, and return the finished file by value.
 */
#include "ImageReferences.h"

#include <png.h>

#include <complex>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <jpeglib.h>

namespace zt::bench {

namespace {

constexpr int kIterations = 64;

// libpng hands over the file in pieces, so each call appends. The vector is the pointer given to
// png_set_write_fn.
void AppendToVector(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// A null flush function would make libpng fall back to its stdio one, which takes the io pointer
// for a FILE.
void FlushNothing(png_structp) {}

}  // namespace

const std::vector<std::uint8_t>& FractalRGB() {
  static const std::vector<std::uint8_t> pixels = [] {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kImageWidth) * kImageHeight * 3);
    std::size_t i = 0;
    for (int y = 0; y < kImageHeight; ++y)
      for (int x = 0; x < kImageWidth; ++x) {
        // Column 960 of row 540 gives -2.2 + 1.6 = -0.6 and -1.2 + 1.2 = 0.
        const std::complex<double> c(-2.2 + 3.2 * x / kImageWidth, -1.2 + 2.4 * y / kImageHeight);
        std::complex<double> z = 0;
        // Ends between 1 and 64, as z starts at 0. Points that never escape reach 64, where the
        // casts wrap: 256 becomes 0, 576 becomes 64, and 255 - 192 is 63.
        int n = 0;
        while (n < kIterations && std::norm(z) < 4) z = z * z + c, ++n;
        rgb[i++] = static_cast<std::uint8_t>(n * 4);
        rgb[i++] = static_cast<std::uint8_t>(n * 9);
        rgb[i++] = static_cast<std::uint8_t>(255 - n * 3);
      }
    return rgb;
  }();
  return pixels;
}

const std::vector<std::uint8_t>& FractalBGR() {
  static const std::vector<std::uint8_t> pixels = [] {
    std::vector<std::uint8_t> bgr = FractalRGB();
    for (std::size_t i = 0; i < bgr.size(); i += 3) std::swap(bgr[i], bgr[i + 2]);
    return bgr;
  }();
  return pixels;
}

std::vector<std::uint8_t> LibpngWrite(const std::vector<std::uint8_t>& rgb, int filters) {
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // An error in the libpng calls below jumps back here with a nonzero result and leaves as an
  // exception once the structs are freed.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("libpng failed");
  }
  png_set_write_fn(png, &out, AppendToVector, FlushNothing);
  png_set_compression_level(png, kPNGLevel);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, filters);
  png_set_IHDR(png, info, kImageWidth, kImageHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_write_info(png, info);
  for (int y = 0; y < kImageHeight; ++y)
    png_write_row(png, const_cast<png_bytep>(rgb.data() + static_cast<std::size_t>(y) * kImageWidth * 3));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::vector<std::uint8_t> LibjpegWrite(const std::vector<std::uint8_t>& bgr) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  // Must precede jpeg_create_compress, which may already report errors through it.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long length = 0;
  // With a null buffer the library allocates and grows its own; pointer and length are final only
  // after jpeg_finish_compress, and the caller frees it.
  jpeg_mem_dest(&info, &buffer, &length);
  info.image_width = kImageWidth;
  info.image_height = kImageHeight;
  info.input_components = 3;
  info.in_color_space = JCS_EXT_BGR;
  // The defaults depend on the input colour space, so that is set before; the quality comes after,
  // or the defaults would replace it.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, kJPEGQuality, TRUE);
  jpeg_start_compress(&info, TRUE);
  for (int y = 0; y < kImageHeight; ++y) {
    JSAMPROW row = const_cast<JSAMPROW>(bgr.data() + static_cast<std::size_t>(y) * kImageWidth * 3);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<std::uint8_t> out(buffer, buffer + length);
  std::free(buffer);
  return out;
}

}  // namespace zt::bench
