#pragma once
// Builders of checked expression trees for tests of the byte code generator and the back end (free of
// GoogleTest): nodes with their types set as the checker leaves them, all at row 1, column 1 unless given.

#include <cstdint>
#include <string>
#include <vector>

#include "formula/language/Expressions.h"

namespace zt::testing {

TCodePosition At(int row, int column = 1);
TExpressionPtr Int(std::int32_t value);
// A float literal as written.
TExpressionPtr Float(const std::string& text);
TExpressionPtr Bool(bool value);
TExpressionPtr Op(TBinaryOperator op, TExpressionPtr left, TExpressionPtr right, TVariableType type);
TExpressionPtr Call(TUserFunction function, TVariableType type, std::vector<TExpressionPtr> arguments);
TExpressionPtr Keyword(TKeyword keyword, TExpressionPtr argument = nullptr, TCodePosition position = At(1));

}  // namespace zt::testing
