/*
 * Counts nested brackets and delivers the recorded change when the count returns to zero.
 */
#include "foundation/UpdatedObject.h"

namespace zt {

void TUpdatedObject::BeginUpdate() { ++FUpdating; }

void TUpdatedObject::EndUpdate() {
  if (FUpdating <= 0) return;
  --FUpdating;
  if (FUpdating == 0 && FUpdateRequired) {
    // Cleared before the report, so that the next batch starts without a pending change.
    FUpdateRequired = false;
    Changed();
  }
}

void TUpdatedObject::Changed() {
  if (FUpdating != 0) {
    FUpdateRequired = true;
    return;
  }
  if (FProcessingUpdate) return;
  FProcessingUpdate = true;
  // Resets the flag even when NotifyChange throws; otherwise later changes would be dropped.
  struct TClearOnExit {
    bool& Flag;
    ~TClearOnExit() { Flag = false; }
  } clear{FProcessingUpdate};
  NotifyChange();
}

void TUpdatedObject::NotifyChange() {
  if (FOnChange) FOnChange(this);
}

}  // namespace zt
