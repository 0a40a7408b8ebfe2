/*
 * Dispatches each raw expression node to the check for its kind and pairs the block keywords of an
 * entry. CheckExpression hands keyword nodes to CheckKeyword, which keeps the open constructs on
 * FConstructList, innermost on top, and checks conditions through CheckAndConvert. The same
 * keywords move the variable lists between levels and parts, so the order of push, condition and
 * level change matters. CheckNoOpenConstruct reads the same stack wherever nothing may be left
 * open.
 */
#include "formula/language/Checker.h"

namespace zt {

template <typename T>
static std::unique_ptr<T> Downcast(TExpressionPtr expression) {
  // The cast is unchecked: the caller must have matched Specifier to T first. Ownership moves
  // straight from the old pointer to the new one.
  return std::unique_ptr<T>(static_cast<T*>(expression.release()));
}

// The node is consumed even when a check throws, so callers must store the returned node in its
// place. Only operators, built-in functions and calls receive the wanted type.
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
    case esVariable:
      return CheckVariable(Downcast<TVariableExpression>(std::move(expression)), flags);
    case esParameter:
      return CheckParameter(Downcast<TParameterExpression>(std::move(expression)), flags);
    case esUserFunction:
      return CheckUserFunction(Downcast<TUserFunctionExpression>(std::move(expression)), flags);
    case esPredefined:
      return CheckPredefined(Downcast<TPredefinedExpression>(std::move(expression)), flags);
    case esFunction:
      return CheckCall(Downcast<TFunctionExpression>(std::move(expression)), wanted, flags);
    case esNew:
      return CheckNew(Downcast<TNewExpression>(std::move(expression)), flags);
    default:
      // Literals, strings and nodes that are checked already.
      return expression;
  }
}

namespace {

// The error for an open construct of kind Open where a statement needed another one closed.
TCompileError OpenConstructError(TKeyword open) {
  // An else entry takes the default too, since endif closes it just as it closes an if.
  switch (open) {
    case kwWhile: return TCompileError::ceEndWhileExpected;
    case kwRepeat: return TCompileError::ceUntilExpected;
    default: return TCompileError::ceEndIfExpected;
  }
}

}  // namespace

void TChecker::CheckNoOpenConstruct(TCodePosition position) {
  // Only the innermost construct is reported: a while left open inside an if gives
  // ceEndWhileExpected, not ceEndIfExpected.
  if (const auto* top = FConstructList.Top(); top != nullptr) throw ECompileError(OpenConstructError(top->Keyword), position);
}

// Inside a function its locals (and its result marker) are tracked as well as the entry's variables.
void TChecker::ForEachScope(void (TVariableList::*change)()) {
  (FContext.GetVariableList().*change)();
  if (FFunctionDecl != nullptr) (FFunctionDecl->Variables().*change)();
}

TExpressionPtr TChecker::CheckKeyword(std::unique_ptr<TKeywordExpression> node, TCheckFlags flags) {
  const TCodePosition position = node->Position();
  // Refused before the construct stack or any variable level is touched.
  if (flags.Contains(cfConstant)) throw ECompileError(TCompileError::ceConstantExpected, position);
  const auto enterLevel = [this] { ForEachScope(&TVariableList::EnterLevel); };
  const auto nextPart = [this] { ForEachScope(&TVariableList::NextPart); };
  const auto leaveLevel = [this] { ForEachScope(&TVariableList::LeaveLevel); };
  auto* top = FConstructList.Top();
  // With nothing open, kwIf is only a filler; require tests top first, so the filler never
  // satisfies it.
  const TKeyword open = top != nullptr ? top->Keyword : kwIf;
  // Fails unless the innermost construct is one of Expected; Misplaced when none is open.
  const auto require = [&](std::initializer_list<TKeyword> expected, TCompileError misplaced) {
    if (top == nullptr) throw ECompileError(misplaced, position);
    for (const TKeyword keyword : expected) {
      if (keyword == open) return;
    }
    // Only elseif and else expect kwIf alone, so a second else gives ceElseAfterElse, while an
    // endwhile inside an else part gives ceEndIfExpected.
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
      // Checked before the new level is entered, because the first test runs even when the body is
      // skipped.
      condition();
      enterLevel();
      break;
    case kwElseIf:
      require({kwIf}, TCompileError::ceElseIfMisplaced);
      condition();
      nextPart();
      break;
    case kwElse:
      require({kwIf}, TCompileError::ceElseMisplaced);
      // The entry is changed in place rather than pushed, so a single endif closes the whole
      // construct.
      top->Keyword = kwElse;
      nextPart();
      break;
    case kwEndIf:
      require({kwIf, kwElse}, TCompileError::ceEndIfMisplaced);
      // The test below uses open, a copy taken before this pop, because the entry itself is gone.
      FConstructList.Pop();
      // Without an else one path skipped every part.
      if (open == kwIf) nextPart();
      leaveLevel();
      break;
    case kwEndWhile:
      require({kwWhile}, TCompileError::ceEndWhileMisplaced);
      FConstructList.Pop();
      leaveLevel();
      break;
    case kwRepeat:
      // No level is entered: the body runs at least once, so what it assigns also holds after the
      // loop.
      FConstructList.Push(kwRepeat);
      break;
    case kwUntil:
      require({kwRepeat}, TCompileError::ceUntilMisplaced);
      FConstructList.Pop();
      condition();
      break;
    case kwEndFunc:
      if (FFunctionDecl == nullptr) throw ECompileError(TCompileError::ceKeywordMisplaced, position);
      EndFunction(position);
      break;
    case kwReturn:
      if (FFunctionDecl == nullptr) throw ECompileError(TCompileError::ceKeywordMisplaced, position);
      CheckReturn(*node, flags);
      break;
    case kwThis: {
      TClassDeclaration* thisClass = FContext.GetThisClass();
      // A null class or function is ruled out before Flags is read; a static function has no
      // object to refer to.
      if (thisClass == nullptr || FFunctionDecl == nullptr || FFunctionDecl->Flags().Contains(ffStatic)) {
        throw ECompileError(TCompileError::ceKeywordMisplaced, position);
      }
      node->SetReturnClass(thisClass);
      break;
    }
    default:
      throw ECompileError(TCompileError::ceKeywordMisplaced, position);
  }
  return node;
}

}  // namespace zt
