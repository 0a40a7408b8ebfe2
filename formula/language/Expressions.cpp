/*
 * Implements the typing contract of the expression nodes where it needs more than a stored value.
 * Statements and nodes with a fixed type reject misuse by throwing, while storage and call nodes
 * derive type and class from the declaration they point to, so they need no type set by the
 * checker.
 */
#include "formula/language/Expressions.h"

#include "formula/language/Functions.h"
#include "formula/language/Variables.h"

namespace zt {

TVariableType TAbstractExpression::ReturnType() const {
  throw EExpressionError("TAbstractExpression.GetReturnType: Cannot return value");
}

void TAbstractExpression::SetReturnType(TVariableType) {
  throw EExpressionError("TAbstractExpression.SetReturnType: Cannot set value");
}

void TSimpleExpression::SetReturnType(TVariableType) {
  throw EExpressionError("Cannot change the type of a simple expression");
}

// Only keywords that test a condition, and the object reference, have a value; any other keyword
// throws.
TVariableType TKeywordExpression::ReturnType() const {
  switch (FKeyword) {
    case kwIf:
    case kwElseIf:
    case kwWhile:
    case kwUntil: return tyBool;
    case kwThis: return tyObject;
    default: throw EExpressionError("TKeywordExpression.GetReturnType: Cannot return value");
  }
}

void TKeywordExpression::SetReturnType(TVariableType) {
  throw EExpressionError("TKeywordExpression.SetReturnType: Cannot set value");
}

TVariableType TCommonExpression::ReturnType() const {
  // A separate flag marks the type as set, so reading it too early throws instead of yielding
  // tyUnknown.
  if (!FTypeValid) throw EExpressionError("TCommonExpression.GetReturnType: Value not initialized");
  return FReturnType;
}

// With two dimensions and no indices this is true; a single index already makes it false, and the
// element type is returned.
bool TStorageExpression::IsWholeArray() const { return FStorage->DimensionCount() > 0 && Count() == 0; }

TClassDeclaration* TStorageExpression::ReturnClass() const {
  return IsWholeArray() ? nullptr : FStorage->VariableClass();
}

TVariableType TStorageExpression::ReturnType() const { return IsWholeArray() ? tyArray : FStorage->VariableType(); }

TBuiltInFunctionExpression::TBuiltInFunctionExpression(TCodePosition position, TUserFunction function,
                                                       TExpressionPtr argument)
    : TBuiltInFunctionExpression(position, function) {
  AddArgument(std::move(argument));
}

TBuiltInFunctionExpression::TBuiltInFunctionExpression(TFunctionExpression& call, TUserFunction function)
    : TBuiltInFunctionExpression(call.Position(), function) {
  // Releasing empties a slot but keeps it in the list, so Count stays constant during the loop and
  // argument order is preserved.
  for (int i = 0; i < call.Count(); ++i) AddArgument(call.ReleaseArgument(i));
}

TClassDeclaration* TFunctionCallExpression::ReturnClass() const {
  return FDecl != nullptr ? FDecl->ReturnClass() : nullptr;
}

// A call without a declaration reports tyUnknown rather than throwing.
TVariableType TFunctionCallExpression::ReturnType() const { return FDecl != nullptr ? FDecl->ReturnType() : tyUnknown; }

void TNewExpression::SetReturnType(TVariableType) {
  throw EExpressionError("TNewExpression.SetReturnType: Cannot set value");
}

void TSettingExpression::Execute(ISettingExpressionContext& context, TConstant& constant) {
  context.ExecuteSetting(FSetting, constant);
}

}  // namespace zt
