/*
 * Counts nested operations and passes progress on only while exactly one is open, so an inner
 * operation's start, reports and end stay silent.
 */
#include "engine/ProgressManager.h"

namespace zt {

void TProgressManager::BeginOperation(const std::string& description) {
  ++FOperation;
  if (FOperation == 1) {
    FDescription = description;
    Signal(TProgressState::psStart, 0);
  }
}

void TProgressManager::Report(std::int32_t percentDone) { Signal(TProgressState::psReport, percentDone); }

void TProgressManager::ReportEvent(TObject*, std::int32_t percentDone) { Report(percentDone); }

void TProgressManager::EndOperation() {
  // Signalled before the count drops, because Signal needs a depth of 1; afterwards the outermost
  // end would be lost.
  Signal(TProgressState::psEnd, 100);
  if (FOperation > 0) --FOperation;
}

void TProgressManager::Signal(TProgressState state, std::int32_t percentDone) {
  if (FOperation != 1 || !OnProgress) return;
  OnProgress(this, state, percentDone, " " + FDescription + "... (" + std::to_string(percentDone) + "%)");
}

TProgressManager& ProgressManager() {
  static TProgressManager manager;
  return manager;
}

}  // namespace zt
