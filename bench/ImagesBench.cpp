// Image codec benchmarks: our PNG writer against libpng at the same zlib level and filter, and our JPEG writer
// against calling libjpeg-turbo directly with the same settings. Both write a 1920 x 1080 RGB picture to memory.

#include "ImageReferences.h"
#include "foundation/images/JPEGWriter.h"
#include "foundation/images/PNGWriter.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <vector>

namespace zt {
namespace {

using namespace bench;

constexpr int kWidth = kImageWidth;
constexpr int kHeight = kImageHeight;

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

// libpng with unfiltered lines, as our writer stores them; filterMask PNG_ALL_FILTERS shows its adaptive default.
void BM_PNGWrite_Libpng(benchmark::State& state) {
  const std::vector<std::uint8_t>& rgb = FractalRGB();
  const int filters = static_cast<int>(state.range(0));
  std::int64_t size = 0;
  for (auto _ : state) size = static_cast<std::int64_t>(LibpngWrite(rgb, filters).size());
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
  for (auto _ : state) size = static_cast<std::int64_t>(LibjpegWrite(bgr).size());
  state.counters["bytes"] = static_cast<double>(size);
}

BENCHMARK(BM_PNGWrite_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PNGWrite_Libpng)->Arg(PNG_FILTER_NONE)->Arg(PNG_ALL_FILTERS)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JPEGWrite_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JPEGWrite_Libjpeg)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zt
