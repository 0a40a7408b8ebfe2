// Image codec benchmarks: our PNG writer against libpng at the same zlib level and filter, and our JPEG writer
// against calling libjpeg-turbo directly with the same settings. Both write a 1920 x 1080 RGB picture to memory.

#include "foundation/JPEGWriter.h"
#include "foundation/PNGWriter.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <complex>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace zt {
namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// Our writer compresses at zlib's best level; libpng is given the same.
constexpr int kPNGLevel = 9;
constexpr int kJPEGQuality = 90;
constexpr int kIterations = 64;

// A small fractal: smooth colour bands with detailed edges, like the pictures the program exports.
// Samples red, green, blue per pixel.
const std::vector<std::uint8_t>& FractalRGB() {
  static const std::vector<std::uint8_t> pixels = [] {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kWidth) * kHeight * 3);
    std::size_t i = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const std::complex<double> c(-2.2 + 3.2 * x / kWidth, -1.2 + 2.4 * y / kHeight);
        std::complex<double> z = 0;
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

// The same picture with blue first, as the JPEG writer takes it.
const std::vector<std::uint8_t>& FractalBGR() {
  static const std::vector<std::uint8_t> pixels = [] {
    std::vector<std::uint8_t> bgr = FractalRGB();
    for (std::size_t i = 0; i < bgr.size(); i += 3) std::swap(bgr[i], bgr[i + 2]);
    return bgr;
  }();
  return pixels;
}

void BM_PNGWrite_Ours(benchmark::State& state) {
  const std::vector<std::uint8_t>& rgb = FractalRGB();
  TPNGWriteSettings settings;
  settings.Width = kWidth;
  settings.Height = kHeight;
  std::int64_t size = 0;
  for (auto _ : state) {
    TMemoryStream stream;
    TPNGWriter writer(stream, settings);
    for (int y = 0; y < kHeight; ++y) writer.WriteLine(rgb.data() + static_cast<std::size_t>(y) * kWidth * 3);
    writer.Finish();
    size = stream.Size();
  }
  state.counters["bytes"] = static_cast<double>(size);
}

void AppendToVector(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void FlushNothing(png_structp) {}

// libpng with unfiltered lines, as our writer stores them; filterMask PNG_ALL_FILTERS shows its adaptive default.
void BM_PNGWrite_Libpng(benchmark::State& state) {
  const std::vector<std::uint8_t>& rgb = FractalRGB();
  const int filters = static_cast<int>(state.range(0));
  std::int64_t size = 0;
  for (auto _ : state) {
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
      png_destroy_write_struct(&png, &info);
      state.SkipWithError("libpng failed");
      return;
    }
    png_set_write_fn(png, &out, AppendToVector, FlushNothing);
    png_set_compression_level(png, kPNGLevel);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, filters);
    png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                 PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    for (int y = 0; y < kHeight; ++y)
      png_write_row(png, const_cast<png_bytep>(rgb.data() + static_cast<std::size_t>(y) * kWidth * 3));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    size = static_cast<std::int64_t>(out.size());
  }
  state.counters["bytes"] = static_cast<double>(size);
}

void BM_JPEGWrite_Ours(benchmark::State& state) {
  const std::vector<std::uint8_t>& bgr = FractalBGR();
  std::int64_t size = 0;
  for (auto _ : state) {
    TMemoryStream stream;
    TJPEGWriter writer(stream);
    writer.SetWidth(kWidth);
    writer.SetHeight(kHeight);
    writer.SetQuality(kJPEGQuality);
    for (int y = 0; y < kHeight; ++y) writer.WriteLine(bgr.data() + static_cast<std::size_t>(y) * kWidth * 3);
    writer.Finish();
    size = stream.Size();
  }
  state.counters["bytes"] = static_cast<double>(size);
}

void BM_JPEGWrite_Libjpeg(benchmark::State& state) {
  const std::vector<std::uint8_t>& bgr = FractalBGR();
  std::int64_t size = 0;
  for (auto _ : state) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    jpeg_mem_dest(&info, &buffer, &length);
    info.image_width = kWidth;
    info.image_height = kHeight;
    info.input_components = 3;
    info.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, kJPEGQuality, TRUE);
    jpeg_start_compress(&info, TRUE);
    for (int y = 0; y < kHeight; ++y) {
      JSAMPROW row = const_cast<JSAMPROW>(bgr.data() + static_cast<std::size_t>(y) * kWidth * 3);
      jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    size = static_cast<std::int64_t>(length);
    free(buffer);
  }
  state.counters["bytes"] = static_cast<double>(size);
}

BENCHMARK(BM_PNGWrite_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PNGWrite_Libpng)->Arg(PNG_FILTER_NONE)->Arg(PNG_ALL_FILTERS)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JPEGWrite_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JPEGWrite_Libjpeg)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zt
