#pragma once
// A subject for the animated controls' tests: scalar, complex and colour at once. The test sets its state, key
// flag and texts; every call is recorded in order with its arguments ("SetText(2.5)", "SetText(1,2)",
// "SetColor(16711680,0)", ...). Like the tool windows' adapters, it binds its control again after every Set call
// and answers the start and end of an eyedropper or Explore mode through the control's EyedropMode or
// Eyedropping. TRecordingEyedropSubject also offers the eyedropper and Explore mode to scalar and complex controls.

#include <QtCore/qnamespace.h>

#include <cstdint>
#include <string>
#include <vector>

#include "controls/animation/AnimationSubject.h"

namespace zt::testing {

// A subject's recorded calls, in order.
using Calls = std::vector<std::string>;
// The modifiers of the animated controls' shortcuts.
inline const Qt::KeyboardModifiers kCtrlShift = Qt::ControlModifier | Qt::ShiftModifier;

class TRecordingAnimationSubject : public TInterfacedObject,
                                   public IAnimationScalarSubject,
                                   public IAnimationComplexSubject,
                                   public IAnimationColorSubject {
 public:

  // What the subject answers.
  TAnimationSubjectState State;
  bool IsKeyFrame = false;
  std::string Text;
  std::string RealText;
  std::string ImagText;
  TColor Color = 0;
  std::int32_t Opacity = 255;
  // Texts IsValid... refuses.
  std::vector<std::string> InvalidTexts;
  // The control bound again after every change; nullptr: none.
  IAnimationControl* Control = nullptr;

  std::vector<std::string> Calls;

  // Makes Control the bound control and binds it (nullptr: none).
  void BindTo(IAnimationControl* control) {
    Control = control;
    Rebind();
  }

  bool GetIsKeyFrame() override { return IsKeyFrame; }
  TAnimationSubjectState GetState() override { return State; }
  void GoToNextKey() override;
  void GoToPreviousKey() override;
  void SetIsKeyFrame(bool value) override;
  void SetToDefault() override;

  void GetText(std::string& text) override { text = Text; }
  bool IsValidText(const std::string& text) override { return Check("IsValidText", text); }
  void SetText(const std::string& text) override;

  void GetImagText(std::string& text) override { text = ImagText; }
  void GetRealText(std::string& text) override { text = RealText; }
  bool IsValidImagText(const std::string& text) override { return Check("IsValidImagText", text); }
  bool IsValidRealText(const std::string& text) override { return Check("IsValidRealText", text); }
  void SetImagText(const std::string& text) override;
  void SetRealText(const std::string& text) override;
  void SetText(const std::string& realText, const std::string& imagText) override;

  void AbortEyedropper() override;
  TColor GetColor() override { return Color; }
  std::int32_t GetOpacity() override { return Opacity; }
  void SetColor(TColor color, std::int32_t opacity) override;
  void StartEyedropper() override;

 protected:
  void ChangeMode(const char* call, TControlEyedropMode mode);
  // Binds Control again with this subject, through whichever control interface it has.
  void Rebind();

 private:
  bool Check(const char* call, const std::string& text);
};

class TRecordingEyedropSubject : public TRecordingAnimationSubject, public IAnimationEyedropSubject {
 public:

  void AbortEyedropper() override { TRecordingAnimationSubject::AbortEyedropper(); }
  void StartEyedropper() override { TRecordingAnimationSubject::StartEyedropper(); }
  void StartExplore() override { ChangeMode("StartExplore", TControlEyedropMode::ceExplore); }
};

// A clipboard manager whose answers the test sets; it counts the reports.
class TRecordingClipboardManager : public IAnimationClipboardManager {
 public:
  bool PasteAnswer = true;
  bool PasteColorAnswer = false;
  bool PasteComplexAnswer = false;
  int ClipboardChanges = 0;
  int ColorCopies = 0;
  int ComplexCopies = 0;

  bool CanPaste() override { return PasteAnswer; }
  void ClipboardChanged() override { ++ClipboardChanges; }
  bool CanPasteColor() override { return PasteColorAnswer; }
  bool CanPasteComplex() override { return PasteComplexAnswer; }
  void ColorCopied() override { ++ColorCopies; }
  void ComplexCopied() override { ++ComplexCopies; }
};

}  // namespace zt::testing
