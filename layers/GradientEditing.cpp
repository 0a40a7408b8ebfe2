// The editing operations of the gradient window: inverting, reversing and randomizing a group, selecting nodes,
// reading and writing the values of the selected nodes, and turning the opacity into grey colour nodes. Each
// runs as one update of the gradient, so a user's action is one undo step and one refill of the table.

#include <algorithm>
#include <array>
#include <limits>
#include <random>

#include "foundation/ScopeExit.h"
#include "layers/Gradient.h"
#include "values/Animation.h"
#include "values/RecordingSuspension.h"

namespace zt {

namespace {

const char* const kInvert = "Invert Gradient";
const char* const kReverse = "Reverse Gradient";
const char* const kRandomize = "Randomize Gradient";

constexpr std::int32_t kGradientEditingMaxVirtualPosition = std::numeric_limits<std::int32_t>::max();
// Hue runs in degrees, the other channels in bytes; SetChannel picks its upper bound from these
// two.
constexpr std::int32_t kMaxHue = 359;
constexpr std::int32_t kMaxChannel = 255;
// Randomize: the first node lies below kFirstSpan, each next one kMinGap plus up to kGapSpan - 1 further on.
constexpr int kFirstSpan = 40;
// A step is 40 to 189 positions. With 400 positions in the gradient and a first node at 0 to 39,
// Randomize draws between 2 nodes (39, 228) and 10 (0, 40, ... 360).
constexpr int kMinGap = 40;
constexpr int kGapSpan = 150;

// 0 .. range - 1. Only the ranges and the order of the draws matter, not the generator.
int Random(int range) {
  // One generator per thread, seeded at that thread's first draw, so that draws need no lock.
  static thread_local std::mt19937 generator{std::random_device{}()};
  // The distribution includes both bounds, hence range - 1; range must be at least 1.
  return std::uniform_int_distribution<int>(0, range - 1)(generator);
}

// Keeps the low eight bits without clamping, so callers bring the value into 0..255 first.
std::uint8_t Byte(int value) { return static_cast<std::uint8_t>(value); }

TRGBAColor Opaque(int red, int green, int blue) {
  TRGBAColor color;
  color.R = Byte(red);
  color.G = Byte(green);
  color.B = Byte(blue);
  color.A = 255;
  return color;
}
}  // namespace

// ---- nodes ----

void TGradientColorNode::Invert() {
  // (200, 0, 255) becomes (55, 255, 0), and a second call brings the three channels back. Alpha is
  // not inverted but set to 255.
  const TRGBAColor color = FColor->Value();
  FColor->SetValue(Opaque(255 - color.R, 255 - color.G, 255 - color.B));
}

void TGradientColorNode::Randomize() {
  // Three statements instead of three calls in the argument list, because C++ leaves the order in
  // which arguments are evaluated open and the order of the draws matters.
  const int red = Random(256);
  const int green = Random(256);
  const int blue = Random(256);
  FColor->SetValue(Opaque(red, green, blue));
}

// Red, green and blue are read from the colour, but hue, saturation and luminance from the HSL
// value kept beside it. A grey therefore still returns the hue that was last set, which its colour
// alone could not supply.
std::int32_t TGradientColorNode::GetChannel(TGradientColorChannel channel) const {
  const TRGBAColor color = FColor->Value();
  switch (channel) {
    case TGradientColorChannel::gcRed: return color.R;
    case TGradientColorChannel::gcGreen: return color.G;
    case TGradientColorChannel::gcBlue: return color.B;
    case TGradientColorChannel::gcHue: return FHSLColor.H;
    case TGradientColorChannel::gcSaturation: return FHSLColor.S;
    case TGradientColorChannel::gcLuminance: return FHSLColor.L;
  }
  return 0;
}

// Sets one channel and leaves the others of the same model alone. Values out of range are clamped,
// not rejected: a hue of 400 becomes 359, a red of -5 becomes 0.
void TGradientColorNode::SetChannel(TGradientColorChannel channel, std::int32_t value) {
  value = std::clamp(value, 0, channel == TGradientColorChannel::gcHue ? kMaxHue : kMaxChannel);
  TRGBAColor color = FColor->Value();
  switch (channel) {
    case TGradientColorChannel::gcRed: color.R = Byte(value); break;
    case TGradientColorChannel::gcGreen: color.G = Byte(value); break;
    case TGradientColorChannel::gcBlue: color.B = Byte(value); break;
    case TGradientColorChannel::gcHue: FHSLColor.H = static_cast<THueValue>(value); break;
    case TGradientColorChannel::gcSaturation: FHSLColor.S = Byte(value); break;
    case TGradientColorChannel::gcLuminance: FHSLColor.L = Byte(value); break;
  }
  // In the RGB case the HSL value should follow, so the colour is set without raising
  // FUpdatingHSL. Alpha stays as it was here, while the HSL path below sets it to 255.
  if (channel == TGradientColorChannel::gcRed || channel == TGradientColorChannel::gcGreen ||
      channel == TGradientColorChannel::gcBlue) {
    FColor->SetValue(color);
    return;
  }
  // The colour's report would recompute the HSL value from the colour and lose what was set (a hue at zero
  // saturation, for example).
  ++FUpdatingHSL;
  // Lowered by a scope exit, so that an exception from SetValue cannot leave the counter raised
  // and the HSL value cut off from later colour changes.
  TScopeExit updating([&] { --FUpdatingHSL; });
  FColor->SetValue(ColorToRGBA(HSLToColor(FHSLColor), 255));
}

void TGradientOpacityNode::Invert() { FOpacity->SetValue(255 - FOpacity->Value()); }

void TGradientOpacityNode::Randomize() { FOpacity->SetValue(Random(256)); }

// ---- group operations ----

void TGradientItems::Invert() {
  // When the linked update is refused, nothing has been changed and EndLinkedUpdate must not be
  // called.
  if (!BeginLinkedUpdate()) return;
  for (TGradientNode* node : FItems) node->Invert();
  NotifyEdit(nullptr, TGradientAction::gaGeneral, kInvert);
  // A linked group is inverted within the same update, each group reporting its own edit.
  if (FLink) {
    for (TGradientNode* node : FLink->FItems) node->Invert();
    FLink->NotifyEdit(nullptr, TGradientAction::gaGeneral, kInvert);
  }
  EndLinkedUpdate(kInvert);
}

// Mirrors every node about the middle of the gradient: with 400 positions, 0 goes to 399 and 100
// to 299. The positions are collected in index order first and handed to Move together, since
// moving node by node could change the order while it is being walked.
void TGradientItems::Reverse() {
  std::vector<std::int32_t> positions;
  positions.reserve(FItems.size());
  for (const TGradientNode* node : FItems) {
    // Virtual positions may lie far outside the gradient, so the subtraction is done in 64 bits.
    // Only the upper end needs a cap: 399 minus the largest 32-bit value still fits, 399 minus the
    // smallest does not.
    const std::int64_t mirrored = std::int64_t{kGradientPositions - 1} - node->VirtualPosition().Value();
    positions.push_back(static_cast<std::int32_t>(std::min<std::int64_t>(mirrored, kGradientEditingMaxVirtualPosition)));
  }
  BeginUpdate();
  Move(positions, TGradientMoveOptions{TGradientMoveOption::gmReverseNodeOrder});
  NotifyEdit(nullptr, TGradientAction::gaGeneral, kReverse);
  EndUpdate(kReverse);
}

void TGradientItems::Randomize() {
  // Random values are no keys of an animation.
  TRecordingSuspension suspension(Controller());
  // The suspension was declared before this update begins and is destroyed after EndUpdate, so it
  // also covers whatever closing the update triggers.
  BeginUpdate();
  Clear();
  Rotation().SetValue(0);
  // The first draw is below the number of positions, so the loop inserts at least one node and
  // GetItem(0) after it is valid.
  for (int p = Random(kFirstSpan); p < kGradientPositions; p += Random(kGapSpan) + kMinGap) {
    const int index = Insert(p);
    GetItem(index).Randomize();
    // The node of the same index in the linked group gets a random value too; the count is checked
    // because that group may not have such a node.
    if (FLink && index < FLink->Count()) FLink->GetItem(index).Randomize();
  }
  GetItem(0).SetSelected(true);
  NotifyEdit(nullptr, TGradientAction::gaGeneral, kRandomize);
  EndUpdate(kRandomize);
}

// ---- selection ----

void TGradientItems::SelectAll() {
  BeginUpdate();
  for (TGradientNode* node : FItems) node->SetSelected(true);
  EndUpdate(std::string());
}

void TGradientItems::SelectNone() {
  BeginUpdate();
  for (TGradientNode* node : FItems) node->SetSelected(false);
  EndUpdate(std::string());
}

void TGradientItems::InvertSelection() {
  BeginUpdate();
  for (TGradientNode* node : FItems) node->SetSelected(!node->Selected());
  EndUpdate(std::string());
}

// Moves the selection to the node after the last selected one and leaves only that node selected.
// Of five nodes with 1 and 3 selected, 4 is next; with 4 selected, or with none, it is 0.
void TGradientItems::SelectNext() {
  if (FItems.empty()) return;
  int last = -1;
  for (const TGradientNode* node : FItems) {
    if (node->Selected()) last = node->Index();
  }
  // The index has to be found before this point, because SelectNone wipes what it is derived from.
  // SelectNone opens an update of its own, nested in this one.
  BeginUpdate();
  SelectNone();
  GetItem(last == -1 || last == Count() - 1 ? 0 : last + 1).SetSelected(true);
  EndUpdate(std::string());
}

// Counterpart of SelectNext, going from the first selected node: of five nodes with 1 and 3
// selected, 0 is next.
void TGradientItems::SelectPrevious() {
  if (FItems.empty()) return;
  int first = -1;
  for (const TGradientNode* node : FItems) {
    if (node->Selected()) {
      first = node->Index();
      break;
    }
  }
  BeginUpdate();
  SelectNone();
  // The test covers both -1 (none selected) and 0 (already at the start); either wraps to the last
  // node.
  GetItem(first <= 0 ? Count() - 1 : first - 1).SetSelected(true);
  EndUpdate(std::string());
}

void TGradientItems::DeleteSelection() {
  // Indices are collected first, since Delete changes the list this loop walks.
  std::vector<int> selected;
  for (const TGradientNode* node : FItems) {
    if (node->Selected()) selected.push_back(node->Index());
  }
  BeginUpdate();
  // Highest index first, so the indices still to come keep their meaning. For 1 and 3, deleting 1
  // first would turn 3 into the node that used to be 4.
  for (auto it = selected.rbegin(); it != selected.rend(); ++it) Delete(*it);
  EndUpdate(std::string());
}

int TGradientItems::Selected() const {
  return static_cast<int>(std::count_if(FItems.begin(), FItems.end(), [](const auto* node) { return node->Selected(); }));
}

// ---- values of the selected nodes ----

template <class TValueOf>
std::int32_t TGradientItems::SelectedValue(TValueOf valueOf) const {
  // Doubles as the mark for "no selected node seen yet". Values 10 and 10 give 10, while 10 and 20
  // end the search with kSelectedNodesDiffer. Callers have to test for both special results before
  // they use the number as a value.
  std::int32_t result = kNoNodeSelected;
  for (const TGradientNode* node : FItems) {
    if (!node->Selected()) continue;
    const std::int32_t value = valueOf(*node);
    if (result == kNoNodeSelected) {
      result = value;
    } else if (value != result) {
      return kSelectedNodesDiffer;
    }
  }
  return result;
}

// Calls set once for every selected node inside one update. The pointers are kept across the
// calls, so set may move nodes but must not delete any.
template <class TSet>
void TGradientItems::SetSelectedValues(TSet set) {
  BeginUpdate();
  // A node may move in position order while it is set; the set is taken first.
  std::vector<TGradientNode*> selected;
  for (TGradientNode* node : FItems) {
    if (node->Selected()) selected.push_back(node);
  }
  for (TGradientNode* node : selected) set(*node);
  EndUpdate(std::string());
}

std::int32_t TGradientItems::SelectedPosition() const {
  return SelectedValue([](const TGradientNode& node) { return node.VirtualPosition().Value(); });
}

void TGradientItems::SetSelectedPosition(std::int32_t value) {
  // A position is set only for a single node; with several selected, all of them would land on the
  // same place.
  if (Selected() != 1) return;
  SetSelectedValues([value](TGradientNode& node) { node.VirtualPosition().SetValue(value); });
}

// The casts here and in the methods below rely on a colour group holding only colour nodes and an
// opacity group only opacity nodes.
std::int32_t TGradientColorItems::SelectedColor() const {
  return SelectedValue([](const TGradientNode& node) {
    return static_cast<std::int32_t>(RGBAToColor(static_cast<const TGradientColorNode&>(node).Color().Value()));
  });
}

void TGradientColorItems::SetSelectedColor(TColor value) {
  SetSelectedValues([value](TGradientNode& node) {
    static_cast<TGradientColorNode&>(node).Color().SetValue(ColorToRGBA(value, 255));
  });
}

// For hue, saturation and luminance the stored HSL values are compared, so two nodes of the same
// grey can still differ in hue.
std::int32_t TGradientColorItems::GetSelectedChannel(TGradientColorChannel channel) const {
  return SelectedValue(
      [channel](const TGradientNode& node) { return static_cast<const TGradientColorNode&>(node).GetChannel(channel); });
}

void TGradientColorItems::SetSelectedChannel(TGradientColorChannel channel, std::int32_t value) {
  SetSelectedValues(
      [channel, value](TGradientNode& node) { static_cast<TGradientColorNode&>(node).SetChannel(channel, value); });
}

std::int32_t TGradientOpacityItems::SelectedOpacity() const {
  return SelectedValue([](const TGradientNode& node) {
    return static_cast<std::int32_t>(static_cast<const TGradientOpacityNode&>(node).Opacity().Value());
  });
}

void TGradientOpacityItems::SetSelectedOpacity(std::int32_t value) {
  // Clamped here because the value goes straight to the opacity, whereas SetChannel clamps for
  // itself.
  value = std::clamp(value, 0, kMaxChannel);
  SetSelectedValues([value](TGradientNode& node) { static_cast<TGradientOpacityNode&>(node).Opacity().SetValue(value); });
}

// ---- colour randomizing ----

void TGradientColorItems::RandomizeBands(bool darken) {
  TRecordingSuspension suspension(Controller());
  BeginUpdate();
  // Supplies the node positions; the colours it draws are replaced below. Its update is nested in
  // this one.
  Randomize();
  for (int i = 0; i < Count(); ++i) {
    // Nodes alternate by index: even ones are dark with channels of 0 to 127, odd ones light with
    // 192 to 255.
    const bool light = i % 2 == 1;
    std::array<int, 3> rgb{};
    for (int& channel : rgb) channel = light ? 192 + Random(64) : Random(128);
    if (darken) {
      // Darkening pulls one channel down to 0 to 63, which turns a pale (200, 230, 210) into a
      // strong (200, 230, 30). Half of the nodes get a second draw, which may hit the same channel
      // again, so two different channels are lowered in about one node of three.
      const int first = Random(3);
      rgb[static_cast<std::size_t>(first)] = Random(64);
      if (Random(2) == 0) {
        const int second = Random(3);
        rgb[static_cast<std::size_t>(second)] = Random(64);
      }
    }
    GetItem(i).Color().SetValue(Opaque(rgb[0], rgb[1], rgb[2]));
  }
  EndUpdate(kRandomize);
}

void TGradientColorItems::RandomizeBright() { RandomizeBands(true); }

void TGradientColorItems::RandomizeMisty() { RandomizeBands(false); }

// ---- the gradient ----

void TGradient::InitializeColorToOpacity() {
  BeginUpdate();
  // Unlinking comes first, so that clearing the colours leaves the opacity nodes that are read
  // below.
  SetLinked(false);
  FColor->Clear();
  for (int i = 0; i < FOpacity->Count(); ++i) {
    const TGradientOpacityNode& node = FOpacity->GetItem(i);
    // Opacity 0 becomes black, 128 the grey (128, 128, 128) and 255 white.
    const int grey = static_cast<int>(node.Opacity().Value());
    const int index = FColor->Insert(node.VirtualPosition().Value());
    FColor->GetItem(index).Color().SetValue(Opaque(grey, grey, grey));
  }
  // Only after the loop, which still reads these nodes.
  FOpacity->Clear();
  EndUpdate(std::string());
}

}  // namespace zt
