#pragma once
// Controls that record what their adapter tells them, for the adapters' tests: how often they were bound, the
// eyedrop modes they were told, and what they show (read from the subject at every binding, as the real controls
// do). They are no widgets and count no references, like the real controls.

#include <string>
#include <vector>

#include "controls/animation/AnimationSubject.h"

namespace zt::test {

class TRecordingControlBase : public virtual IInterface {
 public:
  std::int32_t AddRef() override { return -1; }
  std::int32_t Release() override { return -1; }

  int BindCount = 0;
  TAnimationSubjectState State;

 protected:
  ~TRecordingControlBase() = default;
};

class TRecordingScalarControl : public TRecordingControlBase,
                                public IAnimationScalarControl,
                                public IAnimationEyedropControl {
 public:
  void GetSubject(TInterfacePtr<IAnimationSubject>& subject) override { subject = Subject; }
  void SetSubject(TInterfacePtr<IAnimationScalarSubject> subject) override;

  void Explore() override {}
  void Eyedropper() override {}
  bool GetEyedropEnabled() override { return true; }
  TControlEyedropMode GetEyedropMode() override { return Mode; }
  void SetEyedropMode(TControlEyedropMode mode) override;

  TInterfacePtr<IAnimationScalarSubject> Subject;
  // The subject's text at the last binding.
  std::string Text;
  TControlEyedropMode Mode = TControlEyedropMode::ceOff;
  std::vector<TControlEyedropMode> Modes;
};

class TRecordingComplexControl : public TRecordingControlBase,
                                 public IAnimationComplexControl,
                                 public IAnimationEyedropControl {
 public:
  void GetSubject(TInterfacePtr<IAnimationSubject>& subject) override { subject = Subject; }
  void SetSubject(TInterfacePtr<IAnimationComplexSubject> subject) override;

  void Explore() override {}
  void Eyedropper() override {}
  bool GetEyedropEnabled() override { return true; }
  TControlEyedropMode GetEyedropMode() override { return Mode; }
  void SetEyedropMode(TControlEyedropMode mode) override;

  TInterfacePtr<IAnimationComplexSubject> Subject;
  std::string RealText;
  std::string ImagText;
  TControlEyedropMode Mode = TControlEyedropMode::ceOff;
  std::vector<TControlEyedropMode> Modes;
};

class TRecordingColorControl : public TRecordingControlBase, public IAnimationColorControl {
 public:
  void GetSubject(TInterfacePtr<IAnimationSubject>& subject) override { subject = Subject; }
  void SetSubject(TInterfacePtr<IAnimationColorSubject> subject) override;
  void SetEyedropping(bool value) override { Eyedropping = value; }

  TInterfacePtr<IAnimationColorSubject> Subject;
  TColor Color = 0;
  std::int32_t Opacity = 0;
  bool Eyedropping = false;
};

}  // namespace zt::test
