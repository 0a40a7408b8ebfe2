/*
 * Builds a fractal window's animation bar, lays it out and keeps it in step with the document and
 * the animation manager. Document changes arrive through FractalChanged and refresh the controls
 * from the controller, while manager changes arrive through ManagerChanged and touch only the Play
 * button. In the other direction, the slider and the key buttons ask the manager for a frame, the
 * frame input writes to the controller directly, and Animate runs a window command. The controls
 * must exist before the constructor subscribes, because both handlers use the control pointers
 * without a test.
 */
#include "tools/animation/AnimationFrame.h"

#include <charconv>
#include <string>

#include "controls/toolwindows/AdvDockBar.h"
#include "controls/widgets/AdvEdit.h"
#include "controls/widgets/AdvSpeedButton.h"
#include "controls/HelpContexts.h"
#include "controls/widgets/SmallControls.h"
#include "document/InteractiveFractal.h"
#include "engine/calculation/CalculationTimer.h"
#include "shell/fractal/FractalCommands.h"
#include "shell/fractal/FractalForm.h"
#include "shell/fractal/FractalManager.h"
#include "shell/MenuImages.h"
#include "shell/ToolWindowServices.h"
#include "tools/animation/AnimationManager.h"
#include "tools/animation/AnimationTimeSlider.h"
#include "tools/ToolFormSupport.h"
#include "tools/animation/TimeSettingsForm.h"

namespace zt {

namespace {

// The controls right of the slider at 96 DPI, their left edges counted from the left of that block.
constexpr int kBlockWidth = 176;
// Measures at 96 DPI. The button row ends at 2 + 26 = 28 and the input row runs from 31 to 53, so
// both fit the bar's height of 58.
constexpr int kButtonSize = 26;
constexpr int kTop = 2;
constexpr int kInputTop = 31;
constexpr int kInputHeight = 22;
constexpr int kSliderGap = 8;
// Horizontal place of one control inside the right-hand block. Top and height are the same for a
// whole row, so resizeEvent passes them separately.
struct TPlace {
  int Left;
  int Width;
};
// Key and Play buttons touch: 32 + 26 = 58 and 58 + 26 = 84. Both rows end at the same edge, 148 +
// 26 = 174 and 88 + 86 = 174, which leaves 2 of the block's 176 free.
constexpr TPlace kAnimate{0, kButtonSize}, kBevel1{29, 2}, kPreviousKey{32, kButtonSize}, kPlay{58, kButtonSize},
    kNextKey{84, kButtonSize}, kBevel2{113, 2}, kTimeSettings{116, kButtonSize}, kBevel3{145, 2},
    kTimeline{148, kButtonSize}, kFrameInput{0, 84}, kTimeLabel{88, 86};

// Splits the hint at its first bar: "Play (Ctrl+Space)|Plays the animation." gives the tool tip
// "Play (Ctrl+Space)" and the status text "Plays the animation.". The parent owns the returned
// button.
TAdvSpeedButton* NewBarButton(QWidget* parent, int image, const char* hint, int helpContext) {
  auto* button = new TAdvSpeedButton(parent);
  button->SetImages(MainMenuImages());
  button->SetImageIndex(image);
  const QString text = QString::fromUtf8(hint);
  button->setToolTip(text.section('|', 0, 0));
  button->setStatusTip(text.section('|', 1));
  button->SetHelpContext(helpContext);
  return button;
}

}  // namespace

TAnimationFrame::TAnimationFrame(TFractalForm& window, QWidget* parent) : QWidget(parent), FWindow(window) {
  setObjectName("AnimationFrame");
  // Only the width can change from here on, so resizeEvent can work with fixed rows.
  setFixedHeight(ScaleDpi(*this, kHeight));
  CreateControls();
  AnimationManager().Subscribe(TNotifyEvent::Of<&TAnimationFrame::ManagerChanged>(this));
  AnimationManager().RegisterApprovedControl(this);
  FractalManager().Subscribe(TNotifyEvent::Of<&TAnimationFrame::FractalChanged>(this),
                             TFractalEvents{TFractalEvent::feChange}, this);
  // These two calls fill the controls with the present state, since a subscription is about later
  // changes.
  UpdateControls();
  ManagerChanged(nullptr);
}

// Both managers hold this object's address, so it must leave their lists before it goes. The body
// runs before QWidget deletes the child controls, so they still exist here.
TAnimationFrame::~TAnimationFrame() {
  FractalManager().Unsubscribe(TNotifyEvent::Of<&TAnimationFrame::FractalChanged>(this));
  AnimationManager().UnregisterApprovedControl(this);
  AnimationManager().Unsubscribe(TNotifyEvent::Of<&TAnimationFrame::ManagerChanged>(this));
}

// Every control is a child of the bar and is deleted with it, so the members are plain pointers
// and the callbacks can capture this.
void TAnimationFrame::CreateControls() {
  FTrackBar = new TAnimationTimeSlider(this);
  SetHelpContext(*FTrackBar, 4500);
  // Going through the manager keeps a fast drag from changing the document at each mouse move.
  // During playback the request only moves the position from which playing goes on.
  FTrackBar->OnChange = [this] { AnimationManager().GoToFrame(FTrackBar->FrameIndex()); };
  FAnimateButton = NewBarButton(this, kImageAnimate, "Animate (F3)|Enables or disables Animate mode to record animation keys.",
                                4501);
  FAnimateButton->SetGroupIndex(1);
  FAnimateButton->SetAllowAllUp(true);
  FBevel1 = new TAdvBevel(this);
  FPreviousKeyButton = NewBarButton(
      this, kImagePreviousKey, "Previous Key (Shift+Ctrl+,)|Sets the current frame to the previous key, or to the first frame.",
      4502);
  FPlayButton = NewBarButton(this, kImagePlay, "Play (Ctrl+Space)|Plays the animation.", 4503);
  FPlayButton->SetGroupIndex(2);
  FPlayButton->SetAllowAllUp(true);
  FNextKeyButton = NewBarButton(
      this, kImageNextKey, "Next Key (Shift+Ctrl+.)|Sets the current frame to the next key, or to the last frame.", 4504);
  FBevel2 = new TAdvBevel(this);
  FTimeSettingsButton =
      NewBarButton(this, kImageTimeSettings, "Time Settings|Edits length and frame rate of the animation.", 4505);
  FBevel3 = new TAdvBevel(this);
  FTimelineButton = NewBarButton(
      this, kImageTimeline, "Timeline (Ctrl+T)|Shows the Timeline tool window to edit animation keys directly.", 4506);
  for (TAdvBevel* bevel : {FBevel1, FBevel2, FBevel3}) bevel->setFrameStyle(QFrame::VLine | QFrame::Sunken);
  FFrameInput = new TAdvEdit(this);
  FFrameInput->setToolTip("Frame");
  FFrameInput->setStatusTip("Sets the current frame.");
  SetHelpContext(*FFrameInput, 4507);
  // Accepts a whole number from 1 up. The end test refuses "12a", where parsing stops early, and
  // the error test refuses empty text and numbers too large for int. from_chars skips no leading
  // blanks, hence the trim.
  FFrameInput->OnValidate = [](TAdvEdit& edit, bool& isValid) {
    const std::string text = edit.text().trimmed().toStdString();
    int frame = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), frame);
    isValid = error == std::errc() && end == text.data() + text.size() && frame > 0;
  };
  // Writes to the controller without the manager, so this call leaves the manager's next frame as
  // it was. toInt gives 0 for text that is not a number, which the check above refuses.
  FFrameInput->OnInput = [this](TAdvEdit& edit) {
    FWindow.Fractal().AnimationController().SetFrameIndex(edit.text().trimmed().toInt());
  };
  FTimeLabel = new TAdvLabel(this);
  FTimeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  FTimeLabel->setToolTip("Time");
  FTimeLabel->setStatusTip("Shows the time corresponding to the current frame.");
  FTimeLabel->SetHelpContext(4508);
  FTimeLabel->SetCaption("0:00:00.00");

  FAnimateButton->OnClick = [this] { AnimateButtonClick(); };
  FPreviousKeyButton->OnClick = [this] { PreviousKeyButtonClick(); };
  FPlayButton->OnClick = [this] { PlayButtonClick(); };
  FNextKeyButton->OnClick = [this] { NextKeyButtonClick(); };
  FTimeSettingsButton->OnClick = [this] { TimeSettingsButtonClick(); };
  FTimelineButton->OnClick = [this] { TimelineButtonClick(); };
}

// Pins the block of buttons to the right edge and gives the slider what is left. At 96 DPI a width
// of 600 puts the block at 424 and the slider at 2 with a width of 416, so 6 pixels stay free
// between them.
void TAnimationFrame::resizeEvent(QResizeEvent* event) {
  const auto s = [this](int value) { return ScaleDpi(*this, value); };
  const int blockLeft = width() - s(kBlockWidth);
  const auto place = [&](QWidget* control, TPlace at, int top, int height) {
    control->setGeometry(blockLeft + s(at.Left), s(top), s(at.Width), s(height));
  };
  place(FAnimateButton, kAnimate, kTop, kButtonSize);
  place(FBevel1, kBevel1, kTop, kButtonSize);
  place(FPreviousKeyButton, kPreviousKey, kTop, kButtonSize);
  place(FPlayButton, kPlay, kTop, kButtonSize);
  place(FNextKeyButton, kNextKey, kTop, kButtonSize);
  place(FBevel2, kBevel2, kTop, kButtonSize);
  place(FTimeSettingsButton, kTimeSettings, kTop, kButtonSize);
  place(FBevel3, kBevel3, kTop, kButtonSize);
  place(FTimelineButton, kTimeline, kTop, kButtonSize);
  place(FFrameInput, kFrameInput, kInputTop, kInputHeight);
  place(FTimeLabel, kTimeLabel, kInputTop, kInputHeight);
  // A bar narrower than the block makes blockLeft negative; the lower bound of 0 keeps the
  // slider's size valid.
  FTrackBar->setGeometry(s(2), s(2), std::max(blockLeft - s(kSliderGap), 0), std::max(height() - s(kSliderGap), 0));
  QWidget::resizeEvent(event);
}

// Copies the controller's state into the controls, or leaves them as they are while the window has
// no document. The slider's setters do not fire OnChange, so a refresh does not come back as a
// frame request.
void TAnimationFrame::UpdateControls() {
  TInteractiveFractal* fractal = FWindow.FractalOrNull();
  if (fractal == nullptr) return;
  TAnimationController& controller = fractal->AnimationController();
  const int frame = controller.FrameIndex();
  FTrackBar->SetFrameCount(controller.FrameCount());
  FTrackBar->SetFrameIndex(frame);
  // The count must be set before the keys, because SetKey throws for an index outside the slider's
  // list.
  FTrackBar->SetKeyCount(controller.GlobalKeyCount());
  for (int i = 0; i < controller.GlobalKeyCount(); ++i) FTrackBar->SetKey(i, controller.GetGlobalKey(i)->Frame());
  FAnimateButton->SetDown(controller.Animating());
  // Frames count from 1, so there is nothing before frame 1 and nothing after FrameCount.
  FPreviousKeyButton->setEnabled(frame > 1);
  FNextKeyButton->setEnabled(frame < controller.FrameCount());
  FTimelineButton->setEnabled(ToolWindowClass(TToolKind::tkTimeline) != nullptr);
  FFrameInput->AssignText(QString::number(frame));
  FTimeLabel->SetCaption(QString::fromStdString(FormatCalculationTime(controller.GetFrameTime(frame))));
}

void TAnimationFrame::FractalChanged(TObject*) { UpdateControls(); }

// Shows Play as pressed in the amPlay status alone, not while colours cycle or a frame request is
// served. The sender is unused, so the class also calls this with nullptr.
void TAnimationFrame::ManagerChanged(TObject*) {
  FPlayButton->SetDown(AnimationManager().Status() == TAnimationManagerStatus::amPlay);
}

void TAnimationFrame::AnimateButtonClick() {
  // The window's command also marks its caption and shows this bar.
  if (FWindow.Fractal().AnimationController().Animating() != FAnimateButton->Down())
    FWindow.Commands().Execute(TFractalCommand::fcAnimate);
  // Reads the state back, so the button shows what is in force even if the command changed
  // nothing.
  FAnimateButton->SetDown(FWindow.Fractal().AnimationController().Animating());
}

// Decides by the manager's status and not by the button, whose own state may already have changed
// with the click.
void TAnimationFrame::PlayButtonClick() {
  if (AnimationManager().Status() == TAnimationManagerStatus::amPlay)
    AnimationManager().Stop();
  else
    AnimationManager().Play();
  // Play does nothing without an active document and then notifies nobody, so the button has to be
  // set back here.
  ManagerChanged(nullptr);
}

// Uses the manager so that a running playback continues from the key instead of overwriting the
// jump at its next tick.
void TAnimationFrame::PreviousKeyButtonClick() {
  AnimationManager().GoToFrame(FWindow.Fractal().AnimationController().FindPreviousKey());
}

void TAnimationFrame::NextKeyButtonClick() {
  AnimationManager().GoToFrame(FWindow.Fractal().AnimationController().FindNextKey());
}

// Stops first, so that no timer tick moves the frame while its settings are edited.
void TAnimationFrame::TimeSettingsButtonClick() {
  AnimationManager().Stop();
  EditTimeSettings(FWindow.Fractal());
}

void TAnimationFrame::TimelineButtonClick() {
  // Shown, never hidden: unlike the window's command, the button does not toggle.
  FWindow.FractalDockBar().ToolClasses(ToolClassName(TToolKind::tkTimeline)).MakeVisible(true);
}

}  // namespace zt
