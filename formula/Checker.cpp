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
    case esKeyword:
      return CheckKeyword(Downcast<TKeywordExpression>(std::move(expression)), flags);
    case esVariable: case esParameter: case esFunction: case esUserFunction: case esPredefined: case esNew:
      // Names and calls need the resolution of names, which this checker does not hold yet.
      throw EInternalCompilerError("The checker cannot resolve names or calls yet");
    default:
      // Literals, strings and nodes that are checked already.
      return expression;
  }
}

namespace {

// The error for an open construct of kind Open where a statement needed another one closed.
TCompileError OpenConstructError(TKeyword open) {
  switch (open) {
    case kwWhile: return TCompileError::ceEndWhileExpected;
    case kwRepeat: return TCompileError::ceUntilExpected;
    default: return TCompileError::ceEndIfExpected;
  }
}

}  // namespace

void TChecker::CheckNoOpenConstruct(TCodePosition position) {
  if (const auto* top = FConstructList.Top(); top != nullptr) throw ECompileError(OpenConstructError(top->Keyword), position);
}

TExpressionPtr TChecker::CheckKeyword(std::unique_ptr<TKeywordExpression> node, TCheckFlags flags) {
  const TCodePosition position = node->Position();
  if (flags.Contains(cfConstant)) throw ECompileError(TCompileError::ceConstantExpected, position);
  TVariableList& variables = FContext.GetVariableList();
  auto* top = FConstructList.Top();
  const TKeyword open = top != nullptr ? top->Keyword : kwIf;
  // Fails unless the innermost construct is one of Expected; Misplaced when none is open.
  const auto require = [&](std::initializer_list<TKeyword> expected, TCompileError misplaced) {
    if (top == nullptr) throw ECompileError(misplaced, position);
    for (const TKeyword keyword : expected) {
      if (keyword == open) return;
    }
    throw ECompileError(open == kwElse && expected.size() == 1 && *expected.begin() == kwIf
                            ? TCompileError::ceElseAfterElse
                            : OpenConstructError(open),
                        position);
  };
  const auto condition = [&] { node->SetArgument(CheckAndConvert(node->ReleaseArgument(), flags, tyBool)); };
  switch (node->Keyword()) {
    case kwIf:
    case kwWhile:
      FConstructList.Push(node->Keyword());
      condition();
      variables.EnterLevel();
      break;
    case kwElseIf:
      require({kwIf}, TCompileError::ceElseIfMisplaced);
      condition();
      variables.NextPart();
      break;
    case kwElse:
      require({kwIf}, TCompileError::ceElseMisplaced);
      top->Keyword = kwElse;
      variables.NextPart();
      break;
    case kwEndIf:
      require({kwIf, kwElse}, TCompileError::ceEndIfMisplaced);
      FConstructList.Pop();
      // Without an else one path skipped every part.
      if (open == kwIf) variables.NextPart();
      variables.LeaveLevel();
      break;
    case kwEndWhile:
      require({kwWhile}, TCompileError::ceEndWhileMisplaced);
      FConstructList.Pop();
      variables.LeaveLevel();
      break;
    case kwRepeat:
      FConstructList.Push(kwRepeat);
      break;
    case kwUntil:
      require({kwRepeat}, TCompileError::ceUntilMisplaced);
      FConstructList.Pop();
      condition();
      break;
    default:
      // return, endfunc and this belong inside functions, which this checker does not enter yet.
      throw ECompileError(TCompileError::ceKeywordMisplaced, position);
  }
  return node;
}

}  // namespace zt
