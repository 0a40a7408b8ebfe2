#pragma once
// The checker: turns the raw tree of a statement into a checked one. It fixes every node's type, inserts the
// implicit conversions (each a built-in conversion node or a comparison with zero) and reports type errors as
// ECompileError ceTypeError with "expected '...', found '...'". Warnings go to the context's listener and never
// stop the check. A checker works on one entry at a time, on one thread.
//
// Every check takes the node over and returns the node that replaces it. The wanted type steers the choice
// between the real and the complex form of an operator or function; it never causes an error by itself.

#include <cstdint>
#include <string>

#include "formula/CompilerConfiguration.h"
#include "formula/CompilerMessages.h"
#include "formula/ExpressionList.h"
#include "formula/Expressions.h"

namespace zt {

enum TCheckFlag : std::uint8_t {
  cfConstant,      // the value must be known at link time (array sizes, settings)
  cfNoParameters,  // formula parameters may not be used
  cfClassNames,    // a name that is no variable may name a class (left of a member access)
  cfNoCast         // a call of a class name with one argument is no cast (statements, member calls)
};
using TCheckFlags = TFlagSet<TCheckFlag>;

class TChecker {
 public:
  explicit TChecker(ICompilerContext& context) : FContext(context) {}
  TChecker(const TChecker&) = delete;
  TChecker& operator=(const TChecker&) = delete;

  TExpressionPtr CheckExpression(TExpressionPtr expression, TVariableType wanted, TCheckFlags flags);
  TExpressionPtr CheckAndConvert(TExpressionPtr expression, TCheckFlags flags, TVariableType type,
                                 TClassDeclaration* aClass = nullptr);
  // Fails with the error of the innermost construct still open at Position (a label, a function, the end).
  void CheckNoOpenConstruct(TCodePosition position);

  // The implicit conversion to Type (of class AClass for objects, nil for any class).
  TExpressionPtr ConvertTo(TExpressionPtr expression, TVariableType type, TClassDeclaration* aClass = nullptr);

  // The type both operands of an arithmetic operator or a comparison are brought to.
  static TVariableType CommonType(TVariableType type1, TVariableType type2);
  // "complex", "float", ...; objects and classes add the class's identifier when known.
  static std::string TypeName(TVariableType type, const TClassDeclaration* aClass);
  // ceTypeError at Position: expected Type (of class AClass), found Found's type.
  [[noreturn]] static void RaiseTypeError(TCodePosition position, TVariableType type,
                                          const TClassDeclaration* aClass, const TExpression& found);

 private:
  // The real part of a number, typed float.
  TExpressionPtr RealValue(TExpressionPtr expression);
  TExpressionPtr CheckUnaryOperator(std::unique_ptr<TUnaryOperatorExpression> node, TVariableType wanted,
                                    TCheckFlags flags);
  TExpressionPtr CheckBinaryOperator(std::unique_ptr<TBinaryOperatorExpression> node, TVariableType wanted,
                                     TCheckFlags flags);
  void CheckArithmetic(TBinaryOperatorExpression& node, TVariableType wanted, TCheckFlags flags);
  void CheckEquality(TBinaryOperatorExpression& node, TCheckFlags flags);
  void CheckOrdering(TBinaryOperatorExpression& node, TCheckFlags flags);
  TExpressionPtr CheckBuiltInFunction(std::unique_ptr<TBuiltInFunctionExpression> node, TVariableType wanted,
                                      TCheckFlags flags);
  // A dynamic array variable, possibly reached through member accesses (ceDynArrayExpected).
  static void RequireDynamicArray(const TExpression& expression);
  // The block keywords: pairs them on the construct stack and tracks initialisation through the variables'
  // levels; the conditions become bool.
  TExpressionPtr CheckKeyword(std::unique_ptr<TKeywordExpression> node, TCheckFlags flags);
  void Warn(TCompileWarning code, TCodePosition position);

  TConstructList FConstructList;
  ICompilerContext& FContext;
};

}  // namespace zt
