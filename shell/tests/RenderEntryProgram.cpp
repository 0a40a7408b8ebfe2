// Merges a parameter entry without any window, as a fractal window's document shows it once finished, for the
// end-to-end test of Zt6:
//   zt_shell_render_entry FILE ENTRY FRACTAL-FILE [PICTURE]
// FRACTAL-FILE gets the finished document as a fractal file; PICTURE, when given, "<width> <height>\n" and the
// merged rows, top to bottom, 4 bytes a pixel (blue, green, red, alpha).
// Exit code 0 when written, 1 when the entry could not be loaded, calculated or stored, 2 without a test
// environment.

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "document/InteractiveFractal.h"
#include "document/tests/support/ProgressWait.h"
#include "engine/display/DirectBitmap.h"
#include "engine/display/UpdateManager.h"
#include "foundation/settings/ConfigManager.h"
#include "layers/CollectionParReader.h"
#include "layers/tests/support/TestEnvironment.h"

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5 || !zt::testing::PrepareLayerTestEnvironment()) return 2;
  // The entry's embedded formulas are installed beside the output.
  const std::string formulas = std::filesystem::absolute(argv[3]).parent_path().string() + "/formulas";
  std::filesystem::create_directories(formulas);
  zt::ConfigManager()->Folder().SetFolders(zt::TFolderType::foFormula, formulas);
  auto fractal = zt::CreateFractal<zt::TInteractiveFractal>();
  try {
    fractal->BeginUpdate();
    auto reader = zt::CreateInteractiveParReader(zt::TParEntrySource::CreateFromFile(argv[1], argv[2]));
    fractal->LoadFromParEx(*reader, zt::kFullLoadOptions, {});
    fractal->EndUpdate();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  if (!zt::testing::WaitWhileCalculating(
          *fractal, [&] { return fractal->Finished() && fractal->UpdateManager().UpdatesFinished(); }))
    return 1;
  try {
    fractal->SaveCopyToFile(argv[3]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  if (argc == 4) return 0;
  zt::TDirectBitmap& bitmap = fractal->Bitmap();
  std::ofstream output(argv[4], std::ios::binary);
  output << bitmap.Width() << ' ' << bitmap.Height() << '\n';
  output.write(reinterpret_cast<const char*>(bitmap.Data()),
               static_cast<std::streamsize>(bitmap.ByteWidth()) * bitmap.Height());
  return output ? 0 : 1;
}
