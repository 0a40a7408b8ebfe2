#pragma once
// Doubles of the calculation engine for tests and benchmarks of the layer content (free of GoogleTest).
//
// TGridDriver plays the strip loop over a grid of pixel centres: it sets the record's pixel directly (the mapping
// that does it in the program comes later), its position, the image size and the iteration limit, in the
// precision of the record, and hands each pixel on. TFormulaThread plays one calculation thread of a formula
// and its two colorings: the record of the formula's precision with the instance data and routine slots of all
// three, from construction to destruction.
//
// Standard views: M-full is the Mandelbrot set over re -2.5 .. 1, im -1.25 .. 1.25, J-full the Julia set of
// c = -0.8 + 0.156i over re -1.6 .. 1.6, im -0.9 .. 0.9, both stretched to 1920 x 1080 pixels, 1000 iterations.

#include <cstdint>
#include <memory>

#include "compiler/tests/support/TestEngine.h"

namespace zt {
class TFormula;
class THugeFloatMath;
}

namespace zt::testing {

struct TGridView {
  long double ReMin, ReMax, ImMin, ImMax;
};

inline constexpr TGridView kMandelbrotFull{-2.5L, 1.0L, -1.25L, 1.25L};
inline constexpr TGridView kJuliaFull{-1.6L, 1.6L, -0.9L, 0.9L};
inline constexpr long double kJuliaFullSeedRe = -0.8L, kJuliaFullSeedIm = 0.156L;
inline constexpr std::int32_t kFullWidth = 1920, kFullHeight = 1080, kFullMaxIter = 1000;

class TGridDriver {
 public:
  // The record must be of Precision.
  TGridDriver(TTestEngine& engine, TFloatPrecision precision, const TGridView& view, std::int32_t width,
              std::int32_t height, std::int32_t maxIter);

  // The centre of column X and of row Y (row 0 at the top).
  long double Re(std::int32_t x) const;
  long double Im(std::int32_t y) const;
  // The record's X, Y, Width, Height, MaxIter and Pixel; Z and Saved_Z start at 0.
  void SetPixel(std::int32_t x, std::int32_t y);

  // Every Step-th pixel of every Step-th row, rows from the top: SetPixel, then Run(x, y).
  template <class TRun>
  void ForEach(TRun run, std::int32_t step = 1) {
    for (std::int32_t y = 0; y < FHeight; y += step) {
      for (std::int32_t x = 0; x < FWidth; x += step) {
        SetPixel(x, y);
        run(x, y);
      }
    }
  }

  std::int32_t Width() const { return FWidth; }
  std::int32_t Height() const { return FHeight; }

 private:
  TTestEngine& FEngine;
  TFloatPrecision FPrecision;
  TGridView FView;
  std::int32_t FWidth, FHeight, FMaxIter;
};

// A view of a deep zoom: pixel centres around a centre given as decimal text, PixelDist = 2.5 / (Height x
// 10^Exponent).
struct TDeepView {
  const char* CenterR;
  const char* CenterI;
  int Exponent;
  std::int32_t MaxIter;
};

// Sets the pixels of a deep view into an arbitrary-precision record, as the engine and the mapping set them: the
// pixel with Decimals decimals, position, image size, MaxIter and PixelDist; z and the saved z start at 0.
class THugeGridDriver {
 public:
  THugeGridDriver(TTestEngine& engine, const TDeepView& view, int decimals, std::int32_t width, std::int32_t height);
  ~THugeGridDriver();
  THugeGridDriver(const THugeGridDriver&) = delete;
  THugeGridDriver& operator=(const THugeGridDriver&) = delete;

  void SetPixel(std::int32_t x, std::int32_t y);
  long double PixelDist() const { return FDist; }

 private:
  TTestEngine& FEngine;
  TDeepView FView;
  std::int32_t FWidth, FHeight;
  long double FDist;
  std::unique_ptr<THugeFloatMath> FCenterR, FCenterI, FOffset;
};

class TFormulaThread {
 public:
  // The formula's current link and its colorings' (which must not change until this ends).
  explicit TFormulaThread(TFormula& formula);
  ~TFormulaThread();
  TFormulaThread(const TFormulaThread&) = delete;
  TFormulaThread& operator=(const TFormulaThread&) = delete;

  TTestEngine& Engine() { return FEngine; }
  PCommonFractalVars Record() const { return FEngine.Record(); }
  // A driver over the view with this thread's record.
  TGridDriver Grid(const TGridView& view, std::int32_t width, std::int32_t height, std::int32_t maxIter);
  // Runs the formula at the pixel the record holds, with periodicity checking off; returns NumIter.
  std::int32_t Run();

 private:
  TFormula& FFormula;
  TTestEngine FEngine;
};

}  // namespace zt::testing
