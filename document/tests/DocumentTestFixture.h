#pragma once
// What the document tests share: a scratch formula folder (embedded entries are installed there) and an owner of
// their own, documents of the fixture entries read as a window reads them, their text, and a wait for their
// layers to calculate.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "document/Fractal.h"
#include "document/tests/support/ProgressWait.h"
#include "document/tests/support/TestFractal.h"
#include "document/tests/support/TestUserParReader.h"
#include "formula/parameters/ParWriter.h"
#include "foundation/settings/ConfigManager.h"
#include "foundation/ScopeExit.h"
#include "foundation/tests/TestEnvironment.h"

namespace zt::test {

using testing::TRecordingFractal;

inline const std::string kFixtures = ZT_TEST_DATA "/Documents.zpr";

// An entry of one plain layer after Keys of the "fractal" section.
inline std::string OneLayerEntry(const std::string& keys) {
  return "Test_Entry {\r\nfractal:\r\n  " + keys + "\r\nlayer:\r\n  caption=\"Only\" method=linear\r\n"
         "formula:\r\n  maxiter=20 percheck=off\r\n}\r\n";
}

class TDocumentTest : public ::testing::Test {
 protected:
  TDocumentTest() {
    std::filesystem::create_directories(FFolder.Path("formulas"));
    ConfigManager()->Folder().SetFolders(TFolderType::foFormula, FFolder.Path("formulas") + "/");
    ConfigManager()->General().SetOwner("Me");
  }
  ~TDocumentTest() override {
    ConfigManager()->Folder().SetFolders(TFolderType::foFormula, {});
    ConfigManager()->General().SetOwner(FOwner);
  }

  static std::unique_ptr<TRecordingFractal> NewFractal(std::int32_t width = 64, std::int32_t height = 48) {
    auto fractal = CreateFractal<TRecordingFractal>(TCalculationPurpose::cpNormal);
    fractal->SetConcurrency(TCalculateConcurrency::ccMultiThreaded);
    fractal->Resize(width, height);
    return fractal;
  }

  // Reads the first entry of an entry text as the fractal window reads a pasted one.
  static void Load(TCustomFractal& fractal, const std::string& text,
                   TFractalLoadOptions options = kFullLoadOptions) {
    TTestUserParReader reader(TParEntrySource::CreateFromClipboard(text));
    Read(fractal, reader, options);
  }
  static void LoadFixture(TCustomFractal& fractal, const std::string& entry) {
    TTestUserParReader reader(TParEntrySource::CreateFromFile(kFixtures, entry));
    Read(fractal, reader, kFullLoadOptions);
    EXPECT_EQ(reader.Errors(), std::vector<std::string>{});
    EXPECT_EQ(reader.Questions().size(), 0u);
  }
  static void Read(TCustomFractal& fractal, TParReader& reader, TFractalLoadOptions options) {
    // As the window reads: a load is nobody's edit.
    fractal.SetRecordChanges(false);
    TScopeExit recording([&] { fractal.SetRecordChanges(true); });
    fractal.LoadFromParEx(reader, options, nullptr);
  }

  static std::string Save(TCustomFractal& fractal,
                          TFractalSaveOptions options = {TFractalSaveOption::fsSaveUIState}) {
    TParWriter writer;
    fractal.SaveToParEx(writer, options);
    std::string text = writer.GetRawText();
    std::erase(text, '\r');
    return text;
  }
  // The document as an entry of its own, ready to be read again.
  static std::string SaveEntry(TCustomFractal& fractal) {
    TParWriter writer;
    fractal.SaveToParEx(writer, {TFractalSaveOption::fsSaveUIState});
    return writer.GetAsText("Saved_Entry", TEntrySaveCompression::ecUncompressed);
  }

  static bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }

  // Waits until every layer has calculated its whole image, for as long as the calculation gets on.
  static bool Calculate(TCustomFractal& fractal) {
    return zt::testing::WaitWhileCalculating(fractal, [&] { return fractal.Finished() && AllCalculated(fractal); });
  }
  static bool AllCalculated(TCustomFractal& fractal) {
    for (std::int32_t i = 0; i < fractal.All().Count(); ++i) {
      TLayer* layer = fractal.All().GetLayer(i);
      if (!layer) continue;
      TLayerStatistics& statistics = layer->Statistics();
      statistics.Lock();
      const bool done = statistics.Total() > 0 && statistics.Processed() == statistics.Total();
      statistics.Unlock();
      if (!done) return false;
    }
    return true;
  }
  static std::vector<std::vector<std::uint8_t>> Images(TCustomFractal& fractal) {
    std::vector<std::vector<std::uint8_t>> images;
    for (std::int32_t i = 0; i < fractal.All().Count(); ++i) {
      if (TLayer* layer = fractal.All().GetLayer(i)) {
        const TLayerImage& image = layer->Image();
        images.emplace_back(image.Data(),
                            image.Data() + static_cast<std::size_t>(image.Width()) * image.Height() * image.PixelSize());
      }
    }
    return images;
  }

  test::TScratchFolder FFolder;
  const std::string FOwner = ConfigManager()->General().Owner();
};

}  // namespace zt::test
