// The formula parameter panel in a real window on an X server, driven by xdotool as a person would: every row kind
// shown for two layers (kept as a screenshot), a value typed after tabbing into its edit commits into both layers,
// and a drag of the splitter moves the label column and stores its place at 96 DPI. Run by CTest on Xvfb at 96 DPI
// and at 144 DPI (Qt's scaling 1.5), with and without a window manager; skipped elsewhere.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QWindow>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "controls/widgets/AdvSplitter.h"
#include "controls/animation/AnimationEdit.h"
#include "controls/widgets/SmallControls.h"
#include "controls/settings/UIConfigManager.h"
#include "document/InteractiveFractal.h"
#include "engine/Layer.h"
#include "shell/fractal/FractalForm.h"
#include "shell/fractal/FractalManager.h"
#include "shell/fractal/FractalOpeners.h"
#include "tools/tests/AdapterFixture.h"
#include "tools/adapters/FormulaInterface.h"
#include "tools/adapters/ParamRows.h"
#include "tools/tests/support/ToolTestDocument.h"

namespace zt {
namespace {

class XcbFormulaInterface : public test::ToolDocumentFixture {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real X server";
    ShellFixture::SetUp();
    UIConfigManager()->General().SetToolInputDelay(300);
    FPanel = std::make_unique<TFormulaInterface>();
    FPanel->setWindowTitle("Parameters");
    FPanel->move(0, 0);
    FPanel->resize(360, 640);
    FPanel->show();
    ASSERT_TRUE(test::WaitFor([&] { return FPanel->windowHandle()->isExposed(); }));
    OpenDocument(std::string(ZT_TEST_DATA) + "/Panel.zpr", "Panel_Layers");
    if (HasFatalFailure()) return;
    FForm->move(600, 0);
    FFormulas = {&Layer(0).Formula(), &Layer(1).Formula()};
    FPanel->Update(&FFormulas);
    QApplication::processEvents();
  }
  void TearDown() override {
    FPanel.reset();
    ShellFixture::TearDown();
  }

  TLayer& Layer(int index) const { return test::LayerAt(FForm->Fractal(), index); }
  std::string Value(int layer, const std::string& name) const {
    return test::ParamValue<IFloatValue>(Layer(layer), name)->Value();
  }
  std::int32_t Ordinal(int layer, const std::string& name) const {
    return test::ParamValue<IOrdinalValue>(Layer(layer), name)->Value();
  }
  template <class TRow>
  TRow& RowOf(const std::string& caption) const {
    for (int i = 0; i < FPanel->RowCount(); ++i)
      if (FPanel->Row(i).CurrentParam()->Info().Caption() == caption) return dynamic_cast<TRow&>(FPanel->Row(i));
    throw std::runtime_error("no row " + caption);
  }
  // Xdotool's words for a point of Widget, in the X server's pixels of its window.
  static std::string Inside(const QWidget& widget, QPoint p) {
    const QWidget& window = *widget.window();
    const QPoint device = widget.mapTo(&window, p) * window.devicePixelRatio();
    return "--window " + std::to_string(window.winId()) + " " + std::to_string(device.x()) + " " +
           std::to_string(device.y());
  }

  // The panel's window as Name.png in the run's artifact folder.
  void Keep(const std::string& name) const {
    const char* folder = std::getenv("ZT_TEST_ARTIFACTS");
    if (folder == nullptr) return;
    QApplication::processEvents();
    std::filesystem::create_directories(folder);
    FPanel->grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
  }

  std::unique_ptr<TFormulaInterface> FPanel;
  TFormulaRefList FFormulas;
};

TEST_F(XcbFormulaInterface, TabbingAndTypingCommitIntoBothSelectedLayers) {
  FPanel->ExpandHeadings(true);
  QApplication::processEvents();
  Keep("formula-panel-every-row");
  TAnimationEdit& scale = RowOf<TEditInterface>("Scale").Input();
  Xdotool("mousemove --sync " + Inside(scale, QPoint(scale.width() / 2, scale.height() / 2)) + " click 1");
  ASSERT_TRUE(test::WaitFor([&] { return scale.hasFocus(); }));
  Xdotool("key --clearmodifiers ctrl+a");
  Xdotool("type --delay 20 0.25");
  Xdotool("key Tab");
  TAnimationEdit& count = RowOf<TEditInterface>("Count").Input();
  ASSERT_TRUE(test::WaitFor([&] { return count.hasFocus(); }));
  EXPECT_TRUE(test::WaitFor([&] { return Value(0, "scale") == "0.25" && Value(1, "scale") == "0.25"; }));
  Xdotool("key --clearmodifiers ctrl+a");
  Xdotool("type --delay 20 3");
  Xdotool("key Return");
  EXPECT_TRUE(test::WaitFor([&] { return Ordinal(0, "count") == 3 && Ordinal(1, "count") == 3; }));
  Keep("formula-panel-typed");
}

TEST_F(XcbFormulaInterface, DraggingTheSplitterMovesTheLabelColumnAndStoresItsUnscaledPlace) {
  TAdvSplitter& splitter = FPanel->Splitter();
  const int start = splitter.x();
  const int labelWidth = RowOf<TLabelInterface>("Scale").Label().width();
  const QPoint middle(splitter.width() / 2, 40);
  Xdotool("mousemove --sync " + Inside(splitter, middle) + " mousedown 1");
  Xdotool("mousemove --sync " + Inside(splitter, middle + QPoint(30, 0)));
  Xdotool("mousemove --sync " + Inside(splitter, middle + QPoint(60, 0)) + " mouseup 1");
  ASSERT_TRUE(test::WaitFor([&] { return splitter.x() > start + 40; }));
  EXPECT_TRUE(test::WaitFor([&] { return RowOf<TLabelInterface>("Scale").Label().width() > labelWidth + 40; }));
  EXPECT_EQ(UIConfigManager()->Fractal().FormulaLabelWidth(), splitter.x() * 96 / FPanel->logicalDpiY());
  Keep("formula-panel-splitter");
}

}  // namespace
}  // namespace zt
