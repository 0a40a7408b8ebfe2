/*
 * Turns checked expression trees, warnings and compile errors into short strings that tests can
 * compare with literals. DumpChecked does the main work: it chooses a form by the node's specifier
 * and calls itself for operands and arguments, so nesting in the tree becomes nesting in the text.
 * The statement dump walks an expression list through it and puts each result on a line of its
 * own. The text is a contract with the tests: a changed bracket, space or type suffix changes
 * their expected strings.
 */
#include "formula/tests/support/CheckedTrees.h"

#include <map>

#include "formula/language/Checker.h"
#include "formula/language/ExpressionList.h"
#include "formula/language/Functions.h"
#include "formula/language/Tokens.h"

namespace zt::testing {

// A null expression gives an empty string, so callers may pass optional operands straight through.
// Operators, calls and parameters end in ":type"; storages, literals, strings and predefined
// symbols are written without it. An int storage i converted and assigned to x reads "(x =
// complex(i):complex):complex".
std::string DumpChecked(const TExpression* e) {
  if (e == nullptr) return "";
  const auto type = [e] { return ":" + TChecker::TypeName(e->ReturnType(), e->ReturnClass()); };
  // Writes the brackets even around an empty list, so a call without arguments reads "f()".
  // Storages check Count() first, because a plain variable must not read "x[]".
  const auto arguments = [](const TCompoundExpression& compound, char open, char close) {
    std::string text(1, open);
    for (int i = 0; i < compound.Count(); ++i) text += (i > 0 ? ", " : "") + DumpChecked(compound.GetArgument(i));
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
      // An operator that is neither negation nor boolean not is written with a single leading bar,
      // so the operand z gives "(|z)" and then the type.
      const char* op = unary.Operator() == uoNegate ? "-" : unary.Operator() == uoBoolNot ? "!" : "|";
      return std::string("(") + op + DumpChecked(unary.Argument()) + ")" + type();
    }
    case esBinaryOperator: {
      // The lookup below uses at(), which throws std::out_of_range for an operator without an
      // entry here. Inequality is written "<>", unlike the "!=" of PrintExpression, so expected
      // texts of the two printers are not interchangeable.
      static const std::map<TBinaryOperator, std::string> names{
          {boAdd, "+"},        {boSubtract, "-"},       {boMultiply, "*"},  {boDivide, "/"},
          {boPower, "^"},      {boAssign, "="},         {boModulus, "%"},   {boBoolEqual, "=="},
          {boBoolNotEqual, "<>"}, {boBoolLess, "<"},    {boBoolLessEqual, "<="}, {boBoolMore, ">"},
          {boBoolMoreEqual, ">="}, {boBoolAnd, "&&"},   {boBoolOr, "||"},   {boSequence, ";"},
          {boMember, "."}};
      const auto& binary = static_cast<const TBinaryOperatorExpression&>(*e);
      return "(" + DumpChecked(binary.Left()) + " " + names.at(binary.Operator()) + " " + DumpChecked(binary.Right()) + ")" + type();
    }
    case esBuiltInFunction: {
      static const std::map<TUserFunction, std::string> names{
          {fnToInt, "int"}, {fnToFloat, "float"}, {fnToComplex, "complex"}, {fnReal, "real"}, {fnSin, "sin"},
          {fnCos, "cos"}, {fnSqrt, "sqrt"}, {fnSqr, "sqr"}, {fnAbs, "abs"}, {fnCAbs, "cabs"}, {fnFloor, "floor"},
          {fnPrint, "print"}, {fnRGB, "rgb"}};
      const auto& call = static_cast<const TBuiltInFunctionExpression&>(*e);
      // A function outside the table is no error here: it is written as "fn" and its numeric
      // value, for example "fn40(x)" for value 40. Adding a name to the table therefore changes
      // existing dumps.
      const auto name = names.find(call.FunctionValue());
      return (name != names.end() ? name->second : "fn" + std::to_string(call.FunctionValue())) +
             arguments(call, '(', ')') + type();
    }
    case esUserFunction: {
      const auto& call = static_cast<const TUserFunctionExpression&>(*e);
      return "@" + call.Identifier() + arguments(call, '(', ')') + type();
    }
    case esFunctionCall: {
      const auto& call = static_cast<const TFunctionCallExpression&>(*e);
      return call.Decl()->Identifier() + arguments(call, '(', ')') + type();
    }
    case esKeyword: {
      const auto& keyword = static_cast<const TKeywordExpression&>(*e);
      const std::string word(KeywordText(keyword.Keyword()));
      return keyword.Argument() == nullptr ? word : word + " " + DumpChecked(keyword.Argument());
    }
    case esSetting: {
      const auto& setting = static_cast<const TSettingExpression&>(*e);
      return "SET " + setting.Setting() + " = " + DumpChecked(setting.Expression());
    }
    case esFunctionDecl:
      return "FUNC " + static_cast<const TFunctionDeclExpression&>(*e).Declaration()->Identifier();
    case esArrayInit: {
      const auto& init = static_cast<const TArrayInitExpression&>(*e);
      // The bracketed sizes come from the arguments of the declaration, the name from the
      // variable.
      return "ARRAY " + init.Variable()->Identifier() + arguments(*init.Declaration(), '[', ']');
    }
    case esIsClass: {
      const auto& test = static_cast<const TIsClassExpression&>(*e);
      // The class appears as its index, so a test against class 2 reads "(x is 2)"; an operator
      // other than boBoolEqual reads "is not".
      return "(" + DumpChecked(test.Argument()) + (test.Operator() == boBoolEqual ? " is " : " is not ") +
             std::to_string(test.ClassIndex()) + ")";
    }
    default:
      return "?";
  }
}

std::string DumpCheckedStatements(const TExpressionList& statements) {
  std::string dump;
  for (const TExpressionNode* node = statements.First(); node != nullptr; node = node->Next()) {
    if (node->Expression() != nullptr) dump += DumpChecked(node->Expression()) + "\n";
  }
  return dump;
}

std::string CompileErrorText(const ECompileError& e) {
  return std::to_string(e.Position().Row) + ":" + std::to_string(e.Position().Column) + " " + e.what();
}

// The file name is dropped, so warnings from different files look alike when row, column and text
// agree.
void TWarningCollector::ReportWarning(TCompileWarning code, TCodePosition position, const std::string&) {
  Warnings.push_back(std::to_string(position.Row) + ":" + std::to_string(position.Column) + " " +
                     std::string(CompileWarningText(code)));
}

}  // namespace zt::testing
