#pragma once
// The coloring language's handler of the legacy function oldz(n), "z as it was after iteration n". It rewrites
// the parsed entry so that it records z after INIT and after every iteration in a helper array, and replaces each
// call in the FINAL section by a read of that array. The helpers' names cannot be written in the formula
// language, so no entry can touch them. The handler belongs to a configuration and is shared by its compiles.

#include "formula/language/CompilerConfiguration.h"

namespace zt {

class TOldZHandler : public TCustomFunctionHandler {
 public:
  // The sections of the configuration that registers the handler (not owned).
  TOldZHandler(TFormulaSection* initSection, TFormulaSection* loopSection, TFormulaSection* finalSection);

  // "./oldz.temp" = n; select(0 <= temp <= #numiter, "/oldz.z"[temp], 0). Only in FINAL (ceInvalidFunction) and
  // with one argument (ceInvalidArguments), at the call.
  TExpressionPtr ImplementCustomFunction(TFunctionExpression& expression, TFormulaSection* section) override;
  // At the start of INIT: int "./oldz.temp", complex "/oldz.z"[#maxiter + 1], int "/oldz.i" = 0,
  // "/oldz.z"[0] = #z. At the start of LOOP: "/oldz.i" = "/oldz.i" + 1, "/oldz.z"["/oldz.i"] = #z. Missing
  // sections are created.
  void ModifyFormula(TExpressionList& expressions) override;

 private:
  TFormulaSection* FInitSection;
  TFormulaSection* FLoopSection;
  TFormulaSection* FFinalSection;
};

}  // namespace zt
