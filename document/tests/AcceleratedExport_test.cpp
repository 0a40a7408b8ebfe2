// A document whose one layer is calculated on the graphics card (Mesa's software renderer through a surfaceless
// EGL context) exports like any other: its PNG file, of the rows its display merges, holds the layer's read-back
// index image through the layer's gradient, as Pillow decodes it.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "document/Fractal.h"
#include "document/ImageWriters.h"
#include "document/tests/ExportTestTools.h"
#include "document/tests/support/TestFractal.h"
#include "engine/tests/support/EglTestContext.h"
#include "foundation/tests/TestEnvironment.h"

namespace zt {
namespace {

constexpr std::int32_t kWidth = 320, kHeight = 180;

// The rows of a document's flat export: the merged lines of its display.
class TDocumentRowProvider : public IExportImageProvider {
 public:
  explicit TDocumentRowProvider(TFractal& fractal) : FFractal(fractal) {}

  void GetImageLine(std::int32_t row, void* line, bool transparency) override {
    FFractal.UpdateManager().GetImageLine(
        row, line, transparency ? TMergeBackgroundMode::mbTransparent : TMergeBackgroundMode::mbWhite);
  }
  TLayerItem& GetLayer(std::int32_t) override { throw std::logic_error("a flat image has no layers"); }
  void GetLayerLine(std::int32_t, std::int32_t, void*) override { throw std::logic_error("a flat image has no layers"); }
  void BeginFile(const std::string&) override {}

 private:
  TFractal& FFractal;
};

TEST(AcceleratedExport, ADocumentWithALayerCalculatedOnTheGraphicsCardExportsAsPNGThroughItsGradient) {
  auto fractal = CreateFractal<TFractal>(TCalculationPurpose::cpNormal);
  fractal->BeginUpdate();
  fractal->Resize(kWidth, kHeight);
  ASSERT_EQ(fractal->GetNumLayers(), 1);
  TLayer& layer = *fractal->ActiveLayer();
  // M-full: re -2.5 .. 1, im -1.25 .. 1.25.
  layer.Mapping().Center().SetValue("-0.75", "0");
  layer.Mapping().Magnification().SetValue("1.2");
  layer.Mapping().Stretch().SetValue("1.26984126984126984127");
  layer.Formula().MaxIter().SetValue(1000);
  layer.SetOpenGLContext(std::make_unique<testing::TEglTestContext>(16, 16));
  fractal->EndUpdate("Graphics Card");
  ASSERT_TRUE(testing::WaitForFinished(*fractal));
  // Calculated on the card: no pixel was counted.
  EXPECT_EQ(layer.Statistics().Processed(), 0);

  TDocumentRowProvider provider(*fractal);
  test::TScratchFolder scratch;
  const std::string file = scratch.Path("accelerated.png");
  fractal->UpdateManager().SuspendUpdate();
  TExportPNGImage image(provider, file);
  image.SetWidth(fractal->Width());
  image.SetHeight(fractal->Height());
  image.Start();
  fractal->UpdateManager().ResumeUpdate();

  // The read-back indices through the gradient's colour table (the gradient is opaque).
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
