#pragma once
// Reordering the layer tree from the lines of the Layers list, by dragging lines or by Move Up and Down. A move
// takes all selected items at once and keeps their order, carries every item's masks along, puts items into
// groups and out of them, and turns a mask into the mask of another item. The same rules decide, without moving,
// whether a drop position is allowed and whether Move Up and Down are enabled.
//
// The rules: nothing goes between an item and its masks; a mask goes only among other masks, or onto the middle
// of another item whose last mask it becomes; no group goes into itself or a group inside it; the middle of a
// group appends to the group and expands it, its lower edge while it is expanded inserts at the top of its
// contents.
//
// Main thread only.

#include <vector>

#include "controls/widgets/EditListBox.h"

namespace zt {

class TCustomFractal;
class TLayerItem;
class TLayerRows;

// The selected items of Fractal in document order, without those that move anyway with a selected group or with
// their selected mask parent.
std::vector<TLayerItem*> UniqueSelectedItems(TCustomFractal& fractal);

// Whether Item may go to TargetLine of Rows (-1: below the last item of the top list) at Part (the edges lpTop,
// lpBottom, or the middle lpCenterTop, lpCenterBottom: into the target); with DoMove it goes there when it may.
// A middle that cannot take the item becomes the nearer edge in Part; TargetLine -1 makes Part lpBottom.
bool MoveLayerItemTo(const TLayerRows& rows, TLayerItem& item, int targetLine, TEditListPart& part, bool doMove);

// The same for every unique selected item, all or none; with DoMove the move is one undo step ("Move Layer").
// False without a fractal or a selection.
bool MoveSelectedLayers(const TLayerRows& rows, int targetLine, TEditListPart& part, bool doMove);

// Move Up (Delta -1) and Move Down (+1) from the list's current line FromLine: the selection goes right above (or
// below) the nearest line where the rules allow it, entering a group from its edge and leaving it at its end.
// Whether such a place exists (with DoMove: and the selection went there).
bool MoveSelectedLayersBy(const TLayerRows& rows, int fromLine, int delta, bool doMove);

}  // namespace zt
