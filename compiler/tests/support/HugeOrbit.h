#pragma once
// Iterating z = z^2 + c over our own truncating numbers in the order the arbitrary-precision routines compute, so
// that tests can count iterations exactly as compiled code does (free of GoogleTest).

#include "values/HugeFloatOper.h"

#include <cstdint>

namespace zt::testing {

// (re, im) := sqr(a, b) = (a² - b², 2·(b·a)), with a² - b² as the reverse subtraction of b² from a².
inline void HugeSquare(const THugeFloatOper& a, const THugeFloatOper& b, THugeFloatOper& re, THugeFloatOper& im) {
  im.Assign(b);
  im.Multiply(a);
  im.Double();
  THugeFloatOper aa(a);
  aa.Square();
  re.Assign(b);
  re.Square();
  re.SubtractReverse(aa);
}

// z := c + w, each part as the right operand plus the left.
inline void HugeAssignSum(THugeFloatOper& zr, THugeFloatOper& zi, const THugeFloatOper& cr, const THugeFloatOper& ci,
                          const THugeFloatOper& wr, const THugeFloatOper& wi) {
  zr.Assign(cr);
  zr.Add(wr);
  zi.Assign(ci);
  zi.Add(wi);
}

// |z|² = a² + b² beyond the bailout, or unordered.
inline bool HugeEscaped(const THugeFloatOper& zr, const THugeFloatOper& zi, const THugeFloatOper& bailout) {
  THugeFloatOper modulus(zr), bb(zi);
  modulus.Square();
  bb.Square();
  modulus.Add(bb);
  const std::int32_t order = modulus.Compare(bailout);
  return order == HugeUnordered || order > 0;
}

}  // namespace zt::testing
