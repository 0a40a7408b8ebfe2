#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "formula/Checker.h"
#include "formula/CompilerMessages.h"
#include "formula/Tokens.h"
#include "formula/tests/support/TestFrontEnd.h"

namespace zt {
namespace {

using testing::CreateFormulaKind;
using testing::TTestFrontEnd;

// A compact dump of a checked tree: variables by name, conversions and operators with their result types.
std::string Dump(const TExpression* e) {
  if (e == nullptr) return "";
  const auto type = [e] { return ":" + TChecker::TypeName(e->ReturnType(), e->ReturnClass()); };
  const auto arguments = [](const TCompoundExpression& compound, char open, char close) {
    std::string text(1, open);
    for (int i = 0; i < compound.Count(); ++i) text += (i > 0 ? ", " : "") + Dump(compound.GetArgument(i));
    return text + close;
  };
  switch (e->Specifier()) {
    case esSection:
      return static_cast<const TSectionExpression&>(*e).Section()->Identifier() + ":";
    case esStorage: {
      const auto& storage = static_cast<const TStorageExpression&>(*e);
      const std::string& name = storage.Storage()->Identifier();
      return storage.Count() > 0 ? name + arguments(storage, '[', ']') : name;
    }
    case esLiteral:
      return static_cast<const TLiteralExpression&>(*e).Literal().Text();
    case esString:
      return "\"" + static_cast<const TStringExpression&>(*e).Text() + "\"";
    case esParameter:
      return "@" + static_cast<const TParameterExpression&>(*e).Identifier() + type();
    case esPredefined:
      return "#" + std::to_string(static_cast<const TPredefinedExpression&>(*e).Predefined());
    case esUnaryOperator: {
      const auto& unary = static_cast<const TUnaryOperatorExpression&>(*e);
      const char* op = unary.Operator() == uoNegate ? "-" : unary.Operator() == uoBoolNot ? "!" : "|";
      return std::string("(") + op + Dump(unary.Argument()) + ")" + type();
    }
    case esBinaryOperator: {
      static const std::map<TBinaryOperator, std::string> names{
          {boAdd, "+"},        {boSubtract, "-"},       {boMultiply, "*"},  {boDivide, "/"},
          {boPower, "^"},      {boAssign, "="},         {boModulus, "%"},   {boBoolEqual, "=="},
          {boBoolNotEqual, "<>"}, {boBoolLess, "<"},    {boBoolLessEqual, "<="}, {boBoolMore, ">"},
          {boBoolMoreEqual, ">="}, {boBoolAnd, "&&"},   {boBoolOr, "||"},   {boSequence, ";"}};
      const auto& binary = static_cast<const TBinaryOperatorExpression&>(*e);
      return "(" + Dump(binary.Left()) + " " + names.at(binary.Operator()) + " " + Dump(binary.Right()) + ")" + type();
    }
    case esBuiltInFunction: {
      static const std::map<TUserFunction, std::string> names{
          {fnToInt, "int"}, {fnToFloat, "float"}, {fnToComplex, "complex"}, {fnReal, "real"}, {fnSin, "sin"}};
      const auto& call = static_cast<const TBuiltInFunctionExpression&>(*e);
      return names.at(call.FunctionValue()) + arguments(call, '(', ')') + type();
    }
    case esUserFunction: {
      const auto& call = static_cast<const TUserFunctionExpression&>(*e);
      return "@" + call.Identifier() + arguments(call, '(', ')') + type();
    }
    case esKeyword: {
      const auto& keyword = static_cast<const TKeywordExpression&>(*e);
      const std::string word(KeywordText(keyword.Keyword()));
      return keyword.Argument() == nullptr ? word : word + " " + Dump(keyword.Argument());
    }
    case esFunctionDecl:
      return "FUNC " + static_cast<const TFunctionDeclExpression&>(*e).Declaration()->Identifier();
    case esArrayInit: {
      const auto& init = static_cast<const TArrayInitExpression&>(*e);
      return "ARRAY " + init.Variable()->Identifier() + arguments(*init.Declaration(), '[', ']');
    }
    case esIsClass: {
      const auto& test = static_cast<const TIsClassExpression&>(*e);
      return "(" + Dump(test.Argument()) + (test.Operator() == boBoolEqual ? " is " : " is not ") +
             std::to_string(test.ClassIndex()) + ")";
    }
    default:
      return "?";
  }
}

// The end of Text, where constructs left open are reported.
TCodePosition EndOf(const std::string& text) {
  TCodePosition end{};
  for (const char c : text) {
    if (c == '\n') {
      ++end.Row;
      end.Column = 0;
    } else {
      ++end.Column;
    }
  }
  return end;
}

struct TCheckCase {
  const char* Text;
  const char* Checked;
  std::vector<std::string> Warnings;
};

// Entries of a formula kind whose code sections read #pixel and read and write #z.
class CheckerStatements : public ::testing::Test {
 protected:
  CheckerStatements() {
    for (const char* label : {"INIT", "LOOP", "BAILOUT"}) {
      auto sections = FConfiguration->CreateSectionAnalyzer();
      sections->FindSection(label);
      sections->Section()->RegisterPredefinedReadable({prePixel, preZ});
      if (std::string(label) != "BAILOUT") sections->Section()->RegisterPredefinedWriteable({preZ});
    }
  }

  // Parses and checks Text: the checked statements, one a line (emptied ones left out).
  std::string Check(const std::string& text) {
    FFrontEnd = std::make_unique<TTestFrontEnd>(*FConfiguration);
    FFrontEnd->Parse(text);
    TChecker checker(*FFrontEnd);
    checker.Check(EndOf(text));
    std::string dump;
    for (const TExpressionNode* node = FFrontEnd->GetExpressionList().First(); node != nullptr; node = node->Next()) {
      if (node->Expression() != nullptr) dump += Dump(node->Expression()) + "\n";
    }
    return dump;
  }

  // "row:column message" of the compile error that checking Text raises (positions as kept, from 0).
  std::string ErrorOf(const std::string& text) {
    try {
      Check(text);
    } catch (const ECompileError& e) {
      return std::to_string(e.Position().Row) + ":" + std::to_string(e.Position().Column) + " " + e.what();
    }
    return "no error";
  }

  const std::vector<std::string>& Warnings() const { return FFrontEnd->Warnings(); }

  void ExpectChecked(const std::vector<TCheckCase>& cases) {
    for (const TCheckCase& c : cases) {
      EXPECT_EQ(Check(c.Text), c.Checked) << c.Text;
      EXPECT_EQ(Warnings(), c.Warnings) << c.Text;
    }
  }

  std::unique_ptr<TCompilerConfiguration> FConfiguration = CreateFormulaKind();
  std::unique_ptr<TTestFrontEnd> FFrontEnd;
};

TEST_F(CheckerStatements, DeclaresAndInitialisesVariables) {
  const std::vector<TCheckCase> cases = {
      // Assigning declares a complex variable silently; reading an undeclared one warns and reads 0.
      {"a = 1\nw = v", "INIT:\n(v = (0,0)):complex\n(a = complex(1):complex):complex\n(w = v):complex\n",
       {"1:4 Variable has not been declared.", "0:0 Variable is written to but never read back.",
        "1:0 Variable is written to but never read back."}},
      {"float x = 1.5\nint n = x > 1\nn = n + 1\nx = x * n",
       "INIT:\n(x = 1.5):float\n(n = int((x > float(1):float):bool):int):int\n(n = (n + 1):int):int\n"
       "(x = (x * float(n):float):float):float\n",
       {"1:10 Implicit conversion from boolean expression."}},
      // A variable assigned in one branch only is not initialised after ENDIF: it reads 0 with a warning.
      {"float x\nif #pixel == 0\n  x = 1\nendif\n#z = x",
       "INIT:\n(x = 0):float\nIF (#0 == complex(0):complex):bool\n(x = float(1):float):float\nENDIF\n(#20 = complex(x):complex):complex\n",
       {"4:5 Variable might not have been initialized."}},
      {"float x\nif #pixel == 0\n  x = 1\nelse\n  x = 2\nendif\n#z = x",
       "INIT:\nIF (#0 == complex(0):complex):bool\n(x = float(1):float):float\nELSE\n(x = float(2):float):float\nENDIF\n"
       "(#20 = complex(x):complex):complex\n",
       {}},
      {"int a[3, 2]\nfloat d[]\na[1, 0] = 4\nx = a[1, 0]\nd = d",
       "INIT:\nARRAY a[3, 2]\n(a[1, 0] = 4):int\n(x = complex(a[1, 0]):complex):complex\n(d = d):array\n",
       {"3:0 Variable is written to but never read back."}},
  };
  ExpectChecked(cases);
}

}  // namespace
}  // namespace zt
