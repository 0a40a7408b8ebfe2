#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "formula/Checker.h"
#include "formula/ClassCache.h"
#include "formula/ParserListener.h"

namespace zt {
namespace {

// The part of a compilation the typing rules reach: the listener that collects the warnings.
class TTypingContext : public ICompilerContext, public IParserListener {
 public:
  TClassDeclaration* Ancestor() override { return nullptr; }
  TClassDeclarationList& ClassList() override { throw std::logic_error("unused"); }
  TClassResolver& GetClassResolver() override { throw std::logic_error("unused"); }
  TCompilerConfiguration& GetConfiguration() override { throw std::logic_error("unused"); }
  TExpressionList& GetExpressionList() override { throw std::logic_error("unused"); }
  TFunctionList& GetFunctionList() override { throw std::logic_error("unused"); }
  IParserListener* GetListener() override { return this; }
  TParamInfoList& GetParams() override { throw std::logic_error("unused"); }
  TFormulaSection* GetSection() override { return nullptr; }
  TClassDeclaration* GetThisClass() override { return nullptr; }
  TVariableList& GetVariableList() override { return Variables; }
  TExpressionPtr ParseTokens(TToken*) override { throw std::logic_error("unused"); }
  int GetCustomFunctionIndex(const std::string&) override { return -1; }
  bool IsPredefinedUsed(TPredefined) override { return false; }
  void MarkPredefinedUsed(TPredefined) override {}

  std::int32_t AddRef() override { return -1; }
  std::int32_t Release() override { return -1; }
  void AdjustEntryFile(std::string&) override {}
  void ReportWarning(TCompileWarning code, TCodePosition position, const std::string&) override {
    Warnings.push_back({code, position});
  }

  struct TWarning {
    TCompileWarning Code;
    TCodePosition Position;
    bool operator==(const TWarning&) const = default;
  };
  std::vector<TWarning> Warnings;
  TVariableList Variables;
};

// Trees of variables and literals, written compactly: "i", "7", "7.5", op(l, r), fn(args).
class CheckerTypes : public ::testing::Test {
 protected:
  CheckerTypes() {
    Declare("i", tyInt);
    Declare("x", tyFloat);
    Declare("z", tyComplex);
    Declare("b", tyBool);
    Declare("c", tyColor);
    FVariables["o"] = std::make_unique<TVariableStorage>("o", TCodePosition{}, DefaultSystemClass());
  }

  void Declare(const std::string& name, TVariableType type) {
    FVariables[name] = std::make_unique<TVariableStorage>(name, TCodePosition{}, type);
  }

  TExpressionPtr Var(const std::string& name, int column = 0) {
    return std::make_unique<TStorageExpression>(TCodePosition{1, column}, FVariables.at(name).get(), -1);
  }
  static TExpressionPtr Int(int value, int column = 0) {
    return std::make_unique<TLiteralExpression>(TCodePosition{1, column}, std::make_unique<TIntLiteral>(value));
  }
  static TExpressionPtr Float(const std::string& text, int column = 0) {
    auto literal = std::make_unique<TFloatLiteral>();
    literal->SetText(text);
    return std::make_unique<TLiteralExpression>(TCodePosition{1, column}, std::move(literal));
  }
  static TExpressionPtr Op(TBinaryOperator op, TExpressionPtr left, TExpressionPtr right, int column = 0) {
    return std::make_unique<TBinaryOperatorExpression>(TCodePosition{1, column}, op, std::move(left), std::move(right));
  }
  static TExpressionPtr Call(TUserFunction function, std::vector<TExpressionPtr> arguments) {
    auto call = std::make_unique<TBuiltInFunctionExpression>(TCodePosition{1, 0}, function);
    for (auto& argument : arguments) call->AddArgument(std::move(argument));
    return call;
  }

  // A compact dump of a checked tree: every node with its type, conversions by name.
  static std::string Dump(const TExpression& e) {
    const std::string type = TChecker::TypeName(e.ReturnType(), nullptr);
    switch (e.Specifier()) {
      case esStorage:
        return static_cast<const TStorageExpression&>(e).Storage()->Identifier();
      case esLiteral:
        return static_cast<const TLiteralExpression&>(e).Literal().Text();
      case esBinaryOperator: {
        static const std::map<TBinaryOperator, std::string> names{
            {boAdd, "+"}, {boMultiply, "*"}, {boDivide, "/"}, {boModulus, "%"}, {boBoolNotEqual, "<>"},
            {boBoolLess, "<"}};
        const auto& b = static_cast<const TBinaryOperatorExpression&>(e);
        return "(" + Dump(*b.Left()) + " " + names.at(b.Operator()) + " " + Dump(*b.Right()) + "):" + type;
      }
      case esBuiltInFunction: {
        static const std::map<TUserFunction, std::string> names{
            {fnToInt, "int"}, {fnToFloat, "float"}, {fnToComplex, "complex"}, {fnReal, "real"}, {fnSqrt, "sqrt"},
            {fnFloor, "floor"}, {fnPrint, "print"}, {fnRGB, "rgb"}};
        const auto& call = static_cast<const TBuiltInFunctionExpression&>(e);
        std::string text = names.at(call.FunctionValue()) + "(";
        for (int i = 0; i < call.Count(); ++i) text += (i > 0 ? ", " : "") + Dump(*call.GetArgument(i));
        return text + "):" + type;
      }
      default:
        return "?";
    }
  }

  std::string Check(TExpressionPtr expression, TVariableType wanted = tyComplex) {
    return Dump(*FChecker.CheckExpression(std::move(expression), wanted, {}));
  }
  std::string Convert(TExpressionPtr expression, TVariableType type) {
    return Dump(*FChecker.CheckAndConvert(std::move(expression), {}, type));
  }

  // The message of the compile error that Run raises, checked for Code.
  template <typename F>
  static std::string ErrorOf(F run, TCompileError code) {
    try {
      run();
    } catch (const ECompileError& e) {
      EXPECT_EQ(e.Code(), code);
      return e.what();
    }
    ADD_FAILURE() << "no error";
    return {};
  }

  std::map<std::string, std::unique_ptr<TVariableStorage>> FVariables;
  TTypingContext FContext;
  TChecker FChecker{FContext};
};

using W = TTypingContext::TWarning;

TEST_F(CheckerTypes, ConversionsWidenAndCompareWithZeroButNeverNarrow) {
  EXPECT_EQ(Convert(Var("i"), tyComplex), "complex(i):complex");
  EXPECT_EQ(Convert(Var("x"), tyFloat), "x");
  EXPECT_EQ(Convert(Var("o"), tyBool), "(o <> 0):bool");  // silently
  EXPECT_TRUE(FContext.Warnings.empty());
  EXPECT_EQ(Convert(Var("b", 4), tyInt), "int(b):int");
  EXPECT_EQ(Convert(Var("x", 5), tyBool), "(x <> 0):bool");
  EXPECT_EQ(Convert(Var("z", 6), tyBool), "(real(z):float <> 0):bool");
  EXPECT_EQ(FContext.Warnings,
            (std::vector<W>{{TCompileWarning::cwBoolConversion, {1, 4}},
                            {TCompileWarning::cwConvertToBool, {1, 5}},
                            {TCompileWarning::cwConvertToBool, {1, 6}}}));
  EXPECT_EQ(Convert(Int(0), tyObject), "0");
  EXPECT_EQ(FChecker.ConvertTo(Int(0), tyObject)->ReturnType(), tyObject);

  EXPECT_EQ(ErrorOf([&] { Convert(Var("x", 7), tyInt); }, TCompileError::ceTypeError),
            "Incompatible types: expected 'int', found 'float'");
  EXPECT_EQ(ErrorOf([&] { Convert(Var("i"), tyObject); }, TCompileError::ceTypeError),
            "Incompatible types: expected 'object', found 'int'");
  EXPECT_EQ(ErrorOf([&] { FChecker.ConvertTo(Var("o"), tyObject, nullptr); FChecker.ConvertTo(Var("c"), tyBool); },
                    TCompileError::ceTypeError),
            "Incompatible types: expected 'bool', found 'color'");
}

TEST_F(CheckerTypes, ArithmeticTakesTheCommonTypeAndDividesInFloat) {
  EXPECT_EQ(Check(Op(boDivide, Int(1), Int(2))), "(float(1):float / float(2):float):float");
  EXPECT_EQ(Check(Op(boAdd, Var("i"), Var("x"))), "(float(i):float + x):float");
  EXPECT_EQ(Check(Op(boMultiply, Var("x"), Var("z"))), "(x * z):complex");  // mixed stays mixed
  EXPECT_EQ(Check(Op(boDivide, Var("x"), Var("z"))), "(complex(x):complex / z):complex");
  EXPECT_EQ(Check(Op(boModulus, Int(7), Int(2))), "(7 % 2):int");
  EXPECT_EQ(Check(Op(boModulus, Float("7.5"), Int(2))), "(7.5 % float(2):float):float");
  EXPECT_EQ(Check(Op(boMultiply, Var("c"), Int(2))), "(c * float(2):float):color");
  EXPECT_EQ(ErrorOf([&] { Check(Op(boModulus, Var("z"), Int(2))); }, TCompileError::ceTypeError),
            "Incompatible types: expected 'float', found 'complex'");
  // A colour only on the right fails in the conversion to the common type.
  EXPECT_EQ(ErrorOf([&] { Check(Op(boMultiply, Var("x"), Var("c"))); }, TCompileError::ceTypeError),
            "Incompatible types: expected 'float', found 'color'");
  EXPECT_EQ(ErrorOf([&] { Check(Op(boMultiply, Int(2), Var("c"))); }, TCompileError::ceTypeError),
            "Incompatible types: expected 'int', found 'color'");
  EXPECT_EQ(ErrorOf([&] { Check(Op(boAdd, Var("c"), Var("x"))); }, TCompileError::ceTypeError),
            "Incompatible types: expected 'color', found 'float'");
}

TEST_F(CheckerTypes, ComplexComparisonsWarnAndCompareRealParts) {
  EXPECT_EQ(Check(Op(boBoolLess, Var("z"), Var("z"), 3)), "(real(z):float < real(z):float):bool");
  EXPECT_EQ(FContext.Warnings, (std::vector<W>{{TCompileWarning::cwComplexCompare, {1, 3}}}));
  EXPECT_EQ(Check(Op(boBoolLess, Var("i"), Var("x"))), "(float(i):float < x):bool");
  EXPECT_EQ(Check(Op(boBoolNotEqual, Var("o"), Int(0))), "(o <> 0):bool");  // 0 becomes null
  EXPECT_EQ(ErrorOf([&] { Check(Op(boBoolLess, Var("c"), Var("c"))); }, TCompileError::ceTypeError),
            "Incompatible types");
}

TEST_F(CheckerTypes, BuiltInFunctionsFollowTheirArgumentsAndTheWantedType) {
  const auto one = [&](TUserFunction function, const std::string& name) {
    std::vector<TExpressionPtr> arguments;
    arguments.push_back(Var(name));
    return Call(function, std::move(arguments));
  };
  EXPECT_EQ(Check(one(fnSqrt, "x"), tyFloat), "sqrt(x):float");
  EXPECT_EQ(Check(one(fnSqrt, "x"), tyComplex), "sqrt(complex(x):complex):complex");
  EXPECT_EQ(Check(one(fnFloor, "x"), tyFloat), "floor(x):int");
  EXPECT_EQ(Check(one(fnFloor, "z"), tyFloat), "floor(z):complex");
  EXPECT_EQ(Check(one(fnFloor, "i"), tyFloat), "floor(float(i):float):int");
  EXPECT_EQ(Check(Call(fnPrint, {})), "print():no type");

  std::vector<TExpressionPtr> two;
  two.push_back(Var("x"));
  two.push_back(Var("x"));
  EXPECT_EQ(ErrorOf([&] { Check(Call(fnRGB, std::move(two))); }, TCompileError::ceInvalidArguments),
            "Invalid number of function arguments");
  EXPECT_EQ(ErrorOf([&] { Check(one(fnToFloat, "i")); }, TCompileError::ceInvalidArguments),
            "Invalid number of function arguments");
  EXPECT_EQ(ErrorOf([&] { Check(one(fnLength, "x")); }, TCompileError::ceDynArrayExpected),
            "Dynamic array variable expected");
}

// One statement sequence of keywords; the conditions are plain variables.
class CheckerBlocks : public CheckerTypes {
 protected:
  void Run(const std::vector<TKeyword>& keywords) {
    int column = 0;
    for (const TKeyword keyword : keywords) {
      const bool hasCondition = keyword == kwIf || keyword == kwElseIf || keyword == kwWhile || keyword == kwUntil;
      auto node = std::make_unique<TKeywordExpression>(TCodePosition{2, column++}, keyword,
                                                       hasCondition ? Var("b") : nullptr);
      FChecker.CheckExpression(std::move(node), tyComplex, {});
    }
  }
};

TEST_F(CheckerBlocks, KeywordsPairUpAndNameTheConstructToCloseFirst) {
  Run({kwIf, kwElseIf, kwElse, kwEndIf, kwWhile, kwRepeat, kwUntil, kwEndWhile});
  FChecker.CheckNoOpenConstruct({9, 9});

  struct TCase {
    std::vector<TKeyword> Keywords;
    const char* Message;
  };
  const TCase cases[] = {
      {{kwIf, kwElse, kwElseIf}, "ELSE or ELSEIF after ELSE is not allowed"},
      {{kwIf, kwElse, kwElse}, "ELSE or ELSEIF after ELSE is not allowed"},
      {{kwIf, kwEndWhile}, "ENDIF expected after IF"},
      {{kwIf, kwElse, kwUntil}, "ENDIF expected after IF"},
      {{kwWhile, kwElse}, "ENDWHILE expected after WHILE"},
      {{kwRepeat, kwEndIf}, "UNTIL expected after REPEAT"},
      {{kwElseIf}, "ELSEIF before IF is not allowed"},
      {{kwElse}, "ELSE before IF is not allowed"},
      {{kwEndIf}, "ENDIF before IF is not allowed"},
      {{kwEndWhile}, "ENDWHILE before WHILE is not allowed"},
      {{kwUntil}, "UNTIL before REPEAT is not allowed"},
      {{kwReturn}, "Keyword not allowed here"},
  };
  for (const TCase& c : cases) {
    TChecker checker(FContext);
    TCodePosition at{};
    try {
      int column = 0;
      for (const TKeyword keyword : c.Keywords) {
        const bool hasCondition = keyword == kwIf || keyword == kwElseIf || keyword == kwWhile;
        at = {2, column};
        checker.CheckExpression(
            std::make_unique<TKeywordExpression>(at, keyword, hasCondition ? Var("b") : nullptr), tyComplex, {});
        ++column;
      }
      ADD_FAILURE() << c.Message;
    } catch (const ECompileError& e) {
      EXPECT_STREQ(e.what(), c.Message);
      EXPECT_EQ(e.Position(), at) << c.Message;  // at the offending keyword
    }
  }
  EXPECT_EQ(ErrorOf([&] { Run({kwWhile}); FChecker.CheckNoOpenConstruct({9, 1}); }, TCompileError::ceEndWhileExpected),
            "ENDWHILE expected after WHILE");
}

TEST_F(CheckerBlocks, ConditionsBecomeBoolAndConstantsRefuseKeywords) {
  auto node = FChecker.CheckExpression(std::make_unique<TKeywordExpression>(TCodePosition{}, kwIf, Var("x", 3)),
                                       tyComplex, {});
  EXPECT_EQ(Dump(*static_cast<TKeywordExpression&>(*node).Argument()), "(x <> 0):bool");
  EXPECT_EQ(FContext.Warnings, (std::vector<W>{{TCompileWarning::cwConvertToBool, {1, 3}}}));
  EXPECT_EQ(ErrorOf([&] {
              FChecker.CheckExpression(std::make_unique<TKeywordExpression>(TCodePosition{}, kwRepeat, nullptr),
                                       tyComplex, {cfConstant});
            },
            TCompileError::ceConstantExpected),
            "Constant expression expected");
}

// An assignment inside an if without else leaves the variable uninitialised after endif; with both branches
// assigning it is initialised.
TEST_F(CheckerBlocks, InitialisationFollowsEveryPath) {
  FContext.Variables.Add(std::make_unique<TVariableStorage>("v", TCodePosition{}, tyComplex));
  TVariableStorage& v = *FContext.Variables.Find("V");
  Run({kwIf});
  v.RecordAssignment();
  Run({kwEndIf});
  EXPECT_FALSE(v.Initialized());
  Run({kwIf});
  v.RecordAssignment();
  Run({kwElseIf});
  v.RecordAssignment();
  Run({kwElse});
  v.RecordAssignment();
  Run({kwEndIf});
  EXPECT_TRUE(v.Initialized());
}

}  // namespace
}  // namespace zt
