#pragma once
// The Timeline window's tree of everything animatable in a fractal: the fractal, its layers and groups, each layer's
// location, mapping with its transformations, formula, inside and outside coloring and gradient with its control
// points, and every visible formula parameter (plug-in parameters with their own parameters below them). Each node
// is one row: its caption and image (an index of the main window's menu images), the animated range its row shows,
// whether the whole row or some of its keys are selected, and for single values whether they are Boolean or an
// enumeration.
//
// The owner creates the root (TFractalTimelineNode) once and calls its Update after every change of the document
// (with nullptr when no document is shown). An update rebinds the nodes in place: a node stays as long as the same
// kind of object lies at its place, so its selection survives; children are made only when first asked for
// (GetNode). Selected keys are kept by their serial numbers, never by address, so a key freed by a change is never
// confused with a new key that took its memory; every node has a serial of its own for the same purpose.
//
// Ownership: a container node owns its children; document objects are only referred to, and only between two
// updates. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace zt {

class IAnimatedObject;
class IAnimatedRange;
class IInterface;
class TAbstractColoring;
class TAbstractFormula;
class TAnimationContainer;
class TClassParam;
class TCustomFractal;
class TFormula;
class TGradient;
class TGradientColorItems;
class TGradientItems;
class TGradientNode;
class TGradientOpacityItems;
class TLayer;
class TLayerGroup;
class TLayerItem;
class TLayerItemRefList;
class TMapping;
class TParam;
class TParamList;
class TTransform;
class TTransformList;

enum class TTimelineNodeSelected : std::uint8_t {
  tsNone,   // nothing
  tsRange,  // the whole row: its range and every key in it
  tsKeys,   // single keys of the row
};

class TTimelineNode {
 public:
  TTimelineNode(const TTimelineNode&) = delete;
  TTimelineNode& operator=(const TTimelineNode&) = delete;
  virtual ~TTimelineNode() = default;

  virtual std::string Caption() const = 0;
  // Children: static ones first, then one per item of the object's list.
  virtual int Count() const { return 0; }
  // The child at Index, made and bound first when it was not asked for since its slot was made; nullptr for a node
  // without children.
  virtual TTimelineNode* GetNode(int /*index*/) { return nullptr; }
  // The row's keys: the value of a value row, else the container whose range covers everything below the node.
  virtual IAnimatedRange* Range() const = 0;
  // The names of an enumeration from value EnumStart on; nullptr when the value is no enumeration.
  virtual const std::vector<std::string>* EnumStrings() const { return nullptr; }
  virtual int EnumStart() const { return 0; }
  virtual bool IsBool() const { return false; }

  int ImageIndex() const { return FImageIndex; }
  // Never shared with another node of this process, also after this one was freed.
  std::uint64_t Serial() const { return FSerial; }

  TTimelineNodeSelected Selected() const { return FSelected; }
  // A row becomes tsKeys only by selecting keys: asked for tsKeys, it becomes tsNone.
  virtual void SetSelected(TTimelineNodeSelected value);
  virtual bool KeySelected(int /*index*/) const { return false; }
  virtual void SetKeySelected(int /*index*/, bool /*value*/) {}

 protected:
  explicit TTimelineNode(int imageIndex);
  void StoreSelected(TTimelineNodeSelected value) { FSelected = value; }

 private:
  int FImageIndex;
  TTimelineNodeSelected FSelected = TTimelineNodeSelected::tsNone;
  std::uint64_t FSerial;
};

// A value row: its keys can be selected one by one.
class TKeysTimelineNode : public TTimelineNode {
 public:
  void SetSelected(TTimelineNodeSelected value) override;
  bool KeySelected(int index) const override;
  void SetKeySelected(int index, bool value) override;
  int SelectedKeyCount() const;
  // The value of the row.
  virtual IAnimatedObject* Animated() const = 0;

 protected:
  using TTimelineNode::TTimelineNode;
  // After the value was rebound: the keys still there stay selected; a row whose selected keys all went is
  // selected as a whole.
  void UpdateKeys();

 private:
  // One slot per key of the value: the serial of the selected key, 0 when not selected.
  std::vector<std::uint64_t> FSelectedKeys;
};

// A single value of an object: merge mode, opacity, a location value, a colour, a position.
class TObjectTimelineNode : public TKeysTimelineNode {
 public:
  // Enumeration is a comma text of the names of the values from EnumStart on (empty: no enumeration).
  explicit TObjectTimelineNode(std::string caption, const std::string& enumeration = {}, bool isBool = false,
                               int enumStart = 0);
  // Value must be an animated value (std::bad_cast otherwise).
  void Update(IInterface& value);

  std::string Caption() const override { return FCaption; }
  IAnimatedRange* Range() const override;
  IAnimatedObject* Animated() const override { return FAnimatedObject; }
  const std::vector<std::string>* EnumStrings() const override;
  int EnumStart() const override { return FEnumStart; }
  bool IsBool() const override { return FIsBool; }

 private:
  IAnimatedObject* FAnimatedObject = nullptr;
  // The value FAnimatedObject was found for, and its type: the same object of the same type at the next update
  // needs no new search through the value's bases.
  const IInterface* FValue = nullptr;
  const std::type_info* FValueType = nullptr;
  std::string FCaption;
  int FEnumStart;
  std::vector<std::string> FEnumStrings;
  bool FIsBool;
};

// A formula parameter with a value (neither a heading nor a plug-in).
class TParameterTimelineNode : public TKeysTimelineNode {
 public:
  TParameterTimelineNode();
  void Update(TParam& param);

  std::string Caption() const override;
  IAnimatedRange* Range() const override;
  IAnimatedObject* Animated() const override;
  const std::vector<std::string>* EnumStrings() const override;
  bool IsBool() const override;

 private:
  TParam* FParam = nullptr;
};

// A node with children: fixed ones made with it, then one per item of a list of the document.
class TContainerTimelineNode : public TTimelineNode {
 public:
  int Count() const override;
  TTimelineNode* GetNode(int index) override;
  IAnimatedRange* Range() const override;
  int StaticCount() const { return static_cast<int>(FStaticNodes.size()); }
  // How many dynamic slots hold a node (for tests of the lazy making).
  int MadeDynamicCount() const;

 protected:
  using TTimelineNode::TTimelineNode;
  void SetContainer(TAnimationContainer* container) { FContainer = container; }
  // Adds a fixed child; the node keeps it.
  template <class TNode, class... TArgs>
  TNode* AddStaticNode(TArgs&&... args) {
    auto node = std::make_unique<TNode>(std::forward<TArgs>(args)...);
    TNode* result = node.get();
    FStaticNodes.push_back(std::move(node));
    return result;
  }
  // Frees the dynamic children at Count and above; those below that were made are rebound to what lies at their
  // index now, empty slots stay empty until asked for.
  void SetDynamicCount(int count);
  // Makes (when Node is empty or of the wrong kind) and binds the child of dynamic slot Index.
  virtual void UpdateDynamicNode(int /*index*/, std::unique_ptr<TTimelineNode>& /*node*/) {}
  // For fractal and group nodes: a layer node for a layer, a group node for a group, each kept when the kind
  // stays.
  static void UpdateLayerItemNode(TLayerItem& item, std::unique_ptr<TTimelineNode>& node);

 private:
  TAnimationContainer* FContainer = nullptr;
  std::vector<std::unique_ptr<TTimelineNode>> FDynamicNodes;
  std::vector<std::unique_ptr<TTimelineNode>> FStaticNodes;
};

class TLocationTimelineNode : public TContainerTimelineNode {
 public:
  TLocationTimelineNode();
  void Update(TMapping& mapping);
  std::string Caption() const override;

 private:
  TObjectTimelineNode* FCenter;
  TObjectTimelineNode* FMagnification;
  TObjectTimelineNode* FAngle;
  TObjectTimelineNode* FStretch;
  TObjectTimelineNode* FSkew;
};

// The visible parameters of a list, headings left out.
class TParamListTimelineNode : public TContainerTimelineNode {
 public:
  // The index in the list of the parameter of dynamic child NodeIndex; the last answer is kept.
  int ParamIndexOf(int nodeIndex);

 protected:
  using TContainerTimelineNode::TContainerTimelineNode;
  void SetList(TParamList& list);
  void UpdateDynamicNode(int index, std::unique_ptr<TTimelineNode>& node) override;

 private:
  int FLastNodeIndex = -1;
  int FLastParamIndex = -1;
  TParamList* FList = nullptr;
};

class TClassParamTimelineNode : public TParamListTimelineNode {
 public:
  TClassParamTimelineNode();
  void Update(TClassParam& param);
  std::string Caption() const override;

 private:
  TClassParam* FParam = nullptr;
};

// A formula, coloring or transformation: its own values, then its parameters.
class TAbstractFormulaTimelineNode : public TParamListTimelineNode {
 protected:
  using TParamListTimelineNode::TParamListTimelineNode;
  void UpdateFormula(TAbstractFormula& formula);
};

class TTransformTimelineNode : public TAbstractFormulaTimelineNode {
 public:
  TTransformTimelineNode();
  void Update(TTransform& transform);
  std::string Caption() const override;

 private:
  TObjectTimelineNode* FSolidColor;
  TTransform* FTransform = nullptr;
};

class TMappingTimelineNode : public TContainerTimelineNode {
 public:
  TMappingTimelineNode();
  void Update(TTransformList& transforms);
  std::string Caption() const override;

 protected:
  void UpdateDynamicNode(int index, std::unique_ptr<TTimelineNode>& node) override;

 private:
  TTransformList* FTransforms = nullptr;
};

class TFormulaTimelineNode : public TAbstractFormulaTimelineNode {
 public:
  TFormulaTimelineNode();
  void Update(TFormula& formula);
  std::string Caption() const override;

 private:
  TFormula* FFormula = nullptr;
  TObjectTimelineNode* FPerCheck;
  TObjectTimelineNode* FMaxIter;
};

class TColoringTimelineNode : public TAbstractFormulaTimelineNode {
 public:
  TColoringTimelineNode();
  void Update(TAbstractColoring& coloring);
  std::string Caption() const override;

 private:
  TAbstractColoring* FColoring = nullptr;
  TObjectTimelineNode* FDensity;
  TObjectTimelineNode* FTransfer;
  TObjectTimelineNode* FSolidColor;
  TObjectTimelineNode* FOffset;
  TObjectTimelineNode* FRepeatGradient;
};

// A control point of a gradient: its value (colour or opacity), then its position.
class TGradientItemTimelineNode : public TContainerTimelineNode {
 public:
  explicit TGradientItemTimelineNode(const char* valueCaption);
  void Update(TGradientNode& item);
  std::string Caption() const override;

 protected:
  // The point's own value.
  virtual IInterface& ValueOf(TGradientNode& item) const = 0;

 private:
  TGradientNode* FItem = nullptr;
  TObjectTimelineNode* FValue;
  TObjectTimelineNode* FPosition;
};

class TGradientColorTimelineNode : public TGradientItemTimelineNode {
 public:
  TGradientColorTimelineNode() : TGradientItemTimelineNode("Color") {}

 protected:
  IInterface& ValueOf(TGradientNode& item) const override;
};

class TGradientOpacityTimelineNode : public TGradientItemTimelineNode {
 public:
  TGradientOpacityTimelineNode() : TGradientItemTimelineNode("Opacity") {}

 protected:
  IInterface& ValueOf(TGradientNode& item) const override;
};

// The colour or the opacity points of a gradient: the rotation, then one node per point in position order.
class TGradientItemsTimelineNode : public TContainerTimelineNode {
 public:
  std::string Caption() const override { return FCaption; }

 protected:
  TGradientItemsTimelineNode(int imageIndex, const char* caption);
  void UpdateItems(TGradientItems& items);
  TGradientItems* Items() const { return FItems; }

 private:
  const char* FCaption;
  TGradientItems* FItems = nullptr;
  TObjectTimelineNode* FRotation;
};

class TGradientColorItemsTimelineNode : public TGradientItemsTimelineNode {
 public:
  TGradientColorItemsTimelineNode();
  void Update(TGradientColorItems& items);

 protected:
  void UpdateDynamicNode(int index, std::unique_ptr<TTimelineNode>& node) override;
};

class TGradientOpacityItemsTimelineNode : public TGradientItemsTimelineNode {
 public:
  TGradientOpacityItemsTimelineNode();
  void Update(TGradientOpacityItems& items);

 protected:
  void UpdateDynamicNode(int index, std::unique_ptr<TTimelineNode>& node) override;
};

class TGradientTimelineNode : public TContainerTimelineNode {
 public:
  TGradientTimelineNode();
  void Update(TGradient& gradient);
  std::string Caption() const override;

 private:
  TGradientColorItemsTimelineNode* FColor;
  TGradientOpacityItemsTimelineNode* FOpacity;
};

// What layers and groups share: the caption, merge mode and opacity.
class TLayerItemTimelineNode : public TContainerTimelineNode {
 public:
  std::string Caption() const override;

 protected:
  // MergeModes: the comma text of the merge modes the item offers, from value MergeModeStart on.
  TLayerItemTimelineNode(const std::string& mergeModes, int mergeModeStart);
  void UpdateItem(TLayerItem& item);

 private:
  TLayerItem* FItem = nullptr;
  TObjectTimelineNode* FMergeMode;
  TObjectTimelineNode* FOpacity;
};

class TLayerTimelineNode : public TLayerItemTimelineNode {
 public:
  TLayerTimelineNode();
  void Update(TLayer& layer);

 private:
  TLocationTimelineNode* FLocation;
  TMappingTimelineNode* FMapping;
  TFormulaTimelineNode* FFormula;
  TColoringTimelineNode* FInside;
  TColoringTimelineNode* FOutside;
  TGradientTimelineNode* FGradient;
};

class TGroupTimelineNode : public TLayerItemTimelineNode {
 public:
  TGroupTimelineNode();
  void Update(TLayerGroup& group);

 protected:
  void UpdateDynamicNode(int index, std::unique_ptr<TTimelineNode>& node) override;

 private:
  TLayerGroup* FGroup = nullptr;
};

// The root: one node per top-level layer item of the document.
class TFractalTimelineNode : public TContainerTimelineNode {
 public:
  TFractalTimelineNode();
  // Fractal nullptr: no document (caption "", no children).
  void Update(TCustomFractal* fractal);
  std::string Caption() const override;

 protected:
  void UpdateDynamicNode(int index, std::unique_ptr<TTimelineNode>& node) override;

 private:
  TCustomFractal* FFractal = nullptr;
};

}  // namespace zt
