#pragma once
// The commands of the Fractal Properties window's layer menus on the document's active item or its selection:
// duplicating (also as a mask), new groups, copying and pasting layers through the clipboard, switching the active
// item's visibility, editability and transparency, and its mask modes. Each is one undo step of the document; each
// does nothing when its condition does not hold (no active item, no active layer, no mask).
//
// Main thread only.

#include <string>

namespace zt {

class TCustomFractal;
class TInteractiveParReaderBase;

// The captions new items get: the prefix and a number.
inline constexpr const char* kLayerCaptionPrefix = "Layer ";
inline constexpr const char* kMaskCaptionPrefix = "Mask ";
inline constexpr const char* kGroupCaptionPrefix = "Group ";

// Prefix followed by one more than the largest number that follows Prefix (compared without regard to case) in
// the caption of any item of the flat list; 1 when there is none.
std::string UniqueLayerCaption(const TCustomFractal& fractal, const std::string& prefix);

// A copy of the active item inserted at its place, named by its kind ("Duplicate Layer").
void DuplicateActiveItem(TCustomFractal& fractal);
// A copy of the active layer as a mask right below it, made active ("Duplicate as Mask").
void DuplicateActiveLayerAsMask(TCustomFractal& fractal);
// A new group at the active item's place ("New Group").
void AddGroup(TCustomFractal& fractal);
// The selected items as an entry "Layers" on the clipboard, in the layer clipboard format.
void CopySelectedLayers(TCustomFractal& fractal);
// The layers of Reader's text inserted after the active item, or while keys are recorded applied to the selected
// items, as one step named Description; the reader's warnings show after the step. Reader errors raise after the
// step was closed.
void AddLayersFrom(TCustomFractal& fractal, TInteractiveParReaderBase& reader, const std::string& description);
// AddLayersFrom the clipboard's text through the interactive reader ("Paste Layers").
void PasteLayers(TCustomFractal& fractal);
// Visible or Editable of the active item, Transparent of the active layer, switched.
void ToggleActiveVisible(TCustomFractal& fractal);
void ToggleActiveEditable(TCustomFractal& fractal);
void ToggleActiveTransparent(TCustomFractal& fractal);
// Use as Mask: the active layer becomes a plain layer when it is a mask, else a mask.
void ToggleActiveMask(TCustomFractal& fractal);
// Show Mask Only on an active mask: a mask shown alone becomes a plain mask again; otherwise it is shown alone and
// every other mask shown alone becomes a plain mask.
void ToggleActiveMaskOnly(TCustomFractal& fractal);

}  // namespace zt
