/*
 * Test setters store plain values under FLock and the overridden queries hand them back under the
 * same lock, so one thread can stage what another one polling the job sees. Start and Stop merely
 * switch the status and do no work. Finish is the one method here that calls out, through
 * OnFinished.
 */
#include "document/tests/support/HeldRenderJob.h"

#include "foundation/threads/CommonThread.h"

namespace zt::test {

THeldRenderJob::THeldRenderJob(const std::string& folder, const std::string& caption, TRenderMode mode)
    : TRenderJob(folder) {
  Settings().Caption = caption;
  Settings().Mode = mode;
}

void THeldRenderJob::SetStatus(TRenderStatus status) {
  std::lock_guard lock(FLock);
  FStatus = status;
}

void THeldRenderJob::SetCalculationProgress(bool value) {
  std::lock_guard lock(FLock);
  FCalculationProgress = value;
}

void THeldRenderJob::SetProgress(std::int32_t percent) {
  std::lock_guard lock(FLock);
  FProgress = percent;
}

void THeldRenderJob::SetFrameProgressText(std::string text) {
  std::lock_guard lock(FLock);
  FFrameText = std::move(text);
}

void THeldRenderJob::SetPixelCounts(std::int64_t processed, std::int64_t total) {
  std::lock_guard lock(FLock);
  FProcessed = processed;
  FTotal = total;
}

void THeldRenderJob::SetParameters(std::int32_t index, std::int32_t count) {
  std::lock_guard lock(FLock);
  Settings().ParameterIndex = index;
  FParameterCount = count;
}

void THeldRenderJob::SetLastError(std::string text) {
  std::lock_guard lock(FLock);
  FLastError = std::move(text);
}

// The inner block drops the lock before the callback is launched. The lambda holds its own copy of
// the callback, because the job may be freed while it runs, and nothing here touches a member once
// the thread has started. With no callback set, just the status changes.
void THeldRenderJob::Finish() {
  {
    std::lock_guard lock(FLock);
    FStatus = TRenderStatus::rsFinished;
  }
  if (std::function<void(TRenderJob*)> finished = OnFinished)
    TCallIndirectThread::Start([this, finished] { finished(this); });
}

// OnFinished is not called, so a later Start can take the job up again and clears this error.
void THeldRenderJob::FailWith(std::string text) {
  std::lock_guard lock(FLock);
  FStatus = TRenderStatus::rsIdle;
  FLastError = std::move(text);
}

void THeldRenderJob::Start() {
  std::lock_guard lock(FLock);
  // Start, Start, Stop, Start counts 2 starts: the second call finds the job calculating and
  // changes nothing.
  if (FStatus != TRenderStatus::rsIdle) return;
  FStatus = TRenderStatus::rsCalculating;
  FLastError.clear();
  ++FStartCount;
}

void THeldRenderJob::Stop() {
  std::lock_guard lock(FLock);
  // A finished job stays finished, so a late Stop cannot make it startable again.
  if (FStatus != TRenderStatus::rsFinished) FStatus = TRenderStatus::rsIdle;
}

TRenderStatus THeldRenderJob::Status() const {
  std::lock_guard lock(FLock);
  return FStatus;
}

std::int32_t THeldRenderJob::ParameterCount() {
  std::lock_guard lock(FLock);
  return FParameterCount;
}

std::string THeldRenderJob::LastError() const {
  std::lock_guard lock(FLock);
  return FLastError;
}

bool THeldRenderJob::HasCalculationProgress() const {
  std::lock_guard lock(FLock);
  return FCalculationProgress;
}

std::int32_t THeldRenderJob::Progress() {
  std::lock_guard lock(FLock);
  return FProgress;
}

std::string THeldRenderJob::FrameProgressText() {
  std::lock_guard lock(FLock);
  return FFrameText;
}

void THeldRenderJob::PixelCounts(std::int64_t& processed, std::int64_t& total) {
  std::lock_guard lock(FLock);
  processed = FProcessed;
  total = FTotal;
}

}  // namespace zt::test
