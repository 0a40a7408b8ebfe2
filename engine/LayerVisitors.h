#pragma once
// Visitors of a layer tree. TLayerEnumerator dispatches what it visits: a layer to VisitLayer, a group to
// VisitGroup (whose answer decides whether the walk enters the group); with leEditableOnly a non-editable item is
// skipped, and a non-editable group with everything inside it. TLayerBoolQuery folds one yes/no answer per item
// into the caller's variable. The actions here need nothing of a layer: they ask or change item properties.
//
// Visitors live on the caller's stack for the length of one walk. User-interface thread, except the queries
// that the display update thread runs over its document's list.

#include <cstdint>
#include <vector>

#include "engine/LayerItem.h"

namespace zt {

enum class TLayerEnumOption : std::uint8_t { leEditableOnly };
using TLayerEnumOptions = TFlagSet<TLayerEnumOption>;

class TLayerEnumerator : public TObject, public ILayerEnumerator {
 public:
  explicit TLayerEnumerator(TLayerEnumOptions Options = {}) : FOptions(Options) {}

  bool Visit(TLayerItem& Item) override;

 protected:
  // Answers whether the walk enters the group; true here.
  virtual bool VisitGroup(TLayerItem& Group);
  virtual void VisitLayer(TLayer& Layer);

  TLayerEnumOptions Options() const { return FOptions; }

 private:
  TLayerEnumOptions FOptions;
};

class TLayerBoolQuery : public TLayerEnumerator {
 public:
  // Result is false until the first answer and holds the folded answer after the walk.
  TLayerBoolQuery(bool& Result, TLayerEnumOptions Options = {});

 protected:
  // The first answer is taken as it is; later ones are and-ed (AllMustHold) or or-ed into it.
  void AddResult(bool Value, bool AllMustHold);

 private:
  bool FInitialized = false;
  bool& FResult;
};

// Whether any item, groups included, is editable.
class TLayerQueryEditable : public TLayerBoolQuery {
 public:
  explicit TLayerQueryEditable(bool& Result) : TLayerBoolQuery(Result) {}
  bool Visit(TLayerItem& Item) override;
};

// Gives every item a new size.
class TLayerResizeAction : public TLayerEnumerator {
 public:
  TLayerResizeAction(std::int32_t NewWidth, std::int32_t NewHeight) : FNewHeight(NewHeight), FNewWidth(NewWidth) {}
  bool Visit(TLayerItem& Item) override;

 private:
  std::int32_t FNewHeight;
  std::int32_t FNewWidth;
};

// Collects every item in visiting order.
class TLayerEnumAction : public TLayerEnumerator {
 public:
  explicit TLayerEnumAction(std::vector<TLayerItem*>& List) : FList(List) {}
  bool Visit(TLayerItem& Item) override;

 private:
  std::vector<TLayerItem*>& FList;
};

}  // namespace zt
