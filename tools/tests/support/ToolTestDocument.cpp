/*
 * Builds the state that tool tests start from and watches what an action does to it. Lookups that
 * fail raise exceptions instead of returning null, so a wrong test setup stops at once. TUndoSteps
 * compares the history's length with a remembered one, while TRefusingFloat asks Check before it
 * forwards a write.
 */
#include "tools/tests/support/ToolTestDocument.h"

#include <stdexcept>

#include "engine/Layer.h"
#include "formula/parameters/Params.h"
#include "foundation/UpdateBracket.h"
#include "layers/Formula.h"
#include "layers/Gradient.h"

namespace zt::test {

TLayer& LayerAt(TCustomFractal& fractal, std::int32_t index) {
  // The range is tested first, so IsLayer sees valid indices alone; the list can also hold items
  // that are no layers.
  if (index < 0 || index >= fractal.All().Count() || !fractal.All().IsLayer(index))
    throw std::out_of_range("no layer at " + std::to_string(index));
  return *fractal.All().GetLayer(index);
}

IInterface& ParamValueOf(TLayer& layer, const std::string& name) {
  TParam* param = layer.Formula().GetParamFromId(name);
  if (param == nullptr || param->ValueInterface() == nullptr) throw std::invalid_argument("no parameter " + name);
  return *param->ValueInterface();
}

void SelectLayers(TCustomFractal& fractal, std::initializer_list<std::int32_t> indices) {
  TUpdateBracket bracket(fractal);
  if (indices.size() > 0) fractal.SetActiveIndex(*indices.begin());
  // Writing the flag of every item after the activation gives the list the last word, whatever
  // SetActiveIndex did to the selection. {2, 0} activates item 2 and selects 0 and 2; an empty
  // list deselects everything and sets no active index.
  for (std::int32_t i = 0; i < fractal.All().Count(); ++i) {
    bool selected = false;
    for (std::int32_t index : indices) selected = selected || index == i;
    fractal.All().GetItem(i).SetSelected(selected);
  }
}

void MakeAnimatedDocument(TCustomFractal& fractal) {
  TAnimationController& controller = fractal.AnimationController();
  controller.SetFramesPerSecond(30);
  controller.SetFrameCount(100);
  controller.SetFrameIndex(1);
  TLayer& back = fractal.AddNewLayer("Back");
  TLayer& middle = fractal.AddNewLayer("Middle");
  TLayer& front = fractal.AddNewLayer("Front");
  back.SetEditable(true);
  middle.SetEditable(true);
  front.SetEditable(false);
  const auto key = [](IInterface& value, std::int32_t frame, const std::string& text) {
    auto* animated = dynamic_cast<IAnimatedObject*>(&value);
    if (animated == nullptr) throw std::invalid_argument("the value is not animated");
    animated->Key(animated->InsertKey(frame))->SetText(text);
  };
  // Seven keys fall on four frames, as 10, 40 and 70 are each used twice; kAnimatedKeyFrames must
  // follow a change here.
  key(back.Opacity(), 10, "100");
  key(back.Opacity(), 40, "20");
  key(middle.Opacity(), 40, "90");
  key(middle.Opacity(), 70, "10");
  key(front.Opacity(), 10, "100");
  key(front.Opacity(), 70, "0");
  key(back.Gradient().Color().Rotation(), 25, "0");
}

TUndoSteps::TUndoSteps(TPersistentFractal& fractal) : FFractal(fractal), FCount(fractal.History().Count()) {}

std::vector<std::string> TUndoSteps::Take() {
  std::vector<std::string> steps;
  const THistoryList& history = FFractal.History();
  // With 3 steps remembered and 5 in the history, items 3 and 4 are returned; a history that has
  // shrunk gives none.
  for (std::int32_t i = FCount; i < history.Count(); ++i) steps.push_back(history.GetItem(i).Caption());
  FCount = history.Count();
  return steps;
}

}  // namespace zt::test

namespace zt::test {

// FInner is declared first, so it is set before the casts read it, and it holds the object that
// both raw pointers lead to. A null inner fails the casts and raises too.
TRefusingFloat::TRefusingFloat(TInterfacePtr<IInterface> inner)
    : FInner(std::move(inner)),
      FValue(dynamic_cast<IFloatValue*>(FInner.get())),
      FAnimated(dynamic_cast<IAnimatedObject*>(FInner.get())) {
  if (FValue == nullptr || FAnimated == nullptr) throw std::invalid_argument("not an animated float");
}

void TRefusingFloat::Check() const {
  if (Refuse) throw std::runtime_error("refused");
}

void TRefusingFloat::SetFloat(long double value) {
  Check();
  FValue->SetFloat(value);
}

void TRefusingFloat::SetValue(const std::string& value) {
  Check();
  FValue->SetValue(value);
}

void TRefusingFloat::SetIsKeyAtFrame(bool value) {
  Check();
  FAnimated->SetIsKeyAtFrame(value);
}

void TRefusingFloat::DeleteKey(int index) {
  Check();
  FAnimated->DeleteKey(index);
}

int TRefusingFloat::InsertKey(int frame) {
  Check();
  return FAnimated->InsertKey(frame);
}

void TRefusingFloat::ScaleKeys(int curBegin, int curEnd, int newBegin, int newEnd) {
  Check();
  FAnimated->ScaleKeys(curBegin, curEnd, newBegin, newEnd);
}

}  // namespace zt::test
