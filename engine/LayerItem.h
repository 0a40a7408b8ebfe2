#pragma once
// TLayerItem: what layers and groups have in common. An item lies in the item list of a document or of a group,
// has a caption, visibility, an animated opacity and merge mode and a size, and turns every change into the
// item's update protocol: changes collect while an update bracket is open and are reported once, through
// OnUpdate, with the flags that tell the document how the change enters the undo history; ApplyUpdate then lets
// a layer restart its calculation.
//
// A new item starts with one update bracket open: its creator attaches it (events, list) and calls EndUpdate,
// which reports the first change with empty flags.
//
// Ownership: the list that holds an item owns it (TLayerItemList); the item owns its texture and its animated
// values. Threads: everything runs on the user-interface thread, except that the display update thread reads
// Visible, MergeModeValue, OpacityValue and Mask while it merges; those are single atomic stores.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/merge/MergeMode.h"
#include "engine/ProgressManager.h"
#include "formula/parameters/AnimationPersistentContainer.h"
#include "values/Animation.h"
#include "values/ValueHolders.h"

namespace zt {

class TLayer;
class TLayerGroup;
class TLayerItem;
class TLayerItemList;
class TParReader;
class TParWriter;

enum class TLayerUpdateState : std::uint8_t { luIdle, luChanging, luControllerChange, luUpdating };
// lhAddFirst: continues the item's previous undoable change of the same action (one undo step);
// lhAddAlways: starts a new undo step; lhRecalculating: the layer calculates again; lhControllerChange: the
// animation controller caused the change.
enum class TLayerHistoryFlag : std::uint8_t { lhAddFirst, lhAddAlways, lhRecalculating, lhControllerChange };
using TLayerHistoryFlags = TFlagSet<TLayerHistoryFlag>;
enum class TLayerControllerFlag : std::uint8_t { lcNewHistoryState };
using TLayerControllerFlags = TFlagSet<TLayerControllerFlag>;
// lmMask: a mask of the nearest non-mask item above it; lmMaskOnly: a mask whose content is used only as a mask.
enum class TLayerMask : std::uint8_t { lmNormal, lmMask, lmMaskOnly };
enum class TLayerSaveOption : std::uint8_t { lsSaveRelativePaths, lsSaveUIState };
using TLayerSaveOptions = TFlagSet<TLayerSaveOption>;

using TLayerItemEvent = std::function<void(TLayerItem* sender)>;
using TLayerUpdateEvent =
    std::function<void(TLayerItem* sender, TLayerHistoryFlags flags, const std::string& description)>;

// A visitor of the items of a tree (TLayerItemList::Enumerate, TLayerItem::Enumerate). For a group, answering
// true makes the walk descend into the group's items. The walk holds the visitor by reference while it runs.
class ILayerEnumerator {
 public:
  virtual bool Visit(TLayerItem& item) = 0;

 protected:
  ~ILayerEnumerator() = default;
};

// Implemented by the document, which outlives the items: asked while sections are read whether an existing item
// suits a section label ("layer", "group"), and to create a new item for a label (nullptr for an unknown label).
// A created item comes with its update bracket still open.
class ILayerLoadListener {
 public:
  virtual bool CanReuse(const std::string& label, TLayerItem& item) = 0;
  virtual std::unique_ptr<TLayerItem> CreateItem(const std::string& label) = 0;

 protected:
  ~ILayerLoadListener() = default;
};

// The texture of an item on the accelerated display.
class TLayerItemTexture : public TObject {
 public:
  virtual void BindTexture() = 0;
  // The item changed colour-table entries.
  virtual void NotifyTableChanged() = 0;
};

// A new action number for a run of changes that form one undo step (an opacity drag, a gradient edit); 0 never
// merges. Process-wide, counting from 1.
std::int32_t NewUpdateAction();

class TLayerItem : public TAnimationPersistentContainer {
 public:
  ~TLayerItem() override;

  // The dispatch of visitors and typed lists: the layer and the group answer themselves.
  virtual TLayer* AsLayer() { return nullptr; }
  virtual TLayerGroup* AsGroup() { return nullptr; }

  void BeginUpdate();
  // A non-empty Description names the pending change.
  void EndUpdate(const std::string& description = {});

  // Calls Enumerator.Visit for the item; a group goes on into its items.
  virtual void Enumerate(ILayerEnumerator& enumerator);

  // The item this mask belongs to (nullptr outside a list).
  TLayerItem* GetMaskParent() const;
  bool HasActiveMask() const;
  bool HasMaskOnlyMask() const;

  // The animation controller changed the frame or its state: a pending undoable change becomes a change of the
  // controller (with lcNewHistoryState) or a plain one; the next change starts a new undo step.
  virtual void NotifyControllerChange(TLayerControllerFlags flags);
  // The next undoable change starts a new undo step.
  void ResetUpdateAction() { FLastUpdateAction = 0; }

  void Resize(std::int32_t newWidth, std::int32_t newHeight);

  // The item's section: LoadFromParEx(ParReader, none) and SaveToParEx(ParWriter, [lsSaveUIState]).
  void LoadFromPar(TParReader& parReader) override;
  void SaveToPar(TParWriter& parWriter) override;
  // The reader stands on the section's label (read or not yet read); reports progress 0..100.
  virtual void LoadFromParEx(TParReader& parReader, const TReportProgressEvent& onProgress) = 0;
  virtual void SaveToParEx(TParWriter& parWriter, TLayerSaveOptions options) = 0;

  std::int32_t AbsoluteIndex() const { return FAbsoluteIndex; }
  void SetAbsoluteIndex(std::int32_t value) { FAbsoluteIndex = value; }
  // Takes Next as the absolute index and counts on; a group numbers its items after itself.
  virtual void AssignAbsoluteIndex(std::int32_t& next);
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& value);
  bool Editable() const { return FEditable; }
  void SetEditable(bool value);
  std::int32_t Height() const { return FHeight; }
  void SetHeight(std::int32_t value) { Resize(FWidth, value); }
  std::int32_t Index() const { return FIndex; }
  virtual TLayerMask Mask() const { return TLayerMask::lmNormal; }
  virtual void SetMask(TLayerMask) {}
  IOrdinalValue& MergeMode() const { return *FMergeMode; }
  TMergeMode MergeModeValue() const { return FMergeModeValue.load(std::memory_order_relaxed); }
  IOrdinalValue& Opacity() const { return *FOpacity; }
  std::int32_t OpacityValue() const { return FOpacityValue.load(std::memory_order_relaxed); }
  TLayerItemList* Parent() const { return FParent; }
  // Stores the list (by the list that takes the item in).
  virtual void SetParent(TLayerItemList* list) { FParent = list; }
  bool Selected() const { return FSelected; }
  void SetSelected(bool value);
  TLayerItemTexture* Texture() const { return FTexture.get(); }
  void SetTexture(std::unique_ptr<TLayerItemTexture> value) { FTexture = std::move(value); }
  // Whether the item has transparent pixels; an item that is no layer always answers true.
  virtual bool Transparent() const { return true; }
  bool Visible() const { return FVisible.load(std::memory_order_relaxed); }
  void SetVisible(bool value);
  std::int32_t Width() const { return FWidth; }
  void SetWidth(std::int32_t value) { Resize(value, FHeight); }

  TLayerItemEvent OnLockPreview;
  TLayerItemEvent OnRedraw;
  TLayerUpdateEvent OnUpdate;

 protected:
  // Within Owner's animation tree; the merge mode starts at DefaultMergeMode, the opacity at 100. Leaves one
  // update bracket open.
  explicit TLayerItem(TAnimationContainer* owner, TMergeMode defaultMergeMode = TMergeMode::mmNormal);

  // A plain change: reported with empty flags unless an undoable change is pending.
  void Changed();
  // The item must be drawn again (without calculation).
  void Redraw();
  // An undoable change; Action 0 never merges with the previous change.
  void RequestUpdate(std::int32_t action, const std::string& description);
  // Asks the document to freeze its thumbnail before a visible change.
  void LockPreview();
  // Delivers what is pending once no bracket is open.
  void PerformUpdate();
  TLayerUpdateState UpdateState() const { return FUpdateState; }

  void ValueChanged(IInterface* value) override;
  // The width or the height changed (inside an update bracket).
  virtual void Resized() {}
  virtual void DoUpdate(TLayerHistoryFlags flags, const std::string& description);
  // After the pending changes were reported: a layer restarts its calculation here when it must.
  virtual void ApplyUpdate() {}

  // The keys every item section shares. ResetParValues before the section's keys; ReadParSetting answers
  // whether it took the setting Name; ApplyParValues after the whole section, sub-sections included.
  void ResetParValues();
  bool ReadParSetting(TParReader& parReader, const std::string& name);
  void ApplyParValues(TParReader& parReader);
  void WriteParSettings(TParWriter& parWriter, TLayerSaveOptions options);
  // The name of the section's first setting: when the caller has not read the section's label yet, the first
  // read meets it, and it must be Label (else the reader's invalid-entry error).
  static std::string ReadFirstSetting(TParReader& parReader, std::string_view label);

 private:
  friend class TLayerItemList;

  std::int32_t FAbsoluteIndex = 0;
  std::string FCaption;
  bool FEditable = false;
  std::int32_t FHeight = 0;
  std::int32_t FIndex = 0;
  std::int32_t FLastUpdateAction = 0;
  TInterfacePtr<IOrdinalValue> FMergeMode;
  std::atomic<TMergeMode> FMergeModeValue;
  TInterfacePtr<IOrdinalValue> FOpacity;
  std::atomic<std::int32_t> FOpacityValue{100};
  std::string FParCaption;
  bool FParEditable = true;
  TLayerItemList* FParent = nullptr;
  bool FParVisible = true;
  std::string FParMergeMode;
  std::string FParOpacity;
  bool FPerformingUpdate = false;
  bool FRedrawRequired = false;
  bool FSelected = false;
  std::unique_ptr<TLayerItemTexture> FTexture;
  std::int32_t FUpdateAction = 0;
  std::string FUpdateDescription;
  TLayerUpdateState FUpdateState = TLayerUpdateState::luIdle;
  std::int32_t FUpdating = 0;
  // Starts hidden and not editable: the constructor's SetVisible and SetEditable are the new item's first change.
  std::atomic<bool> FVisible{false};
  std::int32_t FWidth = 0;
};

}  // namespace zt
