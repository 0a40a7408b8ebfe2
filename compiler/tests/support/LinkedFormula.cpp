/*
 * Takes formula text through parsing, checking, linking and assembly, then runs the result pixel
 * by pixel. A checked formula lends its lists to the linked one as a source, from which each link
 * builds a routine and a fresh data block. The block's address is shared with the engine record,
 * so linking and releasing update both together.
 */
#include "compiler/tests/support/LinkedFormula.h"

#include <algorithm>

#include "compiler/StorageAllocator.h"
#include "compiler/tests/support/TestPixelRoutine.h"
#include "formula/language/Checker.h"
#include "formula/language/Constants.h"
#include "foundation/AlignedMemory.h"
#include "values/HugeFloatMath.h"

namespace zt::testing {

TCheckedFormula::TCheckedFormula(const std::string& text, std::string fileName)
    : Kind(CreateFormulaKind()), FrontEnd(*Kind), FileName(std::move(fileName)) {
  FrontEnd.Parse(text);
  TChecker(FrontEnd).Check({});
}

// The result points into this object's front end and kind, so the formula must stay alive as long
// as the source is used.
TByteCodeSource TCheckedFormula::Source() {
  return {&FrontEnd.GetExpressionList(), &FrontEnd.GetVariableList(), &FrontEnd.GetFunctionList(), Kind.get(),
          FileName};
}

TLinkedFormula::TLinkedFormula(TFloatPrecision precision, const TByteCodeSource& source, TParamList* params)
    : Config(precision), LinkContext(Config, Constants, cftNone), BackEnd(LinkContext, &Settings), Engine(Config),
      FSource(source), FParams(params) {
  Relink();
}

TLinkedFormula::~TLinkedFormula() { ReleaseData(); }

void TLinkedFormula::Relink() {
  // The old data goes before the link, while the allocator still describes the layout it was
  // initialized with.
  ReleaseData();
  BackEnd.LinkSource(&FSource, FParams, nullptr, {});
  Routine = AssembleFormula(BackEnd, Config);
  // Exceeded storage was reported by the link; the sections that needed it are empty, and there is no data.
  TStorageAllocator& instance = BackEnd.InstanceAllocator();
  if (!instance.IsStorageExceeded()) {
    // At least 16 bytes are allocated, so a formula without instance data still gets a block: size
    // 0 gives 16, size 40 stays 40.
    FData = AllocData(static_cast<std::uint64_t>(std::max<std::int64_t>(instance.TotalSize(), 16)));
    instance.InitializeData(FData, nullptr);
  }
  // After exceeded storage FData is still null from ReleaseData, and the record gets that null.
  Engine.Record()->FormData = FData;
  TTestMandelbrot::SetColorings(Engine.Record());
}

std::int32_t TLinkedFormula::Iterate(long double cr, long double ci, std::int32_t maxIter) {
  Engine.SetPixel(0, 0, 1, 1, maxIter);
  if (Config.Precision() == fpDouble) {
    Engine.DoubleRecord()->Pixel = {static_cast<double>(cr), static_cast<double>(ci)};
  } else if (Config.Precision() == fpExtended) {
    Engine.ExtendedRecord()->Pixel.R = cr;
    Engine.ExtendedRecord()->Pixel.I = ci;
  } else {
    Engine.HugeRecord()->PixelR->Assign(THugeFloatConstant(kLinkedDecimals, cr).Value());
    Engine.HugeRecord()->PixelI->Assign(THugeFloatConstant(kLinkedDecimals, ci).Value());
  }
  Routine->Call(Engine.Record());
  // The list is shared through a static accessor, so it is emptied after each run to keep results
  // from piling up.
  TTestMandelbrot::Finals().clear();
  return Engine.Record()->NumIter;
}

// Clears both pointers to the block, so the record never keeps a freed address and a second call
// returns early. The destructor can use it because BackEnd and Engine are destroyed only after its
// body.
void TLinkedFormula::ReleaseData() {
  Engine.Record()->FormData = nullptr;
  if (!FData) return;
  BackEnd.InstanceAllocator().FinalizeData(FData);
  FreeData(FData);
  FData = nullptr;
}

}  // namespace zt::testing
