/*
 * Creates and frees per-pixel records for tests, and supplies a class whose destructor leaves a
 * trace. Objects made by the class carry a one-entry method table, through which their destruction
 * ends in a list shared by the whole process. Tests therefore reset that list before counting.
 */
#include "compiler/tests/support/TestEngine.h"

#include "compiler/runtime/CompiledObjects.h"

namespace zt::testing {

namespace {

// The values on the x87 stack: the top's position counts down from 0 as values are pushed.
int X87StackDepth() {
  std::uint16_t status = 0;
  asm volatile("fnstsw %0" : "=m"(status));
  // An empty stack has top 0 and gives 0; one push moves the top to 7 and gives (8 - 7) & 7 = 1. A
  // full stack of eight also reads as 0.
  return (8 - ((status >> 11) & 7)) & 7;
}

// Uses the Microsoft calling convention because it is entered through the method table, not by a
// C++ call.
ZT_MSABI void RecordDestruction(void* obj, PCommonFractalVars fv) {
  TTestClass::Destructions().push_back({obj, fv, X87StackDepth()});
}

void* const kTestMethodTable[] = {reinterpret_cast<void*>(&RecordDestruction)};

PCommonFractalVars CreateRecord(TFloatPrecision precision, int decimals) {
  TFloatConfiguration config;
  config.SetPrecision(precision);
  config.SetDecimals(decimals);
  return CreateFractalVars(config);
}

}  // namespace

TTestEngine::TTestEngine(const TFloatConfiguration& config) : FRecord(CreateFractalVars(config)) {}

TTestEngine::TTestEngine(TFloatPrecision precision, int decimals) : FRecord(CreateRecord(precision, decimals)) {}

TTestEngine::~TTestEngine() { FreeFractalVars(FRecord); }

void TTestEngine::SetPixel(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                           std::int32_t maxIter) {
  FRecord->X = x;
  FRecord->Y = y;
  FRecord->Width = width;
  FRecord->Height = height;
  FRecord->MaxIter = maxIter;
}

void TTestEngine::Run(TFormulaRoutine routine) { routine(FRecord); }

void TTestEngine::Finish() { ClearFractalVarsObjects(FRecord); }

void* const* TTestClass::MethodTable() { return kTestMethodTable; }

// The header is reached from the object's address, so the method table can be stored only after
// the allocation.
void* TTestClass::Create(PCommonFractalVars fv, std::int32_t instanceSize) {
  void* obj = AllocObject(instanceSize, fv);
  ObjectHeader(obj)->MethodTable = MethodTable();
  return obj;
}

// The function-local static is created on first use and keeps its entries from one test to the
// next until Reset.
std::vector<TTestClass::TDestruction>& TTestClass::Destructions() {
  static std::vector<TDestruction> destructions;
  return destructions;
}

}  // namespace zt::testing
