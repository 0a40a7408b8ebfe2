#pragma once
// What the Layers list and the Fractal Properties window's keys change of the document's items: the three
// buttons of a line (visible, editable, transparent), showing one item of a list alone, and stepping the merge
// mode.
//
// Main thread only.

#include <string>

namespace zt {

class TCustomFractal;
class TLayerItem;

inline constexpr int kVisibleButton = 0;
inline constexpr int kEditableButton = 1;
inline constexpr int kTransparentButton = 2;

// Button's flag of Item: Visible, Editable, or the item's transparency.
bool LayerFlag(TLayerItem& item, int button);
// Sets Visible or Editable of any item, or the transparency of a layer (a group ignores button 2).
void SetLayerFlag(TLayerItem& item, int button, bool value);

// Shift+click on Button of Item's line, in one update bracket of Fractal: when Item is the only one of its list
// with the flag on, every item of the list gets it; otherwise Item alone.
void SetLayerFlagAlone(TCustomFractal& fractal, TLayerItem& item, int button);

// The merge modes the merge mode list offers for the selection, as comma text: the layers' list when a layer is
// selected, else the groups' ("Pass Through" first). MinValue: the merge mode of the first line.
const std::string& MergeModeChoices(TCustomFractal& fractal, int& minValue);

// Shift+Alt+Page Up (-1) and Page Down (+1): the active item's merge mode steps through the modes a layer
// (Normal .. Blue) or a group (Pass Through .. Blue) has, wrapping at both ends. Nothing without an active item.
void StepMergeMode(TCustomFractal& fractal, int delta);

}  // namespace zt
