#pragma once
// The gradient of a layer: two groups of control points (nodes) on a cyclic scale of 400 positions, one for the
// colour (red, green, blue) and one for the opacity, each joined by linear or smooth (cubic) segments. From them
// the gradient keeps its colour table, 128 entries per position, through which index pixels become colours. While
// the groups are linked the opacity nodes take the colour nodes' positions.
//
// Every edit is reported through OnUpdate, so that the layer can record an undo step (gaHistoryAdd starts one,
// gaHistoryUpdate adds to it) and redraw (gaRedraw, after the table was refilled); edits between BeginUpdate and
// EndUpdate are one report. A preview (BeginPreview .. EndPreview) redraws without undo steps and is either
// cancelled, which restores the gradient as it was, or applied as one step.
//
// The gradient owns its groups, the groups own their nodes, and the gradient owns the table. Everything runs on
// the user-interface thread; calculation threads only read the table.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "formula/parameters/AnimationPersistentContainer.h"
#include "layers/ConvertTable.h"
#include "values/ValueHolders.h"

namespace zt {

class TEntryCollection;
class TGradient;
class TGradientInterpreter;
class TGradientItems;

// A MAP palette file that cannot be opened or read.
class EGradientError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class TGradientAnimation : std::uint8_t { gasAnimated, gasRecording, gasKeyAtFrame };
using TGradientAnimationState = TFlagSet<TGradientAnimation>;

enum class TGradientUpdateState : std::uint8_t { guIdle, guChanging, guControllerChange, guUpdating };
enum class TGradientUpdateTarget : std::uint8_t { gtColor, gtOpacity };
using TGradientUpdateTargets = TFlagSet<TGradientUpdateTarget>;
// The kind of an edit: repeated edits of one kind (other than general ones) continue one undo step.
enum class TGradientAction : std::uint8_t { gaGeneral, gaAdjust, gaRotation, gaComments };
enum class TGradientUpdateAction : std::uint8_t { gaBeginPreview, gaRedraw, gaHistoryAdd, gaHistoryUpdate };
enum class TGradientEndPreviewAction : std::uint8_t { epCancel, epApply };

enum class TGradientMoveOption : std::uint8_t { gmReverseNodeOrder };

// The channels of a colour node: bytes of its colour, or parts of its HSL value (hue 0..359, the others 0..255).
enum class TGradientColorChannel : std::uint8_t { gcRed, gcGreen, gcBlue, gcHue, gcSaturation, gcLuminance };
// What a value of the selected nodes reads when none is selected, and when the selected ones differ.
inline constexpr std::int32_t kNoNodeSelected = -2147483647 - 1;
inline constexpr std::int32_t kSelectedNodesDiffer = -2147483647;
using TGradientMoveOptions = TFlagSet<TGradientMoveOption>;

enum class TGradientSaveOption : std::uint8_t {
  gsColor,               // the "gradient" section
  gsOpacity,             // the "opacity" section (and "linked")
  gsActive,              // "active" in each section
  gsCaption,             // "title" in the first section
  gsCommentsSeparately,  // the comments as comment lines before the sections
  gsSavingToFile,        // with both sections: the gradient counts as saved
  gsSelected,            // "selected" for every node
};
using TGradientSaveOptions = TFlagSet<TGradientSaveOption>;

enum class TGradientLoadOption : std::uint8_t {
  glLoadParComments,     // the comment lines before the entry become the comments
  glLoadingFromFile,     // the gradient counts as saved
  glLoadingFromFractal,  // a text without opacity section resets the opacity
};
using TGradientLoadOptions = TFlagSet<TGradientLoadOption>;

// Cubic, quadratic, linear and constant coefficient of one channel of one segment.
using TGradientCoefficients = std::array<float, 4>;

using TGradientUpdateEvent =
    std::function<void(TGradient* sender, TGradientUpdateAction action, const std::string& description)>;
using TGradientNotifyEvent = std::function<void(TGradient* sender)>;

// One control point. Its position is an animated integer of any size; Position is it on the circle.
class TGradientNode : public TAnimationContainer {
 public:
  TGradientNode(TGradientItems* items, std::int32_t virtualPosition);

  std::int32_t Index() const { return FIndex; }
  std::int32_t NodeIndex() const { return FNodeIndex; }
  TGradientItems& Items() const { return *FItems; }
  // The animated position; while the group is linked to a master, that of the master's node at the same index.
  IOrdinalValue& VirtualPosition() const;
  int Position() const;
  bool Selected() const { return FSelected; }
  // Also selects the linked group's node at the same index.
  void SetSelected(bool value);
  // When Node lies on the same position after this node, this node moves to Node's index (so after it).
  void MoveAfter(TGradientNode& node);
  TGradientAnimationState AnimationState();
  // Each channel of the node's value x becomes 255 - x.
  virtual void Invert() = 0;
  // Random channel values.
  virtual void Randomize() = 0;

  void ValueChanged(IInterface* value) override;

 protected:
  // The animation state of the node's own value (colour or opacity).
  virtual void AddValueState(TGradientAnimationState& state) = 0;
  static void AddAnimationState(IInterface& value, TGradientAnimationState& state);

 private:
  friend class TGradient;
  friend class TGradientItems;

  std::int32_t FIndex = 0;
  TGradientItems* FItems;
  std::int32_t FNodeIndex = 0;
  bool FSelected = false;
  TInterfacePtr<IOrdinalValue> FVirtualPosition;
};

class TGradientColorNode : public TGradientNode {
 public:
  TGradientColorNode(TGradientItems* items, std::int32_t virtualPosition, TRGBAColor color);

  // Always opaque.
  IColorValue& Color() const { return *FColor; }
  std::int32_t GetChannel(TGradientColorChannel channel) const;
  // Clamped to the channel's range; a part of the HSL value is kept as given, the colour made from it.
  void SetChannel(TGradientColorChannel channel, std::int32_t value);
  void Invert() override;
  void Randomize() override;

  void ValueChanged(IInterface* value) override;

 protected:
  void AddValueState(TGradientAnimationState& state) override;

 private:
  TInterfacePtr<IColorValue> FColor;
  THSLColor FHSLColor;
  // Non-zero while a channel is written through HSL, whose values must survive the colour's own report.
  std::int32_t FUpdatingHSL = 0;
};

class TGradientOpacityNode : public TGradientNode {
 public:
  TGradientOpacityNode(TGradientItems* items, std::int32_t virtualPosition, std::int32_t opacity);

  // 0..255.
  IOrdinalValue& Opacity() const { return *FOpacity; }
  void Invert() override;
  void Randomize() override;

  void ValueChanged(IInterface* value) override;

 protected:
  void AddValueState(TGradientAnimationState& state) override;

 private:
  TInterfacePtr<IOrdinalValue> FOpacity;
};

// One group of nodes: kept in position order (Item) and in the order they were inserted (Node), which does not
// change when they move and gives them a stable identity.
class TGradientItems : public TAnimationContainer {
 public:
  TGradientItems(TGradient* gradient, TGradientUpdateTarget target);
  ~TGradientItems() override;

  TGradient& Gradient() const { return *FGradient; }
  int Count() const { return static_cast<int>(FItems.size()); }
  TGradientNode& GetItem(int index) const { return *FItems[index]; }
  TGradientNode& GetNode(int index) const { return *FNodes[index]; }

  // The index of the new node, which goes after the nodes on its position and takes the gradient's current
  // value there, so inserting alone changes nothing. -1 inside a mirrored operation of the linked group.
  int Insert(std::int32_t virtualPosition);
  // At the last node's position (0 when empty).
  TGradientNode& InsertEnd();
  void Delete(int index);
  void Clear();
  // New virtual positions for all nodes, in position order; stacked nodes that move together keep their order.
  void Move(const std::vector<std::int32_t>& newPositions, TGradientMoveOptions options);
  // The default nodes of the group.
  virtual void LoadDefault() = 0;

  bool Active() const { return FActive; }
  void SetActive(bool value);
  bool Smooth() const { return FSmooth; }
  void SetSmooth(bool value);
  // The master's rotation while linked.
  IOrdinalValue& Rotation() const;
  // The rotation as -200..199.
  std::int32_t NormalizedRotation() const;
  void SetNormalizedRotation(std::int32_t value);
  TGradientItems* Link() const { return FLink; }

  // Editing operations (GradientEditing.cpp), each one update of the gradient.
  // Every node inverted, mirrored to the linked group.
  void Invert();
  // Positions mirrored (p becomes 399 - p); stacked nodes keep their order.
  void Reverse();
  // New nodes 40 to 189 positions apart from a random start below 40, with random values; node 0 selected.
  void Randomize();
  void SelectAll();
  void SelectNone();
  void InvertSelection();
  // The node after the last selected one (node 0 after the last node or when none is selected), alone.
  void SelectNext();
  // The node before the first selected one (the last node before node 0 or when none is selected), alone.
  void SelectPrevious();
  void DeleteSelection();
  // The number of selected nodes.
  int Selected() const;
  // The virtual position of the selected nodes, or kNoNodeSelected or kSelectedNodesDiffer.
  std::int32_t SelectedPosition() const;
  // Moves the selected node when exactly one is selected.
  void SetSelectedPosition(std::int32_t value);

  void BeginUpdate();
  void EndUpdate(const std::string& description);

  // The coefficients of one channel of segment Segment (node Segment to the next, cyclic).
  void CalculateCoefficients(int segment, const TGradientInterpreter& interpreter,
                             TGradientCoefficients& coefficients) const;
  // Refills the group's channels of the table after a change of Node (nil: of anything).
  void UpdateTable(TGradientNode* node);
  // Reports an edit of Node (nil: of anything) to the gradient; ignored while the group's reports are disabled.
  void NotifyEdit(TGradientNode* node, TGradientAction action, const std::string& description);
  // Reports a change that needs no new table (selection, active group, caption).
  void NotifyChange();

  void ValueChanged(IInterface* value) override;

 protected:
  virtual std::unique_ptr<TGradientNode> CreateNode(std::int32_t virtualPosition) = 0;
  virtual void ClearTable() = 0;
  // Fills segment Segment of every channel of the group.
  virtual void UpdateSegment(int segment) = 0;
  void FillSegment(int segment, const TGradientInterpreter& interpreter, std::uint8_t TRGBAColor::*channel);
  // The value of the selected nodes, or kNoNodeSelected or kSelectedNodesDiffer.
  template <class TValueOf>
  std::int32_t SelectedValue(TValueOf valueOf) const;
  // Sets every selected node in one update.
  template <class TSet>
  void SetSelectedValues(TSet set);

 private:
  friend class TGradient;
  friend class TGradientNode;

  // A mirrored operation runs once on each group; false when this group is already inside one.
  bool BeginLinkedUpdate();
  void EndLinkedUpdate(const std::string& description);
  void InsertAt(int index, int nodeIndex, std::unique_ptr<TGradientNode> node);
  void DeleteAt(int index);
  void ClearNodes();
  // After the node's position value changed: its place in position order.
  void Resort(TGradientNode& node);
  void MoveTo(int oldIndex, int newIndex);
  // MoveTo in this group and the linked one, reported as one edit.
  void MoveNode(int oldIndex, int newIndex);
  void Renumber();
  void SetLink(TGradientItems* master);

  bool FActive = false;
  std::int32_t FCurrentRotation = 0;
  TGradient* FGradient;
  std::vector<TGradientNode*> FItems;
  TGradientItems* FLink = nullptr;
  bool FLinkedUpdate = false;
  TGradientItems* FLinkMaster = nullptr;
  std::vector<std::unique_ptr<TGradientNode>> FNodes;
  TInterfacePtr<IOrdinalValue> FRotation;
  bool FSmooth = false;
  TGradientUpdateTarget FTarget;
  std::int32_t FUpdateDisabled = 0;
};

class TGradientColorItems : public TGradientItems {
 public:
  explicit TGradientColorItems(TGradient* gradient);

  TGradientColorNode& GetItem(int index) const {
    return static_cast<TGradientColorNode&>(TGradientItems::GetItem(index));
  }
  TGradientColorNode& GetNode(int index) const {
    return static_cast<TGradientColorNode&>(TGradientItems::GetNode(index));
  }
  void LoadDefault() override;
  // Replaces the nodes by a linear gradient within 4 of every one of 256 palette entries, channel by channel.
  void LoadPalette(const std::array<TRGBColor, 256>& data);
  void CalculateRedCoefficients(int segment, TGradientCoefficients& coefficients) const;
  void CalculateGreenCoefficients(int segment, TGradientCoefficients& coefficients) const;
  void CalculateBlueCoefficients(int segment, TGradientCoefficients& coefficients) const;

  // The colour (TColor) of the selected nodes, or kNoNodeSelected or kSelectedNodesDiffer.
  std::int32_t SelectedColor() const;
  void SetSelectedColor(TColor value);
  std::int32_t GetSelectedChannel(TGradientColorChannel channel) const;
  void SetSelectedChannel(TGradientColorChannel channel, std::int32_t value);
  // Random nodes, alternately light (every channel 192..255) and dark (0..127) with one or two darkened channels.
  void RandomizeBright();
  // Random nodes, alternately light (every channel 192..255) and dark (0..127).
  void RandomizeMisty();

 protected:
  std::unique_ptr<TGradientNode> CreateNode(std::int32_t virtualPosition) override;
  void ClearTable() override;
  void UpdateSegment(int segment) override;

 private:
  // RandomizeBright (Darken) and RandomizeMisty.
  void RandomizeBands(bool darken);
};

class TGradientOpacityItems : public TGradientItems {
 public:
  explicit TGradientOpacityItems(TGradient* gradient);

  TGradientOpacityNode& GetItem(int index) const {
    return static_cast<TGradientOpacityNode&>(TGradientItems::GetItem(index));
  }
  TGradientOpacityNode& GetNode(int index) const {
    return static_cast<TGradientOpacityNode&>(TGradientItems::GetNode(index));
  }
  void LoadDefault() override;
  void CalculateOpacityCoefficients(int segment, TGradientCoefficients& coefficients) const;

  // The opacity of the selected nodes, or kNoNodeSelected or kSelectedNodesDiffer.
  std::int32_t SelectedOpacity() const;
  void SetSelectedOpacity(std::int32_t value);

 protected:
  std::unique_ptr<TGradientNode> CreateNode(std::int32_t virtualPosition) override;
  void ClearTable() override;
  void UpdateSegment(int segment) override;
};

class TGradient : public TAnimationPersistentContainer {
 public:
  // Within Container's animation tree, or (nil) on the shared stand-by controller. Starts as the default gradient.
  explicit TGradient(TAnimationContainer* container);
  ~TGradient() override;

  TGradientColorItems& Color() const { return *FColor; }
  TGradientOpacityItems& Opacity() const { return *FOpacity; }
  const TConvertTable& Table() const { return *FTable; }
  TConvertTable& Table() { return *FTable; }

  // The default nodes, then the gradient the settings name as default (its errors are ignored).
  void Initialize();

  void BeginUpdate();
  void EndUpdate(const std::string& description);
  // The next edit starts a new undo step.
  void FinishUpdate();
  // The pending edit came from the animation controller.
  void NotifyControllerChange();

  void BeginPreview();
  void EndPreview(TGradientEndPreviewAction action, const std::string& description);
  // Back to the gradient as it was when the preview began.
  void ResetPreview();
  bool PreviewMode() const { return FPreviewing > 0; }

  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& value);
  const std::string& Comments() const { return FComments; }
  void SetComments(const std::string& value);
  bool Linked() const { return FLinked; }
  void SetLinked(bool value);
  bool Modified() const { return FModified; }
  void SetModified(bool value) { FModified = value; }
  bool Transparent() const { return FTransparent; }

  // Parameter text: the "gradient" and "opacity" sections.
  void LoadFromPar(TParReader& reader) override { LoadFromParEx(reader, {}); }
  void LoadFromParEx(TParReader& reader, TGradientLoadOptions options);
  void SaveToPar(TParWriter& writer) override;
  void SaveToParEx(TParWriter& writer, TGradientSaveOptions options, const std::string& parCaption);
  // Replaces the colours by the reduction of a MAP palette file; the opacity goes back to its default.
  void LoadMapPalette(const std::string& fileName);
  // Unlinks, replaces the colour nodes by grey ones showing the opacity nodes, and makes the gradient opaque.
  void InitializeColorToOpacity();

  TGradientNotifyEvent OnChange;
  TGradientNotifyEvent OnDestroy;
  TGradientNotifyEvent OnTransparentChange;
  TGradientUpdateEvent OnUpdate;

 private:
  friend class TGradientItems;

  struct TSectionRead;
  void ReadSection(TParReader& reader, TGradientItems& group, TSectionRead& section, std::string& name);

  void NotifyChange(TGradientItems& group);
  void NotifyEdit(TGradientItems& group, TGradientNode* node, TGradientAction action, const std::string& description);
  void PerformUpdate();
  void UpdateTransparent();

  std::string FCaption;
  std::string FComments;
  std::unique_ptr<TConvertTable> FTable;
  std::unique_ptr<TGradientColorItems> FColor;
  std::unique_ptr<TGradientOpacityItems> FOpacity;
  bool FLinked = false;
  bool FModified = false;
  bool FTransparent = false;
  std::int32_t FPreviewing = 0;
  std::string FPreviewParameters;
  std::int32_t FUpdating = 0;
  TGradientUpdateState FUpdateState = TGradientUpdateState::guIdle;
  TGradientUpdateTargets FUpdateTargets;
  TGradientAction FUpdateAction = TGradientAction::gaGeneral;
  TGradientAction FLastUpdateAction = TGradientAction::gaGeneral;
  TGradientNode* FUpdateColorNode = nullptr;
  TGradientNode* FUpdateOpacityNode = nullptr;
  std::string FUpdateDescription;
};

// Selects one channel of a node for the coefficient and table routines.
class TGradientInterpreter {
 public:
  virtual int GetValue(const TGradientNode& node) const = 0;

 protected:
  ~TGradientInterpreter() = default;
};
const TGradientInterpreter& RedInterpreter();
const TGradientInterpreter& GreenInterpreter();
const TGradientInterpreter& BlueInterpreter();
const TGradientInterpreter& OpacityInterpreter();

// The 256 entries of a MAP palette text; EGradientError "Error reading MAP palette file" when it does not read.
std::array<TRGBColor, 256> ParseMapPalette(std::string_view text);
// One entry, named after the file, holding the gradient made from a MAP file; the caller owns the collection.
std::unique_ptr<TEntryCollection> MapFileToGradientEntries(const std::string& fileName);

}  // namespace zt
