#include "document/fuzz/DocumentLoadFuzzTarget.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "document/Fractal.h"
#include "document/fuzz/EmptyFuzzFractal.h"
#include "engine/LayerVisitors.h"
#include "formula/parameters/ParReader.h"
#include "formula/parameters/ParWriter.h"
#include "foundation/settings/ConfigManager.h"
#include "layers/CollectionParReader.h"
#include "layers/fuzz/FuzzOutcomes.h"
#include "foundation/fuzz/FuzzCheck.h"
#include "foundation/fuzz/FuzzScratchFolder.h"

namespace zt {
namespace {

namespace fs = std::filesystem;

constexpr std::int32_t kLoadWidth = 64;
constexpr std::int32_t kLoadHeight = 48;
constexpr std::int32_t kLoadMaxSize = 256;
constexpr std::uint8_t kAnimatingBit = 0x20;
// The load options the first byte may choose, bit by bit.
constexpr TFractalLoadOption kOptionBits[] = {
    TFractalLoadOption::flLoadImageSize, TFractalLoadOption::flLoadResolution, TFractalLoadOption::flLoadGamma,
    TFractalLoadOption::flUseAspectRatio, TFractalLoadOption::flLoadAntiAliasing};

using TLoadFractal = TEmptyFuzzFractal<kLoadMaxSize>;

// The scratch folders: the formula folder, and a folder beside it that nothing may reach.
class TFuzzFolders {
 public:
  TFuzzFolders() : FScratch("zt_document_fuzz"), FRoot(FScratch.Path()) {
    fs::create_directories(Formulas());
    fs::create_directories(FRoot / "outside");
  }

  fs::path Formulas() const { return FRoot / "formulas"; }

  // An empty formula folder for the next input.
  void Prepare() const {
    ConfigManager()->Folder().SetFolders(TFolderType::foFormula, Formulas().string() + "/");
    for (const fs::directory_entry& entry : fs::directory_iterator(Formulas())) fs::remove_all(entry.path());
  }

  // Only entry files of the formula kinds, in the formula folder and its subfolders; nothing else anywhere.
  void CheckWritten() const {
    for (const fs::directory_entry& entry : fs::directory_iterator(FRoot))
      FuzzCheck(entry.path() == Formulas() || entry.path() == FRoot / "outside");
    FuzzCheck(fs::is_empty(FRoot / "outside"));
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(Formulas())) {
      if (entry.is_directory()) continue;
      const std::string extension = entry.path().extension().string();
      FuzzCheck(extension == ".zfm" || extension == ".frm" || extension == ".zcl" || extension == ".zxf" ||
            extension == ".zlb");
    }
  }

 private:
  TFuzzScratchFolder FScratch;
  const fs::path FRoot;
};

// False for the outcomes bad text may have (FuzzOutcomes.h).
bool Load(TCustomFractal& fractal, const std::string& text, TFractalLoadOptions options, bool animating) {
  return LoadsCleanly([&] {
    TReportingParReader reader(TParEntrySource::CreateFromClipboard(text));
    reader.SetAnimating(animating);
    // As a window loads: a load is nobody's edit, so the credits stay the text's.
    fractal.SetRecordChanges(false);
    fractal.LoadFromParEx(reader, options, nullptr);
    fractal.SetRecordChanges(true);
  });
}

// The document's entry as an entry text of its own.
std::string Save(TCustomFractal& fractal) {
  TParWriter writer;
  fractal.SaveToParEx(writer, {TFractalSaveOption::fsSaveUIState});
  return writer.GetAsText("Fuzzed", TEntrySaveCompression::ecUncompressed);
}

std::unique_ptr<TLoadFractal> NewFractal() {
  auto fractal = CreateFractal<TLoadFractal>(TCalculationPurpose::cpThumbnail);
  fractal->Resize(kLoadWidth, kLoadHeight);
  return fractal;
}

// The flat list holds the tree depth first and the active item is one of it.
void CheckLoadedDocument(TCustomFractal& fractal) {
  std::vector<TLayerItem*> walk;
  TLayerEnumAction collect(walk);
  fractal.Items().Enumerate(collect);
  FuzzCheck(fractal.All().Count() == static_cast<std::int32_t>(walk.size()));
  for (std::size_t i = 0; i < walk.size(); ++i) FuzzCheck(&fractal.All().GetItem(static_cast<std::int32_t>(i)) == walk[i]);
  if (!walk.empty()) {
    FuzzCheck(fractal.ActiveIndex() >= 0 && fractal.ActiveIndex() < fractal.All().Count());
    FuzzCheck(fractal.ActiveItem() == walk[static_cast<std::size_t>(fractal.ActiveIndex())]);
  }
  FuzzCheck(!fractal.Updating());
}

}  // namespace

int FuzzDocumentLoads(const std::uint8_t* data, std::size_t size) {
  static const TFuzzFolders folders;
  if (size == 0) return 0;
  TFractalLoadOptions options;
  for (std::size_t bit = 0; bit < std::size(kOptionBits); ++bit)
    if ((data[0] >> bit) & 1) options.Include(kOptionBits[bit]);
  const bool animating = (data[0] & kAnimatingBit) != 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  folders.Prepare();
  auto fractal = NewFractal();
  const bool loaded = Load(*fractal, text, options, animating);
  folders.CheckWritten();
  CheckLoadedDocument(*fractal);
  if (!loaded) return 0;

  // What was read is written, read into a new document and into the same one, and written to the same text.
  const std::string written = Save(*fractal);
  auto copy = NewFractal();
  // Saved texts are read back as they are (a reader that animates would take quoted texts as animated ones).
  FuzzCheck(Load(*copy, written, kFullLoadOptions, false));
  CheckLoadedDocument(*copy);
  FuzzCheck(Save(*copy) == written);
  FuzzCheck(Load(*fractal, written, kFullLoadOptions, false));
  FuzzCheck(Save(*fractal) == written);
  return 0;
}

}  // namespace zt
