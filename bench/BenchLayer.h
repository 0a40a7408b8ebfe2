/*
 * Ties a formula to its inside and outside coloring, so that an assemble event from either
 * coloring assembles the formula; Bind loads an entry into one of them, and Prepare readies all
 * three for a given iteration limit.
 */
#pragma once
// A formula with its two colorings, joined and prepared as a layer does it, for the benchmarks of the formula and
// of the engine.

#include <cstdint>
#include <string>

#include "compiler/FormulaConstants.h"
#include "layers/Coloring.h"
#include "layers/Formula.h"
#include "values/Animation.h"

namespace zt::testing {

struct TBenchLayer {
  explicit TBenchLayer(TFloatPrecision precision) {
    // The handlers capture this, so a copied or moved object's colorings would still assemble the
    // original's Formula.
    Inside.OnAssemble = [this](TObject*) { Formula.Assemble(); };
    Outside.OnAssemble = [this](TObject*) { Formula.Assemble(); };
    Config.SetPrecision(precision);
    Formula.FloatConfig().Assign(Config);
    Inside.FloatConfig().Assign(Config);
    Outside.FloatConfig().Assign(Config);
  }
  void Bind(TAbstractFormula& object, const std::string& file, const std::string& entry) {
    object.AssignFormula(nullptr, file, entry, nullptr, TFormulaAssignContext::facFormulaParameters);
  }
  void Prepare(std::int32_t maxIter) {
    Formula.MaxIter().SetValue(maxIter);
    Constants.SetMaxIter(maxIter);
    Formula.PrepareCalculation(Config, Constants);
    // The colorings get the configuration read from the formula after its own preparation, not
    // Config.
    Inside.PrepareCalculation(Formula.PerturbFloatConfig(), Constants);
    Outside.PrepareCalculation(Formula.PerturbFloatConfig(), Constants);
  }

  // Declaration order matters: Root precedes the objects given its address, and both colorings
  // precede Formula, which is constructed from them.
  TAnimationContainer Root{DummyAnimationController()};
  TFloatConfiguration Config;
  TFormulaConstants Constants;
  TInsideColoring Inside{&Root};
  TOutsideColoring Outside{&Root};
  TFormula Formula{&Root, Inside, Outside};
};

}  // namespace zt::testing
