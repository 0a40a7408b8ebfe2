#pragma once
// The input lines of the strip reference model (engine/tests/data/strip_reference.py) that a layer's prepared
// objects give: the mapper's values exactly, in binary, and a coloring's mapping.

#include <cstdio>
#include <string>

#include "layers/Coloring.h"
#include "layers/LocationMapper.h"
#include "layers/tests/LocationReference.h"

namespace zt::testing {

// The mapper's line: centre, stretch, pixel distance, offsets, angle and skew.
template <class TFloat>
std::string ModelLocationLine(const TMapperLocation<TFloat>& m) {
  std::string line;
  for (TFloat value : {m.CenterR, m.CenterI, m.Stretch, m.PixelDist, m.XOffset, m.YOffset, m.SinAngle, m.CosAngle,
                       m.TanSkew})
    line += test::ExactNumber(value) + ' ';
  return line;
}

// A coloring's line: transfer, density (single precision), offset and repeat.
inline std::string ModelColoringLine(TAbstractColoring& coloring) {
  char line[64];
  std::snprintf(line, sizeof line, "%d %.9g %d %d\n", coloring.Transfer().Value(),
                static_cast<double>(static_cast<float>(coloring.Density().Float())), coloring.Offset().Value(),
                coloring.RepeatGradient().Value() != 0 ? 1 : 0);
  return line;
}

}  // namespace zt::testing
