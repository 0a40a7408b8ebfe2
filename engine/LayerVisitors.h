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
  explicit TLayerEnumerator(TLayerEnumOptions options = {}) : FOptions(options) {}

  bool Visit(TLayerItem& item) override;

 protected:
  // Answers whether the walk enters the group; true here.
  virtual bool VisitGroup(TLayerItem& group);
  virtual void VisitLayer(TLayer& layer);

  TLayerEnumOptions Options() const { return FOptions; }

 private:
  TLayerEnumOptions FOptions;
};

class TLayerBoolQuery : public TLayerEnumerator {
 public:
  // Result is false until the first answer and holds the folded answer after the walk.
  TLayerBoolQuery(bool& result, TLayerEnumOptions options = {});

 protected:
  // The first answer is taken as it is; later ones are and-ed (AllMustHold) or or-ed into it.
  void AddResult(bool value, bool allMustHold);

 private:
  bool FInitialized = false;
  bool& FResult;
};

// Whether any item, groups included, is editable.
class TLayerQueryEditable : public TLayerBoolQuery {
 public:
  explicit TLayerQueryEditable(bool& result) : TLayerBoolQuery(result) {}
  bool Visit(TLayerItem& item) override;
};

// Gives every item a new size.
class TLayerResizeAction : public TLayerEnumerator {
 public:
  TLayerResizeAction(std::int32_t newWidth, std::int32_t newHeight) : FNewHeight(newHeight), FNewWidth(newWidth) {}
  bool Visit(TLayerItem& item) override;

 private:
  std::int32_t FNewHeight;
  std::int32_t FNewWidth;
};

// Collects every item in visiting order.
class TLayerEnumAction : public TLayerEnumerator {
 public:
  explicit TLayerEnumAction(std::vector<TLayerItem*>& list) : FList(list) {}
  bool Visit(TLayerItem& item) override;

 private:
  std::vector<TLayerItem*>& FList;
};

}  // namespace zt
