// Calculates a parameter entry without any window and stores the finished document as a fractal file, for the
// runs of Zt6 on documents:
//   zt_shell_render_entry FILE ENTRY FRACTAL-FILE
// Exit code 0 when written, 1 when the entry could not be loaded, calculated or stored, 2 without a test
// environment.

#include <cstdio>
#include <filesystem>

#include "document/InteractiveFractal.h"
#include "document/tests/support/TestFractal.h"
#include "foundation/ConfigManager.h"
#include "layers/CollectionParReader.h"
#include "layers/tests/support/TestEnvironment.h"

int main(int argc, char** argv) {
  if (argc != 4 || !zt::testing::PrepareLayerTestEnvironment()) return 2;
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
    if (!zt::testing::WaitForFinished(*fractal)) return 1;
    fractal->SaveCopyToFile(argv[3]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
