// The layer image: sizes and formats with their failures, pixel access in the three formats, the anti-aliasing
// buffer, the line buffer and the streams.

#include "engine/LayerImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "foundation/streams/Stream.h"
#include "layers/Gradient.h"

namespace zt {
namespace {

// Drives a layer image through its public calls and checks the stored pixels against a gradient
// table with two entries overwritten by recognisable colours. The fixture hands the image that
// table, and each test then picks a format and size, writes pixels and reads them back, raw or
// converted to colours. Changing the format or the size clears the pixels, so tests set both first
// and write afterwards. The post-processing buffer is filled separately and reaches the image when
// it is released.
class LayerImage : public ::testing::Test {
 protected:
  // The values are listed blue, green, red, alpha: the float test below finds 30 / 255 in R for
  // the empty entry. Its alpha is 0 but its colour is not black, so an image cleared to plain
  // zeros would be noticed.
  LayerImage() : FGradient(nullptr) {
    FTable = &FGradient.Table();
    (*FTable)[kInsideSolidIndex] = {1, 2, 3, 255};
    (*FTable)[kEmptyIndex] = {10, 20, 30, 0};
    FImage.SetTable(FTable);
  }

  // Reads the raw 16-bit value, so it holds only for lfIndex and for coordinates inside the image;
  // the other formats have wider pixels.
  std::uint16_t IndexAt(std::int32_t x, std::int32_t y) const {
    return *static_cast<const std::uint16_t*>(FImage.Address(x, y));
  }

  TGradient FGradient;
  // Points into FGradient, which is declared first and so is destroyed after FImage, the user of
  // the table.
  PConvertTable FTable;
  TLayerImage FImage;
};

TEST_F(LayerImage, ANewImageIsEmptyAndAResizeClearsToTheEmptyIndex) {
  EXPECT_EQ(FImage.Format(), TLayerImageFormat::lfIndex);
  EXPECT_EQ(FImage.PixelSize(), 2);
  EXPECT_EQ(FImage.Width(), 0);
  EXPECT_EQ(FImage.Data(), nullptr);
  FImage.Resize(5, 3);
  // Halves are rounded down: 5 gives 2 and 3 gives 1.
  EXPECT_EQ(FImage.HalfWidth(), 2);
  EXPECT_EQ(FImage.HalfHeight(), 1);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(IndexAt(x, y), kEmptyIndex);
  // The same size keeps the pixels; any other, even a smaller one, clears them.
  FImage.SetIndex(4, 2, 77);
  FImage.Resize(5, 3);
  EXPECT_EQ(IndexAt(4, 2), 77);
  FImage.SetHeight(2);
  EXPECT_EQ(FImage.Height(), 2);
  EXPECT_EQ(IndexAt(4, 1), kEmptyIndex);
  // A format change clears to the empty colour of the new format.
  FImage.SetFormat(TLayerImageFormat::lfColor);
  EXPECT_EQ(FImage.GetColor(1, 1).Value(), (TRGBAColor{10, 20, 30, 0}.Value()));
  FImage.SetFormat(TLayerImageFormat::lfFloatColor);
  // Four floats of 4 bytes each.
  EXPECT_EQ(FImage.PixelSize(), 16);
  EXPECT_FLOAT_EQ(FImage.GetFloatColor(1, 1).R, 30 / 255.0f);
}

TEST_F(LayerImage, ClearRectEmptiesOnlyTheRectangleInEveryFormat) {
  const TRGBAColor set{1, 2, 3, 255};
  // Right and Bottom are exclusive, so this covers x 1 to 3 and y 1 to 2, six of the 24 pixels.
  const TRect r{1, 1, 4, 3};
  for (const TLayerImageFormat format :
       {TLayerImageFormat::lfIndex, TLayerImageFormat::lfColor, TLayerImageFormat::lfFloatColor}) {
    FImage.SetFormat(format);
    // Passing through another width makes the second resize a real change in every round; asking
    // for 6 by 4 twice would keep the pixels.
    FImage.Resize(5, 4);
    FImage.Resize(6, 4);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) FImage.SetIndex(x, y, kInsideSolidIndex);
    FImage.ClearRect(r);
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 6; ++x) {
        const bool inside = x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
        const TRGBAColor expected = inside ? TRGBAColor{10, 20, 30, 0} : set;
        // Even the float format must return the exact bytes, so converting 1, 2, 3 and 255 to
        // floats and back may lose nothing.
        EXPECT_EQ(FImage.GetColor(x, y).Value(), expected.Value()) << static_cast<int>(format) << " " << x << "," << y;
      }
    }
    // The whole image, as Clear empties it.
    FImage.Clear();
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) EXPECT_EQ(FImage.GetColor(x, y).Value(), (TRGBAColor{10, 20, 30, 0}.Value()));
  }
}

// A negative size and one too large for memory raise different errors, but both drop the old
// pixels, so a caller that catches the error holds a 0 by 0 image and not its former content.
TEST_F(LayerImage, SizesThatCannotBeHadLeaveAnEmptyImage) {
  FImage.Resize(4, 4);
  EXPECT_THROW(FImage.Resize(-1, 4), ELayerImageError);
  EXPECT_EQ(FImage.Width(), 0);
  EXPECT_EQ(FImage.Height(), 0);
  EXPECT_EQ(FImage.Data(), nullptr);
  const std::int32_t huge = std::numeric_limits<std::int32_t>::max();
  FImage.SetFormat(TLayerImageFormat::lfFloatColor);
  // With 16 bytes a pixel the first size needs about 2^66 bytes, more than 64 bits can count. The
  // second stays just below 2^63, so the product fits but the allocation must fail. Both paths
  // have to end in bad_alloc.
  for (const auto& [width, height] : std::vector<std::pair<std::int32_t, std::int32_t>>{{huge, huge}, {huge, 1 << 28}}) {
    // Gives the image pixels again, so that each failure has something to drop.
    FImage.Resize(3, 3);
    EXPECT_THROW(FImage.Resize(width, height), std::bad_alloc);
    EXPECT_EQ(FImage.Width(), 0);
    EXPECT_EQ(FImage.Height(), 0);
    EXPECT_EQ(FImage.Data(), nullptr);
  }
  FImage.SetFormat(TLayerImageFormat::lfIndex);
  EXPECT_THROW(FImage.Resize(huge, huge), std::bad_alloc);
  // Usable again afterwards.
  FImage.Resize(2, 2);
  EXPECT_EQ(IndexAt(1, 1), kEmptyIndex);
  // Right lies left of Left, which makes the width 0 - 1 = -1; a crop fails the same way as a
  // negative resize.
  EXPECT_THROW(FImage.Crop({1, 1, 0, 2}), ELayerImageError);
  EXPECT_EQ(FImage.Width(), 0);
}

TEST_F(LayerImage, IndicesAndColoursInTheThreeFormats) {
  FImage.Resize(3, 2);
  // The largest float below 1. Fractions scale by 51200, as 0.5 giving 25600 shows, so this one
  // becomes about 51199.997, rounds up to 51200 and must wrap to index 0 rather than run past the
  // gradient.
  const float belowOne = std::nextafter(1.0f, 0.0f);
  FImage.SetFloatIndex(0, 0, belowOne);
  EXPECT_EQ(IndexAt(0, 0), 0);
  FImage.SetFloatIndex(1, 0, 0.5f);
  EXPECT_EQ(IndexAt(1, 0), 25600);
  FImage.SetFloatIndex(2, 0, 1.0f / 4096);  // 12.5: a tie rounds to even
  EXPECT_EQ(IndexAt(2, 0), 12);
  FImage.SetIndex(0, 1, kInsideSolidIndex);
  EXPECT_EQ(FImage.GetColor(0, 1).Value(), (TRGBAColor{1, 2, 3, 255}.Value()));
  EXPECT_EQ(FImage.GetColor(1, 0).Value(), (*FTable)[25600].Value());

  FImage.SetFormat(TLayerImageFormat::lfColor);
  // The wrap has to happen here too, before the colour is looked up, since this format stores the
  // colour and not the index.
  FImage.SetFloatIndex(0, 0, belowOne);
  EXPECT_EQ(FImage.GetColor(0, 0).Value(), (*FTable)[0].Value());
  FImage.SetIndex(1, 0, kInsideSolidIndex);
  EXPECT_EQ(FImage.GetColor(1, 0).Value(), (TRGBAColor{1, 2, 3, 255}.Value()));
  // Float colours list red first and byte colours blue first, so the order turns round: 1.0
  // becomes 255 in front, 0.25 gives 63.75 and rounds to 64, and 0.5 ends third as 128.
  FImage.SetFloatColor(2, 0, {0.5f, 0.25f, 1.0f, 0.0f});  // 127.5 rounds to even
  EXPECT_EQ(FImage.GetColor(2, 0).Value(), (TRGBAColor{255, 64, 128, 0}.Value()));

  FImage.SetFormat(TLayerImageFormat::lfFloatColor);
  // In the float format a fraction gets its colour from the interpolator, which therefore has to
  // be set up from the gradient before SetFloatIndex is called.
  FImage.Interpolator().Initialize(FGradient);
  FImage.SetFloatIndex(0, 0, 0.3f);
  const TFloatColor interpolated = FImage.FloatIndexToColor(0.3f);
  // Compares bytes, so the stored pixel must be exactly what FloatIndexToColor returns, not merely
  // close to it.
  EXPECT_EQ(std::memcmp(FImage.Address(0, 0), &interpolated, sizeof interpolated), 0);
  FImage.SetIndex(1, 0, kInsideSolidIndex);
  EXPECT_FLOAT_EQ(FImage.GetFloatColor(1, 0).B, 1 / 255.0f);
  EXPECT_FLOAT_EQ(FImage.IndexToColor(kInsideSolidIndex).R, 3 / 255.0f);
  FImage.SetFloatColor(2, 1, {0.25f, 0.5f, 0.75f, 1.0f});
  EXPECT_EQ(FImage.GetColor(2, 1).Value(), (TRGBAColor{191, 128, 64, 255}.Value()));
}

TEST_F(LayerImage, LinesReadAsColoursAreEmptyOutsideTheImage) {
  FImage.Resize(3, 2);
  FImage.SetIndex(1, 1, kInsideSolidIndex);
  const TRGBAColor empty = (*FTable)[kEmptyIndex], inside = (*FTable)[kInsideSolidIndex];
  for (TLayerImageFormat format :
       {TLayerImageFormat::lfIndex, TLayerImageFormat::lfColor, TLayerImageFormat::lfFloatColor}) {
    FImage.SetFormat(format);
    // The format change in later rounds has cleared the pixel, so it is set again.
    FImage.SetIndex(1, 1, kInsideSolidIndex);
    std::vector<TRGBAColor> colors(5);
    // Starts one pixel left of the image and ends one beyond its right edge: x runs from -1 to 3,
    // which puts the pixel at x = 1 into element 2.
    FImage.ReadColors(-1, 1, 5, colors.data());
    const TRGBAColor expected[] = {empty, empty, inside, empty, empty};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(colors[i].Value(), expected[i].Value()) << static_cast<int>(format) << ' ' << i;
    std::vector<TFloatColor> floats(2);
    FImage.ReadFloatColors(1, 1, 2, floats.data());
    const TFloatColor insideFloat = FImage.IndexToColor(kInsideSolidIndex);
    EXPECT_EQ(std::memcmp(&floats[0], &insideFloat, sizeof(TFloatColor)), 0);
    FImage.ReadColors(0, 2, 3, colors.data());  // a row below the image
    // Element 2 still held the inside colour from the first read, so this proves that a row
    // outside is written as empty and not skipped.
    EXPECT_EQ(colors[2].Value(), empty.Value());
  }
}

// A neighbour beyond the border counts as equal whichever side it lies on, and whatever colour the
// pixel inside has.
TEST_F(LayerImage, EqualTreatsPixelsOutsideAsEqualAndNaNAsUnequal) {
  for (const TLayerImageFormat format :
       {TLayerImageFormat::lfIndex, TLayerImageFormat::lfColor, TLayerImageFormat::lfFloatColor}) {
    FImage.SetFormat(format);
    FImage.Resize(3, 2);
    FImage.SetIndex(1, 0, kInsideSolidIndex);
    EXPECT_TRUE(FImage.Equal(0, 0, 2, 0));
    EXPECT_FALSE(FImage.Equal(0, 0, 1, 0));
    EXPECT_TRUE(FImage.Equal(2, 0, 3, 0));
    EXPECT_TRUE(FImage.Equal(0, 0, -1, 0));
    EXPECT_TRUE(FImage.Equal(0, 1, 0, 2));
    EXPECT_TRUE(FImage.Equal(0, 0, 0, -1));
    // Another width makes the next round's resize to 3 by 2 clear the pixels. After the last round
    // it leaves a float image for the NaN checks.
    FImage.Resize(4, 2);
  }
  const float nan = std::numeric_limits<float>::quiet_NaN();
  FImage.SetFloatColor(0, 0, {nan, 0, 0, 0});
  FImage.SetFloatColor(1, 0, {nan, 0, 0, 0});
  EXPECT_FALSE(FImage.Equal(0, 0, 1, 0));
  // Even a pixel compared with itself is unequal, so the floats must be compared by value; a byte
  // comparison or a shortcut for equal coordinates would break this.
  EXPECT_FALSE(FImage.Equal(0, 0, 0, 0));
}

TEST_F(LayerImage, FillRectCopiesTheTopLeftPixel) {
  FImage.Resize(4, 3);
  FImage.SetIndex(1, 1, 5);
  // Left equals Right here, and Top equals Bottom in the next call. Both rectangles are empty and
  // must write nothing.
  FImage.FillRect(1, 1, 1, 3);
  FImage.FillRect(1, 1, 4, 1);
  EXPECT_EQ(IndexAt(2, 1), kEmptyIndex);
  EXPECT_EQ(IndexAt(1, 2), kEmptyIndex);
  FImage.FillRect(1, 1, 2, 2);
  EXPECT_EQ(IndexAt(1, 1), 5);
  FImage.FillRect(1, 1, 4, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(IndexAt(x, y), x >= 1 && y >= 1 ? 5 : kEmptyIndex) << x << "," << y;
}

// The buffer is one column and one row smaller than the image, 2 by 2 for 3 by 3. Releasing it
// copies it over the upper left pixels and leaves the last row and column as they were.
TEST_F(LayerImage, ThePostProcessingBufferGoesBackIntoAllButTheLastRowAndColumn) {
  FImage.Resize(3, 3);
  FImage.CreatePostProcessingBuffer();
  EXPECT_FALSE(FImage.PostProcessing());  // index images have none
  FImage.SetFormat(TLayerImageFormat::lfFloatColor);
  FImage.CreatePostProcessingBuffer();
  ASSERT_TRUE(FImage.PostProcessing());
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) FImage.SetPostProcessedColor(x, y, {float(x), float(y), 0.5f, 1});
  // A resize keeps a buffer, zeroed.
  FImage.Resize(3, 3);
  FImage.Resize(3, 4);
  ASSERT_TRUE(FImage.PostProcessing());
  FImage.Resize(3, 3);
  // Written again because the change of height zeroed the first values.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) FImage.SetPostProcessedColor(x, y, {float(x), float(y), 0.5f, 1});
  const TFloatColor empty = FImage.GetFloatColor(2, 2);
  FImage.ReleasePostProcessingBuffer();
  EXPECT_FALSE(FImage.PostProcessing());
  EXPECT_EQ(FImage.GetFloatColor(1, 1).R, 1);
  EXPECT_EQ(FImage.GetFloatColor(1, 0).G, 0);
  EXPECT_EQ(FImage.GetFloatColor(0, 1).B, 0.5f);
  EXPECT_EQ(FImage.GetFloatColor(2, 1).B, empty.B);
  EXPECT_EQ(FImage.GetFloatColor(1, 2).B, empty.B);
  // One row high: nothing to copy.
  FImage.Resize(3, 1);
  // The buffer for a 3 by 1 image has 2 by 0 pixels, so the release must cope with no rows at all.
  FImage.CreatePostProcessingBuffer();
  FImage.ReleasePostProcessingBuffer();
  EXPECT_FALSE(FImage.PostProcessing());
  EXPECT_EQ(FImage.GetFloatColor(0, 0).B, empty.B);
}

TEST_F(LayerImage, CropKeepsTheRectangleOrClearsWhenItReachesOutside) {
  FImage.Resize(4, 3);
  // The index spells out row and column, so 11 at the new origin came from (1, 1) and 23 in the
  // last corner from (3, 2).
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) FImage.SetIndex(x, y, 10 * y + x);
  FImage.Crop({1, 1, 4, 3});
  EXPECT_EQ(FImage.Width(), 3);
  EXPECT_EQ(FImage.Height(), 2);
  EXPECT_EQ(FImage.HalfWidth(), 1);
  EXPECT_EQ(IndexAt(0, 0), 11);
  EXPECT_EQ(IndexAt(2, 1), 23);
  // The line buffer takes a column too now.
  FImage.GetLine(0, 0, 3);
  EXPECT_EQ(FImage.LineCount(), 3);
  // The rectangle is again 3 by 2, the present size, yet the pixels must go. A plain resize to the
  // same size would keep them, so the crop has to clear explicitly.
  FImage.Crop({-1, 0, 2, 2});
  EXPECT_EQ(FImage.Width(), 3);
  EXPECT_EQ(FImage.Height(), 2);
  EXPECT_EQ(IndexAt(0, 0), kEmptyIndex);
  EXPECT_EQ(IndexAt(2, 1), kEmptyIndex);
}

TEST_F(LayerImage, TheLineBufferCopiesReversesAndWritesBack) {
  FImage.SetFormat(TLayerImageFormat::lfColor);
  FImage.Resize(5, 2);
  for (int x = 0; x < 5; ++x) FImage.SetIndex(x, 0, x);
  // Takes x 1 to 4 of row 0, entries 1, 2, 3, 4. Reversed and put back at x = 0 they read 4, 3, 2,
  // 1, hence 4 - x below; the fifth pixel of row 1 stays empty.
  FImage.GetLine(1, 0, 4);
  FImage.ReverseLine();
  FImage.PutLine(0, 1);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(FImage.GetColor(x, 1).Value(), (*FTable)[4 - x].Value()) << x;
  EXPECT_EQ(FImage.GetColor(4, 1).Value(), (TRGBAColor{10, 20, 30, 0}.Value()));
  // An empty line replaces the previous one, so reversing and writing it must leave row 1 alone.
  FImage.GetLine(0, 0, 0);
  FImage.ReverseLine();
  FImage.PutLine(0, 1);
  EXPECT_EQ(FImage.GetColor(0, 1).Value(), (*FTable)[4].Value());
}

TEST_F(LayerImage, StreamsCarryRowsAndTheWholeImage) {
  FImage.SetFormat(TLayerImageFormat::lfFloatColor);
  FImage.Resize(4, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) FImage.SetFloatColor(x, y, {float(x), float(y), 0, 1});
  FImage.CreatePostProcessingBuffer();
  FImage.SetPostProcessedColor(2, 1, {7, 7, 7, 7});
  TMemoryStream whole;
  FImage.SaveToStream(whole, 0, 0);
  // Image pixels, 192 bytes, then buffer pixels, 96 bytes. No header fits in that sum, so the
  // reader has to know format, size and buffer beforehand.
  EXPECT_EQ(whole.Size(), 4 * 3 * 16 + 3 * 2 * 16);
  TMemoryStream rows;
  std::vector<std::int32_t> progress;
  // The two numbers are a progress range, reported once a row: from 10 to 40 over three rows gives
  // steps of 10. They do not affect the bytes written.
  FImage.SaveToStream(rows, 10, 40, [&](std::int32_t p) { progress.push_back(p); });
  EXPECT_EQ(progress, (std::vector<std::int32_t>{20, 30, 40}));
  EXPECT_EQ(rows.Bytes(), whole.Bytes());

  TLayerImage copy;
  copy.SetFormat(TLayerImageFormat::lfFloatColor);
  copy.Resize(4, 3);
  copy.CreatePostProcessingBuffer();
  // Writing left the position at the end.
  whole.Seek(0, TSeekOrigin::soBeginning);
  copy.LoadFromStream(whole, 0, 0);
  EXPECT_EQ(copy.GetFloatColor(3, 2).R, 3);
  // The 7s were loaded into the buffer and show in the image once it is released.
  copy.ReleasePostProcessingBuffer();
  EXPECT_EQ(copy.GetFloatColor(2, 1).R, 7);

  // A rectangle of rows, and of the anti-aliasing buffer.
  TMemoryStream part;
  // Both parts go into one stream with nothing between them, so they must be loaded in the same
  // order with the same rectangles.
  FImage.SaveImageBufferToStream(part, {1, 1, 3, 3});
  FImage.SavePostProcessingBufferToStream(part, {2, 1, 3, 2});
  EXPECT_EQ(part.Size(), 2 * 2 * 16 + 16);
  TLayerImage target;
  target.SetFormat(TLayerImageFormat::lfFloatColor);
  target.Resize(4, 3);
  target.CreatePostProcessingBuffer();
  part.Seek(0, TSeekOrigin::soBeginning);
  target.LoadImageBufferFromStream(part, {1, 1, 3, 3});
  target.LoadPostProcessingBufferFromStream(part, {2, 1, 3, 2});
  EXPECT_EQ(target.GetFloatColor(2, 2).R, 2);
  EXPECT_EQ(target.GetFloatColor(1, 1).G, 1);
  // Pixels outside the loaded rectangle keep their empty colour.
  EXPECT_EQ(target.GetFloatColor(0, 0).A, 0);
  target.ReleasePostProcessingBuffer();
  EXPECT_EQ(target.GetFloatColor(2, 1).A, 7);
  // Nothing without a buffer.
  TLayerImage none;
  TMemoryStream nothing;
  none.SaveToStream(nothing, 0, 100);
  EXPECT_EQ(nothing.Size(), 0);
}

}  // namespace
}  // namespace zt
