#include "layers/History.h"

#include <algorithm>

#include "foundation/ProcessorFeatures.h"

namespace zt {
namespace {

constexpr std::int64_t kMemoryShare = 8;  // the history may keep one eighth of the physical memory

bool Has(THistoryIndependentDirections directions, THistoryIndependentDirection direction) {
  return (directions & static_cast<unsigned>(direction)) != 0;
}

// Locks a data object for the duration of one stream operation.
class TDataLock {
 public:
  explicit TDataLock(THistoryData& data) : FData(data), FStream(data.Lock()) {}
  ~TDataLock() { FData.Unlock(); }
  TDataLock(const TDataLock&) = delete;
  TDataLock& operator=(const TDataLock&) = delete;
  TMemoryStream& Stream() { return FStream; }

 private:
  THistoryData& FData;
  TMemoryStream& FStream;
};

}  // namespace

// ---- THistoryData ----

TMemoryStream& THistoryData::Lock() {
  ++FLockCount;
  if (!FMemoryStream) FMemoryStream = std::make_unique<TMemoryStream>();
  FStatus = THistoryDataStatus::hsLocked;
  FManager.DataLocked(*this);
  return *FMemoryStream;
}

void THistoryData::Unlock() {
  if (FLockCount <= 0) return;
  if (--FLockCount == 0 && FStatus == THistoryDataStatus::hsLocked) FStatus = THistoryDataStatus::hsInMemory;
}

void THistoryData::SetStatus(THistoryDataStatus Value) {
  if (Value == THistoryDataStatus::hsDeleted) {
    FMemoryStream.reset();
  } else if (!FMemoryStream) {
    FMemoryStream = std::make_unique<TMemoryStream>();
  }
  FStatus = Value;
}

// ---- THistoryDataManager ----

THistoryDataManager::THistoryDataManager(std::int64_t MaxMemorySpace) : FMaxMemorySpace(MaxMemorySpace) {}

THistoryDataManager::~THistoryDataManager() = default;

THistoryData& THistoryDataManager::AllocateData() {
  FItems.push_back(std::make_unique<THistoryData>(*this));
  FItems.back()->FPlace = std::prev(FItems.end());
  return *FItems.back();
}

void THistoryDataManager::ReleaseData(THistoryData& Data) { FItems.erase(Data.FPlace); }

void THistoryDataManager::DataLocked(THistoryData& Data) {
  FItems.splice(FItems.begin(), FItems, Data.FPlace);
  std::int64_t used = 0;
  for (const auto& item : FItems) {
    if (item->Status() == THistoryDataStatus::hsInMemory) used += item->Size();
  }
  for (auto it = FItems.rbegin(); it != FItems.rend() && used > FMaxMemorySpace; ++it) {
    THistoryData& item = **it;
    if (item.Status() != THistoryDataStatus::hsInMemory) continue;
    used -= item.Size();
    item.SetStatus(THistoryDataStatus::hsDeleted);
  }
}

THistoryDataManager& HistoryDataManager() {
  static THistoryDataManager manager(std::min(GetTotalPhysicalMemory() / kMemoryShare,
                                              THistoryDataManager::kMaxMemorySpace));
  return manager;
}

// ---- THistoryDataStream ----

THistoryDataStream::THistoryDataStream(THistoryDataManager& Manager)
    : FManager(Manager), FData(&Manager.AllocateData()) {}

// The lists make a stream that reads through this one independent before they free it; a stream still reading
// through it is left with its own (empty) data rather than a link that leads nowhere or back to itself.
THistoryDataStream::~THistoryDataStream() {
  SetPrevious(nullptr);
  SetNext(nullptr);
  if (FPreviousOf != nullptr) FPreviousOf->SetPrevious(nullptr);
  if (THistoryDataStream* reader = FNextOf) {
    reader->SetNext(nullptr);
    if (reader->FSaved) reader->SetPrevious(nullptr);
  }
  FManager.ReleaseData(*FData);
}

void THistoryDataStream::SetPrevious(THistoryDataStream* Value) {
  if (FPrevious == Value) return;
  if (FPrevious != nullptr) FPrevious->FPreviousOf = nullptr;
  FPrevious = Value;
  if (Value == nullptr) return;
  if (Value->FPreviousOf != nullptr) Value->FPreviousOf->FPrevious = nullptr;
  Value->FPreviousOf = this;
}

void THistoryDataStream::SetNext(THistoryDataStream* Value) {
  if (FNext == Value) return;
  if (FNext != nullptr) FNext->FNextOf = nullptr;
  FNext = Value;
  if (Value == nullptr) return;
  if (Value->FNextOf != nullptr) Value->FNextOf->FNext = nullptr;
  Value->FNextOf = this;
}

void THistoryDataStream::Disconnect() {
  SetPrevious(nullptr);
  SetNext(nullptr);
  FSaved = false;
}

THistoryDataStream& THistoryDataStream::ContentHolder() {
  THistoryDataStream* stream = this;
  for (;;) {
    if (!stream->FSaved) throw EHistoryError("History stream is still empty");
    if (stream->FNext != nullptr) {
      stream = stream->FNext;
    } else if (stream->FPrevious != nullptr) {
      stream = stream->FPrevious;
    } else {
      return *stream;
    }
  }
}

std::int64_t THistoryDataStream::Read(void* Buffer, std::int64_t Count) {
  TDataLock lock(ContentHolder().Data());
  return lock.Stream().Read(Buffer, Count);
}

std::int64_t THistoryDataStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  TDataLock lock(ContentHolder().Data());
  return lock.Stream().Seek(Offset, Origin);
}

void THistoryDataStream::PrepareWrite() {
  if (!FSaved) {
    for (THistoryDataStream* stream = this; stream != nullptr; stream = stream->FPrevious) stream->FSaved = true;
  }
  SetPrevious(nullptr);
  SetNext(nullptr);
}

std::int64_t THistoryDataStream::Write(const void* Buffer, std::int64_t Count) {
  PrepareWrite();
  TDataLock lock(*FData);
  return lock.Stream().Write(Buffer, Count);
}

void THistoryDataStream::SetSize(std::int64_t NewSize) {
  PrepareWrite();
  TDataLock lock(*FData);
  lock.Stream().SetSize(NewSize);
}

void THistoryDataStream::MakeIndependent(THistoryIndependentDirections Directions) {
  if (!FSaved) {
    if (Has(Directions, THistoryIndependentDirection::hiPrevious)) SetPrevious(nullptr);
    if (Has(Directions, THistoryIndependentDirection::hiNext)) SetNext(nullptr);
    return;
  }
  const bool readsForward = FNext != nullptr && Has(Directions, THistoryIndependentDirection::hiNext);
  const bool readsBack =
      FNext == nullptr && FPrevious != nullptr && Has(Directions, THistoryIndependentDirection::hiPrevious);
  if (!readsForward && !readsBack) return;
  TMemoryStream copy;
  copy.CopyFrom(*this, 0);
  SetSize(0);
  WriteBuffer(copy.Memory(), copy.Size());
  Seek(0, TSeekOrigin::soBeginning);
}

// ---- THistoryDataList ----

THistoryDataList::THistoryDataList(THistoryDataManager& Manager, THistoryDataList* Previous) : FManager(Manager) {
  if (Previous == nullptr) return;
  for (const auto& previous : Previous->FItems) {
    auto stream = std::make_unique<THistoryDataStream>(Manager);
    stream->SetPrevious(previous.get());
    if (previous->Saved()) {
      stream->SetSaved(true);
    } else {
      previous->SetNext(stream.get());
    }
    FItems.push_back(std::move(stream));
  }
}

void THistoryDataList::CheckIndex(std::int32_t Index, std::int32_t Limit) const {
  if (Index < 0 || Index >= Limit) throw EHistoryError("History list index out of range");
}

THistoryDataStream& THistoryDataList::GetItem(std::int32_t Index) const {
  CheckIndex(Index, Count());
  return *FItems[static_cast<std::size_t>(Index)];
}

THistoryDataStream& THistoryDataList::Insert(std::int32_t Index) {
  CheckIndex(Index, Count() + 1);
  return **FItems.insert(FItems.begin() + Index, std::make_unique<THistoryDataStream>(FManager));
}

void THistoryDataList::Delete(std::int32_t Index) {
  CheckIndex(Index, Count());
  FItems.erase(FItems.begin() + Index);
}

void THistoryDataList::Move(std::int32_t CurIndex, std::int32_t NewIndex) {
  CheckIndex(CurIndex, Count());
  CheckIndex(NewIndex, Count());
  auto stream = std::move(FItems[static_cast<std::size_t>(CurIndex)]);
  FItems.erase(FItems.begin() + CurIndex);
  FItems.insert(FItems.begin() + NewIndex, std::move(stream));
}

void THistoryDataList::Lock() {
  for (const auto& stream : FItems) stream->Data().Lock();
}

void THistoryDataList::Unlock() {
  for (const auto& stream : FItems) stream->Data().Unlock();
}

void THistoryDataList::MakeIndependent(THistoryIndependentDirections Directions) {
  for (const auto& stream : FItems) stream->MakeIndependent(Directions);
}

// ---- THistoryItem ----

THistoryItem::THistoryItem(std::string ACaption, THistoryItem* PreviousItem, bool CreateData,
                           THistoryDataManager& Manager)
    : FCaption(std::move(ACaption)) {
  if (CreateData) {
    FData = std::make_unique<THistoryDataList>(Manager, PreviousItem != nullptr ? PreviousItem->Data() : nullptr);
  }
}

// ---- THistoryList ----

THistoryList::THistoryList(std::int32_t ACapacity, bool ACreateData, THistoryDataManager& Manager)
    : FCapacity(std::max(ACapacity, 1)), FCreateData(ACreateData), FManager(Manager) {}

THistoryList::~THistoryList() = default;

void THistoryList::Add(const std::string& Caption, const std::string& Text) {
  if (!FEnabled) return;
  if (FCreateData && FActiveIndex >= 0) ActiveItem().Data()->Unlock();
  Truncate();
  if (Count() >= FCapacity) {
    if (FCreateData && Count() > 1) {
      FItems[1]->Data()->MakeIndependent(static_cast<unsigned>(THistoryIndependentDirection::hiPrevious));
    }
    FItems.erase(FItems.begin());
  }
  THistoryItem* last = FItems.empty() ? nullptr : FItems.back().get();
  FItems.push_back(std::make_unique<THistoryItem>(Caption, last, FCreateData, FManager));
  FItems.back()->SetText(Text);
  FActiveIndex = Count() - 1;
  if (FCreateData) FItems.back()->Data()->Lock();
}

void THistoryList::Undo() {
  if (CanUndo()) SetActiveIndex(FActiveIndex - 1);
}

void THistoryList::Redo() {
  if (CanRedo()) SetActiveIndex(FActiveIndex + 1);
}

void THistoryList::Truncate() {
  if (FItems.empty()) return;
  if (FCreateData) ActiveItem().Data()->MakeIndependent(static_cast<unsigned>(THistoryIndependentDirection::hiNext));
  while (Count() - 1 > FActiveIndex) FItems.pop_back();
}

void THistoryList::Reset() {
  if (FItems.empty()) return;
  if (FCreateData) {
    ActiveItem().Data()->MakeIndependent(static_cast<unsigned>(THistoryIndependentDirection::hiPrevious) |
                                         static_cast<unsigned>(THistoryIndependentDirection::hiNext));
  }
  std::unique_ptr<THistoryItem> active = std::move(FItems[static_cast<std::size_t>(FActiveIndex)]);
  FItems.clear();
  FItems.push_back(std::move(active));
  FActiveIndex = 0;
}

void THistoryList::SetActiveIndex(std::int32_t Value) {
  if (Value < 0 || Value >= Count()) throw EHistoryError("History list index out of range");
  if (Value == FActiveIndex) return;
  if (FCreateData) ActiveItem().Data()->Unlock();
  FActiveIndex = Value;
  if (FCreateData) ActiveItem().Data()->Lock();
  if (OnChange) OnChange();
}

THistoryItem& THistoryList::GetItem(std::int32_t Index) const {
  if (Index < 0 || Index >= Count()) throw EHistoryError("History list index out of range");
  return *FItems[static_cast<std::size_t>(Index)];
}

THistoryItem& THistoryList::ActiveItem() const {
  if (FItems.empty()) throw EHistoryError("No items in history list");
  return *FItems[static_cast<std::size_t>(FActiveIndex)];
}

}  // namespace zt
