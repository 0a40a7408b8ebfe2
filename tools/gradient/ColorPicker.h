#pragma once
// The two ways the rest of the program opens the Select Color dialog (TColorForm).
//
// Main thread only.

#include "foundation/Color.h"

namespace zt {

class TAnimationColorSelector;
class TInteractiveFractal;

// The dialog without opacity and without live preview, starting from Value: the chosen colour on OK, else Value.
TColor SelectColor(TColor value);

// The dialog for an animated colour selector, with its colour and opacity and live preview through the selector
// (which hands the values on to its subject while it previews). With a fractal, every selected layer previews
// meanwhile: on OK the selector takes the chosen values (and tells its subject and OnChange even when it does not
// preview) and the layers apply their previews as one undo step; on Cancel the selector goes back to what it showed
// and the layers restore theirs. The layers end their previews also when the dialog fails. True on OK.
bool SelectAnimatedColor(TAnimationColorSelector& selector, TInteractiveFractal* fractal);

}  // namespace zt
