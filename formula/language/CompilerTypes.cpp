#include "formula/language/CompilerTypes.h"

namespace zt {

TVariableType GetPredefinedType(TPredefined predefined) {
  static constexpr TVariableType kTypes[kPredefinedCount] = {
      tyComplex,  // prePixel
      tyFloat,    // preLastSqr
      tyComplex,  // preRandom
      tyFloat,    // prePi
      tyFloat,    // preE
      tyInt,      // preMaxIter
      tyInt,      // preNumIter
      tyComplex,  // preScreenMax
      tyComplex,  // preScreenPixel
      tyBool,     // preWhiteSq
      tyInt,      // preWidth
      tyInt,      // preHeight
      tyInt,      // preX
      tyInt,      // preY
      tyComplex,  // preCenter
      tyFloat,    // preMagn
      tyFloat,    // preAngle
      tyFloat,    // preStretch
      tyFloat,    // preSkew
      tyFloat,    // preIndex
      tyComplex,  // preZ
      tyBool,     // preSolid
      tyFloat,    // preRandomRange
      tyColor,    // preColor
      tyInt,      // preCalculationPurpose
      tyComplex,  // preDZ
      tyComplex,  // preDPixel
      tyComplex,  // preSA1
      tyComplex,  // preSA2
      tyComplex,  // preSA3
  };
  const unsigned index = predefined;
  return index < kPredefinedCount ? kTypes[index] : tyUnknown;
}

}  // namespace zt
