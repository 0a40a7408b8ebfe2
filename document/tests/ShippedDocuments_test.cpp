// The documents the program ships (shell/documents): the start-up fractal zoomed far beyond 80-bit numbers is
// calculated by perturbation and draws the same picture as plain arbitrary precision, the shipped parameter entries
// read their formulas, which are perturbed past extended precision, and every shipped formula, coloring and
// transformation compiles in a layer in the three precisions and draws a picture.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "compiler/RefPoints.h"
#include "document/tests/DocumentTestFixture.h"
#include "document/tests/FractalTestDocuments.h"
#include "engine/Layer.h"
#include "formula/entries/EntryFiles.h"
#include "layers/Mapping.h"

namespace zt::test {
namespace {

const std::string kShipped = ZT_SOURCE_DIR "/shell/documents";

class ShippedDocuments : public TDocumentTest {
 protected:
  ShippedDocuments() {
    ConfigManager()->Folder().SetFolders(TFolderType::foFormula, kShipped + "/Formulas/");
  }
  ~ShippedDocuments() override { ConfigManager()->Fractal().SetEnablePerturbation(true); }

  // The start-up document ("Default" of the shipped parameters) at Width x Height, looking at Re/Im at
  // Magnification with MaxIter iterations.
  std::unique_ptr<TRecordingFractal> StartUpDocument(std::int32_t width, std::int32_t height, const char* re,
                                                     const char* im, const char* magnification,
                                                     std::int32_t maxIter) {
    auto fractal = NewFractal(width, height);
    TTestUserParReader reader(TParEntrySource::CreateFromFile(kShipped + "/Parameters/Examples.zpr", "Default"));
    Read(*fractal, reader, kFullLoadOptions);
    EXPECT_EQ(reader.Errors(), std::vector<std::string>{});
    fractal->Resize(width, height);
    TLayer& layer = LayerAt(*fractal, 0);
    fractal->BeginUpdate();
    layer.Mapping().Center().SetValue(re, im);
    layer.Mapping().Magnification().SetValue(magnification);
    layer.Formula().MaxIter().SetValue(maxIter);
    fractal->EndUpdate("Location");
    EXPECT_TRUE(Calculate(*fractal));
    return fractal;
  }
};

// The names of the entries in a shipped file.
std::vector<std::string> EntryNames(const std::string& file) {
  std::vector<std::string> names;
  const auto reader = TEntryReader::CreateFromFile(file, {});
  for (std::int32_t i = 0; i < reader->Count(); ++i) names.push_back(reader->GetEntryData(i).Identifier());
  return names;
}

// Pixel values of an index image (two bytes a pixel).
std::vector<std::uint16_t> Indices(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::uint16_t> indices(bytes.size() / 2);
  std::copy_n(bytes.data(), indices.size() * 2, reinterpret_cast<std::uint8_t*>(indices.data()));
  return indices;
}

TEST_F(ShippedDocuments, TheStartUpFractalZoomedTo1e100IsPerturbedAndDrawsWhatPlainArbitraryPrecisionDraws) {
  // Around the Misiurewicz point i, where the picture holds iteration bands at every depth (at the start-up
  // centre itself every pixel of such a view is inside); at 1e100 its pixels escape after 260 to 300 iterations.
  constexpr std::int32_t kWidth = 64, kHeight = 36, kMaxIter = 400;
  const auto perturbed = StartUpDocument(kWidth, kHeight, "0", "1", "1e100", kMaxIter);
  TFormula& formula = LayerAt(*perturbed, 0).Formula();
  EXPECT_EQ(formula.Entry(), "Mandelbrot");
  EXPECT_EQ(formula.FloatConfig().Precision(), fpHuge);
  EXPECT_TRUE(formula.IsPerturbActive());
  EXPECT_GT(formula.RefPoints().TotalRefPoints(), 0);
  EXPECT_LT(formula.RefPoints().TotalRefPoints(), kWidth * kHeight / 20);

  ConfigManager()->Fractal().SetEnablePerturbation(false);
  const auto plain = StartUpDocument(kWidth, kHeight, "0", "1", "1e100", kMaxIter);
  EXPECT_FALSE(LayerAt(*plain, 0).Formula().IsPerturbActive());

  const std::vector<std::uint16_t> a = Indices(Images(*perturbed)[0]);
  const std::vector<std::uint16_t> b = Indices(Images(*plain)[0]);
  ASSERT_EQ(a.size(), static_cast<std::size_t>(kWidth * kHeight));
  ASSERT_EQ(a.size(), b.size());
  // The centre pixel is i itself, whose orbit (i, -1 + i, -i, -1 + i, ...) binary numbers hold exactly: plain
  // arithmetic keeps it on that repelling cycle for ever (inside), while a perturbed z, a reference's plus a
  // difference rounded in double, leaves the cycle and escapes. The built-in Mandelbrot does the same.
  const std::size_t centre = kHeight / 2 * kWidth + kWidth / 2;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (i == centre) continue;
    EXPECT_EQ(a[i], b[i]) << "pixel " << i % kWidth << ", " << i / kWidth;
  }
  EXPECT_GT(std::set<std::uint16_t>(a.begin(), a.end()).size(), 10u);
}

TEST_F(ShippedDocuments, TheShippedParameterEntriesReadTheirFormulasWhichArePerturbedPastExtendedPrecision) {
  const std::string file = kShipped + "/Parameters/Examples.zpr";
  const std::vector<std::string> entries = EntryNames(file);
  EXPECT_GE(entries.size(), 2u);
  for (const std::string& entry : entries) {
    SCOPED_TRACE(entry);
    auto fractal = NewFractal(32, 18);
    TTestUserParReader reader(TParEntrySource::CreateFromFile(file, entry));
    Read(*fractal, reader, kFullLoadOptions);
    EXPECT_EQ(reader.Errors(), std::vector<std::string>{});
    fractal->Resize(32, 18);
    TLayer& layer = LayerAt(*fractal, 0);
    fractal->BeginUpdate();
    layer.Mapping().Magnification().SetValue("1e30");
    fractal->EndUpdate("Location");
    ASSERT_TRUE(Calculate(*fractal));
    EXPECT_FALSE(layer.Formula().ContainsErrors());
    EXPECT_EQ(layer.Formula().FloatConfig().Precision(), fpHuge);
    EXPECT_TRUE(layer.Formula().IsPerturbActive());
  }
}

// What a layer holds of a shipped entry.
enum class TSlot { Formula, Outside, Transform };

struct TShippedEntry {
  TSlot Slot;
  const char* File;  // below the shipped formula folder
};

// The layer-block files (classes for other entries) are no layer content of their own.
constexpr TShippedEntry kShippedFiles[] = {
    {TSlot::Formula, "Standard.zfm"},
    {TSlot::Formula, "Compatibility/Older.zfm"},
    {TSlot::Outside, "Standard.zcl"},
    {TSlot::Transform, "Standard.zxf"},
};

// A one-layer document showing Entry of File in Slot (the others as shipped) with Extra decimals.
std::string LayerText(const TShippedEntry& shipped, const std::string& entry, std::int32_t extra) {
  const std::string formula = shipped.Slot == TSlot::Formula
                                  ? "filename=\"" + std::string(shipped.File) + "\" entry=\"" + entry + "\""
                                  : "filename=\"Standard.zfm\" entry=\"Mandelbrot\"";
  const std::string named = "filename=\"" + std::string(shipped.File) + "\" entry=\"" + entry + "\"\n";
  std::string text = "Try {\nfractal:\n  width=48 height=36 layers=1\nlayer:\n  caption=\"Try\" method=linear"
                     " precision=" + std::to_string(extra) + "\nmapping:\n  center=0/0 magn=0.8";
  if (shipped.Slot == TSlot::Transform) text += " transforms=1\ntransform:\n  " + named;
  text += "\nformula:\n  maxiter=60 " + formula + "\n";
  if (shipped.Slot == TSlot::Outside) text += "outside:\n  " + named;
  return text + "}\n";
}

TEST_F(ShippedDocuments, EveryShippedFormulaColoringAndTransformationDrawsInTheThreePrecisions) {
  // Extra decimals that put a 48-pixel view at magnification 0.8 into each precision.
  constexpr std::pair<TFloatPrecision, std::int32_t> kPrecisions[] = {
      {fpDouble, 0}, {fpExtended, 14}, {fpHuge, 30}};
  std::int32_t tried = 0;
  std::vector<std::string> perturbed;
  for (const TShippedEntry& shipped : kShippedFiles) {
    for (const std::string& entry : EntryNames(kShipped + "/Formulas/" + shipped.File)) {
      for (const auto& [precision, extra] : kPrecisions) {
        SCOPED_TRACE(std::string(shipped.File) + " " + entry + " in precision " +
                     std::to_string(static_cast<int>(precision)));
        auto fractal = NewFractal(48, 36);
        Load(*fractal, LayerText(shipped, entry, extra));
        ASSERT_TRUE(Calculate(*fractal));
        TLayer& layer = LayerAt(*fractal, 0);
        EXPECT_EQ(layer.Formula().FloatConfig().Precision(), precision);
        TAbstractFormula* object = &layer.Formula();
        if (shipped.Slot == TSlot::Outside) object = &layer.Outside();
        if (shipped.Slot == TSlot::Transform) {
          ASSERT_EQ(layer.Mapping().Transforms().Count(), 1);
          object = &layer.Mapping().Transforms().GetTransform(0);
        }
        EXPECT_EQ(object->Entry(), entry);
        EXPECT_FALSE(object->ContainsErrors());
        EXPECT_EQ(layer.Formula().RunTimeError(), TRunTimeError::reNone);
        const std::vector<std::uint16_t> pixels = Indices(Images(*fractal)[0]);
        EXPECT_GT(std::set<std::uint16_t>(pixels.begin(), pixels.end()).size(), 1u) << "a blank picture";
        if (shipped.Slot == TSlot::Formula && precision == fpHuge && layer.Formula().IsPerturbActive())
          perturbed.push_back(entry);
        ++tried;
      }
    }
  }
  EXPECT_GE(tried, 3 * 6);
  // Deep zooms of the two classic sets are perturbed; the Julia sets of other exponents are not (their
  // difference formula holds for the square only).
  EXPECT_EQ(perturbed, (std::vector<std::string>{"Mandelbrot", "Julia"}));
  auto fractal = NewFractal(48, 36);
  std::string cubic = LayerText(kShippedFiles[0], "Julia", 30);
  cubic.insert(cubic.find("entry=\"Julia\"") + 14, " p_power=3");
  Load(*fractal, cubic);
  ASSERT_TRUE(Calculate(*fractal));
  EXPECT_EQ(LayerAt(*fractal, 0).Formula().FloatConfig().Precision(), fpHuge);
  EXPECT_FALSE(LayerAt(*fractal, 0).Formula().IsPerturbActive());
  const std::vector<std::uint16_t> pixels = Indices(Images(*fractal)[0]);
  EXPECT_GT(std::set<std::uint16_t>(pixels.begin(), pixels.end()).size(), 1u);
}

}  // namespace
}  // namespace zt::test
