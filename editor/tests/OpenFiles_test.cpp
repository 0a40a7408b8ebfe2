// Opening files by their kind through the shell's OpenFileByType, with the editor's services installed.
#include <gtest/gtest.h>

#include "editor/browser/BrowseForm.h"
#include "editor/tests/EditorWindowFixture.h"
#include "shell/DocumentOpeners.h"

namespace zt::test {
namespace {

using OpenFiles = EditorWindowFixture;

TEST_F(OpenFiles, EachKindGoesToItsWindow) {
  std::vector<std::string> fractals, edited;
  const TFractalWindowOpeners saved = FractalWindowOpeners();
  FractalWindowOpeners().OpenFractal = [&](const std::string& fileName) { fractals.push_back(fileName); };
  EditorServices().OpenInEditorWithRevert = [&](const std::string& fileName) { edited.push_back(fileName); };
  struct TCase {
    const char* Name;
    char Window;  // 'f' fractal window, 'b' browser, 'e' editor
    TFileTypeId Filter;
  };
  const TCase cases[] = {
      {"a.zfr", 'f', {}},
      {"a.zpr", 'b', TFileTypeId::fiParameters},
      {"a.par", 'b', TFileTypeId::fiParameters},
      {"a.zgr", 'b', TFileTypeId::fiGradient},
      {"a.zal", 'b', TFileTypeId::fiGradient},
      {"a.map", 'b', TFileTypeId::fiGradient},
      {"a.zfm", 'e', {}},
      {"a.frm", 'e', {}},
      {"a.zcl", 'e', {}},
      {"a.zxf", 'e', {}},
      {"a.zlb", 'e', {}},
      {"a.zps", 'e', {}},
      {"a.txt", 'e', {}},
      {"a", 'e', {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = WriteFile(c.Name, "");
    fractals.clear();
    edited.clear();
    while (!DocumentList().empty()) delete DocumentList().back();
    OpenFileByType(file);
    EXPECT_EQ(fractals, c.Window == 'f' ? std::vector<std::string>{file} : std::vector<std::string>{});
    EXPECT_EQ(edited, c.Window == 'e' ? std::vector<std::string>{file} : std::vector<std::string>{});
    auto* browser = DocumentList().empty() ? nullptr : dynamic_cast<TBrowseForm*>(DocumentList().back());
    ASSERT_EQ(browser != nullptr, c.Window == 'b');
    if (browser == nullptr) continue;
    EXPECT_EQ(browser->VisibleFiles(), &Kind(c.Filter));
    EXPECT_EQ(browser->ListFileName(), file);
  }
  FractalWindowOpeners() = saved;
}

}  // namespace
}  // namespace zt::test
