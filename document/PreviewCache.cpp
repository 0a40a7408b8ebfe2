/*
 * Keeps finished previews on disk and finds them again by a checksum of the text behind them. A
 * lookup goes from KeyChecksum through a binary search in FSortedList to a slot, whose number
 * alone gives the file positions of its index entry and image record. The same TItem objects hang
 * in a second list ordered by use, which tells a full cache which slot to overwrite. Until
 * Initialize has opened the file, and after a failed opening, FStream is null and lookups and
 * saves do nothing. TMultiPreviewManager chooses the manager for a density and tells registered
 * threads to end before its managers go.
 */
#include "document/PreviewCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "document/Fractal.h"
#include "foundation/AnsiCodePage.h"
#include "foundation/streams/Checksum.h"
#include "foundation/settings/ConfigManager.h"
#include "foundation/InitializationManager.h"
#include "foundation/files/Paths.h"
#include "foundation/streams/Stream.h"
#include "platform/FileOpen.h"
#include "platform/MulDiv.h"

namespace zt {
namespace {

constexpr const char* kCacheFileFormat = "Browser Preview Cache %d.dat";
constexpr std::int32_t kPixelBytes = 3;
constexpr std::int32_t kRecordHeaderSize = 8;
constexpr std::int32_t kDefaultPixelsPerInch = 96;

std::unique_ptr<TMultiPreviewManager> gPreviewManager;

// Widens each byte before shifting, so a top byte of 128 or more does not run into the sign bit of
// an int. The result does not depend on the machine's byte order.
std::uint32_t ReadUInt32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

void WriteUInt32(std::uint8_t* p, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

// ---- TPreviewManager ----

TPreviewManager::TPreviewManager(std::int32_t pixelsPerInch, std::string folder, TInitializationManager* startup)
    : FFolder(std::move(folder)), FPixelsPerInch(pixelsPerInch) {
  // The job captures this, so the manager has to live until the start-up jobs have run.
  if (startup) startup->AddJob([this] { Initialize(); });
}

// A manager whose Initialize never ran has not subscribed and leaves the configuration alone.
TPreviewManager::~TPreviewManager() {
  if (FSubscribed) ConfigManager()->Unsubscribe(TNotifyEvent::Of<&TPreviewManager::ConfigurationChanged>(this));
}

std::string TPreviewManager::FileName() const {
  char name[64];
  std::snprintf(name, sizeof name, kCacheFileFormat, FPixelsPerInch);
  const std::string folder =
      FFolder.empty() ? ConfigManager()->Folder().Folders(TFolderType::foSystem) : FFolder;
  // An empty result stands for "no folder configured"; OpenCacheFile takes it as the sign to work
  // without a file.
  return folder.empty() ? std::string() : JoinPath(folder, name);
}

// Turns the UTF-8 text into UTF-16 code units, low byte first, and checksums those bytes. A code
// point from 0x10000 up becomes a surrogate pair: U+1F600 leaves 0xF600, which gives the units
// D83D and DE00 and so the bytes 3D D8 00 DE.
std::uint32_t TPreviewManager::KeyChecksum(const std::string& entryText) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(entryText.size() * 2);
  const auto put = [&bytes](std::uint32_t unit) {
    bytes.push_back(static_cast<std::uint8_t>(unit));
    bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
  };
  for (std::size_t pos = 0; pos < entryText.size();) {
    const char32_t c = NextUtf8CodePoint(entryText, pos);
    if (c >= 0x10000) {
      put(0xD800 + ((c - 0x10000) >> 10));
      put(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      put(c);
    }
  }
  return UpdateCRC32(0, bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

// Scales the configured size from 96 pixels per inch to this cache's density: a width of 100
// becomes 150 at 144. Negative results become 0, so the size can enter RecordSize.
void TPreviewManager::ReadSettings(std::int32_t& width, std::int32_t& height) {
  const TBrowserConfiguration& browser = ConfigManager()->Browser();
  width = std::max(platform::MulDiv(browser.PreviewWidth(), FPixelsPerInch, kDefaultPixelsPerInch), 0);
  height = std::max(platform::MulDiv(browser.PreviewHeight(), FPixelsPerInch, kDefaultPixelsPerInch), 0);
}

void TPreviewManager::Initialize() {
  // Outside the cache's lock: the settings call ConfigurationChanged under theirs, which then takes ours.
  if (!FSubscribed) {
    ConfigManager()->Subscribe(TNotifyEvent::Of<&TPreviewManager::ConfigurationChanged>(this));
    FSubscribed = true;
  }
  std::lock_guard guard(FSection);
  // The sizes and the limit must be set before the file is opened, since ReadCacheFile checks the
  // file's header against them.
  ReadSettings(FWidth, FHeight);
  FMaxCount = ConfigManager()->Browser().PreviewCacheSize();
  OpenCacheFile();
}

void TPreviewManager::ConfigurationChanged(TObject*) {
  std::lock_guard guard(FSection);
  FMaxCount = ConfigManager()->Browser().PreviewCacheSize();
  std::int32_t width, height;
  ReadSettings(width, height);
  // A changed size moves the records, so the old file content cannot be kept. A lower limit
  // empties the cache only if more slots are in use: going from 500 to 200 keeps 150 previews but
  // drops 300. Count takes FSection a second time, which the recursive mutex permits.
  if (Count() > FMaxCount || width != FWidth || height != FHeight) {
    // Set before emptying, because EmptyCacheLocked writes them into the new header. They also
    // change while no file is open, so Width and Height follow the settings either way.
    FWidth = width;
    FHeight = height;
    EmptyCacheLocked();
  }
}

void TPreviewManager::OpenCacheFile() {
  // Starts from nothing, so Initialize may run again. The stream goes before the lock is released;
  // nothing can be written through it once another process may take the file.
  FStream.reset();
  FLock.Release();
  FPreviewBlocks.clear();
  FSortedList.clear();
  FFirstItem = FLastItem = nullptr;
  FNextOrder = 0;
  const std::string fileName = FileName();
  if (fileName.empty()) return;  // no system folder set: previews are calculated without a cache
  // Never through a link: one planted at the cache's name would have the cache emptied and written into the
  // file it names. A link counts as a foreign file; it is replaced by a new cache.
  constexpr TFileStream::TLinkAtName kNoLinks = TFileStream::TLinkAtName::lnRefuse;
  try {
    FStream = std::make_unique<TFileStream>(fileName, TFileMode::fmOpenReadWrite, kNoLinks);
  } catch (const EStreamError&) {
    // lstat looks at the link itself, not at its target. Only a link is removed; a regular file
    // that could not be opened stays.
    struct stat info {};
    if (::lstat(fileName.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) ::unlink(fileName.c_str());
    // Made without truncating: a file that another process made meanwhile stays as it is.
    const int handle =
        platform::OpenRegularFile(fileName, O_RDWR | O_CREAT, TFileStream::kDefaultPermissions, kNoLinks);
    if (handle < 0) return;
    ::close(handle);
    try {
      FStream = std::make_unique<TFileStream>(fileName, TFileMode::fmOpenReadWrite, kNoLinks);
    } catch (const EStreamError&) {
      return;
    }
  }
  // Another process that uses the cache has it; ours stays unusable.
  if (!FLock.TryAcquire(fileName)) {
    // A null FStream is what the other methods test for, so dropping it is enough to switch the
    // cache off.
    FStream.reset();
    return;
  }
  try {
    // The inner handler writes a new header, which can fail as well. An error thrown inside a
    // handler is not caught by its own try, hence the outer one.
    try {
      ReadCacheFile();
    } catch (const EStreamError&) {
      // A file cut short: what it held is lost, the cache starts again.
      EmptyCacheLocked();
    }
  } catch (const EStreamError&) {
    // Not even the header can be written: previews are calculated every time.
    FStream.reset();
    FLock.Release();
  }
}

// Rebuilds both lists from the index blocks, without reading image records. Needs FWidth, FHeight
// and FMaxCount set and the lists empty.
void TPreviewManager::ReadCacheFile() {
  std::uint8_t header[kHeaderSize];
  // A file just created holds no bytes, fails the length test and gets its first header here. The
  // length is tested first, so the comparisons do not look at unread bytes.
  if (FStream->Read(header, kHeaderSize) != kHeaderSize || std::memcmp(header, kMagic, kMagicSize) != 0 ||
      static_cast<std::int32_t>(ReadUInt32(header + 16)) != FWidth ||
      static_cast<std::int32_t>(ReadUInt32(header + 20)) != FHeight) {
    EmptyCacheLocked();
    return;
  }
  const std::uint32_t count = ReadUInt32(header + 12);
  // More slots than the settings allow come from a damaged file or older settings: start again.
  if (count > static_cast<std::uint32_t>(std::max(FMaxCount, 0))) {
    EmptyCacheLocked();
    return;
  }
  const auto n = static_cast<std::int32_t>(count);
  FSortedList.resize(static_cast<std::size_t>(n));
  std::vector<std::uint8_t> index(kIndexBlockSize);
  for (std::int32_t first = 0; first < n; first += kBlockItems) {
    const std::int32_t items = std::min(kBlockItems, n - first);
    FStream->SetPosition(IndexPosition(first));
    // Reads only the entries in use. With 1030 slots the first round takes 1024 entries and the
    // second 6.
    FStream->ReadBuffer(index.data(), static_cast<std::int64_t>(items) * kIndexEntrySize);
    for (std::int32_t k = 0; k < items; ++k) {
      TItem& item = Item(first + k);
      item.Checksum = ReadUInt32(&index[static_cast<std::size_t>(k) * kIndexEntrySize]);
      item.Order = ReadUInt32(&index[static_cast<std::size_t>(k) * kIndexEntrySize + 4]);
      item.Index = first + k;
      FSortedList[static_cast<std::size_t>(first + k)] = &item;
    }
  }
  // Sorted by use first, to build the linked list from the oldest to the newest. Equal order
  // numbers, as a damaged file may hold, keep their slot order.
  std::stable_sort(FSortedList.begin(), FSortedList.end(),
                   [](const TItem* a, const TItem* b) { return a->Order < b->Order; });
  // Renumbers from 0 without gaps, so orders 7, 12 and 40 become 0, 1 and 2. The counter thus does
  // not keep growing from one opening to the next.
  for (TItem* item : FSortedList) {
    item->Order = FNextOrder++;
    LinkLast(*item);
  }
  // The new numbers must reach the file too: TouchItem later writes single entries, and old and
  // new numbering would otherwise mix. Whole blocks are written, with zeros for the unused slots.
  for (std::int32_t first = 0; first < n; first += kBlockItems) {
    std::fill(index.begin(), index.end(), 0);
    for (std::int32_t k = 0; k < std::min(kBlockItems, n - first); ++k) {
      const TItem& item = Item(first + k);
      WriteUInt32(&index[static_cast<std::size_t>(k) * kIndexEntrySize], item.Checksum);
      WriteUInt32(&index[static_cast<std::size_t>(k) * kIndexEntrySize + 4], item.Order);
    }
    FStream->SetPosition(IndexPosition(first));
    FStream->WriteBuffer(index.data(), kIndexBlockSize);
  }
  // From here on the list is ordered by checksum, as the binary search in FindChecksum requires.
  std::stable_sort(FSortedList.begin(), FSortedList.end(),
                   [](const TItem* a, const TItem* b) { return a->Checksum < b->Checksum; });
}

// Makes blocks up to the wanted slot when they are missing. Each block is a heap object of its
// own, so TItem pointers in the lists stay valid while FPreviewBlocks grows; clearing
// FPreviewBlocks ends them, and the lists must be cleared with it.
TPreviewManager::TItem& TPreviewManager::Item(std::int32_t index) {
  const auto block = static_cast<std::size_t>(index / kBlockItems);
  while (FPreviewBlocks.size() <= block) FPreviewBlocks.push_back(std::make_unique<TBlock>());
  return (*FPreviewBlocks[block])[static_cast<std::size_t>(index % kBlockItems)];
}

// With checksums 10, 20, 20 and 30, key 20 gives position 1 and true, key 25 gives position 3 and
// false, and key 40 gives position 4, the end, and false.
bool TPreviewManager::FindChecksum(std::uint32_t checksum, std::size_t& position) const {
  const auto it = std::lower_bound(FSortedList.begin(), FSortedList.end(), checksum,
                                   [](const TItem* item, std::uint32_t key) { return item->Checksum < key; });
  position = static_cast<std::size_t>(it - FSortedList.begin());
  return it != FSortedList.end() && (*it)->Checksum == checksum;
}

// The item must be in the list. Where it has no neighbour on a side, the list's end pointer is
// changed instead, so removing the last item leaves both ends null.
void TPreviewManager::Unlink(TItem& item) {
  (item.Prev ? item.Prev->Next : FFirstItem) = item.Next;
  (item.Next ? item.Next->Prev : FLastItem) = item.Prev;
  item.Next = item.Prev = nullptr;
}

void TPreviewManager::LinkLast(TItem& item) {
  item.Prev = FLastItem;
  item.Next = nullptr;
  (FLastItem ? FLastItem->Next : FFirstItem) = &item;
  FLastItem = &item;
}

void TPreviewManager::LinkFirst(TItem& item) {
  item.Next = FFirstItem;
  item.Prev = nullptr;
  (FFirstItem ? FFirstItem->Prev : FLastItem) = &item;
  FFirstItem = &item;
}

// Makes the item the newest in memory and in the file. It moves the stream position to the index,
// so callers must seek afterwards before they go on with a record.
void TPreviewManager::TouchItem(TItem& item) {
  Unlink(item);
  LinkLast(item);
  item.Order = FNextOrder++;
  WriteIndexEntry(item);
}

void TPreviewManager::WriteIndexEntry(const TItem& item) {
  std::uint8_t entry[kIndexEntrySize];
  WriteUInt32(entry, item.Checksum);
  WriteUInt32(entry + 4, item.Order);
  FStream->SetPosition(IndexPosition(item.Index));
  FStream->WriteBuffer(entry, kIndexEntrySize);
}

// Takes the count from FSortedList, so a new item has to be inserted before the call.
void TPreviewManager::WriteHeader() {
  std::uint8_t header[kHeaderSize];
  std::memcpy(header, kMagic, kMagicSize);
  WriteUInt32(header + 12, static_cast<std::uint32_t>(FSortedList.size()));
  WriteUInt32(header + 16, static_cast<std::uint32_t>(FWidth));
  WriteUInt32(header + 20, static_cast<std::uint32_t>(FHeight));
  FStream->SetPosition(0);
  FStream->WriteBuffer(header, kHeaderSize);
}

// Every slot takes the space of the largest preview; a smaller one leaves the rest unused. At 100
// x 80 a record has 24008 bytes. The product is formed in 64 bits.
std::int64_t TPreviewManager::RecordSize() const {
  return static_cast<std::int64_t>(FWidth) * FHeight * kPixelBytes + kRecordHeaderSize;
}

// Skips the complete blocks before the slot, then the entries before it. With records of 24008
// bytes, slot 0 lies at 24 and slot 1024 at 24592408.
std::int64_t TPreviewManager::IndexPosition(std::int32_t slot) const {
  return static_cast<std::int64_t>(slot / kBlockItems) * (kBlockItems * RecordSize() + kIndexBlockSize) +
         static_cast<std::int64_t>(slot % kBlockItems) * kIndexEntrySize + kHeaderSize;
}

// Counts one index block more than the complete blocks, since a block's index precedes its
// records: slot 0 lies at 8216, and slot 1024 at 24600600, 8192 bytes after its index entry.
std::int64_t TPreviewManager::RecordPosition(std::int32_t slot) const {
  return static_cast<std::int64_t>(slot) * RecordSize() + static_cast<std::int64_t>(slot / kBlockItems) *
         kIndexBlockSize + kIndexBlockSize + kHeaderSize;
}

std::unique_ptr<TDirectBitmap> TPreviewManager::OpenPreview(const std::string& entryText) {
  std::lock_guard guard(FSection);
  if (!FStream) return nullptr;
  std::size_t position;
  if (!FindChecksum(KeyChecksum(entryText), position)) return nullptr;
  TItem& item = *FSortedList[position];
  std::uint8_t size[kRecordHeaderSize];
  FStream->SetPosition(RecordPosition(item.Index));
  FStream->ReadBuffer(size, kRecordHeaderSize);
  const auto w = static_cast<std::int32_t>(ReadUInt32(size));
  const auto h = static_cast<std::int32_t>(ReadUInt32(size + 4));
  // A size the cache cannot hold comes from a damaged file: no bitmap of any size is made from it.
  if (w < 0 || h < 0 || w > FWidth || h > FHeight) {
    EmptyCacheLocked();
    return nullptr;
  }
  auto bitmap = std::make_unique<TDirectBitmap>();
  bitmap->Resize(w, h);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(w) * kPixelBytes);
  std::vector<TRGBAColor> line(static_cast<std::size_t>(w));
  for (std::int32_t y = 0; y < h; ++y) {
    FStream->ReadBuffer(row.data(), static_cast<std::int64_t>(row.size()));
    for (std::size_t x = 0; x < line.size(); ++x)
      line[x] = {row[x * kPixelBytes], row[x * kPixelBytes + 1], row[x * kPixelBytes + 2], 255};
    bitmap->Import(0, y, w, line.data());
  }
  // Comes after the last row, because the rows are read one after another from the stream position
  // that this call moves.
  TouchItem(item);
  return bitmap;
}

void TPreviewManager::SavePreview(const std::string& entryText, TFractal& fractal) {
  TUpdateManager& display = fractal.UpdateManager();
  SavePreviewImage(entryText, fractal.Width(), fractal.Height(), [&display](std::int32_t y, std::uint8_t* line) {
    display.GetImageLine(y, line, TMergeBackgroundMode::mbBlocks);
  });
}

void TPreviewManager::SavePreviewImage(const std::string& entryText, std::int32_t width, std::int32_t height,
                                       const TLineSource& lines) {
  std::lock_guard guard(FSection);
  // The limit has to be above 0 here: with no slots in use and none allowed, the last branch below
  // would find no item to replace.
  if (!FStream || FMaxCount <= 0 || width < 0 || height < 0 || width > FWidth || height > FHeight) return;
  const std::uint32_t key = KeyChecksum(entryText);
  std::size_t p;
  TItem* item;
  if (FindChecksum(key, p)) {
    item = FSortedList[p];
  } else if (static_cast<std::int32_t>(FSortedList.size()) < FMaxCount) {
    // Slots are filled without gaps from 0 and not given back singly, so the number in use is also
    // the next free slot.
    const auto slot = static_cast<std::int32_t>(FSortedList.size());
    item = &Item(slot);
    *item = TItem{key, 0, slot, nullptr, nullptr};
    // Puts the item into the list at either end, because TouchItem below unlinks it first.
    LinkFirst(*item);
    FSortedList.insert(FSortedList.begin() + static_cast<std::ptrdiff_t>(p), item);
    WriteHeader();
  } else {
    item = FFirstItem;
    // The search needs the old checksum, so it is replaced only after the erase. Several items may
    // share a checksum, so the one meant is found by its address.
    const auto [from, to] = std::equal_range(
        FSortedList.begin(), FSortedList.end(), item,
        [](const TItem* a, const TItem* b) { return a->Checksum < b->Checksum; });
    const auto q = static_cast<std::size_t>(std::find(from, to, item) - FSortedList.begin());
    FSortedList.erase(FSortedList.begin() + static_cast<std::ptrdiff_t>(q));
    // The erase shifts what lies behind it. In 10, 20, 30, 40 key 35 has p = 3; with 10 evicted (q
    // = 0) it goes to 2, giving 20, 30, 35, 40. With 30 evicted (q = 2), key 15 stays at p = 1.
    FSortedList.insert(FSortedList.begin() + static_cast<std::ptrdiff_t>(q < p ? p - 1 : p), item);
    item->Checksum = key;
  }
  TouchItem(*item);
  // One buffer serves the size fields and then each row in turn, the row starting behind the 8
  // header bytes.
  std::vector<std::uint8_t> record(kRecordHeaderSize + static_cast<std::size_t>(width) * kPixelBytes);
  WriteUInt32(record.data(), static_cast<std::uint32_t>(width));
  WriteUInt32(record.data() + 4, static_cast<std::uint32_t>(height));
  FStream->SetPosition(RecordPosition(item->Index));
  FStream->WriteBuffer(record.data(), kRecordHeaderSize);
  for (std::int32_t y = 0; y < height; ++y) {
    lines(y, record.data() + kRecordHeaderSize);
    FStream->WriteBuffer(record.data() + kRecordHeaderSize, static_cast<std::int64_t>(width) * kPixelBytes);
  }
}

void TPreviewManager::EmptyCache() {
  std::lock_guard guard(FSection);
  EmptyCacheLocked();
}

// The caller holds FSection. The lists are cleared before WriteHeader, so the new header counts 0
// slots.
void TPreviewManager::EmptyCacheLocked() {
  if (!FStream) return;
  FStream->SetSize(0);
  FSortedList.clear();
  FPreviewBlocks.clear();
  FNextOrder = 0;
  FFirstItem = FLastItem = nullptr;
  WriteHeader();
}

std::int32_t TPreviewManager::Width() {
  std::lock_guard guard(FSection);
  return FWidth;
}

std::int32_t TPreviewManager::Height() {
  std::lock_guard guard(FSection);
  return FHeight;
}

bool TPreviewManager::Usable() {
  std::lock_guard guard(FSection);
  return FStream != nullptr;
}

std::int32_t TPreviewManager::Count() {
  std::lock_guard guard(FSection);
  return static_cast<std::int32_t>(FSortedList.size());
}

// ---- TMultiPreviewManager ----

TMultiPreviewManager::TMultiPreviewManager(std::string folder, TInitializationManager* startup) {
  // Manager relies on the densities rising from first to last.
  for (const std::int32_t density : kDensities)
    FPreviewManagers.push_back(std::make_unique<TPreviewManager>(density, folder, startup));
}

TMultiPreviewManager::~TMultiPreviewManager() {
  {
    // Held only while the threads are told to end. Unregistering needs the same lock, so waiting
    // under it would keep the count from falling.
    std::lock_guard guard(FThreadLock);
    for (TCommonThread* thread : FThreads) thread->Terminate();
  }
  // Waits at most 100 times 100 ms, 10 seconds in all, and stops as soon as the last thread has
  // unregistered.
  for (std::int32_t wait = 0; wait < kTerminateWaits && ThreadCount() > 0; ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(kTerminateWaitMs));
}

// For 96 this gives the cache for 96, for 120 the one for 144, and for 300 the one for 192.
TPreviewManager& TMultiPreviewManager::Manager(std::int32_t pixelsPerInch) {
  for (const auto& manager : FPreviewManagers)
    if (manager->PixelsPerInch() >= pixelsPerInch) return *manager;
  return *FPreviewManagers.back();
}

void TMultiPreviewManager::GetSize(std::int32_t& width, std::int32_t& height, std::int32_t pixelsPerInch) {
  TPreviewManager& manager = Manager(pixelsPerInch);
  width = manager.Width();
  height = manager.Height();
}

std::unique_ptr<TDirectBitmap> TMultiPreviewManager::OpenPreview(const std::string& entryText,
                                                                 std::int32_t pixelsPerInch) {
  return Manager(pixelsPerInch).OpenPreview(entryText);
}

void TMultiPreviewManager::SavePreview(const std::string& entryText, TFractal& fractal,
                                       std::int32_t pixelsPerInch) {
  Manager(pixelsPerInch).SavePreview(entryText, fractal);
}

void TMultiPreviewManager::EmptyCache() {
  for (const auto& manager : FPreviewManagers) manager->EmptyCache();
}

void TMultiPreviewManager::RegisterThread(TCommonThread* thread) {
  std::lock_guard guard(FThreadLock);
  FThreads.push_back(thread);
}

void TMultiPreviewManager::UnregisterThread(TCommonThread* thread) {
  std::lock_guard guard(FThreadLock);
  const auto it = std::find(FThreads.begin(), FThreads.end(), thread);
  if (it != FThreads.end()) FThreads.erase(it);
}

std::int32_t TMultiPreviewManager::ThreadCount() {
  std::lock_guard guard(FThreadLock);
  return static_cast<std::int32_t>(FThreads.size());
}

// Throws before InitializePreviewManager and after FreePreviewManager, instead of making the
// caches on demand.
TMultiPreviewManager& PreviewManager() {
  if (!gPreviewManager) throw std::logic_error("The preview caches are not made yet");
  return *gPreviewManager;
}

void InitializePreviewManager() {
  if (!gPreviewManager)
    gPreviewManager = std::make_unique<TMultiPreviewManager>(std::string(), &InitializationManager());
}

// The global pointer is already null while the destructor waits for the threads, so a thread
// reaches its manager through a pointer of its own.
void FreePreviewManager() { gPreviewManager.reset(); }

void EmptyPreviewCache() { PreviewManager().EmptyCache(); }

}  // namespace zt
