/*
 * Binding swaps in the new subject, counts the call and copies what the subject shows at that
 * moment; later changes in the subject do not reach the copies until the next binding. Eyedrop
 * calls go into a list in the order they arrive.
 */
#include "tools/tests/support/RecordingControls.h"

namespace zt::test {

void TRecordingScalarControl::SetSubject(TInterfacePtr<IAnimationScalarSubject> subject) {
  ++BindCount;
  Subject = std::move(subject);
  Text.clear();
  State = {};
  // A null subject unbinds: it still counts as a binding and leaves the cleared values above.
  if (Subject) {
    Subject->GetText(Text);
    State = Subject->GetState();
  }
}

void TRecordingScalarControl::SetEyedropMode(TControlEyedropMode mode) {
  Mode = mode;
  Modes.push_back(mode);
}

void TRecordingComplexControl::SetSubject(TInterfacePtr<IAnimationComplexSubject> subject) {
  ++BindCount;
  Subject = std::move(subject);
  RealText.clear();
  ImagText.clear();
  State = {};
  if (Subject) {
    Subject->GetRealText(RealText);
    Subject->GetImagText(ImagText);
    State = Subject->GetState();
  }
}

void TRecordingComplexControl::SetEyedropMode(TControlEyedropMode mode) {
  Mode = mode;
  Modes.push_back(mode);
}

void TRecordingColorControl::SetSubject(TInterfacePtr<IAnimationColorSubject> subject) {
  ++BindCount;
  Subject = std::move(subject);
  Color = 0;
  Opacity = 0;
  State = {};
  if (Subject) {
    Color = Subject->GetColor();
    Opacity = Subject->GetOpacity();
    State = Subject->GetState();
  }
}

}  // namespace zt::test
