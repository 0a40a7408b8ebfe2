#pragma once
// The error manager: the one list of compiler and run-time messages that the formula editor and the Compiler
// Messages window show. The list belongs to one attached sender at a time (the compiler object of the formula
// being edited); messages of other senders are dropped, except the run-time errors that are always admitted.
// Also the table of error-position lists, through which generated code names a source position with a 32-bit
// id (list index * 1024 + slot).
//
// Thread rules: every read and write takes the manager's recursive lock. Subscribers are notified after the
// change, on the reporting thread, while the notification holds the lock. A reader that walks the messages
// holds Lock across the walk.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formula/language/CompilerTypes.h"
#include "foundation/NotificationManager.h"
#include "formula/CompilerMessages.h"

namespace zt {

class TErrorManager;

// The id that stands for no position.
inline constexpr std::uint32_t NoErrorPosId = 0xFFFFFFFF;

// Up to 1024 source positions of one file; a full list continues in a chained list with its own index.
// Owned by whoever asked the manager for it; releases its index when destroyed.
class TErrorPosList {
 public:
  static constexpr std::uint32_t kCapacity = 1024;

  TErrorPosList(TErrorManager& manager, std::uint32_t listIndex, std::string fileName);
  ~TErrorPosList();
  TErrorPosList(const TErrorPosList&) = delete;
  TErrorPosList& operator=(const TErrorPosList&) = delete;

  // The id of a position; consecutive requests for one position share one id.
  std::uint32_t GetId(TCodePosition position);
  // Nothing for an id whose slot was never handed out.
  std::optional<TCodePosition> GetPosition(std::uint32_t errorPosId) const;
  const std::string& FileName() const { return FFileName; }
  std::uint32_t ListIndex() const { return FListIndex; }

 private:
  TErrorManager& FManager;
  std::string FFileName;
  std::uint32_t FListIndex;
  std::unique_ptr<TErrorPosList> FNext;
  // Grows as ids are handed out (a link asks for a few): up to kCapacity.
  std::vector<TCodePosition> FPositions;
};

// The configuration values the manager follows.
struct TErrorReportSettings {
  static constexpr std::int32_t kDefaultRunTimeMessageCount = 100;

  bool GenerateWarnings = false;
  std::int32_t RunTimeMessageCount = kDefaultRunTimeMessageCount;
};

class TErrorManager : public TLockedNotificationManager {
 public:
  static constexpr std::string_view kTooManyMessages = "Too many messages.";

  // settings is asked whenever a warning or run-time message arrives (the program's manager asks the general
  // settings); without it the defaults apply.
  explicit TErrorManager(std::function<TErrorReportSettings()> settings = {});

  void Attach(TObject* sender, const std::string& description);
  void Detach(TObject* sender);
  TObject* AttachedSender();
  std::string Description();

  void ReportStart(TObject* sender);
  void ReportError(TObject* sender, TCompileError code, TCodePosition position, const std::string& msg,
                   const std::string& fileName);
  void ReportWarning(TObject* sender, TCompileWarning code, TCodePosition position, const std::string& fileName);
  void ReportSuccess(TObject* sender);

  // Print output of a formula (code reNone) at the position the id names.
  void ReportRunTimeMessage(TObject* sender, std::uint32_t errorPosId, const std::string& msg);
  // A run-time error with its standard text at the position the id names.
  void ReportRunTimeMessage(TObject* sender, std::uint32_t errorPosId, TRunTimeError code);
  // A run-time error at an explicit file and position.
  void ReportRunTimeMessage(TObject* sender, const std::string& fileName, TCodePosition position,
                            TRunTimeError code);

  void ClearRunTimeMessages();
  // A copy of the message at an index.
  TCompilerMessage GetMessage(std::int32_t index);
  std::int32_t Count();

  std::unique_ptr<TErrorPosList> CreateErrorPosList(const std::string& fileName);
  void ReleaseErrorPosList(std::uint32_t listIndex);

 private:
  void ClearMessages();
  void AddRunTimeMessage(TObject* sender, std::uint32_t errorPosId, std::string fileName, TCodePosition position,
                         const std::string& msg, TRunTimeError code);
  TErrorReportSettings Settings() const;

  TObject* FAttachedSender = nullptr;
  std::string FDescription;
  std::vector<TErrorPosList*> FErrorPosLists;  // by list index; nullptr when free
  std::vector<TCompilerMessage> FMessages;
  std::int32_t FRunTimeMessages = 0;  // -1 after the cut-off line
  std::function<TErrorReportSettings()> FSettings;
};

// The program's error manager, created on first use.
TErrorManager& ErrorManager();

}  // namespace zt
