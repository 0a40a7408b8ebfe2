#pragma once
// The five-layer document of Adapters.zpr in an active fractal window over a fresh main form, for the tests of the
// adapters and of what edits through them: the parameters of its layers and the undo steps since the window opened.

#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "document/InteractiveFractal.h"
#include "engine/Layer.h"
#include "shell/fractal/FractalForm.h"
#include "shell/fractal/FractalManager.h"
#include "shell/fractal/FractalOpeners.h"
#include "shell/tests/ShellFixture.h"
#include "tools/tests/support/ToolTestDocument.h"

namespace zt::test {

// A fractal window of a parameter entry from the tests' data, shown and active, over a fresh main form; the formula
// entries the document embeds are installed in the test home's formula folder.
class ToolDocumentFixture : public ShellFixture {
 protected:
  void OpenDocument(const std::string& fileName, const std::string& entry) {
    const std::filesystem::path formulas = std::filesystem::path(FFolders.Path()) / "documents" / "formulas";
    std::filesystem::create_directories(formulas);
    UIConfigManager()->Folder().SetFolders(TFolderType::foFormula, formulas.string());
    UIConfigManager()->Fractal().SetUseParameterSize(true);
    FForm = OpenParameters(fileName, entry);
    ASSERT_NE(FForm, nullptr);
    FForm->show();
    Activate(*FForm);
    QApplication::processEvents();
    ASSERT_EQ(FractalManager().FractalForm(), FForm);
    FSteps = std::make_unique<TUndoSteps>(FForm->Fractal());
  }

  TFractalForm* FForm = nullptr;
  std::unique_ptr<TUndoSteps> FSteps;
};

class AdapterFixture : public ToolDocumentFixture {
 protected:
  using Strings = std::vector<std::string>;

  void SetUp() override {
    ShellFixture::SetUp();
    OpenDocument(std::string(ZT_TEST_DATA) + "/Adapters.zpr", "Five_Layers");
    if (HasFatalFailure()) return;
    ASSERT_EQ(Fractal().All().Count(), 5) << ::testing::PrintToString(FWatcher.Texts) << ::testing::PrintToString(FHooks.Calls) << Fractal().Caption() << " " << Fractal().Width();
  }

  TInteractiveFractal& Fractal() const { return FForm->Fractal(); }
  TLayer& Layer(int index) const { return LayerAt(Fractal(), index); }
  template <class TValue>
  TInterfacePtr<TValue> Param(int layer, const std::string& name) const {
    return ParamValue<TValue>(Layer(layer), name);
  }
  // The undo steps since the window opened or the last call.
  Strings Steps() { return FSteps->Take(); }
  int Frame() const { return Fractal().AnimationController().FrameIndex(); }
};

}  // namespace zt::test
