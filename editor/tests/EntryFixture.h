#pragma once
// A tree of entry files written for the entry searches, in a fresh settings store whose formula folder is the
// tree's root (so the formula search paths and the private ratings file lie there):
//   sub/more.zpr           "Deep spiral"; sub/copy.zfm another "Spiral"; sub/up is a link back to the root
//   a.zpr                  a comment block, "My spiral" (Ann Smith, March 5, 2004, spirals.zfm:Spiral, two
//                          comment lines) and "Other" (Bob, waves.zfm:Wave)
//   b.par                  "Legacy"
//   spirals.zfm, waves.zfm "Spiral" (rated recommended in Ratings.txt), "Wave" (rates itself not recommended)
//   colors.zcl             "Inside only" (INSIDE), "Outside only" (OUTSIDE), "Both"
//   lib1.zlb               classes Base, Mid(Base), LoopA(LoopB), LoopB(LoopA), Lost(missing.zlb:Nothing)
//   lib2.zlb               classes Leaf(lib1.zlb:Mid), Untitled(lib1.zlb:Base) without a title

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "controls/settings/UIConfigManager.h"
#include "foundation/settings/Configuration.h"
#include "shell/tests/support/ShellTestSupport.h"

namespace zt::test {

class TEntryFixture : public ::testing::Test {
 protected:
  TEntryFixture() {
    InitializeConfigManager(MakeConfigManager<TUIConfigManager>());
    const std::filesystem::path root = Root();
    std::filesystem::create_directories(root / "sub");
    std::filesystem::create_directory_symlink(root, root / "sub" / "up");
    Write("sub/more.zpr", "Deep {\nfractal:\n  title=\"Deep spiral\"\n}\n");
    Write("sub/copy.zfm", "Spiral {\ndefault:\n  title=\"Spiral copy\"\n}\n");
    Write("a.zpr",
          "comment {\n  Spirals of all kinds.\n}\n"
          "MySpiral {\n; First line,\n;   second   line.\nfractal:\n  title=\"My spiral\" author=\"Ann Smith\""
          " created=\"March 5, 2004\"\nformula:\n  filename=\"spirals.zfm\" entry=\"Spiral\"\ndefault:\n"
          "  rating=recommended\n}\n"
          "Other {\nfractal:\n  title=\"Other\" author=\"Bob\"\nformula:\n  filename=\"waves.zfm\" entry=\"Wave\"\n}\n");
    Write("b.par", "Legacy {\nfractal:\n  title=\"Legacy\"\n}\n");
    Write("spirals.zfm", "Spiral {\ndefault:\n  title=\"Spiral\"\n}\n");
    Write("waves.zfm", "Wave {\ndefault:\n  title=\"Wave\"\n  rating=notRecommended\n}\n");
    Write("colors.zcl",
          "In(INSIDE) {\ndefault:\n  title=\"Inside only\"\n}\nOut(OUTSIDE) {\ndefault:\n  title=\"Outside only\"\n}\n"
          "Both {\ndefault:\n  title=\"Both\"\n}\n");
    Write("lib1.zlb",
          "class Base {\ndefault:\n  title=\"Base\"\n}\nclass Mid(Base) {\ndefault:\n  title=\"Mid\"\n}\n"
          "class LoopA(LoopB) {\ndefault:\n  title=\"LoopA\"\n}\nclass LoopB(LoopA) {\ndefault:\n  title=\"LoopB\"\n}\n"
          "class Lost(missing.zlb:Nothing) {\ndefault:\n  title=\"Lost\"\n}\n");
    Write("lib2.zlb",
          "class Leaf(lib1.zlb:Mid) {\ndefault:\n  title=\"Leaf\"\n}\nclass Untitled(lib1.zlb:Base) {\n}\n");
    Write("Ratings.txt", Root() + "/spirals.zfm:Spiral=R\n");
    UIConfigManager()->Folder().SetFolders(TFolderType::foFormula, Root());
  }

  std::string Root() const { return FFolders.Path() + "/tree"; }
  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(Root() + "/" + name, std::ios::binary) << text;
  }

  TXdgFolders FFolders;
};

}  // namespace zt::test
