/*
 * Builds expression nodes on the heap so that a test can nest the calls into a whole tree.
 * Ownership moves upwards: each operand or argument is moved into its parent, and the caller ends
 * up holding only the root. Literals get no explicit type here, while operators and calls get the
 * one the caller names.
 */
#include "compiler/tests/support/CheckedTrees.h"

#include <memory>

namespace zt::testing {

TCodePosition At(int row, int column) { return {row, column}; }

TExpressionPtr Int(std::int32_t value) {
  return std::make_unique<TLiteralExpression>(At(1), std::make_unique<TIntLiteral>(value));
}

TExpressionPtr Float(const std::string& text) {
  auto literal = std::make_unique<TFloatLiteral>();
  literal->SetText(text);
  return std::make_unique<TLiteralExpression>(At(1), std::move(literal));
}

TExpressionPtr Bool(bool value) {
  return std::make_unique<TLiteralExpression>(At(1), std::make_unique<TBoolLiteral>(value));
}

// The result type is set as given and not compared with the operands, so the caller must name the
// type that fits them.
TExpressionPtr Op(TBinaryOperator op, TExpressionPtr left, TExpressionPtr right, TVariableType type) {
  auto e = std::make_unique<TBinaryOperatorExpression>(At(1), op, std::move(left), std::move(right));
  e->SetReturnType(type);
  return e;
}

TExpressionPtr Call(TUserFunction function, TVariableType type, std::vector<TExpressionPtr> arguments) {
  auto e = std::make_unique<TBuiltInFunctionExpression>(At(1), function);
  for (auto& a : arguments) e->AddArgument(std::move(a));
  e->SetReturnType(type);
  return e;
}

TExpressionPtr Keyword(TKeyword keyword, TExpressionPtr argument, TCodePosition position) {
  return std::make_unique<TKeywordExpression>(position, keyword, std::move(argument));
}

}  // namespace zt::testing
