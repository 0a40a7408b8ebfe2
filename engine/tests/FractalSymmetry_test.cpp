// Symmetry: calculating only the rectangles it names and mirroring the rest gives the pixels of the whole image, for
// every kind of symmetry with the axes inside, on the edges, outside and off-centre, with the columns stretched or
// not; the rectangles of the basic cases; and positions far from the axes at deep zooms.

#include "engine/calculation/FractalSymmetry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "compiler/FractalVars.h"
#include "engine/LayerImage.h"
#include "engine/tests/support/TestRects.h"
#include "foundation/ExtendedText.h"
#include "formula/language/FloatConfiguration.h"
#include "layers/Mapping.h"
#include "values/Animation.h"

namespace zt::fractal_symmetry {
namespace {

constexpr int kMaxIter = 60;

class FractalSymmetry : public ::testing::Test {
 protected:
  FractalSymmetry() : FRoot(DummyAnimationController()), FMapping(&FRoot), FSymmetry(FMapping, FImage) {}

  // A view of Width x Height with its centre CenterX columns and CenterY rows off the origin. With a width of 256
  // and a height from 192 to 341 the pixel distance is 2^-6, and a stretch by a power of two keeps the columns'
  // distance a power of two, so every pixel's plane point is exact and the formula's symmetry holds pixel for pixel.
  void View(std::int32_t width, std::int32_t height, int centerX, int centerY, const std::string& magnification = "1",
            long double stretch = 1) {
    FImage.Resize(width, height);
    FMapping.SetVirtualWidth(width);
    FMapping.SetVirtualHeight(height);
    FMapping.Magnification().SetValue(magnification);
    FMapping.Stretch().SetFloat(stretch);
    const long double pd = FMapping.PixelDist();
    FMapping.Center().SetValue(ExtendedToText(centerX * pd / stretch), ExtendedToText(centerY * pd));
  }

  // The local per-pixel reference: z^3 + c from z = 0, whose iteration counts are the same at c, -c and conj(c),
  // so it is symmetric about both axes and the origin; the count is the pixel's index.
  void Calculate(const TRect& r) {
    TFloatConfiguration config;
    PCommonFractalVars fv = CreateFractalVars(config);
    auto* record = reinterpret_cast<PDoubleFractalVars>(fv);
    FMapping.InitializeData(fv);
    for (std::int32_t y = r.Top; y < r.Bottom; ++y) {
      for (std::int32_t x = r.Left; x < r.Right; ++x) {
        record->ScreenPixel = {double(x), double(y)};
        FMapping.Apply(fv);
        const double cr = record->Pixel.R, ci = record->Pixel.I;
        double zr = 0, zi = 0;
        int n = 0;
        for (; n < kMaxIter && zr * zr + zi * zi <= 4; ++n) {
          const double sr = zr * zr - zi * zi, si = 2 * zr * zi;
          const double tr = sr * zr - si * zi, ti = sr * zi + si * zr;
          zr = tr + cr;
          zi = ti + ci;
        }
        FImage.SetIndex(x, y, n);
      }
    }
    FMapping.FinalizeData(fv);
    FreeFractalVars(fv);
  }

  std::vector<std::uint8_t> Pixels() const {
    const std::size_t size = std::size_t(FImage.Width()) * FImage.Height() * FImage.PixelSize();
    return {FImage.Data(), FImage.Data() + size};
  }

  TRect Full() const { return {0, 0, FImage.Width(), FImage.Height()}; }

  TAnimationContainer FRoot;
  TMapping FMapping;
  TLayerImage FImage;
  TFractalSymmetry FSymmetry;
};

TEST_F(FractalSymmetry, MirroringTheNamedRectanglesGivesTheWholeImage) {
  struct TView {
    const char* Name;
    std::int32_t Width, Height;
    int CenterX, CenterY;
  };
  const TView views[] = {
      {"axes in the middle", 256, 200, 0, 0},
      {"axes in the middle, odd height", 256, 201, 0, 0},
      {"off-centre", 256, 200, 37, -21},
      {"off-centre the other way", 256, 257, -50, 60},
      {"axes on the first row and column", 256, 200, 128, -100},
      {"axes on the second row and column", 256, 200, 127, -99},
      {"axes on the last row and column", 256, 201, -127, 100},
      {"axes one inside the last row and column", 256, 201, -126, 99},
      {"real axis only", 256, 200, 300, 10},
      {"imaginary axis only", 256, 200, 10, 300},
      {"axes outside", 256, 200, -400, 500},
  };
  for (const TSymmetry symmetry : {syXAxis, syYAxis, syXYAxis, syOrigin, syPi}) {
    for (const TView& view : views) {
      for (const long double stretch : {1.0L, 4.0L, 0.5L}) {
        SCOPED_TRACE(std::string(view.Name) + ", symmetry " + std::to_string(symmetry) + ", stretch " +
                     ExtendedToText(stretch));
        View(view.Width, view.Height, view.CenterX, view.CenterY, "1", stretch);
        FImage.Clear();
        Calculate(Full());
        const std::vector<std::uint8_t> whole = Pixels();

        FImage.Clear();
        FSymmetry.SetSymmetry(symmetry);
        TRect r1, r2, redraw1, redraw2;
        FSymmetry.GetCalculateRects(Full(), r1, r2);
        Calculate(r1);
        Calculate(r2);
        FSymmetry.ApplySymmetry(Full(), redraw1, redraw2);
        EXPECT_TRUE(Pixels() == whole) << r1 << " " << r2;
        // What was calculated and what was mirrored cover the image once.
        const auto area = [](const TRect& r) { return std::int64_t(r.Right - r.Left) * (r.Bottom - r.Top); };
        const std::int64_t covered = area(r1) + area(r2) + area(redraw1) + area(redraw2);
        const std::int64_t whole_area = area(Full());
        if (symmetry == syXYAxis && area(r1) == whole_area) {
          EXPECT_GE(covered, whole_area);  // everything calculated, and the half mirrored over all the same
        } else {
          EXPECT_EQ(covered, whole_area) << r1 << " " << r2 << " " << redraw1 << " " << redraw2;
        }
      }
    }
  }
}

TEST_F(FractalSymmetry, BasicRectangles) {
  TRect r1, r2, redraw1, redraw2;
  // The real axis in the middle row of 100: rows 0 .. 50 calculated, 51 .. 99 mirrored, row 51 from row 49.
  View(256, 100, 0, 0);
  FSymmetry.SetSymmetry(syXAxis);
  FSymmetry.GetCalculateRects(Full(), r1, r2);
  EXPECT_EQ(r1, (TRect{0, 0, 256, 51}));
  EXPECT_EQ(r2, TRect{});
  FImage.Clear();
  FImage.SetIndex(7, 49, 1234);
  FSymmetry.ApplySymmetry(Full(), redraw1, redraw2);
  EXPECT_EQ(redraw1, (TRect{0, 51, 256, 100}));
  EXPECT_EQ(redraw2, TRect{});
  EXPECT_TRUE(FImage.Equal(7, 51, 7, 49));
  EXPECT_FALSE(FImage.Equal(7, 52, 7, 49));

  // The imaginary axis left of the image: nothing to mirror.
  View(256, 200, 200, 0);
  FSymmetry.SetSymmetry(syYAxis);
  FSymmetry.GetCalculateRects(Full(), r1, r2);
  EXPECT_EQ(r1, Full());
  EXPECT_EQ(r2, TRect{});
  FSymmetry.ApplySymmetry(Full(), redraw1, redraw2);
  EXPECT_EQ(redraw1, TRect{});
  EXPECT_EQ(redraw2, TRect{});

  // Both axes with only the imaginary axis inside: all is calculated, and the left half mirrored over.
  View(256, 200, 0, 150);
  FSymmetry.SetSymmetry(syXYAxis);
  FSymmetry.GetCalculateRects(Full(), r1, r2);
  EXPECT_EQ(r1, Full());
  FSymmetry.ApplySymmetry(Full(), redraw1, redraw2);
  EXPECT_EQ(redraw1, TRect{});
  EXPECT_EQ(redraw2, (TRect{129, 0, 256, 200}));

  // The origin off-centre (axis column 108, row 90): the lower part with the axis row, and the strip of the upper
  // rows whose point images lie below the image's right edge.
  View(256, 200, 20, -10);
  FSymmetry.SetSymmetry(syOrigin);
  FSymmetry.GetCalculateRects(Full(), r1, r2);
  EXPECT_EQ(r1, (TRect{0, 90, 256, 200}));
  EXPECT_EQ(r2, (TRect{217, 0, 256, 90}));
  FSymmetry.ApplySymmetry(Full(), redraw1, redraw2);
  EXPECT_EQ(redraw1, (TRect{0, 0, 217, 90}));
  EXPECT_EQ(redraw2, TRect{});
}

// A view far from both axes at a deep zoom puts the axes' positions beyond every integer range: they are never
// computed, and nothing is mirrored.
TEST_F(FractalSymmetry, FarFromTheAxesAtDeepZoomsNothingOverflows) {
  for (const char* magnification : {"1e30", "1e300", "1e4000"}) {
    SCOPED_TRACE(magnification);
    FImage.Resize(256, 200);
    FMapping.SetVirtualWidth(256);
    FMapping.SetVirtualHeight(200);
    FMapping.Magnification().SetValue(magnification);
    FMapping.Center().SetValue("1.25", "-0.75");
    for (const TSymmetry symmetry : {syXAxis, syYAxis, syXYAxis, syOrigin}) {
      FSymmetry.SetSymmetry(symmetry);
      TRect r1, r2;
      FSymmetry.GetCalculateRects(Full(), r1, r2);
      EXPECT_EQ(r1, Full());
      EXPECT_EQ(r2, TRect{});
      FSymmetry.ApplySymmetry(Full(), r1, r2);
      EXPECT_EQ(r1, TRect{});
      EXPECT_EQ(r2, TRect{});
    }
    // Near the origin at the same depth the axes are found in the image.
    FMapping.Center().SetValue(ExtendedToText(-10 * FMapping.PixelDist()), ExtendedToText(5 * FMapping.PixelDist()));
    FSymmetry.SetSymmetry(syOrigin);
    TRect r1, r2;
    FSymmetry.GetCalculateRects(Full(), r1, r2);
    EXPECT_EQ(r1, (TRect{0, 0, 256, 106}));
    EXPECT_EQ(r2, (TRect{0, 106, 21, 200}));
  }
}

}  // namespace
}  // namespace zt::fractal_symmetry
