/*
 * Checks the nodes of the expression tree: which type and class each reports, which of these can
 * be set, what each node owns, and how a setting passes its value on. Refused calls are compared
 * by their exact exception text through one helper. Ownership is observed through a node that
 * counts its own destructions, so a leak shows up as a wrong total.
 */
#include "formula/language/Expressions.h"

#include <gtest/gtest.h>

#include "formula/language/Constants.h"
#include "formula/language/Functions.h"
#include "formula/language/Variables.h"
#include "formula/tests/support/TestClasses.h"

namespace zt::expressions {
namespace {

constexpr TCodePosition kAt{1, 2};

// Fails the test when the action returns normally or when the text differs. An exception of
// another type is not caught here and reaches the test framework, which also reports a failure.
template <class F>
void ExpectExpressionError(F action, const std::string& message) {
  try {
    action();
    ADD_FAILURE() << "no error, expected " << message;
  } catch (const EExpressionError& e) {
    EXPECT_EQ(std::string(e.what()), message);
  }
}

// Counts the destructions of its nodes.
class TCountedExpression : public TCommonExpression {
 public:
  explicit TCountedExpression(int& destroyed) : TCommonExpression(kAt, esVariable), FDestroyed(destroyed) {}
  ~TCountedExpression() override { ++FDestroyed; }

 private:
  // Refers to a counter in the test, which must be declared before the nodes so that it is still
  // alive when they are destroyed.
  int& FDestroyed;
};

TEST(Expressions, TheTypingContractHoldsItsMessages) {
  TDirectiveExpression directive(kAt, daDefine, "X");
  ExpectExpressionError([&] { (void)directive.ReturnType(); },
                        "TAbstractExpression.GetReturnType: Cannot return value");
  ExpectExpressionError([&] { directive.SetReturnType(tyInt); },
                        "TAbstractExpression.SetReturnType: Cannot set value");
  TStringExpression text(kAt, "hello");
  EXPECT_EQ(text.ReturnType(), tyString);
  ExpectExpressionError([&] { text.SetReturnType(tyInt); }, "Cannot change the type of a simple expression");
  // Unlike the string, whose type is fixed, a parameter starts without a type. Reading it before
  // SetReturnType throws.
  TParameterExpression parameter(kAt, "power");
  ExpectExpressionError([&] { (void)parameter.ReturnType(); },
                        "TCommonExpression.GetReturnType: Value not initialized");
  parameter.SetReturnType(tyComplex);
  EXPECT_EQ(parameter.ReturnType(), tyComplex);
  EXPECT_EQ(parameter.ReturnClass(), nullptr);

  // These keywords carry a condition, so they are boolean even with a null operand. The keywords
  // in the next loop have no type to return and throw.
  for (TKeyword keyword : {kwIf, kwElseIf, kwWhile, kwUntil}) {
    EXPECT_EQ(TKeywordExpression(kAt, keyword, nullptr).ReturnType(), tyBool);
  }
  for (TKeyword keyword : {kwReturn, kwElse, kwEndIf}) {
    ExpectExpressionError([&] { (void)TKeywordExpression(kAt, keyword, nullptr).ReturnType(); },
                          "TKeywordExpression.GetReturnType: Cannot return value");
  }
  testing::TTestParsedClass shape;
  TKeywordExpression self(kAt, kwThis, nullptr);
  // Setting the class is what makes this node an object. Its type cannot be set directly, not even
  // to tyObject, which it already reports.
  self.SetReturnClass(&shape);
  EXPECT_EQ(self.ReturnType(), tyObject);
  EXPECT_EQ(self.ReturnClass(), &shape);
  ExpectExpressionError([&] { self.SetReturnType(tyObject); }, "TKeywordExpression.SetReturnType: Cannot set value");

  TNewExpression make(kAt, std::make_unique<TFunctionExpression>(kAt, "Shape"), "");
  // A new expression is an object before its class is known, so the type can be read first and the
  // class filled in later.
  EXPECT_EQ(make.ReturnType(), tyObject);
  make.SetReturnClass(&shape);
  EXPECT_EQ(make.ReturnClass(), &shape);
  ExpectExpressionError([&] { make.SetReturnType(tyObject); }, "TNewExpression.SetReturnType: Cannot set value");

  EXPECT_EQ(TPredefinedExpression(kAt, prePixel).ReturnType(), tyComplex);
  EXPECT_EQ(TLiteralExpression(kAt, std::make_unique<TIntLiteral>(3)).ReturnType(), tyInt);
  EXPECT_EQ(TClassExpression(kAt, &shape).ReturnClass(), &shape);
  EXPECT_EQ(TCastExpression(kAt, 4, &shape, nullptr).ReturnClass(), &shape);
}

TEST(Expressions, AStorageNodeIsAWholeArrayOnlyWithoutIndices) {
  testing::TTestParsedClass shape;
  shape.InitDeclaration("Shape");
  TVariableStorage shapes("shapes", kAt, &shape);
  // With one dimension and no index, the node stands for the whole array and has no class. A
  // single index selects an element, which reports the object type and the class of the variable.
  shapes.SetDimensionCount(1);
  TStorageExpression whole(kAt, &shapes, 3);
  EXPECT_EQ(whole.ReturnType(), tyArray);
  EXPECT_EQ(whole.ReturnClass(), nullptr);
  TStorageExpression element(kAt, &shapes, 3);
  element.AddArgument(std::make_unique<TLiteralExpression>(kAt, std::make_unique<TIntLiteral>(0)));
  EXPECT_EQ(element.ReturnType(), tyObject);
  EXPECT_EQ(element.ReturnClass(), &shape);
  element.SetReturnType(tyInt);  // ignored
  EXPECT_EQ(element.ReturnType(), tyObject);

  TFunctionDeclaration area("area", kAt, tyFloat);
  TFunctionCallExpression call(kAt, &area, -1);
  // The type of a call comes from the declared result of the function. A float has no class, so
  // ReturnClass is null.
  EXPECT_EQ(call.ReturnType(), tyFloat);
  EXPECT_EQ(call.ReturnClass(), nullptr);
}

TEST(Expressions, NodesFreeWhatTheyOwnAndNothingElse) {
  int destroyed = 0;
  {
    TBinaryOperatorExpression sum(kAt, boAdd, std::make_unique<TCountedExpression>(destroyed),
                                  std::make_unique<TCountedExpression>(destroyed));
    // Ownership of the right operand passes to the caller and the slot becomes null. At the end of
    // the block the left operand, the released node and the replacement each die once, which makes
    // three.
    TExpressionPtr moved = sum.ReleaseRight();
    EXPECT_EQ(sum.Right(), nullptr);
    sum.SetRight(std::make_unique<TCountedExpression>(destroyed));
  }
  EXPECT_EQ(destroyed, 3);

  // A built-in call takes the arguments of the unresolved call and leaves nil slots behind.
  destroyed = 0;
  TFunctionExpression raw(kAt, "sin");
  raw.AddArgument(std::make_unique<TCountedExpression>(destroyed));
  raw.AddArgument(std::make_unique<TCountedExpression>(destroyed));
  // The constructor moves the arguments out of raw but leaves its count at 2. Code that still
  // walks raw must therefore expect null arguments.
  auto builtIn = std::make_unique<TBuiltInFunctionExpression>(raw, fnSin);
  EXPECT_EQ(builtIn->Position(), kAt);
  EXPECT_EQ(raw.Count(), 2);
  EXPECT_EQ(raw.GetArgument(0), nullptr);
  EXPECT_EQ(raw.GetArgument(1), nullptr);
  EXPECT_EQ(builtIn->Count(), 2);
  EXPECT_EQ(destroyed, 0);
  // Both arguments die with the built-in call and not with raw, which is still alive here.
  builtIn.reset();
  EXPECT_EQ(destroyed, 2);

  // Declarations, storages and classes belong to the symbol lists.
  testing::TTestParsedClass shape;
  TVariableStorage variable("v", kAt, tyFloat);
  TFunctionDeclaration function("f", kAt, tyFloat);
  {
    // These nodes only point at the declarations. If one of them freed its target, the checks
    // after the block would read a destroyed object.
    TStorageExpression storage(kAt, &variable, -1);
    TFunctionCallExpression call(kAt, &function, -1);
    TFunctionDeclExpression declaration(kAt, &function);
    TClassExpression classNode(kAt, &shape);
  }
  EXPECT_EQ(variable.Identifier(), "v");
  EXPECT_EQ(function.Identifier(), "f");
}

// Records what a setting executes.
class TSettingContext : public ISettingExpressionContext {
 public:
  TParamList* GetSettingParams() override { return nullptr; }
  // Stores the address and not a copy, so a test can tell whether the very same constant arrived.
  // The pointer is valid only as long as that constant lives.
  void ExecuteSetting(const std::string& setting, TConstant& constant) override {
    Setting = setting;
    Constant = &constant;
  }
  std::string Setting;
  TConstant* Constant = nullptr;
};

TEST(Expressions, ASettingHandsItsValueToItsContext) {
  // No position is passed in; the setting reports the one of its value expression.
  TSettingExpression setting("PRECISION", std::make_unique<TLiteralExpression>(kAt, std::make_unique<TIntLiteral>(9)),
                             tyInt);
  EXPECT_EQ(setting.Position(), kAt);
  EXPECT_TRUE(setting.ParametersAllowed());
  EXPECT_EQ(setting.Priority(), 0);
  TSettingContext context;
  TIntConstant value(9);
  // The caller supplies the constant, and the setting forwards it by reference together with its
  // own name.
  setting.Execute(context, value);
  EXPECT_EQ(context.Setting, "PRECISION");
  EXPECT_EQ(context.Constant, &value);
}

}  // namespace
}  // namespace zt::expressions
