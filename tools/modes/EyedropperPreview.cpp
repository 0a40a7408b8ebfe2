/*
 * Makes a preview layer that shows the active layer with the eyedropper's value in place of the
 * one being picked. PrepareEyedropperLayer copies the layer, and SubstitutePickedValue then walks
 * preview and source side by side, handing each matching pair of values to the eyedropper's
 * UpdateValue. The walk relies on both layers having the same structure, so the copy has to come
 * first; parts that differ are skipped.
 */
#include "tools/modes/EyedropperPreview.h"

#include <typeinfo>

#include "compiler/Compiler.h"
#include "controls/Eyedropper.h"
#include "document/Fractal.h"
#include "engine/Layer.h"
#include "formula/parameters/Params.h"
#include "layers/Coloring.h"
#include "layers/Formula.h"
#include "layers/Mapping.h"
#include "layers/Transform.h"

namespace zt {

namespace {

// Declared ahead because the two functions call each other: a class parameter holds a parameter
// list of its own, to any depth.
void SubstituteParams(TParamList& preview, TParamList& source);

// A pair of parameters of the same kind: the eyedropper takes the values of its own kind and leaves the others.
void SubstituteParam(TParam& preview, TParam& source) {
  // The source's type alone is tested and the preview is cast statically, so callers must make
  // sure that both have the same type, as SubstituteParams does.
  if (auto* nested = dynamic_cast<TClassParam*>(&source)) {
    SubstituteParams(static_cast<TClassParam&>(preview).Params(), nested->Params());
  } else if (auto* complex = dynamic_cast<TComplexParam*>(&source)) {
    Eyedropper().UpdateValue(static_cast<TComplexParam&>(preview).Value(), complex->Value());
  } else if (auto* real = dynamic_cast<TFloatParam*>(&source)) {
    Eyedropper().UpdateValue(static_cast<TFloatParam&>(preview).Value(), real->Value());
  } else if (auto* integer = dynamic_cast<TIntParam*>(&source)) {
    Eyedropper().UpdateValue(static_cast<TIntParam&>(preview).Value(), integer->Value());
  }
}

// Index by index, only while both lists are alike in length; parameters of different kinds are skipped.
void SubstituteParams(TParamList& preview, TParamList& source) {
  // With unlike lengths an index would no longer mean the same parameter, so the whole list is
  // left alone.
  if (preview.Count() != source.Count()) return;
  for (int i = 0; i < source.Count(); ++i) {
    TParam& from = source.GetParam(i);
    TParam& to = preview.GetParam(i);
    // Compares the exact dynamic types, which is what makes the static casts in SubstituteParam
    // valid.
    if (typeid(from) == typeid(to)) SubstituteParam(to, from);
  }
}

}  // namespace

// Takes over the source's frame settings as well, so the preview stands at the same animation
// frame. The preview must already own a layer at index 0. The changes to opacity and mask follow
// CopyFrom, so that the copy cannot undo them.
void PrepareEyedropperLayer(TFractal& preview, TCustomFractal& source, TLayer& active) {
  TAnimationController& from = source.AnimationController();
  TAnimationController& to = preview.AnimationController();
  to.SetFrameCount(from.FrameCount());
  to.SetFrameRate(from.FrameRate());
  to.SetFrameIndex(from.FrameIndex());
  TLayer& layer = *preview.All().GetLayer(0);
  layer.CopyFrom(active);
  layer.Opacity().SetValue(100);
  // A mask layer is turned into a normal one so that it can be shown by itself, and its gradient
  // is reinitialised for that; a normal layer keeps its gradient.
  if (layer.Mask() != TLayerMask::lmNormal) {
    layer.SetMask(TLayerMask::lmNormal);
    layer.Gradient().InitializeColorToOpacity();
  }
}

void SubstitutePickedValue(TLayer& preview, TLayer& source) {
  // Other uses of the eyedropper have no number to put in, so the copy stays as it is.
  if (!Eyedropper().ActiveNumeric()) return;
  TMapping& mapping = preview.Mapping();
  TMapping& sourceMapping = source.Mapping();
  TTransformList& transforms = mapping.Transforms();
  TTransformList& sourceTransforms = sourceMapping.Transforms();
  // Transforms are paired by index, so lists of unlike length are skipped, while the formula and
  // colorings below are still handled.
  if (transforms.Count() == sourceTransforms.Count())
    for (int i = 0; i < transforms.Count(); ++i)
      SubstituteParams(transforms.GetTransform(i).Params(), sourceTransforms.GetTransform(i).Params());
  SubstituteParams(preview.Formula().Params(), source.Formula().Params());
  SubstituteParams(preview.Inside().Params(), source.Inside().Params());
  SubstituteParams(preview.Outside().Params(), source.Outside().Params());

  TEyedropper& eyedropper = Eyedropper();
  // These values lie outside the parameter lists, so the walk above does not reach them. Both
  // layers have them, so no count or type check is needed. A new explorable value of this sort
  // needs its own line here, or the preview will not follow it.
  eyedropper.UpdateValue(mapping.Center(), sourceMapping.Center());
  eyedropper.UpdateValue(mapping.LeftTop(), sourceMapping.LeftTop());
  eyedropper.UpdateValue(mapping.RightTop(), sourceMapping.RightTop());
  eyedropper.UpdateValue(mapping.RightBottom(), sourceMapping.RightBottom());
  eyedropper.UpdateValue(mapping.Magnification(), sourceMapping.Magnification());
  eyedropper.UpdateValue(mapping.Angle(), sourceMapping.Angle());
  eyedropper.UpdateValue(mapping.Stretch(), sourceMapping.Stretch());
  eyedropper.UpdateValue(mapping.Skew(), sourceMapping.Skew());
  eyedropper.UpdateValue(preview.Inside().Density(), source.Inside().Density());
  eyedropper.UpdateValue(preview.Outside().Density(), source.Outside().Density());
  eyedropper.UpdateValue(preview.Formula().MaxIter(), source.Formula().MaxIter());
  eyedropper.UpdateValue(preview.Inside().Offset(), source.Inside().Offset());
  eyedropper.UpdateValue(preview.Outside().Offset(), source.Outside().Offset());
}

}  // namespace zt
