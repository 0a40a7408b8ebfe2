/*
 * Keeps a bounded undo list whose steps share large per-layer data until a stream is written.
 * Reads follow links between neighbouring steps to the stream that holds the content; writes cut
 * the writer's own links and go to its own storage. Before THistoryList drops a step, the step
 * that stays beside it copies what it reads through the dropped one. The manager owns the storage
 * and must outlive the streams.
 */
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
  // Status must be hsLocked before DataLocked runs, so that the manager neither counts this
  // content against the budget nor discards it while the caller holds the returned reference.
  ++FLockCount;
  if (!FMemoryStream) FMemoryStream = std::make_unique<TMemoryStream>();
  FStatus = THistoryDataStatus::hsLocked;
  FManager.DataLocked(*this);
  return *FMemoryStream;
}

void THistoryData::Unlock() {
  if (FLockCount <= 0) return;
  // The budget is not checked here, so unlocked content may exceed it until some data is locked
  // again.
  if (--FLockCount == 0 && FStatus == THistoryDataStatus::hsLocked) FStatus = THistoryDataStatus::hsInMemory;
}

void THistoryData::SetStatus(THistoryDataStatus value) {
  if (value == THistoryDataStatus::hsDeleted) {
    FMemoryStream.reset();
  } else if (!FMemoryStream) {
    FMemoryStream = std::make_unique<TMemoryStream>();
  }
  FStatus = value;
}

// ---- THistoryDataManager ----

THistoryDataManager::THistoryDataManager(std::int64_t maxMemorySpace) : FMaxMemorySpace(maxMemorySpace) {}

THistoryDataManager::~THistoryDataManager() = default;

THistoryData& THistoryDataManager::AllocateData() {
  FItems.push_back(std::make_unique<THistoryData>(*this));
  FItems.back()->FPlace = std::prev(FItems.end());
  return *FItems.back();
}

void THistoryDataManager::ReleaseData(THistoryData& data) { FItems.erase(data.FPlace); }

void THistoryDataManager::DataLocked(THistoryData& data) {
  FItems.splice(FItems.begin(), FItems, data.FPlace);
  std::int64_t used = 0;
  for (const auto& item : FItems) {
    if (item->Status() == THistoryDataStatus::hsInMemory) used += item->Size();
  }
  // With a budget of 100 and unlocked sizes of 60 (newer) and 50 (older), used is 110, so the
  // older is discarded and the loop stops at 60. Locked data is not counted and can push the real
  // total above the budget.
  for (auto it = FItems.rbegin(); it != FItems.rend() && used > FMaxMemorySpace; ++it) {
    THistoryData& item = **it;
    if (item.Status() != THistoryDataStatus::hsInMemory) continue;
    used -= item.Size();
    item.SetStatus(THistoryDataStatus::hsDeleted);
  }
}

THistoryDataManager& HistoryDataManager() {
  // 2 GiB of physical memory gives a budget of 256 MiB; 16 GiB would give 2 GiB and is capped at
  // 512 MiB.
  static THistoryDataManager manager(std::min(GetTotalPhysicalMemory() / kMemoryShare,
                                              THistoryDataManager::kMaxMemorySpace));
  return manager;
}

// ---- THistoryDataStream ----

THistoryDataStream::THistoryDataStream(THistoryDataManager& manager)
    : FManager(manager), FData(&manager.AllocateData()) {}

// The lists make a stream that reads through this one independent before they free it; a stream still reading
// through it is left with its own (empty) data rather than a link that leads nowhere or back to itself.
THistoryDataStream::~THistoryDataStream() {
  SetPrevious(nullptr);
  SetNext(nullptr);
  if (FPreviousOf != nullptr) FPreviousOf->SetPrevious(nullptr);
  if (THistoryDataStream* reader = FNextOf) {
    reader->SetNext(nullptr);
    // The stream before the reader may link forward to it, so a saved reader that kept its back
    // link could send ContentHolder back and forth between the two without end.
    if (reader->FSaved) reader->SetPrevious(nullptr);
  }
  FManager.ReleaseData(*FData);
}

// Keeps both ends in agreement: FPreviousOf names the one stream whose FPrevious points here. A
// new reader takes the link away from the old one, whose FPrevious becomes null.
void THistoryDataStream::SetPrevious(THistoryDataStream* value) {
  if (FPrevious == value) return;
  if (FPrevious != nullptr) FPrevious->FPreviousOf = nullptr;
  FPrevious = value;
  if (value == nullptr) return;
  if (value->FPreviousOf != nullptr) value->FPreviousOf->FPrevious = nullptr;
  value->FPreviousOf = this;
}

void THistoryDataStream::SetNext(THistoryDataStream* value) {
  if (FNext == value) return;
  if (FNext != nullptr) FNext->FNextOf = nullptr;
  FNext = value;
  if (value == nullptr) return;
  if (value->FNextOf != nullptr) value->FNextOf->FNext = nullptr;
  value->FNextOf = this;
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
    // The forward link goes first because a stream can hold both. If A and B are empty and C
    // writes, all three become saved: A leads to B, B leads to C, and C holds the content. Taking
    // B's back link instead would return to A and loop.
    if (stream->FNext != nullptr) {
      stream = stream->FNext;
    } else if (stream->FPrevious != nullptr) {
      stream = stream->FPrevious;
    } else {
      return *stream;
    }
  }
}

// The position belongs to the holder's stream, so streams that share content also share one
// position.
std::int64_t THistoryDataStream::Read(void* buffer, std::int64_t count) {
  TDataLock lock(ContentHolder().Data());
  return lock.Stream().Read(buffer, count);
}

std::int64_t THistoryDataStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  TDataLock lock(ContentHolder().Data());
  return lock.Stream().Seek(offset, origin);
}

// Streams before this one become saved too, so those whose forward links lead here can be read.
// The marking walks the back links and must finish before SetPrevious cuts them.
void THistoryDataStream::PrepareWrite() {
  if (!FSaved) {
    for (THistoryDataStream* stream = this; stream != nullptr; stream = stream->FPrevious) stream->FSaved = true;
  }
  SetPrevious(nullptr);
  SetNext(nullptr);
}

std::int64_t THistoryDataStream::Write(const void* buffer, std::int64_t count) {
  PrepareWrite();
  TDataLock lock(*FData);
  return lock.Stream().Write(buffer, count);
}

void THistoryDataStream::SetSize(std::int64_t newSize) {
  PrepareWrite();
  TDataLock lock(*FData);
  lock.Stream().SetSize(newSize);
}

void THistoryDataStream::MakeIndependent(THistoryIndependentDirections directions) {
  if (!FSaved) {
    if (Has(directions, THistoryIndependentDirection::hiPrevious)) SetPrevious(nullptr);
    if (Has(directions, THistoryIndependentDirection::hiNext)) SetNext(nullptr);
    return;
  }
  // Mirrors ContentHolder: a forward link decides, and the back link counts only without one. A
  // saved stream that reads forward is left unchanged when only hiPrevious is asked for.
  const bool readsForward = FNext != nullptr && Has(directions, THistoryIndependentDirection::hiNext);
  const bool readsBack =
      FNext == nullptr && FPrevious != nullptr && Has(directions, THistoryIndependentDirection::hiPrevious);
  if (!readsForward && !readsBack) return;
  // The content is taken out first, because SetSize cuts the links it is read through. SetSize(0)
  // also clears whatever the own data still held, and the Seek rewinds it for the next read.
  TMemoryStream copy;
  copy.CopyFrom(*this, 0);
  SetSize(0);
  WriteBuffer(copy.Memory(), copy.Size());
  Seek(0, TSeekOrigin::soBeginning);
}

// ---- THistoryDataList ----

THistoryDataList::THistoryDataList(THistoryDataManager& manager, THistoryDataList* Previous) : FManager(manager) {
  if (Previous == nullptr) return;
  for (const auto& previous : Previous->FItems) {
    auto stream = std::make_unique<THistoryDataStream>(manager);
    stream->SetPrevious(previous.get());
    // With content before it, the new stream just reads back. Otherwise it stays empty and the two
    // are linked both ways, so a later write to the new stream also supplies the previous one.
    if (previous->Saved()) {
      stream->SetSaved(true);
    } else {
      previous->SetNext(stream.get());
    }
    FItems.push_back(std::move(stream));
  }
}

void THistoryDataList::CheckIndex(std::int32_t index, std::int32_t limit) const {
  if (index < 0 || index >= limit) throw EHistoryError("History list index out of range");
}

THistoryDataStream& THistoryDataList::GetItem(std::int32_t index) const {
  CheckIndex(index, Count());
  return *FItems[static_cast<std::size_t>(index)];
}

THistoryDataStream& THistoryDataList::Insert(std::int32_t index) {
  CheckIndex(index, Count() + 1);
  return **FItems.insert(FItems.begin() + index, std::make_unique<THistoryDataStream>(FManager));
}

void THistoryDataList::Delete(std::int32_t index) {
  CheckIndex(index, Count());
  FItems.erase(FItems.begin() + index);
}

// NewIndex counts after the removal: moving 0 to 2 in A, B, C gives B, C, A. Stream addresses do
// not change, so links from other steps stay valid.
void THistoryDataList::Move(std::int32_t curIndex, std::int32_t newIndex) {
  CheckIndex(curIndex, Count());
  CheckIndex(newIndex, Count());
  auto stream = std::move(FItems[static_cast<std::size_t>(curIndex)]);
  FItems.erase(FItems.begin() + curIndex);
  FItems.insert(FItems.begin() + newIndex, std::move(stream));
}

void THistoryDataList::Lock() {
  for (const auto& stream : FItems) stream->Data().Lock();
}

void THistoryDataList::Unlock() {
  for (const auto& stream : FItems) stream->Data().Unlock();
}

void THistoryDataList::MakeIndependent(THistoryIndependentDirections directions) {
  for (const auto& stream : FItems) stream->MakeIndependent(directions);
}

// ---- THistoryItem ----

THistoryItem::THistoryItem(std::string caption, THistoryItem* previousItem, bool createData,
                           THistoryDataManager& manager)
    : FCaption(std::move(caption)) {
  if (createData) {
    FData = std::make_unique<THistoryDataList>(manager, previousItem != nullptr ? previousItem->Data() : nullptr);
  }
}

// ---- THistoryList ----

THistoryList::THistoryList(std::int32_t capacity, bool createData, THistoryDataManager& manager)
    : FCapacity(std::max(capacity, 1)), FCreateData(createData), FManager(manager) {}

THistoryList::~THistoryList() = default;

// With capacity 3 and C active in A, B, C, adding D frees A and leaves B, C, D. With B active, C
// is dropped instead, giving A, B, D. OnChange is not called.
void THistoryList::Add(const std::string& caption, const std::string& text) {
  if (!FEnabled) return;
  if (FCreateData && FActiveIndex >= 0) ActiveItem().Data()->Unlock();
  Truncate();
  if (Count() >= FCapacity) {
    // Step 1 may read through step 0 and must copy that content before step 0 is freed.
    if (FCreateData && Count() > 1) {
      FItems[1]->Data()->MakeIndependent(static_cast<unsigned>(THistoryIndependentDirection::hiPrevious));
    }
    FItems.erase(FItems.begin());
  }
  THistoryItem* last = FItems.empty() ? nullptr : FItems.back().get();
  FItems.push_back(std::make_unique<THistoryItem>(caption, last, FCreateData, FManager));
  FItems.back()->SetText(text);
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
  // Copies what the active step reads forward, while the steps that hold it still exist.
  if (FCreateData) ActiveItem().Data()->MakeIndependent(static_cast<unsigned>(THistoryIndependentDirection::hiNext));
  while (Count() - 1 > FActiveIndex) FItems.pop_back();
}

void THistoryList::Reset() {
  if (FItems.empty()) return;
  if (FCreateData) {
    ActiveItem().Data()->MakeIndependent(static_cast<unsigned>(THistoryIndependentDirection::hiPrevious) |
                                         static_cast<unsigned>(THistoryIndependentDirection::hiNext));
  }
  // Moved out so that clear frees only the other steps; the active step's data keeps its lock.
  std::unique_ptr<THistoryItem> active = std::move(FItems[static_cast<std::size_t>(FActiveIndex)]);
  FItems.clear();
  FItems.push_back(std::move(active));
  FActiveIndex = 0;
}

void THistoryList::SetActiveIndex(std::int32_t value) {
  if (value < 0 || value >= Count()) throw EHistoryError("History list index out of range");
  if (value == FActiveIndex) return;
  // ActiveItem depends on FActiveIndex, so the old step is unlocked before the change and the new
  // one locked after it. OnChange runs last and sees the new step.
  if (FCreateData) ActiveItem().Data()->Unlock();
  FActiveIndex = value;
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
