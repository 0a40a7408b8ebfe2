/*
 * Collects the messages for one attached sender and maps compact position ids back to places in
 * files. Each TErrorPosList registers under an index in the manager's table; an id is that index
 * times the list capacity plus a slot, and AddRunTimeMessage divides it again. The message list
 * changes under the manager's lock, and Notify is called only after the function's own guard is
 * released. ReportStart and ReportWarning do not notify, so their changes show with the next call
 * that does, such as ReportSuccess.
 */
#include "formula/ErrorManager.h"

#include <algorithm>

#include "foundation/settings/ConfigManager.h"

namespace zt {
namespace {

constexpr std::int32_t kMinRunTimeMessageCount = 10;
constexpr std::int32_t kMaxRunTimeMessageCount = 1000000;

}  // namespace

// ---- TErrorPosList ----

TErrorPosList::TErrorPosList(TErrorManager& manager, std::uint32_t listIndex, std::string fileName)
    : FManager(manager), FFileName(std::move(fileName)), FListIndex(listIndex) {}

// The manager must outlive its lists. Clearing the table entry lets the index go to a later list.
TErrorPosList::~TErrorPosList() { FManager.ReleaseErrorPosList(FListIndex); }

// In list 2, slot 5 has the id 2 * kCapacity + 5. A repeat of the last position returns its id
// again; this is tested ahead of the capacity, so a full list does not open a successor for it.
// Other positions then go to FNext, which has its own index and therefore its own id range.
std::uint32_t TErrorPosList::GetId(TCodePosition position) {
  const auto count = static_cast<std::uint32_t>(FPositions.size());
  if (count > 0 && FPositions.back() == position) return FListIndex * kCapacity + count - 1;
  if (count == kCapacity) {
    if (!FNext) FNext = FManager.CreateErrorPosList(FFileName);
    return FNext->GetId(position);
  }
  FPositions.push_back(position);
  return FListIndex * kCapacity + count;
}

std::optional<TCodePosition> TErrorPosList::GetPosition(std::uint32_t errorPosId) const {
  // Only the slot is taken from the id; the caller must have picked this list by the id's list
  // index.
  const std::uint32_t slot = errorPosId % kCapacity;
  if (slot >= FPositions.size()) return std::nullopt;
  return FPositions[slot];
}

// ---- TErrorManager ----

TErrorManager::TErrorManager(std::function<TErrorReportSettings()> settings) : FSettings(std::move(settings)) {}

TErrorReportSettings TErrorManager::Settings() const {
  TErrorReportSettings settings = FSettings ? FSettings() : TErrorReportSettings{};
  // A configured count of 3 becomes 10, and one above a million becomes a million.
  settings.RunTimeMessageCount =
      std::clamp(settings.RunTimeMessageCount, kMinRunTimeMessageCount, kMaxRunTimeMessageCount);
  return settings;
}

// Takes no lock itself; its callers here hold it. Zeroing the counter also lifts the -1 that stops
// run-time messages.
void TErrorManager::ClearMessages() {
  FMessages.clear();
  FRunTimeMessages = 0;
}

void TErrorManager::Attach(TObject* sender, const std::string& description) {
  bool changed = false;
  {
    TLockGuard guard(*this);
    // Attaching the same sender with the same description again keeps the messages and does not
    // notify.
    changed = sender != FAttachedSender || description != FDescription;
    FAttachedSender = sender;
    FDescription = description;
    if (changed) ClearMessages();
  }
  if (changed) Notify();
}

void TErrorManager::Detach(TObject* sender) {
  {
    TLockGuard guard(*this);
    if (sender != FAttachedSender) return;
  }
  Attach(nullptr, std::string());
}

TObject* TErrorManager::AttachedSender() {
  TLockGuard guard(*this);
  return FAttachedSender;
}

std::string TErrorManager::Description() {
  TLockGuard guard(*this);
  return FDescription;
}

void TErrorManager::ReportStart(TObject* sender) {
  TLockGuard guard(*this);
  if (sender == FAttachedSender) ClearMessages();
}

void TErrorManager::ReportError(TObject* sender, TCompileError code, TCodePosition position,
                                const std::string& msg, const std::string& fileName) {
  {
    TLockGuard guard(*this);
    if (sender != FAttachedSender) return;
    FMessages.push_back(TCompilerMessage::CreateError(code, position, msg, fileName));
  }
  Notify();
}

void TErrorManager::ReportWarning(TObject* sender, TCompileWarning code, TCodePosition position,
                                  const std::string& fileName) {
  TLockGuard guard(*this);
  if (!Settings().GenerateWarnings || sender != FAttachedSender) return;
  // Ahead of the first message that is not before the position, so a warning precedes an error at its place.
  const auto at = std::find_if(FMessages.begin(), FMessages.end(),
                               [&](const TCompilerMessage& m) { return !(m.Position() < position); });
  FMessages.insert(at, TCompilerMessage::CreateWarning(code, position, std::string(CompileWarningText(code)),
                                                       fileName));
}

void TErrorManager::ReportSuccess(TObject* sender) {
  bool attached = false;
  {
    TLockGuard guard(*this);
    attached = sender == FAttachedSender;
  }
  if (attached) Notify();
}

void TErrorManager::ReportRunTimeMessage(TObject* sender, std::uint32_t errorPosId, const std::string& msg) {
  // The code reNone is not among the errors admitted for every sender, so free text is listed only
  // for the attached one.
  AddRunTimeMessage(sender, errorPosId, std::string(), TCodePosition{}, msg, TRunTimeError::reNone);
}

void TErrorManager::ReportRunTimeMessage(TObject* sender, std::uint32_t errorPosId, TRunTimeError code) {
  AddRunTimeMessage(sender, errorPosId, std::string(), TCodePosition{}, std::string(RunTimeErrorText(code)), code);
}

void TErrorManager::ReportRunTimeMessage(TObject* sender, const std::string& fileName, TCodePosition position,
                                         TRunTimeError code) {
  AddRunTimeMessage(sender, NoErrorPosId, fileName, position, std::string(RunTimeErrorText(code)), code);
}

void TErrorManager::AddRunTimeMessage(TObject* sender, std::uint32_t errorPosId, std::string fileName,
                                      TCodePosition position, const std::string& msg, TRunTimeError code) {
  {
    TLockGuard guard(*this);
    if (errorPosId != NoErrorPosId) {
      // An id whose list is gone, or whose slot the list never handed out, names no position rather than a
      // stale or zeroed one.
      const std::uint32_t listIndex = errorPosId / TErrorPosList::kCapacity;
      const TErrorPosList* list = listIndex < FErrorPosLists.size() ? FErrorPosLists[listIndex] : nullptr;
      if (list != nullptr) {
        fileName = list->FileName();
        if (const std::optional<TCodePosition> known = list->GetPosition(errorPosId)) position = *known;
      }
    }
    if (!IsAlwaysAdmittedRunTimeError(code) && sender != FAttachedSender) return;
    // Once the notice below is listed, every further run-time message is dropped, even one
    // admitted from any sender, until ClearMessages or ClearRunTimeMessages resets the counter.
    if (FRunTimeMessages == -1) return;
    // The counter is compared before it is raised: with a limit of 10, eleven messages are added
    // and the twelfth is replaced by the kTooManyMessages text.
    if (FRunTimeMessages > Settings().RunTimeMessageCount) {
      FMessages.push_back(TCompilerMessage::CreateRunTimeMessage(TRunTimeError::reNone, position,
                                                                 std::string(kTooManyMessages), fileName));
      FRunTimeMessages = -1;
    } else {
      FMessages.push_back(TCompilerMessage::CreateRunTimeMessage(code, position, msg, fileName));
      ++FRunTimeMessages;
    }
  }
  Notify();
}

void TErrorManager::ClearRunTimeMessages() {
  {
    TLockGuard guard(*this);
    std::erase_if(FMessages, [](const TCompilerMessage& m) {
      return m.Specifier() == TCompilerMessageSpecifier::cmRunTimeMessage;
    });
    FRunTimeMessages = 0;
  }
  Notify();
}

// Returns a copy, which stays valid after the lock is released and the list changes. A negative
// index converts to a huge one, so it throws std::out_of_range just like one past the end.
TCompilerMessage TErrorManager::GetMessage(std::int32_t index) {
  TLockGuard guard(*this);
  return FMessages.at(static_cast<std::size_t>(index));
}

std::int32_t TErrorManager::Count() {
  TLockGuard guard(*this);
  return static_cast<std::int32_t>(FMessages.size());
}

std::unique_ptr<TErrorPosList> TErrorManager::CreateErrorPosList(const std::string& fileName) {
  TLockGuard guard(*this);
  // The first freed index is used again: a table of A, null, C gives 1, while a full table of two
  // gives 2 and grows. The table holds plain pointers; the caller owns the list, whose destructor
  // clears its entry.
  auto freeSlot = std::find(FErrorPosLists.begin(), FErrorPosLists.end(), nullptr);
  const auto index = static_cast<std::uint32_t>(freeSlot - FErrorPosLists.begin());
  auto list = std::make_unique<TErrorPosList>(*this, index, fileName);
  if (freeSlot == FErrorPosLists.end()) {
    FErrorPosLists.push_back(list.get());
  } else {
    *freeSlot = list.get();
  }
  return list;
}

void TErrorManager::ReleaseErrorPosList(std::uint32_t listIndex) {
  TLockGuard guard(*this);
  if (listIndex < FErrorPosLists.size()) FErrorPosLists[listIndex] = nullptr;
}

TErrorManager& ErrorManager() {
  // Built on first use. The settings callback reads the configuration each time it is asked, so
  // changes take effect without a new manager; while there is no configuration, the defaults of
  // TErrorReportSettings apply.
  static TErrorManager manager([] {
    TErrorReportSettings settings;
    if (const TConfigManager* config = ConfigManager()) {
      settings.GenerateWarnings = config->General().GenerateWarnings();
      settings.RunTimeMessageCount = config->General().RunTimeMessageCount();
    }
    return settings;
  });
  return manager;
}

}  // namespace zt
