// The Statistics and Fractal Mode windows on a real X server, the pointer moved by xdotool as a person would: resting
// on the Statistics window's progress value shows its help text on the Fractal Mode window's Info page, over the
// histogram the label names the bin under the pointer, and in Switch mode and while the eyedropper picks a number the
// preview of the docked window follows the pointer across the fractal and blanks when it leaves; Ctrl+Shift+X in a
// magnification edit opens the Exploring window, whose plane previews the value under the pointer, zooms and pans
// by drags and sets the value on a click (Esc ends it without a change). Run by CTest on Xvfb at 96 DPI and at 144 DPI with
// Qt's scaling, with and without a window manager; skipped elsewhere. The screenshots stay in the run's artifact
// folder.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

#include "controls/widgets/SmallControls.h"
#include "controls/toolwindows/AdvDockBar.h"
#include "controls/widgets/AdvSpeedButton.h"
#include "controls/Eyedropper.h"
#include "controls/SystemColors.h"
#include "controls/toolwindows/ToolManager.h"
#include "document/InteractiveFractal.h"
#include "engine/Layer.h"
#include "layers/Formula.h"
#include "layers/History.h"
#include "layers/Mapping.h"
#include "engine/display/UpdateManager.h"
#include "controls/widgets/AdvPanel.h"
#include "controls/animation/AnimationEdit.h"
#include "foundation/ExtendedText.h"
#include "shell/ToolWindowServices.h"
#include "shell/tests/support/CalculationWait.h"
#include "tools/adapters/AnimationAdapters.h"
#include "shell/fractal/FractalDisplay.h"
#include "shell/fractal/FractalForm.h"
#include "shell/help/HelpViewer.h"
#include "shell/fractal/SelectArea.h"
#include "shell/tests/ShellFixture.h"
#include "tools/modes/ExploreForm.h"
#include "tools/modes/ExploreRuler.h"
#include "tools/modes/ModeToolForm.h"
#include "tools/statistics/StatisticsToolForm.h"
#include "tools/tests/FractalWindowSettings.h"

namespace zt {
namespace {

class XcbSmallTools : public test::ShellFixture {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real X server";
    ShellFixture::SetUp();
    // The shell's test tools stand in for the real windows until the main form is made again with them.
    RegisterModeToolForm();
    RegisterStatisticsToolForm();
    FMain.reset();
    MakeMainForm();
    FViewer = std::make_unique<THelpViewer>(THelpPlaces{ProgramHelpPlaces().HelpFolder, ""});
    FViewer->LoadPopups();  // the start-up's job
    test::UseFixedFractalWindows(160, 120);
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
    ASSERT_TRUE(test::WaitForCalculation(FWindow->Fractal()));
    FMode = &Show<TModeToolForm>(TToolKind::tkMode, screen.width() / 2 + 40, 0);
    FStatistics = &Show<TStatisticsToolForm>(TToolKind::tkStatistics, FMode->x(), FMode->frameGeometry().bottom() + 40);
    ASSERT_TRUE(screen.contains(FMode->frameGeometry()) && screen.contains(FStatistics->frameGeometry()));
  }
  void TearDown() override {
    Eyedropper().Abort();  // a failed pick must not outlive the layer that holds its target
    Register<IExploreWindow>(nullptr);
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

  // Presses at From, moves to To in steps and releases there, holding Modifier (an xdotool key name) when given.
  static void Drag(const QWidget& widget, QPoint from, QPoint to, const std::string& modifier = "") {
    std::string words = "mousemove --sync " + Inside(widget, from);
    if (!modifier.empty()) words += " keydown " + modifier;
    words += " mousedown 1 sleep 0.1";
    for (int step = 1; step <= 5; ++step)
      words += " mousemove " + Inside(widget, from + (to - from) * step / 5) + " sleep 0.05";
    words += " sleep 0.1 mouseup 1";
    if (!modifier.empty()) words += " keyup " + modifier;
    Xdotool(words);
  }

  TModeToolForm* DockedMode();
  QImage PreviewAt(TModeToolForm& mode, const QWidget& over, QPoint point, const std::function<std::string()>& taken);
  void ExpectBlankPreviewOffTheFractal(TModeToolForm& mode, const std::string& screenshot);

  std::unique_ptr<THelpViewer> FViewer;
  TFractalForm* FWindow = nullptr;
  TModeToolForm* FMode = nullptr;
  TStatisticsToolForm* FStatistics = nullptr;
};

// With the OpenGL display the window's own bitmap is no full picture: the Select page still shows the part of the
// picture under the selection box.
TEST_F(XcbSmallTools, TheSelectPageShowsThePictureUnderTheBoxAlsoWithTheOpenGLDisplay) {
  UIConfigManager()->Fractal().SetOpenGL(true);
  auto* window = CreateDocumentForm<TFractalForm>(std::string(ZT_SOURCE_DIR "/shell/tests/data/Switch.zfm"),
                                                  std::string("Switching_Mandel"));
  window->move(0, 0);
  window->show();
  window->resize(FWindow->size());
  Activate(*window);
  ASSERT_TRUE(test::WaitForCalculation(window->Fractal()));
  if (TAdvPanel::OpenGLAvailable()) {
    EXPECT_NE(window->DisplayPart().SurfaceManager(), nullptr);
  }
  Xdotool("key Prior");
  ASSERT_TRUE(test::WaitFor([&] { return FMode->Page() == TModePage::mpSelect && FMode->SelectBitmap() != nullptr; }));
  const QImage picture = *FMode->SelectBitmap();
  const QRgb face = SystemColor(TSystemColor::clBtnFace).rgb();
  int shown = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) shown += picture.pixel(x, y) != face ? 1 : 0;
  EXPECT_GT(shown, picture.width() * picture.height() * 9 / 10);
  // The box's middle shows what the window shows there.
  const QRgb middle = picture.pixel(picture.width() / 2, picture.height() / 2);
  std::uint8_t line[3 * 4096];
  TUpdateManager& display = window->Fractal().UpdateManager();
  const TPoint centre = SelectArea().Center();
  ASSERT_LT(display.Width(), 4096);
  display.GetImageLine(centre.Y, line, TMergeBackgroundMode::mbBlocks);
  const std::uint8_t* pixel = line + 3 * centre.X;
  EXPECT_LE(std::abs(qRed(middle) - pixel[2]) + std::abs(qGreen(middle) - pixel[1]) + std::abs(qBlue(middle) - pixel[0]),
            48);
  SelectArea().Hide();
}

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

// Moves the pointer to Point of Over (the fractal's display or the Exploring window's plane) and waits until the
// preview document shows its picture for that point (Taken tells when the document took it) and has calculated it;
// then its picture.
QImage XcbSmallTools::PreviewAt(TModeToolForm& mode, const QWidget& over, QPoint point,
                                const std::function<std::string()>& taken) {
  const std::string before = taken();
  Xdotool("mousemove --sync " + Inside(over, point));
  EXPECT_TRUE(test::WaitFor([&] {
    return mode.PreviewState() == TModePreviewState::psInsideFractal && taken() != before;
  }, 30000));
  EXPECT_TRUE(test::WaitForCalculation(*mode.PreviewFractal()));
  // Until the last of the picture is merged into the bitmap the display paints.
  EXPECT_TRUE(test::WaitFor([&] { return mode.PreviewFractal()->UpdateManager().UpdatesFinished(); }, 20000));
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
  const QImage first = PreviewAt(*mode, display, QPoint(display.width() / 4, display.height() / 3), switchedAt);
  Screenshot("switch-preview-1");
  const QImage second = PreviewAt(*mode, display, QPoint(display.width() * 3 / 5, display.height() / 2), switchedAt);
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
  const QImage first = PreviewAt(*mode, display, QPoint(display.width() / 4, display.height() / 3), centredAt);
  Screenshot("eyedropper-preview-1");
  const QImage second = PreviewAt(*mode, display, QPoint(display.width() * 3 / 5, display.height() / 2), centredAt);
  Screenshot("eyedropper-preview-2");
  EXPECT_NE(first, second);
  // Only the copy moved.
  EXPECT_EQ(centre.RealValue() + "/" + centre.ImagValue(), own);
  ExpectBlankPreviewOffTheFractal(*mode, "eyedropper-preview-blank");
  Eyedropper().Abort();
  EXPECT_EQ(mode->PreviewFractal(), nullptr);
}

TEST_F(XcbSmallTools, ExploringTheMagnificationPreviewsThePlaneUnderThePointerAndAClickSetsItAsOneUndoStep) {
  TModeToolForm* mode = DockedMode();
  ASSERT_NE(mode, nullptr);
  RegisterExploreForm();
  IAnimatedFloatValue& magnification = FWindow->Fractal().ActiveLayer()->Mapping().Magnification();
  const std::string own = magnification.Value();
  // The layer's magnification edit, as a tool window shows it, where the floating Fractal Mode window was.
  QWidget host;
  host.setWindowTitle("Magnification");
  auto* edit = new TAnimationEdit(&host);
  edit->setGeometry(ScaleDpi(host, 8), ScaleDpi(host, 8), ScaleDpi(host, 160), edit->sizeHint().height());
  host.resize(ScaleDpi(host, 176), edit->sizeHint().height() + ScaleDpi(host, 16));
  TInterfacePtr<IAnimationFloatAdapter> adapter = CreateFloatAdapter(*edit, nullptr);
  adapter->AddSource(TInterfacePtr<IFloatValue>(&magnification), 0);
  host.move(FMode->pos());
  host.show();
  ASSERT_TRUE(test::WaitFor([&] { return host.windowHandle()->isExposed(); }));
  const QRect screen = FWindow->screen()->geometry();
  const int steps = FWindow->Fractal().History().Count();

  // Ctrl+Shift+X in the edit opens the window, placed under the fractal window.
  const auto explore = [&] {
    Xdotool("mousemove --sync " + Inside(*edit, QPoint(edit->width() / 2, edit->height() / 2)) + " click 1");
    EXPECT_TRUE(test::WaitFor([&] { return edit->hasFocus(); }));
    Xdotool("key --clearmodifiers ctrl+shift+x");
    TExploreForm* form = nullptr;
    EXPECT_TRUE(test::WaitFor([&] {
      form = ExploreForm();
      return form != nullptr && form->isVisible() && form->windowHandle()->isExposed();
    }));
    if (form == nullptr) return form;
    const QPoint place(0, FWindow->frameGeometry().bottom() + 20);
    form->resize(FWindow->width(), screen.bottom() - place.y() - 60);
    form->move(place);
    EXPECT_TRUE(test::WaitFor([&] { return form->pos() == place; }));
    EXPECT_TRUE(screen.contains(form->frameGeometry()));
    return form;
  };
  TExploreForm* form = explore();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->windowTitle(), "Exploring");
  EXPECT_FALSE(form->IsComplex());
  QWidget& plane = form->Panel();
  ASSERT_GT(plane.height(), 100);

  // The pointer over the plane tries its values in the preview.
  const auto previewed = [&] {
    return mode->PreviewFractal()->All().GetLayer(0)->Mapping().Magnification().Value();
  };
  // Right of the starting value: a magnification stays positive there.
  const QImage first = PreviewAt(*mode, plane, QPoint(plane.width() * 3 / 5, plane.height() / 2), previewed);
  Screenshot("explore-preview-1");
  const QImage second = PreviewAt(*mode, plane, QPoint(plane.width() * 4 / 5, plane.height() / 2), previewed);
  Screenshot("explore-preview-2");
  EXPECT_NE(first, second);

  // A Shift-drag down widens the range, a drag on the ruler pans; neither picks.
  const long double range = form->Range();
  Drag(plane, QPoint(plane.width() / 2, plane.height() / 4), QPoint(plane.width() / 2, plane.height() * 3 / 4),
       "shift");
  EXPECT_TRUE(test::WaitFor([&] { return form->Range() > range; }));
  EXPECT_EQ(TextToExtended(form->RangeEdit().text().toStdString()), TextToExtended(ExtendedToTextDigits(form->Range(), 4)));
  const auto centre = [] { return Eyedropper().View()->Center().RealValue(); };
  const std::string before = centre();
  TExploreRuler& ruler = form->HorzRuler();
  Drag(ruler, QPoint(ruler.width() / 3, ruler.height() / 2), QPoint(ruler.width() / 2, ruler.height() / 2));
  EXPECT_TRUE(test::WaitFor([&] { return centre() != before; }));
  EXPECT_TRUE(Eyedropper().Exploring());
  Screenshot("explore-panned");
  EXPECT_EQ(magnification.Value(), own);

  // A click sets the magnification as one undo step and closes the window; Ctrl+Z in the fractal window undoes it.
  // Right of where the ruler drag took the starting value.
  const QPoint at(plane.width() * 5 / 6, plane.height() / 2);
  TComplexValue picked;
  Eyedropper().View()->GetPixelValue(plane, at.x(), at.y(), picked);
  ASSERT_GT(TextToExtended(picked.RealValue()), TextToExtended(own));
  Xdotool("mousemove --sync " + Inside(plane, at) + " sleep 0.1 click 1");
  EXPECT_TRUE(test::WaitFor([&] { return ExploreForm() == nullptr && !Eyedropper().Active(); }));
  EXPECT_EQ(TextToExtended(magnification.Value()), TextToExtended(picked.RealValue()));
  // The document records the step once it took the change.
  THistoryList& history = FWindow->Fractal().History();
  EXPECT_TRUE(test::WaitFor([&] { return history.Count() == steps + 1; }));
  Activate(*FWindow);
  FWindow->Display().setFocus();
  Xdotool("key --window " + std::to_string(FWindow->winId()) + " ctrl+z");
  EXPECT_TRUE(test::WaitFor([&] { return magnification.Value() == own; }));

  // Esc in the window ends Explore mode and leaves the magnification as it was.
  form = explore();
  ASSERT_NE(form, nullptr);
  Xdotool("mousemove --sync " + Inside(form->Panel(), QPoint(form->Panel().width() / 4, form->Panel().height() / 3)));
  Activate(*form);
  Screenshot("explore-second");
  Xdotool("key Escape");
  EXPECT_TRUE(test::WaitFor([&] { return ExploreForm() == nullptr && !Eyedropper().Active(); }));
  EXPECT_EQ(magnification.Value(), own);
}

}  // namespace
}  // namespace zt
