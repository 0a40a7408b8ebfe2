#pragma once
// What the layer tests share: the corpus folder as the formula folder (its class library, colorings and
// transformations are found there), a scratch folder for files of one test, and section texts read through the
// test reader.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "formula/parameters/ParWriter.h"
#include "formula/tests/support/TestCorpus.h"
#include "foundation/settings/ConfigManager.h"
#include "foundation/tests/TestEnvironment.h"
#include "layers/AbstractFormula.h"
#include "layers/tests/support/TestParReader.h"
#include "values/Animation.h"

namespace zt::test {

class TLayersTest : public ::testing::Test {
 protected:
  TLayersTest() : FRoot(DummyAnimationController()) {
    ConfigManager()->Folder().SetFolders(TFolderType::foFormula, zt::testing::CorpusFolder() + "/");
    ConfigManager()->Folder().SetFolders(TFolderType::foImage, FFolder.Path("images") + "/");
  }
  ~TLayersTest() override {
    ConfigManager()->Folder().SetFolders(TFolderType::foFormula, {});
    ConfigManager()->Folder().SetFolders(TFolderType::foImage, {});
  }

  static std::string Corpus(const std::string& name) { return zt::testing::CorpusFolder() + "/" + name; }

  // The object's section as written with Options.
  static std::string Section(TAbstractFormula& object, TFormulaSaveOptions options = {}) {
    TParWriter writer;
    object.SaveToParEx(writer, options);
    writer.WriteEnd();
    return writer.GetRawText();
  }

  // The items of a section without its line continuations.
  static std::string Unwrapped(const std::string& text) {
    std::string items;
    for (std::size_t i = 0; i < text.size(); ++i) {
      std::size_t next = i + 1;
      if (text[i] == '\\' && next < text.size() && text[next] == '\r') ++next;
      if (text[i] == '\\' && next < text.size() && text[next] == '\n') {
        i = next + 3;  // past the next line's indent
        if (i >= text.size()) break;
      }
      items += text[i];
    }
    return items;
  }

  TScratchFolder FFolder;
  TAnimationContainer FRoot;
};

}  // namespace zt::test
