// The gradient's model: nodes, groups, the update protocol with its undo reports and previews, and the colour
// table filled from the segment curves. The parameter text and palette files are in GradientParText.cpp.

#include "layers/Gradient.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "values/AnimatedColor.h"
#include "values/AnimatedOrdinal.h"

namespace zt {

namespace {

// Positions are kept unwrapped in a range symmetric around zero, so the most negative 32-bit value
// is left out and negating a position cannot overflow.
constexpr std::int32_t kMaxVirtualPosition = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMinVirtualPosition = -kMaxVirtualPosition;
// Table entries written per segment step: the curve's value, then the midpoint to the next one.
constexpr int kStepsPerPosition = kEntriesPerPosition / 2;

const char* const kAdjustPoint = "Adjust Gradient Point";

// Takes 64 bits so that callers can add two 32-bit quantities first and saturate afterwards:
// 2147483600 + 100 becomes 2147483647 instead of wrapping to a negative position.
std::int32_t ClampVirtualPosition(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, kMinVirtualPosition, kMaxVirtualPosition));
}

// Follows the current floating-point rounding mode; under the default one, halves go to the even
// neighbour, so 2.5 gives 2 and 3.5 gives 4.
int RoundToInt(double value) { return static_cast<int>(std::nearbyint(value)); }

// One class serves red, green and blue: the member pointer selects the byte to read. The downcast
// is unchecked, so it may only be given nodes of a color group.
class TColorChannelInterpreter : public TGradientInterpreter {
 public:
  explicit TColorChannelInterpreter(std::uint8_t TRGBAColor::*channel) : FChannel(channel) {}
  int GetValue(const TGradientNode& node) const override {
    return static_cast<const TGradientColorNode&>(node).Color().Value().*FChannel;
  }

 private:
  std::uint8_t TRGBAColor::*FChannel;
};

// The downcast is unchecked here too: only nodes of an opacity group may be passed in.
class TOpacityChannelInterpreter : public TGradientInterpreter {
 public:
  int GetValue(const TGradientNode& node) const override {
    return static_cast<const TGradientOpacityNode&>(node).Opacity().Value();
  }
};

}  // namespace

// The interpreters hold no changing state, so one shared instance per channel is enough. It is
// built on the first call and the reference stays valid afterwards.
const TGradientInterpreter& RedInterpreter() {
  static const TColorChannelInterpreter interpreter(&TRGBAColor::R);
  return interpreter;
}
const TGradientInterpreter& GreenInterpreter() {
  static const TColorChannelInterpreter interpreter(&TRGBAColor::G);
  return interpreter;
}
const TGradientInterpreter& BlueInterpreter() {
  static const TColorChannelInterpreter interpreter(&TRGBAColor::B);
  return interpreter;
}
const TGradientInterpreter& OpacityInterpreter() {
  static const TOpacityChannelInterpreter interpreter;
  return interpreter;
}

// ---- nodes ----

TGradientNode::TGradientNode(TGradientItems* items, std::int32_t virtualPosition)
    : TAnimationContainer(items),
      FItems(items),
      FVirtualPosition(CreateAnimatedOrdinal(this, virtualPosition, kMinVirtualPosition, kMaxVirtualPosition)) {}

// In a linked opacity group this returns the master's value at the same index, so reading and
// writing a position both go to the color node. The pairing holds only while both groups keep the
// same order. The bounds test covers the moments when one group has already gained or lost a node
// and the other has not; the node then falls back on its own value.
IOrdinalValue& TGradientNode::VirtualPosition() const {
  if (FItems->FLinkMaster && FIndex < FItems->FLinkMaster->Count())
    return FItems->FLinkMaster->GetItem(FIndex).VirtualPosition();
  return *FVirtualPosition;
}

int TGradientNode::Position() const { return NormalizeGradientPosition(VirtualPosition().Value()); }

void TGradientNode::SetSelected(bool value) {
  FSelected = value;
  // The partner's flag is written directly, because calling its SetSelected would come straight
  // back here. Selection is reported as a change, not an edit, so it causes neither an undo step
  // nor a table refill.
  if (TGradientItems* link = FItems->FLink; link && FIndex < link->Count()) link->FItems[FIndex]->FSelected = value;
  FItems->NotifyChange();
}

// Reorders only nodes stacked on one position, and only forwards; otherwise the call does nothing,
// since the order must follow the positions. With A, B, C stacked, A.MoveAfter(C) moves index 0 to
// 2 and gives B, C, A.
void TGradientNode::MoveAfter(TGradientNode& node) {
  if (node.Position() == Position() && FIndex < node.FIndex) FItems->MoveNode(FIndex, node.FIndex);
}

// Only adds flags, so calling it for several values yields the union of their states. A value that
// is not animated leaves the state as it was.
void TGradientNode::AddAnimationState(IInterface& value, TGradientAnimationState& state) {
  auto* animated = dynamic_cast<IAnimatedObject*>(&value);
  if (!animated) return;
  const int flags = animated->State();
  if (flags & 1) state.Include(TGradientAnimation::gasAnimated);
  if (flags & 2) state.Include(TGradientAnimation::gasRecording);
  if (animated->IsKeyAtFrame()) state.Include(TGradientAnimation::gasKeyAtFrame);
}

TGradientAnimationState TGradientNode::AnimationState() {
  TGradientAnimationState state;
  // Goes through VirtualPosition(), so a linked opacity node shows the animation state of the
  // master's position.
  AddAnimationState(VirtualPosition(), state);
  AddValueState(state);
  return state;
}

void TGradientNode::ValueChanged(IInterface* value) {
  // Compares with the node's own value, not with VirtualPosition(): while linked, position writes
  // land on the master's node, whose Resort then moves the nodes of both groups.
  if (value == static_cast<IInterface*>(FVirtualPosition.get())) FItems->Resort(*this);
}

TGradientColorNode::TGradientColorNode(TGradientItems* items, std::int32_t virtualPosition, TRGBAColor color)
    : TGradientNode(items, virtualPosition) {
  // Opacity lives in the other group, so a color node is made opaque whatever alpha the sampled
  // table entry carries.
  color.A = 255;
  FColor = CreateAnimatedColor(this, color, {aoOpaqueColor});
  FHSLColor = ColorToHSL(RGBAToColor(color));
}

void TGradientColorNode::AddValueState(TGradientAnimationState& state) { AddAnimationState(*FColor, state); }

void TGradientColorNode::ValueChanged(IInterface* value) {
  if (value == static_cast<IInterface*>(FColor.get())) {
    // A non-zero FUpdatingHSL keeps the stored HSL value from being derived again from RGB. That
    // conversion loses information: a gray, for instance, has no hue to recover.
    if (FUpdatingHSL == 0) FHSLColor = ColorToHSL(RGBAToColor(FColor->Value()));
    // Naming the node lets UpdateTable refill only the segments this node influences.
    Items().NotifyEdit(this, TGradientAction::gaAdjust, kAdjustPoint);
  } else {
    TGradientNode::ValueChanged(value);
  }
}

TGradientOpacityNode::TGradientOpacityNode(TGradientItems* items, std::int32_t virtualPosition, std::int32_t opacity)
    : TGradientNode(items, virtualPosition), FOpacity(CreateAnimatedOrdinal(this, opacity, 0, 255)) {}

void TGradientOpacityNode::AddValueState(TGradientAnimationState& state) { AddAnimationState(*FOpacity, state); }

void TGradientOpacityNode::ValueChanged(IInterface* value) {
  if (value == static_cast<IInterface*>(FOpacity.get())) {
    Items().NotifyEdit(this, TGradientAction::gaAdjust, kAdjustPoint);
  } else {
    TGradientNode::ValueChanged(value);
  }
}

// ---- groups ----

TGradientItems::TGradientItems(TGradient* gradient, TGradientUpdateTarget target)
    : TAnimationContainer(gradient),
      FGradient(gradient),
      FRotation(CreateAnimatedOrdinal(this, 0, kMinVirtualPosition, kMaxVirtualPosition)),
      FTarget(target) {}

TGradientItems::~TGradientItems() {
  // FItems holds plain pointers to nodes that FNodes owns, so the pointers go before the nodes do.
  FItems.clear();
  FNodes.clear();
}

// Updates are counted in the gradient, not per group, so brackets opened on either group nest and
// the table is refilled once, when the outermost one closes.
void TGradientItems::BeginUpdate() { FGradient->BeginUpdate(); }
void TGradientItems::EndUpdate(const std::string& description) { FGradient->EndUpdate(description); }

void TGradientItems::NotifyEdit(TGradientNode* node, TGradientAction action, const std::string& description) {
  FGradient->NotifyEdit(*this, node, action, description);
}

void TGradientItems::NotifyChange() { FGradient->NotifyChange(*this); }

// Guards insertions, deletions and clearing against re-entry. The flag is set on both groups, so a
// structural call on either of them during the update gets false and must return without touching
// anything. Each true result needs one EndLinkedUpdate.
bool TGradientItems::BeginLinkedUpdate() {
  if (FLinkedUpdate) return false;
  FLinkedUpdate = true;
  if (FLink) FLink->FLinkedUpdate = true;
  BeginUpdate();
  return true;
}

void TGradientItems::EndLinkedUpdate(const std::string& description) {
  // The flags fall before EndUpdate, because that may run the gradient's handlers, and these may
  // want to insert or delete nodes themselves.
  FLinkedUpdate = false;
  if (FLink) FLink->FLinkedUpdate = false;
  EndUpdate(description);
}

// FIndex is the place in FItems, which is ordered by position; FNodeIndex is the place in FNodes,
// which owns the nodes and is not re-sorted. Linked groups are paired through these numbers, so
// every change to either vector has to be followed by this call.
void TGradientItems::Renumber() {
  for (std::size_t i = 0; i < FItems.size(); ++i) FItems[i]->FIndex = static_cast<std::int32_t>(i);
  for (std::size_t i = 0; i < FNodes.size(); ++i) FNodes[i]->FNodeIndex = static_cast<std::int32_t>(i);
}

void TGradientItems::InsertAt(int index, int nodeIndex, std::unique_ptr<TGradientNode> node) {
  // The plain pointer must be taken before the next line moves the ownership away.
  FItems.insert(FItems.begin() + index, node.get());
  FNodes.insert(FNodes.begin() + nodeIndex, std::move(node));
  Renumber();
}

// Returns the index of the new node in position order, or -1 when a linked update is already
// running. Counting the nodes at or before the position puts it behind those already stacked
// there: with nodes at 0, 100 and 200, inserting at 100 gives index 2.
int TGradientItems::Insert(std::int32_t virtualPosition) {
  if (!BeginLinkedUpdate()) return -1;
  const int position = NormalizeGradientPosition(virtualPosition);
  const auto atOrBefore = [position](const TGradientNode* node) { return node->Position() <= position; };
  const int index = static_cast<int>(std::count_if(FItems.begin(), FItems.end(), atOrBefore));
  const int nodeIndex = static_cast<int>(std::count_if(FNodes.begin(), FNodes.end(),
                                                       [&](const auto& node) { return atOrBefore(node.get()); }));
  const char* const description = "Insert Gradient Point";
  // Both nodes are made before either goes in, so each takes the table's value at the old gradient.
  std::unique_ptr<TGradientNode> node = CreateNode(virtualPosition);
  std::unique_ptr<TGradientNode> linked = FLink ? FLink->CreateNode(virtualPosition) : nullptr;
  InsertAt(index, nodeIndex, std::move(node));
  NotifyEdit(nullptr, TGradientAction::gaGeneral, description);
  if (linked) {
    FLink->InsertAt(index, nodeIndex, std::move(linked));
    // The partner is reported separately, because NotifyEdit marks only the group it is given for
    // refilling.
    FLink->NotifyEdit(nullptr, TGradientAction::gaGeneral, description);
  }
  EndLinkedUpdate(description);
  return index;
}

TGradientNode& TGradientItems::InsertEnd() {
  // Reusing the last node's position makes Insert count all nodes as at or before it, so the new
  // one lands at the end. An empty group starts at 0.
  const std::int32_t position = FItems.empty() ? 0 : FItems.back()->VirtualPosition().Value();
  return GetItem(Insert(position));
}

void TGradientItems::DeleteAt(int index) {
  TGradientNode* node = FItems[index];
  FItems.erase(FItems.begin() + index);
  // This erase destroys the node, so its FNodeIndex is read here for the last time and its pointer
  // has already left FItems.
  FNodes.erase(FNodes.begin() + node->FNodeIndex);
  Renumber();
}

// The index must be valid, as it is not checked for this group. The linked partner loses the node
// at the same index, which keeps the pairing intact.
void TGradientItems::Delete(int index) {
  if (!BeginLinkedUpdate()) return;
  const char* const description = "Delete Gradient Points";
  DeleteAt(index);
  NotifyEdit(nullptr, TGradientAction::gaGeneral, description);
  if (FLink && index < FLink->Count()) {
    FLink->DeleteAt(index);
    FLink->NotifyEdit(nullptr, TGradientAction::gaGeneral, description);
  }
  EndLinkedUpdate(description);
}

void TGradientItems::ClearNodes() {
  FItems.clear();
  FNodes.clear();
}

void TGradientItems::Clear() {
  if (!BeginLinkedUpdate()) return;
  const char* const description = "Clear Gradient";
  ClearNodes();
  // If the group is still empty when the update is performed, UpdateTable calls ClearTable: black
  // for the color channels, full opacity for alpha.
  NotifyEdit(nullptr, TGradientAction::gaGeneral, description);
  if (FLink) {
    FLink->ClearNodes();
    FLink->NotifyEdit(nullptr, TGradientAction::gaGeneral, description);
  }
  EndLinkedUpdate(description);
}

// Takes one node out and shifts those between by one place: A, B, C, D with MoveTo(0, 2) becomes
// B, C, A, D. Only FItems changes; the owning order in FNodes stays.
void TGradientItems::MoveTo(int oldIndex, int newIndex) {
  if (oldIndex < newIndex) {
    std::rotate(FItems.begin() + oldIndex, FItems.begin() + oldIndex + 1, FItems.begin() + newIndex + 1);
  } else if (newIndex < oldIndex) {
    std::rotate(FItems.begin() + newIndex, FItems.begin() + oldIndex, FItems.begin() + oldIndex + 1);
  }
  Renumber();
}

// Also called with equal indices, when a node moved without passing another. The order then stays,
// but the report is still needed for the curve to be refilled.
void TGradientItems::MoveNode(int oldIndex, int newIndex) {
  BeginUpdate();
  MoveTo(oldIndex, newIndex);
  // Reported without the node: a position change refills the whole channel.
  NotifyEdit(nullptr, TGradientAction::gaAdjust, kAdjustPoint);
  if (FLink && oldIndex < FLink->Count() && newIndex < FLink->Count()) {
    FLink->MoveTo(oldIndex, newIndex);
    FLink->NotifyEdit(nullptr, TGradientAction::gaAdjust, kAdjustPoint);
  }
  EndUpdate(kAdjustPoint);
}

// Restores the order after one node's position changed, assuming the others are still sorted. The
// comparison uses the position on the circle, so a node pushed past the end wraps to the front.
// The tests are strict: a node arriving at an occupied position stops on the side it came from.
// With nodes at 0, 100 and 200, moving the first to 150 gives target 1.
void TGradientItems::Resort(TGradientNode& node) {
  const int position = node.Position();
  const int index = node.FIndex;
  int target = index;
  while (target > 0 && FItems[target - 1]->Position() > position) --target;
  if (target == index)
    while (target < Count() - 1 && FItems[target + 1]->Position() < position) ++target;
  MoveNode(index, target);
}

// Entry i of newPositions belongs to the node at index i when the call starts; surplus entries or
// nodes are ignored.
void TGradientItems::Move(const std::vector<std::int32_t>& newPositions, TGradientMoveOptions options) {
  const bool reverse = options.Contains(TGradientMoveOption::gmReverseNodeOrder);
  // Each SetValue below can re-sort FItems through ValueChanged and Resort, so the loop works on a
  // copy of the original order.
  const std::vector<TGradientNode*> snapshot = FItems;
  const int count = std::min(static_cast<int>(snapshot.size()), static_cast<int>(newPositions.size()));
  BeginUpdate();
  for (int i = 0; i < count;) {
    const int old = snapshot[i]->Position();
    const int moved = NormalizeGradientPosition(newPositions[i]);
    int last = i;
    // Nodes stacked on one position that move together are assigned from the far end of their run, so each
    // passes the others on its own side and their order survives.
    if (moved > old || (reverse && moved < old))
      while (last + 1 < count && snapshot[last + 1]->Position() == old) ++last;
    // Take A and B stacked at 100 and both going to 150. B moves first, then A stops before it, so
    // A, B survives. With A first, A would pass B, and B would then stop before A. For a move to
    // the left, ascending order preserves the stack, so gmReverseNodeOrder, which takes the run
    // from its end, reverses it.
    for (int k = last; k >= i; --k) snapshot[k]->VirtualPosition().SetValue(newPositions[k]);
    i = last + 1;
  }
  // The empty text keeps the description that the individual edits recorded.
  EndUpdate(std::string());
}

// While linked, both groups share the master's rotation, for reading and for writing.
IOrdinalValue& TGradientItems::Rotation() const { return FLinkMaster ? *FLinkMaster->FRotation : *FRotation; }

std::int32_t TGradientItems::NormalizedRotation() const {
  const int rotation = NormalizeGradientPosition(Rotation().Value());
  // The upper half of the circle is shown as negative, so ten positions short of a full turn reads
  // as -10. The result runs from minus half a turn up to, but not including, plus half a turn.
  return rotation >= kGradientPositions / 2 ? rotation - kGradientPositions : rotation;
}

// Adds only the difference to the present normalized value, so whole turns already made are kept:
// one turn plus 5, set to 20, becomes one turn plus 20.
void TGradientItems::SetNormalizedRotation(std::int32_t value) {
  Rotation().SetValue(
      ClampVirtualPosition(std::int64_t{Rotation().Value()} + value - std::int64_t{NormalizedRotation()}));
}

void TGradientItems::ValueChanged(IInterface* value) {
  if (value != static_cast<IInterface*>(FRotation.get())) return;
  // The nodes are shifted by the difference to the rotation already applied: going from 30 to 50
  // moves each by 20. The difference of two 32-bit values may not fit in 32 bits, hence the wider
  // type.
  const std::int64_t delta = std::int64_t{FRotation->Value()} - FCurrentRotation;
  FCurrentRotation = FRotation->Value();
  // A linked opacity group follows its master's rotation; its own value only waits for the unlinking.
  if (FLinkMaster) return;
  const char* const description = "Rotate Gradient";
  BeginUpdate();
  // During a frame change the node positions take their own animated values.
  if (!Controller()->IsChanging()) {
    std::vector<std::int32_t> positions;
    positions.reserve(FItems.size());
    for (TGradientNode* node : FItems) positions.push_back(ClampVirtualPosition(node->VirtualPosition().Value() + delta));
    // Each moved node would otherwise report gaAdjust, and the gaRotation report below would then
    // merge with it into gaGeneral, which gets an undo step every time. Silencing both groups
    // leaves one pure rotation edit, so successive rotation steps can share an undo step.
    ++FUpdateDisabled;
    if (FLink) ++FLink->FUpdateDisabled;
    Move(positions, {});
    --FUpdateDisabled;
    if (FLink) --FLink->FUpdateDisabled;
  }
  NotifyEdit(nullptr, TGradientAction::gaRotation, description);
  if (FLink) FLink->NotifyEdit(nullptr, TGradientAction::gaRotation, description);
  EndUpdate(std::string());
}

// Unlinked, one group is active and the other is not, so deactivating this one activates the
// other. Linked, both are active and a request to deactivate is overridden.
void TGradientItems::SetActive(bool value) {
  if (FGradient->Linked()) value = true;
  if (value == FActive) return;
  FActive = value;
  TGradientItems& other = this == &FGradient->Color() ? static_cast<TGradientItems&>(FGradient->Opacity())
                                                      : static_cast<TGradientItems&>(FGradient->Color());
  other.FActive = FGradient->Linked() || !value;
  NotifyChange();
}

void TGradientItems::SetSmooth(bool value) {
  if (value == FSmooth) return;
  const std::string description = value ? "Smooth Curves" : "Linear Curves";
  BeginUpdate();
  FSmooth = value;
  NotifyEdit(nullptr, TGradientAction::gaGeneral, description);
  // The partner's flag is set directly rather than through SetSmooth, which would call back into
  // this group.
  if (FLink && FLink->FSmooth != value) {
    FLink->FSmooth = value;
    FLink->NotifyEdit(nullptr, TGradientAction::gaGeneral, description);
  }
  EndUpdate(description);
}

// Called on the group that follows. With a master it replaces this group's nodes by counterparts
// of the master's; with null it makes the group independent again. Each branch closes the
// BeginUpdate exactly once.
void TGradientItems::SetLink(TGradientItems* master) {
  BeginUpdate();
  if (master) {
    const char* const description = "Link Color and Opacity";
    // The new nodes sample the current alpha curve at the master's positions.
    std::vector<std::unique_ptr<TGradientNode>> byIndex;
    for (TGradientNode* masterNode : master->FItems) {
      byIndex.push_back(CreateNode(masterNode->VirtualPosition().Value()));
      byIndex.back()->FSelected = masterNode->Selected();
    }
    ClearNodes();
    // byIndex is in position order, so it fills FItems directly. The pointers must be collected
    // before the next loop moves the nodes out.
    for (auto& node : byIndex) FItems.push_back(node.get());
    // Ownership follows the master's FNodes order, so equal indices in the two FNodes vectors mean
    // paired nodes. The unlinking below relies on that.
    for (const auto& masterNode : master->FNodes) FNodes.push_back(std::move(byIndex[masterNode->FIndex]));
    Renumber();
    // FLink is mutual and serves to mirror changes; FLinkMaster is set only on the follower and
    // redirects its positions and rotation.
    FLink = master;
    FLinkMaster = master;
    master->FLink = this;
    FSmooth = master->FSmooth;
    FActive = true;
    master->FActive = true;
    NotifyEdit(nullptr, TGradientAction::gaGeneral, description);
    EndUpdate(description);
  } else if (FLinkMaster) {
    const char* const description = "Unlink Color and Opacity";
    TGradientItems* const old = FLinkMaster;
    // The links are cut before the values are copied, so that VirtualPosition() answers with the
    // nodes' own values again and re-sorting no longer moves the master's nodes.
    FLink = nullptr;
    FLinkMaster = nullptr;
    old->FLink = nullptr;
    // The nodes keep the positions (and keys) they showed while linked.
    for (std::size_t i = 0; i < FNodes.size() && i < old->FNodes.size(); ++i)
      SetAnimatedValueText(FNodes[i]->FVirtualPosition.get(),
                           GetAnimatedValueText(old->FNodes[i]->FVirtualPosition.get()));
    // Set before the rotation is copied, so that ValueChanged finds a difference of zero. The
    // copied positions already include the rotation and must not be shifted again.
    FCurrentRotation = old->FRotation->Value();
    SetAnimatedValueText(FRotation.get(), GetAnimatedValueText(old->FRotation.get()));
    FActive = false;
    NotifyEdit(nullptr, TGradientAction::gaGeneral, description);
    EndUpdate(description);
  } else {
    EndUpdate(std::string());
  }
}

// ---- coefficients and the table ----

void TGradientItems::CalculateCoefficients(int segment, const TGradientInterpreter& interpreter,
                                           TGradientCoefficients& coefficients) const {
  const int count = Count();
  // Indices wrap in both directions, since the gradient is a circle: with four nodes, segment -1
  // is 3 and segment 4 is 0. The group must not be empty.
  const auto node = [&](int k) -> const TGradientNode& { return *FItems[((k % count) + count) % count]; };
  const int y0 = interpreter.GetValue(node(segment - 1)), y1 = interpreter.GetValue(node(segment)),
            y2 = interpreter.GetValue(node(segment + 1)), y3 = interpreter.GetValue(node(segment + 2));
  int p0 = node(segment - 1).Position(), p1 = node(segment).Position(), p2 = node(segment + 1).Position(),
      p3 = node(segment + 2).Position();
  // Unrolls the circle so that p0 to p3 ascend and the distances below are not negative. The order
  // matters, as p3 is compared with the already shifted p2. With nodes at 0, 100, 200 and 300, the
  // segment from 300 sees its next two nodes one full turn later.
  if (p0 > p1) p0 -= kGradientPositions;
  if (p2 < p1) p2 += kGradientPositions;
  if (p3 < p2) p3 += kGradientPositions;
  if (!FSmooth) {
    // The coefficients run from the cube down to the constant, so a straight line uses only the
    // last two.
    coefficients = {0, 0, static_cast<float>(y2 - y1), static_cast<float>(y1)};
    return;
  }
  // The inner Bezier control values: a node between its neighbours gets a tangent from the slopes on both sides,
  // a local extreme (or a plateau) a flat one, so the curve never overshoots.
  int c1 = y1, c2 = y2;
  if (p2 > p1) {
    if ((y0 > y1 || y2 > y1) && (y0 < y1 || y2 < y1)) {
      // g is the slope before the node, scaled to this segment's length; max(1, ...) covers a
      // stacked predecessor. The condition above means g and d never have opposite signs and d is
      // not zero, so g + d cannot be zero and c1 stays between y1 and y2. For evenly spaced values
      // 0, 100 and 200, g and d are both 100 and c1 is 150.
      const int g = (y1 - y0) * (p2 - p1) / std::max(1, p1 - p0);
      const int d = y2 - y1;
      c1 = y1 + g * d / (g + d);
    }
    if ((y1 > y2 || y3 > y2) && (y1 < y2 || y3 < y2)) {
      const int d = y2 - y1;
      const int g = (y3 - y2) * (p2 - p1) / std::max(1, p3 - p2);
      c2 = y2 - d * g / (d + g);
    }
  }
  // Converts the Bezier form to powers of t. With flat tangents from 0 to 100 this gives -200,
  // 300, 0, 0, which is 50 at t = 0.5 and 100 at t = 1.
  const double b0 = y1, b1 = c1, b2 = c2, b3 = y2;
  coefficients = {static_cast<float>(3 * b1 - b0 - 3 * b2 + b3), static_cast<float>(3 * b0 - 6 * b1 + 3 * b2),
                  static_cast<float>(3 * b1 - 3 * b0), static_cast<float>(b0)};
}

void TGradientItems::FillSegment(int segment, const TGradientInterpreter& interpreter,
                                 std::uint8_t TRGBAColor::*channel) {
  const int count = Count();
  const int p = FItems[segment]->Position();
  int q = FItems[(segment + 1) % count]->Position();
  // Stacked nodes make an empty segment, except the last one, which then runs the whole circle.
  if (q == p && segment < count - 1) return;
  // Handles the segment across the end of the circle, and the closing segment of a single or fully
  // stacked set of nodes, which gets a whole turn.
  if (q <= p) q += kGradientPositions;
  TGradientCoefficients c;
  CalculateCoefficients(segment, interpreter, c);
  const int steps = kStepsPerPosition * (q - p);
  const double dt = 1.0 / steps;
  TConvertTable& table = FGradient->Table();
  int entry = kEntriesPerPosition * p;
  // At t = 0 the curve equals its constant term, so the first entry holds the node's own value.
  int a = RoundToInt(c[3]);
  double t = 0;
  for (int i = 0; i < steps; ++i) {
    t += dt;
    const double t2 = t * t;
    const int b = RoundToInt(c[0] * t * t2 + c[1] * t2 + c[2] * t + c[3]);
    table[entry].*channel = static_cast<std::uint8_t>(a);
    // The curve is evaluated once for two entries; the one between is the truncated mean, so 10
    // and 13 write 10 and 11. The narrowing to a byte relies on the curve staying within its
    // nodes' values.
    table[entry + 1].*channel = static_cast<std::uint8_t>((a + b) / 2);
    a = b;
    entry += 2;
    if (entry >= kGradientEntries) entry = 0;
  }
}

void TGradientItems::UpdateTable(TGradientNode* node) {
  const int count = Count();
  if (count == 0) {
    ClearTable();
    return;
  }
  const auto segment = [count](int k) { return ((k % count) + count) % count; };
  // A null node asks for a full refill. With fewer than four nodes the smooth window below would
  // wrap onto the same segment twice, so all are filled once instead.
  if (!node || (FSmooth && count < 4)) {
    for (int s = 0; s < count; ++s) UpdateSegment(s);
  } else if (FSmooth) {
    // A smooth segment s reads nodes s - 1 to s + 2, so node k influences segments k - 2 to k + 1:
    // node 5 refills segments 3 to 6. A straight segment reads only its two ends, which leaves k -
    // 1 and k in the branch below.
    for (int d = -2; d <= 1; ++d) UpdateSegment(segment(node->Index() + d));
  } else {
    if (count >= 2) UpdateSegment(segment(node->Index() - 1));
    UpdateSegment(node->Index());
  }
}

// ---- the two kinds of groups ----

TGradientColorItems::TGradientColorItems(TGradient* gradient)
    : TGradientItems(gradient, TGradientUpdateTarget::gtColor) {}

std::unique_ptr<TGradientNode> TGradientColorItems::CreateNode(std::int32_t virtualPosition) {
  // A new node takes the color the table shows at its position. During an open update the table
  // still holds the gradient from before it.
  const TRGBAColor entry = Gradient().Table()[kEntriesPerPosition * NormalizeGradientPosition(virtualPosition)];
  return std::make_unique<TGradientColorNode>(this, virtualPosition, entry);
}

void TGradientColorItems::ClearTable() {
  TConvertTable& table = Gradient().Table();
  // Alpha is left alone, because the opacity group writes that channel of the shared table.
  for (int e = 0; e < kGradientEntries; ++e) table[e].R = table[e].G = table[e].B = 0;
}

void TGradientColorItems::UpdateSegment(int segment) {
  FillSegment(segment, RedInterpreter(), &TRGBAColor::R);
  FillSegment(segment, GreenInterpreter(), &TRGBAColor::G);
  FillSegment(segment, BlueInterpreter(), &TRGBAColor::B);
}

void TGradientColorItems::CalculateRedCoefficients(int segment, TGradientCoefficients& coefficients) const {
  CalculateCoefficients(segment, RedInterpreter(), coefficients);
}
void TGradientColorItems::CalculateGreenCoefficients(int segment, TGradientCoefficients& coefficients) const {
  CalculateCoefficients(segment, GreenInterpreter(), coefficients);
}
void TGradientColorItems::CalculateBlueCoefficients(int segment, TGradientCoefficients& coefficients) const {
  CalculateCoefficients(segment, BlueInterpreter(), coefficients);
}

void TGradientColorItems::LoadDefault() {
  static constexpr std::array<TColor, 4> kColors{0x850000, 0xF5FFFF, 0x00B5FF, 0x00009C};
  // The outer bracket holds back the refill, so the table is computed once from the finished nodes
  // and not after each step.
  BeginUpdate();
  Clear();
  for (std::size_t k = 0; k < kColors.size(); ++k) {
    const int index = Insert(static_cast<std::int32_t>(100 * k));
    GetItem(index).Color().SetValue(ColorToRGBA(kColors[k], 255));
  }
  GetItem(0).SetSelected(true);
  SetSmooth(true);
  EndUpdate(std::string());
}

TGradientOpacityItems::TGradientOpacityItems(TGradient* gradient)
    : TGradientItems(gradient, TGradientUpdateTarget::gtOpacity) {}

std::unique_ptr<TGradientNode> TGradientOpacityItems::CreateNode(std::int32_t virtualPosition) {
  const TRGBAColor entry = Gradient().Table()[kEntriesPerPosition * NormalizeGradientPosition(virtualPosition)];
  return std::make_unique<TGradientOpacityNode>(this, virtualPosition, entry.A);
}

void TGradientOpacityItems::ClearTable() {
  TConvertTable& table = Gradient().Table();
  // Without opacity nodes the gradient is fully opaque, which agrees with UpdateTransparent
  // finding no node below 255.
  for (int e = 0; e < kGradientEntries; ++e) table[e].A = 255;
}

void TGradientOpacityItems::UpdateSegment(int segment) { FillSegment(segment, OpacityInterpreter(), &TRGBAColor::A); }

void TGradientOpacityItems::CalculateOpacityCoefficients(int segment, TGradientCoefficients& coefficients) const {
  CalculateCoefficients(segment, OpacityInterpreter(), coefficients);
}

void TGradientOpacityItems::LoadDefault() {
  BeginUpdate();
  Clear();
  // A single node is enough: its only segment runs the whole circle and fills alpha with 255.
  GetItem(Insert(0)).Opacity().SetValue(255);
  GetItem(0).SetSelected(true);
  EndUpdate(std::string());
}

// ---- the gradient ----

TGradient::TGradient(TAnimationContainer* container)
    : TAnimationPersistentContainer(container ? container->Controller() : DummyAnimationController()),
      FTable(std::make_unique<TConvertTable>()) {
  if (container) SetOwner(container);
  FColor = std::make_unique<TGradientColorItems>(this);
  FOpacity = std::make_unique<TGradientOpacityItems>(this);
  Initialize();
  // Needs both groups to exist, since activating one also sets the flag of the other.
  FColor->SetActive(true);
  // Cleared last, because a performed edit sets it.
  FModified = false;
}

TGradient::~TGradient() {
  // The handler runs while both groups still exist.
  if (OnDestroy) OnDestroy(this);
  // Opacity goes first, since its nodes may refer to the color group as their master.
  FOpacity.reset();
  FColor.reset();
}

void TGradient::BeginUpdate() { ++FUpdating; }

void TGradient::EndUpdate(const std::string& description) {
  // Stored before the count drops, because PerformUpdate passes the description on.
  if (!description.empty()) FUpdateDescription = description;
  if (--FUpdating == 0) PerformUpdate();
}

// Ends a run of like edits. Repeated gaAdjust edits update one undo step; after this call the next
// one differs from the last action and adds a new step.
void TGradient::FinishUpdate() { FLastUpdateAction = TGradientAction::gaGeneral; }

// Reclassifies a pending edit as caused by the controller: the table is still refilled, but the
// history entry is updated rather than added.
void TGradient::NotifyControllerChange() {
  if (FUpdateState == TGradientUpdateState::guUpdating) FUpdateState = TGradientUpdateState::guControllerChange;
}

void TGradient::NotifyChange(TGradientItems& group) {
  // Raises only the idle state, so a plain change cannot downgrade an edit that is already
  // pending.
  if (FUpdateState == TGradientUpdateState::guIdle) FUpdateState = TGradientUpdateState::guChanging;
  FUpdateTargets.Include(group.FTarget);
  if (FUpdating == 0) PerformUpdate();
}

void TGradient::NotifyEdit(TGradientItems& group, TGradientNode* node, TGradientAction action,
                           const std::string& description) {
  if (group.FUpdateDisabled != 0) return;
  TGradientNode*& recorded = &group == FColor.get() ? FUpdateColorNode : FUpdateOpacityNode;
  if (FUpdateState == TGradientUpdateState::guUpdating) {
    // Edits within one update are merged. Different actions become gaGeneral, and different nodes
    // become null, which refills the whole group. A node of the second group also ends up as null,
    // since nothing was recorded for that group when the first edit came.
    if (action != FUpdateAction) FUpdateAction = TGradientAction::gaGeneral;
    if (node != recorded) recorded = nullptr;
  } else {
    FUpdateState = TGradientUpdateState::guUpdating;
    FUpdateAction = action;
    recorded = node;
  }
  FUpdateDescription = description;
  NotifyChange(group);
}

void TGradient::PerformUpdate() {
  const TGradientUpdateState state = FUpdateState;
  if (state == TGradientUpdateState::guIdle) return;
  const TGradientUpdateTargets targets = FUpdateTargets;
  if (state != TGradientUpdateState::guChanging) {
    // The undo step is announced before the table changes; the redraw follows the refill.
    if (OnUpdate && FPreviewing == 0) {
      // A general edit adds an undo step each time; other actions add one only when they differ
      // from the previous action, so a drag made of many gaAdjust edits stays one step.
      const bool add = state == TGradientUpdateState::guUpdating &&
                       (FUpdateAction == TGradientAction::gaGeneral || FUpdateAction != FLastUpdateAction);
      OnUpdate(this, add ? TGradientUpdateAction::gaHistoryAdd : TGradientUpdateAction::gaHistoryUpdate,
               FUpdateDescription);
    }
    if (targets.Contains(TGradientUpdateTarget::gtColor)) FColor->UpdateTable(FUpdateColorNode);
    if (targets.Contains(TGradientUpdateTarget::gtOpacity)) FOpacity->UpdateTable(FUpdateOpacityNode);
    if (OnUpdate && !targets.Empty()) OnUpdate(this, TGradientUpdateAction::gaRedraw, std::string());
    if (targets.Contains(TGradientUpdateTarget::gtOpacity)) UpdateTransparent();
    FLastUpdateAction = FUpdateAction;
    FModified = true;
  }
  // Idle before the handlers run, so that an edit they make is reported on its own.
  FUpdateState = TGradientUpdateState::guIdle;
  FUpdateTargets = {};
  FUpdateColorNode = nullptr;
  FUpdateOpacityNode = nullptr;
  // Reached for plain changes as well, which skip the history, the refill and the modified flag.
  if (OnChange) OnChange(this);
}

void TGradient::UpdateTransparent() {
  bool transparent = false;
  // Looking at the nodes suffices, because the curve between them does not leave their range of
  // values.
  for (int i = 0; i < FOpacity->Count() && !transparent; ++i) transparent = FOpacity->GetItem(i).Opacity().Value() < 255;
  if (transparent == FTransparent) return;
  FTransparent = transparent;
  if (OnTransparentChange) OnTransparentChange(this);
}

void TGradient::SetCaption(const std::string& value) {
  if (value == FCaption) return;
  FCaption = value;
  // A caption is reported as a plain change: no undo step, and the modified flag stays as it is.
  NotifyChange(*FColor);
}

void TGradient::SetComments(const std::string& value) {
  if (value == FComments) return;
  FComments = value;
  // Comments count as an edit, with an action of their own so that consecutive changes share one
  // undo step.
  NotifyEdit(*FColor, nullptr, TGradientAction::gaComments, "Comments");
}

void TGradient::SetLinked(bool value) {
  if (value == FLinked) return;
  FLinked = value;
  // The color group is the master, and the opacity group follows it.
  FOpacity->SetLink(value ? FColor.get() : nullptr);
}

void TGradient::BeginPreview() {
  if (FPreviewing == 0) {
    // Only the outermost preview saves the state, so nested ones share a single point of return.
    FPreviewParameters = SaveToParText("Default");
    if (OnUpdate) OnUpdate(this, TGradientUpdateAction::gaBeginPreview, std::string());
  }
  ++FPreviewing;
}

void TGradient::ResetPreview() {
  // Returns to the saved state but stays in the preview, so further trials can follow.
  if (FPreviewing > 0) LoadFromParText(FPreviewParameters);
}

void TGradient::EndPreview(TGradientEndPreviewAction action, const std::string& description) {
  if (FPreviewing == 0) return;
  if (FPreviewing > 1) {
    // An inner preview ends without effect; only the outermost call's action counts.
    --FPreviewing;
    return;
  }
  if (action == TGradientEndPreviewAction::epCancel) {
    // Restored while the preview still counts as running, so that PerformUpdate sends no history
    // report for it, only the redraw.
    LoadFromParText(FPreviewParameters);
    --FPreviewing;
  } else {
    // Out of the preview first, so that the whole preview becomes one undo step.
    --FPreviewing;
    NotifyEdit(*FColor, nullptr, TGradientAction::gaGeneral, description);
  }
  FPreviewParameters.clear();
}

}  // namespace zt
