#include "formula/fuzz/FormulaFuzzTarget.h"

#include <memory>
#include <string>

#include "formula/language/ClassCompiler.h"
#include "formula/language/ClassFileConfiguration.h"
#include "formula/language/CompilerFrontEnd.h"
#include "formula/CompilerMessages.h"
#include "formula/EntryStream.h"
#include "formula/tests/support/TestFrontEnd.h"

namespace zt {

namespace {

// One whole front-end run; a rejected entry is the expected outcome of most inputs, and what matters is that
// everything made on the way is freed.
void RunFrontEnd(ICompilerFrontEnd& frontEnd, const std::string& text) {
  auto code = TEntryStream::CreateFromContents(text);
  try {
    frontEnd.Parse(nullptr, *code, nullptr);
    static_cast<void>(testing::PrintExpression(frontEnd.GetExpressionList().First() != nullptr
                                                   ? frontEnd.GetExpressionList().First()->Expression()
                                                   : nullptr));
  } catch (const ECompileError&) {
  }
}

}  // namespace

int FuzzFormulaEntry(const std::uint8_t* data, std::size_t size) {
  static const auto formulaKind = testing::CreateFormulaKind();
  static const auto coloringKind = testing::CreateColoringKind();
  const std::string text(reinterpret_cast<const char*>(data), size);
  RunFrontEnd(*CreateCompilerFrontEnd(*formulaKind, nullptr), text);
  RunFrontEnd(*CreateCompilerFrontEnd(*coloringKind, nullptr), text);
  // The same text as the body of a class entry.
  TClassCompiler classCompiler;
  RunFrontEnd(classCompiler.FrontEnd(), text);
  return 0;
}

}  // namespace zt
