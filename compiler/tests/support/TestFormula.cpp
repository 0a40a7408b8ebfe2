/*
 * Follows a compiler object through parse and link, logging each hook and event, and runs the
 * routine that the link produced. The link hook stores the routine and the instance size, and a
 * run then uses that size to allocate its own data. A run borrows the formula's allocator and
 * routine throughout, so it depends on the link it was created after.
 */
#include "compiler/tests/support/TestFormula.h"

#include <algorithm>

#include "compiler/StorageAllocator.h"
#include "compiler/tests/support/FormulaAssembly.h"
#include "compiler/tests/support/TestPixelRoutine.h"
#include "foundation/AlignedMemory.h"
#include "formula/language/Constants.h"
#include "formula/language/FormulaSettings.h"

namespace zt::testing {

TTestFormula::TTestFormula(TAnimationContainer* container, TCompilerConfiguration& configuration)
    : TCompiler(container, configuration) {
  // The handlers capture this, so they write to the event list of this very object.
  OnChange = [this](TObject*) { Events.push_back("change"); };
  OnEndCompile = [this](TObject*) { Events.push_back("end"); };
  OnRecalculate = [this](TObject*, const std::string& description) {
    Events.push_back("recalculate " + description);
  };
  OnStartCompile = [this](TObject*) { Events.push_back("start"); };
}

// The exchange hands over the list and leaves an empty one, so the next call reports only newer
// events.
std::vector<std::string> TTestFormula::TakeEvents() { return std::exchange(Events, {}); }

void TTestFormula::ExecuteSetting(const std::string& setting, TConstant& value) {
  // Other settings, and a PRECISION that is not an integer, leave the earlier text in place.
  if (setting == "PRECISION" && value.Specifier() == tyInt) {
    Precision = std::to_string(static_cast<TIntConstant&>(value).Value());
  }
}

void TTestFormula::AfterParse() {
  Events.push_back("parse");
  TFormulaSettingReader reader(FrontEnd()->GetSectionSettings("DEFAULT"));
  // The entry's name is the default title. VerifyProcessed comes after the read, so that TITLE
  // counts as processed by then.
  Title = reader.ReadString("TITLE", Entry());
  reader.VerifyProcessed();
}

void TTestFormula::AfterLink() {
  Events.push_back("link");
  HasGlobal = BackEnd().GetCompiledSection("GLOBAL") != nullptr;
  // the instance data has no size once storage was exceeded
  StorageExceeded = BackEnd().InstanceAllocator().IsStorageExceeded();
  InstanceSize = StorageExceeded ? 0 : BackEnd().InstanceAllocator().TotalSize();
  // The routine is replaced before the callback runs, so OnAfterLink already sees the results of
  // this link.
  FRoutine = AssembleFormula(BackEnd(), FloatConfig());
  if (OnAfterLink) OnAfterLink();
}

// The allocation is at least 16 bytes, so an instance size of 0, also noted after exceeded
// storage, still gives a block.
TFormulaRun::TFormulaRun(TTestFormula& formula)
    : FFormula(formula),
      FEngine(formula.FloatConfig()),
      FData(AllocData(static_cast<std::uint64_t>(std::max<std::int64_t>(formula.InstanceSize, 16)))) {
  formula.BackEnd().InstanceAllocator().InitializeData(FData, nullptr);
  FEngine.Record()->FormData = FData;
  TTestMandelbrot::SetColorings(FEngine.Record());
}

TFormulaRun::~TFormulaRun() {
  // Finalizing goes through the formula's current allocator, which must still describe the layout
  // this data was initialized with.
  FFormula.BackEnd().InstanceAllocator().FinalizeData(FData);
  FreeData(FData);
}

std::int32_t TFormulaRun::Iterate(long double cr, long double ci, std::int32_t maxIter) {
  FEngine.SetPixel(0, 0, 1, 1, maxIter);
  PCommonFractalVars fv = FEngine.Record();
  // The periodicity fields are written again for each pixel, so nothing an earlier run left in
  // them carries over.
  fv->PerIter = FPeriodicity.Iter;
  fv->PerAnd = FPeriodicity.And;
  fv->PerInc = fv->NewPerInc = FPeriodicity.Inc;
  fv->PerDiff = FPeriodicity.Diff;
  // Anything but double is written through the extended record, so the formula must be linked in
  // double or extended precision.
  if (FFormula.FloatConfig().Precision() == fpDouble) {
    FEngine.DoubleRecord()->Pixel = {static_cast<double>(cr), static_cast<double>(ci)};
    FEngine.DoubleRecord()->Saved_Z = {0, 0};
  } else {
    FEngine.ExtendedRecord()->Pixel.R = cr;
    FEngine.ExtendedRecord()->Pixel.I = ci;
    FEngine.ExtendedRecord()->Saved_Z.R = 0.0L;
    FEngine.ExtendedRecord()->Saved_Z.I = 0.0L;
  }
  FFormula.Routine()->Call(FEngine.Record());
  TTestMandelbrot::Finals().clear();
  return FEngine.Record()->NumIter;
}

}  // namespace zt::testing
