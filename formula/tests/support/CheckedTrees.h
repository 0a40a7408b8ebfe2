#pragma once
// What the checker's tests read of checked entries (free of GoogleTest): compact dumps of checked trees (variables
// by name, conversions, operators and calls with their result types), the warnings of a parse as "row:column
// text", and a compile error as "row:column message".

#include <string>
#include <vector>

#include "formula/CompilerMessages.h"
#include "formula/language/Expressions.h"
#include "formula/language/ParserListener.h"

namespace zt {

class TExpressionList;

namespace testing {

// "(x = complex(i):complex):complex", "IF (b <> 0):bool", "ARRAY a[3]", "FUNC f", "SET name = value".
std::string DumpChecked(const TExpression* expression);
// One dumped statement a line; emptied nodes are left out.
std::string DumpCheckedStatements(const TExpressionList& statements);
// Positions as kept, from 0.
std::string CompileErrorText(const ECompileError& error);

class TWarningCollector : public IParserListener {
 public:
  std::int32_t AddRef() override { return -1; }
  std::int32_t Release() override { return -1; }
  void AdjustEntryFile(std::string&) override {}
  void ReportWarning(TCompileWarning code, TCodePosition position, const std::string& fileName) override;

  std::vector<std::string> Warnings;
};

}  // namespace testing
}  // namespace zt
