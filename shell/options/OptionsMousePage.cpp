// The Mouse page of the Preferences dialog: the action of each mouse drag, animated zooms, the zoom factors of the
// double-click and Switch mode's options.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "controls/widgets/AdvComboBox.h"
#include "controls/widgets/AdvEdit.h"
#include "controls/widgets/ListControls.h"
#include "controls/widgets/SmallControls.h"
#include "controls/settings/UIConfigManager.h"
#include "shell/options/OptionsPages.h"

namespace zt {
namespace {

// The action names, in TMouseAction order.
const QStringList kActionNames = {"(nothing)", "Select", "Drag", "Zoom", "Rotate", "Stretch", "Skew", "Popup menu"};
// Fill and Store convert between the list index and TZoomFactor by a plain cast, so these names
// must follow the order of the enumerators, with "2x" for the value 0.
const QStringList kZoomFactorNames = {"2x", "3x", "4x", "5x", "6x"};
// The list holds the left-drag rows first and then the right-drag rows, one per event in each
// half. Fill, ActionListFocus and ActionInputChange all rely on this layout.
constexpr int kRowCount = 2 * kMouseActionEventCount;

// Inputs of whole pixels and of the duration in seconds.
constexpr double kMinDuration = 0.1;
// The input's check and Store use the same limits, because Store dereferences the parsed duration
// without another test.
constexpr double kMaxDuration = 10;
// The configuration holds the duration in milliseconds and the page shows seconds, so the allowed
// 0.1 to 10 seconds are stored as 100 to 10000. Being a double, it also keeps the division in Fill
// from cutting off the fraction.
constexpr double kMillisecondsPerSecond = 1000;

// At 96 DPI, inside the page and its groups: the list at the left, animated zooms and zooming at the right, Switch
// below them over the whole width.
constexpr QRect kActionsGroupRect(4, 4, 268, 238);
constexpr QRect kActionListRect(8, 18, 252, 168);
constexpr QRect kActionLabelRect(8, 190, 252, 16);
constexpr QRect kActionInputRect(8, 208, 252, 21);
// The two right-hand groups end level with the actions group: 4 + 130 leaves a gap of 4 before
// 138, and 138 + 104 = 242 equals 4 + 238. The Switch group follows at 246.
constexpr QRect kAnimationGroupRect(276, 4, 229, 130);
constexpr QRect kZoomGroupRect(276, 138, 229, 104);
constexpr QRect kSwitchGroupRect(4, 246, 501, 84);
// This is the smallest width of the event column; Fill widens it when a caption needs more.
constexpr int kEventColumnWidth = 140;
constexpr int kActionColumnWidth = 100;
constexpr int kColumnPadding = 8;
constexpr int kOptionsMousePageRowHeight = 17;

}  // namespace

// Builds the groups and connects them. The list stays empty until Fill, so its handlers do not
// meet a row before the action input and label below exist.
TOptionsMousePage::TOptionsMousePage(TOptionsInputs& inputs) : TOptionsPage(inputs) {
  TAdvGroupBox* actions = NewGroup("MouseActionsGroup", "Mouse actions", kActionsGroupRect);
  // The actions take what the events leave, so the list never scrolls sideways.
  FActionList = NewList(actions, "ActionList", {{"Event", kEventColumnWidth}, {"Action", kActionColumnWidth}},
                        kActionListRect);
  // The current row changes by mouse and by keys alike, and this signal covers both. Qt has
  // already updated the current index when it sends the signal, so ActionListFocus can simply read
  // it from the list.
  connect(FActionList->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { ActionListFocus(); });
  FActionInput = NewChoice(actions, "ActionInput", kActionNames, kActionInputRect);
  // Every choice counts at once, by the list or by the keys.
  FActionInput->SetDelay(0);
  // Both handlers lead to the same method. Should one of them run while ActionListFocus sets the
  // index, it writes the row's own action back and changes nothing.
  FActionInput->OnClick = [this](TAdvComboBox&) { ActionInputChange(); };
  FActionInput->OnInput = [this](TAdvComboBox&) { ActionInputChange(); };
  // This caption is a placeholder: ActionListFocus replaces it with one that names the selected
  // row.
  FActionLabel = NewLabel(actions, "ActionLabel", "&Action:", FActionInput, kActionLabelRect);

  TAdvGroupBox* animation = NewGroup("AnimationGroup", "Animated zooms", kAnimationGroupRect);
  FAnimationOffRadio = NewRadio(animation, "AnimationOffRadio", "&Off", QRect(10, 18, 70, kOptionsMousePageRowHeight));
  FAnimationSingleRadio =
      NewRadio(animation, "AnimationSingleRadio", "Only &single-layer images", QRect(10, 36, 210, kOptionsMousePageRowHeight));
  FAnimationAlwaysRadio = NewRadio(animation, "AnimationAlwaysRadio", "Al&ways", QRect(84, 18, 140, kOptionsMousePageRowHeight));
  FAnimationLimitCheck =
      NewCheckBox(animation, "AnimationLimitCheck", "&Not with images larger than", QRect(10, 56, 210, kOptionsMousePageRowHeight));
  FAnimationWidthInput = NewEdit(animation, "AnimationWidthInput", QRect(28, 76, 52, 21));
  NewLabel(animation, "AnimationTimesLabel", "x", nullptr, QRect(84, 79, 10, 18));
  FAnimationHeightInput = NewEdit(animation, "AnimationHeightInput", QRect(96, 76, 52, 21));
  NewLabel(animation, "AnimationPixelsLabel", "pixels", nullptr, QRect(154, 79, 60, 18));
  FAnimationDurationInput = NewLabelledEdit(animation, "AnimationDurationInput", "&Duration (seconds):",
                                            QRect(10, 0, 130, 0), QRect(144, 102, 52, 21));
  // The list's type is spelled out because radio buttons and a check box are different classes,
  // from which the compiler could not deduce a common element type.
  for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{
           FAnimationOffRadio, FAnimationSingleRadio, FAnimationAlwaysRadio, FAnimationLimitCheck})
    connect(button, &QAbstractButton::clicked, this, [this] { UpdateAnimationControls(); });
  // Store reads the size and the duration even while animation is off and the inputs are disabled,
  // so their texts have to be valid whichever radio button is selected.
  FInputs.Add(*FAnimationWidthInput, IsPositiveInteger);
  FInputs.Add(*FAnimationHeightInput, IsPositiveInteger);
  FInputs.Add(*FAnimationDurationInput, [](const QString& text) {
    return DecimalInRange(text, kMinDuration, kMaxDuration).has_value();
  });

  TAdvGroupBox* zoom = NewGroup("ZoomGroup", "Zooming (double-click and I/O keys)", kZoomGroupRect);
  FZoomMouseRadio = NewRadio(zoom, "ZoomMouseRadio", "Zoom to mo&use position", QRect(10, 18, 210, kOptionsMousePageRowHeight));
  FZoomCenterRadio = NewRadio(zoom, "ZoomCenterRadio", "Zoom to &center of window", QRect(10, 36, 210, kOptionsMousePageRowHeight));
  FZoomFactorInput = NewChoice(zoom, "ZoomFactorInput", kZoomFactorNames, QRect(144, 56, 60, 21));
  NewLabel(zoom, "ZoomFactorLabel", "Dou&ble-click:", FZoomFactorInput, QRect(10, 59, 130, 18));
  FZoomShiftFactorInput = NewChoice(zoom, "ZoomShiftFactorInput", kZoomFactorNames, QRect(144, 80, 60, 21));
  NewLabel(zoom, "ZoomShiftFactorLabel", "S&hift+double-click:", FZoomShiftFactorInput, QRect(10, 83, 130, 18));

  TAdvGroupBox* switching = NewGroup("SwitchGroup", "Switch", kSwitchGroupRect);
  FSwitchNewRadio = NewRadio(switching, "SwitchNewRadio", "To n&ew window", QRect(10, 18, 230, kOptionsMousePageRowHeight));
  FSwitchSameRadio = NewRadio(switching, "SwitchSameRadio", "To sa&me window", QRect(250, 18, 240, kOptionsMousePageRowHeight));
  FSwitchSizeCheck =
      NewCheckBox(switching, "SwitchSizeCheck", "Use si&ze from original window", QRect(10, 38, 230, kOptionsMousePageRowHeight));
  FSwitchGradientCheck = NewCheckBox(switching, "SwitchGradientCheck", "Use &gradient from original window",
                                     QRect(250, 38, 240, kOptionsMousePageRowHeight));
  FSwitchColoringCheck = NewCheckBox(switching, "SwitchColoringCheck", "Use colo&ring settings from original window",
                                     QRect(10, 58, 300, kOptionsMousePageRowHeight));
  // Just the choice between new and same window affects another control, so the three check boxes
  // need no handler.
  for (TAdvRadioButton* radio : {FSwitchNewRadio, FSwitchSameRadio})
    connect(radio, &QAbstractButton::clicked, this, [this] { UpdateSwitchControls(); });
}

// Loads the page's copies in a fixed order: first the two action arrays, then the rows made from
// them, then the selection that shows a row's action. The other groups do not depend on this
// order.
void TOptionsMousePage::Fill(const TUIConfigManager& config) {
  const TFractalUIConfiguration& fractal = config.Fractal();
  // Clearing first keeps a second call from adding the rows twice.
  FActionList->Clear();
  for (int i = 0; i < kMouseActionEventCount; ++i) {
    const auto event = static_cast<TMouseActionEvent>(i);
    FMouseLeft[static_cast<std::size_t>(i)] = fractal.GetMouseLeft(event);
    FMouseRight[static_cast<std::size_t>(i)] = fractal.GetMouseRight(event);
  }
  // Left comes before right because the row number alone tells later which array a row belongs to.
  // The action's value indexes kActionNames, so it must lie within the eight names, 0 to 7.
  for (const auto& [drag, actions] : {std::pair{"Left-drag", &FMouseLeft}, std::pair{"Right-drag", &FMouseRight}})
    for (int i = 0; i < kMouseActionEventCount; ++i)
      FActionList->AddItem({QString(MouseActionEventPrefixes[static_cast<std::size_t>(i)]) + drag,
                            kActionNames[static_cast<int>((*actions)[static_cast<std::size_t>(i)])]});
  // Fonts wider than the designed one keep the events whole.
  int eventWidth = ScaleDpi(*this, kEventColumnWidth);
  // Takes the widest caption plus padding but never less than the designed width. At 96 DPI a
  // caption 150 pixels wide gives 150 + 8 = 158, while one of 100 pixels leaves the column at 140.
  for (int row = 0; row < kRowCount; ++row)
    eventWidth = std::max(eventWidth, FActionList->fontMetrics().horizontalAdvance(FActionList->Caption(row)) +
                                          ScaleDpi(*this, kColumnPadding));
  FActionList->SetColumnWidth(0, eventWidth);
  // Needs the rows and both arrays in place, since it selects a row and shows that row's action.
  Activated();

  (fractal.Animation() == TAnimationMode::animOff          ? FAnimationOffRadio
   : fractal.Animation() == TAnimationMode::animSingleLayer ? FAnimationSingleRadio
                                                            : FAnimationAlwaysRadio)
      ->setChecked(true);
  FAnimationLimitCheck->setChecked(fractal.AnimationLimitSize());
  FInputs.Assign(*FAnimationWidthInput, QString::number(fractal.AnimationMaxWidth()));
  FInputs.Assign(*FAnimationHeightInput, QString::number(fractal.AnimationMaxHeight()));
  // A stored 250 is shown as 0.25 seconds; Store multiplies by the same constant to get back to
  // milliseconds.
  FInputs.Assign(*FAnimationDurationInput, DecimalText(fractal.AnimationDuration() / kMillisecondsPerSecond));
  // Has to come after the radio buttons and the limit check are set, as setting them from code
  // does not send clicked.
  UpdateAnimationControls();

  (fractal.ZoomDestination() != TZoomDestination::zoomToMouse ? FZoomCenterRadio : FZoomMouseRadio)->setChecked(true);
  FZoomFactorInput->setCurrentIndex(static_cast<int>(fractal.ZoomFactor()));
  FZoomShiftFactorInput->setCurrentIndex(static_cast<int>(fractal.ZoomShiftFactor()));

  // The options are bit flags. There is no flag of its own for the same window: it is what a
  // cleared swNewWindow means.
  const TSwitchOptions options = fractal.SwitchOptions();
  ((options & swNewWindow) != 0 ? FSwitchNewRadio : FSwitchSameRadio)->setChecked(true);
  FSwitchSizeCheck->setChecked((options & swOriginalSize) != 0);
  FSwitchGradientCheck->setChecked((options & swOriginalGradient) != 0);
  FSwitchColoringCheck->setChecked((options & swOriginalColoring) != 0);
  UpdateSwitchControls();
}

// Writes the copies back. As on the Fractal page, the inputs must have passed their checks before,
// because the parsed values are dereferenced directly.
void TOptionsMousePage::Store(TUIConfigManager& config) {
  TFractalUIConfiguration& fractal = config.Fractal();
  for (int i = 0; i < kMouseActionEventCount; ++i) {
    const auto event = static_cast<TMouseActionEvent>(i);
    fractal.SetMouseLeft(event, FMouseLeft[static_cast<std::size_t>(i)]);
    fractal.SetMouseRight(event, FMouseRight[static_cast<std::size_t>(i)]);
  }
  // Mirrors Fill, where each mode other than off and single-layer selects Always; such a value is
  // therefore stored as animAlways.
  fractal.SetAnimation(FAnimationOffRadio->isChecked()      ? TAnimationMode::animOff
                       : FAnimationSingleRadio->isChecked() ? TAnimationMode::animSingleLayer
                                                            : TAnimationMode::animAlways);
  fractal.SetAnimationLimitSize(FAnimationLimitCheck->isChecked());
  fractal.SetAnimationMaxWidth(*IntegerInRange(FAnimationWidthInput->text(), 1, INT32_MAX));
  fractal.SetAnimationMaxHeight(*IntegerInRange(FAnimationHeightInput->text(), 1, INT32_MAX));
  const double seconds = *DecimalInRange(FAnimationDurationInput->text(), kMinDuration, kMaxDuration);
  // Rounds to the nearest millisecond instead of cutting off: 1.0006 seconds is 1000.6 and becomes
  // 1001. Rounding also absorbs products that land just below a whole number. The upper limit of
  // 10 seconds keeps the result far inside 32 bits.
  fractal.SetAnimationDuration(static_cast<std::int32_t>(std::lround(seconds * kMillisecondsPerSecond)));

  fractal.SetZoomDestination(FZoomMouseRadio->isChecked() ? TZoomDestination::zoomToMouse
                                                          : TZoomDestination::zoomToCenter);
  fractal.SetZoomFactor(static_cast<TZoomFactor>(FZoomFactorInput->currentIndex()));
  fractal.SetZoomShiftFactor(static_cast<TZoomFactor>(FZoomShiftFactorInput->currentIndex()));

  // The size check counts while it is disabled too.
  TSwitchOptions options = 0;
  // The flags are built up from zero, so the stored value holds no bits besides these four. With
  // "To new window" and the gradient box checked, the result is swNewWindow | swOriginalGradient.
  if (FSwitchNewRadio->isChecked()) options |= swNewWindow;
  if (FSwitchSizeCheck->isChecked()) options |= swOriginalSize;
  if (FSwitchGradientCheck->isChecked()) options |= swOriginalGradient;
  if (FSwitchColoringCheck->isChecked()) options |= swOriginalColoring;
  fractal.SetSwitchOptions(options);
}

// Calls ActionListFocus itself because Qt sends currentChanged only when the current item really
// changes. When the signal came as well, the second run sets the same caption and action again.
void TOptionsMousePage::Activated() {
  if (SelectFirstRow(*FActionList)) ActionListFocus();
}

// Shows the current row's action in the input below the list. With N events, rows 0 to N - 1 read
// FMouseLeft and rows N to 2N - 1 read FMouseRight at row - N, so row N is the first right-drag
// event.
void TOptionsMousePage::ActionListFocus() {
  const int row = FActionList->currentIndex().row();
  // The row is -1 while the list has no current item, for instance when it has just been cleared.
  if (row < 0 || row >= kRowCount) return;
  // The ampersand stays in front of "action", so the label keeps its shortcut key for each row: a
  // row captioned "Left-drag" gives "Left-drag &action:".
  FActionLabel->SetCaption(QString("%1 &action:").arg(FActionList->Caption(row)));
  const TMouseAction action = row < kMouseActionEventCount
                                  ? FMouseLeft[static_cast<std::size_t>(row)]
                                  : FMouseRight[static_cast<std::size_t>(row - kMouseActionEventCount)];
  FActionInput->setCurrentIndex(static_cast<int>(action));
}

// The way back from ActionListFocus: stores the chosen action in the array entry of the current
// row, using the same split between left and right. Nothing happens without a current row or a
// chosen action.
void TOptionsMousePage::ActionInputChange() {
  const int row = FActionList->currentIndex().row();
  const int index = FActionInput->currentIndex();
  if (row < 0 || row >= kRowCount || index < 0) return;
  const auto action = static_cast<TMouseAction>(index);
  if (row < kMouseActionEventCount)
    FMouseLeft[static_cast<std::size_t>(row)] = action;
  else
    FMouseRight[static_cast<std::size_t>(row - kMouseActionEventCount)] = action;
  // The cell is display only, while Store reads the arrays. Both are changed here so that the list
  // keeps showing what will be stored.
  SetCellText(*FActionList, row, 1, kActionNames[index]);
}

// The size inputs need two conditions, animation on and the limit checked; the limit check and the
// duration need just the first. Selecting "Off" disables all four but keeps their contents, so
// they return unchanged when animation is switched on again.
void TOptionsMousePage::UpdateAnimationControls() {
  const bool animated = !FAnimationOffRadio->isChecked();
  FAnimationLimitCheck->setEnabled(animated);
  FAnimationWidthInput->setEnabled(animated && FAnimationLimitCheck->isChecked());
  FAnimationHeightInput->setEnabled(animated && FAnimationLimitCheck->isChecked());
  FAnimationDurationInput->setEnabled(animated);
}

// The original window's size can be chosen only for a new window. The box keeps its check mark
// while disabled, and Store still saves it.
void TOptionsMousePage::UpdateSwitchControls() { FSwitchSizeCheck->setEnabled(FSwitchNewRadio->isChecked()); }

}  // namespace zt
