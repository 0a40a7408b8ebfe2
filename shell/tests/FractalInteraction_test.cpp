// The fractal window's mouse modes and keys, offscreen: the mode transitions of presses, drags, releases and a
// second button; modifiers during a drag; Esc; double clicks; Page Up, Enter and the box's zooms and crop; the keys
// of an edit in the window; the wheel; Switch mode; the eyedropper surface and the Fractal Mode window shown while
// a number is picked; the X and Y panels.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "controls/toolwindows/AdvDockBar.h"
#include "controls/widgets/AdvScrollControls.h"
#include "controls/widgets/AdvStatusBar.h"
#include "controls/Eyedropper.h"
#include "controls/widgets/SmallControls.h"
#include "controls/toolwindows/ToolManager.h"
#include "document/InteractiveFractal.h"
#include "engine/Layer.h"
#include "engine/merge/MergeMode.h"
#include "engine/display/UpdateManager.h"
#include "formula/parameters/Params.h"
#include "layers/Formula.h"
#include "layers/History.h"
#include "shell/fractal/FractalForm.h"
#include "shell/fractal/FractalInteraction.h"
#include "shell/fractal/FractalManager.h"
#include "shell/fractal/SelectArea.h"
#include "shell/ToolWindowServices.h"
#include "shell/tests/ShellFixture.h"
#include "shell/tests/support/CalculationWait.h"

namespace zt::fractal_interaction {
namespace {

using Strings = std::vector<std::string>;

class FractalInteraction : public test::ShellFixture {
 protected:
  static constexpr int kWidth = 120;
  static constexpr int kHeight = 90;

  void SetUp() override {
    ShellFixture::SetUp();
    Settings().SetDefaultWidth(kWidth);
    Settings().SetDefaultHeight(kHeight);
    Settings().SetResizeWithWindow(false);
    Settings().SetShowAnimationBar(false);
  }
  void TearDown() override {
    if (Eyedropper().Active()) Eyedropper().Abort();
    ShellFixture::TearDown();
  }
  static TFractalUIConfiguration& Settings() { return UIConfigManager()->Fractal(); }

  template <class... TArgs>
  TFractalForm* Window(TArgs&&... args) {
    auto* form = CreateDocumentForm<TFractalForm>(std::forward<TArgs>(args)...);
    form->show();
    Activate(*form);
    QApplication::processEvents();
    form->Interaction().OnGeneralPopup = [this](QPoint) { Popups.push_back("general"); };
    form->Interaction().OnSelectPopup = [this](QPoint) { Popups.push_back("select"); };
    return form;
  }
  static void Mouse(TFractalForm& form, QEvent::Type type, Qt::MouseButton button, QPoint pos,
                    Qt::KeyboardModifiers modifiers = {}, Qt::MouseButtons held = {}) {
    QWidget& display = form.Display();
    QMouseEvent event(type, QPointF(pos), display.mapToGlobal(QPointF(pos)), button, held, modifiers);
    QApplication::sendEvent(&display, &event);
  }
  static void Press(TFractalForm& form, QPoint pos, Qt::MouseButton button = Qt::LeftButton,
                    Qt::KeyboardModifiers modifiers = {}) {
    Mouse(form, QEvent::MouseButtonPress, button, pos, modifiers, button);
  }
  static void Move(TFractalForm& form, QPoint pos, Qt::KeyboardModifiers modifiers = {},
                   Qt::MouseButtons held = Qt::LeftButton) {
    Mouse(form, QEvent::MouseMove, Qt::NoButton, pos, modifiers, held);
  }
  static void Release(TFractalForm& form, QPoint pos, Qt::MouseButton button = Qt::LeftButton,
                      Qt::KeyboardModifiers modifiers = {}) {
    Mouse(form, QEvent::MouseButtonRelease, button, pos, modifiers);
  }
  // A key as the window system delivers it: the shortcut check first, then the press, to the focused widget.
  static void Key(TFractalForm& form, int key, Qt::KeyboardModifiers modifiers = {}) {
    QWidget* focus = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &form;
    QTest::keyClick(focus, static_cast<Qt::Key>(key), modifiers);
  }
  static void SendKey(TFractalForm& form, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers) {
    QKeyEvent event(type, key, modifiers);
    QApplication::sendEvent(&form, &event);
  }
  static int Steps(TFractalForm& form) { return form.Fractal().History().Count(); }
  static std::string LastStep(TFractalForm& form) {
    const THistoryList& history = form.Fractal().History();
    return history.Count() > 0 ? history.GetItem(history.ActiveIndex()).Caption() : std::string();
  }
  static TAdjustStatus Status() { return TFractalForm::Status(); }

  Strings Popups;
};

TEST_F(FractalInteraction, PressesDragsAndReleasesWalkTheModeTable) {
  TFractalForm* form = Window();
  const int steps = Steps(*form);
  // A click within the drag threshold changes nothing.
  Press(*form, {60, 45});
  EXPECT_EQ(Status(), TAdjustStatus::adjInitSelect);
  Move(*form, {61, 46});
  Release(*form, {61, 46});
  EXPECT_EQ(Status(), TAdjustStatus::adjNone);
  EXPECT_FALSE(SelectArea().Visible());
  EXPECT_EQ(Steps(*form), steps);
  // A left drag draws a box from the press point.
  Press(*form, {60, 45});
  Move(*form, {60, 75});
  EXPECT_EQ(Status(), TAdjustStatus::adjSelect);
  ASSERT_TRUE(SelectArea().Visible());
  EXPECT_EQ(SelectArea().Center().X, 60);
  EXPECT_EQ(SelectArea().Center().Y, 45);
  EXPECT_EQ(SelectArea().Size(), 30);
  Release(*form, {60, 75});
  EXPECT_EQ(SelectArea().Status(), TSelectStatus::selStatic);
  // The select popup on a right click; Esc closes the box and Select mode.
  Press(*form, {60, 45}, Qt::RightButton);
  Release(*form, {60, 45}, Qt::RightButton);
  EXPECT_EQ(Popups, Strings{"select"});
  Key(*form, Qt::Key_Escape);
  EXPECT_EQ(Status(), TAdjustStatus::adjNone);
  EXPECT_FALSE(SelectArea().Visible());
  // A Shift drag zooms: armed, running, applied as one step.
  Press(*form, {60, 45}, Qt::LeftButton, Qt::ShiftModifier);
  EXPECT_EQ(Status(), TAdjustStatus::adjInitAction);
  Move(*form, {60, 25}, Qt::ShiftModifier);
  EXPECT_EQ(Status(), TAdjustStatus::adjPerformingAction);
  EXPECT_EQ(form->Fractal().Action(), TFractalAction::faZoom);
  EXPECT_EQ(form->StatusBar().Panel(0).Text.toStdString(), " Drag to zoom. Use Ctrl for fine adjustment, Esc to cancel.");
  Release(*form, {60, 25}, Qt::LeftButton, Qt::ShiftModifier);
  EXPECT_EQ(Status(), TAdjustStatus::adjNone);
  EXPECT_EQ(Steps(*form), steps + 1);
  // A right press during a left drag cancels it, and its release opens no popup.
  Press(*form, {60, 45}, Qt::LeftButton, Qt::ControlModifier);
  Move(*form, {80, 45}, Qt::ControlModifier);
  ASSERT_EQ(Status(), TAdjustStatus::adjPerformingAction);
  Press(*form, {80, 45}, Qt::RightButton);
  EXPECT_EQ(Status(), TAdjustStatus::adjNone);
  EXPECT_EQ(form->Fractal().Action(), TFractalAction::faNone);
  Release(*form, {80, 45}, Qt::RightButton);
  Release(*form, {80, 45});
  EXPECT_EQ(Popups, Strings{"select"});
  EXPECT_EQ(Steps(*form), steps + 1);
  // Esc during a drag restores the view; a plain right click opens the general popup.
  Press(*form, {60, 45}, Qt::LeftButton, Qt::AltModifier);
  Move(*form, {90, 45}, Qt::AltModifier);
  ASSERT_EQ(Status(), TAdjustStatus::adjPerformingAction);
  Key(*form, Qt::Key_Escape);
  EXPECT_EQ(Status(), TAdjustStatus::adjNone);
  EXPECT_EQ(form->Fractal().Action(), TFractalAction::faNone);
  Release(*form, {90, 45});
  EXPECT_EQ(Steps(*form), steps + 1);
  Press(*form, {60, 45}, Qt::RightButton);
  Release(*form, {60, 45}, Qt::RightButton);
  EXPECT_EQ(Popups, (Strings{"select", "general"}));
}

TEST_F(FractalInteraction, CtrlHeldWhenAZoomStartsCountsOnlyAfterEveryModifierWasReleased) {
  Settings().SetMouseLeft(TMouseActionEvent::meCtrlClick, TMouseAction::maZoom);
  TFractalForm* form = Window();
  Press(*form, {60, 60}, Qt::LeftButton, Qt::ControlModifier);
  Move(*form, {60, 20}, Qt::ControlModifier);
  // 40 pixels up: e^0.4, not the fine e^0.1.
  EXPECT_NEAR(form->Fractal().Magnification(), std::exp(0.4), 1e-6);
  // Ctrl let go and pressed again: the preview refines at once, without a move.
  SendKey(*form, QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier);
  QCursor::setPos(form->Display().mapToGlobal(QPoint(60, 20)));
  SendKey(*form, QEvent::KeyPress, Qt::Key_Control, {});
  EXPECT_NEAR(form->Fractal().Magnification(), std::exp(0.1), 1e-6);
  Release(*form, {60, 20}, Qt::LeftButton, Qt::ControlModifier);
  EXPECT_EQ(Status(), TAdjustStatus::adjNone);
}

TEST_F(FractalInteraction, DoubleClicksZoomAboutThePointOrIntoAndOutOfTheBox) {
  TFractalForm* form = Window();
  Mouse(*form, QEvent::MouseButtonDblClick, Qt::LeftButton, {30, 30}, {}, Qt::LeftButton);
  EXPECT_EQ(LastStep(*form), "Zoom In");
  Release(*form, {30, 30});
  Mouse(*form, QEvent::MouseButtonDblClick, Qt::LeftButton, {30, 30}, Qt::ControlModifier, Qt::LeftButton);
  EXPECT_EQ(LastStep(*form), "Zoom Out");
  Release(*form, {30, 30}, Qt::LeftButton, Qt::ControlModifier);
  EXPECT_EQ(form->Fractal().Width(), kWidth);
  // In Select mode: into the box, whose stretch gives the new size; with Ctrl out of it.
  Key(*form, Qt::Key_PageUp);
  ASSERT_EQ(Status(), TAdjustStatus::adjSelect);
  SelectArea().Place({60, 45}, 20, 2, 0, 0);
  Mouse(*form, QEvent::MouseButtonDblClick, Qt::LeftButton, {60, 45}, {}, Qt::LeftButton);
  EXPECT_EQ(LastStep(*form), "Zoom In");
  EXPECT_EQ(Status(), TAdjustStatus::adjNone);
  EXPECT_EQ(form->Fractal().Width(), kWidth);
  EXPECT_EQ(form->Fractal().Height(), kHeight / 2);
  Release(*form, {60, 45});
  Key(*form, Qt::Key_PageUp);
  SelectArea().Place({60, 22}, 10, 2, 0, 0);
  Mouse(*form, QEvent::MouseButtonDblClick, Qt::LeftButton, {60, 22}, Qt::ControlModifier, Qt::LeftButton);
  EXPECT_EQ(LastStep(*form), "Zoom Out");
  EXPECT_EQ(form->Fractal().Width(), kWidth / 2);
  EXPECT_EQ(form->Fractal().Height(), kHeight / 2);
}

TEST_F(FractalInteraction, KeysReachTheBoxTheZoomsAndThePansButEditsKeepTheirLetters) {
  TFractalForm* form = Window();
  // Page Up shows the box, Enter zooms into it: one step, the stretch mode keeps the size and animates.
  Settings().SetSelectMode(TSelectMode::smStretch);
  Key(*form, Qt::Key_PageUp);
  ASSERT_TRUE(SelectArea().Visible());
  EXPECT_EQ(SelectArea().Size(), kHeight / 6);
  Key(*form, Qt::Key_Right);
  EXPECT_EQ(SelectArea().Center().X, kWidth / 2 + 5);
  const int steps = Steps(*form);
  Key(*form, Qt::Key_Return);
  EXPECT_FALSE(SelectArea().Visible());
  EXPECT_EQ(Status(), TAdjustStatus::adjNone);
  EXPECT_EQ(Steps(*form), steps + 1);
  EXPECT_EQ(LastStep(*form), "Zoom In");
  EXPECT_EQ(form->Fractal().Width(), kWidth);
  // Ctrl+Enter zooms out of it.
  Key(*form, Qt::Key_PageUp);
  Key(*form, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(LastStep(*form), "Zoom Out");
  // Ctrl+arrows pan, I and O zoom.
  Key(*form, Qt::Key_Left, Qt::ControlModifier);
  EXPECT_EQ(LastStep(*form), "Pan");
  Key(*form, Qt::Key_I);
  EXPECT_EQ(LastStep(*form), "Zoom In");
  Key(*form, Qt::Key_O, Qt::ShiftModifier);
  EXPECT_EQ(LastStep(*form), "Zoom Out");
  // An edit in the window types I and O, and Ctrl+C copies its own text.
  auto* edit = new QLineEdit(&form->FractalDockBar());
  edit->show();
  edit->setFocus();
  ASSERT_TRUE(test::WaitFor([&] { return QApplication::focusWidget() == edit; }));
  const int before = Steps(*form);
  Key(*form, Qt::Key_I);
  Key(*form, Qt::Key_O);
  EXPECT_EQ(edit->text().toStdString(), "io");
  edit->selectAll();
  Key(*form, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "io");
  EXPECT_EQ(Steps(*form), before);
}

TEST_F(FractalInteraction, CtrlWithDigitsJAndTheBracketsReachTheGradientMenuAndF9F10Zoom) {
  TFractalForm* form = Window();
  std::vector<TGradientCommand> commands;
  form->Interaction().OnGradientCommand = [&](TGradientCommand command) { commands.push_back(command); };
  for (int key : {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_J, Qt::Key_BracketLeft, Qt::Key_BracketRight})
    Key(*form, key, Qt::ControlModifier);
  EXPECT_EQ(commands, (std::vector<TGradientCommand>{TGradientCommand::gcRandomize, TGradientCommand::gcRandomizeBright,
                                                      TGradientCommand::gcRandomizeMisty,
                                                      TGradientCommand::gcRandomizeCustom, TGradientCommand::gcAdjust,
                                                      TGradientCommand::gcCycleBackward,
                                                      TGradientCommand::gcCycleForward}));
  // With Shift they are not the menu's.
  Key(*form, Qt::Key_1, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(commands.size(), 7u);
  Key(*form, Qt::Key_F9);
  EXPECT_EQ(LastStep(*form), "Zoom In");
  Key(*form, Qt::Key_F10);
  EXPECT_EQ(LastStep(*form), "Zoom Out");
  const int steps = Steps(*form);
  Key(*form, Qt::Key_F9, Qt::ShiftModifier);
  EXPECT_EQ(Steps(*form), steps);
}

TEST_F(FractalInteraction, TheBoxCropsUprightWithoutCalculatingAndZoomsWhenTurned) {
  TFractalForm* form = Window();
  TInteractiveFractal& fractal = form->Fractal();
  fractal.Resize(640, 480);
  ASSERT_TRUE(test::WaitForCalculation(fractal));
  form->SetStatus(TAdjustStatus::adjSelect);
  SelectArea().Place({320, 240}, 120, 1, 0, 0);
  ASSERT_DOUBLE_EQ(SelectArea().Magnification(), 2);
  std::vector<std::uint8_t> old(640 * 3), kept(320 * 3);
  fractal.UpdateManager().GetImageLine(120, old.data(), TMergeBackgroundMode::mbWhite);
  form->Interaction().CropToSelection();
  EXPECT_EQ(LastStep(*form), "Crop");
  EXPECT_EQ(Status(), TAdjustStatus::adjNone);
  ASSERT_EQ(fractal.Width(), 320);
  ASSERT_EQ(fractal.Height(), 240);
  // Nothing is calculated: the new first row is the old row 120 from column 160.
  EXPECT_FALSE(fractal.Computing());
  fractal.UpdateManager().GetImageLine(0, kept.data(), TMergeBackgroundMode::mbWhite);
  EXPECT_TRUE(std::equal(kept.begin(), kept.end(), old.begin() + 160 * 3));
  // Turned by more than 0.01: a zoom into the turned region, one step of the same name, calculated again.
  form->SetStatus(TAdjustStatus::adjSelect);
  SelectArea().Place({160, 120}, 60, 1, 0.5, 0);
  const int steps = Steps(*form);
  form->Interaction().CropToSelection();
  EXPECT_EQ(Steps(*form), steps + 1);
  EXPECT_EQ(LastStep(*form), "Crop");
  EXPECT_EQ(fractal.Width(), 160);
  EXPECT_EQ(fractal.Height(), 120);
}

TEST_F(FractalInteraction, TheWheelPansOnlyWhileTheWholeImageIsVisible) {
  TFractalForm* form = Window();
  // Whether the display took the turn (else it goes on to the scroll box).
  auto wheel = [&](QPoint delta) {
    QWidget& display = form->Display();
    QWheelEvent event(QPointF(10, 10), display.mapToGlobal(QPointF(10, 10)), QPoint(), delta, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&display, &event);
    return event.isAccepted();
  };
  const int steps = Steps(*form);
  EXPECT_TRUE(wheel({0, 120}));
  EXPECT_EQ(LastStep(*form), "Pan");
  EXPECT_EQ(Steps(*form), steps + 1);
  // Larger than the window: the scroll box scrolls instead.
  form->Fractal().Resize(3000, 2000);
  QApplication::processEvents();
  ASSERT_TRUE(test::WaitFor([&] { return form->ScrollBox().VertScrollBar().CalcRange() > 0; }));
  const int scrolled = Steps(*form);
  EXPECT_FALSE(wheel({0, -120}));
  EXPECT_EQ(Steps(*form), scrolled);
}

TEST_F(FractalInteraction, SwitchModeJumpsToTheRelatedFractalAtTheClickedPoint) {
  const std::string file = ZT_TEST_DATA "/Switch.zfm";
  TFractalForm* plain = Window();
  plain->SetStatus(TAdjustStatus::adjSwitch);
  EXPECT_EQ(Status(), TAdjustStatus::adjNone);

  TFractalForm* form = Window(file, "Switching_Mandel");
  form->Fractal().Resize(100, 80);
  QApplication::processEvents();
  auto seedOf = [](TFractalForm& window) {
    TFormula& formula = window.Fractal().All().GetLayer(0)->Formula();
    for (int i = 0; i < formula.Params().Count(); ++i)
      if (auto* seed = dynamic_cast<TComplexParam*>(&formula.Params().GetParam(i)))
        return seed->Value().RealValue() + "/" + seed->Value().ImagValue();
    return std::string("none");
  };
  struct {
    TSwitchOptions Options;
    int Width, Height;
    bool NewWindow;
  } cases[] = {
      {swNewWindow, kWidth, kHeight, true},
      {swNewWindow | swOriginalSize, 100, 80, true},
      {0, 100, 80, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Options);
    Settings().SetSwitchOptions(c.Options);
    Activate(*form);
    form->SetStatus(TAdjustStatus::adjSwitch);
    ASSERT_EQ(Status(), TAdjustStatus::adjSwitch);
    // The right button asks for the popup and does not switch.
    Press(*form, {25, 20}, Qt::RightButton);
    Release(*form, {25, 20}, Qt::RightButton);
    EXPECT_EQ(Popups.back(), "general");
    ASSERT_EQ(Status(), TAdjustStatus::adjSwitch);
    const std::size_t windows = DocumentList().size();
    Press(*form, {25, 20});
    Release(*form, {25, 20});
    EXPECT_EQ(Status(), TAdjustStatus::adjNone);
    ASSERT_EQ(DocumentList().size(), windows + (c.NewWindow ? 1 : 0));
    auto* target = c.NewWindow ? dynamic_cast<TFractalForm*>(DocumentList().back()) : form;
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->Fractal().All().GetLayer(0)->Formula().Entry(), "Switching_Julia");
    EXPECT_EQ(target->Fractal().Width(), c.Width);
    EXPECT_EQ(target->Fractal().Height(), c.Height);
    EXPECT_EQ(LastStep(*target), "Switch");
    TComplexValue pixel;
    form->Fractal().GetActiveLayerPixelCoordinates(25, 20, pixel);
    if (!c.NewWindow) {
      EXPECT_EQ(form->Fractal().Caption(), "Fractal2");
    } else {
      EXPECT_EQ(seedOf(*target), pixel.RealValue() + "/" + pixel.ImagValue());
      delete target;
    }
  }
  // Activating a window without a switch target ends Switch mode.
  Activate(*form);
  form->Fractal().All().GetLayer(0)->Formula().AttachAndAssign(file, "Switching_Mandel");
  form->SetStatus(TAdjustStatus::adjSwitch);
  ASSERT_EQ(Status(), TAdjustStatus::adjSwitch);
  Activate(*plain);
  EXPECT_EQ(Status(), TAdjustStatus::adjNone);
  // A window that goes ends every mode, the box with it.
  plain->SetStatus(TAdjustStatus::adjSelect);
  ASSERT_TRUE(SelectArea().Visible());
  const ISelectAreaWindow* gone = &plain->Interaction();
  delete plain;
  EXPECT_EQ(Status(), TAdjustStatus::adjNone);
  EXPECT_FALSE(SelectArea().Visible());
  EXPECT_NE(SelectArea().Window(), gone);
}

TEST_F(FractalInteraction, TheEyedropperReadsCoordinatesAndColoursAndHoldsActivationBack) {
  TFractalForm* first = Window();
  ASSERT_TRUE(test::WaitForCalculation(first->Fractal()));
  // Numbers: the complex coordinate of the pixel under the mouse.
  std::vector<std::string> tracked;
  TComplexValue target;
  Eyedropper().StartEyedropper(
      [&](TEyedropAction action, TComplexValue* value) {
        if (action == TEyedropAction::eaTrack) tracked.push_back(value->RealValue() + "/" + value->ImagValue());
      },
      &target);
  EXPECT_TRUE(first->TrackMouse(first->Display().mapToGlobal(QPoint(30, 40))));
  TComplexValue expected;
  first->Fractal().GetActiveLayerPixelCoordinates(30, 40, expected);
  ASSERT_FALSE(tracked.empty());
  EXPECT_EQ(tracked.back(), expected.RealValue() + "/" + expected.ImagValue());
  EXPECT_FALSE(first->TrackMouse(first->Display().mapToGlobal(QPoint(-5, 40))));
  // Another window activated while picking leaves the tool windows on the first.
  TFractalForm* second = Window();
  EXPECT_EQ(FractalManager().FractalForm(), first);
  Eyedropper().Abort();
  // The active window takes over once the requester has heard how the eyedropper ended.
  EXPECT_EQ(FractalManager().FractalForm(), first);
  QApplication::processEvents();
  EXPECT_EQ(FractalManager().FractalForm(), second);
  Activate(*first);
  // Colours: the merged pixel without background; a click outside the image reports nothing.
  std::vector<TColor> colors;
  std::vector<TEyedropAction> actions;
  Eyedropper().StartEyedropper([&](TEyedropAction action, TColor value) {
    actions.push_back(action);
    colors.push_back(value);
  });
  EXPECT_TRUE(first->TrackMouse(first->Display().mapToGlobal(QPoint(30, 40))));
  std::vector<TRGBAColor> line(kWidth);
  first->Fractal().UpdateManager().GetImageLine(40, line.data(), TMergeBackgroundMode::mbTransparent);
  TRGBAColor pixel = line[30];
  pixel.A = 0;
  ASSERT_FALSE(colors.empty());
  EXPECT_EQ(colors.back(), RGBAToColor(pixel));
  const std::size_t reports = colors.size();
  Release(*first, {kWidth + 20, 40});
  EXPECT_EQ(colors.size(), reports);
  Press(*first, {10, 10});
  Release(*first, {10, 10});
  EXPECT_EQ(actions.back(), TEyedropAction::eaClick);
}

TEST_F(FractalInteraction, PickingANumberOrSelectModeShowsTheDockedFractalModeWindowAndLeavesItAsItWasAfter) {
  TFractalForm* form = Window();
  const std::string name = FMain->ToolManager().ToolClasses(ToolClassName(TToolKind::tkMode)).FormClassName();
  TToolPanel& mode = form->FractalDockBar().ToolClasses(name);
  ASSERT_TRUE(mode.Config().Docked());
  // Room in the dock bar for the panel to expand.
  form->resize(ScaleDpi(*form, 640), ScaleDpi(*form, 600));
  QApplication::processEvents();
  TComplexValue target;
  TFractalForm* other = Window();
  Activate(*form);
  for (const bool expanded : {false, true}) {
    SCOPED_TRACE(expanded);
    mode.MakeVisible(expanded);
    // A colour is picked without it.
    Eyedropper().StartEyedropper([](TEyedropAction, TColor) {});
    EXPECT_EQ(mode.Visible(), expanded);
    Eyedropper().Abort();
    // A number, also when explored, shows it until the pick ends, however it ends.
    Eyedropper().StartEyedropper([](TEyedropAction, TComplexValue*) {}, &target);
    EXPECT_TRUE(mode.Visible());
    Eyedropper().Abort();
    EXPECT_EQ(mode.Visible(), expanded);
    Eyedropper().StartExplore([](TEyedropAction, TComplexValue*) {}, &target);
    EXPECT_TRUE(mode.Visible());
    TComplexValue picked;
    Eyedropper().Process(picked, TEyedropProcessAction::epClick);
    EXPECT_FALSE(Eyedropper().Active());
    EXPECT_EQ(mode.Visible(), expanded);
  }
  // So does Select mode.
  form->SetStatus(TAdjustStatus::adjSelect);
  EXPECT_TRUE(mode.Visible());
  form->SetStatus(TAdjustStatus::adjNone);
  EXPECT_TRUE(mode.Visible());
  mode.MakeVisible(false);
  form->SetStatus(TAdjustStatus::adjSelect);
  EXPECT_TRUE(mode.Visible());
  form->SetStatus(TAdjustStatus::adjNone);
  EXPECT_FALSE(mode.Visible());
  // Only the active window shows its own.
  TToolPanel& otherMode = other->FractalDockBar().ToolClasses(name);
  Eyedropper().StartEyedropper([](TEyedropAction, TComplexValue*) {}, &target);
  EXPECT_FALSE(otherMode.Visible());
  Eyedropper().Abort();
}

TEST_F(FractalInteraction, TheXAndYPanelsCountFromTheImageCentreUpwards) {
  TFractalForm* form = Window();
  ASSERT_GE(form->StatusBar().PanelCount(), 3);
  Move(*form, {10, 80}, {}, Qt::NoButton);
  EXPECT_EQ(form->StatusBar().Panel(1).Text.toStdString(), " X: -50");
  EXPECT_EQ(form->StatusBar().Panel(2).Text.toStdString(), " Y: -35");
}

}  // namespace
}  // namespace zt::fractal_interaction
