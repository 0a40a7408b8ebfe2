#include "layers/Formula.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "compiler/CodeGeneratorClasses.h"
#include "compiler/StorageAllocator.h"
#include "formula/CompilerMessages.h"
#include "formula/language/Constants.h"
#include "formula/language/FormulaSettings.h"
#include "formula/parameters/ParReader.h"
#include "formula/parameters/ParWriter.h"
#include "foundation/AlignedMemory.h"
#include "foundation/settings/ConfigManager.h"
#include "foundation/TextConversion.h"
#include "foundation/UpdateBracket.h"
#include "layers/BuiltInFormula.h"
#include "layers/Coloring.h"
#include "platform/AsciiCase.h"
#include "values/HugeFloat.h"
#include "values/HugeProcessor.h"

namespace zt {

namespace {

constexpr std::int32_t kMaxIterLimit = 2147483647;
constexpr std::int32_t kDefaultMaxIter = 100;
constexpr std::int32_t kDefaultPerCheck = pcNormal;
// 100 more iterations per doubling of the magnification: 100 / ln 2.
constexpr long double kIterationsPerLogMagnification = 144.269504089L;
// From this magnification on the colorings of an arbitrary-precision layer work in extended precision.
constexpr long double kExtendedColoringMagnification = 1e300L;
// The glitch tolerances of perturbation, by perturbation precision.
constexpr std::array<double, 3> kPerturbMaxDiff{1e-5, 0.1, 100.0};

const char* const kPerCheckNames = "off,conservative,normal,rough";
const char* const kPerturbPrecisionNames = "precise,fast,veryfast";
// In the order of TMethod.
const char* const kMethodNames = "GUESSING,MULTIPASS,ONEPASS";
// In the order of TSymmetry, from syXAxis.
constexpr std::array<const char*, 12> kSymmetryNames = {
    "XAXIS", "XAXIS_NOPARM", "XAXIS_NOREAL", "XAXIS_NOIMAG", "YAXIS", "YAXIS_NOPARM",
    "XYAXIS", "XYAXIS_NOPARM", "ORIGIN", "ORIGIN_NOPARM", "PI", "PI_NOPARM"};

// What the perturbation and series-approximation sections read besides the pixel and the image's constants.
const TPredefinedSet kPerturbReadable{prePixel, prePi, preE, preMaxIter, preScreenMax, preWhiteSq, preWidth,
                                      preHeight, preX, preY, preCenter, preMagn, preAngle, preStretch, preSkew,
                                      preZ, preRandomRange, preCalculationPurpose};

TFormulaSection* AddCodeSection(TCompilerConfiguration& configuration, const char* identifier, TSectionType type,
                                TPredefinedSet readable, TPredefinedSet writeable) {
  auto section = std::make_unique<TFormulaSection>(identifier, type);
  section->RegisterPredefinedReadable(readable);
  section->RegisterPredefinedWriteable(writeable);
  return configuration.RegisterSection(std::move(section));
}

std::unique_ptr<TCompilerConfiguration> CreateFormulaConfiguration() {
  auto configuration = CreateBaseConfiguration();
  TFormulaSection* start = configuration->FirstSection();
  AddCodeSection(*configuration, "INIT", stCode, kPerPixelReadable, {preZ});
  // The iteration sections run inline, one after the other, in the loop: z may stay in registers between them.
  for (const char* identifier : {"LOOP", "BAILOUT"}) {
    AddCodeSection(*configuration, identifier, identifier[0] == 'L' ? stCode : stBoolExpr, kPerPixelReadable, {preZ})
        ->SetKeepsZInRegisters(true);
  }
  TPredefinedSet perturbReadable = kPerturbReadable;
  perturbReadable.Include(preDZ);
  perturbReadable.Include(preDPixel);
  for (const char* identifier : {"PERTURBINIT", "PERTURBLOOP"}) {
    AddCodeSection(*configuration, identifier, stCode, perturbReadable, {preDZ})->SetIsZIndirect(true);
  }
  TPredefinedSet seriesReadable = kPerturbReadable;
  for (TPredefined term : {preSA1, preSA2, preSA3}) seriesReadable.Include(term);
  TFormulaSection* seriesLoop = nullptr;
  for (const char* identifier : {"SAINIT", "SALOOP"}) {
    seriesLoop = AddCodeSection(*configuration, identifier, stCode, seriesReadable, {preSA1, preSA2, preSA3});
    seriesLoop->SetIsZIndirect(true);
  }
  auto defaults = CreateDefaultSection();
  defaults->RegisterExpressionSetting("PERTURB", tyBool);
  TFormulaSection* defaultSection = configuration->RegisterSection(std::move(defaults), seriesLoop);
  auto switchSection = std::make_unique<TFormulaSection>("SWITCH", stSettings);
  switchSection->RegisterStringSetting("TYPE");
  TFormulaSection* switchTo = configuration->RegisterSection(std::move(switchSection), seriesLoop);
  // DEFAULT and SWITCH in either order.
  defaultSection->Link(switchTo);
  switchTo->Link(defaultSection);
  TFormulaSection* builtIn =
      configuration->RegisterSection(std::make_unique<TFormulaSection>("BUILTIN", stSettings), start);
  builtIn->Link(defaultSection);
  builtIn->Link(switchTo);
  configuration->RegisterFirstLabel("INIT");
  configuration->RegisterFirstLabel("GLOBAL");
  configuration->RegisterFirstLabel("BUILTIN");
  configuration->SetOmittedLabel("INIT");
  configuration->SetColonLabel("LOOP");
  configuration->SetLegacyLabel("BAILOUT");
  configuration->RegisterPredefinedVariable("Z", preZ);
  return configuration;
}

std::int32_t SizeOf(const TRoutineAssembler* routine) { return routine ? routine->RoutineSize() : 0; }

// The configuration's switches of deep zooms (on without a configuration).
bool PerturbationEnabled() { return !ConfigManager() || ConfigManager()->Fractal().EnablePerturbation(); }
bool SeriesApproximationEnabled() {
  return !ConfigManager() || ConfigManager()->Fractal().EnableSeriesApproximation();
}

// Part - Reference, computed with the record's processor.
long double Difference(THugeProcessor& processor, const THugeFloatBase& part, const THugeFloatBase& reference) {
  processor.LoadMem(&part);
  processor.StkMemSubtract(0, reference);
  const long double difference = processor.GetFloat();
  processor.Pop();
  return difference;
}

// DPixel := the record's pixel - the reference's, in the perturbation precision.
void SetPixelDifference(PHugeFractalVars fv, const THugeRefPoint& point, TFloatPrecision precision) {
  THugeProcessor& processor = *fv->Common.Processor;
  const long double re = Difference(processor, *fv->PixelR, *point.PixelR);
  const long double im = Difference(processor, *fv->PixelI, *point.PixelI);
  if (precision == fpDouble) {
    reinterpret_cast<PDoubleFractalVars>(fv)->DPixel = {static_cast<double>(re), static_cast<double>(im)};
  } else {
    reinterpret_cast<PExtendedFractalVars>(fv)->DPixel.R = re;
    reinterpret_cast<PExtendedFractalVars>(fv)->DPixel.I = im;
  }
}

// A parameter (or, with Functions, a function) by its name in any case: the language ignores case, and the
// settings parser hands setting names on in upper case.
TParam* FormulaFindParam(TParamList& list, const std::string& name, bool functions) {
  for (TParamCategory category : {pcParameter, pcFunction}) {
    if (category == pcFunction && !functions) break;
    for (int i = 0; i < list.Count(); ++i) {
      TParam& param = list.GetParam(i);
      if (param.Info().Category() == category && SameTextAscii(param.Info().Name(), name)) return &param;
    }
  }
  return nullptr;
}

}  // namespace

TCompilerConfiguration& FormulaConfiguration() {
  static const std::unique_ptr<TCompilerConfiguration> configuration = CreateFormulaConfiguration();
  return *configuration;
}

TFormulaLocationSettings::TFormulaLocationSettings() {
  FMagnification.SetValue("1");
  FStretch.SetValue("1");
}

void TFormulaSwitchList::Add(const std::string& source, const std::string& destination) {
  TFormulaSwitchNode node{source, destination, source.empty()};
  // Every later assignment goes directly after the first.
  FNodes.insert(FNodes.empty() ? FNodes.end() : FNodes.begin() + 1, std::move(node));
}

// ---- TFormula ----

TFormula::TFormula(TAnimationContainer* container, TInsideColoring& inside, TOutsideColoring& outside)
    : TAbstractFormula(container, FormulaConfiguration(), TFileTypeId::fiFormula),
      FAdjustMaxIter(0, 1, 0),
      FAssembler(CreateAssembler()),
      FInside(inside),
      FOutside(outside),
      FPerturbLinkContext(std::make_unique<TLinkContext>(FPerturbFloatConfig, Constants(), cftNone)),
      FPerturbBackEnd(std::make_unique<TCompilerBackEnd>(*FPerturbLinkContext, this)),
      FPerturbAssembler(ExecutableCodeAssemblerClass().CreateRewritable(FPerturbFloatConfig)) {
  FMaxIter = CreateAnimatedOrdinal(this, kDefaultMaxIter, 1, kMaxIterLimit);
  FPerCheck = CreateAnimatedOrdinalFromText(this, kDefaultPerCheck, kPerCheckNames);
  FPerturbPrecision = CreateAnimatedOrdinalFromText(this, 0, kPerturbPrecisionNames);
  FMagnification.SetValue("1");
  FBaseMagn.SetValue("1");
  FAdjustMaxIter.SetOnChange([this](TObject*) {
    TakeBase();
    RequestChange();
  });
  FMagnification.SetOnChange([this](TObject*) {
    if (FAdjustMaxIter.Value() == 1) AdjustToMagnification();
  });
  FPerturbFloatConfig.SetOnChange([this](TObject*) { RequestRelink({}); });
  LoadDefault();
}

TFormula::~TFormula() = default;

void TFormula::LoadMandelbrot() {
  LoadDefault();
  // Calculations may run the code that reads the parameters replaced here.
  ReplaceForRelink([&] {
    SetNone(false);
    FBuiltIn = kBuiltInMandelbrot;
    const TBuiltInFormula& builtIn = BuiltInFormula();
    SetOriginalCaption(builtIn.Caption());
    Params().Clear();
    Params().AddParams(builtIn.Params());
    SetDataSize(builtIn.DataSize());
    static_cast<TFloatParam*>(FormulaFindParam(Params(), "bailout", false))->Value().SetValue("4");
  });
}

const TBuiltInFormula& TFormula::BuiltInFormula() const { return BuiltInManager().GetFormula(FBuiltIn); }

// ---- compiling ----

void TFormula::AfterParse() {
  ReadBuiltInSection();
  TAbstractFormula::AfterParse();
  ReadSwitchSection();
  ReadSymmetry();
}

void TFormula::ReadBuiltInSection() {
  // An entry whose BUILTIN section does not read is no built-in either.
  FBuiltIn = -1;
  TFormulaSettingReader reader(FrontEnd()->GetSectionSettings("BUILTIN"));
  FBuiltIn = reader.ReadInteger("TYPE", 0, 1, BuiltInManager().Count()) - 1;
  reader.VerifyProcessed();
  if (FBuiltIn < 0) return;
  // TITLE, read with the DEFAULT settings next, replaces the caption again.
  SetOriginalCaption(BuiltInFormula().Caption());
  // The declarations are shared, not copied; a front end shared with another compiler has them already.
  TParamInfoList& params = FrontEnd()->GetParams();
  if (params.Count() == 0) params.CopyInheritedParams(BuiltInFormula().Params());
}

void TFormula::ReadDefaultSettings(TFormulaSettingReader& reader) {
  TAbstractFormula::ReadDefaultSettings(reader);
  reader.ReadComplex("CENTER", "0", "0", FDefaultSettings.Center());
  reader.ReadFloat("MAGN", "1", FDefaultSettings.Magnification());
  reader.ReadFloat("ANGLE", "0", FDefaultSettings.Angle());
  reader.ReadFloat("STRETCH", "1", FDefaultSettings.Stretch());
  reader.ReadFloat("SKEW", "0", FDefaultSettings.Skew());
  const std::int32_t maxIter = reader.ReadInteger("MAXITER", FMaxIter->Value(), 1, kMaxIterLimit);
  const std::int32_t perCheck = reader.ReadInteger("PERIODICITY", FPerCheck->Value(), pcNone, pcRough);
  const std::int32_t method = reader.ReadIdentifierAsEnum("METHOD", kMethodNames, -1);
  if (!KeepingParams()) {
    // The compile recalculates anyway: these are no edits of their own.
    WithTemporaryValue(FAdjusting, true, [&] {
      FMaxIter->SetValue(maxIter);
      FPerCheck->SetValue(perCheck);
    });
    if (method >= 0 && OnSetMethod) OnSetMethod(this, static_cast<TMethod>(method));
    FBaseMaxIter = FMaxIter->Value();
    FBaseMagn.SetValue(FDefaultSettings.Magnification().Value());
  }
  // The PERTURB expression, evaluated by the link that follows, may clear it.
  FIsPerturbEnabled = true;
}

void TFormula::ReadSwitchSection() {
  FSwitchTo.clear();
  FSwitchList.Clear();
  TFormulaSettingList* settings = FrontEnd()->GetSectionSettings("SWITCH");
  if (!settings) return;
  for (int i = 0; i < settings->Count(); ++i) {
    const TFormulaSetting& setting = settings->Setting(i);
    std::string destination = setting.Identifier();
    if (!destination.empty() && destination[0] == '@') destination.erase(0, 1);
    switch (setting.Specifier()) {
      case fssString:
        if (!SameTextAscii(setting.Identifier(), "TYPE")) setting.RaiseErrorAtName(TCompileError::ceInvalidSetting);
        FSwitchTo = setting.Value();
        break;
      case fssIdentifier:
      case fssParameter:
        FSwitchList.Add(setting.Value(), destination);
        break;
      case fssPredefined:
        if (setting.Predefined() != prePixel) setting.RaiseError(TCompileError::ceInvalidPredefined);
        FSwitchList.Add({}, destination);
        break;
      default: setting.RaiseError(TCompileError::ceInvalidSetting);
    }
  }
}

void TFormula::ReadSymmetry() {
  FSymmetry = syNone;
  const std::string option = RawOption();
  for (std::size_t i = 0; i < kSymmetryNames.size(); ++i) {
    if (SameTextAscii(option, kSymmetryNames[i])) FSymmetry = static_cast<TSymmetry>(i + 1);
  }
}

void TFormula::ExecuteSetting(const std::string& setting, TConstant& value) {
  TAbstractFormula::ExecuteSetting(setting, value);
  if (setting == "PERTURB") {
    if (auto* flag = dynamic_cast<TBoolConstant*>(&value)) FIsPerturbEnabled = flag->Value();
  }
}

void TFormula::AfterLink() {
  TAbstractFormula::AfterLink();
  LinkPerturbation();
  Assemble();
  if (FBuiltIn >= 0) SetDataSize(BuiltInFormula().DataSize());
}

void TFormula::LinkPerturbation() {
  if (FBuiltIn < 0 && !ContainsErrors() && IsPerturbActive()) {
    // An entry whose perturbation sections do not link is calculated in full precision.
    try {
      FPerturbBackEnd->Link(FrontEnd(), &Params(), nullptr, {});
      return;
    } catch (const ECompileError&) {
    } catch (const EConvertError&) {
    }
  }
  FPerturbBackEnd->Link(nullptr, nullptr, nullptr, {});
}

// ---- the per-pixel routine ----

void TFormula::CollectLoopNeeds(std::initializer_list<TRoutineAssembler*> sections, TUnifiedRegisterSet& registers,
                                std::int32_t& stackSize, std::int32_t& coloringSize) {
  FInside.AdjustLoopRoutineData(registers, stackSize, coloringSize);
  FOutside.AdjustLoopRoutineData(registers, stackSize, coloringSize);
  for (TRoutineAssembler* section : sections) {
    if (!section) continue;
    registers |= section->NonVolatileRegs();
    stackSize = std::max(stackSize, section->StackSize());
  }
}

void TFormula::Assemble() {
  TExecutableCodeAssembler& a = *FAssembler;
  a.Reset();
  TRoutineAssembler* init = CompiledCode("INIT");
  TRoutineAssembler* loop = CompiledCode("LOOP");
  TRoutineAssembler* bailout = CompiledCode("BAILOUT");
  if (FBuiltIn >= 0 || (!init && !loop)) {
    // Run takes a native routine; no code of an earlier entry stays callable.
    a.FinishRoutine();
    return;
  }
  const bool huge = FloatConfig().Precision() == fpHuge;
  // A reference pixel stores z after INIT and after each LOOP as its orbit.
  const bool perturb = IsPerturbActive();
  const TFloatPrecision zPrecision = FPerturbFloatConfig.Precision();
  TUnifiedRegisterSet registers;
  std::int32_t stackSize = 0;
  std::int32_t coloringSize = 0;
  CollectLoopNeeds({init, loop, bailout}, registers, stackSize, coloringSize);
  const bool colorings = coloringSize > 0;
  if (colorings && huge) coloringSize += a.GetStoreZCodeSize();
  // z travels in registers through the loop when the iteration sections keep it there; the colorings' code,
  // compiled without that contract, leaves it in the record only, from where it is loaded again.
  a.SetKeepsZInRegisters((loop || bailout) && (!loop || loop->KeepsZInRegisters()) &&
                         (!bailout || bailout->KeepsZInRegisters()));
  if (colorings) coloringSize += a.GetDropZCodeSize() + a.GetLoadZCodeSize();
  const std::int32_t loadDataSize = ExecutableCodeAssemblerClass().GetLoadDataCodeSize();
  const std::int32_t loopSize = coloringSize + (colorings ? loadDataSize : 0) + SizeOf(loop) + SizeOf(bailout) +
                                (perturb ? a.GetPerturbSaveCodeSize() : 0);
  const auto formData = static_cast<std::int32_t>(offsetof(TCommonFractalVars, FormData));

  a.AddStartCode(registers, stackSize);
  a.AddLoadDataCode(formData);
  a.AddRoutine(init);
  if (perturb) a.AddPerturbSaveCode(zPrecision);
  if (huge) a.AddStoreZCode(zPrecision);
  a.AddStartFormulaCode();
  a.AddLoadZCode();
  // The loop top: the colorings' code changed the data register.
  if (colorings) a.AddLoadDataCode(formData);
  a.AddRoutine(loop);
  if (perturb) a.AddPerturbSaveCode(zPrecision);
  a.AddBailoutCode(bailout, coloringSize);
  if (colorings && huge) a.AddStoreZCode(zPrecision);
  if (colorings) a.AddDropZCode();
  FInside.AssembleLoopRoutine(a);
  FOutside.AssembleLoopRoutine(a);
  if (colorings) a.AddLoadZCode();
  a.AddLoopCode(loopSize);
  // Both ways out of the loop arrive here.
  if (huge) a.AddStoreZCode(zPrecision);
  a.AddDropZCode();
  a.AddEndFormulaCode();
  a.AddEndCode();
  a.AddReturn();
  a.FinishRoutine();
  AssemblePerturbation();
}

// Each round holds PERTURBLOOP twice, for dz and for its shadow, with the swap code between; the iteration code
// then tests for a glitch, moves on along the orbit and stores z = Z + dz for BAILOUT and the colorings.
void TFormula::AssemblePerturbation() {
  TExecutableCodeAssembler& a = *FPerturbAssembler;
  a.Reset();
  TCompilerBackEnd& backEnd = *FPerturbBackEnd;
  auto code = [&backEnd](const char* section) {
    TRoutineAssembler* routine = backEnd.GetCompiledSection(section);
    return routine && routine->RoutineSize() > 0 ? routine : nullptr;
  };
  TRoutineAssembler* init = code("PERTURBINIT");
  TRoutineAssembler* loop = code("PERTURBLOOP");
  TRoutineAssembler* bailout = code("BAILOUT");
  if (!loop || FBuiltIn >= 0 || !IsPerturbActive()) {
    a.FinishRoutine();
    return;
  }
  TUnifiedRegisterSet registers;
  std::int32_t stackSize = 0;
  std::int32_t coloringSize = 0;
  CollectLoopNeeds({init, loop, bailout}, registers, stackSize, coloringSize);
  const bool colorings = coloringSize > 0;
  // BAILOUT may take z from registers; the iteration code leaves it in the record. On the x87 stack z lies there
  // for BAILOUT only (PERTURBLOOP, compiled without the contract, comes next): it is loaded before and given up
  // after it, and the rest of the loop is framed as without the contract.
  const bool zInRegisters = bailout && bailout->KeepsZInRegisters();
  a.SetKeepsZInRegisters(zInRegisters);
  const std::int32_t loadZ = a.GetLoadZCodeSize(), dropZ = a.GetDropZCodeSize();
  const bool zOnX87 = dropZ > 0;
  if (zOnX87) a.SetKeepsZInRegisters(false);
  const std::int32_t bailoutColoringSize = loadZ + SizeOf(bailout) + dropZ + coloringSize;
  const std::int32_t loopSize = (colorings ? ExecutableCodeAssemblerClass().GetLoadDataCodeSize() : 0) +
                                2 * SizeOf(loop) + a.GetPerturbLoopCodeSize() + bailoutColoringSize;
  const auto perturbData = static_cast<std::int32_t>(offsetof(TCommonFractalVars, FormPerturbData));

  a.AddStartCode(registers, stackSize);
  a.AddLoadDataCode(perturbData);
  a.AddRoutine(init);
  a.AddPerturbInitCode();
  a.AddStartFormulaCode();
  if (colorings) a.AddLoadDataCode(perturbData);
  a.AddRoutine(loop);
  a.AddPerturbSwapCode();
  a.AddRoutine(loop);
  a.AddPerturbIterationCode(bailoutColoringSize);
  a.SetKeepsZInRegisters(zInRegisters);
  a.AddLoadZCode();
  if (zOnX87) a.SetKeepsZInRegisters(false);
  a.AddBailoutCode(bailout, dropZ + coloringSize);
  if (zOnX87) {
    a.SetKeepsZInRegisters(true);
    a.AddDropZCode();
    a.SetKeepsZInRegisters(false);
  }
  FInside.AssembleLoopRoutine(a);
  FOutside.AssembleLoopRoutine(a);
  a.AddLoopCode(loopSize);
  a.AddEndFormulaCode();
  a.AddEndCode();
  a.AddReturn();
  a.FinishRoutine();
}

void TFormula::PrepareCalculation(const TFloatConfiguration& floatConfig, TFormulaConstants& constants) {
  {
    TUpdateBracket bracket(*this);
    TAbstractFormula::PrepareCalculation(floatConfig, constants);
    if (floatConfig.Precision() == fpHuge) {
      FPerturbFloatConfig.SetCode(floatConfig.Code());
      FPerturbFloatConfig.SetPrecision(constants.Magnification().Float() < kExtendedColoringMagnification
                                           ? fpDouble
                                           : fpExtended);
    } else {
      FPerturbFloatConfig.Assign(floatConfig);
    }
  }
  // Orbits of another view, maximum or precision serve no pixel of this calculation.
  FRefPoints.Clear();
  FRefPoints.Initialize(FMaxIter->Value(), FPerturbFloatConfig);
  FGlitchCount.store(0, std::memory_order_relaxed);
}

bool TFormula::IsPerturbActive() {
  if (FloatConfig().Precision() != fpHuge || !FIsPerturbEnabled || !PerturbationAllowed()) return false;
  return FBuiltIn >= 0 || (!None() && FrontEnd()->IsPredefinedUsed(preDZ));
}

bool TFormula::IsSAActive() {
  return FloatConfig().Precision() == fpHuge && SeriesApproximationAllowed() && FBuiltIn >= 0;
}

bool TFormula::PerturbationAllowed() const { return FPerturbationSwitch.value_or(PerturbationEnabled()); }

bool TFormula::SeriesApproximationAllowed() const {
  return FSeriesApproximationSwitch.value_or(SeriesApproximationEnabled());
}

void TFormula::SetDeepZoomSwitches(std::optional<bool> perturbation, std::optional<bool> seriesApproximation) {
  FPerturbationSwitch = perturbation;
  FSeriesApproximationSwitch = seriesApproximation;
}

void TFormula::InitializeData(PCommonFractalVars fv) {
  fv->MaxIter = FMaxIter->Value();
  fv->PerCheck = static_cast<TPerCheck>(FPerCheck->Value());
  fv->FormData = AllocData(static_cast<std::uint64_t>(DataSize()));
  fv->PerturbMaxDiff = kPerturbMaxDiff.at(static_cast<std::size_t>(FPerturbPrecision->Value()));
  fv->PerturbPrecision = FPerturbFloatConfig.Precision();
  if (FloatConfig().Precision() == fpHuge) reinterpret_cast<PHugeFractalVars>(fv)->RefPoints->SetMaster(&FRefPoints);
  if (FBuiltIn >= 0) {
    BuiltInFormula().Initialize(fv->FormData, FloatConfig(), Params());
    return;
  }
  // Periodicity checking compares z: useless for a formula that never reads it.
  if (None() || !FrontEnd()->IsPredefinedUsed(preZ)) fv->PerCheck = pcNone;
  if (DataSize() > 0) BackEnd().InstanceAllocator().InitializeData(fv->FormData, nullptr);
  if (FPerturbAssembler->RoutineSize() > 0) {
    TStorageAllocator& allocator = FPerturbBackEnd->InstanceAllocator();
    fv->FormPerturbData = AllocData(static_cast<std::uint64_t>(allocator.TotalSize()));
    allocator.InitializeData(fv->FormPerturbData, nullptr);
  }
}

void TFormula::FinalizeData(PCommonFractalVars fv) {
  if (FloatConfig().Precision() == fpHuge) {
    // The thread lets go of the point it held.
    auto* huge = reinterpret_cast<PHugeFractalVars>(fv);
    if (huge->RefPoints->Master()) huge->RefPoints->Clear();
    huge->SAInfo = nullptr;
    fv->PerturbOrbitEntry = nullptr;
  }
  if (fv->FormPerturbData) {
    FPerturbBackEnd->InstanceAllocator().FinalizeData(fv->FormPerturbData);
    FreeData(fv->FormPerturbData);
    fv->FormPerturbData = nullptr;
  }
  if (!fv->FormData) return;
  if (FBuiltIn >= 0) {
    BuiltInFormula().Finalize(fv->FormData, FloatConfig());
  } else if (DataSize() > 0) {
    BackEnd().InstanceAllocator().FinalizeData(fv->FormData);
  }
  FreeData(fv->FormData);
  fv->FormData = nullptr;
}

void TFormula::Run(PCommonFractalVars fv) {
  const TFloatPrecision precision = FloatConfig().Precision();
  if (precision == fpHuge) {
    // The colorings work in double or extended precision and read the pixel there.
    auto* huge = reinterpret_cast<PHugeFractalVars>(fv);
    const long double re = huge->PixelR->GetFloat(), im = huge->PixelI->GetFloat();
    if (FPerturbFloatConfig.Precision() == fpDouble) {
      reinterpret_cast<PDoubleFractalVars>(fv)->Pixel = {static_cast<double>(re), static_cast<double>(im)};
    } else {
      reinterpret_cast<PExtendedFractalVars>(fv)->Pixel.R = re;
      reinterpret_cast<PExtendedFractalVars>(fv)->Pixel.I = im;
    }
  }
  if (precision == fpHuge && IsPerturbActive() && (FBuiltIn >= 0 || FPerturbAssembler->RoutineSize() > 0)) {
    RunPerturbation(fv);
  } else {
    RunFullPrecision(fv);
  }
}

void TFormula::RunFullPrecision(PCommonFractalVars fv) {
  const TFloatPrecision precision = FloatConfig().Precision();
  if (FBuiltIn >= 0) {
    BuiltInFormula().Run(fv, precision);
  } else if (FAssembler->RoutineSize() > 0) {
    FAssembler->Call(fv);
  } else {
    BuiltInManager().RunDefault(fv, precision);
  }
}

void TFormula::RunPerturbation(PCommonFractalVars fv) {
  auto* huge = reinterpret_cast<PHugeFractalVars>(fv);
  THugeRefPointList& points = *huge->RefPoints;
  const TFloatPrecision precision = FPerturbFloatConfig.Precision();
  fv->PerIter = 0;
  const std::int32_t maxIter = fv->MaxIter;
  // The iterations of the best reference tried so far: one that escaped no later cannot finish the pixel.
  std::int32_t reached = 0;
  for (PHugeRefPoint point = points.GetCurRefPoint(); point; point = points.GetNextRefPoint()) {
    if (point->NumIter <= reached) continue;
    fv->MaxIter = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{point->NumIter} + 1, maxIter));
    fv->PerturbValid = true;
    fv->PerturbOrbitEntry = point->Orbit;
    huge->SAInfo = &point->SAInfo;
    SetPixelDifference(huge, *point, precision);
    if (FBuiltIn >= 0) {
      BuiltInFormula().RunPerturbation(fv, precision);
    } else {
      FPerturbAssembler->Call(fv);
    }
    fv->MaxIter = maxIter;
    if (!fv->PerturbValid) {
      FGlitchCount.fetch_add(1, std::memory_order_relaxed);
    } else if (fv->NumIter <= point->NumIter) {
      fv->PerturbOrbitEntry = nullptr;
      huge->SAInfo = nullptr;
      return;
    } else {
      reached = point->NumIter;
    }
  }
  // No reference serves the pixel: it becomes one, calculated in full precision.
  std::unique_ptr<THugeRefPoint> point = points.CreateRefPoint(huge);
  fv->PerturbOrbitEntry = point->Orbit;
  huge->SAInfo = IsSAActive() ? &point->SAInfo : nullptr;
  RunFullPrecision(fv);
  fv->PerturbOrbitEntry = nullptr;
  huge->SAInfo = nullptr;
  point->NumIter = fv->NumIter;
  // An orbit cut short by the end of the calculation is no reference.
  if (!std::atomic_ref<bool>(fv->Terminated).load(std::memory_order_relaxed)) points.AddRefPoint(std::move(point));
}

// ---- symmetry and switching ----

TSymmetry TFormula::Symmetry() {
  bool realZero = true, imagZero = true;
  for (int i = 0; i < Params().Count(); ++i) {
    TParam& param = Params().GetParam(i);
    if (param.Specifier() != tyComplex) continue;
    IComplexValue& value = static_cast<TComplexParam&>(param).Value();
    realZero = realZero && value.RealFloat() == 0;
    imagZero = imagZero && value.ImagFloat() == 0;
  }
  const bool bothZero = realZero && imagZero;
  switch (FSymmetry) {
    case syXAxisNoParm: return bothZero ? syXAxis : syNone;
    case syXAxisNoReal: return realZero ? syXAxis : syNone;
    case syXAxisNoImag: return imagZero ? syXAxis : syNone;
    case syYAxisNoParm: return bothZero ? syYAxis : syNone;
    case syXYAxisNoParm: return bothZero ? syXYAxis : syNone;
    case syOriginNoParm: return bothZero ? syOrigin : syNone;
    case syPiNoParm: return bothZero ? syPi : syNone;
    default: return FSymmetry;
  }
}

void TFormula::Switch(TFormula& source, TComplexValue& pixel, bool applyPixel) {
  TUpdateBracket bracket(*this);
  for (const TFormulaSwitchNode& node : source.FSwitchList.Nodes()) {
    TParam* destination = FormulaFindParam(Params(), node.Destination, !node.Pixel);
    if (!destination) continue;
    if (node.Pixel) {
      if (applyPixel && destination->Specifier() == tyComplex) {
        static_cast<TComplexParam*>(destination)->Value().SetValue(pixel.RealValue(), pixel.ImagValue());
      }
    } else if (TParam* from = FormulaFindParam(source.Params(), node.Source, true)) {
      destination->AssignValue(*from, {}, nullptr);
    }
  }
}

// ---- maximum iterations ----

void TFormula::TakeBase() {
  FBaseMaxIter = FMaxIter->Value();
  FBaseMagn.SetValue(FMagnification.Value());
}

void TFormula::AdjustToMagnification() {
  // Computed in 64 bits and held at the largest maximum: a deep zoom far beyond the base must not wrap.
  const long double term = kIterationsPerLogMagnification * std::log(FMagnification.Float() / FBaseMagn.Float());
  std::int64_t added = 0;
  if (term >= kMaxIterLimit) {
    added = kMaxIterLimit;
  } else if (term > 0) {
    added = static_cast<std::int64_t>(std::nearbyint(term));
  }
  const std::int64_t maxIter = std::min<std::int64_t>(std::int64_t{FBaseMaxIter} + added, kMaxIterLimit);
  WithTemporaryValue(FAdjusting, true, [&] { FMaxIter->SetValue(static_cast<std::int32_t>(maxIter)); });
  RequestRecalculate({});
}

void TFormula::ValueChanged(IInterface* value) {
  if (value == static_cast<IInterface*>(FMaxIter.get())) {
    TakeBase();
    if (!FAdjusting) RequestRecalculate("Maximum Iterations");
  } else if (value == static_cast<IInterface*>(FPerCheck.get())) {
    if (!FAdjusting) RequestRecalculate("Periodicity Checking");
  } else if (value == static_cast<IInterface*>(FPerturbPrecision.get())) {
    RequestRecalculate("Perturbation Precision");
  }
}

// ---- the "formula" section ----

void TFormula::InitParSettings() {
  FParMaxIter = std::to_string(kDefaultMaxIter);
  FParPerCheck = std::to_string(kDefaultPerCheck);
  FParAdjustMaxIter = false;
  FParPerturbPrecision = std::to_string(0);
}

void TFormula::ReadParSetting(TParReader& reader, const std::string& name) {
  if (name == "maxiter") {
    FParMaxIter = reader.ReadString();
  } else if (name == "percheck") {
    FParPerCheck = reader.ReadString();
  } else if (name == "adjust") {
    FParAdjustMaxIter = reader.ReadBool();
  } else if (name == "perturbprecision") {
    FParPerturbPrecision = reader.ReadString();
  }
}

void TFormula::ApplyParSettings(TParReader& reader) {
  // The value would drop a maximum below 1 without a word and keep the one it had: such a text is refused.
  reader.CheckOrdinalText(*FMaxIter, FParMaxIter);
  const std::pair<IInterface*, const std::string*> settings[] = {
      {FMaxIter.get(), &FParMaxIter}, {FPerCheck.get(), &FParPerCheck}, {FPerturbPrecision.get(), &FParPerturbPrecision}};
  for (const auto& [value, text] : settings) {
    if (!reader.AssignParValue(*value, *text)) throw EInvalidParFile(reader.Position());
  }
  FAdjustMaxIter.SetValue(FParAdjustMaxIter ? 1 : 0);
}

void TFormula::WriteParSettings(TParWriter& writer) {
  writer.WriteOrdinal("maxiter", *FMaxIter);
  writer.WriteOrdinal("percheck", *FPerCheck, kDefaultPerCheck);
  if (FAdjustMaxIter.Value() == 1) writer.WriteBool("adjust", true);
  writer.WriteOrdinal("perturbprecision", *FPerturbPrecision, 0);
}

}  // namespace zt
