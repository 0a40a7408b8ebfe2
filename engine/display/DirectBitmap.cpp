/*
 * Sizes, fills and draws a 32-bit bitmap whose rows lie one after another in memory. Rows come in
 * through Import, ImportLowRes, CopyFrom or a bitmap resource, and each such write advances the
 * change count. The drawing overloads all end in StretchDraw, which hands the work to the canvas.
 */
#include "engine/display/DirectBitmap.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/opengl/EngineResources.h"
#include "engine/display/LineConversions.h"
#include "foundation/ScopeExit.h"

namespace zt {

void TDirectBitmap::Resize(std::int32_t width, std::int32_t height) {
  if (width == Width() && height == Height()) return;
  if (width <= 0 || height <= 0) {
    SetSize(std::max(width, 0), std::max(height, 0));
    return;
  }
  // If SetSize throws, the guard leaves the bitmap empty; Release cancels it once the new size
  // stands.
  TScopeExit empty([&] { SetSize(0, 0); });
  SetSize(width, height);
  empty.Release();
}

std::uint8_t* TDirectBitmap::Data() {
  return HasPixels() ? reinterpret_cast<std::uint8_t*>(ScanLine(0)) : nullptr;
}

void TDirectBitmap::CopyFrom(const TDirectBitmap& source) {
  Resize(source.Width(), source.Height());
  if (!HasPixels()) return;
  // One copy covers all rows because they have no padding and Resize has just made both sizes
  // equal.
  std::memcpy(ScanLine(0), source.ScanLine(0), static_cast<std::size_t>(ByteWidth()) * Height());
  Changed();
}

void TDirectBitmap::Import(std::int32_t x, std::int32_t y, std::int32_t count, const TRGBAColor* line) {
  if (!HasPixels()) return;
  std::memcpy(ScanLine(y) + x, line, static_cast<std::size_t>(count) * sizeof(TRGBAColor));
  Changed();
}

// The caller keeps X + 2 * Count within the width, as each source pixel fills two columns.
void TDirectBitmap::ImportLowRes(std::int32_t x, std::int32_t y, std::int32_t count, const TRGBAColor* line) {
  if (!HasPixels()) return;
  TRGBAColor* first = ScanLine(y) + x;
  // On the last row the second pointer falls back to the first, so the block is written twice in
  // place instead of past the end: with height 5, row 4 has no row 5 below it.
  TRGBAColor* second = y + 1 < Height() ? ScanLine(y + 1) + x : first;
  for (std::int32_t i = 0; i < count; ++i) first[2 * i] = first[2 * i + 1] = second[2 * i] = second[2 * i + 1] = line[i];
  Changed();
}

namespace {

constexpr std::size_t kBitmapHeaderSize = 40;

// Built byte by byte, so the resource data needs no alignment; the unsigned shifts keep the top
// byte from overflowing a signed value.
std::int32_t ReadInt32(const std::uint8_t* p) {
  return static_cast<std::int32_t>(std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                                   std::uint32_t{p[3]} << 24);
}

std::uint16_t ReadUInt16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

}  // namespace

// All checks come before the first Resize, so a missing or invalid resource leaves the old picture
// in place.
void TDirectBitmap::LoadFromResourceName(std::string_view name) {
  const std::optional<TResourceBytes> resource = FindEngineResource(name);
  if (!resource) throw EDIBError("Could not load bitmap resource '" + std::string(name) + "'");
  const TResourceBytes bytes = *resource;
  const auto invalid = [name] { return EDIBError("Invalid bitmap resource '" + std::string(name) + "'"); };
  if (bytes.size() < kBitmapHeaderSize) throw invalid();
  const std::int32_t width = ReadInt32(bytes.data() + 4), height = ReadInt32(bytes.data() + 8);
  if (ReadInt32(bytes.data()) < static_cast<std::int32_t>(kBitmapHeaderSize) || height <= 0 || width <= 0 ||
      ReadUInt16(bytes.data() + 12) != 1 || ReadUInt16(bytes.data() + 14) != 24)
    throw invalid();
  // Rounds the row up to a multiple of 4 bytes: width 5 takes 15 bytes of pixels and 16 with
  // padding.
  const std::size_t rowBytes = (3 * static_cast<std::size_t>(width) + 3) / 4 * 4;
  // Dividing avoids a product of row size and height that could overflow. For 5 x 3 pixels, 47
  // bytes hold 47 / 16 = 2 rows and are refused; surplus bytes are accepted.
  if ((bytes.size() - kBitmapHeaderSize) / rowBytes < static_cast<std::size_t>(height)) throw invalid();
  // Resize does nothing for an unchanged size, so going through 0 x 0 makes the next call always
  // start with new pixels.
  Resize(0, 0);
  Resize(width, height);
  std::vector<TRGBAColor> line(static_cast<std::size_t>(width));
  for (std::int32_t r = 0; r < height; ++r) {
    const std::uint8_t* row = bytes.data() + kBitmapHeaderSize + rowBytes * static_cast<std::size_t>(r);
    Line24BitToColor(reinterpret_cast<const TRGBColor*>(row), line.data(), width);
    // Turns the bottom-up rows over: with height 3, rows 0, 1, 2 go to 2, 1, 0.
    Import(0, height - 1 - r, width, line.data());
  }
}

void TDirectBitmap::Draw(IBitmapCanvas& canvas, const TRect& r, std::int32_t x, std::int32_t y) const {
  // The target has the size of R, so nothing is scaled.
  StretchDraw(canvas, {x + r.Left, y + r.Top, x + r.Right, y + r.Bottom}, r);
}

void TDirectBitmap::Draw(IBitmapCanvas& canvas, std::int32_t x, std::int32_t y) const {
  Draw(canvas, {0, 0, Width(), Height()}, x, y);
}

void TDirectBitmap::StretchDraw(IBitmapCanvas& canvas, const TRect& dest, const TRect& source) const {
  if (HasPixels()) canvas.StretchDraw(*this, dest, source, TStretchMode::smPlain);
}

}  // namespace zt
