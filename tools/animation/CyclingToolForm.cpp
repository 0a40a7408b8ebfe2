/*
 * Connects two toggle buttons and a logarithmic speed slider to the shared animation manager. A
 * click or a thumb move goes to the manager as a command. The manager's notifications, and a
 * change of fractal window, come back through Changed to UpdateControls, which sets the controls
 * from the manager's status and speed. FUpdating separates the two directions, so that a thumb
 * moved by UpdateControls is not sent back as a new speed. The controls must exist before the form
 * subscribes, because a notification touches them.
 */
#include "tools/animation/CyclingToolForm.h"

#include <QHBoxLayout>
#include <algorithm>
#include <cmath>

#include "controls/widgets/AdvPanel.h"
#include "controls/widgets/AdvSpeedButton.h"
#include "controls/HelpContexts.h"
#include "controls/widgets/SmallControls.h"
#include "controls/UIUtilities.h"
#include "document/InteractiveFractal.h"
#include "shell/fractal/FractalForm.h"
#include "shell/fractal/FractalManager.h"
#include "shell/MenuImages.h"
#include "shell/ToolWindowServices.h"
#include "tools/ToolFormSupport.h"
#include "tools/animation/AnimationManager.h"

namespace zt {

namespace {

constexpr int kCyclingGroup = 1;

TAdvSpeedButton* NewCyclingButton(QWidget* parent, int image, const char* hint, int helpContext) {
  auto* button = new TAdvSpeedButton(parent);
  button->SetImages(MainMenuImages());
  button->SetImageIndex(image);
  // Only the part before the first '|' becomes the tooltip: "Cycle Backward|" shows as "Cycle
  // Backward".
  button->setToolTip(QString::fromUtf8(hint).section('|', 0, 0));
  button->SetHelpContext(helpContext);
  button->SetGroupIndex(kCyclingGroup);
  // Lets a click release the pressed button, which is how the user stops the cycling; the OnClick
  // handlers then see Down() false.
  button->SetAllowAllUp(true);
  return button;
}

}  // namespace

// Position 0 gives 1, 77 gives e^2.31 = 10.07, so 10, and 100 gives e^3 = 20.09, so 20. Near the
// left end many positions share a speed: 0 to 13 all give 1.
int CyclingSpeedOfPosition(int position) {
  return static_cast<int>(std::nearbyint(std::exp(position * TCyclingToolForm::kSpeedScale)));
}

int CyclingPositionOfSpeed(int speed) {
  // The lower bound of 1 keeps the logarithm defined for a speed of 0 or less. Speed 10 gives
  // 2.303 / 0.03 = 76.75, so 77; speeds above 20 end at the right edge.
  const double position = std::nearbyint(std::log(std::max(speed, 1)) / TCyclingToolForm::kSpeedScale);
  return static_cast<int>(std::min<double>(position, TCyclingToolForm::kTrackBarMax));
}

TCyclingToolForm::TCyclingToolForm(TToolConfig& config, TToolPanel* panel) : TContextualToolForm(config, panel) {
  setObjectName("CyclingToolForm");
  setWindowTitle("Color Cycling");
  CreateControls();
  const QMargins margins = contentsMargins();
  setMinimumSize(ScaleDpi(*this, kMinClientWidth) + margins.left() + margins.right(),
                 ScaleDpi(*this, kMinClientHeight) + margins.top() + margins.bottom());
  TAnimationManager& manager = AnimationManager();
  manager.Subscribe(TNotifyEvent::Of<&TCyclingToolForm::Changed>(this));
  for (QWidget* control : {static_cast<QWidget*>(this), static_cast<QWidget*>(FPanel),
                           static_cast<QWidget*>(FSpeedTrackBar)})
    manager.RegisterApprovedControl(control);
  FractalManager().Subscribe(TNotifyEvent::Of<&TCyclingToolForm::Changed>(this),
                             TFractalEvents{TFractalEvent::feFormChange}, nullptr);
  UpdateControls();
}

TCyclingToolForm::~TCyclingToolForm() {
  // The child controls are deleted by the base class after this body, so they are still valid
  // while they are unregistered here. Ending the subscriptions keeps later notifications from
  // reaching a destroyed form.
  FractalManager().Unsubscribe(TNotifyEvent::Of<&TCyclingToolForm::Changed>(this));
  TAnimationManager& manager = AnimationManager();
  for (QWidget* control : {static_cast<QWidget*>(FSpeedTrackBar), static_cast<QWidget*>(FPanel),
                           static_cast<QWidget*>(this)})
    manager.UnregisterApprovedControl(control);
  manager.Unsubscribe(TNotifyEvent::Of<&TCyclingToolForm::Changed>(this));
}

void TCyclingToolForm::CreateControls() {
  FPanel = new TAdvPanel(this);
  FBackwardButton = NewCyclingButton(FPanel, kImageCycleBackward, "Cycle Backward|", 1200);
  FForwardButton = NewCyclingButton(FPanel, kImageCycleForward, "Cycle Forward|", 1201);
  FSpeedTrackBar = new QSlider(Qt::Horizontal, FPanel);
  FSpeedTrackBar->setRange(0, kTrackBarMax);
  FSpeedTrackBar->setTickPosition(QSlider::NoTicks);
  FSpeedTrackBar->setToolTip("Speed");
  SetHelpContext(*FSpeedTrackBar, 1202);
  auto* row = new QHBoxLayout(FPanel);
  row->setContentsMargins(ScaleDpi(*this, 2), ScaleDpi(*this, 2), ScaleDpi(*this, 2), ScaleDpi(*this, 2));
  row->addWidget(FBackwardButton);
  row->addWidget(FForwardButton);
  row->addWidget(FSpeedTrackBar, 1);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(FPanel);

  FBackwardButton->OnClick = [this] {
    if (FBackwardButton->Down())
      AnimationManager().CycleBackward();
    else
      AnimationManager().Stop();
    // The down states follow what the manager reports after the command, not the click alone.
    UpdateControls();
  };
  FForwardButton->OnClick = [this] {
    if (FForwardButton->Down())
      AnimationManager().CycleForward();
    else
      AnimationManager().Stop();
    UpdateControls();
  };
  // valueChanged also fires when code moves the thumb, hence the FUpdating test in the handler.
  QObject::connect(FSpeedTrackBar, &QSlider::valueChanged, this, [this] { SpeedTrackBarChange(); });
}

void TCyclingToolForm::Changed(TObject*) { UpdateControls(); }

void TCyclingToolForm::SpeedTrackBarChange() {
  if (!FUpdating) AnimationManager().SetSpeed(CyclingSpeedOfPosition(FSpeedTrackBar->value()));
}

void TCyclingToolForm::UpdateControls() {
  FUpdating = true;
  // Without an active form, or with no fractal in it, the controls are disabled but still follow
  // status and speed.
  const TFractalForm* form = FractalForm();
  const TInteractiveFractal* fractal = form != nullptr ? form->FractalOrNull() : nullptr;
  SetFormCaption(*this, "Color Cycling", fractal != nullptr ? fractal->Caption() : std::string());
  const bool available = fractal != nullptr;
  for (QWidget* control : {static_cast<QWidget*>(FBackwardButton), static_cast<QWidget*>(FForwardButton),
                           static_cast<QWidget*>(FSpeedTrackBar)})
    control->setEnabled(available);
  const TAnimationManagerStatus status = AnimationManager().Status();
  FBackwardButton->SetDown(status == TAnimationManagerStatus::amCycleBackward);
  FForwardButton->SetDown(status == TAnimationManagerStatus::amCycleForward);
  const int speed = AnimationManager().Speed();
  // Leaves the thumb alone while its speed already matches. Position 5 means speed 1, whose own
  // position is 0; without this test the thumb would jump from 5 to 0 on the next update.
  if (CyclingSpeedOfPosition(FSpeedTrackBar->value()) != speed)
    FSpeedTrackBar->setValue(CyclingPositionOfSpeed(speed));
  FUpdating = false;
}

void RegisterCyclingToolForm() { RegisterToolWindowClass<TCyclingToolForm>(TToolKind::tkCycling); }

}  // namespace zt
