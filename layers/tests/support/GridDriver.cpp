/*
 * Fills the engine's record for one pixel at a time and runs a formula on it. TGridDriver computes
 * pixel centres in long double and stores them in the record's precision, while THugeGridDriver
 * adds a small offset to a centre kept in arbitrary precision. TFormulaThread owns the engine
 * whose record both the formula and its colorings use; its Grid lends that engine to a driver, so
 * the driver must not outlive the thread. SetPixel has to come before each Run.
 */
#include "layers/tests/support/GridDriver.h"

#include <cmath>

#include "layers/Coloring.h"
#include "layers/Formula.h"
#include "values/HugeFloatMath.h"

namespace zt::testing {

TGridDriver::TGridDriver(TTestEngine& engine, TFloatPrecision precision, const TGridView& view, std::int32_t width,
                         std::int32_t height, std::int32_t maxIter)
    : FEngine(engine), FPrecision(precision), FView(view), FWidth(width), FHeight(height), FMaxIter(maxIter) {}

// Half a pixel is added to reach the centre: over -2.5 to 1 with 1920 columns, column 0 lies at
// -2.5 + 0.5 * 3.5 / 1920, about -2.49909.
long double TGridDriver::Re(std::int32_t x) const {
  return FView.ReMin + (x + 0.5L) * (FView.ReMax - FView.ReMin) / FWidth;
}

long double TGridDriver::Im(std::int32_t y) const {
  return FView.ImMax - (y + 0.5L) * (FView.ImMax - FView.ImMin) / FHeight;
}

void TGridDriver::SetPixel(std::int32_t x, std::int32_t y) {
  FEngine.SetPixel(x, y, FWidth, FHeight, FMaxIter);
  const long double re = Re(x), im = Im(y);
  // Each precision has its own record layout, so FPrecision must match the engine's record.
  switch (FPrecision) {
    case fpDouble: {
      PDoubleFractalVars record = FEngine.DoubleRecord();
      record->Pixel = {static_cast<double>(re), static_cast<double>(im)};
      record->Z = record->Saved_Z = {0, 0};
      break;
    }
    case fpExtended: {
      PExtendedFractalVars record = FEngine.ExtendedRecord();
      record->Pixel.R = re;
      record->Pixel.I = im;
      for (TExtendedComplex* value : {&record->Z, &record->Saved_Z}) {
        value->R = 0.0L;
        value->I = 0.0L;
      }
      break;
    }
    case fpHuge: {
      PHugeFractalVars record = FEngine.HugeRecord();
      record->PixelR->SetFloat(re);
      record->PixelI->SetFloat(im);
      // The numbers of this record are objects behind pointers, so they are set in place.
      for (THugeFloatMath* value : {record->ZR, record->ZI, record->Saved_ZR, record->Saved_ZI}) value->SetFloat(0);
      break;
    }
  }
}

// FDist is the size of a pixel in the plane: a height of 1000 and Exponent 20 give 2.5e-23.
THugeGridDriver::THugeGridDriver(TTestEngine& engine, const TDeepView& view, int decimals, std::int32_t width,
                                 std::int32_t height)
    : FEngine(engine),
      FView(view),
      FWidth(width),
      FHeight(height),
      FDist(2.5L / height * std::pow(10.0L, -view.Exponent)),
      FCenterR(std::make_unique<THugeFloatMath>(decimals)),
      FCenterI(std::make_unique<THugeFloatMath>(decimals)),
      FOffset(std::make_unique<THugeFloatMath>(decimals)) {
  FCenterR->SetText(view.CenterR);
  FCenterI->SetText(view.CenterI);
}

// Defined here, where THugeFloatMath is a complete type; the header only declares it, and the
// unique_ptr members need the full type to delete it.
THugeGridDriver::~THugeGridDriver() = default;

void THugeGridDriver::SetPixel(std::int32_t x, std::int32_t y) {
  FEngine.SetPixel(x, y, FWidth, FHeight, FView.MaxIter);
  PHugeFractalVars fv = FEngine.HugeRecord();
  fv->Common.PixelDist = FDist;
  fv->PixelR->Assign(*FCenterR);
  // Only the distance from the centre passes through long double, so the centre keeps its many
  // decimals. With 1920 columns, column 0 is -959.5 pixels away and column 960 is +0.5.
  FOffset->SetFloat((x + 0.5L - FWidth / 2.0L) * FDist);
  fv->PixelR->Add(*FOffset);
  fv->PixelI->Assign(*FCenterI);
  // The sign is reversed against the columns because row 0 is at the top, where the imaginary part
  // is largest.
  FOffset->SetFloat((FHeight / 2.0L - y - 0.5L) * FDist);
  fv->PixelI->Add(*FOffset);
  for (THugeFloatMath* value : {fv->ZR, fv->ZI, fv->Saved_ZR, fv->Saved_ZI}) value->SetFloat(0);
}

TFormulaThread::TFormulaThread(TFormula& formula) : FFormula(formula), FEngine(formula.FloatConfig()) {
  PCommonFractalVars fv = FEngine.Record();
  formula.InitializeData(fv);
  formula.Inside().InitializeData(fv);
  formula.Outside().InitializeData(fv);
}

TFormulaThread::~TFormulaThread() {
  PCommonFractalVars fv = FEngine.Record();
  // The engine finishes first, then the data is finalized in the reverse of the constructor's
  // order.
  FEngine.Finish();
  FFormula.Outside().FinalizeData(fv);
  FFormula.Inside().FinalizeData(fv);
  FFormula.FinalizeData(fv);
}

TGridDriver TFormulaThread::Grid(const TGridView& view, std::int32_t width, std::int32_t height,
                                 std::int32_t maxIter) {
  return TGridDriver(FEngine, FFormula.FloatConfig().Precision(), view, width, height, maxIter);
}

std::int32_t TFormulaThread::Run() {
  PCommonFractalVars fv = FEngine.Record();
  fv->PerIter = 0;
  FFormula.Run(fv);
  return fv->NumIter;
}

}  // namespace zt::testing
