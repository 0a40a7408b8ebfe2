/*
 * Edits a working copy of an animation's frame count and rate and writes it to the document only
 * when the dialog is accepted. Each edit is parsed, updates FFrames, FFrameRate and FTicks, and
 * ends in Refresh, which rewrites the inputs and the time. FTicks holds the length in time
 * positions and is what stays fixed when the rate changes under "Lock time". On OK, done commits
 * pending input, checks the length, and calls Apply only if something differs; Apply changes the
 * controller and then moves the keys to suit.
 */
#include "tools/animation/TimeSettingsForm.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "controls/widgets/AdvEdit.h"
#include "controls/settings/FormPlacement.h"
#include "controls/HelpContexts.h"
#include "controls/MessageDialogs.h"
#include "controls/widgets/SmallControls.h"
#include "controls/settings/UIConfigManager.h"
#include "document/Fractal.h"
#include "engine/calculation/CalculationTimer.h"
#include "foundation/UpdateBracket.h"
#include "values/AnimationController.h"

namespace zt {

namespace {

constexpr double kSecondsPerDay = 86400;
// Held in 64 bits so that lengths beyond the limit can be computed and compared before they are
// refused.
constexpr std::int64_t kMaxPosition = std::numeric_limits<std::int32_t>::max();
constexpr int kMinFrames = 2;

// The controller's positions per frame at Rate frames a second.
std::int64_t PositionsPerFrame(double rate) {
  // The lower bound of 1 matters at very high rates: at 10000 fps, 4800 / 10000 = 0.48 rounds to
  // 0, and LengthFits and MaxFrames divide by this result.
  return std::max<std::int64_t>(std::llround(std::nearbyint(kPositionsPerSecond / rate)), 1);
}

// Whether Frames frames at Rate have positions that fit 31 bits.
bool LengthFits(std::int64_t frames, double rate) {
  // Both measures of the length must fit, since rounding can go either way. At 7 fps a frame is
  // 685.71 positions, rounded up to 686, so the whole-position length is the longer; at 11 fps
  // 436.36 becomes 436 and the unrounded length is the longer.
  return frames <= kMaxPosition / PositionsPerFrame(rate) &&
         std::nearbyint(static_cast<double>(frames) * kPositionsPerSecond / rate) <= static_cast<double>(kMaxPosition);
}

std::int64_t RoundedTicks(int frames, double rate) {
  return std::llround(std::nearbyint(static_cast<double>(frames) * kPositionsPerSecond / rate));
}

// The most frames whose positions fit 31 bits at Rate.
std::int64_t MaxFrames(double rate) {
  // Starts from the tighter of the two bounds, then steps down until LengthFits agrees, so that
  // the count named in the error message is itself accepted. At 30 fps it is 2147483647 / 160 =
  // 13421772.
  auto frames = std::min<std::int64_t>(
      kMaxPosition / PositionsPerFrame(rate),
      std::llround(std::floor(static_cast<double>(kMaxPosition) * rate / kPositionsPerSecond)));
  while (frames > 0 && !LengthFits(frames, rate)) --frames;
  return frames;
}

bool ParseInteger(const QString& text, std::int64_t& value) {
  const std::string s = text.trimmed().toStdString();
  // The whole trimmed text must be used up, so "12a" fails, as do empty text and a number beyond
  // 64 bits.
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  return error == std::errc() && end == s.data() + s.size() && !s.empty();
}

bool ParseNumber(const QString& text, double& value) {
  const std::string s = text.trimmed().toStdString();
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  // from_chars also reads "inf" and "nan", which the finiteness test refuses. The decimal
  // separator is a point in every locale.
  return error == std::errc() && end == s.data() + s.size() && !s.empty() && std::isfinite(value);
}

QString ShortestNumber(double value) {
  char buffer[32];
  // Without a precision, to_chars writes the shortest text that reads back as the same double, so
  // showing a rate and parsing it again does not alter it. It writes no terminating null, hence
  // the explicit length.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return QString::fromLatin1(buffer, static_cast<int>(result.ptr - buffer));
}

int TimeSettingsFormSaturated(std::int64_t value) {
  return static_cast<int>(std::clamp<std::int64_t>(value, -kMaxPosition, kMaxPosition));
}

}  // namespace

TTimeSettingsForm::TTimeSettingsForm(QWidget* parent) : QDialog(parent) {
  setObjectName("TimeSettingsForm");
  setWindowTitle("Time Settings");
  CreateControls();
  FTicks = RoundedTicks(FFrames, FFrameRate);
  // Comes after CreateControls because Serialize reads and sets the lock radio buttons.
  if (UIConfigManager() != nullptr) LoadForm(*UIConfigManager(), *this);
  Refresh();
}

TTimeSettingsForm::~TTimeSettingsForm() {
  // Runs after OK and Cancel alike; the radio buttons that Serialize reads still exist in this
  // body.
  if (UIConfigManager() != nullptr) SaveForm(*UIConfigManager(), *this);
}

void TTimeSettingsForm::CreateControls() {
  auto* framesLabel = new TAdvLabel(this);
  framesLabel->SetCaption("&Frames:");
  FFramesInput = new TAdvEdit(this);
  framesLabel->setBuddy(FFramesInput);
  auto* rateLabel = new TAdvLabel(this);
  rateLabel->SetCaption("Frame &Rate:");
  FFrameRateInput = new TAdvEdit(this);
  rateLabel->setBuddy(FFrameRateInput);
  auto* fpsLabel = new TAdvLabel(this);
  fpsLabel->SetCaption("fps");
  auto* timeLabel = new TAdvLabel(this);
  timeLabel->SetCaption("Time:");
  FTimeValue = new TAdvLabel(this);
  framesLabel->SetHelpContext(4400);
  SetHelpContext(*FFramesInput, 4400);
  rateLabel->SetHelpContext(4401);
  SetHelpContext(*FFrameRateInput, 4401);
  fpsLabel->SetHelpContext(4401);
  timeLabel->SetHelpContext(4402);
  FTimeValue->SetHelpContext(4402);

  auto* values = new QGridLayout;
  values->addWidget(framesLabel, 0, 0);
  values->addWidget(FFramesInput, 0, 1);
  values->addWidget(rateLabel, 1, 0);
  values->addWidget(FFrameRateInput, 1, 1);
  values->addWidget(fpsLabel, 1, 2);
  values->addWidget(timeLabel, 2, 0);
  values->addWidget(FTimeValue, 2, 1);

  auto* lockGroup = new TAdvGroupBox("When changing frame rate", this);
  FLockFramesRadio = new TAdvRadioButton("Lock fr&ames", lockGroup);
  FLockTimeRadio = new TAdvRadioButton("Lock &time", lockGroup);
  FLockFramesRadio->setChecked(true);
  SetHelpContext(*FLockFramesRadio, 4403);
  SetHelpContext(*FLockTimeRadio, 4404);
  auto* lockLayout = new QVBoxLayout(lockGroup);
  lockLayout->addWidget(FLockFramesRadio);
  lockLayout->addWidget(FLockTimeRadio);

  auto* keysGroup = new TAdvGroupBox("Existing keys", this);
  FScaleRadio = new TAdvRadioButton("&Scale to new length", keysGroup);
  FFirstRadio = new TAdvRadioButton("&Keep at first frame", keysGroup);
  FLastRadio = new TAdvRadioButton("Keep at &last frame", keysGroup);
  // Serialize does not store this choice, so each new dialog starts with scaling.
  FScaleRadio->setChecked(true);
  SetHelpContext(*FScaleRadio, 4405);
  SetHelpContext(*FFirstRadio, 4406);
  SetHelpContext(*FLastRadio, 4407);
  auto* keysLayout = new QVBoxLayout(keysGroup);
  for (TAdvRadioButton* radio : {FScaleRadio, FFirstRadio, FLastRadio}) keysLayout->addWidget(radio);

  FOkButton = new TAdvButton("OK", this);
  FOkButton->setDefault(true);
  FOkButton->SetHelpContext(4408);
  FCancelButton = new TAdvButton("Cancel", this);
  FCancelButton->SetHelpContext(4409);
  connect(FOkButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(FCancelButton, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(FOkButton);
  buttons->addWidget(FCancelButton);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(values);
  layout->addWidget(lockGroup);
  layout->addWidget(keysGroup);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  FFramesInput->OnValidate = [this](TAdvEdit& edit, bool& isValid) { isValid = ValidFrames(edit.text()); };
  FFramesInput->OnInput = [this](TAdvEdit&) { FramesInputInput(); };
  FFrameRateInput->OnValidate = [this](TAdvEdit& edit, bool& isValid) { isValid = ValidFrameRate(edit.text()); };
  FFrameRateInput->OnInput = [this](TAdvEdit&) { FrameRateInputInput(); };
}

void TTimeSettingsForm::SetFractal(TCustomFractal& fractal) {
  FFractal = &fractal;
  TAnimationController& controller = fractal.AnimationController();
  FFrames = controller.FrameCount();
  FFrameRate = controller.FramesPerSecond();
  FTicks = RoundedTicks(FFrames, FFrameRate);
  Refresh();
}

// The edits take any frame count and rate that make an animation; whether it is too long is said on OK.
bool TTimeSettingsForm::ValidFrames(const QString& text) const {
  std::int64_t frames = 0;
  return ParseInteger(text, frames) && frames >= kMinFrames && frames <= kMaxPosition;
}

bool TTimeSettingsForm::ValidFrameRate(const QString& text) const {
  double rate = 0;
  if (!ParseNumber(text, rate) || rate <= kMinFrameRate || rate >= kMaxFrameRate) return false;
  // With the length locked, the rate also decides the frame count. A length of 16000 positions at
  // 0.3 fps would leave 16000 × 0.3 / 4800 = 1 frame, so that rate is refused, while 0.6 fps gives
  // 2 and passes.
  if (!FLockTimeRadio->isChecked()) return true;
  // The length stays: the frame count that follows must make an animation too.
  const double frames = std::nearbyint(static_cast<double>(FTicks) * rate / kPositionsPerSecond);
  return frames >= kMinFrames && frames <= static_cast<double>(kMaxPosition);
}

void TTimeSettingsForm::FramesInputInput() {
  std::int64_t frames = 0;
  if (!ParseInteger(FFramesInput->text(), frames)) return;
  FFrames = static_cast<int>(frames);
  // A new frame count redefines the length whichever lock is chosen; the locks matter only for a
  // rate change.
  FTicks = RoundedTicks(FFrames, FFrameRate);
  Refresh();
}

void TTimeSettingsForm::FrameRateInputInput() {
  double rate = 0;
  if (!ParseNumber(FFrameRateInput->text(), rate)) return;
  FFrameRate = rate;
  // Under "Lock time" FTicks is left untouched, so rounding does not build up over several
  // changes. 100 frames at 30 fps are 16000 positions: 7 fps gives 23 frames, and going back to 30
  // gives 100 again. Recomputing the length from 23 frames would give 15771 positions and then 99
  // frames.
  if (FLockTimeRadio->isChecked())
    FFrames = static_cast<int>(std::nearbyint(static_cast<double>(FTicks) * FFrameRate / kPositionsPerSecond));
  else
    FTicks = RoundedTicks(FFrames, FFrameRate);
  Refresh();
}

void TTimeSettingsForm::Refresh() {
  FFramesInput->AssignText(QString::number(FFrames));
  FFrameRateInput->AssignText(ShortestNumber(FFrameRate));
  // The time comes from the rounded frame count, not from FTicks, and is passed in days: 100
  // frames at 30 fps are 3.33 seconds, divided by 86400.
  FTimeValue->SetCaption(QString::fromStdString(FormatCalculationTime(FFrames / FFrameRate / kSecondsPerDay)));
}

void TTimeSettingsForm::done(int result) {
  if (result == QDialog::Accepted) {
    // Text still pending in the inputs must reach FFrames and FFrameRate before they are checked
    // and applied.
    FFramesInput->CommitPendingInput();
    FFrameRateInput->CommitPendingInput();
    // Returning without calling the base class keeps the dialog open.
    if (!CheckLength()) return;
    if (FFractal != nullptr && Changed()) Apply();
  }
  QDialog::done(result);
}

bool TTimeSettingsForm::CheckLength() {
  if (LengthFits(FFrames, FFrameRate)) return true;
  const std::string message = "An animation at " + ShortestNumber(FFrameRate).toStdString() +
                              " fps can have at most " + std::to_string(MaxFrames(FFrameRate)) + " frames.";
  AdvMessageDlg(message, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
  FFramesInput->setFocus();
  FFramesInput->selectAll();
  return false;
}

// Needs a document; done tests FFractal first. At 4800 positions a second, 30 and 30.01 fps both
// round to 160 positions per frame and count as equal.
bool TTimeSettingsForm::Changed() const {
  // The controller keeps whole positions per frame: a rate that rounds to the same is no change.
  TAnimationController& controller = FFractal->AnimationController();
  return FFrames != controller.FrameCount() || PositionsPerFrame(FFrameRate) != controller.FrameRate();
}

void TTimeSettingsForm::Apply() {
  TCustomFractal& fractal = *FFractal;
  TAnimationController& controller = fractal.AnimationController();
  TUpdateBracket bracket(fractal, kTimeSettingsUndo);
  // The old count and end must be read before the setters below replace them.
  const int oldFrames = controller.FrameCount();
  const int oldEnd = controller.FrameToPosition(oldFrames);
  controller.SetFramesPerSecond(FFrameRate);
  controller.SetFrameCount(FFrames);
  const std::int64_t newEnd = controller.FrameToPosition(FFrames);
  // Where the old last frame lies at the new rate; a long animation made short may put it far past the end.
  const std::int64_t oldLast = static_cast<std::int64_t>(oldFrames - 1) * controller.FrameRate();
  // Each choice maps the old key range, 0 to oldEnd, onto a new one. With 100 frames at 30 fps
  // oldLast is 99 × 160 = 15840: keeping the first frame ends the range there, keeping the last
  // starts it at newEnd - 15840, which is negative when the animation gets shorter. Saturating
  // keeps such values within the int arguments.
  if (FScaleRadio->isChecked())
    controller.ScaleKeys(0, oldEnd, 0, TimeSettingsFormSaturated(newEnd));
  else if (FFirstRadio->isChecked())
    controller.ScaleKeys(0, oldEnd, 0, TimeSettingsFormSaturated(oldLast));
  else
    controller.ScaleKeys(0, oldEnd, TimeSettingsFormSaturated(newEnd - oldLast), TimeSettingsFormSaturated(newEnd));
}

void TTimeSettingsForm::Serialize(TStructuredSerializer& serializer) {
  // One call serves loading and saving: it hands over the current state and applies whatever comes
  // back.
  const bool lockTime = serializer.SerializeBool("LockTime", FLockTimeRadio->isChecked());
  (lockTime ? FLockTimeRadio : FLockFramesRadio)->setChecked(true);
}

void EditTimeSettings(TCustomFractal& fractal) {
  TTimeSettingsForm form(QApplication::activeWindow());
  form.SetFractal(fractal);
  form.exec();
}

}  // namespace zt
