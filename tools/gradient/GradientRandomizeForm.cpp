/*
 * Rolls random control points, colours and opacities into a gradient while its preview runs. The
 * controls and FLimits hold the choices; a change to either ends in Generate, which rebuilds the
 * edited group or resets the preview and re-rolls positions and then values. The draws share one
 * generator. The preview must have begun before Generate does anything, and it ends once, either
 * through done or in the destructor. Serialize moves the choices between the controls and the
 * stored settings.
 */
#include "tools/gradient/GradientRandomizeForm.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>

#include "controls/settings/FormPlacement.h"
#include "controls/widgets/SmallControls.h"
#include "controls/settings/UIConfigManager.h"
#include "foundation/Color.h"
#include "foundation/UpdateBracket.h"
#include "layers/Gradient.h"
#include "tools/gradient/NumberInput.h"
#include "values/Animation.h"
#include "values/RecordingSuspension.h"

namespace zt {

namespace {

constexpr int kPositions = 400;
constexpr int kLastPosition = kPositions - 1;
// At 96 DPI.
constexpr int kGradientRandomizeFormInputWidth = 56;
constexpr int kGradientRandomizeFormButtonWidth = 75;

// One row per limit: the two setting names, the bounds that the inputs and loaded values are held
// to, and the defaults for settings not yet stored.
struct TLimitInfo {
  const char* MinSetting;
  const char* MaxSetting;
  int Lowest;
  int Highest;
  int DefaultMin;
  int DefaultMax;
};
// Indexed by TLimit, so the rows must keep the order of that enum, as must the initial values of
// FLimits.
constexpr std::array<TLimitInfo, TGradientRandomizeForm::kLimitCount> kLimits = {{
    {"MinCount", "MaxCount", 1, kPositions, 4, 10},
    {"MinHue", "MaxHue", 0, 359, 0, 359},
    {"MinSat", "MaxSat", 0, 255, 0, 255},
    {"MinEvenLum", "MaxEvenLum", 0, 255, 0, 255},
    {"MinOddLum", "MaxOddLum", 0, 255, 0, 255},
    {"MinOpac", "MaxOpac", 0, 255, 0, 255},
}};
}  // namespace

std::mt19937& GradientRandomizeRandom() {
  // Constructed on the first call and then shared: the reference lets a caller reseed the same
  // generator that later draws use.
  static std::mt19937 random(static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  return random;
}

TGradientRandomizeForm::TGradientRandomizeForm(TGradient& gradient, QWidget* parent)
    : QDialog(parent), FGradient(gradient) {
  setObjectName("RandomizeForm");
  setWindowTitle("Randomize");
  // The controls must exist before the settings load, because Serialize reads and writes the check
  // boxes and radio buttons.
  CreateControls();
  if (UIConfigManager() != nullptr) LoadForm(*UIConfigManager(), *this);
  // The preview starts after loading and before the first roll. Generate returns at once while
  // FPreviewing is false, so the flag has to be set before the call below.
  FGradient.BeginPreview();
  FPreviewing = true;
  UpdateControls();
  Generate();
}

TGradientRandomizeForm::~TGradientRandomizeForm() {
  // Does nothing when done has already ended the preview; otherwise the gradient goes back to its
  // earlier state. The controls are still alive here, so SaveForm can read them.
  EndPreview(false);
  if (UIConfigManager() != nullptr) SaveForm(*UIConfigManager(), *this);
}

void TGradientRandomizeForm::CreateControls() {
  const auto number = [this](QWidget* parent, TLimit limit, bool maximum) {
    const TLimitInfo& info = kLimits[limit];
    auto* input = new TNumberInput(info.Lowest, info.Highest, parent);
    input->setFixedWidth(ScaleDpi(*this, kGradientRandomizeFormInputWidth));
    // Limit and maximum are captured by value because the handler outlives this call. The input's
    // own change leads to SetLimit, which may move the partner input as well.
    input->OnChange = [this, limit, maximum](TNumberInput& changed) { SetLimit(limit, maximum, changed.Position()); };
    FInputs[limit][maximum ? 1 : 0] = input;
    return input;
  };
  // Registers each label under its limit so that UpdateControls can grey the whole row. A buddy
  // makes the caption's & letter move the focus to that input.
  const auto label = [this](QWidget* parent, const char* caption, TLimit limit, QWidget* buddy = nullptr) {
    auto* result = new QLabel(caption, parent);
    if (buddy) result->setBuddy(buddy);
    FRowLabels[limit].push_back(result);
    return result;
  };
  const auto checkBox = [this](const char* caption, QWidget* parent) {
    auto* check = new TAdvCheckBox(caption, parent);
    check->setChecked(true);
    // Qt emits clicked for a user's click but not for setChecked, so loading the settings does not
    // roll a result for each box.
    QObject::connect(check, &QCheckBox::clicked, this, [this] {
      UpdateControls();
      Generate();
    });
    return check;
  };

  FPositionCheck = checkBox("&Randomize control points", this);
  FPositionGroup = new TAdvGroupBox(QString(), this);
  auto* positions = new QGridLayout(FPositionGroup);
  TNumberInput* minCount = number(FPositionGroup, rlCount, false);
  TNumberInput* maxCount = number(FPositionGroup, rlCount, true);
  positions->addWidget(label(FPositionGroup, "&Minimum Number:", rlCount, minCount), 0, 0);
  positions->addWidget(minCount, 0, 1);
  positions->addWidget(label(FPositionGroup, "Ma&ximum Number:", rlCount, maxCount), 1, 0);
  positions->addWidget(maxCount, 1, 1);
  FSpaceRandomlyRadio = new TAdvRadioButton("Space r&andomly", FPositionGroup);
  FSpaceRandomlyRadio->setChecked(true);
  FSpaceEvenlyRadio = new TAdvRadioButton("Space e&venly", FPositionGroup);
  // A click on the radio button that is already checked also emits clicked, and so rolls a new
  // result with the same spacing.
  for (TAdvRadioButton* radio : {FSpaceRandomlyRadio, FSpaceEvenlyRadio})
    QObject::connect(radio, &QRadioButton::clicked, this, [this] { Generate(); });
  positions->addWidget(FSpaceRandomlyRadio, 0, 2);
  positions->addWidget(FSpaceEvenlyRadio, 1, 2);
  positions->setColumnStretch(3, 1);

  FColorCheck = checkBox("Randomize &color and opacity", this);
  FColorGroup = new TAdvGroupBox(QString(), this);
  auto* colors = new QGridLayout(FColorGroup);
  FHueCheck = checkBox("&Hue", FColorGroup);
  FSaturationCheck = checkBox("&Saturation", FColorGroup);
  FLuminanceCheck = checkBox("&Luminance", FColorGroup);
  FOpacityCheck = checkBox("&Opacity", FColorGroup);
  struct TRangeRow {
    QWidget* Check;
    const char* Between;
    TLimit Limit;
    const char* Suffix;
  };
  // Odd luminance has no check box of its own and follows the Luminance box. Each first label
  // underlines a different letter of the same word, since the mnemonics have to stay distinct
  // within the dialog.
  const TRangeRow rows[] = {
      {FHueCheck, "&between", rlHue, nullptr},
      {FSaturationCheck, "b&etween", rlSaturation, nullptr},
      {FLuminanceCheck, "be&tween", rlEvenLuminance, "for even points"},
      {nullptr, "bet&ween", rlOddLuminance, "for odd points"},
      {FOpacityCheck, "betwee&n", rlOpacity, nullptr},
  };
  int line = 0;
  for (const TRangeRow& row : rows) {
    TNumberInput* min = number(FColorGroup, row.Limit, false);
    TNumberInput* max = number(FColorGroup, row.Limit, true);
    if (row.Check) colors->addWidget(row.Check, line, 0);
    colors->addWidget(label(FColorGroup, row.Between, row.Limit, min), line, 1);
    colors->addWidget(min, line, 2);
    colors->addWidget(label(FColorGroup, "and", row.Limit), line, 3);
    colors->addWidget(max, line, 4);
    if (row.Suffix) colors->addWidget(label(FColorGroup, row.Suffix, row.Limit), line, 5);
    ++line;
  }
  // Column 6 lies beyond the last used column, 5, and takes up spare width, so the inputs stay
  // together at the left.
  colors->setColumnStretch(6, 1);

  FGenerateButton = new TAdvButton("&Generate", this);
  QObject::connect(FGenerateButton, &QPushButton::clicked, this, [this] { Generate(); });
  FOkButton = new TAdvButton("OK", this);
  FOkButton->setDefault(true);
  QObject::connect(FOkButton, &QPushButton::clicked, this, &QDialog::accept);
  FCancelButton = new TAdvButton("Cancel", this);
  QObject::connect(FCancelButton, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(FGenerateButton);
  buttons->addStretch(1);
  buttons->addWidget(FOkButton);
  buttons->addWidget(FCancelButton);
  for (TAdvButton* button : {FGenerateButton, FOkButton, FCancelButton})
    button->setFixedWidth(ScaleDpi(*this, kGradientRandomizeFormButtonWidth));

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FPositionCheck);
  layout->addWidget(FPositionGroup);
  layout->addWidget(FColorCheck);
  layout->addWidget(FColorGroup);
  layout->addLayout(buttons);
  // Ties the dialog to the size its layout asks for; the user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

TGradientItems& TGradientRandomizeForm::EditedGroup() const {
  if (FGradient.Color().Active()) return FGradient.Color();
  return FGradient.Opacity();
}

bool TGradientRandomizeForm::FullRegeneration() const {
  // An inactive group has nothing to preserve, so it counts as fully randomized. With only opacity
  // active, the three colour channel boxes do not matter here.
  const bool colors = !FGradient.Color().Active() ||
                      (FHueCheck->isChecked() && FSaturationCheck->isChecked() && FLuminanceCheck->isChecked());
  const bool opacity = !FGradient.Opacity().Active() || FOpacityCheck->isChecked();
  return FPositionCheck->isChecked() && FColorCheck->isChecked() && colors && opacity;
}

void TGradientRandomizeForm::SetLimit(TLimit limit, bool maximum, int value) {
  // Writes the limit first and pushes the partner along, so Min <= Max holds before anything is
  // drawn. With a count of 4 to 10, a new minimum of 12 gives 12 to 12. An unchanged value still
  // rolls again, and UpdateControls then shows a pushed partner in its input.
  TRange& range = FLimits[limit];
  int& changed = maximum ? range.Max : range.Min;
  if (value != changed) {
    changed = value;
    if (maximum && range.Min > value) range.Min = value;
    if (!maximum && range.Max < value) range.Max = value;
  }
  Generate();
  UpdateControls();
}

void TGradientRandomizeForm::UpdateControls() {
  const bool full = FullRegeneration();
  const bool color = FColorCheck->isChecked();
  const bool colorActive = FGradient.Color().Active(), opacityActive = FGradient.Opacity().Active();
  // Sets a row's enabled state and copies FLimits into its two inputs; slot 0 is the minimum.
  const auto enableRow = [this](TLimit limit, bool enabled) {
    for (QWidget* label : FRowLabels[limit]) label->setEnabled(enabled);
    for (TNumberInput* input : FInputs[limit]) {
      input->setEnabled(enabled);
      input->SetPosition(input == FInputs[limit][0] ? FLimits[limit].Min : FLimits[limit].Max);
    }
  };
  // The number of points can be chosen only when all points are rebuilt. In the other mode the
  // existing points stay, so the count has no effect.
  enableRow(rlCount, full);
  for (TAdvRadioButton* radio : {FSpaceRandomlyRadio, FSpaceEvenlyRadio}) radio->setEnabled(FPositionCheck->isChecked());
  for (TAdvCheckBox* check : {FHueCheck, FSaturationCheck, FLuminanceCheck}) check->setEnabled(color && colorActive);
  FOpacityCheck->setEnabled(color && opacityActive);
  enableRow(rlHue, color && FHueCheck->isChecked() && colorActive);
  enableRow(rlSaturation, color && FSaturationCheck->isChecked() && colorActive);
  enableRow(rlEvenLuminance, color && FLuminanceCheck->isChecked() && colorActive);
  enableRow(rlOddLuminance, color && FLuminanceCheck->isChecked() && colorActive);
  enableRow(rlOpacity, color && FOpacityCheck->isChecked() && opacityActive);
}

int TGradientRandomizeForm::RandomIn(TRange range) {
  // Both ends are included. The distribution requires Min <= Max, which SetLimit and Serialize
  // maintain.
  return std::uniform_int_distribution<int>(range.Min, range.Max)(GradientRandomizeRandom());
}

// The next gap when Remaining positions are shared by Parts points: even, or drawn around half of that to one and a
// half; never below 1.
int TGradientRandomizeForm::Step(int remaining, int parts) {
  // Parts must be at least 1. With 400 remaining and 4 parts, even spacing gives 100 and random
  // spacing 0..99 plus 50, so 50 to 149. A share of 0 skips the draw, whose upper bound would be
  // -1, and the final max turns it into 1.
  int step = remaining / parts;
  if (FSpaceRandomlyRadio->isChecked())
    step = (step > 0 ? std::uniform_int_distribution<int>(0, step - 1)(GradientRandomizeRandom()) : 0) + step / 2;
  return std::max(step, 1);
}

void TGradientRandomizeForm::Generate() {
  if (!FPreviewing) return;
  // Lives until the function returns, so one bracket spans the reset and all changes of either
  // branch.
  TUpdateBracket bracket(FGradient);
  if (FullRegeneration()) {
    Regenerate();
  } else {
    // Going back to the opening state first keeps rolls from building on each other: a channel
    // that was unchecked since the last roll gets its original values back. The full branch clears
    // its group instead.
    FGradient.ResetPreview();
    RandomizePositions();
    RandomizeValues();
  }
}

void TGradientRandomizeForm::Regenerate() {
  // The rebuilt points' random values are no keys of an animation.
  const TRecordingSuspension suspension(FGradient.Controller());
  TGradientItems& group = EditedGroup();
  // A count of at least 1 keeps the point inserted at 0 valid as the start of the loop.
  const int count = std::max(RandomIn(FLimits[rlCount]), 1);
  group.Clear();
  group.Insert(0);
  int remaining = kPositions;
  for (int i = 0; i < count - 1; ++i) {
    // The parts include the gap from the last point round to the first. With 4 evenly spaced
    // points the steps are 400/4, 300/3 and 200/2, giving 0, 100, 200 and 300, with the last 100
    // left over for the wrap.
    const int step = Step(remaining, count - i);
    // Builds on the point inserted just before, read back by index; the min keeps the position
    // within 0..399.
    group.Insert(std::min(group.GetItem(i).Position() + step, kLastPosition));
    remaining -= step;
  }
  for (int i = 0; i < count; ++i) {
    // Only one group was filled above, so the count checks keep GetItem in range for a group with
    // fewer points.
    if (FGradient.Color().Active() && i < FGradient.Color().Count()) {
      IColorValue& color = FGradient.Color().GetItem(i).Color();
      // Starting from black loses nothing: with colour active, a full regeneration has all three
      // channels checked, so each one is drawn.
      color.SetValue(ColorToRGBA(RandomColor(0, i + 1), 255));
    }
    if (FGradient.Opacity().Active() && i < FGradient.Opacity().Count())
      FGradient.Opacity().GetItem(i).Opacity().SetValue(RandomOpacity());
  }
}

void TGradientRandomizeForm::RandomizePositions() {
  TGradientItems& group = EditedGroup();
  if (!FPositionCheck->isChecked() || group.Count() == 0) return;
  // In the order the nodes had before: a node re-sorts itself as soon as its position changes, and taking them
  // in the order of the moment would let a moved node be moved again and another not at all.
  std::vector<TGradientNode*> nodes;
  for (int i = 0; i < group.Count(); ++i) nodes.push_back(&group.GetItem(i));
  const int count = static_cast<int>(nodes.size());
  // The first node anchors the cycle at 0, and each later one is set relative to its predecessor's
  // new value. The pointers keep naming the same nodes while their indices shift.
  nodes[0]->VirtualPosition().SetValue(0);
  int remaining = kPositions;
  for (int k = 1; k < count; ++k) {
    // For k = 1 the parts equal count, the same division as in Regenerate: one share per node,
    // including the gap back to the first.
    const int step = Step(remaining, count - k + 1);
    nodes[static_cast<std::size_t>(k)]->VirtualPosition().SetValue(
        nodes[static_cast<std::size_t>(k - 1)]->VirtualPosition().Value() + step);
    remaining -= step;
  }
}

void TGradientRandomizeForm::RandomizeValues() {
  if (FGradient.Color().Active()) {
    TGradientColorItems& colors = FGradient.Color();
    for (int i = 0; i < colors.Count(); ++i) {
      IColorValue& color = colors.GetItem(i).Color();
      // No check of the boxes is needed here, because RandomColor keeps what is not to be drawn.
      // Opacity has no such pass-through, so its boxes are tested before the loop below.
      color.SetValue(ColorToRGBA(RandomColor(RGBAToColor(color.Value()), i), 255));
    }
  }
  if (FGradient.Opacity().Active() && FColorCheck->isChecked() && FOpacityCheck->isChecked()) {
    TGradientOpacityItems& opacity = FGradient.Opacity();
    for (int i = 0; i < opacity.Count(); ++i) opacity.GetItem(i).Opacity().SetValue(RandomOpacity());
  }
}

std::uint32_t TGradientRandomizeForm::RandomColor(std::uint32_t color, int k) {
  if (!FColorCheck->isChecked()) return color;
  // Works in HSL so that an unchecked channel keeps its value while the others are replaced.
  // Saturation and luminance limits end at 255 and fit a byte; hue runs to 359 and needs its wider
  // type.
  THSLColor hsl = ColorToHSL(color);
  if (FHueCheck->isChecked()) hsl.H = static_cast<THueValue>(RandomIn(FLimits[rlHue]));
  if (FSaturationCheck->isChecked()) hsl.S = static_cast<std::uint8_t>(RandomIn(FLimits[rlSaturation]));
  if (FLuminanceCheck->isChecked())
    hsl.L = static_cast<std::uint8_t>(RandomIn(FLimits[k % 2 != 0 ? rlOddLuminance : rlEvenLuminance]));
  return HSLToColor(hsl);
}

int TGradientRandomizeForm::RandomOpacity() { return RandomIn(FLimits[rlOpacity]); }

void TGradientRandomizeForm::EndPreview(bool apply) {
  if (!FPreviewing) return;
  // Cleared before the call, so the preview cannot be ended twice and a Generate reached from
  // inside it returns at once.
  FPreviewing = false;
  FGradient.EndPreview(apply ? TGradientEndPreviewAction::epApply : TGradientEndPreviewAction::epCancel,
                       kRandomizeGradientUndo);
}

void TGradientRandomizeForm::done(int result) {
  // Qt's accept and reject both arrive here. The preview ends before the base class closes the
  // dialog, and any result other than Accepted cancels it.
  EndPreview(result == QDialog::Accepted);
  QDialog::done(result);
}

void TGradientRandomizeForm::Serialize(TStructuredSerializer& serializer) {
  // One routine serves both directions: it offers the current state, with true as the default, and
  // puts the returned state back into the button.
  const auto check = [&serializer](QAbstractButton& button, const char* setting) {
    button.setChecked(serializer.SerializeBool(setting, button.isChecked(), true));
  };
  check(*FPositionCheck, "Position");
  FSpaceEvenlyRadio->setChecked(!serializer.SerializeBool("SpaceRandomly", FSpaceRandomlyRadio->isChecked(), true));
  FSpaceRandomlyRadio->setChecked(!FSpaceEvenlyRadio->isChecked());
  check(*FColorCheck, "Color");
  check(*FHueCheck, "Hue");
  check(*FSaturationCheck, "Saturation");
  check(*FLuminanceCheck, "Luminance");
  check(*FOpacityCheck, "Opacity");
  for (int limit = 0; limit < kLimitCount; ++limit) {
    const TLimitInfo& info = kLimits[static_cast<std::size_t>(limit)];
    TRange& range = FLimits[static_cast<std::size_t>(limit)];
    // The minimum is clamped first and then serves as the lower bound for the maximum, so a stored
    // pair of 200 and 100 loads as 200 to 200. This order also gives the second clamp a valid
    // range.
    range.Min = std::clamp(serializer.SerializeInteger(info.MinSetting, range.Min, info.DefaultMin), info.Lowest,
                           info.Highest);
    range.Max = std::clamp(serializer.SerializeInteger(info.MaxSetting, range.Max, info.DefaultMax), range.Min,
                           info.Highest);
  }
}

void ShowGradientRandomizeForm(TGradient& gradient, QWidget* parent) {
  // Exec blocks until the dialog is closed; leaving the scope then runs the destructor, which
  // stores the settings.
  TGradientRandomizeForm form(gradient, parent);
  form.exec();
}

}  // namespace zt
