#pragma once
// The fractal document: what a fractal window, a render job and a browser preview each hold.
//
//   TCustomFractal   the layer tree with its common size, anti-aliasing, resolution, gamma, caption, comments,
//                    credits and animation controller; the update protocol that turns every edit into at most one
//                    undo step; starting and stopping the calculation and its priorities; the layer operations of
//                    the tool windows; the document's parameter text (FractalParText.cpp)
//   TFractal         adds the display bitmap and its display update thread
//
// Every edit is one update bracket: BeginUpdate, changes, EndUpdate(Description), held by a TUpdateBracket where
// an error may leave the changes. Requests (from the document's own setters, its items and its controller) are
// collected while a bracket is open and processed once, at the outermost EndUpdate: credits, one history
// notification, priorities, OnChange.
//
// Create documents with CreateFractal<T>(...): the constructor cannot reach the derived classes' view objects,
// so the rest of the set-up (view objects, the "Background" layer, the settings) runs after it.
//
// Ownership: the document owns its root list and through it every item, its controller, timer, credits and
// update-rectangle list; a TFractal also its bitmap and display thread. Reference counting of the interfaces it
// hands out (the calculation policy, IFractal) never frees it; its owner does.
// Threads: everything runs on the user-interface thread, except LayerStarted and LayerStopped (called on the
// threads where layers start and end their calculation, under FLayerSection) and Computing and Resumable, which
// take FLayerSection.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/calculation/CalculatePolicy.h"
#include "engine/display/DirectBitmap.h"
#include "engine/calculation/FractalTimer.h"
#include "engine/Layer.h"
#include "engine/LayerGroup.h"
#include "engine/LayerLists.h"
#include "engine/display/UpdateManager.h"
#include "engine/display/UpdateRect.h"
#include "foundation/threads/CommonThread.h"
#include "foundation/OwnedObject.h"
#include "foundation/TextConversion.h"
#include "formula/parameters/AnimationPersistentContainer.h"
#include "values/AnimationController.h"
#include "values/ValueHolders.h"

namespace zt {

class IComplexValue;
class TParReader;
class TParWriter;

// How a processed update enters the undo history; ordered: a pending request only ever rises.
enum class TFractalHistoryMode : std::uint8_t { fhNothing, fhUpdate, fhAdd };

// flLoadImageSize: take width and height from the text; flLoadResolution, flLoadGamma: reset to the defaults,
// then read; flUseAspectRatio (without flLoadImageSize): keep one dimension and take the text's aspect ratio;
// flLoadAntiAliasing: take the anti-aliasing flag.
enum class TFractalLoadOption : std::uint8_t {
  flLoadImageSize,
  flLoadResolution,
  flLoadGamma,
  flUseAspectRatio,
  flLoadAntiAliasing
};
using TFractalLoadOptions = TFlagSet<TFractalLoadOption>;
// fsSavingToFile: the text goes to a file; fsSaveRelativePaths: layers store file names relative;
// fsSaveNoCredits: no "credits"; fsSaveUIState: "active" and the layers' user-interface state;
// fsSaveSelectedLayersOnly: only the sections of the selected items.
enum class TFractalSaveOption : std::uint8_t {
  fsSavingToFile,
  fsSaveRelativePaths,
  fsSaveNoCredits,
  fsSaveUIState,
  fsSaveSelectedLayersOnly
};
using TFractalSaveOptions = TFlagSet<TFractalSaveOption>;

// A document size whose images the computer has no memory for; the message names the size and both amounts.
class EImageSizeError : public std::runtime_error {
 public:
  EImageSizeError(std::int32_t width, std::int32_t height, double neededBytes, double availableBytes);
};

// What LoadFromPar, fractal files and undo read with.
inline constexpr TFractalLoadOptions kFullLoadOptions{
    TFractalLoadOption::flLoadImageSize, TFractalLoadOption::flLoadResolution, TFractalLoadOption::flLoadGamma,
    TFractalLoadOption::flLoadAntiAliasing};

// One author of a document: the date of the author's last change and the document's parameter text (without
// credits) when this credit was last current.
class TFractalCredit {
 public:
  TFractalCredit(std::string author, TDateTime date) : FAuthor(std::move(author)), FDate(date) {}

  const std::string& Author() const { return FAuthor; }
  void SetAuthor(std::string value) { FAuthor = std::move(value); }
  TDateTime Date() const { return FDate; }
  void SetDate(TDateTime value) { FDate = value; }
  const std::string& Parameters() const { return FParameters; }
  void SetParameters(std::string value) { FParameters = std::move(value); }

 private:
  std::string FAuthor;
  TDateTime FDate;
  std::string FParameters;
};

// Holds the document's controller so that it is made before the animation tree that registers with it and goes
// after it.
class TFractalControllerOwner {
 protected:
  std::unique_ptr<TAnimationController> FControllerObject = std::make_unique<TAnimationController>();
};

class TCustomFractal : private TFractalControllerOwner,
                       public TAnimationPersistentContainer,
                       public ILayerLoadListener,
                       public ICalculatePolicy {
 public:
  // Limits of the resolution (dots per inch of output) and the gamma; texts outside are refused.
  static constexpr double kMinResolution = 1;
  static constexpr double kMaxResolution = 10000;
  static constexpr double kDefaultResolution = 300;
  static constexpr double kMinGamma = 0.1;
  static constexpr double kMaxGamma = 10;
  static constexpr double kDefaultGamma = 2.2;
  static constexpr const char* kDefaultResolutionText = "300";
  static constexpr const char* kDefaultGammaText = "2.2";
  // Priority of a layer: its absolute index, plus these for the active layer and for a layer that shows.
  static constexpr std::int32_t kActivePriority = 16384;
  static constexpr std::int32_t kVisiblePriority = 32768;

  // Use CreateFractal: the set-up finishes in AfterConstruction.
  explicit TCustomFractal(TCalculationPurpose calculationPurpose);
  ~TCustomFractal() override;
  TCustomFractal(const TCustomFractal&) = delete;
  TCustomFractal& operator=(const TCustomFractal&) = delete;

  // The view objects, the layer "Background", the resolution and gamma defaults, one credit (the configured
  // owner, today) and the configured default comments. A descendant that sets up more calls the base first.
  virtual void AfterConstruction();

  // ---- update protocol ----
  void BeginUpdate();
  // A non-empty Description names the pending undo step; the outermost end processes what was collected.
  void EndUpdate(const std::string& description = {});
  // Inside a history block the first fhAdd makes an undo step and every later one updates it.
  void BeginHistoryBlock();
  void EndHistoryBlock();
  bool Updating() const { return FUpdating > 0; }
  // A request of a higher mode than the pending one raises it; its non-empty description then replaces the
  // pending one.
  virtual void RequestUpdate(TFractalHistoryMode mode, const std::string& description);
  void RequestRedraw();
  // Two consecutive processed updates with the same non-null origin form one undo step.
  void SetUpdateOrigin(const void* origin) { FUpdateOrigin = origin; }

  // ---- calculation ----
  // Every layer stops; waits until each calculation has ended.
  void Stop();
  void Resume();
  bool Computing() const;
  bool Resumable() const;
  bool Finished() const { return !Computing() && !Resumable(); }
  bool RenderAllowed();
  // The controller's first animated frame is not after its last.
  bool IsAnimated();
  TFractalTimer& Timer() const { return *FTimer; }
  TCalculationPurpose CalculationPurpose() const { return FCalculationPurpose; }

  // ---- layer tree ----
  // A new item, not inserted, attached to the document, its update bracket still open.
  std::unique_ptr<TLayer> NewLayer();
  std::unique_ptr<TLayerGroup> NewGroup();
  // Inserted at the active item's place and activated; one undo step ("New Layer", "New Group").
  TLayer& AddNewLayer(const std::string& caption);
  TLayerGroup& AddNewGroup(const std::string& caption);
  // A copy of the active item inserted at its place and activated ("Duplicate Layer").
  TLayerItem& AddDuplicateItem(const std::string& caption);
  // A copy of a layer or group with its calculated data, not inserted, not selected, its bracket still open.
  std::unique_ptr<TLayerItem> DuplicateItem(TLayerItem& source);
  // Copies of the selected items of Fractal inserted at the active item's position.
  void CopySelectedFrom(TCustomFractal& fractal);
  // The layer and group sections of the text the reader stands at, pasted at the active item's position (or,
  // while the reader animates, read into the selected items).
  void AddLoadedItems(TParReader& parReader);
  // The selected items as one undo step; nothing when nothing is selected or no layer would remain.
  void DeleteSelected();
  bool CanDeleteSelected();
  std::int32_t GetNumLayers() const;
  std::int32_t GetNumSelected() const;
  std::int32_t GetNumSelectedLayers() const;
  bool HasEditableLayers();
  // Every layer takes the configured background colour.
  void LoadBackground();
  // Every layer takes its formula's default location ("Reset Location").
  void ResetLocation();

  std::int32_t ActiveIndex() const { return FActiveIndex; }
  // Expects an index of All.
  void SetActiveIndex(std::int32_t value);
  TLayerItem* ActiveItem() const { return FActiveItem; }
  TLayer* ActiveLayer() const { return FActiveLayer; }
  const TLayerRefList& All() const { return FItems->All(); }
  TLayerList& Items() const { return *FItems; }

  // ---- document settings ----
  // Nothing when the size is unchanged; else stops and resizes every item ("Image Size"). A size whose images
  // do not fit into memory raises EImageSizeError (CheckImageSize) and changes nothing; so does SetAntiAliasing.
  void Resize(std::int32_t newWidth, std::int32_t newHeight);
  std::int32_t Width() const { return FWidth; }
  void SetWidth(std::int32_t value) { Resize(value, FHeight); }
  std::int32_t Height() const { return FHeight; }
  void SetHeight(std::int32_t value) { Resize(FWidth, value); }
  bool AntiAliasing() const { return FAntiAliasing; }
  void SetAntiAliasing(bool value);
  // 2 with anti-aliasing (items are twice the document's size), else 1.
  std::int32_t AntiAliasingScale() const { return FAntiAliasing ? 2 : 1; }
  // Raises EImageSizeError when the images of a Width x Height document (with or without anti-aliasing) need
  // more memory than the computer has available besides the images they would replace.
  void CheckImageSize(std::int32_t width, std::int32_t height, bool antiAliasing) const;
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& value);
  const std::string& Comments() const { return FComments; }
  void SetComments(const std::string& value);
  // The configured default comments.
  void ResetComments();
  TFloatValue& Gamma() { return FGamma; }
  TFloatValue& Resolution() { return FResolution; }
  TCalculateConcurrency Concurrency() const { return FConcurrency.load(); }
  void SetConcurrency(TCalculateConcurrency value) { FConcurrency.store(value); }
  // The document's own controller (the animation tree's Controller() answers its interface).
  TAnimationController& AnimationController() const { return *FControllerObject; }

  // ---- credits ----
  // The configured owner as the only author, dated today.
  void ResetCredits();
  // 0 is the newest.
  TFractalCredit& GetCredit(std::int32_t index) const { return *FCredits.at(static_cast<std::size_t>(index)); }
  std::int32_t CreditCount() const { return static_cast<std::int32_t>(FCredits.size()); }
  // Credit tracking; the fractal window switches it off while it loads or pastes.
  bool RecordChanges() const { return FRecordChanges; }
  void SetRecordChanges(bool value) { FRecordChanges = value; }

  // The active layer's plane point of a document pixel; "0", "0" without an active layer.
  void GetActiveLayerPixelCoordinates(double x, double y, IComplexValue& result);

  // ---- parameter text (FractalParText.cpp) ----
  // LoadFromParEx with kFullLoadOptions and no progress handler.
  void LoadFromPar(TParReader& parReader) override;
  // Replaces the content by the entry the reader stands at; OnProgress gets 0 and 100 and the layers' progress
  // in between, and may raise EAbortException to stop the load (the document keeps what was read).
  void LoadFromParEx(TParReader& parReader, TFractalLoadOptions options, const TReportProgressEvent& onProgress);
  // SaveToParEx with [fsSaveUIState].
  void SaveToPar(TParWriter& parWriter) override;
  // Comments, the "fractal" section, AfterSaveToPar, the item sections, then the entry's end.
  void SaveToParEx(TParWriter& parWriter, TFractalSaveOptions options);
  // A comment line with "$CALCTIME" (in any letter case) replaced by the calculation time.
  std::string ExpandCommentMacros(const std::string& line);
  // "author;date" per credit from the newest, joined by semicolons.
  std::string GetCreditsText() const;
  void SetCreditsText(const std::string& text);
  // A long date: the only credit's date, or the owner's credit of that date.
  void SetCreated(const std::string& text);
  // Name as the only author (today when the list had not exactly one credit).
  void SetAuthor(const std::string& name);
  // Start of every load: resolution and gamma defaults by Options, credits reset unless history is replaying.
  void ResetSettings(TFractalLoadOptions options);

  // ---- events ----
  std::function<void(TObject* sender)> OnChange;
  // The first layer starts calculating; called under FLayerSection on the starting thread: must not wait for
  // another thread that needs it.
  void SetOnStart(std::function<void(TObject* sender)> handler);

  // ---- ILayerLoadListener ----
  bool CanReuse(const std::string& label, TLayerItem& item) override;
  std::unique_ptr<TLayerItem> CreateItem(const std::string& label) override;

  // ---- ICalculatePolicy ----
  // The document's window is active; here always.
  bool GetActive() override { return true; }
  TCalculateConcurrency GetConcurrency() override { return FConcurrency.load(); }
  TInterfacePtr<ICalculatePolicyManager> GetPolicyManager() override;
  void SetPolicyManager(TInterfacePtr<ICalculatePolicyManager> manager) override;

 protected:
  // ---- hooks of the derived documents ----
  virtual void Redraw() {}
  // Base: the new size, and every item resized to it times AntiAliasingScale.
  virtual void ResizeLayers(std::int32_t newWidth, std::int32_t newHeight);
  // The bytes of the images ResizeLayers allocates for a Width x Height document whose items are Scale times
  // its size. Base: every layer's image in its present format (at least one index image).
  virtual double ImageBytes(std::int32_t width, std::int32_t height, std::int32_t scale) const;
  virtual void CreateViewObjects() {}
  virtual void FreeViewObjects() {}
  // Mode fhAdd or fhUpdate: the layer's calculated data is about to be lost to a recalculation.
  virtual void SaveLayerHistoryData(TFractalHistoryMode /*mode*/, TLayer& /*layer*/) {}
  // A processed update that enters the undo history: fhAdd a new step, fhUpdate the current one.
  virtual void HistoryNotification(TFractalHistoryMode /*mode*/, const std::string& /*description*/) {}
  // Undo or redo is running: no credits are tracked or reset.
  virtual bool GetHistoryReplaying() { return false; }
  // Events, the size and one open bracket per open document bracket for a new item.
  virtual void AttachItem(TLayerItem& item);
  // After every structure change of the tree (root list OnChange).
  virtual void ItemsChanged(TLayerList* sender, const std::string& description);
  // Before the first structure change of a bracket (root list OnChanging).
  virtual void ItemsChanging(TLayerList* /*sender*/) {}
  // Under FLayerSection, on the thread where a layer starts or ends its calculation.
  virtual void LayerStarted(TObject* sender, TLayerStartFlags flags);
  virtual void LayerStopped(TObject* sender);
  // After the "fractal" section, before the item sections.
  virtual void AfterSaveToPar(TParWriter& /*parWriter*/, TFractalSaveOptions /*options*/) {}

  // Every descendant's destructor calls this first: it stops the layers (a layer ending its run on a worker
  // thread calls the document's virtual LayerStopped, which must not meet a destructor that has already changed
  // the object's class) and leaves one bracket open, so that nothing is processed during the teardown. Once only.
  void BeginDestroy();

  void UpdateActiveItem();
  // The processed update continues the last undo step: the same update origin again, or an initialized history
  // block.
  bool ContinuesHistoryStep() const;
  // Processes the pending requests once no bracket is open.
  void ProcessPendingUpdate();

  // Raised while the tree is rebuilt (loads, deletions): UpdateActiveItem does nothing.
  std::int32_t FUpdateActiveItemSuspended = 0;
  std::int32_t FActiveIndex = 0;

 private:
  void UpdateCredits();
  void UpdatePriorities();
  void ItemRedraw(TLayerItem* sender);
  void ItemUpdate(TLayerItem* sender, TLayerHistoryFlags flags, const std::string& description);
  void ControllerBeginUpdate();
  void ControllerEndUpdate(TAnimationController* sender, TControllerHistoryMode mode,
                           const std::string& description);
  void ValidateValue(TObject* sender, const std::string& text, bool& valid);
  // A bracket closed with Description around PlaceNewItem: the bracket's end closes the new item's own bracket.
  void InsertNewItem(std::unique_ptr<TLayerItem> item, const std::string& caption, const std::string& description);
  // Caption, insertion at the active item's place (the top of an empty tree) and activation, without a bracket.
  void PlaceNewItem(std::unique_ptr<TLayerItem> item, const std::string& caption);
  // Inserts Item into List at Index, closes the new item's bracket and moves Index past it; a mask that would stand
  // first (at the top of List, or as the first copied item, Count 0) goes one place lower.
  void InsertCopiedItem(TLayerItemList& list, std::int32_t& index, std::int32_t count,
                        std::unique_ptr<TLayerItem> item);
  // The inserted items from Index of List on: the first active, the next Count - 1 selected.
  void SelectInsertedItems(TLayerItemList& list, std::int32_t index, std::int32_t count);
  static std::string OwnerName();
  static TDateTime Today();

  TLayerItem* FActiveItem = nullptr;
  TLayer* FActiveLayer = nullptr;
  bool FAntiAliasing = false;
  TCalculationPurpose FCalculationPurpose;
  std::string FCaption;
  std::string FComments;
  std::atomic<TCalculateConcurrency> FConcurrency{TCalculateConcurrency::ccSingleThreaded};
  std::vector<std::unique_ptr<TFractalCredit>> FCredits;
  bool FDestroying = false;
  TFloatValue FGamma;
  std::int32_t FHeight = 0;
  std::int32_t FHistoryBlockCount = 0;
  bool FHistoryBlockInitialized = false;
  const void* FLastUpdateOrigin = nullptr;
  TObject* FLastUpdateSender = nullptr;
  mutable std::recursive_mutex FLayerSection;
  std::function<void(TObject* sender)> FOnStart;
  std::mutex FPolicyManagerLock;
  TInterfacePtr<ICalculatePolicyManager> FPolicyManager;
  bool FRecordChanges = true;
  bool FRedrawRequired = false;
  TFloatValue FResolution;
  std::int32_t FRunningLayers = 0;
  std::string FUpdateDescription;
  TFractalHistoryMode FUpdateModeRequired = TFractalHistoryMode::fhNothing;
  const void* FUpdateOrigin = nullptr;
  bool FUpdateRequired = false;
  std::int32_t FUpdating = 0;
  std::int32_t FWidth = 0;

 protected:
  // Declared last so that they go first: the layers refer to the list of rectangles, the timer to the layers.
  std::unique_ptr<TUpdateRectList> FUpdateRectList;
  std::unique_ptr<TLayerList> FItems;
  std::unique_ptr<TFractalTimer> FTimer;
};

// Creates a document of class T (TCustomFractal or a descendant) and finishes its set-up.
template <class T, class... TArgs>
std::unique_ptr<T> CreateFractal(TArgs&&... args) {
  auto fractal = std::make_unique<T>(std::forward<TArgs>(args)...);
  fractal->AfterConstruction();
  return fractal;
}

// Told of every rectangle of the display bitmap that was drawn again.
class IFractalListener {
 public:
  virtual void Invalidate(const TRect& r) = 0;

 protected:
  ~IFractalListener() = default;
};

// What a window needs of its document's display.
class IFractal : public IOwnedInterface {
 public:
  virtual void Resize(std::int32_t newWidth, std::int32_t newHeight) = 0;
  // nullptr removes the listener; the listener must outlive its registration.
  virtual void SetListener(IFractalListener* listener) = 0;

 protected:
  ~IFractal() = default;
};

class TFractal : public TCustomFractal, public IFractal {
 public:
  using TCustomFractal::TCustomFractal;
  ~TFractal() override;

  TDirectBitmap& Bitmap() const { return *FBitmap; }
  TUpdateManager& UpdateManager() const { return *FUpdateManager; }
  std::int32_t PixelsPerInch() const { return FPixelsPerInch; }
  // The display and every layer take the new density; credits, priorities and OnChange without an undo step.
  void SetPixelsPerInch(std::int32_t value);

  // ---- IFractal ----
  void Resize(std::int32_t newWidth, std::int32_t newHeight) override { TCustomFractal::Resize(newWidth, newHeight); }
  void SetListener(IFractalListener* listener) override;

  // Called on the display thread: the progress of a long redraw in percent, while no layer calculates.
  void SetOnDrawing(TReportProgressEvent handler);
  // Called on the display thread: a rectangle of the bitmap was drawn again.
  void SetOnInvalidate(TInvalidateEvent handler);

 protected:
  void Redraw() override;
  void ResizeLayers(std::int32_t newWidth, std::int32_t newHeight) override;
  // The layers' images and the display bitmap.
  double ImageBytes(std::int32_t width, std::int32_t height, std::int32_t scale) const override;
  void CreateViewObjects() override;
  void FreeViewObjects() override;
  void AttachItem(TLayerItem& item) override;
  void ItemsChanged(TLayerList* sender, const std::string& description) override;
  void ItemsChanging(TLayerList* sender) override;
  void LayerStarted(TObject* sender, TLayerStartFlags flags) override;
  void LayerStopped(TObject* sender) override;

 private:
  std::unique_ptr<TDirectBitmap> FBitmap;
  // The handlers are set on the user-interface thread and called on the display thread.
  std::mutex FEventLock;
  TReportProgressEvent FOnDrawing;
  TInvalidateEvent FOnInvalidate;
  // The display is suspended between the tree's OnChanging and OnChange.
  bool FItemsChanging = false;
  std::atomic<IFractalListener*> FListener{nullptr};
  std::int32_t FPixelsPerInch = TLayer::kDefaultPixelsPerInch;
  TThreadPtr<TUpdateManager> FUpdateManager;
};

}  // namespace zt
