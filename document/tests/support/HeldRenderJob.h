#pragma once
// A render job for tests of what shows the queue: it joins the real queue like a job of the render dialog but
// calculates nothing. It reports the status, parameter index and count, progress, frame text, pixel counts and
// error the test sets (the timer's elapsed time through Timer().SetElapsed), goes into the status the test chose
// when the queue starts it and falls idle when the queue stops it, and finishes or fails when told, calling the
// queue back on a thread of its own as a real job does.
//
// Threads: the setters and getters lock the job; Finish may be called from any thread.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "document/RenderJob.h"

namespace zt::test {

class THeldRenderJob : public TRenderJob {
 public:
  // Folder: the queue's folder (the header is stored there when the job is added).
  THeldRenderJob(const std::string& folder, const std::string& caption,
                 TRenderMode mode = TRenderMode::rmParameters);

  void SetStatus(TRenderStatus status);
  void SetCalculationProgress(bool value);
  void SetProgress(std::int32_t percent);
  void SetFrameProgressText(std::string text);
  void SetPixelCounts(std::int64_t processed, std::int64_t total);
  // Index: counted from 0, as the header keeps it.
  void SetParameters(std::int32_t index, std::int32_t count);
  void SetLastError(std::string text);
  // Finishes: rsFinished, then the queue's callback on a thread of its own (the queue frees the job there).
  void Finish();
  // Falls idle after a failure, keeping Text as its error, as a job that paused after an I/O error.
  void FailWith(std::string text);
  std::int32_t StartCount() const { return FStartCount; }

  void Start() override;
  void Stop() override;
  TRenderStatus Status() const override;
  std::int32_t ParameterCount() override;
  std::string LastError() const override;
  bool HasCalculationProgress() const override;
  std::int32_t Progress() override;
  std::string FrameProgressText() override;
  void PixelCounts(std::int64_t& processed, std::int64_t& total) override;

 private:
  mutable std::mutex FLock;
  TRenderStatus FStatus = TRenderStatus::rsIdle;
  bool FCalculationProgress = false;
  std::int32_t FProgress = 0;
  std::string FFrameText;
  std::int64_t FProcessed = 0, FTotal = 0;
  std::int32_t FParameterCount = 1;
  std::string FLastError;
  std::atomic<std::int32_t> FStartCount{0};
};

}  // namespace zt::test
