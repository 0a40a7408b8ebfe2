/*
 * Builds previews on a background thread and lets other threads draw them. A caller stores a
 * request, which marks the state invalid and wakes Execute; TakeRequest then sends a
 * TPreviewVisitor to the request's file type. The visitor takes a bitmap from the cache or builds
 * a fractal, hands it over through SetFractal and sets the state to calculating. Execute then
 * polls CheckFinished, which saves the finished picture under the key noted at the cache miss.
 * FSection guards the request, state and pictures, FWakeLock the wake-up signal, and
 * FUpdateSection the update handler.
 */
#include "document/PreviewThread.h"

#include <chrono>
#include <cmath>

#include "document/Fractal.h"
#include "document/PreviewCache.h"
#include "formula/language/ClassReferences.h"
#include "formula/entries/EntryError.h"
#include "formula/parameters/Params.h"
#include "formula/parameters/ParReader.h"
#include "foundation/AbortException.h"
#include "foundation/settings/ConfigManager.h"
#include "foundation/threads/ReportException.h"
#include "foundation/UpdateBracket.h"
#include "layers/CollectionParReader.h"
#include "layers/Coloring.h"
#include "layers/Formula.h"
#include "layers/Gradient.h"
#include "layers/Mapping.h"
#include "layers/Transform.h"

namespace zt {
namespace {

constexpr const char* kContextEntry = "Default";
constexpr std::int32_t kSecondNodePosition = 200;
const TRGBAColor kBlocksColor{190, 104, 104, 255};
const TRGBAColor kWhite{255, 255, 255, 255};
const TRGBAColor kSilver{192, 192, 192, 255};

// The display thread reads the colour tables while it merges: gradients change only while it rests.
class TSuspendedDisplay {
 public:
  explicit TSuspendedDisplay(TFractal& fractal) : FDisplay(fractal.UpdateManager()) { FDisplay.SuspendUpdate(); }
  // Runs on every way out of the scope, exceptions included. The fractal must still exist then, so
  // a scope with this guard has to end before the fractal is dropped.
  ~TSuspendedDisplay() { FDisplay.ResumeUpdate(); }
  TSuspendedDisplay(const TSuspendedDisplay&) = delete;
  TSuspendedDisplay& operator=(const TSuspendedDisplay&) = delete;

 private:
  TUpdateManager& FDisplay;
};

// Replaces the colours by two nodes, the given one at position 0 and white at the second position.
void SetTwoNodes(TGradient& gradient, TRGBAColor first) {
  TGradientColorItems& colors = gradient.Color();
  colors.Clear();
  colors.GetItem(colors.Insert(0)).Color().SetValue(first);
  colors.GetItem(colors.Insert(kSecondNodePosition)).Color().SetValue(kWhite);
}

}  // namespace

// ---- TPreviewContext ----

TPreviewContext::TPreviewContext(TLayer& layer, const TFileType* formulaType)
    : FAspectRatio(static_cast<double>(layer.Image().Width()) / std::max(layer.Image().Height(), 1)),
      FFormulaType(formulaType),
      FLayerParText(layer.SaveCurrentFrameToParText(kContextEntry)),
      FTransformIndex(layer.Mapping().ActiveIndex()) {}

// The layer is kept as parameter text, so the preview thread works from a snapshot and not from
// the layer itself. With the null formula type passed on here, VisitClass has nothing to show.
TPreviewContext::TPreviewContext(TLayer& layer, TPreviewContextOptions options) : TPreviewContext(layer, nullptr) {
  FOptions = options;
}

// Copies the values of another context and adds the parameter in which VisitClass places a class
// entry.
TPreviewContext::TPreviewContext(const IPreviewContext& context, std::string paramId)
    : FAspectRatio(context.GetAspectRatio()),
      FFormulaType(context.GetFormulaType()),
      FLayerParText(context.GetLayerParText()),
      FOptions(context.GetOptions()),
      FParamId(std::move(paramId)),
      FTransformIndex(context.GetTransformIndex()) {}

// ---- the visitor that builds a preview ----

class TPreviewVisitor : public TFileTypeVisitor {
 public:
  TPreviewVisitor(TPreviewThread& owner, TPreviewThread::TRequest request)
      : FOwner(owner), FRequest(std::move(request)) {}

  void VisitParameters(const TFileType* kind) override;
  void VisitFormula(const TFileType* kind) override;
  void VisitInside(const TFileType* kind) override { PreviewColoring(kind); }
  void VisitOutside(const TFileType* kind) override { PreviewColoring(kind); }
  void VisitTransform(const TFileType* kind) override;
  void VisitGradient(const TFileType* kind) override;
  void VisitClass(const TFileType* kind) override;

 private:
  using TStep = std::function<void()>;

  bool UsesContext(const TFileType* kind) const;
  void CreateFractal();
  TLayer& Layer0() const { return *FFractal->All().GetLayer(0); }
  void LoadBase(const TFileType* kind, const TStep& onError, const TStep& afterLoad);
  bool OpenCachedFormulaPreview(const TFileType* kind);
  void PreviewFormula(const TFileType* kind, const TStep& onError, const TStep& afterLoad, const TStep& afterAssign);
  void PreviewColoring(const TFileType* kind);
  // The fractal goes to the thread, or is dropped when it is a new one that failed.
  void Show(const TFileType* kind);
  void Fail(const std::string& hint);
  void BlocksBackground();
  void TransparencyBackground();
  void PrepareTransform();

  TPreviewThread& FOwner;
  TPreviewThread::TRequest FRequest;
  // The fractal being built: a new one until Show hands it over, or the thread's own, reused.
  std::unique_ptr<TFractal> FNew;
  TFractal* FFractal = nullptr;
};

// Class entries use the context whatever the settings say; for other kinds the browser setting
// decides. Without a context the answer is false.
bool TPreviewVisitor::UsesContext(const TFileType* kind) const {
  return FOwner.FContext && (kind->Id() == TFileTypeId::fiClass ||
                             ConfigManager()->Browser().PreviewFormulaContext(*kind));
}

void TPreviewVisitor::CreateFractal() {
  FNew = zt::CreateFractal<TFractal>(TCalculationPurpose::cpThumbnail);
  FFractal = FNew.get();
  // The handler captures the thread and not the visitor: the fractal lives on in the thread after
  // the visitor of this request is gone.
  TPreviewThread* owner = &FOwner;
  FFractal->SetOnInvalidate([owner](TObject*, const TRect&) { owner->NotifyUpdate(); });
  // Leaves an update bracket open on purpose, so that loading can follow. LoadBase adopts and
  // closes it; VisitParameters calls EndUpdate itself.
  FFractal->BeginUpdate();
  std::int32_t width, height;
  FOwner.GetMaxPreviewSize(width, height);
  FFractal->Resize(width, height);
}

// Provides the picture into which an entry is put: the thread's own fractal if it already serves
// this kind, else a new one loaded from the context or from the configured base entry. A failed
// load does not end the request; onError may supply a substitute.
void TPreviewVisitor::LoadBase(const TFileType* kind, const TStep& onError, const TStep& afterLoad) {
  std::int32_t width, height;
  FOwner.GetMaxPreviewSize(width, height);
  // Neither step runs for a reused base, as its preparation is still in place. PrepareTransform,
  // for one, would otherwise insert another transform with each request.
  if (kind == FOwner.FActualFractalMode) {
    // The base keeps its aspect ratio within the preview size (the density may have changed).
    std::lock_guard guard(FOwner.FSection);
    FFractal = FOwner.FFractal.get();
    const std::int64_t w = FFractal->Width(), h = FFractal->Height();
    // Compares the aspect ratios by cross-multiplying in 64 bits. A base of 100 x 50 in a space of
    // 150 x 120 gives 12000 > 7500, so the width is the limit and the size becomes 150 x 75. The
    // other side stays at least 1.
    if (w * height > h * width)
      FFractal->Resize(width, static_cast<std::int32_t>(std::max<std::int64_t>(h * width / w, 1)));
    else
      FFractal->Resize(static_cast<std::int32_t>(std::max<std::int64_t>(w * height / h, 1)), height);
    return;
  }
  // Drops the old base before the new one is made, so the two do not exist at the same time.
  FOwner.SetFractal(nullptr, nullptr);
  CreateFractal();
  // Closes the bracket CreateFractal opened.
  TUpdateBracket bracket(*FFractal, kAdoptBracket);
  // Declared after the bracket and so destroyed before it: the display resumes first, then the
  // update ends.
  const TSuspendedDisplay suspended(*FFractal);
  // A gradient needs no base entry; its afterLoad step sets up the new fractal instead.
  if (kind->Id() != TFileTypeId::fiGradient) {
    try {
      if (UsesContext(kind)) {
        const double ratio = FOwner.FContext->GetAspectRatio();
        // Fits the context's ratio into the preview size. In 150 x 120, ratio 2 lowers the height
        // to 75, while ratio 1 lowers the width to 120.
        if (ratio > static_cast<double>(width) / height)
          height = static_cast<std::int32_t>(std::nearbyint(width / ratio));
        else
          width = static_cast<std::int32_t>(std::nearbyint(ratio * height));
        FFractal->Resize(std::max(width, 1), std::max(height, 1));
        Layer0().LoadFromParText(FOwner.FContext->GetLayerParText());
      } else {
        const TBrowserConfiguration& browser = ConfigManager()->Browser();
        TCollectionParReader reader(
            TParEntrySource::CreateFromFile(browser.PreviewFileNames(*kind), browser.PreviewEntries(*kind)));
        FFractal->LoadFromParEx(reader, {TFractalLoadOption::flUseAspectRatio}, nullptr);
      }
    } catch (const std::exception&) {
      if (onError) onError();
    }
  }
  if (afterLoad) afterLoad();
  // Comes last, so that neither the loaded base nor the afterLoad step decides the method.
  Layer0().Method().SetValue(fmLinear);
}

bool TPreviewVisitor::OpenCachedFormulaPreview(const TFileType* kind) {
  const TBrowserConfiguration& browser = ConfigManager()->Browser();
  // Previews in a context are not cached, because the key below says nothing about the context's
  // layer.
  if (browser.PreviewCacheUsage() != TPreviewCacheUsage::pcFractalsAndFormulas || UsesContext(kind)) return false;
  std::string text;
  try {
    TParEntrySource source = TParEntrySource::CreateFromFile(FRequest.FileName, FRequest.Entry);
    // The key uses the entry's contents and not its name, so an edited formula gets a preview of
    // its own.
    text = source.Collection().GetEntryData(source.Index()).Contents();
  } catch (const EEntryError&) {
    // No key is noted on this way out, so the preview is calculated but not saved.
    return false;
  }
  // The picture also depends on the base entry and on the kind of formula, so both are part of the
  // key; another base entry in the settings leads to another key.
  return FOwner.OpenCachedPreview(text + ":" + browser.PreviewFileNames(*kind) + ":" + browser.PreviewEntries(*kind) +
                                  ":" + kind->Caption());
}

// Common path for formulas, colourings and transforms: try the cache, prepare the base, find the
// place in layer 0 that the kind stands for, and put the entry there.
void TPreviewVisitor::PreviewFormula(const TFileType* kind, const TStep& onError, const TStep& afterLoad,
                                     const TStep& afterAssign) {
  if (OpenCachedFormulaPreview(kind)) return;
  LoadBase(kind, onError, afterLoad);
  TAbstractFormula* formula = nullptr;
  // The visitor sets formula through a reference. It stays null if the layer has nothing of this
  // kind, and the request then fails.
  TRetrieveFormulaVisitor retrieve(Layer0(), formula);
  kind->Visit(retrieve);
  if (!formula) return Fail({});
  bool found = true;
  {
    // The new entry changes what the display thread reads while it merges (the layer's transparency).
    const TSuspendedDisplay suspended(*FFractal);
    try {
      formula->AssignFormula(nullptr, FRequest.FileName, FRequest.Entry, nullptr,
                             TFormulaAssignContext::facFormulaParameters);
      if (afterAssign) afterAssign();
    } catch (const EAbortException&) {
      // Only noted here and acted on after the block: Fail frees a new fractal, whose display the
      // guard must resume first.
      found = false;
    }
  }
  if (!found) return Fail({});
  if (formula->ContainsErrors()) return Fail({});
  Show(kind);
}

// The fractal is in place before the state says calculating, so whoever reads that state finds a
// fractal to draw.
void TPreviewVisitor::Show(const TFileType* kind) {
  if (FNew) FOwner.SetFractal(std::move(FNew), kind);
  else FOwner.SetFractal(nullptr, kind);  // keeps its own fractal, now showing Kind
  FOwner.SetState(TPreviewState::psCalculating, {});
}

void TPreviewVisitor::Fail(const std::string& hint) {
  // Empty when the base was reused. That fractal stays with the thread, but its mode has been null
  // since TakeRequest, so Draw passes over it and the next request builds a new base.
  FNew.reset();
  FOwner.SetState(TPreviewState::psError, hint);
}

// The entry text is the cache key as it stands, since a parameter set needs no base entry. The
// fractal is made only after a cache miss.
void TPreviewVisitor::VisitParameters(const TFileType* kind) {
  FOwner.SetFractal(nullptr, nullptr);
  if (FOwner.OpenCachedPreview(FRequest.EntryText)) return;
  FOwner.SetState(TPreviewState::psLoading, {});
  CreateFractal();
  TPreviewThread* owner = &FOwner;
  try {
    TCollectionParReader reader(TParEntrySource::CreateFromClipboard(FRequest.EntryText));
    // A new request or changed settings set the flag; the exception then leaves the loading from
    // inside its progress callback.
    FFractal->LoadFromParEx(reader, {TFractalLoadOption::flUseAspectRatio}, [owner](TObject*, std::int32_t) {
      if (owner->FInterrupted.load()) throw EAbortException("Interrupted");
    });
  } catch (const std::exception& e) {
    FNew.reset();
    // An interrupted load shows no error, as the next request is already waiting.
    if (!FOwner.FInterrupted.load()) FOwner.SetState(TPreviewState::psError, std::string(e.what()) + ".");
    return;
  }
  // The interruption may come after the last progress callback, when nothing throws any more.
  if (FOwner.FInterrupted.load()) {
    FNew.reset();
    return;
  }
  FFractal->EndUpdate();
  Show(kind);
}

void TPreviewVisitor::VisitFormula(const TFileType* kind) {
  const bool context = UsesContext(kind);
  // Without a context the location belongs to the base entry's formula, so it is reset after the
  // new formula is in place. With a context the layer's own location stays.
  PreviewFormula(kind, nullptr, nullptr, [this, context] {
    if (!context) Layer0().ResetLocation();
  });
}

void TPreviewVisitor::PreviewColoring(const TFileType* kind) {
  // If the base entry cannot be loaded, the Mandelbrot formula stands in, so that the colouring
  // still has something to colour.
  PreviewFormula(kind, [this] { Layer0().Formula().LoadMandelbrot(); }, nullptr, nullptr);
}

void TPreviewVisitor::VisitTransform(const TFileType* kind) {
  // PrepareTransform has to run before PreviewFormula looks for the formula, because the base may
  // not contain a transform yet.
  PreviewFormula(kind, [this] { BlocksBackground(); }, [this] { PrepareTransform(); }, nullptr);
}

void TPreviewVisitor::VisitGradient(const TFileType* kind) {
  LoadBase(kind, nullptr, [this] { TransparencyBackground(); });
  try {
    const TSuspendedDisplay suspended(*FFractal);
    TGradient& gradient = Layer0().Gradient();
    // Text from AssignText is read as a gradient entry; without text the file is read as a map
    // palette.
    if (!FRequest.EntryText.empty()) {
      TUpdateBracket bracket(gradient);
      // Starts from a single white node and no opacity nodes, so nothing of the earlier gradient
      // remains beneath what the entry sets.
      gradient.Color().Clear();
      gradient.Opacity().Clear();
      gradient.Color().GetItem(gradient.Color().Insert(0)).Color().SetValue(kWhite);
      TCollectionParReader reader(TParEntrySource::CreateFromClipboard(FRequest.EntryText));
      gradient.LoadFromPar(reader);
    } else {
      gradient.LoadMapPalette(FRequest.FileName);
    }
  } catch (const std::exception&) {
    // The guards of the try block are already gone when the handler runs, so Fail may free the
    // fractal.
    return Fail({});
  }
  Show(kind);
}

void TPreviewVisitor::VisitClass(const TFileType* kind) {
  // A class entry is shown inside the plug-in parameter of a panel's layer; without one there is nothing to show.
  if (!FOwner.FContext || !FOwner.FContext->GetFormulaType()) return;
  LoadBase(kind, nullptr, nullptr);
  TAbstractFormula* formula = nullptr;
  TRetrieveFormulaVisitor retrieve(Layer0(), formula);
  FOwner.FContext->GetFormulaType()->Visit(retrieve);
  // The result is null when there is no formula, no parameter of that id or one of another type.
  // These cases fail below like an entry that cannot be loaded.
  auto* param = formula ? dynamic_cast<TClassParam*>(formula->GetParamFromId(FOwner.FContext->GetParamId())) : nullptr;
  bool assigned = false;
  {
    const TSuspendedDisplay suspended(*FFractal);
    try {
      std::unique_ptr<TClassParamReference> reference;
      if (param) reference = CreateClassParamReferenceQuiet(FRequest.FileName, FRequest.Entry);
      if (reference) {
        param->SetValue(std::move(reference));
        assigned = true;
      }
    } catch (const std::exception&) {
      assigned = false;
    }
  }
  if (!assigned) return Fail({});
  Show(kind);
}

// A two-coloured block pattern that makes a transform's effect visible when the base entry is
// missing.
void TPreviewVisitor::BlocksBackground() {
  TLayer& layer = Layer0();
  layer.Outside().LoadBlocksColoring();
  SetTwoNodes(layer.Gradient(), kBlocksColor);
}

void TPreviewVisitor::TransparencyBackground() {
  // Taken before the new layer is added, so it means the first layer wherever the new one is
  // placed. Transparent parts of the gradient on top let its silver and white blocks show through.
  TLayer& below = Layer0();
  TLayer& top = FFractal->AddNewLayer({});
  top.Outside().LoadGradientColoring();
  top.Inside().LoadGradientColoring();
  top.Opacity().SetValue(100);
  top.SetTransparent(true);
  below.Outside().LoadBlocksColoring();
  SetTwoNodes(below.Gradient(), kSilver);
}

// Sees to it that there is a transform to receive the entry. One is added if the layer has none or
// the context asks for insertion; otherwise PreviewFormula puts the entry into an existing one.
void TPreviewVisitor::PrepareTransform() {
  TMapping& mapping = Layer0().Mapping();
  bool insert = mapping.Transforms().Count() == 0;
  if (UsesContext(&FileTypeList().FileTypes(TFileTypeId::fiTransform))) {
    mapping.SetActiveIndex(FOwner.FContext->GetTransformIndex());
    insert = insert || FOwner.FContext->GetOptions().Contains(TPreviewContextOption::pcInsertTransform);
  }
  if (insert) mapping.AddTransform(FRequest.FileName, FRequest.Entry);
}

// ---- TPreviewThread ----

TPreviewThread::TPreviewThread(std::shared_ptr<const IPreviewContext> context, TMultiPreviewManager* previews)
    : TGeneralThread(false), FContext(std::move(context)), FPreviews(previews ? previews : &PreviewManager()) {
  Previews().RegisterThread(this);
  ConfigManager()->Subscribe(TNotifyEvent::Of<&TPreviewThread::ConfigurationChanged>(this));
  SetPriority(TThreadPriority::tpLower);
}

TPreviewThread::~TPreviewThread() {
  // A thread that frees itself runs this destructor on its own and cannot wait for its own end. In
  // the other case the owner waits here, so the members are no longer in use below.
  if (!FreeOnTerminate()) {
    Terminate();
    WaitFor();
  }
  ConfigManager()->Unsubscribe(TNotifyEvent::Of<&TPreviewThread::ConfigurationChanged>(this));
  {
    std::lock_guard guard(FSection);
    FFractal.reset();
    FBitmap.reset();
  }
  // Comes last: the manager's destructor waits for this, and once the count is 0 it may free the
  // caches. The fractal is gone by then.
  Previews().UnregisterThread(this);
}

// Uses the pointer kept since construction. PreviewManager() would throw while FreePreviewManager
// waits for this thread.
TMultiPreviewManager& TPreviewThread::Previews() const { return *FPreviews; }

// The invalid state makes SetState drop results of the old request, and the flag stops a load in
// progress. Both change under the same lock as the request, so the thread does not see a new
// request with an old state.
void TPreviewThread::NewRequest(const std::function<void()>& store) {
  {
    std::lock_guard guard(FSection);
    store();
    FState = TPreviewState::psInvalid;
    FInterrupted.store(true);
  }
  WakeUp();
}

void TPreviewThread::Assign(const std::string& fileName, const std::string& entry, const TFileType* entryType) {
  // Empties the entry text as well, which makes VisitGradient read the file.
  NewRequest([&] { FRequest = {fileName, entry, {}, entryType}; });
}

void TPreviewThread::AssignText(const std::string& entryText, const TFileType* entryType) {
  NewRequest([&] {
    FRequest.EntryText = entryText;
    FRequest.EntryType = entryType;
  });
}

void TPreviewThread::Clear() {
  // Without a type TakeRequest drops the fractal and leaves an empty preview.
  NewRequest([&] { FRequest.EntryType = nullptr; });
}

TPreviewThread::TRequest TPreviewThread::Request() {
  std::lock_guard guard(FSection);
  return FRequest;
}

// The signal is a flag and not a count: several requests made before the thread wakes lead to one
// TakeRequest, which sees the latest.
void TPreviewThread::WakeUp() {
  std::lock_guard guard(FWakeLock);
  FWakeSignalled = true;
  FWakeUp.notify_one();
}

// A negative time waits without limit. Returns true for a signal and false for a timeout; a signal
// given before the call is not lost, because the flag is tested first.
bool TPreviewThread::WaitForWakeUp(std::int32_t milliseconds) {
  std::unique_lock lock(FWakeLock);
  const auto signalled = [this] { return FWakeSignalled; };
  if (milliseconds < 0)
    FWakeUp.wait(lock, signalled);
  else
    FWakeUp.wait_for(lock, std::chrono::milliseconds(milliseconds), signalled);
  const bool woken = FWakeSignalled;
  FWakeSignalled = false;  // an auto-reset event
  return woken;
}

void TPreviewThread::Terminate() {
  // Under the wake-up lock, which the thread takes once more before it ends: a thread that frees itself is not
  // gone before this call has left it.
  std::lock_guard guard(FWakeLock);
  TGeneralThread::Terminate();
  FWakeSignalled = true;
  FWakeUp.notify_one();
}

// For an owner that does not want to wait. The flag must be set before Terminate, or the thread
// could end without freeing itself. The object may be gone on return, so the caller must not touch
// it again.
void TPreviewThread::Release() {
  SetOnUpdate(nullptr);
  SetFreeOnTerminate(true);
  Terminate();
}

// The handler is called under the same lock, so once this returns the old one is no longer
// running. The pending mark is cleared because a notice without a handler sets it too and would
// hold back the first one for the new handler.
void TPreviewThread::SetOnUpdate(TUpdateEvent handler) {
  std::lock_guard guard(FUpdateSection);
  FOnUpdate = std::move(handler);
  FUpdatePending.store(0);
}

void TPreviewThread::NotifyUpdate() {
  std::lock_guard guard(FUpdateSection);
  // Reports once and then stays quiet until Draw, GetDisplaySettings or TakeRequest clears the
  // mark, so a burst of changes gives one call.
  if (FUpdatePending.exchange(1) == 0 && FOnUpdate) FOnUpdate(this);
}

void TPreviewThread::SetState(TPreviewState state, const std::string& hint) {
  {
    std::lock_guard guard(FSection);
    // A newer request has come and this result belongs to the old one. TakeRequest lifts the block
    // by setting psAssigned itself.
    if (FState == TPreviewState::psInvalid && state != TPreviewState::psAssigned) return;
    FState = state;
    FDisplayCaption = state == TPreviewState::psLoading ? kLoadingCaption
                      : state == TPreviewState::psError ? kErrorCaption
                                                         : "";
    FDisplayHint = hint;
  }
  NotifyUpdate();
}

// A fractal with a kind replaces the old one, two nulls drop it, and a null fractal with a kind
// keeps it and marks it as shown for that kind.
void TPreviewThread::SetFractal(std::unique_ptr<TFractal> fractal, const TFileType* kind) {
  // Declared before the guard and so destroyed after it: the old fractal is freed without FSection
  // held.
  std::unique_ptr<TFractal> old;
  std::lock_guard guard(FSection);
  if (fractal || !kind) {
    old = std::move(FFractal);
    FFractal = std::move(fractal);
  }
  FFractalMode = kind;
}

bool TPreviewThread::OpenCachedPreview(const std::string& key) {
  std::unique_ptr<TDirectBitmap> bitmap = Previews().OpenPreview(key, PixelsPerInch());
  if (!bitmap) {
    std::lock_guard guard(FSection);
    // Remembered for CheckFinished, which saves the calculated picture under this key.
    FCacheEntryText = key;
    return false;
  }
  {
    std::lock_guard guard(FSection);
    FBitmap = std::move(bitmap);
    // If a newer request has come meanwhile the state stays invalid, and TakeRequest will drop
    // this bitmap.
    if (FState != TPreviewState::psInvalid) FState = TPreviewState::psFinished;
  }
  NotifyUpdate();
  return true;
}

// Wakes the thread without changing the request, so the same preview is made again. The base is
// rebuilt because its entry or size may come from the changed settings.
void TPreviewThread::ConfigurationChanged(TObject*) {
  {
    std::lock_guard guard(FSection);
    FInterrupted.store(true);
    FRecreateFractal = true;
  }
  WakeUp();
}

// Paints under FSection, so the picture cannot be replaced while paint uses it. Without a picture,
// paint gets a null bitmap and the largest preview size.
void TPreviewThread::Draw(const TPaintEvent& paint) {
  std::lock_guard guard(FSection);
  FUpdatePending.store(0);
  // A fractal whose mode is null is kept but not shown: it belongs to an earlier request.
  if (FFractalMode && FFractal) return paint(&FFractal->Bitmap(), FFractal->Width(), FFractal->Height());
  if (FBitmap) return paint(FBitmap.get(), FBitmap->Width(), FBitmap->Height());
  std::int32_t width, height;
  GetMaxPreviewSize(width, height);
  paint(nullptr, width, height);
}

void TPreviewThread::GetDisplaySettings(std::int32_t& width, std::int32_t& height, std::string& caption,
                                        std::string& hint, TPreviewState& state) {
  std::lock_guard guard(FSection);
  FUpdatePending.store(0);
  state = FState;
  if (FFractal) {
    width = FFractal->Width();
    height = FFractal->Height();
  } else if (FBitmap) {
    width = FBitmap->Width();
    height = FBitmap->Height();
  } else {
    GetMaxPreviewSize(width, height);
  }
  caption = FDisplayCaption;
  hint = FDisplayHint;
}

// Asks the cache that will later store the preview; SavePreviewImage refuses pictures larger than
// this size.
void TPreviewThread::GetMaxPreviewSize(std::int32_t& width, std::int32_t& height) {
  Previews().GetSize(width, height, PixelsPerInch());
}

void TPreviewThread::CheckFinished() {
  std::string key;
  {
    std::lock_guard guard(FSection);
    // The calculation and the display's merging must both be finished, or an incomplete picture
    // would be stored.
    if (FState != TPreviewState::psCalculating || !FFractal || !FFractal->Finished() ||
        !FFractal->UpdateManager().UpdatesFinished())
      return;
    // Ends the polling in Execute and keeps the same picture from being saved twice.
    FState = TPreviewState::psFinished;
    key = FCacheEntryText;
  }
  NotifyUpdate();
  // Only this thread replaces its fractal: no lock needed to read it.
  if (!key.empty()) Previews().SavePreview(key, *FFractal, PixelsPerInch());
}

void TPreviewThread::TakeRequest() {
  TRequest request;
  {
    std::lock_guard guard(FSection);
    FUpdatePending.store(0);
    FState = TPreviewState::psAssigned;
    FDisplayCaption.clear();
    FDisplayHint.clear();
    FBitmap.reset();
    request = FRequest;
    // Notes which kind the present fractal serves before the next line clears it. After a settings
    // change, or without a fractal, it is null, so LoadBase does not reuse anything.
    FActualFractalMode = FRecreateFractal || !FFractal ? nullptr : FFractalMode;
    FFractalMode = nullptr;
    FRecreateFractal = false;
    // Cleared so that a request that is not cached is not saved under the key of the one before.
    FCacheEntryText.clear();
  }
  NotifyUpdate();
  if (request.EntryType) {
    TPreviewVisitor visitor(*this, std::move(request));
    request.EntryType->Visit(visitor);
  } else {
    SetFractal(nullptr, nullptr);
    NotifyUpdate();
  }
}

void TPreviewThread::Execute() {
  while (!Terminated()) {
    try {
      bool calculating;
      {
        std::lock_guard guard(FSection);
        calculating = FState == TPreviewState::psCalculating;
      }
      // Polls while a fractal is being calculated, because its end does not signal this thread;
      // otherwise it sleeps until woken. The state is read beforehand, so FSection is not held
      // during the wait.
      const bool woken = WaitForWakeUp(calculating ? kPollMs : -1);
      if (Terminated()) break;
      // Cleared before the request is taken, or the interruption meant for the old load would stop
      // the new one at once.
      FInterrupted.store(false);
      CheckFinished();
      if (woken) TakeRequest();
    } catch (const std::exception& e) {
      // An error that a request did not handle itself is reported, and the loop goes on with the
      // next one.
      ReportException(e);
    }
  }
  const std::lock_guard guard(FWakeLock);  // the Terminate that ended the loop has returned
}

}  // namespace zt
