// The display bitmap's pixels: resizing, copying, importing full and half-resolution lines, the change count,
// drawing.

#include "engine/display/DirectBitmap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zt {
namespace {

// Writes short lines of distinct greys into small bitmaps and reads them back by pixel or raw
// memory. The greys are opaque, so even a black one differs from the value 0 expected of pixels
// never written. The change count shows whether a call touched the bitmap, and drawing is checked
// through a canvas that turns each request into text instead of painting.
TRGBAColor Gray(int v) { return GrayToRGBA(static_cast<std::uint8_t>(v), 255); }

TEST(DirectBitmap, ResizeKeepsPixelsOnlyAtTheSameSize) {
  TDirectBitmap bitmap;
  EXPECT_EQ(bitmap.Data(), nullptr);
  bitmap.Resize(3, 2);
  ASSERT_NE(bitmap.Data(), nullptr);
  EXPECT_EQ(bitmap.ByteWidth(), 12);
  const TRGBAColor line[3] = {Gray(1), Gray(2), Gray(3)};
  // The line goes to row 1, so the raw read below must skip 12 bytes of row 0 and then two pixels.
  bitmap.Import(0, 1, 3, line);
  // Rows lie top down without padding.
  EXPECT_EQ(reinterpret_cast<TRGBAColor*>(bitmap.Data() + bitmap.ByteWidth())[2].Value(), Gray(3).Value());
  bitmap.Resize(3, 2);
  EXPECT_EQ(bitmap.GetPixel(1, 1).Value(), Gray(2).Value());
  // A changed width drops the old contents even though the height stays: (1, 1) held Gray(2) and
  // now reads 0.
  bitmap.SetWidth(4);
  EXPECT_EQ(bitmap.Width(), 4);
  EXPECT_EQ(bitmap.Height(), 2);
  EXPECT_EQ(bitmap.GetPixel(1, 1).Value(), 0u);

  // Without pixels writes are ignored.
  bitmap.Resize(0, 100);
  EXPECT_EQ(bitmap.Data(), nullptr);
  EXPECT_EQ(bitmap.Height(), 100);
  // Taken after the resize, so that only the two imports could move it.
  const std::uint32_t changes = bitmap.ChangeCount();
  bitmap.Import(0, 0, 3, line);
  bitmap.ImportLowRes(0, 0, 1, line);
  EXPECT_EQ(bitmap.ChangeCount(), changes);
  // A size beyond the image limit is refused and leaves no pixels.
  EXPECT_THROW(bitmap.Resize(1 << 20, 1 << 20), EImageError);
  EXPECT_EQ(bitmap.Data(), nullptr);
}

TEST(DirectBitmap, ImportLowResFillsBlocksAndStaysInTheLastRow) {
  TDirectBitmap bitmap;
  bitmap.Resize(5, 3);
  const TRGBAColor line[2] = {Gray(10), Gray(20)};
  // Source pixel i fills columns 1 + 2i and 2 + 2i of rows 0 and 1: the first covers columns 1 and
  // 2, the second 3 and 4, ending exactly at the right edge.
  bitmap.ImportLowRes(1, 0, 2, line);
  for (int y : {0, 1}) {
    EXPECT_EQ(bitmap.GetPixel(0, y).Value(), 0u);
    for (int x : {1, 2}) EXPECT_EQ(bitmap.GetPixel(x, y).Value(), Gray(10).Value());
    for (int x : {3, 4}) EXPECT_EQ(bitmap.GetPixel(x, y).Value(), Gray(20).Value());
  }
  EXPECT_EQ(bitmap.GetPixel(1, 2).Value(), 0u);
  // The last row takes both halves of each block itself.
  const std::uint32_t changes = bitmap.ChangeCount();
  // Row 2 is the last of three, so the blocks have no row below; the call still counts as one
  // change, and row 1 must stay untouched.
  bitmap.ImportLowRes(0, 2, 2, line);
  EXPECT_EQ(bitmap.ChangeCount(), changes + 1);
  const std::uint32_t expected[] = {Gray(10).Value(), Gray(10).Value(), Gray(20).Value(), Gray(20).Value(), 0u};
  for (int x = 0; x < 5; ++x) EXPECT_EQ(bitmap.GetPixel(x, 2).Value(), expected[x]) << x;
  EXPECT_EQ(bitmap.GetPixel(0, 1).Value(), 0u);
}

TEST(DirectBitmap, CopyFromTakesSizeAndPixels) {
  TDirectBitmap source, copy;
  source.Resize(2, 2);
  const TRGBAColor line[2] = {Gray(7), Gray(8)};
  source.Import(0, 1, 2, line);
  copy.CopyFrom(source);
  EXPECT_EQ(copy.Width(), 2);
  EXPECT_EQ(copy.Height(), 2);
  EXPECT_EQ(copy.GetPixel(1, 1).Value(), Gray(8).Value());
  // Taking over both size and pixels counts as a single change.
  EXPECT_EQ(copy.ChangeCount(), 1u);
  TDirectBitmap empty;
  copy.CopyFrom(empty);
  EXPECT_EQ(copy.Data(), nullptr);
}


// Records the drawings a bitmap asks of a canvas.
class TRecordingCanvas : public IBitmapCanvas {
 public:
  // The two overloads leave different texts, so the expected list also proves which one was called
  // and that no smoothing was requested.
  void StretchDraw(const TBackingBitmap&, const TRect& dest, TStretchMode mode) override {
    Calls.push_back(Text(dest) + " whole" + (mode == TStretchMode::smPlain ? "" : " smooth"));
  }
  void StretchDraw(const TBackingBitmap&, const TRect& dest, const TRect& source, TStretchMode mode) override {
    Calls.push_back(Text(dest) + " from " + Text(source) + (mode == TStretchMode::smPlain ? "" : " smooth"));
  }
  static std::string Text(const TRect& r) {
    return std::to_string(r.Left) + "," + std::to_string(r.Top) + "," + std::to_string(r.Right) + "," +
           std::to_string(r.Bottom);
  }
  std::vector<std::string> Calls;
};

TEST(DirectBitmap, DrawsPartsPixelForPixelAndStretchesByTheNearestPixel) {
  TDirectBitmap bitmap;
  bitmap.Resize(8, 6);
  TRecordingCanvas canvas;
  // The offset moves the part's own coordinates instead of placing its corner: left 1 + 10 = 11,
  // top 2 + 20 = 22, and the size stays 3 x 3.
  bitmap.Draw(canvas, {1, 2, 4, 5}, 10, 20);
  bitmap.Draw(canvas, 3, 4);
  bitmap.Draw(canvas);
  // The destination comes before the source; doubling 8 x 6 to 16 x 12 still asks for the plain
  // mode.
  bitmap.StretchDraw(canvas, {0, 0, 16, 12}, {0, 0, 8, 6});
  EXPECT_EQ(canvas.Calls, (std::vector<std::string>{"11,22,14,25 from 1,2,4,5", "3,4,11,10 from 0,0,8,6",
                                                     "0,0,8,6 from 0,0,8,6", "0,0,16,12 from 0,0,8,6"}));
  // Without pixels nothing is drawn.
  bitmap.Resize(0, 6);
  bitmap.Draw(canvas);
  EXPECT_EQ(canvas.Calls.size(), 4u);
}

}  // namespace
}  // namespace zt
