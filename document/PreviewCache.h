#pragma once
// The browser's preview cache: finished previews of parameter sets and formula entries kept on disk, one cache
// file per pixel density ("Browser Preview Cache 96.dat", "...144.dat", "...192.dat" in the system folder), each
// holding up to the configured number of previews of one maximum size, found by the CRC-32 of the text that
// describes the preview and replaced least recently used first.
//
// File layout (little-endian): the magic "ZTPRVCACHE/2", the number of slots in use N, the maximum width W and
// height H; then per block of 1024 slots an index block (1024 entries of checksum and use order) followed by
// 1024 image records of W x H x 3 + 8 bytes each (width, height, then the rows from the top as blue, green and red
// bytes).
//
// A manager keeps its file open from the start-up job that opens it to its end and holds an exclusive file lock
// on it meanwhile: a second process (a calculation server runs the start-up jobs too) finds the cache unusable
// and calculates its previews without it. An unusable cache does nothing.
//
// Threads: the preview threads of every browser window call OpenPreview and SavePreview; the user-interface
// thread empties the cache and applies changed settings. One lock per manager guards everything.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/display/DirectBitmap.h"
#include "foundation/Object.h"
#include "platform/FileLock.h"

namespace zt {

class TCommonThread;
class TFileStream;
class TFractal;
class TInitializationManager;

class TPreviewManager : public TObject {
 public:
  static constexpr char kMagic[] = "ZTPRVCACHE/2";
  static constexpr std::int32_t kMagicSize = 12;
  static constexpr std::int32_t kHeaderSize = 24;
  static constexpr std::int32_t kBlockItems = 1024;
  static constexpr std::int32_t kIndexEntrySize = 8;
  static constexpr std::int32_t kIndexBlockSize = kBlockItems * kIndexEntrySize;

  // Writes one row of 3-byte pixels (blue, green, red) of a picture into Line.
  using TLineSource = std::function<void(std::int32_t y, std::uint8_t* line)>;

  // Folder: where the cache file lies; empty: the configured system folder. Startup: the list of deferred
  // start-up jobs that opens the file (nothing touches it before); none for a cache opened by Initialize.
  TPreviewManager(std::int32_t pixelsPerInch, std::string folder, TInitializationManager* startup);
  ~TPreviewManager() override;
  TPreviewManager(const TPreviewManager&) = delete;
  TPreviewManager& operator=(const TPreviewManager&) = delete;

  // The start-up job: takes the sizes from the browser settings, follows their changes and opens the file.
  void Initialize();

  // The cached preview of the key text as a new opaque bitmap, or nullptr. A record whose size lies outside the
  // cache's empties the cache; a record cut short raises the stream's read error.
  std::unique_ptr<TDirectBitmap> OpenPreview(const std::string& entryText);
  // Stores the fractal's displayed picture (transparent parts over the checkerboard) under the key text.
  void SavePreview(const std::string& entryText, TFractal& fractal);
  // Stores a picture of Width x Height whose rows Lines gives. Nothing when it is larger than the cache's size.
  void SavePreviewImage(const std::string& entryText, std::int32_t width, std::int32_t height,
                        const TLineSource& lines);
  void EmptyCache();

  std::int32_t Width();
  std::int32_t Height();
  std::int32_t PixelsPerInch() const { return FPixelsPerInch; }
  // Whether the file is open and locked.
  bool Usable();
  // Slots in use.
  std::int32_t Count();
  std::string FileName() const;

  // The key of a text: the CRC-32 of its UTF-16LE form.
  static std::uint32_t KeyChecksum(const std::string& entryText);

 private:
  struct TItem {
    std::uint32_t Checksum = 0;
    std::uint32_t Order = 0;
    std::int32_t Index = 0;
    TItem* Next = nullptr;
    TItem* Prev = nullptr;
  };
  using TBlock = std::array<TItem, kBlockItems>;

  void ConfigurationChanged(TObject* sender);
  void ReadSettings(std::int32_t& width, std::int32_t& height);
  void OpenCacheFile();
  void ReadCacheFile();
  void EmptyCacheLocked();
  TItem& Item(std::int32_t index);
  // The position of the key's leftmost occurrence in the sorted list, or where it would go.
  bool FindChecksum(std::uint32_t checksum, std::size_t& position) const;
  void TouchItem(TItem& item);
  void Unlink(TItem& item);
  void LinkLast(TItem& item);
  void LinkFirst(TItem& item);
  void WriteHeader();
  void WriteIndexEntry(const TItem& item);
  std::int64_t RecordSize() const;
  std::int64_t IndexPosition(std::int32_t slot) const;
  std::int64_t RecordPosition(std::int32_t slot) const;

  std::recursive_mutex FSection;
  std::string FFolder;
  TItem* FFirstItem = nullptr;  // least recently used
  TItem* FLastItem = nullptr;   // most recently used
  std::int32_t FWidth = 0;
  std::int32_t FHeight = 0;
  std::int32_t FMaxCount = 0;
  std::uint32_t FNextOrder = 0;
  std::int32_t FPixelsPerInch;
  std::vector<std::unique_ptr<TBlock>> FPreviewBlocks;
  std::vector<TItem*> FSortedList;  // by checksum, unsigned
  std::unique_ptr<TFileStream> FStream;
  platform::TFileLock FLock;
  bool FSubscribed = false;
};

// The program's preview caches for 96, 144 and 192 pixels per inch, and the list of running preview threads,
// which it ends when it goes.
class TMultiPreviewManager : public TObject {
 public:
  static constexpr std::int32_t kDensities[] = {96, 144, 192};
  // At the end the registered threads get this many waits of kTerminateWait to go.
  static constexpr std::int32_t kTerminateWaits = 100;
  static constexpr std::int32_t kTerminateWaitMs = 100;

  explicit TMultiPreviewManager(std::string folder = {}, TInitializationManager* startup = nullptr);
  // Tells every registered thread to end, waits for them within the limit, then frees the caches.
  ~TMultiPreviewManager() override;

  // The cache of the first density at least PixelsPerInch, else the densest.
  TPreviewManager& Manager(std::int32_t pixelsPerInch);
  void GetSize(std::int32_t& width, std::int32_t& height, std::int32_t pixelsPerInch);
  std::unique_ptr<TDirectBitmap> OpenPreview(const std::string& entryText, std::int32_t pixelsPerInch);
  void SavePreview(const std::string& entryText, TFractal& fractal, std::int32_t pixelsPerInch);
  void EmptyCache();

  // Preview threads register in their constructor and unregister in their destructor.
  void RegisterThread(TCommonThread* thread);
  void UnregisterThread(TCommonThread* thread);
  std::int32_t ThreadCount();

 private:
  std::vector<std::unique_ptr<TPreviewManager>> FPreviewManagers;
  std::mutex FThreadLock;
  std::vector<TCommonThread*> FThreads;
};

// The process's caches; InitializePreviewManager makes them (their start-up jobs open the files) and
// FreePreviewManager ends the preview threads and frees them.
TMultiPreviewManager& PreviewManager();
void InitializePreviewManager();
void FreePreviewManager();
// Empties every cache (the preferences).
void EmptyPreviewCache();

}  // namespace zt
