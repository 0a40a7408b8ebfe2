/*
 * Shrinks the browser's preview settings to a tiny cache, plants the input as its cache file and
 * opens it. Five keys are looked up in whatever the file held, then a known preview is saved into
 * the same cache and compared pixel by pixel. The settings change before the cache is made and are
 * put back after its scope has closed.
 */
#include "document/fuzz/PreviewCacheFuzzTarget.h"

#include <filesystem>
#include <fstream>
#include <string>

#include "document/PreviewCache.h"
#include "foundation/settings/ConfigManager.h"
#include "foundation/streams/Stream.h"
#include "foundation/fuzz/FuzzCheck.h"
#include "foundation/fuzz/FuzzScratchFolder.h"

namespace zt {
namespace {

constexpr std::int32_t kCacheWidth = 4;
constexpr std::int32_t kCacheHeight = 3;
constexpr std::int32_t kCacheSize = 4;
// The keys of the seeds' previews and one more.
constexpr const char* kKeys[] = {"a", "b", "c", "d", "e"};

const std::string& CacheFolder() {
  static const TFuzzScratchFolder scratch("zt_cache_fuzz");
  static const std::string folder = scratch.Path().string() + "/";
  return folder;
}

// The largest value is 3 * 50 + 2 * 20 + 2 * 7 = 204, so nothing wraps in a byte. All 36 values of
// the 4 x 3 image differ, so a shifted row or swapped channel shows up.
std::uint8_t CachePixel(std::int32_t x, std::int32_t y, std::int32_t channel) {
  return static_cast<std::uint8_t>(x * 50 + y * 20 + channel * 7);
}

}  // namespace

int FuzzPreviewCache(const std::uint8_t* data, std::size_t size) {
  TBrowserConfiguration& browser = ConfigManager()->Browser();
  const std::int32_t savedWidth = browser.PreviewWidth(), savedHeight = browser.PreviewHeight();
  const std::int32_t savedSize = browser.PreviewCacheSize();
  browser.SetPreviewWidth(kCacheWidth);
  browser.SetPreviewHeight(kCacheHeight);
  browser.SetPreviewCacheSize(kCacheSize);
  {
    TPreviewManager cache(96, CacheFolder(), nullptr);
    {
      // The cache names its own file, so it must exist before the input is written. The inner
      // scope closes the stream, which puts all bytes in the file before Initialize reads it.
      std::ofstream file(cache.FileName(), std::ios::binary | std::ios::trunc);
      file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    cache.Initialize();
    FuzzCheck(cache.Usable() && cache.Count() <= kCacheSize);
    for (const char* key : kKeys) {
      // The try stands inside the loop so that one record cut short does not keep the remaining
      // keys from being looked up.
      try {
        const std::unique_ptr<TDirectBitmap> bitmap = cache.OpenPreview(key);
        FuzzCheck(!bitmap || (bitmap->Width() <= kCacheWidth && bitmap->Height() <= kCacheHeight));
      } catch (const EReadError&) {
        // a record cut short
      }
    }
    // The line takes three bytes a pixel; channels 0, 1 and 2 come back below as B, G and R, with
    // alpha 255.
    cache.SavePreviewImage("saved", kCacheWidth, kCacheHeight, [](std::int32_t y, std::uint8_t* line) {
      for (std::int32_t x = 0; x < kCacheWidth; ++x)
        for (std::int32_t c = 0; c < 3; ++c) line[x * 3 + c] = CachePixel(x, y, c);
    });
    const std::unique_ptr<TDirectBitmap> saved = cache.OpenPreview("saved");
    FuzzCheck(saved && saved->Width() == kCacheWidth && saved->Height() == kCacheHeight);
    for (std::int32_t y = 0; y < kCacheHeight; ++y)
      for (std::int32_t x = 0; x < kCacheWidth; ++x) {
        const TRGBAColor pixel = saved->GetPixel(x, y);
        FuzzCheck(pixel.B == CachePixel(x, y, 0) && pixel.G == CachePixel(x, y, 1) && pixel.R == CachePixel(x, y, 2) && pixel.A == 255);
      }
  }
  browser.SetPreviewWidth(savedWidth);
  browser.SetPreviewHeight(savedHeight);
  browser.SetPreviewCacheSize(savedSize);
  return 0;
}

}  // namespace zt
