/*
 * Records the calls that animated controls make on their subject and drives the control's
 * reactions. Set calls append a line to Calls and then bind the control again, which makes it read
 * the subject afresh; eyedropper calls switch the control's mode instead. The values passed in are
 * only recorded: what the control reads back is still what the test put into the fields.
 */
#include "controls/tests/RecordingAnimationSubject.h"

#include <algorithm>

namespace zt::testing {

// Moving between keys is only recorded; the control is not bound again.
void TRecordingAnimationSubject::GoToNextKey() { Calls.push_back("GoToNextKey"); }

void TRecordingAnimationSubject::GoToPreviousKey() { Calls.push_back("GoToPreviousKey"); }

void TRecordingAnimationSubject::SetIsKeyFrame(bool value) {
  Calls.push_back(value ? "SetIsKeyFrame(true)" : "SetIsKeyFrame(false)");
  Rebind();
}

void TRecordingAnimationSubject::SetToDefault() {
  Calls.push_back("SetToDefault");
  Rebind();
}

void TRecordingAnimationSubject::SetText(const std::string& text) {
  Calls.push_back("SetText(" + text + ")");
  Rebind();
}

void TRecordingAnimationSubject::SetImagText(const std::string& text) {
  Calls.push_back("SetImagText(" + text + ")");
  Rebind();
}

void TRecordingAnimationSubject::SetRealText(const std::string& text) {
  Calls.push_back("SetRealText(" + text + ")");
  Rebind();
}

// Recorded under the same name as the single text; the comma tells them apart.
void TRecordingAnimationSubject::SetText(const std::string& realText, const std::string& imagText) {
  Calls.push_back("SetText(" + realText + "," + imagText + ")");
  Rebind();
}

void TRecordingAnimationSubject::SetColor(TColor color, std::int32_t opacity) {
  Calls.push_back("SetColor(" + std::to_string(color) + "," + std::to_string(opacity) + ")");
  Rebind();
}

void TRecordingAnimationSubject::StartEyedropper() { ChangeMode("StartEyedropper", TControlEyedropMode::ceEyedropper); }

void TRecordingAnimationSubject::AbortEyedropper() { ChangeMode("AbortEyedropper", TControlEyedropMode::ceOff); }

void TRecordingAnimationSubject::ChangeMode(const char* call, TControlEyedropMode mode) {
  Calls.push_back(call);
  // Both interfaces are tried, since a control may have either. Without a bound control both casts
  // give null and the call is just recorded. For a colour control, Explore mode counts as not
  // eyedropping.
  if (auto* control = dynamic_cast<IAnimationEyedropControl*>(Control)) control->SetEyedropMode(mode);
  if (auto* control = dynamic_cast<IAnimationColorControl*>(Control))
    control->SetEyedropping(mode == TControlEyedropMode::ceEyedropper);
}

void TRecordingAnimationSubject::Rebind() {
  // The first matching interface wins, in the order scalar, complex, colour.
  if (auto* control = dynamic_cast<IAnimationScalarControl*>(Control))
    control->SetSubject(TInterfacePtr<IAnimationScalarSubject>(this));
  else if (auto* control = dynamic_cast<IAnimationComplexControl*>(Control))
    control->SetSubject(TInterfacePtr<IAnimationComplexSubject>(this));
  else if (auto* control = dynamic_cast<IAnimationColorControl*>(Control))
    control->SetSubject(TInterfacePtr<IAnimationColorSubject>(this));
}

bool TRecordingAnimationSubject::Check(const char* call, const std::string& text) {
  Calls.push_back(std::string(call) + "(" + text + ")");
  // Refuses only exact matches, and the question is recorded whatever the answer.
  return std::find(InvalidTexts.begin(), InvalidTexts.end(), text) == InvalidTexts.end();
}

}  // namespace zt::testing
