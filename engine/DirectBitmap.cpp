#include "engine/DirectBitmap.h"

#include <algorithm>
#include <cstring>

namespace zt {

void TDirectBitmap::Resize(std::int32_t width, std::int32_t height) {
  if (width == Width() && height == Height()) return;
  if (width <= 0 || height <= 0) {
    SetSize(std::max(width, 0), std::max(height, 0));
    return;
  }
  try {
    SetSize(width, height);
  } catch (...) {
    SetSize(0, 0);
    throw;
  }
}

std::uint8_t* TDirectBitmap::Data() {
  return HasPixels() ? reinterpret_cast<std::uint8_t*>(ScanLine(0)) : nullptr;
}

void TDirectBitmap::CopyFrom(const TDirectBitmap& source) {
  Resize(source.Width(), source.Height());
  if (!HasPixels()) return;
  std::memcpy(ScanLine(0), source.ScanLine(0), static_cast<std::size_t>(ByteWidth()) * Height());
  Changed();
}

void TDirectBitmap::Import(std::int32_t x, std::int32_t y, std::int32_t count, const TRGBAColor* line) {
  if (!HasPixels()) return;
  std::memcpy(ScanLine(y) + x, line, static_cast<std::size_t>(count) * sizeof(TRGBAColor));
  Changed();
}

void TDirectBitmap::ImportLowRes(std::int32_t x, std::int32_t y, std::int32_t count, const TRGBAColor* line) {
  if (!HasPixels()) return;
  TRGBAColor* first = ScanLine(y) + x;
  TRGBAColor* second = y + 1 < Height() ? ScanLine(y + 1) + x : first;
  for (std::int32_t i = 0; i < count; ++i) first[2 * i] = first[2 * i + 1] = second[2 * i] = second[2 * i + 1] = line[i];
  Changed();
}

}  // namespace zt
