// The Fractal Mode window, offscreen, on real fractal windows: the gestures of the Normal page, the mode buttons
// and pages, the Select page's choices and Apply, the eyedropper and Explore buttons, and the Info page with the
// help text of the control under the pointer.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QTest>
#include <optional>
#include <string>

#include "controls/widgets/AdvSpeedButton.h"
#include "controls/Eyedropper.h"
#include "controls/widgets/SmallControls.h"
#include "controls/SystemColors.h"
#include "controls/toolwindows/ToolManager.h"
#include "document/InteractiveFractal.h"
#include "engine/Layer.h"
#include "formula/parameters/Params.h"
#include "layers/Formula.h"
#include "controls/widgets/AdvPanel.h"
#include "shell/fractal/FractalForm.h"
#include "shell/fractal/FractalInteraction.h"
#include "shell/fractal/FractalManager.h"
#include "shell/help/HelpViewer.h"
#include "shell/MenuImages.h"
#include "shell/fractal/SelectArea.h"
#include "shell/ToolWindowServices.h"
#include "shell/tests/ShellFixture.h"
#include "shell/tests/support/CalculationWait.h"
#include "tools/modes/ModeToolForm.h"
#include "tools/statistics/StatisticsToolForm.h"
#include "tools/tests/FractalWindowSettings.h"
#include "shell/tests/support/MenuImageDrawn.h"

namespace zt {
namespace {

using E = TMouseActionEvent;
using A = TMouseAction;

class ModeWindow : public test::ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    // The shell's test tools stand in the slots until the main form is made again with the real windows.
    RegisterModeToolForm();
    RegisterStatisticsToolForm();
    FMain.reset();
    MakeMainForm();
    FViewer = std::make_unique<THelpViewer>(THelpPlaces{ProgramHelpPlaces().HelpFolder, ""});
    FViewer->LoadPopups();  // the start-up's job
    test::UseFixedFractalWindows(48, 36);
  }
  void TearDown() override {
    if (Eyedropper().Active()) Eyedropper().Abort();
    if (TFractalForm* form = FractalManager().FractalForm()) form->SetStatus(TAdjustStatus::adjNone);
    ShellFixture::TearDown();
    FViewer.reset();
  }

  TFractalForm* Window(const std::string& file = {}, const std::string& entry = {}) {
    auto* form = file.empty() ? CreateDocumentForm<TFractalForm>() : CreateDocumentForm<TFractalForm>(file, entry);
    form->show();
    Activate(*form);
    QApplication::processEvents();
    return form;
  }
  template <class TForm>
  TForm& Tool(TToolKind kind) {
    TToolConfig& tool = FMain->ToolManager().ToolClasses(ToolClassName(kind));
    tool.SetDocked(false);
    tool.Show();
    auto* form = dynamic_cast<TForm*>(tool.Form());
    EXPECT_NE(form, nullptr);
    QApplication::processEvents();
    return *form;
  }
  TModeToolForm& Tool() { return Tool<TModeToolForm>(TToolKind::tkMode); }
  static long double Magnification(TFractalForm& window) {
    return window.Fractal().ActiveLayer()->Mapping().Magnification().Float();
  }
  // The Statistics window with its values beside Form, the fractal window below both (no window covers another).
  TStatisticsToolForm& Statistics(TFractalForm& window, const TModeToolForm& form) {
    auto& statistics = Tool<TStatisticsToolForm>(TToolKind::tkStatistics);
    statistics.PageControl().setCurrentIndex(TStatisticsToolForm::kFractalPage);
    statistics.move(form.frameGeometry().right() + 40, form.y());
    window.move(0, std::max(form.frameGeometry().bottom(), statistics.frameGeometry().bottom()) + 40);
    QApplication::processEvents();
    return statistics;
  }
  // The pointer rests on the middle of Control (or on its point At) for one look of the idle handler.
  static void RestOn(TModeToolForm& form, QWidget& control, std::optional<QPoint> at = {}) {
    QCursor::setPos(control.mapToGlobal(at.value_or(control.rect().center())));
    form.CheckControlUnderPointer();
  }

  std::unique_ptr<THelpViewer> FViewer;
};

TEST_F(ModeWindow, TheGestureTextNamesTheFirstOfTheLeftThenTheRightButton) {
  TFractalUIConfiguration& settings = UIConfigManager()->Fractal();  // fresh settings: the defaults
  EXPECT_EQ(MouseAssignmentText(settings, A::maZoom), "Shift + Left-drag");
  EXPECT_EQ(MouseAssignmentText(settings, A::maDrag), "Ctrl + Left-drag");
  EXPECT_EQ(MouseAssignmentText(settings, A::maRotate), "Alt + Left-drag");
  EXPECT_EQ(MouseAssignmentText(settings, A::maStretch), "Shift + Ctrl + Left-drag");
  EXPECT_EQ(MouseAssignmentText(settings, A::maSkew), "Ctrl + Alt + Left-drag");
  // Zoom on the left button with Shift and on the right one without a key: the plain click comes first.
  settings.SetMouseRight(E::meClick, A::maZoom);
  EXPECT_EQ(MouseAssignmentText(settings, A::maZoom), "Right-drag");
  settings.SetMouseLeft(E::meAltClick, A::maNothing);
  EXPECT_EQ(MouseAssignmentText(settings, A::maRotate), "(nothing assigned)");
  settings.SetMouseRight(E::meCtrlAltClick, A::maRotate);
  EXPECT_EQ(MouseAssignmentText(settings, A::maRotate), "Ctrl + Alt + Right-drag");
}

TEST_F(ModeWindow, WithoutAFractalTheButtonsAreDisabledAndNoPageShows) {
  TModeToolForm& form = Tool();
  EXPECT_EQ(form.windowTitle(), "Fractal Mode");
  EXPECT_FALSE(form.NormalButton().isEnabled());
  EXPECT_FALSE(form.SelectButton().isEnabled());
  EXPECT_FALSE(form.SwitchButton().isEnabled());
  EXPECT_FALSE(form.PageControl().isVisible());
}

TEST_F(ModeWindow, TheButtonsSwitchTheWindowsModeAndThePageFollows) {
  TFractalForm* window = Window();
  TModeToolForm& form = Tool();
  EXPECT_EQ(form.windowTitle().toStdString(), "Fractal Mode - " + window->Fractal().Caption());
  EXPECT_EQ(form.Page(), TModePage::mpNormal);
  EXPECT_EQ(form.NormalValue(0).Caption(), "Shift + Left-drag");
  EXPECT_EQ(form.NormalValue(4).Caption(), "Ctrl + Alt + Left-drag");
  EXPECT_TRUE(form.NormalButton().Down());
  // The Switch button is enabled only while the active formula names a switch formula.
  EXPECT_EQ(form.SwitchButton().isEnabled(), window->Interaction().CanSwitch());

  form.SelectButton().Click();
  EXPECT_EQ(TFractalForm::Status(), TAdjustStatus::adjSelect);
  EXPECT_EQ(form.Page(), TModePage::mpSelect);
  EXPECT_TRUE(form.SelectButton().Down());
  form.NormalButton().Click();
  EXPECT_EQ(TFractalForm::Status(), TAdjustStatus::adjNone);
  EXPECT_EQ(form.Page(), TModePage::mpNormal);
  // A change of the settings reaches the Normal page.
  UIConfigManager()->Fractal().SetMouseRight(E::meClick, A::maZoom);
  UIConfigManager()->Notify();
  EXPECT_EQ(form.NormalValue(0).Caption(), "Right-drag");
}

TEST_F(ModeWindow, CropDisablesResizeAndStretchAndApplyRunsTheChosenCommand) {
  TFractalForm* window = Window();
  TModeToolForm& form = Tool();
  form.SelectButton().Click();
  ASSERT_EQ(form.Page(), TModePage::mpSelect);
  EXPECT_TRUE(form.SelectActionButton(TModeSelectAction::saZoomIn).Down());
  EXPECT_TRUE(form.SelectResizeButton().isEnabled());
  EXPECT_EQ(form.SelectResizeButton().Down(), SelectArea().Mode() == TSelectMode::smResize);
  form.SelectStretchButton().Click();
  EXPECT_EQ(SelectArea().Mode(), TSelectMode::smStretch);
  EXPECT_TRUE(form.SelectStretchButton().Down());
  form.SelectActionButton(TModeSelectAction::saCrop).Click();
  EXPECT_EQ(form.SelectAction(), TModeSelectAction::saCrop);
  EXPECT_FALSE(form.SelectResizeButton().isEnabled());
  EXPECT_FALSE(form.SelectStretchButton().isEnabled());
  form.SelectActionButton(TModeSelectAction::saZoomIn).Click();
  EXPECT_TRUE(form.SelectStretchButton().isEnabled());
  SelectArea().SetMode(TSelectMode::smResize);

  // Apply zooms into the box.
  const long double before = Magnification(*window);
  form.SelectApplyButton().Click();
  QApplication::processEvents();
  EXPECT_GT(Magnification(*window), before * 1.5);
}

TEST_F(ModeWindow, TheSelectPreviewShowsTheBoxZoomedInOrTheImageShrunkIntoItsInverseAndGoesWithThePage) {
  TFractalForm* window = Window();
  ASSERT_TRUE(test::WaitForCalculation(window->Fractal()));
  TModeToolForm& form = Tool();
  form.resize(form.width() + 120, form.height() + 80);
  form.SelectButton().Click();
  ASSERT_NE(form.SelectBitmap(), nullptr);
  const QRgb face = SystemColor(TSystemColor::clBtnFace).rgb();
  const auto corner = [&] { return form.SelectBitmap()->pixel(0, 0); };
  EXPECT_NE(corner(), face);
  form.SelectActionButton(TModeSelectAction::saZoomOut).Click();
  ASSERT_NE(form.SelectBitmap(), nullptr);
  EXPECT_EQ(corner(), face);
  const QImage& picture = *form.SelectBitmap();
  EXPECT_NE(picture.pixel(picture.width() / 2, picture.height() / 2), face);
  // The picture keeps the aspect of the result, inside the page.
  EXPECT_EQ(form.SelectDisplay().width(), picture.width() + 2);
  EXPECT_LE(form.SelectDisplay().geometry().right(), form.PageControl().width());
  form.NormalButton().Click();
  EXPECT_EQ(form.SelectBitmap(), nullptr);
}

TEST_F(ModeWindow, TheSwitchPreviewShowsTheRelatedFractalUnderThePointerAndNothingOffTheFractal) {
  TFractalForm* window = Window(ZT_SOURCE_DIR "/shell/tests/data/Switch.zfm", "Switching_Mandel");
  ASSERT_TRUE(test::WaitForCalculation(window->Fractal()));
  TModeToolForm& form = Tool();
  form.move(window->frameGeometry().right() + 40, window->y());
  ASSERT_TRUE(form.SwitchButton().isEnabled());
  form.SwitchButton().Click();
  EXPECT_EQ(TFractalForm::Status(), TAdjustStatus::adjSwitch);
  ASSERT_EQ(form.Page(), TModePage::mpPreview);
  ASSERT_NE(form.PreviewFractal(), nullptr);
  EXPECT_TRUE(form.PreviewTimer().isActive());
  TFormula& preview = form.PreviewFractal()->All().GetLayer(0)->Formula();
  EXPECT_EQ(preview.Entry(), "Switching_Julia");
  const auto seed = [&] {
    for (int i = 0; i < preview.Params().Count(); ++i)
      if (auto* param = dynamic_cast<TComplexParam*>(&preview.Params().GetParam(i)))
        return param->Value().RealValue() + "/" + param->Value().ImagValue();
    return std::string("none");
  };
  // Over the fractal: the seed follows the pointer.
  QWidget& display = window->Display();
  QCursor::setPos(display.mapToGlobal(QPoint(display.width() / 4, display.height() / 4)));
  form.UpdatePreview();
  EXPECT_EQ(form.PreviewState(), TModePreviewState::psInsideFractal);
  const std::string first = seed();
  QCursor::setPos(display.mapToGlobal(QPoint(display.width() * 3 / 4, display.height() / 2)));
  form.UpdatePreview();
  EXPECT_NE(seed(), first);
  // Off the fractal the preview is blank.
  QCursor::setPos(form.mapToGlobal(QPoint(2, form.height() - 2)));
  form.UpdatePreview();
  EXPECT_EQ(form.PreviewState(), TModePreviewState::psOutsideFractal);
  const QImage blank = form.PreviewDisplay().grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(blank.pixel(blank.width() / 2, blank.height() / 2), SystemColor(TSystemColor::clBtnFace).rgb());
  // Leaving the page frees the preview document.
  form.NormalButton().Click();
  EXPECT_EQ(form.PreviewFractal(), nullptr);
  EXPECT_FALSE(form.PreviewTimer().isActive());
}

TEST_F(ModeWindow, ASwitchFormulaThatDoesNotCompileShowsContainsErrors) {
  TFractalForm* window = Window(ZT_TEST_DATA "/BrokenSwitch.zfm", "Switching_Broken");
  TModeToolForm& form = Tool();
  ASSERT_TRUE(window->Interaction().CanSwitch());
  form.SwitchButton().Click();
  ASSERT_EQ(form.Page(), TModePage::mpPreview);
  EXPECT_EQ(form.PreviewState(), TModePreviewState::psError);
  QCursor::setPos(window->Display().mapToGlobal(window->Display().rect().center()));
  form.UpdatePreview();
  EXPECT_EQ(form.PreviewState(), TModePreviewState::psError);
}

TEST_F(ModeWindow, PickingANumberShowsTheEyedropperOrExploreButtonAndThePreviewPage) {
  Window();
  TModeToolForm& form = Tool();
  TFloatValue target;
  Eyedropper().StartEyedropper([](TEyedropAction, TFloatValue*) {}, &target);
  EXPECT_TRUE(form.EyedropperButton().isVisible());
  EXPECT_FALSE(form.SelectButton().isVisible());
  EXPECT_FALSE(form.SwitchButton().isVisible());
  // The button shows a picture, not an empty square.
  EXPECT_EQ(form.EyedropperButton().ImageIndex(), kImageEyedropper);
  EXPECT_TRUE(test::MenuImageDrawn(kImageEyedropper));
  EXPECT_EQ(form.EyedropperButton().toolTip(), "Eyedropper Mode");
  EXPECT_EQ(form.Page(), TModePage::mpPreview);
  EXPECT_EQ(form.PreviewKind(), TModePreviewKind::pkEyedropper);
  EXPECT_TRUE(form.EyedropperButton().Down());
  Eyedropper().StartExplore([](TEyedropAction, TFloatValue*) {}, &target);
  EXPECT_EQ(form.EyedropperButton().ImageIndex(), kImageExplore);
  EXPECT_TRUE(test::MenuImageDrawn(kImageExplore));
  EXPECT_EQ(form.EyedropperButton().toolTip(), "Explore Mode");
  // Normal ends the pick.
  form.NormalButton().Click();
  EXPECT_FALSE(Eyedropper().Active());
  EXPECT_FALSE(form.EyedropperButton().isVisible());
  EXPECT_TRUE(form.SelectButton().isVisible());
  EXPECT_EQ(form.Page(), TModePage::mpNormal);
}

TEST_F(ModeWindow, TheEyedropperPreviewCalculatesTheLayerWithTheTrackedValueAndBlanksOffEverySurface) {
  TFractalForm* window = Window();
  TModeToolForm& form = Tool();
  IOrdinalValue& maxIter = window->Fractal().ActiveLayer()->Formula().MaxIter();
  const std::int32_t own = maxIter.Value();
  Eyedropper().StartEyedropper([](TEyedropAction, std::int32_t) {}, &maxIter);
  ASSERT_EQ(form.Page(), TModePage::mpPreview);
  ASSERT_NE(form.PreviewFractal(), nullptr);
  EXPECT_EQ(form.PreviewDisplay().HelpContext(), 1413);
  TLayer& preview = *form.PreviewFractal()->All().GetLayer(0);
  EXPECT_EQ(preview.Formula().MaxIter().Value(), own);

  // The value under the pointer is calculated in the copy, not in the window's layer.
  TComplexValue tracked;
  tracked.SetValue("7", "0");
  Eyedropper().Process(tracked, TEyedropProcessAction::epTrack);
  form.UpdatePreview();
  EXPECT_EQ(form.PreviewState(), TModePreviewState::psInsideFractal);
  EXPECT_EQ(preview.Formula().MaxIter().Value(), 7);
  EXPECT_EQ(maxIter.Value(), own);
  ASSERT_TRUE(test::WaitForCalculation(*form.PreviewFractal()));
  const QRgb face = SystemColor(TSystemColor::clBtnFace).rgb();
  const auto middle = [&] {
    const QImage image = form.PreviewDisplay().grab().toImage().convertToFormat(QImage::Format_RGB32);
    return image.pixel(image.width() / 2, image.height() / 2);
  };
  EXPECT_NE(middle(), face);

  // A move over no surface blanks it.
  QTest::mouseMove(form.windowHandle(), QPoint(2, form.height() - 2));
  EXPECT_FALSE(Eyedropper().IsMouseOnSurface());
  form.UpdatePreview();
  EXPECT_EQ(form.PreviewState(), TModePreviewState::psOutsideFractal);
  EXPECT_EQ(middle(), face);
  // The end of the pick frees the preview document.
  Eyedropper().Abort();
  EXPECT_EQ(form.Page(), TModePage::mpNormal);
  EXPECT_EQ(form.PreviewFractal(), nullptr);
}

TEST_F(ModeWindow, TheInfoPageShowsTheHelpOfTheControlUnderThePointerAndF1ItsKeyword) {
  TFractalForm* window = Window();
  TModeToolForm& form = Tool();
  TStatisticsToolForm& statistics = Statistics(*window, form);

  // The progress value carries help context 1700: its popup text, without a keyword.
  RestOn(form, statistics.ProgressValue());
  EXPECT_EQ(form.Page(), TModePage::mpInfo);
  std::string text, keyword;
  FViewer->GetPopupInfo(1700, text, keyword);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(form.InfoText(), text);
  EXPECT_EQ(form.InfoLabel().Caption().toStdString(), text);
  EXPECT_FALSE(form.InfoLinkLabel().isVisibleTo(&form));

  // The Select button's text ends in a link to the help index: the keyword goes to the main form for F1.
  RestOn(form, form.SelectButton());
  EXPECT_EQ(FMain->GlobalHelpKeyword(), "selection box");
  EXPECT_TRUE(form.InfoLinkLabel().isVisibleTo(&form));

  // A control without help (the page below its values): half a second later the Normal page is back and the
  // keyword gone.
  RestOn(form, statistics.PageControl(), statistics.PageControl().rect().bottomRight() - QPoint(2, 2));
  EXPECT_TRUE(form.InfoTimer().isActive());
  EXPECT_EQ(form.Page(), TModePage::mpInfo);
  EXPECT_TRUE(test::WaitFor([&] { return form.Page() == TModePage::mpNormal; }, 5000));
  EXPECT_EQ(FMain->GlobalHelpKeyword(), "");
}

TEST_F(ModeWindow, ALongInfoTextScrollsAfterASecondAndAHalfOnePixelATick) {
  TFractalForm* window = Window();
  TModeToolForm& form = Tool();
  form.resize(form.minimumSize());
  QApplication::processEvents();
  TStatisticsToolForm& statistics = Statistics(*window, form);
  RestOn(form, statistics.PrecisionValue());  // the longest text of the window
  ASSERT_EQ(form.Page(), TModePage::mpInfo);
  ASSERT_GT(form.InfoLabel().height(), form.InfoPanel().height());
  EXPECT_TRUE(form.InfoScrollTimer().isActive());
  EXPECT_EQ(form.InfoScrollTimer().interval(), TModeToolForm::kScrollDelay);
  const int top = form.InfoLabel().y();
  EXPECT_TRUE(test::WaitFor([&] { return form.InfoLabel().y() < top; }, 5000));
  EXPECT_EQ(form.InfoScrollTimer().interval(), TModeToolForm::kScrollInterval);
  EXPECT_EQ(form.InfoLabel().y(), top - 1);
}

TEST_F(ModeWindow, TheSelectActionIsKept) {
  TFractalForm* window = Window();
  Tool().SelectActionButton(TModeSelectAction::saZoomOut).Click();
  delete window;  // the program's windows do not outlive its main form
  FMain.reset();
  MakeMainForm();
  EXPECT_EQ(Tool().SelectAction(), TModeSelectAction::saZoomOut);
}

TEST_F(ModeWindow, EveryHelpContextHasItsPopupText) {
  EXPECT_EQ(test::HelpContextsWithoutTopic(Tool()), std::vector<std::string>{});
}

}  // namespace
}  // namespace zt
