#pragma once
// The operators of the formula language as the expression tree and the byte code name them. The ordinals are
// fixed: later stages switch on them.

#include <cstdint>

namespace zt {

enum TUnaryOperator : std::uint8_t { uoNone, uoNegate, uoSqrMod, uoBoolNot };

// boNone and boUnaryOperator never label a binary node: the parser uses them as the context of its precedence
// climbing.
enum TBinaryOperator : std::uint8_t {
  boNone, boUnaryOperator, boAdd, boSubtract, boMultiply, boDivide, boPower, boAssign, boModulus,
  boBoolEqual, boBoolNotEqual, boBoolLess, boBoolLessEqual, boBoolMore, boBoolMoreEqual, boBoolAnd, boBoolOr,
  boMember, boSequence
};

}  // namespace zt
