// The document's life, its update protocol, the calculation of its layers with their priorities, credit tracking
// and the document settings.

#include "document/Fractal.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "document/FractalVisitors.h"
#include "foundation/settings/ConfigManager.h"
#include "foundation/ExtendedText.h"
#include "foundation/ProcessorFeatures.h"
#include "formula/parameters/ParWriter.h"
#include "foundation/ScopeExit.h"
#include "foundation/UpdateBracket.h"
#include "platform/AsciiCase.h"

namespace zt {

namespace {

constexpr double kBytesPerMegabyte = 1 << 20;

std::string Megabytes(double bytes) {
  return std::to_string(std::llround(bytes / kBytesPerMegabyte)) + " MB";
}

// Visits every item even when one raises; the first exception is raised afterwards.
void EnumerateAll(TLayerList& items, const std::function<void(TLayerItem&)>& action) {
  std::exception_ptr error;
  TLayerItemAction visit([&](TLayerItem& item) {
    try {
      action(item);
    } catch (...) {
      if (!error) error = std::current_exception();
    }
  });
  items.Enumerate(visit);
  if (error) std::rethrow_exception(error);
}

}  // namespace

// ---- life ----

TCustomFractal::TCustomFractal(TCalculationPurpose calculationPurpose)
    : TAnimationPersistentContainer(FControllerObject.get()),
      FCalculationPurpose(calculationPurpose),
      FUpdateRectList(std::make_unique<TUpdateRectList>()),
      FItems(std::make_unique<TLayerList>(this)),
      FTimer(std::make_unique<TFractalTimer>(*FItems)) {
  AnimationController().OnBeginUpdate = [this](TAnimationController*) { ControllerBeginUpdate(); };
  AnimationController().OnEndUpdate = [this](TAnimationController* sender, TControllerHistoryMode mode,
                                    const std::string& description) {
    ControllerEndUpdate(sender, mode, description);
  };
  FResolution.SetValue(kDefaultResolutionText);
  FGamma.SetValue(kDefaultGammaText);
  // The handlers are attached after the default texts are set, so the defaults request no update
  // while the object is being built.
  for (TFloatValue* value : {&FResolution, &FGamma}) {
    value->SetOnChange([this](TObject*) { RequestUpdate(TFractalHistoryMode::fhUpdate, {}); });
    value->SetOnValidate(
        [this](TObject* sender, const std::string& text, bool& valid) { ValidateValue(sender, text, valid); });
  }
}

void TCustomFractal::AfterConstruction() {
  CreateViewObjects();
  FItems->OnChanging = [this](TLayerList* sender) { ItemsChanging(sender); };
  FItems->OnChange = [this](TLayerList* sender, const std::string& description) {
    ItemsChanged(sender, description);
  };
  AddNewLayer("Background");
  ResetSettings({TFractalLoadOption::flLoadResolution, TFractalLoadOption::flLoadGamma});
  ResetComments();
}

TCustomFractal::~TCustomFractal() {
  BeginDestroy();
  FreeViewObjects();
  // The tree goes without telling anybody.
  FItems->OnChanging = nullptr;
  FItems->OnChange = nullptr;
  AnimationController().OnBeginUpdate = nullptr;
  AnimationController().OnEndUpdate = nullptr;
  // The timer was built on a reference to *FItems, so it goes before the list.
  FTimer.reset();
  FItems.reset();
  // The engines of the layers held the calculation manager too; its threads end with it.
  SetPolicyManager(nullptr);
}

void TCustomFractal::BeginDestroy() {
  // A second call returns at once. The bracket opened here is left open on purpose of the
  // teardown: FUpdating stays above 0, so requests made from now on are merely collected and no
  // redraw, history step or OnChange follows.
  if (FDestroying) return;
  FDestroying = true;
  Stop();
  BeginUpdate();
}

// ---- update protocol ----

void TCustomFractal::BeginUpdate() {
  ++FUpdating;
  TLayerBeginUpdateAction begin;
  FItems->Enumerate(begin);
}

void TCustomFractal::EndUpdate(const std::string& description) {
  // What the items collected is processed also when one of them fails; the items' error is then the one the
  // caller sees.
  TScopeExit process([&] {
    --FUpdating;
    if (!description.empty()) FUpdateDescription = description;
    ProcessPendingUpdate();
  });
  // The items do their pending work now and report while the bracket is still counted: their reports only
  // collect.
  EnumerateAll(*FItems, [](TLayerItem& item) { item.EndUpdate(); });
}

void TCustomFractal::BeginHistoryBlock() {
  // The outermost call starts a new block. Its first fhAdd is reported as such and sets
  // FHistoryBlockInitialized; later ones become fhUpdate, so three separate additions in one block
  // reach HistoryNotification as add, update, update.
  if (FHistoryBlockCount == 0) FHistoryBlockInitialized = false;
  ++FHistoryBlockCount;
}

void TCustomFractal::EndHistoryBlock() {
  if (FHistoryBlockCount > 0) --FHistoryBlockCount;
}

// Requests made inside a bracket merge into one: the highest mode wins and brings its description
// if it has one, while an equal or lower mode changes neither. FLastUpdateSender is cleared, so
// callers that track the sender set it again afterwards.
void TCustomFractal::RequestUpdate(TFractalHistoryMode mode, const std::string& description) {
  FLastUpdateSender = nullptr;
  FUpdateRequired = true;
  if (mode > FUpdateModeRequired) {
    FUpdateModeRequired = mode;
    if (!description.empty()) FUpdateDescription = description;
  }
  ProcessPendingUpdate();
}

void TCustomFractal::RequestRedraw() {
  FRedrawRequired = true;
  ProcessPendingUpdate();
}

// True when a new step should be folded into the last one: the pending origin is that of the
// previous notification, or the open history block already has its step. A null origin does not
// match.
bool TCustomFractal::ContinuesHistoryStep() const {
  return (FUpdateOrigin != nullptr && FUpdateOrigin == FLastUpdateOrigin) ||
         (FHistoryBlockCount > 0 && FHistoryBlockInitialized);
}

void TCustomFractal::ProcessPendingUpdate() {
  if (FUpdating != 0) return;
  if (FRedrawRequired) {
    FRedrawRequired = false;
    Redraw();
  }
  if (!FUpdateRequired) return;
  // The credits are brought up to date before HistoryNotification and OnChange, so both meet the
  // document with its new credits.
  UpdateCredits();
  // The request is taken before anybody is told of it, so that a handler's own request is a new one.
  TFractalHistoryMode mode = FUpdateModeRequired;
  FUpdateModeRequired = TFractalHistoryMode::fhNothing;
  FUpdateRequired = false;
  if (mode != TFractalHistoryMode::fhNothing) {
    if (mode == TFractalHistoryMode::fhAdd && ContinuesHistoryStep()) mode = TFractalHistoryMode::fhUpdate;
    // An origin counts for one notification; a notification without an origin leaves
    // FLastUpdateOrigin null and so ends the run of merged steps.
    FLastUpdateOrigin = FUpdateOrigin;
    FUpdateOrigin = nullptr;
    if (mode == TFractalHistoryMode::fhAdd) FHistoryBlockInitialized = true;
    HistoryNotification(mode, FUpdateDescription);
  }
  UpdatePriorities();
  if (OnChange) OnChange(this);
}

// ---- the items' and the controller's reports ----

void TCustomFractal::AttachItem(TLayerItem& item) {
  item.OnRedraw = [this](TLayerItem* sender) { ItemRedraw(sender); };
  item.OnUpdate = [this](TLayerItem* sender, TLayerHistoryFlags flags, const std::string& description) {
    ItemUpdate(sender, flags, description);
  };
  item.Resize(FWidth * AntiAliasingScale(), FHeight * AntiAliasingScale());
  // EndUpdate will close each open level on this item too, so an item that arrives at depth 2
  // needs two BeginUpdate calls to stay balanced.
  for (std::int32_t i = 0; i < FUpdating; ++i) item.BeginUpdate();
}

void TCustomFractal::ItemRedraw(TLayerItem*) {
  if (FItems->Count() > 0) RequestRedraw();
}

void TCustomFractal::ItemUpdate(TLayerItem* sender, TLayerHistoryFlags flags, const std::string& description) {
  // lhAddFirst opens a step when the sender changes: the first such edit of an item is an add,
  // further ones from the same item update that step until another sender or a plain request
  // intervenes.
  const bool add = flags.Contains(TLayerHistoryFlag::lhAddAlways) ||
                   (flags.Contains(TLayerHistoryFlag::lhAddFirst) && sender != FLastUpdateSender);
  const TFractalHistoryMode mode = add ? TFractalHistoryMode::fhAdd : TFractalHistoryMode::fhUpdate;
  // The same test as in ProcessPendingUpdate lowers an add to an update, so that the layer's data
  // is saved for the step it will join.
  if (flags.Contains(TLayerHistoryFlag::lhRecalculating)) {
    if (TLayer* layer = sender->AsLayer())
      SaveLayerHistoryData(add && ContinuesHistoryStep() ? TFractalHistoryMode::fhUpdate : mode, *layer);
  }
  // RequestUpdate clears FLastUpdateSender, so the value to keep is chosen before the call. A
  // change that adds no step, or that comes from the controller, leaves the previous sender in
  // place.
  TObject* keep = sender;
  if (!add || flags.Contains(TLayerHistoryFlag::lhControllerChange)) keep = FLastUpdateSender;
  RequestUpdate(mode, description);
  FLastUpdateSender = keep;
}

void TCustomFractal::ItemsChanged(TLayerList*, const std::string& description) {
  const TLayerRefList& all = All();
  if (all.Count() == 0) {
    FActiveItem = nullptr;
    FActiveLayer = nullptr;
    return;
  }
  const std::int32_t index = FActiveItem ? all.IndexOf(FActiveItem) : -1;
  // The active item is followed to its new index. If it is gone, the old index is held within the
  // tree: with the last of three items removed, index 2 becomes 1.
  FActiveIndex = index >= 0 ? index : std::clamp(FActiveIndex, 0, all.Count() - 1);
  UpdateActiveItem();
  RequestRedraw();
  RequestUpdate(TFractalHistoryMode::fhAdd, description);
}

void TCustomFractal::ControllerBeginUpdate() {
  BeginUpdate();
  TLayerControllerBeginUpdateAction begin;
  FItems->Enumerate(begin);
}

void TCustomFractal::ControllerEndUpdate(TAnimationController* sender, TControllerHistoryMode mode,
                                         const std::string& description) {
  // Closes the bracket ControllerBeginUpdate opened.
  TUpdateBracket bracket(*this, kAdoptBracket);
  TLayerControllerEndUpdateAction end;
  FItems->Enumerate(end);
  switch (mode) {
    case chNothing:
      break;
    case chUpdate:
      RequestUpdate(TFractalHistoryMode::fhUpdate, description);
      break;
    case chAddFirst:
    case chAddAlways: {
      // Requests collected inside the bracket may have left a mode and a text. Clearing the mode
      // lets the controller's own request below replace the mode, and the text too if it brings
      // one.
      FUpdateModeRequired = TFractalHistoryMode::fhNothing;
      TLayerControllerFlags flags;
      if (mode == chAddAlways || sender != FLastUpdateSender) {
        RequestUpdate(TFractalHistoryMode::fhAdd, description);
        flags = {TLayerControllerFlag::lcNewHistoryState};
      } else {
        RequestUpdate(TFractalHistoryMode::fhUpdate, description);
      }
      TLayerNotifyControllerChangeAction notify(flags);
      FItems->Enumerate(notify);
      // Set after RequestUpdate, which clears it; a following chAddFirst from this controller then
      // updates the same step.
      FLastUpdateSender = sender;
      break;
    }
  }
}

void TCustomFractal::ValidateValue(TObject* sender, const std::string& text, bool& valid) {
  const double value = static_cast<double>(TextToExtended(text));
  if (sender == &FResolution)
    valid = value >= kMinResolution && value <= kMaxResolution;
  else
    valid = value >= kMinGamma && value <= kMaxGamma;
}

// ---- active item and priorities ----

void TCustomFractal::UpdateActiveItem() {
  if (FUpdateActiveItemSuspended > 0) return;
  const TLayerRefList& all = All();
  if (all.Count() == 0) return;
  TLayerItem& item = all.GetItem(FActiveIndex);
  // A new item may lie where a freed one lay: the layer pointer is always taken anew.
  FActiveLayer = item.AsLayer();
  if (&item == FActiveItem) return;
  FActiveItem = &item;
  // An item already selected keeps the present multiple selection; otherwise the active item
  // becomes the sole selected one.
  if (!item.Selected())
    for (std::int32_t i = 0; i < all.Count(); ++i) all.GetItem(i).SetSelected(i == FActiveIndex);
}

void TCustomFractal::SetActiveIndex(std::int32_t value) {
  // An index outside the tree changes nothing (GetItem raises std::out_of_range).
  TLayerItem& item = All().GetItem(value);
  if (value == FActiveIndex && &item == FActiveItem) return;
  FActiveIndex = value;
  TUpdateBracket bracket(*this);
  UpdateActiveItem();
  if (FActiveItem) {
    if (!FActiveItem->Visible()) FActiveItem->SetVisible(true);
    if (!FActiveItem->Editable()) {
      TLayerItemList& list = *FActiveItem->Parent();
      for (std::int32_t i = 0; i < list.Count(); ++i) list.GetItem(i).SetEditable(false);
      FActiveItem->SetEditable(true);
    }
  }
  RequestUpdate(TFractalHistoryMode::fhUpdate, {});
}

// A layer's priority is its index in All(), raised for the active layer and for one that shows: a
// visible, active layer at index 3 gets 3 + kActivePriority + kVisiblePriority. Opacity 0 counts
// as hidden, and items that are not layers still use up an index.
void TCustomFractal::UpdatePriorities() {
  const TLayerRefList& all = All();
  for (std::int32_t i = 0; i < all.Count(); ++i) {
    TLayer* layer = all.GetLayer(i);
    if (!layer) continue;
    std::int32_t priority = i;
    if (i == FActiveIndex) priority += kActivePriority;
    if (layer->Visible() && layer->OpacityValue() > 0) priority += kVisiblePriority;
    layer->SetPriority(priority);
  }
  // The counted pointer keeps the manager alive through the call even if SetPolicyManager replaces
  // it meanwhile.
  if (TInterfacePtr<ICalculatePolicyManager> manager = GetPolicyManager()) manager->PolicyChanged();
}

// ---- calculation ----

void TCustomFractal::Stop() {
  TLayerStopAction stop;
  FItems->Enumerate(stop);
}

void TCustomFractal::Resume() {
  TLayerResumeAction resume;
  FItems->Enumerate(resume);
}

bool TCustomFractal::Computing() const {
  std::lock_guard lock(FLayerSection);
  return FRunningLayers > 0;
}

bool TCustomFractal::Resumable() const {
  std::lock_guard lock(FLayerSection);
  return QueryLayers<TLayerQueryResumable>(*FItems);
}

bool TCustomFractal::RenderAllowed() {
  return QueryLayers<TLayerQueryRenderAllowed>(*FItems);
}

bool TCustomFractal::IsAnimated() { return GetBeginFrame() <= GetEndFrame(); }

void TCustomFractal::LayerStarted(TObject*, TLayerStartFlags flags) {
  std::lock_guard lock(FLayerSection);
  // The first layer to run starts the timer, or resumes it; further layers just raise the count.
  // FOnStart runs under the lock, so SetOnStart on another thread waits until the call is over.
  if (FRunningLayers == 0) {
    if (flags.Contains(TLayerStartFlag::lsResuming))
      FTimer->Resume();
    else
      FTimer->Start();
    if (FOnStart) FOnStart(this);
  }
  ++FRunningLayers;
}

void TCustomFractal::SetOnStart(std::function<void(TObject*)> handler) {
  std::lock_guard lock(FLayerSection);
  FOnStart = std::move(handler);
}

void TCustomFractal::LayerStopped(TObject*) {
  std::lock_guard lock(FLayerSection);
  // The count is held at 0 after a surplus stop: at -1 the next LayerStarted would raise it to 0
  // without starting the timer.
  if (--FRunningLayers <= 0) {
    FTimer->Stop();
    FRunningLayers = 0;
  }
}

TInterfacePtr<ICalculatePolicyManager> TCustomFractal::GetPolicyManager() {
  std::lock_guard lock(FPolicyManagerLock);
  return FPolicyManager;
}

void TCustomFractal::SetPolicyManager(TInterfacePtr<ICalculatePolicyManager> manager) {
  // The old manager is released outside the lock: its last release waits for its threads.
  {
    std::lock_guard lock(FPolicyManagerLock);
    // After the swap the parameter holds the old manager and is destroyed when the function ends,
    // past the inner block.
    FPolicyManager.swap(manager);
  }
}

// ---- settings ----

void TCustomFractal::Resize(std::int32_t newWidth, std::int32_t newHeight) {
  if (newWidth == FWidth && newHeight == FHeight) return;
  // A size that does not fit raises before Stop, so the running calculation and the present images
  // stay as they are.
  CheckImageSize(newWidth, newHeight, FAntiAliasing);
  Stop();
  TUpdateBracket bracket(*this, "Image Size");
  ResizeLayers(newWidth, newHeight);
}

void TCustomFractal::SetAntiAliasing(bool value) {
  if (value == FAntiAliasing) return;
  CheckImageSize(FWidth, FHeight, value);
  FAntiAliasing = value;
  Stop();
  TUpdateBracket bracket(*this, "Anti-aliasing");
  ResizeLayers(FWidth, FHeight);
}

void TCustomFractal::ResizeLayers(std::int32_t newWidth, std::int32_t newHeight) {
  FWidth = newWidth;
  FHeight = newHeight;
  TLayerResizeAction resize(newWidth * AntiAliasingScale(), newHeight * AntiAliasingScale());
  FItems->Enumerate(resize);
}

EImageSizeError::EImageSizeError(std::int32_t width, std::int32_t height, double neededBytes, double availableBytes)
    : std::runtime_error("Not enough memory for an image of " + std::to_string(width) + " x " +
                         std::to_string(height) + " pixels: it needs " + Megabytes(neededBytes) + ", and " +
                         Megabytes(availableBytes) + " are available") {}

void TCustomFractal::CheckImageSize(std::int32_t width, std::int32_t height, bool antiAliasing) const {
  // The images of the present size are freed before the new ones are allocated.
  const double needed = ImageBytes(width, height, antiAliasing ? 2 : 1);
  const double available = static_cast<double>(GetAvailablePhysicalMemory()) +
                           ImageBytes(FWidth, FHeight, AntiAliasingScale());
  if (needed > available) throw EImageSizeError(width, height, needed, available);
}

// The scale applies to both sides: 1000 x 800 at scale 2 is 3,200,000 pixels, counted once per
// layer with that layer's pixel size. The result is at least one image of the first pixel size, so
// a tree without layers still needs memory. Negative sides count as 0.
double TCustomFractal::ImageBytes(std::int32_t width, std::int32_t height, std::int32_t scale) const {
  // In doubles: the product of two sizes, a scale and a pixel size may pass 64 bits.
  const double pixels = static_cast<double>(std::max(width, 0)) * scale * std::max(height, 0) * scale;
  double bytes = 0;
  for (std::int32_t i = 0; i < All().Count(); ++i)
    if (const TLayer* layer = All().GetLayer(i)) bytes += pixels * layer->Image().PixelSize();
  return std::max(bytes, pixels * kLayerImagePixelSizes[0]);
}

void TCustomFractal::SetCaption(const std::string& value) {
  if (value == FCaption) return;
  FCaption = value;
  RequestUpdate(TFractalHistoryMode::fhUpdate, {});
}

void TCustomFractal::SetComments(const std::string& value) {
  if (value == FComments) return;
  FComments = value;
  RequestUpdate(TFractalHistoryMode::fhUpdate, {});
}

void TCustomFractal::ResetComments() {
  SetComments(ConfigManager() ? ConfigManager()->Fractal().GetComments() : std::string());
}

void TCustomFractal::GetActiveLayerPixelCoordinates(double x, double y, IComplexValue& result) {
  // Coordinates come in document pixels and are multiplied by the scale at which the layers are
  // sized.
  if (FActiveLayer)
    FActiveLayer->Mapping().GetPixelCoordinates(x * AntiAliasingScale(), y * AntiAliasingScale(), result);
  else
    result.SetValue("0", "0");
}

// ---- credits ----

std::string TCustomFractal::OwnerName() {
  return ConfigManager() ? ConfigManager()->General().Owner() : std::string();
}

TDateTime TCustomFractal::Today() { return std::floor(Now()); }

void TCustomFractal::ResetCredits() {
  TUpdateBracket bracket(*this);
  SetAuthor(OwnerName());
  if (!FCredits.empty()) FCredits.front()->SetDate(Today());
}

void TCustomFractal::UpdateCredits() {
  // The comparison text leaves the credits out; with them, a new author or date alone would make
  // it differ.
  TParWriter writer;
  SaveToParEx(writer, {TFractalSaveOption::fsSaveNoCredits});
  const std::string text = writer.GetRawText();
  if (FRecordChanges && !GetHistoryReplaying()) {
    const std::string owner = OwnerName();
    // FCredits runs from the latest author to the first. The search starts at the far end, so the
    // earliest matching state wins; found.base() - 1 is the matching credit itself. With credits
    // C, B, A and a match on B, C is erased and B becomes the front.
    auto found = std::find_if(FCredits.rbegin(), FCredits.rend(),
                              [&](const auto& credit) { return SameTextAscii(credit->Parameters(), text); });
    if (found != FCredits.rend()) {
      // The edit returned to an earlier author's state: the later authors go.
      FCredits.erase(FCredits.begin(), found.base() - 1);
    } else {
      // Consecutive edits of one owner share a credit, refreshed in name and date; another owner
      // gets a new one in front.
      if (FCredits.empty() || !SameTextAscii(FCredits.front()->Author(), owner))
        FCredits.insert(FCredits.begin(), std::make_unique<TFractalCredit>(owner, Today()));
      FCredits.front()->SetAuthor(owner);
      FCredits.front()->SetDate(Today());
    }
  }
  // Also runs while history is replayed or recording is off, so the front credit follows the
  // document's present parameters.
  if (!FCredits.empty()) FCredits.front()->SetParameters(text);
}

}  // namespace zt
