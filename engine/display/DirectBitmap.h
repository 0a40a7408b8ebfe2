#pragma once
// TDirectBitmap: the 32-bit picture of a fractal window (and of the tool windows' selection preview) whose pixel
// rows the display update thread writes directly: B, G, R, A per pixel, rows top to bottom without padding, pixel
// (X, Y) at Data() + Y x ByteWidth() + X x 4. The window draws it through the backing bitmap's canvas.
//
// Owned by its document. Not locked: the update thread writes whole rows while the user-interface thread may
// paint, and the window repaints only what it is told has been written; resizing happens while the update thread
// is suspended. Writes count changes (atomically), so that a copy on the graphics card knows when it is stale.

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "foundation/images/BackingBitmap.h"

namespace zt {

// A bitmap resource that is missing or not a 24-bit bottom-up bitmap.
class EDIBError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TDirectBitmap : public TBackingBitmap {
 public:
  TDirectBitmap() = default;
  TDirectBitmap(const TDirectBitmap&) = delete;
  TDirectBitmap& operator=(const TDirectBitmap&) = delete;

  // Nothing when the size is unchanged; otherwise new pixels (cleared). With a dimension of 0 or below there are
  // no pixels; a size beyond the image limit raises EImageError and leaves none.
  void Resize(std::int32_t width, std::int32_t height);
  void SetWidth(std::int32_t value) { Resize(value, Height()); }
  void SetHeight(std::int32_t value) { Resize(Width(), value); }
  std::int32_t ByteWidth() const { return Width() * 4; }
  // The top row's first byte; nullptr without pixels.
  std::uint8_t* Data();

  // Source's size and pixels.
  void CopyFrom(const TDirectBitmap& source);
  // Count pixels of Line into row Y from column X (unchecked: callers stay inside the bitmap).
  void Import(std::int32_t x, std::int32_t y, std::int32_t count, const TRGBAColor* line);
  // Each of Count pixels into a 2 x 2 block from column X of rows Y and Y + 1 (only row Y when it is the last):
  // the half-resolution pass of the display.
  void ImportLowRes(std::int32_t x, std::int32_t y, std::int32_t count, const TRGBAColor* line);
  TRGBAColor GetPixel(std::int32_t x, std::int32_t y) const { return ScanLine(y)[x]; }

  // Takes the size and pixels of the engine's bitmap resource Name (EngineResources.h): a 40-byte bitmap header
  // and 24-bit rows, bottom row first, each padded to 4 bytes; the pixels become opaque. Raises EDIBError "Could not
  // load bitmap resource 'Name'" when there is none, "Invalid bitmap resource 'Name'" for another kind or too few
  // bytes.
  void LoadFromResourceName(std::string_view name);

  // Copies rectangle R of the bitmap pixel for pixel to (X + R.Left, Y + R.Top) of Canvas; the whole bitmap when R
  // is left out, at (0, 0) when X and Y are too. (Draw with a rectangle alone is the base's: the whole bitmap
  // stretched onto it.)
  using TBackingBitmap::Draw;
  void Draw(IBitmapCanvas& canvas, const TRect& r, std::int32_t x, std::int32_t y) const;
  void Draw(IBitmapCanvas& canvas, std::int32_t x, std::int32_t y) const;
  void Draw(IBitmapCanvas& canvas) const { Draw(canvas, 0, 0); }
  // Copies rectangle Source of the bitmap onto Dest of Canvas, stretched by the nearest pixel.
  void StretchDraw(IBitmapCanvas& canvas, const TRect& dest, const TRect& source) const;

  // Grows with every write.
  std::uint32_t ChangeCount() const { return FChangeCount.load(std::memory_order_relaxed); }

 private:
  bool HasPixels() const { return Width() > 0 && Height() > 0; }
  void Changed() { FChangeCount.fetch_add(1, std::memory_order_relaxed); }

  std::atomic<std::uint32_t> FChangeCount{0};
};

}  // namespace zt
