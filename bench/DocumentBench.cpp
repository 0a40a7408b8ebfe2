// Export benchmarks: a 1920 x 1080 picture exported through the writer path (provider rows, the writer's row
// handling and its file format) as PNG and as JPEG into memory, against libpng at the same zlib level with
// unfiltered lines and libjpeg-turbo at the same quality, given the same rows.

#include "ImageReferences.h"
#include "document/ExportImage.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <cstring>
#include <stdexcept>

namespace zt {
namespace {

using namespace bench;

// Hands out the rows of the fractal picture as a document hands out merged rows: blue, green, red.
class TPictureProvider : public IExportImageProvider {
 public:
  void GetImageLine(std::int32_t row, void* line, bool) override {
    const std::size_t rowSize = 3 * static_cast<std::size_t>(kImageWidth);
    std::memcpy(line, FractalBGR().data() + rowSize * static_cast<std::size_t>(row), rowSize);
  }
  TLayerItem& GetLayer(std::int32_t) override { throw std::logic_error("the picture has no layers"); }
  void GetLayerLine(std::int32_t, std::int32_t, void*) override {}
  void BeginFile(const std::string&) override {}
};

void Export(benchmark::State& state, TExportFormat format) {
  TPictureProvider provider;
  FractalBGR();
  std::int64_t size = 0;
  for (auto _ : state) {
    TMemoryStream stream;
    const std::unique_ptr<TExportImage> writer = CreateStreamExportImage(provider, stream, format);
    writer->SetWidth(kImageWidth);
    writer->SetHeight(kImageHeight);
    writer->Settings().SetQuality(kJPEGQuality);
    writer->Start();
    size = stream.Size();
  }
  state.counters["bytes"] = static_cast<double>(size);
}

void BM_ExportPNG(benchmark::State& state) { Export(state, TExportFormat::efPNG); }
void BM_ExportJPEG(benchmark::State& state) { Export(state, TExportFormat::efJPEG); }

void BM_ExportPNG_Libpng(benchmark::State& state) {
  const std::vector<std::uint8_t>& rgb = FractalRGB();
  std::int64_t size = 0;
  for (auto _ : state) size = static_cast<std::int64_t>(LibpngWrite(rgb, PNG_FILTER_NONE).size());
  state.counters["bytes"] = static_cast<double>(size);
}

void BM_ExportJPEG_Libjpeg(benchmark::State& state) {
  const std::vector<std::uint8_t>& bgr = FractalBGR();
  std::int64_t size = 0;
  for (auto _ : state) size = static_cast<std::int64_t>(LibjpegWrite(bgr).size());
  state.counters["bytes"] = static_cast<double>(size);
}

BENCHMARK(BM_ExportPNG)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportPNG_Libpng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportJPEG)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportJPEG_Libjpeg)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zt
