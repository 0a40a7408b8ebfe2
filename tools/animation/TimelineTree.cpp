/*
 * Builds the tree of timeline rows for a fractal: its layers and groups, and below them their
 * locations, mappings, formulas, colorings, gradients and parameters. An Update call on the root
 * passes down through the nodes that already exist and points each at its current document object;
 * children of variable number are made only when GetNode first asks for them. The nodes keep plain
 * pointers into the document, so Update has to run after a change before they are read again.
 * Reusing nodes lets selections survive an update, with selected keys found again by serial
 * number.
 */
#include "tools/animation/TimelineTree.h"

#include <algorithm>
#include <typeinfo>

#include "document/Fractal.h"
#include "engine/Layer.h"
#include "engine/LayerGroup.h"
#include "formula/parameters/ParamInfo.h"
#include "formula/parameters/Params.h"
#include "layers/Coloring.h"
#include "layers/Formula.h"
#include "layers/Gradient.h"
#include "layers/Mapping.h"
#include "layers/Transform.h"
#include "shell/MenuImages.h"
#include "values/AnimatedOrdinal.h"
#include "values/Animation.h"

namespace zt {

namespace {

// The names go with consecutive TMergeMode values beginning at the start value passed along with
// them, so their order matters. The pieces are joined into one literal: without the comma ending
// the first, "Color" and "Luminance" would merge into one name. Names with a blank are quoted for
// SplitCommaText.
constexpr const char* kLayerMergeModes =
    R"(Normal,Multiply,Screen,Overlay,"Soft Light","Hard Light",Darken,Lighten,Difference,Hue,Saturation,Color,)"
    R"(Luminance,Addition,Subtraction,"HSL Addition",Red,Green,Blue)";

// Counts from 1, so 0 is not given out, and a node made at the address of a freed one still has a
// number of its own. The counter is not guarded, so nodes must be made on one thread.
std::uint64_t NewNodeSerial() {
  static std::uint64_t last = 0;
  return ++last;
}

// Casting to a reference throws std::bad_cast when the value is not animated;
// TParameterTimelineNode::Animated gets a null pointer instead.
IAnimatedObject& AnimatedOf(IInterface& value) { return dynamic_cast<IAnimatedObject&>(value); }

// Drops spaces only, not tabs: "  Power" becomes "Power", and a text of nothing but spaces becomes
// empty.
std::string WithoutLeadingBlanks(const std::string& text) {
  const auto first = std::find_if(text.begin(), text.end(), [](char c) { return c != ' '; });
  return std::string(first, text.end());
}

// A parameter that has a row: visible and not a heading.
bool HasRow(const TParam& param) { return param.Visible() && param.Specifier() != tyHeading; }

// Makes Node a TNode unless it is one already, and answers it.
template <class TNode>
TNode& NodeOfKind(std::unique_ptr<TTimelineNode>& node) {
  // Also null for an empty slot, so one path covers both a missing node and one of another kind. A
  // node that fits is kept together with its selection and children; any other is destroyed when
  // the slot is overwritten.
  auto* existing = dynamic_cast<TNode*>(node.get());
  if (existing != nullptr) return *existing;
  auto made = std::make_unique<TNode>();
  TNode& result = *made;
  node = std::move(made);
  return result;
}

}  // namespace

// ---- TTimelineNode ----

TTimelineNode::TTimelineNode(int imageIndex) : FImageIndex(imageIndex), FSerial(NewNodeSerial()) {}

// A plain node has no list of keys, so a request for tsKeys is stored as tsNone. Only
// SetKeySelected and UpdateKeys enter that state, by calling StoreSelected directly.
void TTimelineNode::SetSelected(TTimelineNodeSelected value) {
  StoreSelected(value == TTimelineNodeSelected::tsKeys ? TTimelineNodeSelected::tsNone : value);
}

// ---- TKeysTimelineNode ----

void TKeysTimelineNode::SetSelected(TTimelineNodeSelected value) {
  // Returning early keeps the selected keys when tsKeys is set on a node already in that state.
  // From any other state, asking for tsKeys ends in tsNone with an empty list.
  if (value == Selected()) return;
  TTimelineNode::SetSelected(value);
  FSelectedKeys.clear();
}

// An index outside the list counts as not selected, so this can be asked in any selection state.
bool TKeysTimelineNode::KeySelected(int index) const {
  return index >= 0 && index < static_cast<int>(FSelectedKeys.size()) && FSelectedKeys[index] != 0;
}

// FSelectedKeys has one slot per key, holding the key's serial when selected and 0 when not:
// selecting the middle one of keys 11, 12 and 13 gives 0, 12, 0. The list is sized when the first
// key is selected, so UpdateKeys must run after keys come or go and before the next call here.
void TKeysTimelineNode::SetKeySelected(int index, bool value) {
  IAnimatedObject* animated = Animated();
  if (value) {
    if (animated == nullptr || index < 0 || index >= animated->KeyCount()) return;
    // Coming from tsNone or tsRange, the list starts with no key selected, so selecting a key
    // replaces a selection of the whole row.
    if (Selected() != TTimelineNodeSelected::tsKeys) {
      FSelectedKeys.assign(static_cast<std::size_t>(animated->KeyCount()), 0);
      StoreSelected(TTimelineNodeSelected::tsKeys);
    }
    FSelectedKeys[index] = animated->Key(index)->Serial();
  } else if (Selected() == TTimelineNodeSelected::tsKeys && KeySelected(index)) {
    FSelectedKeys[index] = 0;
    // Deselecting the last key leaves tsNone rather than tsKeys with nothing selected.
    if (SelectedKeyCount() == 0) StoreSelected(TTimelineNodeSelected::tsNone);
  }
}

int TKeysTimelineNode::SelectedKeyCount() const {
  return static_cast<int>(std::count_if(FSelectedKeys.begin(), FSelectedKeys.end(), [](auto s) { return s != 0; }));
}

// Finds the selected keys again by serial after keys were added, removed or moved. If 12 was
// selected among 11, 12 and 13 and key 11 is deleted, the list changes from 0, 12, 0 to 12, 0.
void TKeysTimelineNode::UpdateKeys() {
  if (Selected() != TTimelineNodeSelected::tsKeys) return;
  const std::vector<std::uint64_t> old = std::move(FSelectedKeys);
  // Remains the result when none of the selected keys is found again; the first one found below
  // turns it back into tsKeys.
  StoreSelected(TTimelineNodeSelected::tsRange);
  IAnimatedObject* animated = Animated();
  const int count = animated != nullptr ? animated->KeyCount() : 0;
  FSelectedKeys.assign(static_cast<std::size_t>(count), 0);
  for (int i = 0; i < count; ++i) {
    const std::uint64_t serial = animated->Key(i)->Serial();
    if (std::find(old.begin(), old.end(), serial) == old.end()) continue;
    FSelectedKeys[i] = serial;
    StoreSelected(TTimelineNodeSelected::tsKeys);
  }
}

// ---- TObjectTimelineNode ----

TObjectTimelineNode::TObjectTimelineNode(std::string caption, const std::string& enumeration, bool isBool,
                                         int enumStart)
    : TKeysTimelineNode(kImageTimelineValue),
      FCaption(std::move(caption)),
      FEnumStart(enumStart),
      FEnumStrings(enumeration.empty() ? std::vector<std::string>() : SplitCommaText(enumeration)),
      FIsBool(isBool) {}

void TObjectTimelineNode::Update(IInterface& value) {
  // Another value may have been made where the last one was freed: the type tells whether the found base still
  // holds.
  const std::type_info& type = typeid(value);
  // The cast is repeated only for another address or another type. FValueType is read only when
  // the address matches, that is, after a value has been stored.
  if (&value != FValue || type != *FValueType) {
    FAnimatedObject = &AnimatedOf(value);
    FValue = &value;
    FValueType = &type;
  }
  // Runs for an unchanged value too, because its keys may have changed.
  UpdateKeys();
}

IAnimatedRange* TObjectTimelineNode::Range() const { return FAnimatedObject; }

// Null means that the value has no list of names.
const std::vector<std::string>* TObjectTimelineNode::EnumStrings() const {
  return FEnumStrings.empty() ? nullptr : &FEnumStrings;
}

// ---- TParameterTimelineNode ----

TParameterTimelineNode::TParameterTimelineNode() : TKeysTimelineNode(kImageTimelineParameter) {}

// The pointer is stored before UpdateKeys, which reaches the parameter through Animated.
void TParameterTimelineNode::Update(TParam& param) {
  FParam = &param;
  UpdateKeys();
}

// Needs an earlier Update, as FParam is used without a check.
std::string TParameterTimelineNode::Caption() const { return WithoutLeadingBlanks(FParam->Info().Caption()); }

IAnimatedRange* TParameterTimelineNode::Range() const { return Animated(); }

// Looked up on each call instead of being kept. A parameter whose value is not animated gives
// null, and the row then has no range and no keys.
IAnimatedObject* TParameterTimelineNode::Animated() const {
  return FParam != nullptr ? dynamic_cast<IAnimatedObject*>(FParam->ValueInterface()) : nullptr;
}

const std::vector<std::string>* TParameterTimelineNode::EnumStrings() const {
  if (FParam == nullptr || FParam->Specifier() != tyInt) return nullptr;
  // The cast relies on the test for tyInt above: only integer parameters carry this kind of info.
  const auto& names = static_cast<const TIntParamInfo&>(FParam->Info()).EnumList();
  return names.empty() ? nullptr : &names;
}

bool TParameterTimelineNode::IsBool() const { return FParam != nullptr && FParam->Specifier() == tyBool; }

// ---- TContainerTimelineNode ----

int TContainerTimelineNode::Count() const { return static_cast<int>(FStaticNodes.size() + FDynamicNodes.size()); }

// Static nodes come first, then the dynamic ones: with 2 static nodes, index 3 is dynamic slot 1.
// An empty slot is filled on this first request, so a large document costs only the rows that are
// looked at.
TTimelineNode* TContainerTimelineNode::GetNode(int index) {
  if (index < 0 || index >= Count()) return nullptr;
  if (index < StaticCount()) return FStaticNodes[index].get();
  std::unique_ptr<TTimelineNode>& slot = FDynamicNodes[index - StaticCount()];
  if (slot == nullptr) UpdateDynamicNode(index - StaticCount(), slot);
  return slot.get();
}

IAnimatedRange* TContainerTimelineNode::Range() const { return FContainer; }

// Counts the slots filled so far, without filling any, unlike a loop over GetNode.
int TContainerTimelineNode::MadeDynamicCount() const {
  return static_cast<int>(
      std::count_if(FDynamicNodes.begin(), FDynamicNodes.end(), [](const auto& node) { return node != nullptr; }));
}

// Shrinking destroys the nodes past the end and growing adds empty slots. Nodes stay with their
// position, not with the object they showed, so after an insertion at the front node 0 shows the
// new item. UpdateDynamicNode runs in here, so a derived class must store its source object before
// calling this.
void TContainerTimelineNode::SetDynamicCount(int count) {
  FDynamicNodes.resize(static_cast<std::size_t>(std::max(count, 0)));
  for (int i = 0; i < static_cast<int>(FDynamicNodes.size()); ++i)
    if (FDynamicNodes[i] != nullptr) UpdateDynamicNode(i, FDynamicNodes[i]);
}

// An item that changed between layer and group at the same position gets a fresh node through
// NodeOfKind. For an item that is neither, the slot stays as it is.
void TContainerTimelineNode::UpdateLayerItemNode(TLayerItem& item, std::unique_ptr<TTimelineNode>& node) {
  if (TLayer* layer = item.AsLayer())
    NodeOfKind<TLayerTimelineNode>(node).Update(*layer);
  else if (TLayerGroup* group = item.AsGroup())
    NodeOfKind<TGroupTimelineNode>(node).Update(*group);
}

// ---- TLocationTimelineNode ----

TLocationTimelineNode::TLocationTimelineNode()
    : TContainerTimelineNode(kImageTimelineLocation),
      FCenter(AddStaticNode<TObjectTimelineNode>("Center")),
      FMagnification(AddStaticNode<TObjectTimelineNode>("Magnification")),
      FAngle(AddStaticNode<TObjectTimelineNode>("Rotation Angle")),
      FStretch(AddStaticNode<TObjectTimelineNode>("Stretch (X/Y)")),
      FSkew(AddStaticNode<TObjectTimelineNode>("Skew Angle")) {}

// Takes only the mapping's own values; its transforms have a separate row, TMappingTimelineNode.
void TLocationTimelineNode::Update(TMapping& mapping) {
  SetContainer(&mapping);
  FCenter->Update(mapping.Center());
  FMagnification->Update(mapping.Magnification());
  FAngle->Update(mapping.Angle());
  FStretch->Update(mapping.Stretch());
  FSkew->Update(mapping.Skew());
}

std::string TLocationTimelineNode::Caption() const { return "Location"; }

// ---- TParamListTimelineNode ----

void TParamListTimelineNode::SetList(TParamList& list) {
  FList = &list;
  // Forgets the remembered position, since the list or the visibility of its parameters may have
  // changed. It must happen before SetDynamicCount, which calls ParamIndexOf for the nodes already
  // made.
  FLastNodeIndex = -1;
  int rows = 0;
  for (int i = 0; i < list.Count(); ++i)
    if (HasRow(list.GetParam(i))) ++rows;
  SetDynamicCount(rows);
}

// Turns a row number into a parameter index by skipping parameters without a row. If parameters 1
// and 2 of four are hidden, row 1 is parameter 3: the count drops to 0 at parameter 0 and below 0
// at parameter 3. The last answer is kept for repeated requests.
int TParamListTimelineNode::ParamIndexOf(int nodeIndex) {
  if (nodeIndex == FLastNodeIndex) return FLastParamIndex;
  FLastNodeIndex = nodeIndex;
  int paramIndex = -1;
  while (nodeIndex >= 0 && paramIndex + 1 < FList->Count()) {
    ++paramIndex;
    if (HasRow(FList->GetParam(paramIndex))) --nodeIndex;
  }
  // When the list ends before enough rows were found, the answer is -1, which is no valid index.
  FLastParamIndex = nodeIndex < 0 ? paramIndex : -1;
  return FLastParamIndex;
}

void TParamListTimelineNode::UpdateDynamicNode(int index, std::unique_ptr<TTimelineNode>& node) {
  // The index is valid here because SetList counted the rows with the same HasRow test that
  // ParamIndexOf applies.
  TParam& param = FList->GetParam(ParamIndexOf(index));
  if (param.Specifier() == tyClass)
    NodeOfKind<TClassParamTimelineNode>(node).Update(static_cast<TClassParam&>(param));
  else
    NodeOfKind<TParameterTimelineNode>(node).Update(param);
}

// ---- TClassParamTimelineNode ----

TClassParamTimelineNode::TClassParamTimelineNode() : TParamListTimelineNode(kImageTimelineParameter) {}

// A parameter of class type is a row with children: its container supplies the range, and its own
// parameters become the rows below.
void TClassParamTimelineNode::Update(TClassParam& param) {
  FParam = &param;
  SetContainer(&param.Container());
  SetList(param.Params());
}

std::string TClassParamTimelineNode::Caption() const { return WithoutLeadingBlanks(FParam->Info().Caption()); }

// ---- formulas ----

void TAbstractFormulaTimelineNode::UpdateFormula(TAbstractFormula& formula) {
  SetContainer(&formula);
  SetList(formula.Params());
}

TTransformTimelineNode::TTransformTimelineNode()
    : TAbstractFormulaTimelineNode(kImageTimelineTransformation), FSolidColor(AddStaticNode<TObjectTimelineNode>("Solid Color")) {}

void TTransformTimelineNode::Update(TTransform& transform) {
  FTransform = &transform;
  UpdateFormula(transform);
  FSolidColor->Update(transform.SolidColor());
}

std::string TTransformTimelineNode::Caption() const { return FTransform->Caption(); }

TMappingTimelineNode::TMappingTimelineNode() : TContainerTimelineNode(kImageTimelineMapping) {}

// Stores the list before SetDynamicCount, because updating the rows already made reads
// FTransforms.
void TMappingTimelineNode::Update(TTransformList& transforms) {
  FTransforms = &transforms;
  SetContainer(&transforms);
  SetDynamicCount(transforms.Count());
}

std::string TMappingTimelineNode::Caption() const { return "Mapping"; }

void TMappingTimelineNode::UpdateDynamicNode(int index, std::unique_ptr<TTimelineNode>& node) {
  NodeOfKind<TTransformTimelineNode>(node).Update(FTransforms->GetTransform(index));
}

// Periodicity Checking shows names from its list, while Maximum Iterations has none and stays a
// plain value.
TFormulaTimelineNode::TFormulaTimelineNode()
    : TAbstractFormulaTimelineNode(kImageTimelineFormula),
      FPerCheck(AddStaticNode<TObjectTimelineNode>("Periodicity Checking", "Off,Conservative,Normal,Rough")),
      FMaxIter(AddStaticNode<TObjectTimelineNode>("Maximum Iterations")) {}

void TFormulaTimelineNode::Update(TFormula& formula) {
  FFormula = &formula;
  UpdateFormula(formula);
  FPerCheck->Update(formula.PerCheck());
  FMaxIter->Update(formula.MaxIter());
}

std::string TFormulaTimelineNode::Caption() const { return "Formula: " + FFormula->Caption(); }

// The calls run in the order the members are declared in the class, not in the order written here,
// so the two should be kept alike. Repeat Gradient passes an empty name list and true to mark it
// as a yes/no value.
TColoringTimelineNode::TColoringTimelineNode()
    : TAbstractFormulaTimelineNode(kImageTimelineColoring),
      FDensity(AddStaticNode<TObjectTimelineNode>("Color Density")),
      FTransfer(AddStaticNode<TObjectTimelineNode>("Transfer Function",
                                                   "None,Linear,Sqr,Sqrt,Cube,CubeRoot,Log,Exp,Sin,ArcTan")),
      FSolidColor(AddStaticNode<TObjectTimelineNode>("Solid Color")),
      FOffset(AddStaticNode<TObjectTimelineNode>("Gradient Offset")),
      FRepeatGradient(AddStaticNode<TObjectTimelineNode>("Repeat Gradient", "", true)) {}

void TColoringTimelineNode::Update(TAbstractColoring& coloring) {
  FColoring = &coloring;
  UpdateFormula(coloring);
  FDensity->Update(coloring.Density());
  FTransfer->Update(coloring.Transfer());
  FSolidColor->Update(coloring.SolidColor());
  FOffset->Update(coloring.Offset());
  FRepeatGradient->Update(coloring.RepeatGradient());
}

std::string TColoringTimelineNode::Caption() const {
  // One node class serves both colorings of a layer; the type of the object decides which word the
  // caption begins with.
  const bool inside = dynamic_cast<const TInsideColoring*>(FColoring) != nullptr;
  return std::string(inside ? "Inside" : "Outside") + ": " + FColoring->Caption();
}

// ---- gradient ----

TGradientItemTimelineNode::TGradientItemTimelineNode(const char* valueCaption)
    : TContainerTimelineNode(kImageTimelineControlPoint),
      FValue(AddStaticNode<TObjectTimelineNode>(valueCaption)),
      FPosition(AddStaticNode<TObjectTimelineNode>("Position")) {}

void TGradientItemTimelineNode::Update(TGradientNode& item) {
  FItem = &item;
  SetContainer(&item);
  // ValueOf is supplied by the derived class and picks the color or the opacity, so the rest of
  // the update is shared.
  FValue->Update(ValueOf(item));
  FPosition->Update(item.VirtualPosition());
}

// The document counts from 0 and the caption from 1: index 0 is shown as "Control Point 1".
std::string TGradientItemTimelineNode::Caption() const {
  return "Control Point " + std::to_string(FItem->NodeIndex() + 1);
}

// The cast relies on the item coming from a color list, which the Update of
// TGradientColorItemsTimelineNode ensures by accepting nothing else.
IInterface& TGradientColorTimelineNode::ValueOf(TGradientNode& item) const {
  return static_cast<TGradientColorNode&>(item).Color();
}

// Relies in the same way on the item coming from an opacity list.
IInterface& TGradientOpacityTimelineNode::ValueOf(TGradientNode& item) const {
  return static_cast<TGradientOpacityNode&>(item).Opacity();
}

TGradientItemsTimelineNode::TGradientItemsTimelineNode(int imageIndex, const char* caption)
    : TContainerTimelineNode(imageIndex), FCaption(caption), FRotation(AddStaticNode<TObjectTimelineNode>("Rotation")) {}

// FItems must be set before SetDynamicCount, as the derived classes fetch their items through it.
void TGradientItemsTimelineNode::UpdateItems(TGradientItems& items) {
  FItems = &items;
  SetContainer(&items);
  FRotation->Update(items.Rotation());
  SetDynamicCount(items.Count());
}

TGradientColorItemsTimelineNode::TGradientColorItemsTimelineNode()
    : TGradientItemsTimelineNode(kImageTimelineColorPoints, "Color") {}

// The narrower parameter type ties the list to the kind of child node made below.
void TGradientColorItemsTimelineNode::Update(TGradientColorItems& items) { UpdateItems(items); }

void TGradientColorItemsTimelineNode::UpdateDynamicNode(int index, std::unique_ptr<TTimelineNode>& node) {
  NodeOfKind<TGradientColorTimelineNode>(node).Update(Items()->GetItem(index));
}

TGradientOpacityItemsTimelineNode::TGradientOpacityItemsTimelineNode()
    : TGradientItemsTimelineNode(kImageTimelineOpacityPoints, "Opacity") {}

void TGradientOpacityItemsTimelineNode::Update(TGradientOpacityItems& items) { UpdateItems(items); }

void TGradientOpacityItemsTimelineNode::UpdateDynamicNode(int index, std::unique_ptr<TTimelineNode>& node) {
  NodeOfKind<TGradientOpacityTimelineNode>(node).Update(Items()->GetItem(index));
}

TGradientTimelineNode::TGradientTimelineNode()
    : TContainerTimelineNode(kImageGradient),
      FColor(AddStaticNode<TGradientColorItemsTimelineNode>()),
      FOpacity(AddStaticNode<TGradientOpacityItemsTimelineNode>()) {}

void TGradientTimelineNode::Update(TGradient& gradient) {
  SetContainer(&gradient);
  FColor->Update(gradient.Color());
  FOpacity->Update(gradient.Opacity());
}

std::string TGradientTimelineNode::Caption() const { return "Gradient"; }

// ---- layers ----

TLayerItemTimelineNode::TLayerItemTimelineNode(const std::string& mergeModes, int mergeModeStart)
    : TContainerTimelineNode(kImageTimelineLayerItem),
      FMergeMode(AddStaticNode<TObjectTimelineNode>("Merge Mode", mergeModes, false, mergeModeStart)),
      FOpacity(AddStaticNode<TObjectTimelineNode>("Opacity")) {}

// Shared by layers and groups; each adds its own children afterwards.
void TLayerItemTimelineNode::UpdateItem(TLayerItem& item) {
  FItem = &item;
  SetContainer(&item);
  FMergeMode->Update(item.MergeMode());
  FOpacity->Update(item.Opacity());
}

std::string TLayerItemTimelineNode::Caption() const { return FItem->Caption(); }

// A layer's name list starts at mmNormal, so "Normal" belongs to that value.
TLayerTimelineNode::TLayerTimelineNode()
    : TLayerItemTimelineNode(kLayerMergeModes, static_cast<int>(TMergeMode::mmNormal)),
      FLocation(AddStaticNode<TLocationTimelineNode>()),
      FMapping(AddStaticNode<TMappingTimelineNode>()),
      FFormula(AddStaticNode<TFormulaTimelineNode>()),
      FInside(AddStaticNode<TColoringTimelineNode>()),
      FOutside(AddStaticNode<TColoringTimelineNode>()),
      FGradient(AddStaticNode<TGradientTimelineNode>()) {}

void TLayerTimelineNode::Update(TLayer& layer) {
  UpdateItem(layer);
  // Location and Mapping both come from the layer's mapping object, the first showing its position
  // values and the second its list of transforms.
  FLocation->Update(layer.Mapping());
  FMapping->Update(layer.Mapping().Transforms());
  FFormula->Update(layer.Formula());
  FInside->Update(layer.Inside());
  FOutside->Update(layer.Outside());
  FGradient->Update(layer.Gradient());
}

// Puts "Pass Through" in front of the shared names and starts at mmPassThrough, so a group offers
// 20 modes where a layer has 19.
TGroupTimelineNode::TGroupTimelineNode()
    : TLayerItemTimelineNode(std::string("\"Pass Through\",") + kLayerMergeModes,
                             static_cast<int>(TMergeMode::mmPassThrough)) {}

void TGroupTimelineNode::Update(TLayerGroup& group) {
  UpdateItem(group);
  // Has to be set before SetDynamicCount, which updates the children already made through FGroup.
  FGroup = &group;
  SetDynamicCount(group.Items().Count());
}

// A group inside a group ends up here again one level down, so nesting may go to any depth.
void TGroupTimelineNode::UpdateDynamicNode(int index, std::unique_ptr<TTimelineNode>& node) {
  UpdateLayerItemNode(FGroup->Items().GetItem(index), node);
}

// ---- TFractalTimelineNode ----

TFractalTimelineNode::TFractalTimelineNode() : TContainerTimelineNode(kImageTimelineFractal) {}

// Entry point for updating the whole tree. A null fractal gives a count of 0, which destroys all
// child nodes and with them their pointers into the document.
void TFractalTimelineNode::Update(TCustomFractal* fractal) {
  FFractal = fractal;
  SetContainer(fractal);
  SetDynamicCount(fractal != nullptr ? fractal->Items().Count() : 0);
}

std::string TFractalTimelineNode::Caption() const { return FFractal != nullptr ? FFractal->Caption() : std::string(); }

// FFractal cannot be null here, since without a fractal there are no slots to fill.
void TFractalTimelineNode::UpdateDynamicNode(int index, std::unique_ptr<TTimelineNode>& node) {
  UpdateLayerItemNode(FFractal->Items().GetItem(index), node);
}

}  // namespace zt
