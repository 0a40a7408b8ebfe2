/*
 * Rounds the arbitrary-precision Z to double or extended, into the record or the reference orbit,
 * and tests that Z for periodicity. The orbit routines share PerturbOrbitEntry, which each save
 * moves on, so the orbit needs room for one more entry at every call that saves.
 */
#include "compiler/runtime/PixelSupportRoutines.h"

#include <cstring>

#include "values/HugeProcessor.h"

namespace zt {

namespace {

// An extended number has 10 bytes of content; copying sizeof(long double) could also overwrite the
// bytes behind it.
constexpr std::size_t kExtendedBytes = 10;
constexpr std::size_t kDoubleOrbitEntry = 16;
constexpr std::size_t kExtendedOrbitEntry = 32;
constexpr std::size_t kExtendedOrbitImaginary = 16;

void StoreDouble(void* at, long double value) {
  const auto rounded = static_cast<double>(value);
  std::memcpy(at, &rounded, sizeof rounded);
}
void StoreExtended(void* at, long double value) { std::memcpy(at, &value, kExtendedBytes); }

std::uint8_t* Bytes(PHugeFractalVars fv) { return reinterpret_cast<std::uint8_t*>(fv); }

// |A - B| > limit, computed by the processor (an unordered difference is not greater).
bool DiffersMore(THugeProcessor& processor, const THugeFloatBase& a, const THugeFloatBase& b, long double limit) {
  processor.LoadMem(&a);
  processor.StkMemSubtract(0, b);
  processor.Abs();
  // Only the finished difference is rounded to long double. Rounding the operands first would lose
  // differences far below their own size.
  const long double difference = processor.GetFloat();
  processor.Pop();
  return difference > limit;
}

}  // namespace

void StoreZDouble(PHugeFractalVars fv) {
  StoreDouble(Bytes(fv) + kStoredZOffset, fv->ZR->GetFloat());
  StoreDouble(Bytes(fv) + kStoredZOffset + sizeof(double), fv->ZI->GetFloat());
}

void StoreZExtended(PHugeFractalVars fv) {
  StoreExtended(Bytes(fv) + kStoredZOffset, fv->ZR->GetFloat());
  StoreExtended(Bytes(fv) + kStoredZExtendedImaginaryOffset, fv->ZI->GetFloat());
}

void SaveOrbitDouble(PHugeFractalVars fv) {
  auto* entry = static_cast<std::uint8_t*>(fv->Common.PerturbOrbitEntry);
  if (!entry) return;
  StoreDouble(entry, fv->ZR->GetFloat());
  StoreDouble(entry + sizeof(double), fv->ZI->GetFloat());
  fv->Common.PerturbOrbitEntry = entry + kDoubleOrbitEntry;
}

void SaveOrbitExtended(PHugeFractalVars fv) {
  auto* entry = static_cast<std::uint8_t*>(fv->Common.PerturbOrbitEntry);
  if (!entry) return;
  StoreExtended(entry, fv->ZR->GetFloat());
  StoreExtended(entry + kExtendedOrbitImaginary, fv->ZI->GetFloat());
  fv->Common.PerturbOrbitEntry = entry + kExtendedOrbitEntry;
}

std::int32_t PeriodicityCheckHuge(THugeProcessor* processor, PHugeFractalVars fv, std::int32_t counter) {
  TCommonFractalVars& common = fv->Common;
  // A mask of 7 saves Z when the counter is a multiple of 8. When PerInc runs out, the mask
  // becomes 2 * 7 + 1 = 15, a save every 16 steps, so longer periods can be caught. The save
  // returns at once, since comparing Z with the copy just made would report a period.
  if ((counter & common.PerAnd) == 0) {
    fv->Saved_ZR->Assign(*fv->ZR);
    fv->Saved_ZI->Assign(*fv->ZI);
    if (--common.PerInc <= 0) {
      common.PerInc = common.NewPerInc;
      common.PerAnd = 2 * common.PerAnd + 1;
    }
    return counter;
  }
  const long double limit = common.PerDiffEx.Value();
  if (DiffersMore(*processor, *fv->ZR, *fv->Saved_ZR, limit)) return counter;
  if (DiffersMore(*processor, *fv->ZI, *fv->Saved_ZI, limit)) return counter;
  return 1;
}

}  // namespace zt
