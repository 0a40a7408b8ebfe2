#pragma once
// The undo history of a document: a bounded list of steps, each with a caption, the document's parameter text
// and, optionally, one data stream per layer (the calculated layer data) with a preview.
//
// Layer data is large, so the stream of a new step shares the content of the same stream in the step before it
// until one of them writes (copy on write): a stream reads through its link to the previous step, or, when the
// previous one was still empty, the previous stream reads forward through its link to this one. Every stream's
// storage (THistoryData) belongs to a memory manager that discards the least recently locked contents when the
// unlocked ones together exceed its budget; the active step's data stays locked. Discarded content reads as an
// empty stream: the reader recalculates what it needed.
//
// User-interface thread only; the manager is not locked.

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/images/BackingBitmap.h"
#include "foundation/streams/Stream.h"
#include "foundation/TextConversion.h"

namespace zt {

class EHistoryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class THistoryDataManager;

enum class THistoryDataStatus {
  hsLocked,    // in use, never discarded
  hsInMemory,  // kept while the budget allows
  hsDeleted,   // no content
};

// The storage of one history stream. Owned by its manager.
class THistoryData {
 public:
  explicit THistoryData(THistoryDataManager& manager) : FManager(manager) {}
  THistoryData(const THistoryData&) = delete;
  THistoryData& operator=(const THistoryData&) = delete;

  // Counted: the content (a new, empty one after it was discarded) stays until the last Unlock.
  TMemoryStream& Lock();
  void Unlock();
  THistoryDataStatus Status() const { return FStatus; }
  // hsDeleted drops the content.
  void SetStatus(THistoryDataStatus value);
  std::int64_t Size() const { return FMemoryStream ? FMemoryStream->Size() : 0; }

 private:
  friend class THistoryDataManager;

  THistoryDataManager& FManager;
  std::list<std::unique_ptr<THistoryData>>::iterator FPlace;  // in the manager's list
  std::int32_t FLockCount = 0;
  std::unique_ptr<TMemoryStream> FMemoryStream;  // present while hsLocked or hsInMemory
  THistoryDataStatus FStatus = THistoryDataStatus::hsDeleted;
};

class THistoryDataManager {
 public:
  static constexpr std::int64_t kMaxMemorySpace = std::int64_t{512} << 20;

  // The budget for unlocked content in bytes.
  explicit THistoryDataManager(std::int64_t maxMemorySpace);
  ~THistoryDataManager();
  THistoryDataManager(const THistoryDataManager&) = delete;
  THistoryDataManager& operator=(const THistoryDataManager&) = delete;

  std::int64_t MaxMemorySpace() const { return FMaxMemorySpace; }
  void SetMaxMemorySpace(std::int64_t value) { FMaxMemorySpace = value; }

  // A new data object (hsDeleted), the least recently locked until it is locked.
  THistoryData& AllocateData();
  // Removes and frees the data.
  void ReleaseData(THistoryData& data);
  // Data is now the most recently locked; discards unlocked content from the least recently locked on while the
  // budget is exceeded.
  void DataLocked(THistoryData& data);
  std::size_t Count() const { return FItems.size(); }

 private:
  std::list<std::unique_ptr<THistoryData>> FItems;  // most recently locked first
  std::int64_t FMaxMemorySpace;
};

// The program's manager: one eighth of the physical memory, at most kMaxMemorySpace.
THistoryDataManager& HistoryDataManager();

enum class THistoryIndependentDirection { hiPrevious = 1, hiNext = 2 };
using THistoryIndependentDirections = unsigned;  // a set of THistoryIndependentDirection bits

// One layer's data in one step. Reading an empty stream ("History stream is still empty") raises EHistoryError.
class THistoryDataStream : public TStream {
 public:
  explicit THistoryDataStream(THistoryDataManager& manager);
  ~THistoryDataStream() override;

  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  void SetSize(std::int64_t newSize) override;

  // The same stream of the previous step, which this one reads through while it has no content of its own.
  THistoryDataStream* Previous() const { return FPrevious; }
  void SetPrevious(THistoryDataStream* value);
  // The same stream of the next step, which will provide this one's content when it writes.
  THistoryDataStream* Next() const { return FNext; }
  void SetNext(THistoryDataStream* value);
  // Content is available, its own or through a link.
  bool Saved() const { return FSaved; }
  void SetSaved(bool value) { FSaved = value; }
  // Clears both links and Saved.
  void Disconnect();
  // Copies the content read through a link of the given directions into its own data; an empty stream only
  // loses those links.
  void MakeIndependent(THistoryIndependentDirections directions);

  THistoryData& Data() const { return *FData; }
  // The stream whose own data holds the content read through this one.
  THistoryDataStream& ContentHolder();

 private:
  // Copy on write: the stream (and the empty ones before it) become saved and this one leaves its links.
  void PrepareWrite();

  THistoryDataManager& FManager;
  THistoryData* FData;
  THistoryDataStream* FPrevious = nullptr;
  THistoryDataStream* FNext = nullptr;
  // The streams that link to this one, whose links are cleared when this one goes.
  THistoryDataStream* FPreviousOf = nullptr;
  THistoryDataStream* FNextOf = nullptr;
  bool FSaved = false;
};

// The data streams of one step (stream i of every step belongs to the same layer), its preview and the
// calculation time the document stores.
class THistoryDataList {
 public:
  // Shares the content of every stream of Previous (when given).
  THistoryDataList(THistoryDataManager& manager, THistoryDataList* previous);

  std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }
  THistoryDataStream& GetItem(std::int32_t index) const;
  // A new, empty, unlinked stream at Index.
  THistoryDataStream& Insert(std::int32_t index);
  void Delete(std::int32_t index);
  void Move(std::int32_t curIndex, std::int32_t newIndex);
  // Every stream's own data.
  void Lock();
  void Unlock();
  void MakeIndependent(THistoryIndependentDirections directions);

  TBackingBitmap& Preview() { return FPreview; }
  TDateTime Elapsed() const { return FElapsed; }
  void SetElapsed(TDateTime value) { FElapsed = value; }

 private:
  void CheckIndex(std::int32_t index, std::int32_t limit) const;

  TDateTime FElapsed = 0;
  std::vector<std::unique_ptr<THistoryDataStream>> FItems;
  THistoryDataManager& FManager;
  TBackingBitmap FPreview;
};

class THistoryItem {
 public:
  // With CreateData a data list that shares PreviousItem's (an empty one without it).
  THistoryItem(std::string caption, THistoryItem* previousItem, bool createData, THistoryDataManager& manager);

  const std::string& Caption() const { return FCaption; }
  void SetCaption(std::string value) { FCaption = std::move(value); }
  const std::string& Text() const { return FText; }
  void SetText(std::string value) { FText = std::move(value); }
  // Nullptr when the list creates no data.
  THistoryDataList* Data() const { return FData.get(); }

 private:
  std::string FCaption;
  std::unique_ptr<THistoryDataList> FData;
  std::string FText;
};

class THistoryList {
 public:
  THistoryList(std::int32_t capacity, bool createData, THistoryDataManager& manager = HistoryDataManager());
  ~THistoryList();
  THistoryList(const THistoryList&) = delete;
  THistoryList& operator=(const THistoryList&) = delete;

  // Appends a step that becomes active, after dropping the steps after the active one and, at capacity, the
  // oldest; nothing while disabled.
  void Add(const std::string& caption, const std::string& text);
  bool CanUndo() const { return FActiveIndex > 0; }
  bool CanRedo() const { return FActiveIndex < Count() - 1; }
  void Undo();
  void Redo();
  // Drops the steps after the active one.
  void Truncate();
  // Keeps only the active step.
  void Reset();

  std::int32_t ActiveIndex() const { return FActiveIndex; }
  // "History list index out of range" outside 0 .. Count - 1.
  void SetActiveIndex(std::int32_t value);
  std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }
  THistoryItem& GetItem(std::int32_t index) const;
  // "No items in history list" when empty.
  THistoryItem& ActiveItem() const;
  std::int32_t Capacity() const { return FCapacity; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value) { FEnabled = value; }

  // Called when the active step changes through SetActiveIndex, Undo or Redo.
  std::function<void()> OnChange;

 private:
  std::int32_t FActiveIndex = -1;
  std::int32_t FCapacity;
  bool FCreateData;
  bool FEnabled = true;
  std::vector<std::unique_ptr<THistoryItem>> FItems;  // oldest first
  THistoryDataManager& FManager;
};

}  // namespace zt
