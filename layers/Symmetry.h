#pragma once
// TSymmetry: the symmetry a fractal formula declares in its entry's option text. The variants "NoParm", "NoReal"
// and "NoImag" hold only while the formula's parameters are zero (the formula resolves them to the plain kind or
// to syNone); the engine mirrors only syXAxis, syYAxis, syXYAxis and syOrigin.

#include <cstdint>

namespace zt {

enum TSymmetry : std::uint8_t {
  syNone,
  syXAxis,
  syXAxisNoParm,
  syXAxisNoReal,
  syXAxisNoImag,
  syYAxis,
  syYAxisNoParm,
  syXYAxis,
  syXYAxisNoParm,
  syOrigin,
  syOriginNoParm,
  syPi,
  syPiNoParm,
};

}  // namespace zt
