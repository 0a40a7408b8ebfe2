// The Statistics and Fractal Mode windows on a real X server, the pointer moved by xdotool as a person would: resting
// on the Statistics window's progress value shows its help text on the Fractal Mode window's Info page, over the
// histogram the label names the bin under the pointer, and in Switch mode and while the eyedropper picks a number the
// preview of the docked window follows the pointer across the fractal and blanks when it leaves. Run by CTest on Xvfb at 96 DPI and at 144 DPI with
// Qt's scaling, with and without a window manager; skipped elsewhere. The screenshots stay in the run's artifact
// folder.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <functional>
#include <string>

#include "controls/SmallControls.h"
#include "controls/AdvDockBar.h"
#include "controls/AdvSpeedButton.h"
#include "controls/Eyedropper.h"
#include "controls/SystemColors.h"
#include "controls/ToolManager.h"
#include "document/InteractiveFractal.h"
#include "engine/Layer.h"
#include "layers/Formula.h"
#include "layers/Mapping.h"
#include "controls/AdvPanel.h"
#include "shell/FractalForm.h"
#include "shell/HelpViewer.h"
#include "shell/tests/ShellFixture.h"
#include "tools/small/ModeToolForm.h"
#include "tools/small/StatisticsToolForm.h"

namespace zt {
namespace {

class XcbSmallTools : public test::ShellFixture {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real X server";
    ShellFixture::SetUp();
    // The shell's test tools stand in the slots until the main form is made again with the real windows.
    RegisterModeToolForm(ToolWindowServices());
    RegisterStatisticsToolForm(ToolWindowServices());
    FMain.reset();
    MakeMainForm();
    FViewer = std::make_unique<THelpViewer>(THelpPlaces{ProgramHelpPlaces().HelpFolder, ""});
    FViewer->LoadPopups();  // the start-up's job
    UIConfigManager()->Fractal().SetDefaultWidth(160);
    UIConfigManager()->Fractal().SetDefaultHeight(120);
    UIConfigManager()->Fractal().SetResizeWithWindow(false);
    UIConfigManager()->Fractal().SetShowAnimationBar(false);
    // A fractal whose formula names a related one, for Switch mode.
    FWindow = CreateDocumentForm<TFractalForm>(std::string(ZT_SOURCE_DIR "/shell/tests/data/Switch.zfm"),
                                               std::string("Switching_Mandel"));
    FWindow->move(0, 0);
    FWindow->show();
    // Half the screen; the tool windows at the screen's right edge, all of them on the screen where the pointer
    // reaches them and none covering another.
    const QRect screen = FWindow->screen()->geometry();
    FWindow->resize(screen.size() / 2);
    Activate(*FWindow);
    ASSERT_TRUE(test::WaitFor([&] { return FWindow->Fractal().Finished(); }, 60000));
    FMode = &Show<TModeToolForm>(TToolKind::tkMode, screen.width() / 2 + 40, 0);
    FStatistics = &Show<TStatisticsToolForm>(TToolKind::tkStatistics, FMode->x(), FMode->frameGeometry().bottom() + 40);
    ASSERT_TRUE(screen.contains(FMode->frameGeometry()) && screen.contains(FStatistics->frameGeometry()));
  }
  void TearDown() override {
    Eyedropper().Abort();  // a failed pick must not outlive the layer that holds its target
    ShellFixture::TearDown();
    FViewer.reset();
  }

  template <class TForm>
  TForm& Show(TToolKind kind, int left, int top) {
    TToolConfig& tool = FMain->ToolManager().ToolClasses(ToolClassName(kind));
    tool.SetDocked(false);
    tool.Show();
    auto* form = dynamic_cast<TForm*>(tool.Form());
    EXPECT_NE(form, nullptr);
    form->move(left, top);
    EXPECT_TRUE(test::WaitFor([&] { return form->isVisible() && form->windowHandle()->isExposed(); }));
    EXPECT_TRUE(test::WaitFor([&] { return form->pos() == QPoint(left, top); }));
    return *form;
  }
  // Xdotool's words for a point of Widget, in the X server's pixels of its window.
  static std::string Inside(const QWidget& widget, QPoint p) {
    const QWidget& window = *widget.window();
    const QPoint device = widget.mapTo(&window, p) * window.devicePixelRatio();
    return "--window " + std::to_string(window.winId()) + " " + std::to_string(device.x()) + " " +
           std::to_string(device.y());
  }

  TModeToolForm* DockedMode();
  QImage PreviewAt(TModeToolForm& mode, QPoint point, const std::function<std::string()>& taken);
  void ExpectBlankPreviewOffTheFractal(TModeToolForm& mode, const std::string& screenshot);

  std::unique_ptr<THelpViewer> FViewer;
  TFractalForm* FWindow = nullptr;
  TModeToolForm* FMode = nullptr;
  TStatisticsToolForm* FStatistics = nullptr;
};

TEST_F(XcbSmallTools, ThePointerRestingOnTheProgressValueShowsItsHelpOnTheInfoPage) {
  FStatistics->PageControl().setCurrentIndex(TStatisticsToolForm::kFractalPage);
  QApplication::processEvents();
  ASSERT_EQ(FMode->Page(), TModePage::mpNormal);
  const TAdvLabel& value = FStatistics->ProgressValue();
  Xdotool("mousemove --sync " + Inside(value, QPoint(4, value.height() / 2)));
  std::string text, keyword;
  FViewer->GetPopupInfo(1700, text, keyword);
  EXPECT_TRUE(test::WaitFor([&] { return FMode->Page() == TModePage::mpInfo && FMode->InfoText() == text; }));
  EXPECT_TRUE(FMode->InfoLabel().isVisible());
  Screenshot("info-page");
  // Off every control with help: the Normal page comes back.
  Xdotool("mousemove --sync " + Inside(*FWindow, QPoint(FWindow->width() / 2, FWindow->height() / 2)));
  EXPECT_TRUE(test::WaitFor([&] { return FMode->Page() == TModePage::mpNormal; }));
}

TEST_F(XcbSmallTools, OverTheHistogramTheLabelNamesTheBinUnderThePointer) {
  FStatistics->PageControl().setCurrentIndex(TStatisticsToolForm::kIterationsPage);
  QApplication::processEvents();
  TIterationsDisplay& panel = FStatistics->IterationsPanel();
  TLayerStatistics& statistics = FWindow->Fractal().ActiveLayer()->Statistics();
  for (const int x : {panel.width() / 3, panel.width() * 2 / 3}) {
    const QPoint point(x, panel.height() / 2);
    Xdotool("mousemove --sync " + Inside(panel, point));
    statistics.Lock();
    const int bin = FStatistics->Histogram().BinAt(x, statistics.HistogramCount());
    const std::string expected = "Iterations: " + std::to_string(statistics.HistogramIteration(bin));
    statistics.Unlock();
    EXPECT_TRUE(test::WaitFor([&] { return FStatistics->IterationsLabel().Caption().toStdString() == expected; }))
        << FStatistics->IterationsLabel().Caption().toStdString() << " instead of " << expected;
  }
  Screenshot("histogram");
  Xdotool("mousemove --sync " + Inside(*FWindow, QPoint(FWindow->width() / 2, FWindow->height() / 2)));
  EXPECT_TRUE(test::WaitFor([&] { return FStatistics->IterationsLabel().Caption().isEmpty(); }));
}

// The Fractal Mode window docked in the fractal window, where the program first shows it.
TModeToolForm* XcbSmallTools::DockedMode() {
  TToolConfig& tool = FMain->ToolManager().ToolClasses(ToolClassName(TToolKind::tkMode));
  tool.SetDocked(true);
  tool.Show();
  TModeToolForm* mode = nullptr;
  EXPECT_TRUE(test::WaitFor([&] {
    mode = dynamic_cast<TModeToolForm*>(FWindow->FractalDockBar().ToolClasses(tool.FormClassName()).Form());
    return mode != nullptr && mode->isVisible();
  }));
  return mode;
}

// Moves the pointer to Point of the fractal's display and waits until the preview document shows its picture for
// that point (Changed tells when the document took it) and has calculated it; then its picture.
QImage XcbSmallTools::PreviewAt(TModeToolForm& mode, QPoint point, const std::function<std::string()>& taken) {
  const std::string before = taken();
  Xdotool("mousemove --sync " + Inside(FWindow->Display(), point));
  EXPECT_TRUE(test::WaitFor([&] {
    return mode.PreviewState() == TModePreviewState::psInsideFractal && taken() != before;
  }, 30000));
  EXPECT_TRUE(test::WaitFor([&] { return mode.PreviewFractal()->Finished(); }, 30000));
  test::WaitFor([] { return false; }, 300);
  return mode.PreviewDisplay().grab().toImage();
}

// Moves the pointer onto the Statistics window, off the fractal: the preview blanks.
void XcbSmallTools::ExpectBlankPreviewOffTheFractal(TModeToolForm& mode, const std::string& screenshot) {
  Xdotool("mousemove --sync " + Inside(*FStatistics, QPoint(FStatistics->width() / 2, FStatistics->height() / 2)));
  EXPECT_TRUE(test::WaitFor([&] { return mode.PreviewState() == TModePreviewState::psOutsideFractal; }));
  const QImage blank = mode.PreviewDisplay().grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(blank.pixel(blank.width() / 2, blank.height() / 2), SystemColor(TSystemColor::clBtnFace).rgb());
  Screenshot(screenshot);
}

TEST_F(XcbSmallTools, InSwitchModeTheDockedPreviewFollowsThePointerOverTheFractalAndBlanksOffIt) {
  TModeToolForm* mode = DockedMode();
  ASSERT_NE(mode, nullptr);
  FWindow->SetStatus(TAdjustStatus::adjSwitch);
  ASSERT_EQ(mode->Page(), TModePage::mpPreview);
  QWidget& display = FWindow->Display();
  // The preview formula's parameters: the point it was switched at.
  const auto switchedAt = [&] { return mode->PreviewFractal()->All().GetLayer(0)->Formula().SaveToParText("seed"); };
  const QImage first = PreviewAt(*mode, QPoint(display.width() / 4, display.height() / 3), switchedAt);
  Screenshot("switch-preview-1");
  const QImage second = PreviewAt(*mode, QPoint(display.width() * 3 / 5, display.height() / 2), switchedAt);
  Screenshot("switch-preview-2");
  EXPECT_NE(first, second);
  ExpectBlankPreviewOffTheFractal(*mode, "switch-preview-blank");
  FWindow->SetStatus(TAdjustStatus::adjNone);
}

TEST_F(XcbSmallTools, PickingTheCentreTheDockedPreviewShowsTheLayerAroundThePointAndBlanksOffTheFractal) {
  TModeToolForm* mode = DockedMode();
  ASSERT_NE(mode, nullptr);
  IComplexValue& centre = FWindow->Fractal().ActiveLayer()->Mapping().Center();
  const std::string own = centre.RealValue() + "/" + centre.ImagValue();
  Eyedropper().StartEyedropper([](TEyedropAction, TComplexValue*) {}, &centre);
  ASSERT_EQ(mode->Page(), TModePage::mpPreview);
  ASSERT_TRUE(mode->EyedropperButton().isVisible());
  QWidget& display = FWindow->Display();
  // The centre of the preview's copy of the layer: the point under the pointer.
  const auto centredAt = [&] {
    IComplexValue& copy = mode->PreviewFractal()->All().GetLayer(0)->Mapping().Center();
    return copy.RealValue() + "/" + copy.ImagValue();
  };
  const QImage first = PreviewAt(*mode, QPoint(display.width() / 4, display.height() / 3), centredAt);
  Screenshot("eyedropper-preview-1");
  const QImage second = PreviewAt(*mode, QPoint(display.width() * 3 / 5, display.height() / 2), centredAt);
  Screenshot("eyedropper-preview-2");
  EXPECT_NE(first, second);
  // Only the copy moved.
  EXPECT_EQ(centre.RealValue() + "/" + centre.ImagValue(), own);
  ExpectBlankPreviewOffTheFractal(*mode, "eyedropper-preview-blank");
  Eyedropper().Abort();
  EXPECT_EQ(mode->PreviewFractal(), nullptr);
}

}  // namespace
}  // namespace zt
