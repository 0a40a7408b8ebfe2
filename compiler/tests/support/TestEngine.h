#pragma once
// Doubles of what the calculation engine and compiled classes do with per-pixel records, for tests and
// benchmarks of the compiler (free of GoogleTest).
//
// TTestEngine plays the engine's part: it creates a record of a float configuration, fills the fields the engine
// owns, runs routines with it, clears the objects compiled code left behind, and frees the record.
// TTestClass is a compiled class whose method table has a destructor that records its calls.

#include <cstdint>
#include <vector>

#include "compiler/FractalVars.h"
#include "formula/language/FloatConfiguration.h"

namespace zt::testing {

class TTestEngine {
 public:
  explicit TTestEngine(const TFloatConfiguration& config);
  explicit TTestEngine(TFloatPrecision precision, int decimals = 0);
  TTestEngine(const TTestEngine&) = delete;
  TTestEngine& operator=(const TTestEngine&) = delete;
  ~TTestEngine();

  PCommonFractalVars Record() const { return FRecord; }
  PDoubleFractalVars DoubleRecord() const { return reinterpret_cast<PDoubleFractalVars>(FRecord); }
  PExtendedFractalVars ExtendedRecord() const { return reinterpret_cast<PExtendedFractalVars>(FRecord); }
  PHugeFractalVars HugeRecord() const { return reinterpret_cast<PHugeFractalVars>(FRecord); }

  // The pixel and the iteration limit, as the engine sets them before each run.
  void SetPixel(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, std::int32_t maxIter);
  // Runs a routine with the record, as the engine runs compiled code.
  void Run(TFormulaRoutine routine);
  // The end of a calculation: what compiled code left behind is destroyed.
  void Finish();

 private:
  PCommonFractalVars FRecord;
};

// A compiled class for the object routines: entry 0 of its method table records each destruction.
class TTestClass {
 public:
  struct TDestruction {
    void* Object;
    PCommonFractalVars Record;
    int X87Depth = 0;  // values on the x87 stack while the destructor ran: the program's routines need none
  };

  // The method table to store in an object's header.
  static void* const* MethodTable();
  // Creates an object of InstanceSize bytes through the record and gives it the method table.
  static void* Create(PCommonFractalVars fv, std::int32_t instanceSize = 16);

  // Every destruction since the last Reset, in order.
  static std::vector<TDestruction>& Destructions();
  static void Reset() { Destructions().clear(); }
};

}  // namespace zt::testing
