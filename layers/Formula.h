#pragma once
// TFormula: a layer's fractal formula. A formula object bound to an entry of a formula file, which owns the one
// routine the calculation engine calls for every pixel: the entry's INIT, LOOP and BAILOUT joined with the loop
// code of the layer's inside and outside colorings into a single block of machine code. It also keeps the layer's
// iteration settings (maximum iterations, periodicity checking, the automatic increase of the maximum with the
// magnification), the location the entry declares, the symmetry it declares, the switch to another formula, and
// which built-in formula it stands for (a BUILTIN section, or LoadMandelbrot); a built-in, and a formula without
// INIT and LOOP code, run the native routines of the built-in manager instead of an assembled routine.
//
// Deep zooms: in arbitrary precision a built-in, or an entry whose PERTURBINIT and PERTURBLOOP read dz, is
// perturbed: most pixels run in double precision (extended from magnification 1e300 on) as differences from a
// few reference pixels calculated in full precision, whose orbits the calculating threads share through the
// formula's reference-point list. A pixel that no reference serves (a glitch, or a reference that escaped too
// early) becomes a new reference. The Mandelbrot built-in also skips its first iterations by series
// approximation.
//
// Owned by its layer, which also owns the two colorings and tells the formula to Assemble again whenever one of
// them rebuilt its loop code. Compiled and edited on the user-interface thread; InitializeData, Run and
// FinalizeData run on the calculation threads, each with its own per-pixel record, and read the formula without
// locking: it must not change while a calculation runs.

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compiler/RefPoints.h"
#include "layers/AbstractFormula.h"
#include "layers/Symmetry.h"
#include "values/AnimatedOrdinal.h"
#include "values/ValueHolders.h"

namespace zt {

class TBuiltInFormula;
class TInsideColoring;
class TOutsideColoring;

// The language of fractal formula files, built once.
TCompilerConfiguration& FormulaConfiguration();

// The location an entry declares in its DEFAULT section; the layer copies it into its mapping when the location
// is reset.
class TFormulaLocationSettings {
 public:
  TFormulaLocationSettings();
  TComplexValue& Center() { return FCenter; }
  TFloatValue& Magnification() { return FMagnification; }
  TFloatValue& Angle() { return FAngle; }
  TFloatValue& Stretch() { return FStretch; }
  TFloatValue& Skew() { return FSkew; }

 private:
  TComplexValue FCenter;
  TFloatValue FMagnification, FAngle, FStretch, FSkew;
};

// One assignment of the SWITCH section: the destination parameter of the formula switched to receives the source
// parameter of the formula switched from, or the pixel.
struct TFormulaSwitchNode {
  std::string Source;
  std::string Destination;
  bool Pixel = false;
};

// The assignments in the order a switch applies them: the first one added, then the others from the last added.
class TFormulaSwitchList {
 public:
  void Clear() { FNodes.clear(); }
  // An empty source stands for the pixel.
  void Add(const std::string& source, const std::string& destination);
  const std::vector<TFormulaSwitchNode>& Nodes() const { return FNodes; }

 private:
  std::vector<TFormulaSwitchNode> FNodes;
};

using TSetMethodEvent = std::function<void(TObject* sender, TMethod method)>;

class TFormula : public TAbstractFormula {
 public:
  // Empty, with the layer's colorings (not owned; they outlive the formula).
  TFormula(TAnimationContainer* container, TInsideColoring& inside, TOutsideColoring& outside);
  ~TFormula() override;

  // The built-in Mandelbrot without a file (previews): its caption and parameters, bailout 4.
  void LoadMandelbrot();

  // Rebuilds the per-pixel routine from the compiled sections and the colorings' loop code.
  void Assemble();
  // Takes over the layer's configuration and constants; in arbitrary precision the colorings' working precision
  // becomes double, or extended from magnification 1e300 on.
  void PrepareCalculation(const TFloatConfiguration& floatConfig, TFormulaConstants& constants) override;
  // Per calculation thread: the record's limits and the formula's instance data.
  void InitializeData(PCommonFractalVars fv);
  void FinalizeData(PCommonFractalVars fv);
  // One pixel with the record the engine filled.
  void Run(PCommonFractalVars fv);
  // Takes parameter values, inside one update, as the SWITCH section of Source (the formula switched from) says;
  // the pixel goes to its destination only with ApplyPixel.
  void Switch(TFormula& source, TComplexValue& pixel, bool applyPixel);

  // The index of the built-in formula the entry selects (or LoadMandelbrot did), -1 for none.
  std::int32_t BuiltIn() const { return FBuiltIn; }
  // The declared symmetry, resolved against the current values of the complex parameters.
  TSymmetry Symmetry();
  TSymmetry DeclaredSymmetry() const { return FSymmetry; }
  const std::string& SwitchTo() const { return FSwitchTo; }
  bool SwitchEnabled() const { return !FSwitchTo.empty(); }
  const TFormulaSwitchList& SwitchList() const { return FSwitchList; }
  // The entry's PERTURB setting (true unless it says false).
  bool IsPerturbEnabled() const { return FIsPerturbEnabled; }
  // Whether pixels are perturbed: in arbitrary precision, for a built-in or an entry that reads dz, unless the
  // entry or the configuration switched perturbation off.
  bool IsPerturbActive();
  // Whether the built-in skips iterations by series approximation (arbitrary precision, the configuration's
  // switch).
  bool IsSAActive();
  // The deep-zoom switches: the configuration's "EnablePerturbation" and "EnableSeriesApproximation" (on without
  // a configuration) where SetDeepZoomSwitches fixed none for this formula, as a calculation server does with
  // its client's.
  bool PerturbationAllowed() const;
  bool SeriesApproximationAllowed() const;
  void SetDeepZoomSwitches(std::optional<bool> perturbation, std::optional<bool> seriesApproximation);
  // The reference points the calculating threads share; cleared by PrepareCalculation.
  THugeMasterRefPointList& RefPoints() { return FRefPoints; }
  // The pixels perturbation retried with another reference since PrepareCalculation.
  std::int64_t GlitchCount() const { return FGlitchCount.load(std::memory_order_relaxed); }

  TOrdinalValue& AdjustMaxIter() { return FAdjustMaxIter; }
  TFormulaLocationSettings& DefaultSettings() { return FDefaultSettings; }
  TInsideColoring& Inside() const { return FInside; }
  TOutsideColoring& Outside() const { return FOutside; }
  TFloatValue& Magnification() { return FMagnification; }
  IOrdinalValue& MaxIter() const { return *FMaxIter; }
  IOrdinalValue& PerCheck() const { return *FPerCheck; }
  IOrdinalValue& PerturbPrecision() const { return *FPerturbPrecision; }
  // The working precision of the colorings (and of the formula's z for them) in arbitrary precision.
  TFloatConfiguration& PerturbFloatConfig() { return FPerturbFloatConfig; }
  // The per-pixel routine; empty for an empty formula.
  TExecutableCodeAssembler& Routine() const { return *FAssembler; }
  // The perturbation routine of an entry with PERTURBINIT and PERTURBLOOP (empty otherwise), linked by a back end
  // of its own in the perturbation precision.
  TExecutableCodeAssembler& PerturbRoutine() const { return *FPerturbAssembler; }
  TCompilerBackEnd& PerturbBackEnd() const { return *FPerturbBackEnd; }

  // Asks the layer to switch its drawing method when the entry names one.
  TSetMethodEvent OnSetMethod;

  void ValueChanged(IInterface* value) override;

 protected:
  void AfterLink() override;
  void AfterParse() override;
  void ExecuteSetting(const std::string& setting, TConstant& value) override;
  void ApplyParSettings(TParReader& reader) override;
  std::size_t GetDataSlot() const override { return offsetof(TCommonFractalVars, FormData); }
  void InitParSettings() override;
  void ReadDefaultSettings(TFormulaSettingReader& reader) override;
  void ReadParSetting(TParReader& reader, const std::string& name) override;
  void WriteParSettings(TParWriter& writer) override;

 private:
  // The BUILTIN section: the built-in's caption, and its parameters when the entry declares none.
  void ReadBuiltInSection();
  const TBuiltInFormula& BuiltInFormula() const;
  void ReadSwitchSection();
  void ReadSymmetry();
  // The second link, of PERTURBINIT, PERTURBLOOP and BAILOUT in the perturbation precision, when perturbation
  // is active for an entry; otherwise that back end is emptied.
  void LinkPerturbation();
  // The registers and stack the sections and the colorings' loop code need, and the colorings' code size.
  void CollectLoopNeeds(std::initializer_list<TRoutineAssembler*> sections, TUnifiedRegisterSet& registers,
                        std::int32_t& stackSize, std::int32_t& coloringSize);
  void AssemblePerturbation();
  // One pixel by perturbation against the shared reference points, or as a new reference point.
  void RunPerturbation(PCommonFractalVars fv);
  // The routine that calculates a pixel in the formula's own precision.
  void RunFullPrecision(PCommonFractalVars fv);
  // MaxIter from the base and the magnification, when the maximum follows the magnification.
  void AdjustToMagnification();
  void TakeBase();

  TOrdinalValue FAdjustMaxIter;
  std::unique_ptr<TExecutableCodeAssembler> FAssembler;
  TFloatValue FBaseMagn;
  std::int32_t FBaseMaxIter = 100;
  std::int32_t FBuiltIn = -1;
  TFormulaLocationSettings FDefaultSettings;
  TInsideColoring& FInside;
  TOutsideColoring& FOutside;
  bool FIsPerturbEnabled = true;
  std::optional<bool> FPerturbationSwitch;
  std::optional<bool> FSeriesApproximationSwitch;
  TFloatValue FMagnification;
  TInterfacePtr<IOrdinalValue> FMaxIter;
  TInterfacePtr<IOrdinalValue> FPerCheck;
  TInterfacePtr<IOrdinalValue> FPerturbPrecision;
  TFloatConfiguration FPerturbFloatConfig;
  std::unique_ptr<TLinkContext> FPerturbLinkContext;
  std::unique_ptr<TCompilerBackEnd> FPerturbBackEnd;
  std::unique_ptr<TExecutableCodeAssembler> FPerturbAssembler;
  TFormulaSwitchList FSwitchList;
  std::string FSwitchTo;
  TSymmetry FSymmetry = syNone;
  THugeMasterRefPointList FRefPoints;
  std::atomic<std::int64_t> FGlitchCount{0};
  // The automatic maximum sets MaxIter itself: no undo step of its own.
  bool FAdjusting = false;
  bool FParAdjustMaxIter = false;
  std::string FParMaxIter, FParPerCheck, FParPerturbPrecision;
};

}  // namespace zt
