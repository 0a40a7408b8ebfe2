#include "formula/fuzz/FormulaFuzzTarget.h"

#include <string>

#include "formula/CompilerMessages.h"
#include "formula/tests/support/TestFrontEnd.h"

namespace zt {

int FuzzFormulaEntry(const std::uint8_t* data, std::size_t size) {
  static const auto configuration = testing::CreateFormulaKind();
  testing::TTestFrontEnd frontEnd(*configuration);
  try {
    frontEnd.Parse(std::string(reinterpret_cast<const char*>(data), size));
    static_cast<void>(frontEnd.PrintStatements());
  } catch (const ECompileError&) {
    // A rejected entry; what matters is that everything made on the way is freed.
  }
  return 0;
}

}  // namespace zt
