/*
 * Flattens the layer tree into lines and answers questions about one line from its neighbours and
 * ancestors. Build must run first; it stores item pointers, parent line numbers and the tree's
 * timestamp, against which RowValid checks later. The ancestor queries climb the Parent numbers
 * until -1.
 */
#include "tools/fractal/LayerRows.h"

#include "document/Fractal.h"
#include "engine/LayerGroup.h"
#include "engine/LayerLists.h"
#include "tools/fractal/LayerFlags.h"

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
  // The climb starts at the line's parent, so a group's line does not lie in itself.
  for (int parent = Row(line).Parent; parent != -1; parent = Row(parent).Parent)
    if (parent == groupLine) return true;
  return false;
}

TEditListButtonState TLayerRows::ButtonState(int line, int button) const {
  TLayerItem& item = *Row(line).Item;
  if (!LayerFlag(item, button)) return TEditListButtonState::lbsUnchecked;
  // Transparency is not inherited: enclosing groups matter only for the visible and editable
  // buttons.
  if (button == kTransparentButton) return TEditListButtonState::lbsChecked;
  for (int parent = Row(line).Parent; parent != -1; parent = Row(parent).Parent)
    if (!LayerFlag(*Row(parent).Item, button)) return TEditListButtonState::lbsCheckedInactive;
  return TEditListButtonState::lbsChecked;
}

bool TLayerRows::IsMaskLine(int line) const { return Row(line).Item->Mask() != TLayerMask::lmNormal; }

bool TLayerRows::ConnectorToBottom(int line) const { return line + 1 < Count() && IsMaskLine(line + 1); }

bool TLayerRows::SeparatorBelow(int line) const {
  // The Parent test keeps the block within one list; a mask on the next line at another level does
  // not join it.
  return !(line + 1 < Count() && IsMaskLine(line + 1) && Row(line + 1).Parent == Row(line).Parent);
}

bool TLayerRows::Greyed(int line) const {
  if (Row(line).Item->Mask() == TLayerMask::lmMaskOnly) return false;
  if (Row(line).Item->GetMaskParent()->HasMaskOnlyMask()) return true;
  for (int parent = Row(line).Parent; parent != -1; parent = Row(parent).Parent)
    if (Row(parent).Item->GetMaskParent()->HasMaskOnlyMask()) return true;
  return false;
}

}  // namespace zt
