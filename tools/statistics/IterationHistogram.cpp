/*
 * Turns a panel size, a DPI and a scale into pixel geometry without painting anything. Bars and
 * ticks pass through the same BarHeight, so a tick lies level with a bar of equal value. Bars,
 * TickHeights and BinAt first check HasRoom, which keeps later divisions by the area width valid.
 */
#include "tools/statistics/IterationHistogram.h"

#include <algorithm>
#include <cmath>

#include "platform/MulDiv.h"

namespace zt {

namespace {
constexpr int kDesignDpi = 96;
// Logarithmic ticks grow their step tenfold every decade.
constexpr std::int64_t kDecade = 10;
}  // namespace

TIterationHistogram::TIterationHistogram(int width, int height, int dpi, THistogramScale scale)
    : FWidth(width), FHeight(height), FDpi(dpi), FScale(scale) {}

int TIterationHistogram::Scaled(int value) const { return platform::MulDiv(value, FDpi, kDesignDpi); }

int TIterationHistogram::BarHeight(std::int64_t value, std::int32_t max) const {
  const int chart = ChartHeight();
  // Needs max above 0, which both callers check. The 64-bit value widens the product before the
  // division: chart 160, value 50 and max 200 give 40.
  if (FScale == THistogramScale::hsLinear) return static_cast<int>(chart * value / max);
  return static_cast<int>(std::nearbyint(chart / std::log(static_cast<double>(max) + 1) *
                                         std::log(static_cast<double>(value) + 1)));
}

std::vector<THistogramBar> TIterationHistogram::Bars(const std::vector<std::int32_t>& bins) const {
  std::vector<THistogramBar> bars;
  if (bins.empty() || !HasRoom()) return bars;
  const std::int32_t max = *std::max_element(bins.begin(), bins.end());
  if (max <= 0) return bars;
  const std::int64_t count = static_cast<std::int64_t>(bins.size());
  const int left = Scaled(kBarsLeft);
  int previous = left;
  for (std::int64_t i = 0; i < count; ++i) {
    // Edges come from the running index, so truncation never accumulates: three bins over 100
    // pixels end at 33, 66 and 100.
    const int right = left + static_cast<int>(BarAreaWidth() * (i + 1) / count);
    bars.push_back({previous, right, BaseLine() - BarHeight(std::max(bins[i], 0), max)});
    previous = right;
  }
  return bars;
}

std::vector<int> TIterationHistogram::TickHeights(std::int32_t max) const {
  std::vector<int> heights;
  if (max <= 0 || !HasRoom()) return heights;
  if (FScale == THistogramScale::hsLinear) {
    std::int64_t step = 1;
    while (10 * step < max) step *= 2;
    for (std::int64_t v = 0; v <= max; v += step) heights.push_back(BarHeight(v, max));
  } else {
    std::int64_t step = 1;
    for (std::int64_t v = 0; v <= max;) {
      heights.push_back(BarHeight(v, max));
      v += step;
      // Steps are 1 up to 10, then 10 up to 100, so max 25 gives 0..10 and 20.
      if (v >= kDecade * step) step *= kDecade;
    }
  }
  return heights;
}

int TIterationHistogram::BinAt(int x, int count) const {
  if (count <= 0 || !HasRoom()) return -1;
  const std::int64_t bin = static_cast<std::int64_t>(x - Scaled(kBarsLeft)) * count / BarAreaWidth();
  return static_cast<int>(std::clamp<std::int64_t>(bin, 0, count - 1));
}

}  // namespace zt
