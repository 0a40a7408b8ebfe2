#pragma once
// The histogram of a layer's iteration counts as the Statistics window draws it in a panel's client area: the two
// axes, one bar per bin on a linear or logarithmic scale, the tick marks of the vertical axis, and the bin under a
// point. Sizes are given at 96 DPI and scaled to the panel's DPI; integer divisions truncate as the drawing always
// did.
//
// A panel too small for bars (bar area width or chart height not positive) shows only the axes and no bin.

#include <cstdint>
#include <vector>

namespace zt {

enum class THistogramScale { hsLinear, hsLogarithmic };

// A bar from Left to Right (exclusive) and from Top to the base line (exclusive).
struct THistogramBar {
  int Left;
  int Right;
  int Top;
};

class TIterationHistogram {
 public:
  // Design sizes at 96 DPI.
  static constexpr int kAxisX = 16;
  static constexpr int kAxisTop = 12;
  static constexpr int kBaseLineLess = 24;  // the base line lies this far above the bottom
  static constexpr int kAxisRightLess = 16;
  static constexpr int kBarsLeft = 17;
  static constexpr int kBarAreaLess = 34;  // the bars span the width less this
  static constexpr int kChartHeightLess = 40;
  static constexpr int kTickLeft = 13;

  TIterationHistogram(int width, int height, int dpi, THistogramScale scale);

  int Scaled(int value) const;
  int BaseLine() const { return FHeight - Scaled(kBaseLineLess); }
  int BarAreaWidth() const { return FWidth - Scaled(kBarAreaLess); }
  int ChartHeight() const { return FHeight - Scaled(kChartHeightLess); }
  bool HasRoom() const { return BarAreaWidth() > 0 && ChartHeight() > 0; }

  // The bars of Bins, one per bin (a zero bin has Top at the base line); none without room, without bins or when
  // every bin is 0.
  std::vector<THistogramBar> Bars(const std::vector<std::int32_t>& bins) const;
  // The heights above the base line of the vertical axis's ticks for the largest bin Max; none without room or
  // for Max 0. Linear ticks come every smallest power of two whose tenfold reaches Max; logarithmic ones at 0..9,
  // 10..90, 100..900 and so on, each up to Max.
  std::vector<int> TickHeights(std::int32_t max) const;
  // The bin of Count under column X, limited to the bins; -1 without room or without bins.
  int BinAt(int x, int count) const;

 private:
  int BarHeight(std::int64_t value, std::int32_t max) const;

  int FWidth;
  int FHeight;
  int FDpi;
  THistogramScale FScale;
};

}  // namespace zt
