#pragma once
// The Layer Properties window offscreen, docked in the fractal window of Layers.zpr ("Layer_Tests"): the window,
// the layers by their index, selecting them, showing a tab and typing into an input.

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <stdexcept>
#include <string>
#include <vector>

#include "controls/toolwindows/AdvDockBar.h"
#include "controls/toolwindows/ToolManager.h"
#include "engine/Layer.h"
#include "layers/Mapping.h"
#include "shell/ToolWindowServices.h"
#include "tools/layer/LayerToolForm.h"
#include "tools/tests/AdapterFixture.h"

namespace zt::test {

// Absolute indices in Layer_Tests.
constexpr int kOne = 0, kTwo = 1, kThree = 2, kPair = 3, kInner = 4, kFive = 5, kDeep = 6;

class LayerToolFixture : public ToolDocumentFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    // The shell's test tool stands in the slot until the main form is made again with the real window.
    RegisterLayerToolForm();
    FMain.reset();
    MakeMainForm();
    OpenDocument(std::string(ZT_TEST_DATA) + "/Layers.zpr", "Layer_Tests");
  }

  TInteractiveFractal& Fractal() const { return FForm->Fractal(); }
  TLayer& Layer(int index) const { return LayerAt(Fractal(), index); }
  TLayerToolForm& Tool() const {
    TToolPanel& panel = FForm->DockBar()->ToolClasses(ToolClassName(TToolKind::tkLayer));
    auto* form = dynamic_cast<TLayerToolForm*>(panel.Form());
    if (form == nullptr) throw std::logic_error("no Layer Properties window");
    return *form;
  }
  void Select(std::initializer_list<std::int32_t> indices) {
    SelectLayers(Fractal(), indices);
    QApplication::processEvents();
  }
  void ShowPage(TLayerToolForm::TPage page) {
    Tool().PageControl().setCurrentIndex(page);
    QApplication::processEvents();
  }
  static void Type(QWidget& input, const QString& text) {
    input.setFocus();
    if (auto* edit = dynamic_cast<QLineEdit*>(&input)) edit->selectAll();
    QTest::keyClicks(&input, text);
    QTest::keyClick(&input, Qt::Key_Return);
    QApplication::processEvents();
  }
  std::string Magnification(int index) const { return Layer(index).Mapping().Magnification().Value(); }
  // The layers the window's iteration visits, in order.
  std::vector<std::string> Visited() {
    std::vector<std::string> captions;
    TLayerToolForm& tool = Tool();
    tool.ResetIteration();
    if (tool.CurrentLayer() == nullptr) return captions;
    do captions.push_back(tool.CurrentLayer()->Caption());
    while (tool.NextLayer());
    return captions;
  }
};

}  // namespace zt::test
