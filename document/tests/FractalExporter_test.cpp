// The export of a fractal window's picture: the document as the writers' row provider (merged rows, the normal
// layer items with their masks, anti-aliased layers averaged), what the writer is told of the document, and the
// road from parameter text through the worker threads to parameter text and a PNG that an independent model of
// the calculation and the gradient draws alike.

#include "document/FractalExporter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "document/tests/DocumentTestFixture.h"
#include "engine/merge/ByteMergeOperations.h"
#include "engine/display/LineConversions.h"
#include "engine/ProgressManager.h"
#include "engine/tests/support/StripModelInput.h"
#include "foundation/streams/Stream.h"
#include "foundation/TextConversion.h"
#include "layers/ConvertTable.h"
#include "layers/LocationMapper.h"

namespace zt {
namespace {

using FractalExporter = test::TDocumentTest;
using FractalExporterThreads = test::TDocumentTest;
using test::OneLayerEntry;

// Top, its mask (transparent), a group with one layer, and the bottom layer.
const char* const kMaskedTree =
    "Masked {\r\nfractal:\r\n  width=24 height=16 layers=4\r\n"
    "layer:\r\n  caption=\"Top\" opacity=100 method=linear transparent=yes\r\nformula:\r\n  maxiter=30 percheck=off\r\n"
    "layer:\r\n  caption=\"Cut\" mask=yes transparent=yes method=linear\r\nmapping:\r\n  center=0.3/0 magn=2\r\n"
    "formula:\r\n  maxiter=30 percheck=off\r\n"
    "group:\r\n  caption=\"Group\" items=1\r\nlayer:\r\n  caption=\"Inner\" method=linear\r\n"
    "formula:\r\n  maxiter=30 percheck=off\r\n"
    "layer:\r\n  caption=\"Bottom\" opacity=100 method=linear\r\nformula:\r\n  maxiter=30 percheck=off\r\n}\r\n";

std::vector<TRGBAColor> LayerRow(TFractalExporter& exporter, std::int32_t index, std::int32_t row,
                                 std::int32_t width) {
  std::vector<TRGBAColor> line(static_cast<std::size_t>(width));
  exporter.GetLayerLine(index, row, line.data());
  return line;
}

std::vector<std::uint32_t> Values(const std::vector<TRGBAColor>& line) {
  std::vector<std::uint32_t> values;
  for (const TRGBAColor& pixel : line) values.push_back(pixel.Value());
  return values;
}

std::vector<TRGBAColor> ImageRow(TLayer& layer, std::int32_t row, std::int32_t width) {
  std::vector<TRGBAColor> line(static_cast<std::size_t>(width));
  layer.Image().ReadColors(0, row, width, line.data());
  return line;
}

TEST_F(FractalExporterThreads, LayerRowsAreTheNormalItemsWithTheirMasksApplied) {
  auto fractal = CreateFractal<test::TRecordingFractal>(TCalculationPurpose::cpNormal);
  fractal->SetConcurrency(TCalculateConcurrency::ccMultiThreaded);
  Load(*fractal, kMaskedTree);
  ASSERT_TRUE(Calculate(*fractal));
  TMemoryStream stream;
  TFractalExporter exporter(*fractal, stream, TExportFormat::efPhotoshop);
  // The mask is no layer of the export: Top, Group, Inner, Bottom.
  const char* const captions[] = {"Top", "Group", "Inner", "Bottom"};
  for (std::int32_t i = 0; i < 4; ++i) EXPECT_EQ(exporter.GetLayer(i).Caption(), captions[i]);
  EXPECT_THROW(exporter.GetLayer(4), std::out_of_range);

  const std::int32_t width = 24, row = 7;
  TLayer& top = *fractal->All().GetLayer(0);
  TLayer& mask = *fractal->All().GetLayer(1);
  TLayer& bottom = *fractal->All().GetLayer(4);
  // A transparent layer keeps its alpha, times its transparent mask's.
  std::vector<TRGBAColor> topImage = ImageRow(top, row, width);
  bytemerge::MultiplyAlpha(topImage.data(), ImageRow(mask, row, width).data(), width);
  EXPECT_EQ(Values(LayerRow(exporter, 0, row, width)), Values(topImage));
  // A group has no pixels of its own; an opaque layer is opaque.
  EXPECT_EQ(Values(LayerRow(exporter, 1, row, width)), std::vector<std::uint32_t>(width, 0));
  std::vector<TRGBAColor> bottomImage = ImageRow(bottom, row, width);
  for (TRGBAColor& pixel : bottomImage) pixel.A = 255;
  EXPECT_EQ(Values(LayerRow(exporter, 3, row, width)), Values(bottomImage));

  // Merged rows: three bytes over white, four without a background.
  std::vector<std::uint8_t> merged(3 * width), display(3 * width);
  exporter.GetImageLine(row, merged.data(), false);
  fractal->UpdateManager().GetImageLine(row, display.data(), TMergeBackgroundMode::mbWhite);
  EXPECT_EQ(merged, display);
  std::vector<std::uint8_t> transparent(4 * width), displayTransparent(4 * width);
  exporter.GetImageLine(row, transparent.data(), true);
  fractal->UpdateManager().GetImageLine(row, displayTransparent.data(), TMergeBackgroundMode::mbTransparent);
  EXPECT_EQ(transparent, displayTransparent);
}

TEST_F(FractalExporterThreads, AnAntiAliasedLayerRowIsTheAverageOfTwoImageRows) {
  auto fractal = CreateFractal<test::TRecordingFractal>(TCalculationPurpose::cpNormal);
  fractal->SetConcurrency(TCalculateConcurrency::ccMultiThreaded);
  Load(*fractal, OneLayerEntry("width=10 height=6 antialiasing=yes layers=1"));
  ASSERT_TRUE(Calculate(*fractal));
  TLayer& layer = *fractal->ActiveLayer();
  ASSERT_EQ(layer.Image().Width(), 20);
  TMemoryStream stream;
  TFractalExporter exporter(*fractal, stream, TExportFormat::efPNG);
  const std::vector<TRGBAColor> line = LayerRow(exporter, 0, 2, 10);
  const std::vector<TRGBAColor> upper = ImageRow(layer, 4, 20), lower = ImageRow(layer, 5, 20);
  std::vector<TRGBAColor> expected(10);
  AverageColorLines2x2(upper.data(), lower.data(), expected.data(), 10);
  for (TRGBAColor& pixel : expected) pixel.A = 255;
  EXPECT_EQ(Values(line), Values(expected));
}

TEST_F(FractalExporter, TheWriterLearnsTheDocumentsSizeTextsAndSettingsAndTheProgressIsShown) {
  auto fractal = CreateFractal<test::TRecordingFractal>(TCalculationPurpose::cpNormal);
  Load(*fractal, OneLayerEntry("title=\"Blue Spiral\" width=12 height=9 resolution=150 gamma=1.8 "
                               "credits=\"Ann;12/1/2026;Bob;3/9/2025\" layers=1"));
  // Not an edit of the current owner, who would become the newest author.
  fractal->SetRecordChanges(false);
  fractal->SetComments("made for a test");
  std::vector<std::string> progress;
  ProgressManager().OnProgress = [&](TObject*, TProgressState state, std::int32_t, const std::string& message) {
    if (state != TProgressState::psReport) progress.push_back(message);
  };
  const std::string file = FFolder.Path("Blue spiral.png");
  TFractalExporter exporter(*fractal, file, TExportFormat::efPNG);
  TExportSettings settings;
  settings.SetFileNumberOffset(3);
  exporter.Execute(settings);
  ProgressManager().OnProgress = nullptr;

  TExportImage& image = exporter.Image();
  EXPECT_EQ(image.Width(), 12);
  EXPECT_EQ(image.Height(), 9);
  EXPECT_EQ(image.LayerCount(), 1);
  EXPECT_EQ(image.Title(), "Blue Spiral");
  EXPECT_EQ(image.Author(), "Ann");
  EXPECT_EQ(DateToNumericText(image.Created()), "12/1/2026");
  EXPECT_EQ(image.Comments(), "made for a test");
  EXPECT_DOUBLE_EQ(image.Resolution(), 150);
  EXPECT_DOUBLE_EQ(image.Gamma(), 1.8);
  EXPECT_EQ(image.Settings().FileNumberOffset(), 3);
  EXPECT_DOUBLE_EQ(image.Progress(), 1);
  // A still with a number offset is numbered: frame 1 + 3.
  EXPECT_TRUE(std::filesystem::exists(FFolder.Path("Blue spiral 00004.png")));
  ASSERT_EQ(progress.size(), 2u);
  EXPECT_TRUE(Contains(progress[0], "Exporting PNG image")) << progress[0];

  // A failed export ends its progress operation too.
  const std::int32_t depth = ProgressManager().Depth();
  TFractalExporter failing(*fractal, FFolder.Path("no such folder/x.png"), TExportFormat::efPNG);
  EXPECT_THROW(failing.Execute(TExportSettings()), EExportError);
  EXPECT_EQ(ProgressManager().Depth(), depth);
}

// ---- the first milestone ----

// The strip model's input for a calculated layer of the built-in Mandelbrot set with the default start and bailout.
std::string StripModelInput(TLayer& layer) {
  const TLocationMapper& mapper = layer.Mapping().Mapper();
  const auto* extended = dynamic_cast<const TExtendedMapper*>(&mapper);
  std::string input = std::string(extended ? "extended" : "double") + " builtin mandelbrot " +
                      std::to_string(layer.Formula().MaxIter().Value()) + " " +
                      std::to_string(layer.Image().Width()) + " " + std::to_string(layer.Image().Height()) +
                      " 4 0 0\n";
  input += extended ? testing::ModelLocationLine(extended->Location())
                    : testing::ModelLocationLine(dynamic_cast<const TDoubleMapper&>(mapper).Location());
  return input + "\n" + testing::ModelColoringLine(layer.Inside()) + testing::ModelColoringLine(layer.Outside());
}

std::string ColorText(TRGBAColor color) {
  return std::to_string(color.R) + "," + std::to_string(color.G) + "," + std::to_string(color.B);
}

TEST_F(FractalExporterThreads, AnEntryReadCalculatedAndSavedAsParameterTextAndPngIsTheModelsPicture) {
  auto fractal = NewFractal(20, 10);
  LoadFixture(*fractal, "Milestone");
  ASSERT_EQ(fractal->Width(), 96);
  ASSERT_TRUE(Calculate(*fractal));

  // Saved as a parameter file, which reads back to the same text.
  const std::string parameters = FFolder.Path("Milestone.zpr");
  {
    TFileStream file(parameters, TFileMode::fmCreate);
    TParWriter writer;
    fractal->SaveToParEx(writer, {TFractalSaveOption::fsSavingToFile, TFractalSaveOption::fsSaveRelativePaths});
    writer.SaveToStream(file, "Milestone");
  }
  auto again = NewFractal(20, 10);
  {
    test::TTestUserParReader reader(TParEntrySource::CreateFromFile(parameters, "Milestone"));
    Read(*again, reader, kFullLoadOptions);
  }
  EXPECT_EQ(Save(*again), Save(*fractal));

  // Saved as a PNG, drawn alike by the model.
  const std::string png = FFolder.Path("Milestone.png");
  TFractalExporter(*fractal, png, TExportFormat::efPNG).Execute(TExportSettings());
  TLayer& layer = *fractal->ActiveLayer();
  const std::string strip = FFolder.Write("strip.txt", StripModelInput(layer));
  const std::string gradient = FFolder.Write("gradient.txt",
                                             "case\ncolor 1 4\n0 200 30 10\n100 20 180 60\n200 30 60 220\n"
                                             "300 250 240 200\nopacity 0 1\n0 255\n");
  const TConvertTable& table = layer.Gradient().Table();
  const std::string command = "/usr/bin/python3 '" ZT_TEST_DATA "/export_reference.py' '" ZT_SOURCE_DIR
                              "/layers/tests/data' '" ZT_SOURCE_DIR "/engine/tests/data' '" + strip + "' '" +
                              gradient + "' " + ColorText(table[kInsideSolidIndex]) + " " +
                              ColorText(table[kOutsideSolidIndex]) + " '" + png + "' 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  EXPECT_EQ(::pclose(pipe), 0) << output;
  EXPECT_EQ(output.substr(0, 2), "0\n") << output;
}

}  // namespace
}  // namespace zt
