#include "document/fuzz/PreviewCacheFuzzTarget.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "document/PreviewCache.h"
#include "foundation/ConfigManager.h"
#include "foundation/Stream.h"

namespace zt {
namespace {

constexpr std::int32_t kWidth = 4;
constexpr std::int32_t kHeight = 3;
constexpr std::int32_t kCacheSize = 4;
// The keys of the seeds' previews and one more.
constexpr const char* kKeys[] = {"a", "b", "c", "d", "e"};

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

const std::string& Folder() {
  static const std::string folder = [] {
    const auto path = std::filesystem::temp_directory_path() / ("zt_cache_fuzz_" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    return path.string() + "/";
  }();
  return folder;
}

std::uint8_t Pixel(std::int32_t x, std::int32_t y, std::int32_t channel) {
  return static_cast<std::uint8_t>(x * 50 + y * 20 + channel * 7);
}

}  // namespace

int FuzzPreviewCache(const std::uint8_t* data, std::size_t size) {
  TBrowserConfiguration& browser = ConfigManager()->Browser();
  const std::int32_t savedWidth = browser.PreviewWidth(), savedHeight = browser.PreviewHeight();
  const std::int32_t savedSize = browser.PreviewCacheSize();
  browser.SetPreviewWidth(kWidth);
  browser.SetPreviewHeight(kHeight);
  browser.SetPreviewCacheSize(kCacheSize);
  {
    TPreviewManager cache(96, Folder(), nullptr);
    {
      std::ofstream file(cache.FileName(), std::ios::binary | std::ios::trunc);
      file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    cache.Initialize();
    Check(cache.Usable() && cache.Count() <= kCacheSize);
    for (const char* key : kKeys) {
      try {
        const std::unique_ptr<TDirectBitmap> bitmap = cache.OpenPreview(key);
        Check(!bitmap || (bitmap->Width() <= kWidth && bitmap->Height() <= kHeight));
      } catch (const EReadError&) {
        // a record cut short
      }
    }
    cache.SavePreviewImage("saved", kWidth, kHeight, [](std::int32_t y, std::uint8_t* line) {
      for (std::int32_t x = 0; x < kWidth; ++x)
        for (std::int32_t c = 0; c < 3; ++c) line[x * 3 + c] = Pixel(x, y, c);
    });
    const std::unique_ptr<TDirectBitmap> saved = cache.OpenPreview("saved");
    Check(saved && saved->Width() == kWidth && saved->Height() == kHeight);
    for (std::int32_t y = 0; y < kHeight; ++y)
      for (std::int32_t x = 0; x < kWidth; ++x) {
        const TRGBAColor pixel = saved->GetPixel(x, y);
        Check(pixel.B == Pixel(x, y, 0) && pixel.G == Pixel(x, y, 1) && pixel.R == Pixel(x, y, 2) && pixel.A == 255);
      }
  }
  browser.SetPreviewWidth(savedWidth);
  browser.SetPreviewHeight(savedHeight);
  browser.SetPreviewCacheSize(savedSize);
  return 0;
}

}  // namespace zt
