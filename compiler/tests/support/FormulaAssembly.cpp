/*
 * Joins a formula's separately compiled sections into one executable routine, and turns executed
 * settings into text that tests can compare. The assembler is driven in the order the code is to
 * run: start code and data pointer, INIT, the loop around LOOP and BAILOUT, then the end code and
 * return. What the start code needs is gathered from the sections first, because it is emitted
 * before them.
 */
#include "compiler/tests/support/FormulaAssembly.h"

#include <algorithm>
#include <cstddef>

#include "compiler/CodeGeneratorClasses.h"
#include "compiler/CompilerBackEnd.h"
#include "formula/language/Constants.h"
#include "formula/language/FloatConfiguration.h"

namespace zt::testing {

std::unique_ptr<TExecutableCodeAssembler> AssembleFormula(TCompilerBackEnd& backEnd,
                                                          const TFloatConfiguration& config) {
  TRoutineAssembler* init = backEnd.GetCompiledSection("INIT");
  TRoutineAssembler* loop = backEnd.GetCompiledSection("LOOP");
  TRoutineAssembler* bailout = backEnd.GetCompiledSection("BAILOUT");
  TUnifiedRegisterSet registers;
  std::int32_t stackSize = 0;
  for (TRoutineAssembler* section : {init, loop, bailout}) {
    if (!section) continue;
    // One start code serves all the sections, so it gets the union of their non-volatile registers
    // and the largest stack size: sizes 32, 0 and 64 give 64.
    registers |= section->NonVolatileRegs();
    stackSize = std::max(stackSize, section->StackSize());
  }
  const bool huge = config.Precision() == fpHuge;
  // The iteration sections hand z on in registers when both (those there are) keep it there.
  const bool zInRegisters = (loop || bailout) && (!loop || loop->KeepsZInRegisters()) &&
                            (!bailout || bailout->KeepsZInRegisters());
  auto a = ExecutableCodeAssemblerClass().CreateRewritable(config);
  a->SetKeepsZInRegisters(zInRegisters);
  a->AddStartCode(registers, stackSize);
  a->AddLoadDataCode(static_cast<std::int32_t>(offsetof(TCommonFractalVars, FormData)));
  a->AddRoutine(init);
  if (huge) a->AddStoreZCode(fpHuge);
  a->AddStartFormulaCode();
  a->AddLoadZCode();
  // The index before LOOP is kept so that the loop code gets a distance: 3 here and 5 after the
  // bailout code pass 2.
  const std::int32_t loopStart = a->RoutineIndex();
  a->AddRoutine(loop);
  a->AddBailoutCode(bailout, 0);
  a->AddLoopCode(a->RoutineIndex() - loopStart);
  if (huge) a->AddStoreZCode(fpHuge);
  a->AddDropZCode();
  a->AddEndFormulaCode();
  a->AddEndCode();
  a->AddReturn();
  a->FinishRoutine();
  return a;
}

void TRecordingSettingContext::ExecuteSetting(const std::string& setting, TConstant& constant) {
  // The type number stands unless a cast below matches. Floats go through std::to_string with six
  // decimals, so 0.5 is recorded as "0.500000".
  std::string value = "type " + std::to_string(constant.Specifier());
  if (auto* i = dynamic_cast<TIntConstant*>(&constant)) value = std::to_string(i->Value());
  if (auto* b = dynamic_cast<TBoolConstant*>(&constant)) value = b->Value() ? "True" : "False";
  if (auto* d = dynamic_cast<TDoubleFloatConstant*>(&constant)) value = std::to_string(d->Value());
  Calls.emplace_back(setting, value);
}

}  // namespace zt::testing
