#include "compiler/tests/support/TestFormula.h"

#include "compiler/StorageAllocator.h"
#include "compiler/tests/support/FormulaAssembly.h"
#include "formula/Constants.h"
#include "formula/FormulaSettings.h"

namespace zt::testing {

TTestFormula::TTestFormula(TAnimationContainer* container, TCompilerConfiguration& configuration)
    : TCompiler(container, configuration) {
  OnChange = [this](TObject*) { Events.push_back("change"); };
  OnEndCompile = [this](TObject*) { Events.push_back("end"); };
  OnRecalculate = [this](TObject*, const std::string& description) {
    Events.push_back("recalculate " + description);
  };
  OnStartCompile = [this](TObject*) { Events.push_back("start"); };
}

std::vector<std::string> TTestFormula::TakeEvents() { return std::exchange(Events, {}); }

void TTestFormula::ExecuteSetting(const std::string& setting, TConstant& value) {
  if (setting == "PRECISION" && value.Specifier() == tyInt) {
    Precision = std::to_string(static_cast<TIntConstant&>(value).Value());
  }
}

void TTestFormula::AfterParse() {
  Events.push_back("parse");
  TFormulaSettingReader reader(FrontEnd()->GetSectionSettings("DEFAULT"));
  Title = reader.ReadString("TITLE", Entry());
  reader.VerifyProcessed();
}

void TTestFormula::AfterLink() {
  Events.push_back("link");
  HasGlobal = BackEnd().GetCompiledSection("GLOBAL") != nullptr;
  InstanceSize = BackEnd().InstanceAllocator().TotalSize();
  StorageExceeded = BackEnd().InstanceAllocator().IsStorageExceeded();
  FRoutine = AssembleFormula(BackEnd(), FloatConfig());
  if (OnAfterLink) OnAfterLink();
}

}  // namespace zt::testing
