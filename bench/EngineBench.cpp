// Engine benchmarks: a 1920-pixel index line through the colour table, and its 2 x 2 average in linear light.

#include <benchmark/benchmark.h>

#include <vector>

#include "engine/LineConversions.h"
#include "layers/Gradient.h"

namespace zt {
namespace {

constexpr int kLineWidth = 1920;

std::vector<std::uint16_t> IndexLine(int count) {
  std::vector<std::uint16_t> line(count);
  for (int i = 0; i < count; ++i) line[i] = static_cast<std::uint16_t>((i * 7919) % kGradientEntries);
  return line;
}

void BM_IndexLineToColors(benchmark::State& state) {
  TGradient gradient(nullptr);
  const std::vector<std::uint16_t> line = IndexLine(kLineWidth);
  std::vector<TRGBAColor> colors(kLineWidth);
  for (auto _ : state) {
    IndexLineToColors(line.data(), colors.data(), kLineWidth, gradient.Table());
    benchmark::DoNotOptimize(colors.data());
  }
  state.SetItemsProcessed(state.iterations() * kLineWidth);
}
BENCHMARK(BM_IndexLineToColors);

void BM_AverageIndexLines2x2(benchmark::State& state) {
  TGradient gradient(nullptr);
  const std::vector<std::uint16_t> line1 = IndexLine(2 * kLineWidth), line2 = IndexLine(2 * kLineWidth);
  std::vector<TRGBAColor> colors(kLineWidth);
  for (auto _ : state) {
    AverageIndexLines2x2(line1.data(), line2.data(), colors.data(), kLineWidth, gradient.Table());
    benchmark::DoNotOptimize(colors.data());
  }
  state.SetItemsProcessed(state.iterations() * kLineWidth);
}
BENCHMARK(BM_AverageIndexLines2x2);

}  // namespace
}  // namespace zt
