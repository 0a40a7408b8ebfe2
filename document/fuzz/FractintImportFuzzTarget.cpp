/*
 * Wraps each input in an entry named Fuzzed and loads it into a 64 x 64 document whose items stay
 * empty. The folders are made and entered into the settings once, before the first document
 * exists, and later inputs share them. An entry may be refused, but one that loads must leave at
 * least one layer.
 */
#include "document/fuzz/FractintImportFuzzTarget.h"

#include <filesystem>
#include <fstream>
#include <string>

#include "document/Fractal.h"
#include "document/fuzz/EmptyFuzzFractal.h"
#include "formula/parameters/ParReader.h"
#include "foundation/settings/ConfigManager.h"
#include "layers/Gradient.h"
#include "layers/CollectionParReader.h"
#include "layers/fuzz/FuzzOutcomes.h"
#include "foundation/fuzz/FuzzCheck.h"
#include "foundation/fuzz/FuzzScratchFolder.h"

namespace zt {
namespace {

namespace fs = std::filesystem;

constexpr std::int32_t kImportMaxSize = 64;

using TImportFractal = TEmptyFuzzFractal<kImportMaxSize>;

// A formula folder with the library stand-ins and a gradient folder with one palette, made once.
void PrepareFolders() {
  // The initialiser of a static runs on the first call only, so later inputs skip the copying.
  // Were it to throw, the next call would run it again.
  static const bool prepared = [] {
    static const TFuzzScratchFolder scratch("zt_fractint_fuzz");
    const fs::path& root = scratch.Path();
    fs::create_directories(root / "formulas");
    fs::create_directories(root / "gradients");
    for (const char* name : {"Fractint.zfm", "Fractint.zcl", "Fractint.zxf"})
      fs::copy_file(fs::path(ZT_FRACTINT_LIBRARY) / name, root / "formulas" / name,
                    fs::copy_options::overwrite_existing);
    std::ofstream palette(root / "gradients" / "Warm.map");
    // Writes 256 colors running from "0 255 0" to "255 0 0".
    for (int i = 0; i < 256; ++i) palette << i << " " << 255 - i << " 0\n";
    ConfigManager()->Folder().SetFolders(TFolderType::foFormula, (root / "formulas").string() + "/");
    ConfigManager()->Folder().SetFolders(TFolderType::foGradient, (root / "gradients").string() + "/");
    return true;
  }();
  FuzzCheck(prepared);
}

}  // namespace

int FuzzFractintImport(const std::uint8_t* data, std::size_t size) {
  PrepareFolders();
  const std::string input(reinterpret_cast<const char*>(data), size);
  auto fractal = CreateFractal<TImportFractal>(TCalculationPurpose::cpNormal);
  fractal->Resize(kImportMaxSize, kImportMaxSize);
  try {
    const bool loaded = LoadsCleanly([&] {
      TCollectionParReader reader(TParEntrySource::CreateFromClipboard("Fuzzed {\r\n" + input + "\r\n}\r\n"));
      fractal->LoadFromParEx(reader, kFullLoadOptions, nullptr);
    });
    // A refused entry skips the check, since only a finished load promises a layer. EGradientError
    // is caught outside LoadsCleanly and simply ends the input.
    if (loaded) FuzzCheck(fractal->GetNumLayers() >= 1);
  } catch (const EGradientError&) {
    // a palette file that cannot be read (a folder named by "colors=@")
  }
  return 0;
}

}  // namespace zt
