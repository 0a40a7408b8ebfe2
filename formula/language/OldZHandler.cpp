/*
 * Builds the expression trees that give a formula a history of z. ModifyFormula adds the
 * declarations and the recording statements to the entry, and ImplementCustomFunction turns one
 * call into a bounds-checked read of the recorded array. The two are tied together by the helper
 * names below, so a read needs an entry that ModifyFormula has changed as well. Apart from the
 * section pointers the handler keeps no state between calls.
 */
#include "formula/language/OldZHandler.h"

#include <memory>
#include <string>

#include "formula/CompilerMessages.h"
#include "formula/language/ExpressionList.h"
#include "formula/language/Expressions.h"
#include "formula/language/Literals.h"

namespace zt {

namespace {

const char* const kTemp = "./oldz.temp";
const char* const kHistory = "/oldz.z";
const char* const kCount = "/oldz.i";

// The helpers' nodes all carry the position of the statement or call they serve.
class TTreeMaker {
 public:
  explicit TTreeMaker(TCodePosition position) : FPosition(position) {}

  TExpressionPtr Variable(const char* identifier) const {
    return std::make_unique<TVariableExpression>(FPosition, identifier);
  }
  // An array element is a variable expression with the index as its argument. Inside a declaration
  // the same shape gives the array's size.
  TExpressionPtr Element(const char* identifier, TExpressionPtr index) const {
    auto element = std::make_unique<TVariableExpression>(FPosition, identifier);
    element->AddArgument(std::move(index));
    return element;
  }
  TExpressionPtr Int(std::int32_t value) const {
    return std::make_unique<TLiteralExpression>(FPosition, std::make_unique<TIntLiteral>(value));
  }
  TExpressionPtr Predefined(TPredefined predefined) const {
    return std::make_unique<TPredefinedExpression>(FPosition, predefined);
  }
  TExpressionPtr Binary(TBinaryOperator op, TExpressionPtr left, TExpressionPtr right) const {
    return std::make_unique<TBinaryOperatorExpression>(FPosition, op, std::move(left), std::move(right));
  }
  TExpressionPtr Declare(TVariableType type, TExpressionPtr variable) const {
    return std::make_unique<TDeclarationExpression>(FPosition, type, std::move(variable));
  }

 private:
  TCodePosition FPosition;
};

// Puts the statements after Marker, in order.
void InsertAfter(TExpressionList& expressions, TExpressionNode* marker, std::vector<TExpressionPtr> statements) {
  // The marker moves on to the node just added; with a fixed marker the statements would end up in
  // reverse order.
  for (TExpressionPtr& statement : statements) marker = expressions.AddAfter(marker, std::move(statement));
}

}  // namespace

TOldZHandler::TOldZHandler(TFormulaSection* initSection, TFormulaSection* loopSection,
                                   TFormulaSection* finalSection)
    : FInitSection(initSection), FLoopSection(loopSection), FFinalSection(finalSection) {}

TExpressionPtr TOldZHandler::ImplementCustomFunction(TFunctionExpression& expression, TFormulaSection* section) {
  // Sections are compared by address, so the handler must hold the same section objects that the
  // compile passes in.
  if (section != FFinalSection) throw ECompileError(TCompileError::ceInvalidFunction, expression.Position());
  if (expression.Count() != 1) throw ECompileError(TCompileError::ceInvalidArguments, expression.Position());
  const TTreeMaker make(expression.Position());
  auto select = std::make_unique<TBuiltInFunctionExpression>(expression.Position(), fnSelect);
  select->AddArgument(make.Binary(boBoolAnd, make.Binary(boBoolMoreEqual, make.Variable(kTemp), make.Int(0)),
                                  make.Binary(boBoolLessEqual, make.Variable(kTemp), make.Predefined(preNumIter))));
  select->AddArgument(make.Element(kHistory, make.Variable(kTemp)));
  // A new complex literal has "0" for both parts, so an n outside 0 .. #numiter yields (0,0).
  select->AddArgument(std::make_unique<TLiteralExpression>(expression.Position(), std::make_unique<TComplexLiteral>()));
  // The argument is moved out of the call and stored in the helper first. The select then reads
  // the helper three times, while the argument itself is evaluated once.
  return make.Binary(boSequence, make.Binary(boAssign, make.Variable(kTemp), expression.ReleaseArgument(0)),
                     std::move(select));
}

void TOldZHandler::ModifyFormula(TExpressionList& expressions) {
  TExpressionNode* init = expressions.FindSection(FInitSection, FLoopSection);
  if (init != nullptr) {
    const TTreeMaker make(init->Expression()->Position());
    std::vector<TExpressionPtr> statements;
    statements.push_back(make.Declare(tyInt, make.Variable(kTemp)));
    // With #maxiter = 100 the array has 101 elements, 0 to 100: element 0 for the store in INIT
    // and one for each of 100 passes through LOOP.
    statements.push_back(make.Declare(
        tyComplex, make.Element(kHistory, make.Binary(boAdd, make.Predefined(preMaxIter), make.Int(1)))));
    statements.push_back(make.Binary(boAssign, make.Declare(tyInt, make.Variable(kCount)), make.Int(0)));
    // Must follow the declarations, because it stores into the array they create.
    statements.push_back(make.Binary(boAssign, make.Element(kHistory, make.Int(0)), make.Predefined(preZ)));
    InsertAfter(expressions, init, std::move(statements));
  }
  TExpressionNode* loop = expressions.FindSection(FLoopSection, FFinalSection);
  if (loop != nullptr) {
    const TTreeMaker make(loop->Expression()->Position());
    std::vector<TExpressionPtr> statements;
    // The counter is raised before the store, so the first pass through LOOP writes element 1 and
    // leaves element 0 from INIT alone.
    statements.push_back(
        make.Binary(boAssign, make.Variable(kCount), make.Binary(boAdd, make.Variable(kCount), make.Int(1))));
    statements.push_back(make.Binary(boAssign, make.Element(kHistory, make.Variable(kCount)), make.Predefined(preZ)));
    InsertAfter(expressions, loop, std::move(statements));
  }
}

}  // namespace zt
