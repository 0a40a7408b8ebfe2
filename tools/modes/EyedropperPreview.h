#pragma once
// The value being picked with the eyedropper or in Explore mode, tried out in a preview: a copy of the active layer
// in a document of its own takes the last tracked value wherever the original holds the picked value. Main thread
// only.

namespace zt {

class TCustomFractal;
class TFractal;
class TLayer;

// Makes the only layer of Preview (a one-layer document, inside one update of it) a copy of Active, a layer of
// Source, as the preview shows it: fully opaque, and a mask drawn as a plain layer whose gradient shows its
// opacity in greys. Preview's animation stands at Source's frame, with Source's frame count and rate.
void PrepareEyedropperLayer(TFractal& preview, TCustomFractal& source, TLayer& active);

// Preview is a copy of Source (or was one). Every value of Preview whose counterpart in Source is the eyedropper's
// target, or holds the target as one of its keys, takes the tracked value: the parameters of the transformations
// (only while both layers have the same number of them), of the formula and of the inside and outside colorings
// (a class parameter's nested ones only while both sides have as many), then the mapping's location, the
// formula's maximum iterations and the colorings' density and offset. Values of another kind than the picked
// one, and everything while no number is picked, stay as they are.
void SubstitutePickedValue(TLayer& preview, TLayer& source);

}  // namespace zt
