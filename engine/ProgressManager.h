#pragma once
// TProgressManager: the progress of long operations that are not calculations (loading and saving fractal
// files), for the status bar. Operations nest; only the outermost one is reported, with its description.
// The one instance, ProgressManager(), is used on the thread that runs the operation (normally the
// user-interface thread).

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/Object.h"

namespace zt {

enum class TProgressState : std::uint8_t { psStart, psReport, psEnd };
// Msg is " <description>... (<percent>%)".
using TProgressEvent =
    std::function<void(TObject* sender, TProgressState state, std::int32_t percentDone, const std::string& msg)>;
using TReportProgressEvent = std::function<void(TObject* sender, std::int32_t percentDone)>;

class TProgressManager : public TObject {
 public:
  void BeginOperation(const std::string& description);
  void Report(std::int32_t percentDone);
  // Report, in the shape of a TReportProgressEvent.
  void ReportEvent(TObject* sender, std::int32_t percentDone);
  void EndOperation();

  std::int32_t Depth() const { return FOperation; }
  TProgressEvent OnProgress;

 private:
  void Signal(TProgressState state, std::int32_t percentDone);

  std::string FDescription;
  std::int32_t FOperation = 0;
};

TProgressManager& ProgressManager();

// One operation of the progress manager, ended on every path.
class TProgressOperation {
 public:
  explicit TProgressOperation(const std::string& description) { ProgressManager().BeginOperation(description); }
  ~TProgressOperation() { ProgressManager().EndOperation(); }
  TProgressOperation(const TProgressOperation&) = delete;
  TProgressOperation& operator=(const TProgressOperation&) = delete;
};

}  // namespace zt
