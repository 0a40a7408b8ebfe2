#pragma once
// The lines of the Layers list of the Fractal Properties window: the document's layer tree in order, the items of
// an expanded group right after the group's line, each line with the line of its enclosing group and its indent.
// The lines point at the document's items without owning them; they stay valid only while the tree keeps the
// change stamp it had when they were built (RowValid), which every insert, delete and move anywhere in the tree
// changes.
//
// Main thread only.

#include <cstdint>
#include <vector>

#include "controls/widgets/EditListBox.h"

namespace zt {

class TCustomFractal;
class TLayerItem;

// One line of the list.
struct TLayerItemInfo {
  TLayerItem* Item = nullptr;
  // The line of the group this line lies in; -1 at the top level.
  int Parent = -1;
  // The left indent of the line's content in pixels: 0 at the top level, one step more per group level.
  int Indent = 0;
};

class TLayerRows {
 public:
  // The lines of Fractal's tree, IndentStep pixels deeper per group level; no lines without a fractal.
  void Build(TCustomFractal* fractal, int indentStep);

  TCustomFractal* Fractal() const { return FFractal; }
  int Count() const { return static_cast<int>(FRows.size()); }
  const TLayerItemInfo& Row(int line) const { return FRows.at(static_cast<std::size_t>(line)); }
  // The fractal is set, Line is one of the lines, and the tree has not changed since Build.
  bool RowValid(int line) const;
  // The line of Item; -1 when it has none (inside a collapsed group).
  int LineOf(const TLayerItem* item) const;
  // Line lies inside the group of GroupLine, at any depth.
  bool LiesIn(int line, int groupLine) const;

  // How the line draws (the line must be valid):
  // The state of button 0 (visible) or 1 (editable): unchecked when the item's flag is off, checked but inactive
  // when an enclosing group's flag is off, else checked; button 2 is checked when the item is transparent.
  TEditListButtonState ButtonState(int line, int button) const;
  // A mask line shows a connector to its item instead of the visibility button; the connector runs on to the
  // bottom of the line when the next line is a mask too.
  bool IsMaskLine(int line) const;
  bool ConnectorToBottom(int line) const;
  // A separator lies below every line but one that an item's next mask follows, so that they form one block.
  bool SeparatorBelow(int line) const;
  // The document shows a mask alone for the line's item (its mask parent, or that of an enclosing group, has a
  // mask-only mask), unless the line is that mask.
  bool Greyed(int line) const;

 private:
  TCustomFractal* FFractal = nullptr;
  std::vector<TLayerItemInfo> FRows;
  std::uint32_t FTimestamp = 0;
};

}  // namespace zt
