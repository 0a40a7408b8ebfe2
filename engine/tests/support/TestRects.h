#pragma once
// Comparing and printing rectangles in tests. In namespace zt, beside TRect, so that argument-dependent lookup finds
// them from GoogleTest's comparisons.

#include <ostream>

#include "foundation/images/BackingBitmap.h"

namespace zt {

inline bool operator==(const TRect& a, const TRect& b) {
  return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}

inline std::ostream& operator<<(std::ostream& out, const TRect& r) {
  return out << "(" << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom << ")";
}

}  // namespace zt
