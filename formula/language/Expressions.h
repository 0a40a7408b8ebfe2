#pragma once
// The expression tree: one tree per statement of an entry. Parsers build raw nodes; the checker resolves names,
// replaces raw nodes by resolved ones and fixes every node's type; constant evaluation and the byte-code
// generator walk the checked tree. Every node answers the typing contract: its value type (ReturnType) and, for
// objects, its class (ReturnClass); misuse raises EExpressionError, a defect of the compiler.
//
// Ownership: a node owns its children (literal, arguments, operands, the setting's expression, the array
// initialisation's declaration) and never the declarations, storages, classes, sections or parameter
// declarations it names. A child moves to another parent by Release..., which leaves nil behind.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formula/language/CompilerTypes.h"
#include "formula/language/Operators.h"
#include "formula/language/Keywords.h"
#include "formula/language/Literals.h"

namespace zt {

class TClassDeclaration;
class TConstant;
class TFunctionDeclaration;
class TParamList;
class TVariableStorage;

class EExpressionError : public EInternalCompilerError {
 public:
  using EInternalCompilerError::EInternalCompilerError;
};

enum TExpressionSpecifier : std::uint8_t {
  esLiteral, esVariable, esParameter, esFunction, esCustomFunction, esUserFunction, esDeclaration, esPredefined,
  esUnaryOperator, esBinaryOperator, esBuiltInFunction, esKeyword, esSection, esDirective, esFunctionCall,
  esFunctionDecl, esNew, esClass, esCast, esIsClass, esArrayInit, esSetting, esString, esStorage
};
enum TSectionType : std::uint8_t { stUnknown, stGlobalCode, stCode, stBoolExpr, stSettings, stParamSettings };
enum TDirectiveAction : std::uint8_t { daDefine, daUndefine };

class TExpression : public TObject {
 public:
  TCodePosition Position() const { return FPosition; }
  TExpressionSpecifier Specifier() const { return FSpecifier; }

  // The typing contract; see each class.
  virtual TClassDeclaration* ReturnClass() const { return nullptr; }
  virtual TVariableType ReturnType() const = 0;
  virtual void SetReturnClass(TClassDeclaration*) {}
  virtual void SetReturnType(TVariableType type) = 0;

 protected:
  TExpression(TCodePosition position, TExpressionSpecifier specifier) : FPosition(position), FSpecifier(specifier) {}

 private:
  TCodePosition FPosition;
  TExpressionSpecifier FSpecifier;
};

using TExpressionPtr = std::unique_ptr<TExpression>;

// A statement without a value.
class TAbstractExpression : public TExpression {
 public:
  TVariableType ReturnType() const override;
  void SetReturnType(TVariableType type) override;

 protected:
  using TExpression::TExpression;
};

// A value whose type is fixed at creation.
class TSimpleExpression : public TExpression {
 public:
  TVariableType ReturnType() const override { return FReturnType; }
  void SetReturnType(TVariableType type) override;

 protected:
  TSimpleExpression(TCodePosition position, TExpressionSpecifier specifier, TVariableType type)
      : TExpression(position, specifier), FReturnType(type) {}

 private:
  TVariableType FReturnType;
};

class TStringExpression : public TSimpleExpression {
 public:
  TStringExpression(TCodePosition position, std::string text)
      : TSimpleExpression(position, esString, tyString), FText(std::move(text)) {}
  const std::string& Text() const { return FText; }

 private:
  std::string FText;
};

class TLiteralExpression : public TSimpleExpression {
 public:
  TLiteralExpression(TCodePosition position, std::unique_ptr<TLiteral> literal)
      : TSimpleExpression(position, esLiteral, literal->Specifier()), FLiteral(std::move(literal)) {}
  TLiteral& Literal() const { return *FLiteral; }

 private:
  std::unique_ptr<TLiteral> FLiteral;
};

class TPredefinedExpression : public TSimpleExpression {
 public:
  TPredefinedExpression(TCodePosition position, TPredefined predefined)
      : TSimpleExpression(position, esPredefined, GetPredefinedType(predefined)), FPredefined(predefined) {}
  TPredefined Predefined() const { return FPredefined; }

 private:
  TPredefined FPredefined;
};

class TClassExpression : public TSimpleExpression {
 public:
  TClassExpression(TCodePosition position, TClassDeclaration* aClass)
      : TSimpleExpression(position, esClass, tyClass), FClass(aClass) {}
  TClassDeclaration* ReturnClass() const override { return FClass; }

 private:
  TClassDeclaration* FClass;
};

class TCastExpression : public TSimpleExpression {
 public:
  TCastExpression(TCodePosition position, int classIndex, TClassDeclaration* returnClass, TExpressionPtr argument)
      : TSimpleExpression(position, esCast, tyObject),
        FClassIndex(classIndex),
        FReturnClass(returnClass),
        FArgument(std::move(argument)) {}
  TClassDeclaration* ReturnClass() const override { return FReturnClass; }
  TExpression* Argument() const { return FArgument.get(); }
  int ClassIndex() const { return FClassIndex; }

 private:
  int FClassIndex;
  TClassDeclaration* FReturnClass;
  TExpressionPtr FArgument;
};

class TKeywordExpression : public TExpression {
 public:
  TKeywordExpression(TCodePosition position, TKeyword keyword, TExpressionPtr argument)
      : TExpression(position, esKeyword), FArgument(std::move(argument)), FKeyword(keyword) {}
  TClassDeclaration* ReturnClass() const override { return FReturnClass; }
  // Bool for IF, ELSEIF, WHILE and UNTIL; an object for THIS; no value for the others.
  TVariableType ReturnType() const override;
  void SetReturnClass(TClassDeclaration* value) override { FReturnClass = value; }
  void SetReturnType(TVariableType type) override;

  TExpression* Argument() const { return FArgument.get(); }
  void SetArgument(TExpressionPtr value) { FArgument = std::move(value); }
  TExpressionPtr ReleaseArgument() { return std::move(FArgument); }
  TKeyword Keyword() const { return FKeyword; }

 private:
  TExpressionPtr FArgument;
  TKeyword FKeyword;
  TClassDeclaration* FReturnClass = nullptr;
};

// A value whose type the checker sets.
class TCommonExpression : public TExpression {
 public:
  TVariableType ReturnType() const override;
  void SetReturnType(TVariableType type) override {
    FReturnType = type;
    FTypeValid = true;
  }

 protected:
  using TExpression::TExpression;

 private:
  TVariableType FReturnType = tyUnknown;
  bool FTypeValid = false;
};

// A node with arguments (array indices, call arguments); a slot may be nil.
class TCompoundExpression : public TCommonExpression {
 public:
  void AddArgument(TExpressionPtr expression) { FList.push_back(std::move(expression)); }
  TExpression* GetArgument(int index) const { return FList.at(index).get(); }
  // Replaces the argument; one that was not released before goes with it.
  void SetArgument(int index, TExpressionPtr value) { FList.at(index) = std::move(value); }
  TExpressionPtr ReleaseArgument(int index) { return std::move(FList.at(index)); }
  int Count() const { return static_cast<int>(FList.size()); }

 protected:
  using TCommonExpression::TCommonExpression;

 private:
  std::vector<TExpressionPtr> FList;
};

// A resolved variable, field or argument, with its array indices as arguments.
class TStorageExpression : public TCompoundExpression {
 public:
  TStorageExpression(TCodePosition position, TVariableStorage* storage, int classIndex)
      : TCompoundExpression(position, esStorage), FClassIndex(classIndex), FStorage(storage) {}
  // A whole array (no indices) has type tyArray and no class; otherwise the storage's type and class.
  TClassDeclaration* ReturnClass() const override;
  TVariableType ReturnType() const override;
  void SetReturnType(TVariableType) override {}
  int ClassIndex() const { return FClassIndex; }
  TVariableStorage* Storage() const { return FStorage; }

 private:
  bool IsWholeArray() const;

  int FClassIndex;
  TVariableStorage* FStorage;
};

class TVariableExpression : public TCompoundExpression {
 public:
  TVariableExpression(TCodePosition position, std::string identifier)
      : TCompoundExpression(position, esVariable), FIdentifier(std::move(identifier)) {}
  const std::string& Identifier() const { return FIdentifier; }

 private:
  std::string FIdentifier;
};

class TParameterExpression : public TCommonExpression {
 public:
  // The parameter's name without its "@".
  TParameterExpression(TCodePosition position, std::string identifier)
      : TCommonExpression(position, esParameter), FIdentifier(std::move(identifier)) {}
  const std::string& Identifier() const { return FIdentifier; }

 private:
  std::string FIdentifier;
};

// Whether a class-typed parameter is (boBoolEqual) or is not (boBoolNotEqual) set to the class ClassIndex.
class TIsClassExpression : public TSimpleExpression {
 public:
  TIsClassExpression(TCodePosition position, std::unique_ptr<TParameterExpression> argument,
                     TBinaryOperator op, int classIndex)
      : TSimpleExpression(position, esIsClass, tyBool),
        FArgument(std::move(argument)),
        FClassIndex(classIndex),
        FOperator(op) {}
  TParameterExpression* Argument() const { return FArgument.get(); }
  int ClassIndex() const { return FClassIndex; }
  TBinaryOperator Operator() const { return FOperator; }

 private:
  std::unique_ptr<TParameterExpression> FArgument;
  int FClassIndex;
  TBinaryOperator FOperator;
};

class TUnaryOperatorExpression : public TCommonExpression {
 public:
  TUnaryOperatorExpression(TCodePosition position, TUnaryOperator op, TExpressionPtr argument)
      : TCommonExpression(position, esUnaryOperator), FArgument(std::move(argument)), FOperator(op) {}
  TExpression* Argument() const { return FArgument.get(); }
  void SetArgument(TExpressionPtr value) { FArgument = std::move(value); }
  TExpressionPtr ReleaseArgument() { return std::move(FArgument); }
  TUnaryOperator Operator() const { return FOperator; }

 private:
  TExpressionPtr FArgument;
  TUnaryOperator FOperator;
};

class TBinaryOperatorExpression : public TCommonExpression {
 public:
  TBinaryOperatorExpression(TCodePosition position, TBinaryOperator op, TExpressionPtr left, TExpressionPtr right)
      : TCommonExpression(position, esBinaryOperator),
        FLeft(std::move(left)),
        FOperator(op),
        FRight(std::move(right)) {}
  TClassDeclaration* ReturnClass() const override { return FReturnClass; }
  void SetReturnClass(TClassDeclaration* value) override { FReturnClass = value; }

  TExpression* Left() const { return FLeft.get(); }
  void SetLeft(TExpressionPtr value) { FLeft = std::move(value); }
  TExpressionPtr ReleaseLeft() { return std::move(FLeft); }
  TExpression* Right() const { return FRight.get(); }
  void SetRight(TExpressionPtr value) { FRight = std::move(value); }
  TExpressionPtr ReleaseRight() { return std::move(FRight); }
  TBinaryOperator Operator() const { return FOperator; }

 private:
  TExpressionPtr FLeft;
  TBinaryOperator FOperator;
  TClassDeclaration* FReturnClass = nullptr;
  TExpressionPtr FRight;
};

class TAbstractFunctionExpression : public TCompoundExpression {
 protected:
  using TCompoundExpression::TCompoundExpression;
};

// A call of a name not resolved yet.
class TFunctionExpression : public TAbstractFunctionExpression {
 public:
  TFunctionExpression(TCodePosition position, std::string identifier)
      : TAbstractFunctionExpression(position, esFunction), FIdentifier(std::move(identifier)) {}
  const std::string& Identifier() const { return FIdentifier; }

 private:
  std::string FIdentifier;
};

class TBuiltInFunctionExpression : public TAbstractFunctionExpression {
 public:
  TBuiltInFunctionExpression(TCodePosition position, TUserFunction function)
      : TAbstractFunctionExpression(position, esBuiltInFunction), FFunction(function) {}
  TBuiltInFunctionExpression(TCodePosition position, TUserFunction function, TExpressionPtr argument);
  // Takes the call's position and moves all its arguments over; each of its slots is left nil.
  TBuiltInFunctionExpression(TFunctionExpression& call, TUserFunction function);
  TUserFunction FunctionValue() const { return FFunction; }

 private:
  TUserFunction FFunction;
};

class TUserFunctionExpression : public TAbstractFunctionExpression {
 public:
  TUserFunctionExpression(TCodePosition position, std::string identifier)
      : TAbstractFunctionExpression(position, esUserFunction), FIdentifier(std::move(identifier)) {}
  const std::string& Identifier() const { return FIdentifier; }

 private:
  std::string FIdentifier;
};

// A resolved call; its type and class are the declaration's. Without a declaration it stands for the creation of
// an object of class ClassIndex that has no constructor to call, and has no value.
class TFunctionCallExpression : public TAbstractFunctionExpression {
 public:
  TFunctionCallExpression(TCodePosition position, TFunctionDeclaration* decl, int classIndex)
      : TAbstractFunctionExpression(position, esFunctionCall), FClassIndex(classIndex), FDecl(decl) {}
  TClassDeclaration* ReturnClass() const override;
  TVariableType ReturnType() const override;
  void SetReturnType(TVariableType) override {}
  int ClassIndex() const { return FClassIndex; }
  TFunctionDeclaration* Decl() const { return FDecl; }

 private:
  int FClassIndex;
  TFunctionDeclaration* FDecl;
};

class TFunctionDeclExpression : public TAbstractExpression {
 public:
  TFunctionDeclExpression(TCodePosition position, TFunctionDeclaration* declaration)
      : TAbstractExpression(position, esFunctionDecl), FDeclaration(declaration) {}
  TFunctionDeclaration* Declaration() const { return FDeclaration; }

 private:
  TFunctionDeclaration* FDeclaration;
};

// Creates an object: of the class Argument names (its arguments go to the constructor), or of the class the
// class-typed parameter Parameter holds.
class TNewExpression : public TExpression {
 public:
  TNewExpression(TCodePosition position, std::unique_ptr<TAbstractFunctionExpression> argument,
                 std::string parameter)
      : TExpression(position, esNew), FArgument(std::move(argument)), FParameter(std::move(parameter)) {}
  TClassDeclaration* ReturnClass() const override { return FReturnClass; }
  TVariableType ReturnType() const override { return tyObject; }
  void SetReturnClass(TClassDeclaration* value) override { FReturnClass = value; }
  void SetReturnType(TVariableType type) override;

  TAbstractFunctionExpression* Argument() const { return FArgument.get(); }
  void SetArgument(std::unique_ptr<TAbstractFunctionExpression> value) { FArgument = std::move(value); }
  std::unique_ptr<TAbstractFunctionExpression> ReleaseArgument() { return std::move(FArgument); }
  const std::string& Parameter() const { return FParameter; }

 private:
  std::unique_ptr<TAbstractFunctionExpression> FArgument;
  std::string FParameter;
  TClassDeclaration* FReturnClass = nullptr;
};

// A variable declaration: the variable, a predefined symbol, or the assignment of its initial value.
class TDeclarationExpression : public TAbstractExpression {
 public:
  TDeclarationExpression(TCodePosition position, TVariableType declaredType, TExpressionPtr argument)
      : TAbstractExpression(position, esDeclaration), FDeclaredType(declaredType), FArgument(std::move(argument)) {}
  // A variable of a class: type tyClass.
  TDeclarationExpression(TCodePosition position, std::string declaredClass, TExpressionPtr argument)
      : TAbstractExpression(position, esDeclaration),
        FDeclaredClass(std::move(declaredClass)),
        FDeclaredType(tyClass),
        FArgument(std::move(argument)) {}
  TExpression* Argument() const { return FArgument.get(); }
  void SetArgument(TExpressionPtr value) { FArgument = std::move(value); }
  TExpressionPtr ReleaseArgument() { return std::move(FArgument); }
  const std::string& DeclaredClass() const { return FDeclaredClass; }
  TVariableType DeclaredType() const { return FDeclaredType; }

 private:
  std::string FDeclaredClass;
  TVariableType FDeclaredType;
  TExpressionPtr FArgument;
};

class TArrayInitExpression : public TAbstractExpression {
 public:
  TArrayInitExpression(std::unique_ptr<TVariableExpression> declaration, TVariableStorage* variable)
      : TAbstractExpression(declaration->Position(), esArrayInit),
        FDeclaration(std::move(declaration)),
        FVariable(variable) {}
  TVariableExpression* Declaration() const { return FDeclaration.get(); }
  TVariableStorage* Variable() const { return FVariable; }

 private:
  std::unique_ptr<TVariableExpression> FDeclaration;
  TVariableStorage* FVariable;
};

// What executes settings at link time: the compiler object and the class back end.
class ISettingExpressionContext {
 public:
  virtual TParamList* GetSettingParams() = 0;
  virtual void ExecuteSetting(const std::string& setting, TConstant& constant) = 0;

 protected:
  ~ISettingExpressionContext() = default;
};

// A setting whose value is an expression, evaluated to a constant and executed at link time.
class TSettingExpression : public TAbstractExpression {
 public:
  TSettingExpression(std::string setting, TExpressionPtr expression, TVariableType expressionType)
      : TAbstractExpression(expression->Position(), esSetting),
        FExpression(std::move(expression)),
        FExpressionType(expressionType),
        FSetting(std::move(setting)) {}
  // Whether the value may refer to formula parameters.
  virtual bool ParametersAllowed() const { return true; }
  // Settings at the start of a section stay in descending priority.
  virtual int Priority() const { return 0; }
  virtual void Execute(ISettingExpressionContext& context, TConstant& constant);

  TExpression* Expression() const { return FExpression.get(); }
  void SetExpression(TExpressionPtr value) { FExpression = std::move(value); }
  TExpressionPtr ReleaseExpression() { return std::move(FExpression); }
  TVariableType ExpressionType() const { return FExpressionType; }
  const std::string& Setting() const { return FSetting; }

 private:
  TExpressionPtr FExpression;
  TVariableType FExpressionType;
  std::string FSetting;
};

class TDirectiveExpression : public TAbstractExpression {
 public:
  TDirectiveExpression(TCodePosition position, TDirectiveAction action, std::string identifier)
      : TAbstractExpression(position, esDirective), FAction(action), FIdentifier(std::move(identifier)) {}
  TDirectiveAction Action() const { return FAction; }
  const std::string& Identifier() const { return FIdentifier; }

 private:
  TDirectiveAction FAction;
  std::string FIdentifier;
};

}  // namespace zt
