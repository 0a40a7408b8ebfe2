#pragma once
// A double of the layer content's formula object for tests of the compiler object (free of GoogleTest): it reads
// the entry's "DEFAULT" settings after each parse, keeps the "PRECISION" setting a link executes, and after each
// link assembles the per-pixel routine and notes the instance size and whether storage was exceeded. It also
// records its hooks and events in order, as short texts.

#include <memory>
#include <string>
#include <vector>

#include "compiler/Compiler.h"
#include "compiler/ExecutableCodeAssembler.h"
#include "compiler/tests/support/TestEngine.h"

namespace zt::testing {

class TTestFormula : public TCompiler {
 public:
  TTestFormula(TAnimationContainer* container, TCompilerConfiguration& configuration);

  // "parse", "link", "start", "end", "change", "recalculate <description>" in the order they happened.
  std::vector<std::string> Events;
  // What the last parse and link left.
  std::string Title;
  bool HasGlobal = false;
  std::int64_t InstanceSize = 0;
  bool StorageExceeded = false;
  std::string Precision;  // the value of the last "PRECISION" setting executed, as text
  // Called at the end of AfterLink when set (a test that changes parameters meanwhile).
  std::function<void()> OnAfterLink;

  TExecutableCodeAssembler* Routine() const { return FRoutine.get(); }
  // The events since the last call.
  std::vector<std::string> TakeEvents();

  void ExecuteSetting(const std::string& setting, TConstant& value) override;

 protected:
  void AfterLink() override;
  void AfterParse() override;

 private:
  std::unique_ptr<TExecutableCodeAssembler> FRoutine;
};

// Runs the per-pixel routine of a formula's current link with instance data of its own; it must go before the
// formula links again.
class TFormulaRun {
 public:
  explicit TFormulaRun(TTestFormula& formula);
  ~TFormulaRun();
  TFormulaRun(const TFormulaRun&) = delete;
  TFormulaRun& operator=(const TFormulaRun&) = delete;

  // The periodicity test's fields as the engine sets them before each pixel (Iter 0: no test; NewPerInc is Inc;
  // Saved_Z starts at 0).
  struct TPeriodicity {
    std::int32_t Iter = 0, And = 0, Inc = 0;
    float Diff = 0;
  };
  void SetPeriodicity(const TPeriodicity& value) { FPeriodicity = value; }

  // The iteration count at the pixel (cr, ci).
  std::int32_t Iterate(long double cr, long double ci, std::int32_t maxIter);
  // The record of the last run.
  PCommonFractalVars Record() const { return FEngine.Record(); }

 private:
  TTestFormula& FFormula;
  TTestEngine FEngine;
  void* FData;
  TPeriodicity FPeriodicity;
};

}  // namespace zt::testing
