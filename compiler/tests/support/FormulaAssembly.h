#pragma once
// Doubles of the layer content's formula for tests of linked entries (free of GoogleTest).
//
// AssembleFormula builds a formula's per-pixel routine from the sections "INIT", "LOOP" and "BAILOUT" that a back
// end compiled, in the order the layer content's formula assembles it, for colorings without loop code (the
// records' colorings are TTestMandelbrot::SetColorings' do-nothing ones). TRecordingSettingContext records the
// settings a link executes.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "compiler/ExecutableCodeAssembler.h"
#include "formula/language/Expressions.h"

namespace zt {
class TCompilerBackEnd;
}

namespace zt::testing {

// A locked executable routine; sections the entry lacks are left out.
std::unique_ptr<TExecutableCodeAssembler> AssembleFormula(TCompilerBackEnd& backEnd,
                                                          const TFloatConfiguration& config);

class TRecordingSettingContext : public ISettingExpressionContext {
 public:
  explicit TRecordingSettingContext(TParamList* params = nullptr) : FParams(params) {}
  TParamList* GetSettingParams() override { return FParams; }
  // Records the setting with its value as text (integers, Booleans and floats; other types by their type).
  void ExecuteSetting(const std::string& setting, TConstant& constant) override;

  std::vector<std::pair<std::string, std::string>> Calls;

 private:
  TParamList* FParams;
};

}  // namespace zt::testing
