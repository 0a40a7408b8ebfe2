#pragma once
// The visitors through which a document acts on, and asks about, every item of its tree. Most are one line of
// work per layer or per item, made from the three adapters below; the selection visitors stop at a selected item
// and do not enter it (a selected group stands for everything inside it).
//
// Visitors live on the caller's stack for one walk; user-interface thread.

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/Layer.h"
#include "engine/LayerLists.h"
#include "engine/LayerVisitors.h"

namespace zt {

class TParWriter;

// Calls Action for every layer of the walk.
class TLayerAction : public TLayerEnumerator {
 public:
  using TAction = std::function<void(TLayer& layer)>;
  explicit TLayerAction(TAction action, TLayerEnumOptions options = {})
      : TLayerEnumerator(options), FAction(std::move(action)) {}

 protected:
  void VisitLayer(TLayer& layer) override { FAction(layer); }

 private:
  TAction FAction;
};

// Calls Action for every item of the walk, groups included, and enters every group.
class TLayerItemAction : public TLayerEnumerator {
 public:
  using TAction = std::function<void(TLayerItem& item)>;
  explicit TLayerItemAction(TAction action) : FAction(std::move(action)) {}

  bool Visit(TLayerItem& item) override {
    FAction(item);
    return true;
  }

 private:
  TAction FAction;
};

// Folds Question over the layers: or-ed, or and-ed when AllMustHold; false without layers.
class TLayerQuery : public TLayerBoolQuery {
 public:
  using TQuestion = std::function<bool(TLayer& layer)>;
  TLayerQuery(bool& result, TQuestion question, bool allMustHold, TLayerEnumOptions options = {})
      : TLayerBoolQuery(result, options), FAllMustHold(allMustHold), FQuestion(std::move(question)) {}

 protected:
  void VisitLayer(TLayer& layer) override { AddResult(FQuestion(layer), FAllMustHold); }

 private:
  bool FAllMustHold;
  TQuestion FQuestion;
};

class TLayerStopAction : public TLayerAction {
 public:
  TLayerStopAction() : TLayerAction([](TLayer& layer) { layer.Stop(); }) {}
};

class TLayerResumeAction : public TLayerAction {
 public:
  TLayerResumeAction() : TLayerAction([](TLayer& layer) { layer.Resume(); }) {}
};

class TLayerBeginUpdateAction : public TLayerItemAction {
 public:
  TLayerBeginUpdateAction() : TLayerItemAction([](TLayerItem& item) { item.BeginUpdate(); }) {}
};

class TLayerEndUpdateAction : public TLayerItemAction {
 public:
  TLayerEndUpdateAction() : TLayerItemAction([](TLayerItem& item) { item.EndUpdate(); }) {}
};

// Around a change of the animation controller: the layers' gradients collect it as one change of the controller.
class TLayerControllerBeginUpdateAction : public TLayerAction {
 public:
  TLayerControllerBeginUpdateAction() : TLayerAction([](TLayer& layer) { layer.Gradient().BeginUpdate(); }) {}
};

class TLayerControllerEndUpdateAction : public TLayerAction {
 public:
  TLayerControllerEndUpdateAction()
      : TLayerAction([](TLayer& layer) {
          layer.Gradient().NotifyControllerChange();
          layer.Gradient().EndUpdate({});
        }) {}
};

class TLayerNotifyControllerChangeAction : public TLayerItemAction {
 public:
  explicit TLayerNotifyControllerChangeAction(TLayerControllerFlags flags)
      : TLayerItemAction([flags](TLayerItem& item) { item.NotifyControllerChange(flags); }) {}
};

class TLayerLoadBackgroundAction : public TLayerAction {
 public:
  TLayerLoadBackgroundAction() : TLayerAction([](TLayer& layer) { layer.LoadBackground(); }) {}
};

class TLayerResetLocationAction : public TLayerAction {
 public:
  TLayerResetLocationAction() : TLayerAction([](TLayer& layer) { layer.ResetLocation(); }) {}
};

class TLayerUpdatePixelsPerInchAction : public TLayerAction {
 public:
  explicit TLayerUpdatePixelsPerInchAction(std::int32_t pixelsPerInch)
      : TLayerAction([pixelsPerInch](TLayer& layer) { layer.SetPixelsPerInch(pixelsPerInch); }) {}
};

// Every layer allows rendering.
class TLayerQueryRenderAllowed : public TLayerQuery {
 public:
  explicit TLayerQueryRenderAllowed(bool& result)
      : TLayerQuery(result, [](TLayer& layer) { return layer.GetRenderAllowed(); }, true) {}
};

// Some layer can resume its calculation.
class TLayerQueryResumable : public TLayerQuery {
 public:
  explicit TLayerQueryResumable(bool& result)
      : TLayerQuery(result, [](TLayer& layer) { return layer.Status() == TLayerStatus::lsResumable; }, false) {}
};

// Some layer is reachable through editable items (not the item query of the layer tree, which counts groups).
class TLayerQueryEditableLayers : public TLayerQuery {
 public:
  explicit TLayerQueryEditableLayers(bool& result)
      : TLayerQuery(result, [](TLayer&) { return true; }, false, {TLayerEnumOption::leEditableOnly}) {}
};

// Some layer would remain after the selected items were deleted: selected groups are not entered.
class TLayerQueryCanDeleteSelected : public TLayerQuery {
 public:
  explicit TLayerQueryCanDeleteSelected(bool& result)
      : TLayerQuery(result, [](TLayer& layer) { return !layer.Selected(); }, false) {}

 protected:
  bool VisitGroup(TLayerItem& group) override { return !group.Selected(); }
};

// The answer of a query of class TQuery over every item of List.
template <class TQuery>
bool QueryLayers(TLayerItemList& list) {
  bool result = false;
  TQuery query(result);
  list.Enumerate(query);
  return result;
}

// The outermost selected items in visiting order.
class TLayerEnumSelectedAction : public TLayerEnumerator {
 public:
  explicit TLayerEnumSelectedAction(std::vector<TLayerItem*>& list) : FList(list) {}
  bool Visit(TLayerItem& item) override;

 private:
  std::vector<TLayerItem*>& FList;
};

// The section of every outermost selected item, with relative file names.
class TLayerSaveSelectedAction : public TLayerEnumerator {
 public:
  explicit TLayerSaveSelectedAction(TParWriter& parWriter) : FParWriter(parWriter) {}
  bool Visit(TLayerItem& item) override;

 private:
  TParWriter& FParWriter;
};

}  // namespace zt
