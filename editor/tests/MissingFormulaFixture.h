#pragma once
// Formula folders for the Missing Formula dialog and the interactive reader, in a fresh settings store:
//   formulas/sub/Other.zfm   "Spiral"            formulas/sub/up       a link back to formulas
//   formulas/Found.zfm       "Spiral"            formulas/Empty.zfm    "Wave" only
//   formulas/shapes.zlb      class "Circle"      formulas/sub/Circle.zfm  a formula "Circle" (no plug-in)
// The formula folder is "formulas"; "elsewhere" is outside every search path.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "controls/settings/UIConfigManager.h"
#include "foundation/settings/Configuration.h"
#include "shell/tests/support/ShellTestSupport.h"

namespace zt::test {

// A formula entry that compiles: the built-in Mandelbrot set under the given identifier.
inline std::string FormulaEntry(const std::string& identifier, const std::string& title) {
  return identifier + " {\nbuiltin:\n  type = 1\ndefault:\n  title = \"" + title + "\"\n}\n";
}

class TMissingFormulaFixture : public ::testing::Test {
 protected:
  TMissingFormulaFixture() {
    InitializeConfigManager(MakeConfigManager<TUIConfigManager>());
    std::filesystem::create_directories(Formulas() + "/sub");
    std::filesystem::create_directories(Path("elsewhere"));
    std::filesystem::create_directory_symlink(Formulas(), Formulas() + "/sub/up");
    Write("formulas/sub/Other.zfm", FormulaEntry("Spiral", "Spiral in a subfolder"));
    Write("formulas/Found.zfm", FormulaEntry("Spiral", "Spiral"));
    Write("formulas/Empty.zfm", FormulaEntry("Wave", "Wave"));
    Write("formulas/shapes.zlb", "class Circle {\ndefault:\n  title = \"Circle\"\n}\n");
    Write("formulas/sub/Circle.zfm", FormulaEntry("Circle", "Not a plug-in"));
    UIConfigManager()->Folder().SetFolders(TFolderType::foFormula, Formulas());
  }

  std::string Path(const std::string& name) const { return FFolders.Path() + "/" + name; }
  std::string Formulas() const { return Path("formulas"); }
  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(Path(name), std::ios::binary) << text;
  }

  TXdgFolders FFolders;
};

}  // namespace zt::test
