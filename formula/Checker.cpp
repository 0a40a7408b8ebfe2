#include "formula/Checker.h"

namespace zt {

template <typename T>
static std::unique_ptr<T> Downcast(TExpressionPtr expression) {
  return std::unique_ptr<T>(static_cast<T*>(expression.release()));
}

TExpressionPtr TChecker::CheckExpression(TExpressionPtr expression, TVariableType wanted, TCheckFlags flags) {
  switch (expression->Specifier()) {
    case esDeclaration:
      throw ECompileError(TCompileError::ceDeclarationMisplaced, expression->Position());
    case esUnaryOperator:
      return CheckUnaryOperator(Downcast<TUnaryOperatorExpression>(std::move(expression)), wanted, flags);
    case esBinaryOperator:
      return CheckBinaryOperator(Downcast<TBinaryOperatorExpression>(std::move(expression)), wanted, flags);
    case esBuiltInFunction:
      return CheckBuiltInFunction(Downcast<TBuiltInFunctionExpression>(std::move(expression)), wanted, flags);
    case esVariable: case esParameter: case esFunction: case esUserFunction: case esPredefined: case esKeyword:
    case esNew:
      // Names, calls and statements need the statement checker, which this checker does not hold yet.
      throw EInternalCompilerError("The checker cannot resolve names, calls or statements yet");
    default:
      // Literals, strings and nodes that are checked already.
      return expression;
  }
}

}  // namespace zt
