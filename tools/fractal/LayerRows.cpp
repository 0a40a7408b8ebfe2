#include "tools/fractal/LayerRows.h"

#include "document/Fractal.h"
#include "engine/LayerGroup.h"
#include "engine/LayerLists.h"

namespace zt {

namespace {

void AddRows(std::vector<TLayerItemInfo>& rows, const TLayerItemList& list, int parent, int indent, int indentStep) {
  for (std::int32_t i = 0; i < list.Count(); ++i) {
    TLayerItem& item = list.GetItem(i);
    rows.push_back({&item, parent, indent});
    if (TLayerGroup* group = item.AsGroup(); group != nullptr && group->Expanded())
      AddRows(rows, group->Items(), static_cast<int>(rows.size()) - 1, indent + indentStep, indentStep);
  }
}

}  // namespace

void TLayerRows::Build(TCustomFractal* fractal, int indentStep) {
  FFractal = fractal;
  FRows.clear();
  if (fractal == nullptr) return;
  AddRows(FRows, fractal->Items(), -1, 0, indentStep);
  FTimestamp = fractal->Items().Timestamp();
}

bool TLayerRows::RowValid(int line) const {
  return FFractal != nullptr && line >= 0 && line < Count() && FFractal->Items().Timestamp() == FTimestamp;
}

int TLayerRows::LineOf(const TLayerItem* item) const {
  for (int line = 0; line < Count(); ++line)
    if (FRows[static_cast<std::size_t>(line)].Item == item) return line;
  return -1;
}

bool TLayerRows::LiesIn(int line, int groupLine) const {
  for (int parent = Row(line).Parent; parent != -1; parent = Row(parent).Parent)
    if (parent == groupLine) return true;
  return false;
}

}  // namespace zt
