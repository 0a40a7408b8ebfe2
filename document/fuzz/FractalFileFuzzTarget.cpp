#include "document/fuzz/FractalFileFuzzTarget.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "document/FractalFile.h"
#include "document/PersistentFractal.h"
#include "engine/LayerVisitors.h"
#include "formula/parameters/ParReader.h"
#include "foundation/settings/ConfigManager.h"
#include "foundation/streams/Stream.h"
#include "layers/CollectionParReader.h"
#include "layers/fuzz/FuzzOutcomes.h"
#include "foundation/fuzz/FuzzCheck.h"
#include "foundation/fuzz/FuzzScratchFolder.h"

namespace zt {
namespace {

namespace fs = std::filesystem;

// Takes the file names the text gives as they are and installs nothing: no fuzzed input reaches the disk.
class TFuzzFileReader : public TInteractiveParReaderBase {
 public:
  using TInteractiveParReaderBase::TInteractiveParReaderBase;
  void AdjustEntryFile(std::string&) override {}
  bool GetValidEntry(std::string&, std::string&, TFileTypeId, const std::string&) override { return false; }
};

// A document no larger than kMaxFuzzSide a side.
class TFileFractal : public TPersistentFractal {
 protected:
  void ResizeLayers(std::int32_t newWidth, std::int32_t newHeight) override {
    TPersistentFractal::ResizeLayers(std::min(newWidth, kMaxFuzzSide), std::min(newHeight, kMaxFuzzSide));
  }
};

// The scratch folder of the files, the corpus as formula folder and the fuzz reader, for one input.
class TFuzzSetting {
 public:
  TFuzzSetting() {
    static const TFuzzScratchFolder folder("zt_fractal_file_fuzz");
    FFolder = folder.Path();
    FReaderClass = InteractiveParReaderClass();
    SetInteractiveParReaderClass(CreateParReaderOf<TFuzzFileReader>);
    ConfigManager()->Folder().SetFolders(TFolderType::foFormula, std::string(ZT_CORPUS_DIR) + "/");
  }
  ~TFuzzSetting() {
    ConfigManager()->Folder().SetFolders(TFolderType::foFormula, {});
    SetInteractiveParReaderClass(FReaderClass);
  }
  TFuzzSetting(const TFuzzSetting&) = delete;
  TFuzzSetting& operator=(const TFuzzSetting&) = delete;

  std::string File(const char* name) const { return (FFolder / name).string(); }

 private:
  fs::path FFolder;
  TInteractiveParReaderClass FReaderClass;
};

// False for the outcomes a bad file may have: its own errors and those of a bad text (FuzzOutcomes.h).
bool Open(TPersistentFractal& fractal, const std::string& fileName) {
  try {
    return LoadsCleanly([&] { fractal.LoadFromFile(fileName); });
  } catch (const EFractalFileError&) {
    return false;
  }
}

// The flat list holds the tree depth first, every layer has the document's size, and no bracket stays open.
void CheckFileDocument(TPersistentFractal& fractal) {
  FuzzCheck(!fractal.Updating());
  std::vector<TLayerItem*> walk;
  TLayerEnumAction collect(walk);
  fractal.Items().Enumerate(collect);
  FuzzCheck(fractal.All().Count() == static_cast<std::int32_t>(walk.size()));
  for (std::size_t i = 0; i < walk.size(); ++i) {
    FuzzCheck(&fractal.All().GetItem(static_cast<std::int32_t>(i)) == walk[i]);
    if (TLayer* layer = walk[i]->AsLayer()) {
      FuzzCheck(layer->Image().Width() == fractal.Width() * fractal.AntiAliasingScale());
      FuzzCheck(layer->Image().Height() == fractal.Height() * fractal.AntiAliasingScale());
    }
  }
}

std::vector<std::vector<std::uint8_t>> Images(TPersistentFractal& fractal) {
  std::vector<std::vector<std::uint8_t>> images;
  for (std::int32_t i = 0; i < fractal.All().Count(); ++i) {
    if (TLayer* layer = fractal.All().GetLayer(i)) {
      TMemoryStream stream;
      layer->Image().SaveToStream(stream, 0, 0);
      images.push_back(stream.Bytes());
    }
  }
  return images;
}

}  // namespace

int FuzzFractalFiles(const std::uint8_t* data, std::size_t size) {
  const TFuzzSetting setting;
  const std::string input = setting.File("input.zfr");
  std::ofstream(input, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

  auto fractal = CreateFractal<TFileFractal>();
  const bool opened = Open(*fractal, input);
  CheckFileDocument(*fractal);
  if (!opened) return 0;

  // What opened saves and opens again; a document whose calculation had ended shows the same images.
  fractal->Stop();
  const bool finished = !fractal->Resumable();
  const auto images = Images(*fractal);
  const std::string saved = setting.File("saved.zfr");
  fractal->SaveCopyToFile(saved);
  auto copy = CreateFractal<TFileFractal>();
  FuzzCheck(Open(*copy, saved));
  CheckFileDocument(*copy);
  copy->Stop();
  FuzzCheck(copy->Width() == fractal->Width() && copy->Height() == fractal->Height());
  if (finished) FuzzCheck(Images(*copy) == images);
  return 0;
}

}  // namespace zt
