#pragma once
// The checker: turns the raw trees of an entry's statements into checked ones. It walks the statement list
// section by section, resolves every name (variables, parameters, predefined symbols, legacy names), declares
// variables and inserts their initialisations, pairs the block keywords, checks function bodies, fixes every
// node's type, inserts the implicit conversions (each a built-in conversion node or a comparison with zero) and
// reports type errors as ECompileError ceTypeError with "expected '...', found '...'". Warnings go to the
// context's listener and never stop the check. A checker works on one entry at a time, on one thread; the
// statement list, the symbols and the parameter declarations it changes belong to the context.
//
// Every check takes the node over and returns the node that replaces it. The wanted type steers the choice
// between the real and the complex form of an operator or function; it never causes an error by itself.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "formula/language/CompilerConfiguration.h"
#include "formula/CompilerMessages.h"
#include "formula/language/ExpressionList.h"
#include "formula/language/Expressions.h"
#include "formula/language/Functions.h"
#include "formula/parameters/ParamInfo.h"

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

  // Checks the context's whole statement list (a class entry's when the context compiles a class); LastPosition
  // is the end of the entry, where no construct may be left open. The failing statement's node is left empty.
  void Check(TCodePosition lastPosition);

  TExpressionPtr CheckExpression(TExpressionPtr expression, TVariableType wanted, TCheckFlags flags);
  TExpressionPtr CheckAndConvert(TExpressionPtr expression, TCheckFlags flags, TVariableType type,
                                 TClassDeclaration* aClass = nullptr);
  // Resolves the class references of the declared variables, functions and class parameters; runs before the
  // statements are checked.
  void ResolveDeclarations();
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
  // Applies a level change of the block keywords to every scope whose initialisation they track.
  void ForEachScope(void (TVariableList::*change)());
  void Warn(TCompileWarning code, TCodePosition position);

  // The statement walk (CheckerStatements.cpp).
  void CheckEntry(TCodePosition lastPosition);
  void CheckClassEntry();
  void CheckStatement(TExpressionNode& node);
  void CheckSetting(TSettingExpression& setting);
  void StartFunction(TExpressionNode& node);
  void EndFunction(TCodePosition position);
  void CheckOverride(TFunctionDeclaration& decl, TFunctionDeclaration& inherited);
  void CheckReturn(TKeywordExpression& node, TCheckFlags flags);
  // The variable that records whether the current function has assigned its result.
  TVariableStorage& ResultMarker() const;
  // Warns of the variables of a scope that is closed and was never read.
  void ReportUnusedVariables(const TVariableList& variables, bool locals);
  // Puts a statement the checker makes into the list; the walk passes over it.
  void AddGenerated(TExpressionPtr statement, TExpressionAddStartPosition position);
  void AddArrayInit(std::unique_ptr<TVariableExpression> declaration, TVariableStorage& variable);

  // Names (CheckerStatements.cpp). ClassIndex >= 0 reads a field of an object of that class.
  TExpressionPtr CheckVariable(std::unique_ptr<TVariableExpression> node, TCheckFlags flags, int classIndex = -1);
  TExpressionPtr CheckParameter(std::unique_ptr<TParameterExpression> node, TCheckFlags flags);
  TExpressionPtr CheckUserFunction(std::unique_ptr<TUserFunctionExpression> node, TCheckFlags flags);
  TExpressionPtr CheckPredefined(std::unique_ptr<TPredefinedExpression> node, TCheckFlags flags);
  // The class test or enumeration item of "@param == ..." and "@param != ..."; nil when the ordinary rule
  // applies (after an enumeration item became its index).
  TExpressionPtr CheckParameterComparison(TBinaryOperatorExpression& node, TCheckFlags flags);
  // The declared type of a formula parameter (pcParameter) or function parameter (pcFunction); a formula
  // declares an unknown one as complex on the spot.
  TVariableType ParameterType(const std::string& identifier, TParamCategory category, TCodePosition position);
  // The predefined symbol or parameter an old formula means by Identifier; nil when none.
  TExpressionPtr LegacyName(const std::string& identifier, TCodePosition position, bool declaration);
  void CheckStaticAccess(const TVariableStorage& variable, TCodePosition position) const;
  void CheckIndexes(TVariableExpression& node, TStorageExpression& storage, TCheckFlags flags);
  // Inserts "Variable = 0" at the start of the entry for numbers and bools; the variable counts as initialised.
  void InitialiseToZero(TVariableStorage& variable);

  // Declarations and assignments (CheckerDeclarations.cpp).
  TVariableStorage* FindVariable(const std::string& identifier, bool declaration) const;
  TVariableStorage& DeclareVariable(const std::string& identifier, TCodePosition position,
                                    const TDeclarationExpression* declaration);
  void CheckDeclaration(std::unique_ptr<TDeclarationExpression> declaration);
  TExpressionPtr CheckAssignment(std::unique_ptr<TBinaryOperatorExpression> node, TCheckFlags flags);
  // The checked target of an assignment; MustExist for by-reference arguments, which never declare.
  TExpressionPtr CheckAssignmentTarget(TExpressionPtr target, bool mustExist);
  TExpressionPtr CheckVariableTarget(std::unique_ptr<TVariableExpression> node,
                                     const TDeclarationExpression* declaration, bool mustExist);
  TExpressionPtr CheckParameterTarget(std::unique_ptr<TParameterExpression> node);
  TExpressionPtr CheckPredefinedTarget(std::unique_ptr<TPredefinedExpression> node,
                                       const TDeclarationExpression* declaration);
  // The dimensions of a declared array become constant ints and its initialisation is inserted.
  void DeclareDimensions(std::unique_ptr<TVariableExpression> node, TVariableStorage& variable);

  // Calls, members and classes (CheckerCalls.cpp).
  // A call written with a name: a class cast (unless cfNoCast), a declared function, a built-in function or a
  // function the configuration implements.
  TExpressionPtr CheckCall(std::unique_ptr<TFunctionExpression> node, TVariableType wanted, TCheckFlags flags);
  // A call of the declared function Decl, on an object of class ClassIndex (-1 without an object); takes Call's
  // position and arguments.
  std::unique_ptr<TFunctionCallExpression> CheckFunctionCall(TAbstractFunctionExpression& call,
                                                             TFunctionDeclaration& decl, int classIndex,
                                                             TCheckFlags flags);
  TExpressionPtr CheckMember(std::unique_ptr<TBinaryOperatorExpression> node, TCheckFlags flags);
  TExpressionPtr CheckNew(std::unique_ptr<TNewExpression> node, TCheckFlags flags);
  // ceMemberNotAccessible unless Variable may be used here: with ClassIndex -1 a variable of the variable list
  // reached by its name, else a field of an object of class ClassIndex.
  void CheckVariableAccess(const TVariableStorage& variable, int classIndex, TCodePosition position) const;
  // ceMemberNotAccessible unless a member of Visibility declared by Owner (nil: the formula) may be used here.
  void CheckAccess(TMemberVisibility visibility, TClassDeclaration* owner, TCodePosition position) const;
  // Looks up the class and the default class of a class parameter.
  void ResolveClassParam(TClassParamInfo& param);
  // ceCircularParams at Position when AClass, or a class its class parameters reach, is the class being compiled.
  void CheckCircularParams(TAbstractClassDeclaration* aClass, TCodePosition position,
                           std::vector<TAbstractClassDeclaration*>& visited) const;

  TConstructList FConstructList;
  ICompilerContext& FContext;
  TFunctionDeclaration* FFunctionDecl = nullptr;  // the function whose body is checked
  TExpressionNode* FFunctionDeclNode = nullptr;   // its declaration's node
  TFormulaSection* FSection = nullptr;            // the section of the statement being checked
  std::unordered_set<const TExpression*> FGenerated;  // statements the checker inserted, checked already
};

}  // namespace zt
