/*
 * Checks how TPreviewBitmap shrinks or enlarges a source picture, and how backing bitmaps are
 * sized and drawn. TTestPreview supplies the source pixels from memory; a test sets the preview
 * size, calls UpdatePreview and then reads the scan lines. Expected colours come from the source
 * itself, from the averaging functions by way of Average, or from hand-worked numbers.
 * TRecordingCanvas stands in for a real canvas and notes what Draw passes to it.
 */
#include "foundation/images/PreviewBitmap.h"

#include "foundation/images/HalftoneJPEGImage.h"
#include "foundation/images/JPEGWriter.h"

#include <gtest/gtest.h>

#include <vector>

namespace zt {
namespace {

TRGBAColor RGBA(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  TRGBAColor c;
  c.R = r;
  c.G = g;
  c.B = b;
  c.A = a;
  return c;
}

// Alpha is compared too, so a preview pixel with the right colour that is not opaque still fails.
bool Same(const TRGBAColor& a, const TRGBAColor& b) {
  return a.R == b.R && a.G == b.G && a.B == b.B && a.A == b.A;
}

// A preview of a picture held in memory; counts how often the source is asked for its size.
class TTestPreview : public TPreviewBitmap {
 public:
  TTestPreview(std::int32_t width, std::int32_t height, std::vector<TRGBAColor> pixels)
      : FWidth(width), FHeight(height), FPixels(std::move(pixels)) {}
  // Staying at 0 after UpdatePreview shows that the update ended before it turned to the source.
  int SizeRequests = 0;

 protected:
  TRGBAColor GetSourcePixel(std::int32_t x, std::int32_t y) override {
    // Samples outside the source must be dropped by the base class before it asks for a pixel; a
    // request beyond the edge fails the test.
    EXPECT_TRUE(x >= 0 && x < FWidth && y >= 0 && y < FHeight) << x << "," << y;
    return FPixels[static_cast<std::size_t>(y) * FWidth + x];
  }
  void GetSourceSize(std::int32_t& width, std::int32_t& height) override {
    ++SizeRequests;
    width = FWidth;
    height = FHeight;
  }

 private:
  std::int32_t FWidth, FHeight;
  std::vector<TRGBAColor> FPixels;
};

// Distinct opaque colours, so that every sample counts.
std::vector<TRGBAColor> Distinct(int width, int height) {
  std::vector<TRGBAColor> pixels;
  // Values wrap at 256, yet the columns stay distinct at the sizes used: for x = 6 red is 303 -
  // 256 = 47, unlike 3, 53, 103, 153, 203 and 253.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pixels.push_back(RGBA(static_cast<std::uint8_t>(x * 50 + 3), static_cast<std::uint8_t>(y * 60 + 7),
                            static_cast<std::uint8_t>((x * 31 + y * 17) % 256), 255));
  return pixels;
}

// At equal size the step is 1/3, so pixel 3 samples 2.67, 3 and 3.33, which all round to 3.
// Averaging equal samples must give back the exact colour.
TEST(PreviewBitmap, SourceOfThePreviewSizeGivesItsPixels) {
  const std::vector<TRGBAColor> pixels = Distinct(7, 5);
  TTestPreview preview(7, 5, pixels);
  preview.SetSize(7, 5);
  preview.UpdatePreview();
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) EXPECT_TRUE(Same(preview.ScanLine(y)[x], pixels[y * 7 + x])) << x << "," << y;
}

// An index listed twice counts twice, so {2, 2, 3} gives column 2 double weight. Samples outside
// the source are left out of the lists and do not darken or thin the result.
TRGBAColor Average(const std::vector<TRGBAColor>& source, int width, const std::vector<int>& columns,
                   const std::vector<int>& rows) {
  TRGBAAverage sum;
  InitRGBAAverage(sum, TColorBlendMode::cbTransparent);
  for (int y : rows)
    for (int x : columns) AddRGBAAverageSample(sum, source[y * width + x], 255);
  return GetRGBAAverage(sum);
}

TEST(PreviewBitmap, AveragesThreeByThreeSamplesInLinearLight) {
  // 5 source pixels onto 2: the step is 5/6, so preview pixel 0 samples -0.83 (outside), 0 and 0.83 -> 0, 1;
  // pixel 1 samples 1.67, 2.5 and 3.33 -> 2, 2, 3 (2.5 rounds to even).
  const std::vector<TRGBAColor> source = Distinct(5, 5);
  TTestPreview preview(5, 5, source);
  preview.SetSize(2, 2);
  preview.UpdatePreview();
  // The same lists serve for columns and rows. Preview pixel (0, 0) averages 2 * 2 = 4 samples and
  // pixel (1, 1) averages 3 * 3 = 9.
  const std::vector<int> samples[] = {{0, 1}, {2, 2, 3}};
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j)
      EXPECT_TRUE(Same(preview.ScanLine(i)[j], Average(source, 5, samples[j], samples[i]))) << i << "," << j;

  // Black and white averaged give the linear-light middle, not 128.
  std::vector<TRGBAColor> stripes;
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) stripes.push_back(x % 2 ? RGBA(255, 255, 255, 255) : RGBA(0, 0, 0, 255));
  TTestPreview halves(6, 6, stripes);
  halves.SetSize(3, 3);  // step 2/3: samples -0.67, 0, 0.67 -> columns 0 and 1 for the first pixel
  halves.UpdatePreview();
  // Half of the samples are white: 255 * 0.5^(1/2.2) = 186.
  EXPECT_EQ(halves.ScanLine(1)[0].R, 186);
}

// Integer division numbers the squares: (0, 0) is light, (0, 4) is dark and (4, 4) is light again.
bool DarkSquare(int i, int j) { return (i / 4 + j / 4) % 2 == 1; }

TEST(PreviewBitmap, TransparencyShowsACheckerboardOfFourPixelSquares) {
  // With alpha 0 the source colour must not show through at all. The size 11 by 9 leaves cut-off
  // squares at the right and bottom edges.
  TTestPreview clear(3, 3, std::vector<TRGBAColor>(9, RGBA(10, 200, 30, 0)));
  clear.SetSize(11, 9);
  clear.UpdatePreview();
  for (int i = 0; i < 9; ++i)
    for (int j = 0; j < 11; ++j) {
      const std::uint8_t grey = DarkSquare(i, j) ? 192 : 255;
      EXPECT_TRUE(Same(clear.ScanLine(i)[j], RGBA(grey, grey, grey, 255))) << i << "," << j;
    }

  // Half-transparent red over the squares: red mixed half and half with the square's grey.
  TTestPreview red(8, 8, std::vector<TRGBAColor>(64, RGBA(255, 0, 0, 128)));
  red.SetSize(8, 8);
  red.UpdatePreview();
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j) {
      // Mixed on the plain byte values. Over 192, red is 192 + 63 * 128 / 255 = 223.6, expected as
      // 223, and green is 192 - 192 * 128 / 255 = 95.6, expected as 96. This fits a difference cut
      // towards zero.
      const TRGBAColor expected = DarkSquare(i, j) ? RGBA(223, 96, 96, 255) : RGBA(255, 127, 127, 255);
      EXPECT_TRUE(Same(red.ScanLine(i)[j], expected)) << i << "," << j;
    }
}

TEST(PreviewBitmap, EmptyPreviewIsLeftAlone) {
  TTestPreview preview(4, 4, Distinct(4, 4));
  // One zero side is enough to make the preview empty, while the other side keeps its value.
  preview.SetSize(0, 5);
  preview.UpdatePreview();
  EXPECT_EQ(preview.SizeRequests, 0);
  EXPECT_EQ(preview.Width(), 0);
  EXPECT_EQ(preview.Height(), 5);
}

TEST(PreviewBitmap, EmptySourceGivesTheCheckerboard) {
  // There is no pixel to sample, so any call of GetSourcePixel would fail. Every preview pixel
  // therefore has to be pure background.
  TTestPreview preview(0, 0, {});
  preview.SetSize(5, 5);
  preview.UpdatePreview();
  EXPECT_TRUE(Same(preview.ScanLine(0)[0], RGBA(255, 255, 255, 255)));
  EXPECT_TRUE(Same(preview.ScanLine(0)[4], RGBA(192, 192, 192, 255)));
}

TEST(BackingBitmap, RefusesSizesBeyondTheLimit) {
  TBackingBitmap bitmap;
  EXPECT_THROW(bitmap.SetSize(-1, 5), EImageError);
  // 65536 * 8192 is 2^29 pixels, or 2^31 bytes at four bytes a pixel, one more than a signed
  // 32-bit number can hold.
  EXPECT_THROW(bitmap.SetSize(1 << 16, 1 << 13), EImageError);
  // The bitmap stays usable after the refused sizes, and its new pixels start as zero in all four
  // channels.
  bitmap.SetSize(3, 2);
  EXPECT_EQ(bitmap.Width(), 3);
  EXPECT_TRUE(Same(bitmap.ScanLine(1)[2], RGBA(0, 0, 0, 0)));
}

// Records what is drawn.
class TRecordingCanvas : public IBitmapCanvas {
 public:
  void StretchDraw(const TBackingBitmap& bitmap, const TRect& dest, TStretchMode mode) override {
    // Keeps just the address, so a test can tell whether the very same bitmap was passed on.
    Bitmap = &bitmap;
    Dest = dest;
    Mode = mode;
  }
  void StretchDraw(const TBackingBitmap& bitmap, const TRect& dest, const TRect&, TStretchMode mode) override {
    // Both overloads end in the same record; the source rectangle is not kept.
    StretchDraw(bitmap, dest, mode);
  }
  const TBackingBitmap* Bitmap = nullptr;
  TRect Dest;
  TStretchMode Mode = TStretchMode::smPlain;
};

TEST(BackingBitmap, DrawsPlainlyAndJPEGPicturesWithHalftone) {
  TBackingBitmap bitmap;
  bitmap.SetSize(2, 2);
  TRecordingCanvas canvas;
  // Set to the other mode first, because the default is already smPlain and the check would pass
  // even if nothing were drawn.
  canvas.Mode = TStretchMode::smHalftone;
  bitmap.Draw(canvas, {1, 2, 30, 40});
  EXPECT_EQ(canvas.Bitmap, &bitmap);
  EXPECT_EQ(canvas.Mode, TStretchMode::smPlain);

  TMemoryStream jpeg;
  jpeg.WriteBuffer("lead", 4);  // the picture starts where the stream stands
  {
    TJPEGWriter writer(jpeg);
    writer.SetWidth(9);
    writer.SetHeight(4);
    const std::vector<std::uint8_t> line(9 * 3, 200);
    for (int y = 0; y < 4; ++y) writer.WriteLine(line.data());
    writer.Finish();
  }
  // Writing left the position at the end, so it goes back to just behind the four lead bytes.
  jpeg.SetPosition(4);
  THalftoneJPEGImage picture;
  picture.LoadFromStream(jpeg);
  EXPECT_EQ(picture.Width(), 9);
  EXPECT_EQ(picture.Height(), 4);
  // JPEG is lossy, hence the tolerance of 2. This is the last pixel of the last line, so the
  // picture was decoded to its end.
  EXPECT_NEAR(picture.Bitmap().ScanLine(3)[8].G, 200, 2);
  picture.Draw(canvas, {0, 0, 90, 40});
  EXPECT_EQ(canvas.Bitmap, &picture.Bitmap());
  EXPECT_EQ(canvas.Mode, TStretchMode::smHalftone);
  EXPECT_EQ(canvas.Dest.Right, 90);
}

}  // namespace
}  // namespace zt
