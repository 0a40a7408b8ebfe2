#pragma once
// What the fractal formula's tests share: a formula with its two colorings, joined as the layer joins them (the
// formula assembles again whenever a coloring rebuilt its loop code), prepared for one precision the way the
// layer prepares them, and entries bound from the corpus or from text.

#include <string>

#include "compiler/FormulaConstants.h"
#include "formula/parameters/Params.h"
#include "layers/Coloring.h"
#include "layers/Formula.h"
#include "layers/tests/LayersTestFiles.h"

namespace zt::test {

inline constexpr int kHugeDecimals = 30;

class TFormulaTest : public TLayersTest {
 protected:
  TFormulaTest() {
    FInside.OnAssemble = [this](TObject*) { FFormula.Assemble(); };
    FOutside.OnAssemble = [this](TObject*) { FFormula.Assemble(); };
  }

  // The layer's part before a calculation: the formula takes the configuration, the magnification and its
  // maximum iterations, the colorings the same and the formula's working precision.
  void Prepare(TFloatPrecision precision, const std::string& magnification = "1") {
    FConstants.SetMaxIter(FFormula.MaxIter().Value());
    TFloatConfiguration config;
    config.SetPrecision(precision);
    if (precision == fpHuge) config.SetDecimals(kHugeDecimals);
    FConstants.Magnification().SetValue(magnification);
    FFormula.PrepareCalculation(config, FConstants);
    FInside.PrepareCalculation(FFormula.PerturbFloatConfig(), FConstants);
    FOutside.PrepareCalculation(FFormula.PerturbFloatConfig(), FConstants);
  }

  static void Bind(TAbstractFormula& object, const std::string& file, const std::string& entry) {
    object.AssignFormula(nullptr, file, entry, nullptr, TFormulaAssignContext::facFormulaParameters);
  }
  // An entry of a formula file written for the test.
  void BindText(const std::string& text, const std::string& entry) {
    Bind(FFormula, FFolder.Write("test.zfm", text), entry);
  }

  void SetParam(const char* name, const char* re, const char* im = nullptr) {
    TParam* param = FFormula.GetParamFromId(name);
    ASSERT_NE(param, nullptr) << name;
    if (im) {
      static_cast<TComplexParam*>(param)->Value().SetValue(re, im);
    } else {
      static_cast<TFloatParam*>(param)->Value().SetValue(re);
    }
  }

  TFormulaConstants FConstants;
  TInsideColoring FInside{&FRoot};
  TOutsideColoring FOutside{&FRoot};
  TFormula FFormula{&FRoot, FInside, FOutside};
};

}  // namespace zt::test
