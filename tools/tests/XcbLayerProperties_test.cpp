// The Layer Properties window on an X server (Xvfb with the xcb platform, with and without a window manager, at 96
// DPI and at 144 DPI with Qt's scaling): docked in the first fractal window of a fresh home, a magnification typed
// with real keys reaches both selected layers; dragged out by its caption with the real pointer it floats and still
// edits the active window's layers; on the Mapping tab a row dragged onto another moves that transformation in both
// selected layers, and the splitter below the list gives it room for its Reload and Edit buttons. The screen is kept docked and floating. Skipped elsewhere.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTabBar>
#include <QTest>
#include <cstdlib>

#include "controls/toolwindows/AdvDockBar.h"
#include "controls/widgets/AdvPanel.h"
#include "controls/widgets/AdvSpeedButton.h"
#include "controls/widgets/AdvSplitter.h"
#include "controls/widgets/SmallControls.h"
#include "controls/toolwindows/ToolManager.h"
#include "controls/tests/XcbInput.h"
#include "controls/widgets/EditListBox.h"
#include "engine/Layer.h"
#include "layers/Mapping.h"
#include "layers/Transform.h"
#include "shell/ToolWindowServices.h"
#include "tools/layer/LayerToolForm.h"
#include "tools/tests/AdapterFixture.h"

namespace zt {
namespace {

using namespace zt::testing;

class XcbLayerProperties : public test::ToolDocumentFixture {
 protected:
  void SetUp() override {
    if (!OnXcb()) GTEST_SKIP() << "needs an X server";
    ShellFixture::SetUp();
    RegisterLayerToolForm();
    FMain.reset();
    MakeMainForm();
    UIConfigManager()->General().SetToolInputDelay(-1);
    OpenDocument(std::string(ZT_TEST_DATA) + "/Layers.zpr", "Layer_Tests");
    if (HasFatalFailure()) return;
    FForm->setGeometry(20, 40, 760, 620);
    ASSERT_TRUE(Settled(*FForm));
    test::SelectLayers(FForm->Fractal(), {0, 1});
  }

  std::string Magnification(int index) const {
    return test::LayerAt(FForm->Fractal(), index).Mapping().Magnification().Value();
  }
  // Shows the Location tab by a click on it and types Text into the magnification.
  static void TypeMagnification(TLayerToolForm& tool, const char* text) {
    QTabBar& tabs = *tool.PageControl().tabBar();
    Click(ScreenPoint(tabs, tabs.tabRect(TLayerToolForm::kLocationPage).center()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tool.PageControl().currentIndex() == 0; }, 3000));
    QWidget& input = tool.LocInput(TLayerToolForm::liMagn);
    ASSERT_TRUE(QTest::qWaitFor([&] { return input.isVisible(); }, 3000));
    Click(ScreenPoint(input, input.rect().center()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return input.hasFocus(); }, 3000));
    Keys({"ctrl+a", text, "Return"});
  }
};

TEST_F(XcbLayerProperties, DockedInTheFirstWindowItEditsTheSelectedLayersAndDraggedOutItFloatsAndStillEdits) {
  const std::string name = ToolClassName(TToolKind::tkLayer);
  TToolPanel& panel = FForm->DockBar()->ToolClasses(name);
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel.isVisible(); }, 3000));
  auto* docked = dynamic_cast<TLayerToolForm*>(panel.Form());
  ASSERT_NE(docked, nullptr);
  TypeMagnification(*docked, "4");
  EXPECT_TRUE(QTest::qWaitFor([&] { return Magnification(0) == "4" && Magnification(1) == "4"; }, 3000))
      << Magnification(0) << " " << Magnification(1);
  EXPECT_EQ(Magnification(2), "2");
  SaveScreenshot(*FForm, "layer-properties-docked");

  // Out by the panel's caption, away from the fractal window.
  const QPoint caption = ScreenPoint(panel, QPoint(ScaleDpi(panel, 60), ScaleDpi(panel, 8)));
  MoveTo(caption);
  ButtonDown();
  MoveTo(caption + QPoint(-20, 20));
  MoveTo(QPoint(820, 120));
  MoveTo(QPoint(840, 140));
  ButtonUp();
  TToolConfig& tool = FMain->ToolManager().ToolClasses(name);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !tool.Docked() && tool.Form() != nullptr; }, 3000));
  auto* floating = dynamic_cast<TLayerToolForm*>(tool.Form());
  ASSERT_NE(floating, nullptr);
  ASSERT_TRUE(Settled(*floating));
  // The floating window follows the active fractal window.
  FForm->activateWindow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return floating->Fractal() == &FForm->Fractal(); }, 3000));
  TypeMagnification(*floating, "8");
  EXPECT_TRUE(QTest::qWaitFor([&] { return Magnification(0) == "8" && Magnification(1) == "8"; }, 3000))
      << Magnification(0) << " " << Magnification(1);
  SaveScreenshot(*floating, "layer-properties-floating");
  floating->PageControl().setCurrentIndex(TLayerToolForm::kFormulaPage);
  QTest::qWait(InputSettleMs);
  SaveScreenshot(*floating, "layer-properties-formula");
  floating->PageControl().setCurrentIndex(TLayerToolForm::kInsidePage);
  QTest::qWait(InputSettleMs);
  SaveScreenshot(*floating, "layer-properties-inside");
}

class XcbLayerPropertiesMapping : public test::ToolDocumentFixture {
 protected:
  void SetUp() override {
    if (!OnXcb()) GTEST_SKIP() << "needs an X server";
    ShellFixture::SetUp();
    RegisterLayerToolForm();
    FMain.reset();
    MakeMainForm();
    OpenDocument(std::string(ZT_TEST_DATA) + "/Mapping.zpr", "Mapping_Tests");
    if (HasFatalFailure()) return;
    FForm->setGeometry(20, 40, 760, 620);
    ASSERT_TRUE(Settled(*FForm));
    test::SelectLayers(FForm->Fractal(), {0, 1});
  }

  // The docked Layer Properties window once its Mapping tab was clicked; nullptr when it does not show.
  TLayerToolForm* ClickMappingTab() const {
    TToolPanel& panel = FForm->DockBar()->ToolClasses(ToolClassName(TToolKind::tkLayer));
    if (!QTest::qWaitFor([&] { return panel.isVisible(); }, 3000)) return nullptr;
    auto* tool = dynamic_cast<TLayerToolForm*>(panel.Form());
    if (tool == nullptr) return nullptr;
    QTabBar& tabs = *tool->PageControl().tabBar();
    Click(ScreenPoint(tabs, tabs.tabRect(TLayerToolForm::kMappingPage).center()));
    return tool;
  }
  // A layer's transformations by caption.
  std::string Transforms(int index) const {
    std::string captions;
    const TTransformList& list = test::LayerAt(FForm->Fractal(), index).Mapping().Transforms();
    for (int i = 0; i < list.Count(); ++i) captions += (i > 0 ? " " : "") + list.GetTransform(i).Caption();
    return captions;
  }
};

TEST_F(XcbLayerPropertiesMapping, ARowDraggedOntoAnotherMovesThatTransformationInBothSelectedLayers) {
  TLayerToolForm* tool = ClickMappingTab();
  ASSERT_NE(tool, nullptr);
  TEditListBox& list = *tool->MapControls().List;
  ASSERT_TRUE(QTest::qWaitFor([&] { return list.isVisible() && list.Count() == 2; }, 3000)) << list.Count();
  const auto row = [&list](int index) {
    return ScreenPoint(*list.viewport(), list.visualItemRect(list.item(index)).center());
  };
  // C, the second row, onto A, the first.
  ASSERT_TRUE(DragAndDrop(row(1), row(0)));
  EXPECT_TRUE(QTest::qWaitFor([&] { return Transforms(0) == "C A B" && Transforms(1) == "C A"; }, 5000))
      << Transforms(0) << " | " << Transforms(1);
  EXPECT_EQ(list.item(0)->text(), "C");
  // A row dropped onto itself stays.
  ASSERT_TRUE(DragAndDrop(row(1), row(1) + QPoint(0, 2)));
  QTest::qWait(300);
  EXPECT_EQ(Transforms(1), "C A");
  SaveScreenshot(*FForm, "layer-properties-mapping");
}

TEST_F(XcbLayerPropertiesMapping, TheSplitterDraggedDownGivesTheListRoomForReloadAndEdit) {
  TLayerToolForm* tool = ClickMappingTab();
  ASSERT_NE(tool, nullptr);
  TAdvPanel& list = tool->MapListPanel();
  const TLayerToolForm::TFormulaTab& tab = tool->FormulaTab(TLayerToolForm::kMappingPage);
  ASSERT_TRUE(QTest::qWaitFor([&] { return list.isVisible(); }, 3000));
  EXPECT_TRUE(tab.EditButton->isHidden());
  const int start = list.height();
  // The splitter's middle, right below the list panel.
  const QPoint splitter = ScreenPoint(list, QPoint(list.width() / 2, start + tool->MapSplitter().height() / 2));
  Drag(splitter, splitter + QPoint(0, ScaleDpi(*tool, 60)));
  EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(list.height() - start - ScaleDpi(*tool, 60)) <= 1; }, 3000))
      << list.height() << " after " << start;
  EXPECT_TRUE(QTest::qWaitFor([&] { return tab.EditButton->isVisible() && tab.ReloadButton->isVisible(); }, 3000));
  SaveScreenshot(*FForm, "layer-properties-mapping-splitter");
}

}  // namespace
}  // namespace zt
