// The animated corners and drawing a layer image through them: decomposition (against numpy's affine maps), the
// output corners, and rows mapped by fixed-point stepping (identity, nearest-neighbour scaling, half resolution, a
// quarter turn with fractional negative steps).

#include "engine/display/CornerTransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "engine/LayerImage.h"
#include "engine/tests/CornerTransformModel.h"

namespace zt {
namespace {

using enum TAnimatedUpdateAction;

TEST(AnimatedCorners, ImportAndExtractAreInverse) {
  TAnimatedCorners corners(1.5);
  int changes = 0;
  corners.OnChange = [&] { ++changes; };
  EXPECT_TRUE(corners.IsDefault());
  const TCornerTransform transforms[] = {{0, 0, 1, 0, 1, 0},
                                         {0.1, -0.2, 0.5, 0.3, 1.2, 0.2},
                                         {-0.3, 0.05, 2.5, -2.0, 0.8, -0.6},
                                         {0, 0, 1, std::numbers::pi / 2, 1, 0}};
  for (const TCornerTransform& t : transforms) {
    changes = 0;
    corners.Import(t);
    EXPECT_EQ(changes, 1);
    const TCornerTransform back = corners.Extract();
    EXPECT_NEAR(back.CenterX, t.CenterX, 1e-12);
    EXPECT_NEAR(back.CenterY, t.CenterY, 1e-12);
    EXPECT_NEAR(back.Magnification, t.Magnification, 1e-12);
    EXPECT_NEAR(back.Angle, t.Angle, 1e-12);
    EXPECT_NEAR(back.StretchFactor, t.StretchFactor, 1e-12);
    EXPECT_NEAR(back.SkewAngle, t.SkewAngle, 1e-12);
    // Inverting twice comes back; once, the two transformations cancel.
    TAnimatedCorners inverted(corners);
    inverted.Invert();
    TAnimatedCorners twice(inverted);
    twice.Invert();
    for (int i = 0; i < TAnimatedCorners::kCorners; ++i) {
      EXPECT_NEAR(twice.Corner(i).X, corners.Corner(i).X, 1e-9);
      EXPECT_NEAR(twice.Corner(i).Y, corners.Corner(i).Y, 1e-9);
    }
  }
  corners.Initialize();
  EXPECT_TRUE(corners.IsDefault());
  corners.Move(0.0009, -0.0009);
  EXPECT_TRUE(corners.IsDefault());
  corners.Move(0.0002, 0);
  EXPECT_FALSE(corners.IsDefault());
  // A rotation is about the centre, with y pointing down: a quarter turn takes the top-left corner top-right.
  corners.Initialize();
  corners.Rotate(std::numbers::pi / 2);
  EXPECT_NEAR(corners.Corner(0).X, 0.5, 1e-12);
  EXPECT_NEAR(corners.Corner(0).Y, -0.75, 1e-12);
  corners.Initialize();
  corners.Skew(std::atan(0.5));
  EXPECT_NEAR(corners.Corner(0).X, -0.75 - 0.25, 1e-12);
  EXPECT_NEAR(corners.Corner(2).X, 0.75 + 0.25, 1e-12);
}

TEST(AnimatedCorners, ImportAndInvertMatchTheAffineMapsOfTheModel) {
  // Aspect ratio, then centre, magnification, angle, stretch and skew.
  const std::vector<std::pair<double, TCornerTransform>> cases = {
      {1.5, {0, 0, 1, 0, 1, 0}},
      {1.5, {0.1, -0.2, 0.5, 0.3, 1.2, 0.2}},
      {4.0 / 3, {-0.3, 0.05, 2.5, -2.0, 0.8, -0.6}},
      {0.75, {0.25, 0.125, 1, std::numbers::pi / 2, 1, 0}},
      {1, {-1.5, 2.0, 0.01, std::numbers::pi / 6, 3.0, 1.2}},
      {2, {0.0, 0.0, 40.0, 3.0, 0.4, -1.4}},
  };
  std::string input;
  for (const auto& [aspect, t] : cases) {
    for (double v : {aspect, t.CenterX, t.CenterY, t.Magnification, t.Angle, t.StretchFactor, t.SkewAngle})
      input += test::HexDouble(v) + ' ';
    input += '\n';
  }
  const std::vector<std::string> model = test::RunCornerTransformModel("corners", input);
  ASSERT_EQ(model.size(), cases.size());
  for (std::size_t c = 0; c < cases.size(); ++c) {
    const auto& [aspect, t] = cases[c];
    const std::string& line = model[c];
    std::istringstream numbers(line);
    TAnimatedCorners corners(aspect);
    corners.Import(t);
    TAnimatedCorners inverted(corners);
    inverted.Invert();
    for (const TAnimatedCorners* c : {&corners, &inverted})
      for (int i = 0; i < TAnimatedCorners::kCorners; ++i) {
        double x = 0, y = 0;
        numbers >> x >> y;
        const double scale = std::max({1.0, std::fabs(x), std::fabs(y)});
        EXPECT_NEAR(c->Corner(i).X, x, 1e-11 * scale) << line;
        EXPECT_NEAR(c->Corner(i).Y, y, 1e-11 * scale) << line;
      }
    // Extract gives the transform back; inverting twice gives the corners back.
    const TCornerTransform back = corners.Extract();
    for (auto [got, want] : {std::pair{back.CenterX, t.CenterX}, {back.CenterY, t.CenterY},
                             {back.Magnification, t.Magnification}, {back.Angle, t.Angle},
                             {back.StretchFactor, t.StretchFactor}, {back.SkewAngle, t.SkewAngle}})
      EXPECT_NEAR(got, want, 1e-11 * std::max(1.0, std::fabs(want))) << line;
    inverted.Invert();
    for (int i = 0; i < TAnimatedCorners::kCorners; ++i) {
      EXPECT_NEAR(inverted.Corner(i).X, corners.Corner(i).X, 1e-9 * std::max(1.0, t.Magnification)) << line;
      EXPECT_NEAR(inverted.Corner(i).Y, corners.Corner(i).Y, 1e-9 * std::max(1.0, t.Magnification)) << line;
    }
  }
}

TEST(CornerTransform, DefaultCornersSpanTheViewAndSort) {
  TAnimatedCorners corners(640.0 / 480);
  TUpdateCorners c = ComputeUpdateCorners(corners, 640, 480, 320, 200);
  const double expected[4][2] = {{0, 0}, {639, 0}, {0, 479}, {639, 479}};
  const std::int32_t origins[4][2] = {{0, 0}, {319, 0}, {0, 199}, {319, 199}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(c[i].X, expected[i][0], 1e-9) << i;
    EXPECT_NEAR(c[i].Y, expected[i][1], 1e-9) << i;
    EXPECT_EQ(c[i].OrgX, origins[i][0]);
    EXPECT_EQ(c[i].OrgY, origins[i][1]);
  }
  std::swap(c[0], c[3]);
  std::swap(c[1], c[2]);
  c[1].Y = c[0].Y + 5e-5;  // as good as the same row: ordered by column
  SortUpdateCorners(c);
  const std::int32_t sorted[4][2] = {{0, 0}, {319, 0}, {0, 199}, {319, 199}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(c[i].OrgX, sorted[i][0]) << i;
    EXPECT_EQ(c[i].OrgY, sorted[i][1]) << i;
  }
}

// A colour image whose pixel (x, y) is the value x + 256 y.
std::unique_ptr<TLayerImage> NumberedImage(int width, int height) {
  auto image = std::make_unique<TLayerImage>();
  image->SetFormat(TLayerImageFormat::lfColor);
  image->Resize(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) *static_cast<TRGBAColor*>(image->Address(x, y)) = TRGBAColor::FromValue(x + 256 * y);
  return image;
}

std::uint32_t Numbered(int x, int y) { return static_cast<std::uint32_t>(x + 256 * y); }

// Row Y of a view through Corners (sorted).
std::vector<TRGBAColor> Row(const TAnimatedCorners& corners, const TLayerImage& image, int viewWidth, int viewHeight,
                            int y, TAnimatedUpdateAction action, bool animated) {
  TUpdateCorners c = ComputeUpdateCorners(corners, viewWidth, viewHeight, image.Width(), image.Height());
  SortUpdateCorners(c);
  std::vector<TRGBAColor> line(static_cast<std::size_t>(viewWidth), TRGBAColor::FromValue(0xDEADBEEF));
  TransformLine(c, image, y, line.data(), viewWidth, viewHeight, action, animated);
  return line;
}

TEST(CornerTransform, DefaultCornersCopySameSizeAndScaleOtherSizes) {
  const auto image = NumberedImage(8, 6);
  const TAnimatedCorners corners(8.0 / 6);
  for (int y = 0; y < 6; ++y) {
    const auto still = Row(corners, *image, 8, 6, y, uaUpdate, false);
    const auto moved = Row(corners, *image, 8, 6, y, uaRefine, true);
    for (int x = 0; x < 8; ++x) {
      EXPECT_EQ(still[x].Value(), Numbered(x, y));
      // Animated layers: the last row lies outside the corners and shows the empty colour (none: no table).
      EXPECT_EQ(moved[x].Value(), y < 5 ? Numbered(x, y) : 0u) << x << ' ' << y;
    }
    // Half resolution without animation: every second pixel, half as many.
    const auto fast = Row(corners, *image, 8, 6, y, uaUpdateFast, false);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(fast[x].Value(), Numbered(2 * x, y));
    EXPECT_EQ(fast[4].Value(), 0xDEADBEEFu);
  }
  // A view half the layer's size samples every second pixel of every second row.
  const TAnimatedCorners half(4.0 / 3);
  for (int y = 0; y < 3; ++y) {
    const auto line = Row(half, *image, 4, 3, y, uaUpdate, false);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(line[x].Value(), Numbered(2 * x, 2 * y));
  }
  // One three times as wide steps by a third, truncated to 32 bits: the carry into the next column comes one
  // output pixel after the exact third would have it.
  const auto wide = Row(TAnimatedCorners(24.0 / 6), *image, 24, 6, 4, uaUpdate, false);
  const std::uint64_t third = (std::uint64_t{1} << 32) / 3;
  for (int x = 0; x < 24; ++x) EXPECT_EQ(wide[x].Value(), Numbered(static_cast<int>((x * third) >> 32), 4)) << x;
  EXPECT_EQ(wide[3].Value(), Numbered(0, 4));
}

TEST(CornerTransform, QuarterTurnMapsColumnsToRows) {
  // A 13 x 13 picture turned a quarter in an 8 x 8 view: source rows step down by 12/7 along an output row.
  const auto image = NumberedImage(13, 13);
  TAnimatedCorners corners(1);
  corners.Rotate(std::numbers::pi / 2);
  for (int y = 0; y < 8; ++y) {
    const auto line = Row(corners, *image, 8, 8, y, uaUpdate, true);
    for (int x = 0; x < 8; ++x) {
      std::uint32_t expected = 0;  // empty: left of the picture and in the last row
      if (x >= 1 && y < 7)
        expected = Numbered(static_cast<int>(std::floor(y * 12.0 / 7 + 0.5)),
                            static_cast<int>(std::floor(12.5 - (x - 1) * 12.0 / 7)));
      EXPECT_EQ(line[x].Value(), expected) << x << ' ' << y;
    }
  }
}

TEST(CornerTransform, IndexAndFloatImagesGiveColours) {
  auto table = std::make_unique<TConvertTable>();
  (*table)[kEmptyIndex] = TRGBAColor::FromValue(0x11223344);
  (*table)[7] = TRGBAColor::FromValue(0xFF000007);
  TLayerImage index;
  index.SetTable(table.get());
  index.Resize(4, 4);
  index.SetIndex(2, 1, 7);
  const TAnimatedCorners corners(1);
  const auto line = Row(corners, index, 4, 4, 1, uaUpdate, false);
  EXPECT_EQ(line[2].Value(), 0xFF000007u);
  EXPECT_EQ(line[0].Value(), 0x11223344u);
  // Outside the corners the table's empty colour.
  EXPECT_EQ(Row(corners, index, 4, 4, 3, uaUpdate, true)[2].Value(), 0x11223344u);

  TLayerImage floats;
  floats.SetFormat(TLayerImageFormat::lfFloatColor);
  floats.Resize(4, 4);
  floats.SetFloatColor(3, 2, {1, 0.5f, 0, 1});
  EXPECT_EQ(Row(corners, floats, 4, 4, 2, uaUpdate, true)[3].Value(), FloatColorToRGBA({1, 0.5f, 0, 1}).Value());
}

TEST(CornerTransform, DegenerateCornersDrawNothing) {
  const auto image = NumberedImage(4, 4);
  TAnimatedCorners corners(1);
  corners.Magnify(0);
  for (int y = 0; y < 4; ++y)
    for (const TRGBAColor& c : Row(corners, *image, 4, 4, y, uaUpdate, true)) EXPECT_EQ(c.Value(), 0u);
}

}  // namespace
}  // namespace zt
