#pragma once
// Documents for the tool windows' tests: the parameters of a document's layers as the adapters see them, the
// layers selected as a tool window's refresh expects them, and the undo steps an action added.
//
// tools/tests/data/Adapters.zpr holds "Five_Layers": five layers of the formula "Four_Kinds", whose parameters
// "scale" (float), "seed" (complex), "count" (integer 1..3) and "tint" (colour) are animatable; the document has
// 40 frames and stands at frame 10. The float texts of the first two layers are 0.5 and 0.50.
//
// Main thread only.

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "document/PersistentFractal.h"
#include "foundation/Interface.h"
#include "values/Animation.h"
#include "values/ValueHolders.h"

namespace zt {
class TLayer;
}

namespace zt::test {

// The layer at absolute index Index; raises std::out_of_range when that is no layer.
TLayer& LayerAt(TCustomFractal& fractal, std::int32_t index);
// The value object of a parameter of the layer's formula; raises std::invalid_argument for an unknown name or a
// value of another kind.
IInterface& ParamValueOf(TLayer& layer, const std::string& name);
template <class TValue>
TInterfacePtr<TValue> ParamValue(TLayer& layer, const std::string& name) {
  auto* value = dynamic_cast<TValue*>(&ParamValueOf(layer, name));
  if (value == nullptr) throw std::invalid_argument("parameter " + name + " is of another kind");
  return TInterfacePtr<TValue>(value);
}
// Exactly the layers at these absolute indices are selected; the first becomes the active one.
void SelectLayers(TCustomFractal& fractal, std::initializer_list<std::int32_t> indices);

// Makes Fractal the animated test document: 100 frames at 30 frames per second, standing at frame 1, with three
// layers added, "Back" and "Middle" editable, "Front" not; opacity keys on Back at frames 10 (100) and 40 (20), on
// Middle at 40 (90) and 70 (10), on Front at 10 (100) and 70 (0), and a key of Back's colour rotation at 25, so that
// the picture changes between frames 10 and 70 and the global keys lie on frames 10, 25, 40 and 70.
void MakeAnimatedDocument(TCustomFractal& fractal);
// The key frames of MakeAnimatedDocument, in order.
inline constexpr std::int32_t kAnimatedKeyFrames[] = {10, 25, 40, 70};

// The undo steps added to a document's history since it was made (or since the last Take).
class TUndoSteps {
 public:
  explicit TUndoSteps(TPersistentFractal& fractal);
  // The captions of the steps added since, oldest first; the next call starts from here.
  std::vector<std::string> Take();

 private:
  TPersistentFractal& FFractal;
  std::int32_t FCount;
};

}  // namespace zt::test

namespace zt::test {

// An animated float that stands for another one (a layer's parameter) and, while Refuse is set, raises
// std::runtime_error "refused" when it is written, its key is set or removed, a key is inserted or deleted, or its
// keys are scaled.
class TRefusingFloat : public TInterfacedObject, public IFloatValue, public IAnimatedObject {
 public:
  explicit TRefusingFloat(TInterfacePtr<IInterface> inner);

  bool Refuse = true;

  // IFloatValue
  long double Float() override { return FValue->Float(); }
  std::string Value() override { return FValue->Value(); }
  bool IsValidValue(const std::string& value) override { return FValue->IsValidValue(value); }
  void SetFloat(long double value) override;
  void SetValue(const std::string& value) override;

  // IAnimatedObject: everything but the key toggle as the inner value does it.
  void ClearKeys() override { FAnimated->ClearKeys(); }
  int GetBeginFrame() override { return FAnimated->GetBeginFrame(); }
  int GetEndFrame() override { return FAnimated->GetEndFrame(); }
  void ScaleKeys(int curBegin, int curEnd, int newBegin, int newEnd) override;
  void ControllerChanged(int flags) override { FAnimated->ControllerChanged(flags); }
  void DeleteKey(int index) override;
  IAnimationKey* FindKey(int direction) override { return FAnimated->FindKey(direction); }
  TAnimationCapabilities Capabilities() override { return FAnimated->Capabilities(); }
  IAnimationController* Controller() override { return FAnimated->Controller(); }
  bool IsExponential() override { return FAnimated->IsExponential(); }
  bool IsKeyAtFrame() override { return FAnimated->IsKeyAtFrame(); }
  IAnimationKey* Key(int index) override { return FAnimated->Key(index); }
  int KeyCount() override { return FAnimated->KeyCount(); }
  int State() override { return FAnimated->State(); }
  std::string Text() override { return FAnimated->Text(); }
  std::string ValueText() override { return FAnimated->ValueText(); }
  int InsertKey(int frame) override;
  void ScaleKeyPositions(int curBeginPosition, int curEndPosition, int newBeginPosition,
                         int newEndPosition) override {
    FAnimated->ScaleKeyPositions(curBeginPosition, curEndPosition, newBeginPosition, newEndPosition);
  }
  void ScaleKeys(int curBegin, int curEnd, int newBegin, int newEnd, const std::vector<bool>& selection) override {
    FAnimated->ScaleKeys(curBegin, curEnd, newBegin, newEnd, selection);
  }
  void SetIsExponential(bool value) override { FAnimated->SetIsExponential(value); }
  void SetIsKeyAtFrame(bool value) override;
  void SetText(const std::string& text) override { FAnimated->SetText(text); }
  void SetValueText(const std::string& text) override { FAnimated->SetValueText(text); }

 private:
  void Check() const;

  TInterfacePtr<IInterface> FInner;
  IFloatValue* FValue;
  IAnimatedObject* FAnimated;
};

}  // namespace zt::test
