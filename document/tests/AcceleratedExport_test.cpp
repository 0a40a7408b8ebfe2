// A layer calculated on the graphics card (Mesa's software renderer through a surfaceless EGL context) exports like
// any calculated layer: the PNG file of a layer tree with that one layer, its rows merged by the display update
// thread, holds the read-back index image through the layer's gradient, as Pillow decodes it.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "document/ImageWriters.h"
#include "document/tests/ExportTestTools.h"
#include "engine/DirectBitmap.h"
#include "engine/Layer.h"
#include "engine/LayerLists.h"
#include "engine/UpdateManager.h"
#include "engine/tests/support/EglTestContext.h"
#include "engine/tests/support/TestCalculatePolicy.h"
#include "engine/tests/support/TestLayerLoadListener.h"
#include "foundation/tests/TestEnvironment.h"
#include "values/AnimationController.h"

namespace zt {
namespace {

constexpr std::int32_t kWidth = 320, kHeight = 180;

// The rows of a document's export: the display's merged lines of its layer tree.
class TDisplayRowProvider : public IExportImageProvider {
 public:
  explicit TDisplayRowProvider(TUpdateManager& display) : FDisplay(display) {}

  void GetImageLine(std::int32_t row, void* line, bool transparency) override {
    FDisplay.GetImageLine(row, line, transparency ? TMergeBackgroundMode::mbTransparent : TMergeBackgroundMode::mbWhite);
  }
  TLayerItem& GetLayer(std::int32_t) override { throw std::logic_error("a flat image has no layers"); }
  void GetLayerLine(std::int32_t, std::int32_t, void*) override { throw std::logic_error("a flat image has no layers"); }
  void BeginFile(const std::string&) override {}

 private:
  TUpdateManager& FDisplay;
};

TEST(AcceleratedExport, ALayerCalculatedOnTheGraphicsCardExportsAsPNGThroughItsGradient) {
  auto policy = MakeInterfaced<TTestCalculatePolicy>();
  TAnimationController controller;
  TAnimationContainer root(&controller);
  TUpdateRectList documentRects;
  testing::TTestLayerLoadListener listener(&root, *policy, &documentRects);
  TLayerList list(&root);
  auto owned = listener.CreateLayer();
  TLayer& layer = *owned;
  list.Add(std::move(owned));
  // M-full: re -2.5 .. 1, im -1.25 .. 1.25.
  layer.Mapping().Center().SetValue("-0.75", "0");
  layer.Mapping().Magnification().SetValue("1.2");
  layer.Mapping().Stretch().SetValue("1.26984126984126984127");
  layer.Formula().MaxIter().SetValue(1000);
  layer.Resize(kWidth, kHeight);
  layer.SetOpenGLContext(std::make_unique<testing::TEglTestContext>(16, 16));
  layer.EndUpdate();
  for (int i = 0; i < 12000 && layer.IsCalculating(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(layer.Status(), TLayerStatus::lsIdle);

  TDirectBitmap bitmap;
  bitmap.Resize(kWidth, kHeight);
  auto display = CreateThread<TUpdateManager>(&documentRects, list, bitmap);
  TDisplayRowProvider provider(*display);
  test::TScratchFolder scratch;
  const std::string file = scratch.Path("accelerated.png");
  display->SuspendUpdate();
  TExportPNGImage image(provider, file);
  image.SetWidth(kWidth);
  image.SetHeight(kHeight);
  image.Start();
  display->ResumeUpdate();

  // The read-back indices through the gradient's colour table, over white (the gradient is opaque).
  std::vector<std::uint8_t> expected;
  std::int32_t inside = 0, shades = 0;
  for (std::int32_t y = 0; y < kHeight; ++y)
    for (std::int32_t x = 0; x < kWidth; ++x) {
      const std::uint16_t index = *static_cast<const std::uint16_t*>(layer.Image().Address(x, y));
      ASSERT_LE(index, kInsideSolidIndex) << x << ", " << y;
      inside += index == kInsideSolidIndex;
      shades += index < kInsideSolidIndex;
      const TRGBAColor color = (*layer.Table())[index];
      ASSERT_EQ(color.A, 255);
      expected.insert(expected.end(), {color.R, color.G, color.B, 255});
    }
  EXPECT_GT(inside, 500);
  EXPECT_GT(shades, kWidth * kHeight / 2);
  std::string mode;
  const test::TPicture decoded = test::PillowDecode(file, &mode);
  EXPECT_EQ(mode, "RGB");
  EXPECT_EQ(decoded.Width, kWidth);
  EXPECT_EQ(decoded.Height, kHeight);
  EXPECT_TRUE(decoded.RGBA == expected);
}

}  // namespace
}  // namespace zt
