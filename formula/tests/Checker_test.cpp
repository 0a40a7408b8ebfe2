#include "formula/language/Checker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formula/language/CompilerFrontEnd.h"
#include "formula/EntryStream.h"
#include "formula/language/ExpressionList.h"
#include "formula/tests/support/CheckedTrees.h"
#include "formula/tests/support/TestFrontEnd.h"

namespace zt {
namespace {

// The first row declares a variable of each type; the statement under test follows on row 1.
constexpr const char* kDeclarations =
    "int i = 1, float x = 1.5, complex w = (1, 2), bool b = true, color c = rgb(0, 0, 0), Object o = 0\n";

// One statement checked by the front end after the declarations: its dump and the warnings on its row.
class CheckerTypes : public ::testing::Test {
 protected:
  std::string Check(const std::string& statement) {
    FListener.Warnings.clear();
    FFrontEnd = CreateCompilerFrontEnd(*FConfiguration, nullptr);
    auto stream = TEntryStream::CreateFromContents(kDeclarations + statement);
    FFrontEnd->Parse(nullptr, *stream, &FListener);
    std::string last;
    for (const TExpressionNode* node = FFrontEnd->GetExpressionList().First(); node != nullptr; node = node->Next()) {
      if (node->Expression() != nullptr && node->Expression()->Position().Row >= 1) {
        last = testing::DumpChecked(node->Expression());
      }
    }
    return last;
  }
  std::string ErrorOf(const std::string& statement) {
    try {
      Check(statement);
    } catch (const ECompileError& e) {
      return testing::CompileErrorText(e);
    }
    return "no error";
  }
  // The declarations' own warnings (values never read) are left out.
  std::vector<std::string> Warnings() const {
    std::vector<std::string> warnings;
    for (const std::string& warning : FListener.Warnings) {
      if (warning.rfind("0:", 0) != 0) warnings.push_back(warning);
    }
    return warnings;
  }

  struct TCase {
    const char* Statement;
    const char* Checked;  // the dump of the last statement, or the error as "row:column message"
    std::vector<std::string> Warnings;
  };
  void Expect(const std::vector<TCase>& cases) {
    for (const TCase& c : cases) {
      const bool error = c.Checked[0] >= '0' && c.Checked[0] <= '9';
      const std::string result = error ? ErrorOf(c.Statement) : Check(c.Statement);
      EXPECT_EQ(result, c.Checked) << c.Statement;
      EXPECT_EQ(Warnings(), c.Warnings) << c.Statement;
    }
  }

  std::unique_ptr<TCompilerConfiguration> FConfiguration = testing::CreateFormulaKind();
  testing::TWarningCollector FListener;
  TCompilerFrontEndPtr FFrontEnd;
};

TEST_F(CheckerTypes, ConversionsWidenAndCompareWithZeroButNeverNarrow) {
  Expect({
      {"w = i", "(w = complex(i):complex):complex", {}},
      {"x = x", "(x = x):float", {}},
      {"b = o", "(b = (o <> 0):bool):bool", {}},  // silently
      {"i = b", "(i = int(b):int):int", {"1:4 Implicit conversion from boolean expression."}},
      {"b = x", "(b = (x <> 0):bool):bool", {"1:4 Implicit conversion to boolean expression."}},
      {"b = w", "(b = (real(w):float <> 0):bool):bool", {"1:4 Implicit conversion to boolean expression."}},
      {"o = 0", "(o = 0):object Object", {}},
      {"i = x", "1:4 Incompatible types: expected 'int', found 'float'", {}},
      {"o = i", "1:4 Incompatible types: expected 'object Object', found 'int'", {}},
      {"b = c", "1:4 Incompatible types: expected 'bool', found 'color'", {}},
  });
}

TEST_F(CheckerTypes, ArithmeticTakesTheCommonTypeAndDividesInFloat) {
  Expect({
      {"x = 1 / 2", "(x = (float(1):float / float(2):float):float):float", {}},
      {"x = i + x", "(x = (float(i):float + x):float):float", {}},
      {"w = x * w", "(w = (x * w):complex):complex", {}},  // mixed stays mixed
      {"w = x / w", "(w = (complex(x):complex / w):complex):complex", {}},
      {"i = 7 % 2", "(i = (7 % 2):int):int", {}},
      {"x = 7.5 % 2", "(x = (7.5 % float(2):float):float):float", {}},
      {"c = c * 2", "(c = (c * float(2):float):color):color", {}},
      {"x = w % 2", "1:4 Incompatible types: expected 'float', found 'complex'", {}},
      // A colour only on the right fails in the conversion to the common type.
      {"c = x * c", "1:8 Incompatible types: expected 'float', found 'color'", {}},
      {"c = 2 * c", "1:8 Incompatible types: expected 'int', found 'color'", {}},
      {"c = c + x", "1:8 Incompatible types: expected 'color', found 'float'", {}},
  });
}

TEST_F(CheckerTypes, ComplexComparisonsWarnAndCompareRealParts) {
  Expect({
      {"b = w < w", "(b = (real(w):float < real(w):float):bool):bool",
       {"1:6 Imaginary part of complex numbers is ignored."}},
      {"b = i < x", "(b = (float(i):float < x):bool):bool", {}},
      {"b = o != 0", "(b = (o <> 0):bool):bool", {}},  // 0 becomes null
      {"b = c < c", "1:6 Incompatible types", {}},
  });
}

TEST_F(CheckerTypes, BuiltInFunctionsFollowTheirArgumentsAndTheWantedType) {
  Expect({
      {"x = sqrt(x)", "(x = sqrt(x):float):float", {}},
      {"w = sqrt(x)", "(w = sqrt(complex(x):complex):complex):complex", {}},
      {"i = floor(x)", "(i = floor(x):int):int", {}},
      {"w = floor(w)", "(w = floor(w):complex):complex", {}},
      {"i = floor(i)", "(i = floor(float(i):float):int):int", {}},
      {"print()", "print():no type", {}},
      {"c = rgb(x, x)", "1:4 Invalid number of function arguments", {}},
      {"i = length(x)", "1:11 Dynamic array variable expected", {}},
  });
}

// Functions that only the compiler inserts have no name; a tree that calls one is refused.
TEST_F(CheckerTypes, FunctionsWithoutANameAreNeverCalled) {
  Check("x = x");
  TChecker checker(*FFrontEnd);
  auto call = std::make_unique<TBuiltInFunctionExpression>(TCodePosition{}, fnToFloat);
  call->AddArgument(std::make_unique<TLiteralExpression>(TCodePosition{}, std::make_unique<TIntLiteral>(1)));
  try {
    checker.CheckExpression(std::move(call), tyComplex, {});
    ADD_FAILURE() << "no error";
  } catch (const ECompileError& e) {
    EXPECT_EQ(e.Code(), TCompileError::ceInvalidArguments);
  }
}

TEST_F(CheckerTypes, KeywordsPairUpAndNameTheConstructToCloseFirst) {
  Expect({
      {"if b\nelseif b\nelse\nendif\nwhile b\nrepeat\nuntil b\nendwhile", "ENDWHILE", {}},
      {"if b\nelse\nelseif b", "3:0 ELSE or ELSEIF after ELSE is not allowed", {}},
      {"if b\nelse\nelse", "3:0 ELSE or ELSEIF after ELSE is not allowed", {}},
      {"if b\nendwhile", "2:0 ENDIF expected after IF", {}},
      {"if b\nelse\nuntil b", "3:0 ENDIF expected after IF", {}},
      {"while b\nelse", "2:0 ENDWHILE expected after WHILE", {}},
      {"repeat\nendif", "2:0 UNTIL expected after REPEAT", {}},
      {"elseif b", "1:0 ELSEIF before IF is not allowed", {}},
      {"else", "1:0 ELSE before IF is not allowed", {}},
      {"endif", "1:0 ENDIF before IF is not allowed", {}},
      {"endwhile", "1:0 ENDWHILE before WHILE is not allowed", {}},
      {"until b", "1:0 UNTIL before REPEAT is not allowed", {}},
      // Left open at the end of the entry.
      {"while b", "1:7 ENDWHILE expected after WHILE", {}},
      {"if x\nendif", "ENDIF", {"1:3 Implicit conversion to boolean expression."}},
      {"if o\nendif", "ENDIF", {}},
  });
}

// A keyword is no constant, and RETURN belongs in a function; the parser makes neither tree, so they are built
// by hand.
TEST_F(CheckerTypes, KeywordsOutOfPlaceInHandBuiltTrees) {
  Check("x = x");
  const auto errorOf = [&](TKeyword keyword, TCheckFlags flags) {
    TChecker checker(*FFrontEnd);
    try {
      checker.CheckExpression(std::make_unique<TKeywordExpression>(TCodePosition{}, keyword, nullptr), tyComplex,
                              flags);
    } catch (const ECompileError& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(errorOf(kwRepeat, {cfConstant}), "Constant expression expected");
  EXPECT_EQ(errorOf(kwReturn, {}), "Keyword not allowed here");
}

// An assignment inside an if without else leaves the variable uninitialised after endif (it reads 0 with a
// warning); assigned in every part of if, elseif and else it is initialised.
TEST_F(CheckerTypes, InitialisationFollowsEveryPath) {
  Expect({
      {"complex v\nif b\nv = 1\nendif\nw = v", "(w = v):complex", {"5:4 Variable might not have been initialized."}},
      {"complex v\nif b\nv = 1\nelseif b\nv = 2\nelse\nv = 3\nendif\nw = v", "(w = v):complex", {}},
      {"complex v\nif b\nv = 1\nelseif b\nv = 2\nendif\nw = v", "(w = v):complex",
       {"7:4 Variable might not have been initialized."}},
  });
}

}  // namespace
}  // namespace zt
