#pragma once
// Holds the recording of animation keys off for its life: from its construction, or from the first Suspend when
// it is made waiting (a change that records keys only in some of its cases).

#include "values/Animation.h"

namespace zt {

class TRecordingSuspension {
 public:
  // A null controller (a value outside any document) suspends nothing.
  explicit TRecordingSuspension(IAnimationController* controller, bool suspendNow = true) : FController(controller) {
    if (suspendNow) Suspend();
  }
  ~TRecordingSuspension() {
    if (FSuspended) FController->ResumeRecording();
  }
  TRecordingSuspension(const TRecordingSuspension&) = delete;
  TRecordingSuspension& operator=(const TRecordingSuspension&) = delete;

  void Suspend() {
    if (FSuspended || FController == nullptr) return;
    FController->SuspendRecording();
    FSuspended = true;
  }
  bool Suspended() const { return FSuspended; }

 private:
  IAnimationController* FController;
  bool FSuspended = false;
};

}  // namespace zt
