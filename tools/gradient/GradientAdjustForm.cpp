/*
 * Builds a three-page dialog whose track bars hold the adjustment; number inputs and the gamma
 * text only mirror them or move them. Each change ends in Apply, which reads the bars and the
 * check boxes and recomputes the gradient's colours from the state saved at the start of the
 * preview. The preview runs from the constructor until done or the destructor ends it, and
 * FPreviewing makes Apply and EndPreview do nothing outside that span.
 */
#include "tools/gradient/GradientAdjustForm.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <charconv>
#include <cstdio>

#include "controls/widgets/AdvEdit.h"
#include "controls/settings/FormPlacement.h"
#include "controls/widgets/SmallControls.h"
#include "controls/widgets/TrackBar.h"
#include "controls/settings/UIConfigManager.h"
#include "foundation/UpdateBracket.h"
#include "layers/Gradient.h"
#include "tools/gradient/NumberInput.h"

namespace zt {

namespace {

// Page is an index into kPages. The table follows the order of TRow with three rows to a page,
// which the grid placement by row % 3 relies on.
struct TRowInfo {
  const char* Caption;
  int Min;
  int Max;
  int Page;
};
constexpr std::array<TRowInfo, TGradientAdjustForm::kRowCount> kRows = {{
    {"&Red:", -100, 100, 0},
    {"&Green:", -100, 100, 0},
    {"&Blue:", -100, 100, 0},
    {"&Hue:", -180, 180, 1},
    {"&Saturation:", -100, 100, 1},
    {"&Luminance:", -100, 100, 1},
    {"&Contrast:", -100, 100, 2},
    {"&Brightness:", -100, 100, 2},
    {"&Gamma:", 0, 100, 2},
}};
constexpr std::array<const char*, 3> kPages = {"RGB", "HSL", "Contrast / Brightness"};
// At 96 DPI.
constexpr int kGradientAdjustFormInputWidth = 56;
constexpr int kGradientAdjustFormButtonWidth = 75;
constexpr int kGradientAdjustFormUpDownWidth = 16;

std::string GammaText(int position) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", GammaOfPosition(position));
  return text;
}

// A positive decimal number, or nothing.
std::optional<double> ParseGamma(const QString& text) {
  // The whole trimmed text must be consumed: "1.5" gives 1.5, while "1.5x" stops at the x and
  // gives nothing. Writing the test as !(value > 0) rejects NaN as well as zero and negative
  // numbers.
  const std::string trimmed = text.trimmed().toStdString();
  double value = 0;
  const auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
  if (trimmed.empty() || error != std::errc() || end != trimmed.data() + trimmed.size() || !(value > 0))
    return std::nullopt;
  return value;
}

}  // namespace

void ApplyColorAdjustment(TGradient& gradient, const TColorAdjustment& adjustment, const std::vector<bool>* selection) {
  TUpdateBracket bracket(gradient);
  // Going back to the saved colours first makes each call independent of the one before: red at 10
  // and then at 20 ends as a shift of 20, not 30. The bracket holds the reset and the new colours
  // together in one update.
  gradient.ResetPreview();
  TGradientColorItems& colors = gradient.Color();
  for (int i = 0; i < colors.Count(); ++i) {
    TGradientColorNode& node = colors.GetItem(i);
    // A node whose index lies past the end of the selection counts as not selected and keeps its
    // colour.
    if (selection != nullptr && (static_cast<std::size_t>(i) >= selection->size() || !(*selection)[i])) continue;
    node.Color().SetValue(AdjustColor(node.Color().Value(), adjustment));
  }
}

TGradientAdjustForm::TGradientAdjustForm(TGradient& gradient, QWidget* parent) : QDialog(parent), FGradient(gradient) {
  setObjectName("GradientAdjustForm");
  setWindowTitle("Adjust");
  CreateControls();
  // Loading can toggle the check boxes, whose handlers call Apply. The controls must therefore
  // exist already, and FPreviewing must still be false so that the gradient is not touched before
  // its preview has begun.
  if (UIConfigManager() != nullptr) LoadForm(*UIConfigManager(), *this);
  // Recorded before BeginPreview, because the resets done during the preview can alter which nodes
  // are selected.
  for (int i = 0; i < FGradient.Color().Count(); ++i) FSelected.push_back(FGradient.Color().GetItem(i).Selected());
  FGradient.BeginPreview();
  FPreviewing = true;
}

TGradientAdjustForm::~TGradientAdjustForm() {
  // After an OK this does nothing, since done has already cleared FPreviewing. The settings are
  // saved here, while the child controls they are read from still exist; QDialog's base destructor
  // deletes those later.
  EndPreview(false);
  if (UIConfigManager() != nullptr) SaveForm(*UIConfigManager(), *this);
}

void TGradientAdjustForm::CreateControls() {
  FPageControl = new QTabWidget(this);
  std::array<QGridLayout*, 3> grids{};
  for (std::size_t page = 0; page < kPages.size(); ++page) {
    auto* tab = new QWidget(FPageControl);
    grids[page] = new QGridLayout(tab);
    grids[page]->setColumnStretch(1, 1);
    FPageControl->addTab(tab, kPages[page]);
  }
  const int inputWidth = ScaleDpi(*this, kGradientAdjustFormInputWidth);
  for (int row = 0; row < kRowCount; ++row) {
    const TRowInfo& info = kRows[static_cast<std::size_t>(row)];
    QGridLayout& grid = *grids[static_cast<std::size_t>(info.Page)];
    QWidget* tab = grid.parentWidget();
    auto* bar = new TAdvTrackBar(tab);
    bar->SetMin(info.Min);
    bar->SetMax(info.Max);
    bar->SetPosition(row == arGamma ? TColorAdjustment::kNeutralGamma : 0);
    bar->OnChange = [this, row](TAdvTrackBar&) { TrackBarChanged(static_cast<TRow>(row)); };
    FTrackBars[static_cast<std::size_t>(row)] = bar;
    auto* label = new QLabel(info.Caption, tab);
    QWidget* input = nullptr;
    if (row == arGamma) {
      // The gamma value as text; its buttons step the track bar.
      input = new QWidget(tab);
      FGammaInput = new TAdvEdit(input);
      FGammaInput->setAccessibleName("Gamma");
      FGammaInput->AssignText("1");
      FGammaInput->OnValidate = [](TAdvEdit& edit, bool& isValid) {
        isValid = isValid && ParseGamma(edit.text()).has_value();
      };
      // Moves the bar and applies, but does not go through ShowPositions, which would rewrite the
      // text under the user's cursor: "1.5" stays as typed instead of turning into two decimals.
      // Text that does not parse leaves the bar and the gradient as they are.
      FGammaInput->OnInput = [this](TAdvEdit& edit) {
        if (const std::optional<double> gamma = ParseGamma(edit.text())) {
          FTrackBars[arGamma]->SetPosition(GammaPosition(*gamma));
          Apply();
        }
      };
      auto* layout = new QHBoxLayout(input);
      layout->setContentsMargins(0, 0, 0, 0);
      layout->setSpacing(0);
      layout->addWidget(FGammaInput);
      auto* buttons = new QVBoxLayout;
      buttons->setSpacing(0);
      for (const auto& [arrow, step] : {std::pair{Qt::UpArrow, 1}, std::pair{Qt::DownArrow, -1}}) {
        auto* button = new QToolButton(input);
        button->setArrowType(arrow);
        // Holding the button down repeats the click and so keeps stepping; without a focus policy
        // the text field keeps the keyboard focus meanwhile.
        button->setAutoRepeat(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedWidth(ScaleDpi(*this, kGradientAdjustFormUpDownWidth));
        QObject::connect(button, &QToolButton::clicked, this, [this, step = step] {
          TAdvTrackBar& gamma = *FTrackBars[arGamma];
          gamma.SetPosition(gamma.Position() + step);
          TrackBarChanged(arGamma);
        });
        buttons->addWidget(button);
      }
      layout->addLayout(buttons);
      label->setBuddy(FGammaInput);
    } else {
      auto* number = new TNumberInput(info.Min, info.Max, tab);
      number->SetPosition(0);
      number->OnChange = [this, row](TNumberInput& changed) {
        FTrackBars[static_cast<std::size_t>(row)]->SetPosition(changed.Position());
        Apply();
      };
      FInputs[static_cast<std::size_t>(row)] = number;
      input = number;
      label->setBuddy(number);
    }
    input->setFixedWidth(inputWidth);
    const int line = row % 3;
    grid.addWidget(label, line, 0);
    grid.addWidget(bar, line, 1);
    grid.addWidget(input, line, 2);
  }
  for (int page = 0; page < 3; ++page) {
    QGridLayout& grid = *grids[static_cast<std::size_t>(page)];
    auto* reset = new TAdvButton("R&eset", grid.parentWidget());
    reset->setFixedWidth(ScaleDpi(*this, kGradientAdjustFormButtonWidth));
    QObject::connect(reset, &QPushButton::clicked, this, [this, page] { Reset(page); });
    FResetButtons[static_cast<std::size_t>(page)] = reset;
    grid.addWidget(reset, 3, 2);
  }
  FPreserveCheck = new TAdvCheckBox("&Preserve luminosity", grids[0]->parentWidget());
  // Checked before the signal is connected, so this initial state does not call Apply.
  FPreserveCheck->setChecked(true);
  grids[0]->addWidget(FPreserveCheck, 3, 0, 1, 2);
  QObject::connect(FPreserveCheck, &QCheckBox::toggled, this, [this] { Apply(); });

  FSelectCheck = new TAdvCheckBox("Selection &Only", this);
  QObject::connect(FSelectCheck, &QCheckBox::toggled, this, [this] { Apply(); });
  FOkButton = new TAdvButton("OK", this);
  FOkButton->setDefault(true);
  QObject::connect(FOkButton, &QPushButton::clicked, this, &QDialog::accept);
  FCancelButton = new TAdvButton("Cancel", this);
  QObject::connect(FCancelButton, &QPushButton::clicked, this, &QDialog::reject);
  for (TAdvButton* button : {FOkButton, FCancelButton}) button->setFixedWidth(ScaleDpi(*this, kGradientAdjustFormButtonWidth));

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(FSelectCheck);
  bottom->addStretch(1);
  bottom->addWidget(FOkButton);
  bottom->addWidget(FCancelButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FPageControl, 1);
  layout->addLayout(bottom);
  setFixedHeight(ScaleDpi(*this, kClientHeight));
  setMinimumWidth(ScaleDpi(*this, kMinimumClientWidth));
  resize(ScaleDpi(*this, kClientWidth), height());
}

// Reads the track bars, never the inputs, so an input has to move its bar before it calls Apply.
TColorAdjustment TGradientAdjustForm::Adjustment() const {
  const auto position = [this](TRow row) { return FTrackBars[row]->Position(); };
  TColorAdjustment adjustment;
  adjustment.Red = position(arRed);
  adjustment.Green = position(arGreen);
  adjustment.Blue = position(arBlue);
  adjustment.PreserveLuminosity = FPreserveCheck->isChecked();
  adjustment.Hue = position(arHue);
  adjustment.Saturation = position(arSaturation);
  adjustment.Luminance = position(arLuminance);
  adjustment.Contrast = position(arContrast);
  adjustment.Brightness = position(arBrightness);
  adjustment.Gamma = position(arGamma);
  return adjustment;
}

void TGradientAdjustForm::TrackBarChanged(TRow) {
  ShowPositions();
  Apply();
}

// Gamma has no number input, so its entry in FInputs is null and the loop skips it; its value is
// written as text afterwards.
void TGradientAdjustForm::ShowPositions() {
  for (int row = 0; row < kRowCount; ++row)
    if (TNumberInput* input = FInputs[static_cast<std::size_t>(row)])
      input->SetPosition(FTrackBars[static_cast<std::size_t>(row)]->Position());
  FGammaInput->AssignText(QString::fromStdString(GammaText(FTrackBars[arGamma]->Position())));
}

// Moves all the page's bars to rest first and applies once at the end, so the gradient is
// recomputed a single time. Rows on the other pages keep their positions.
void TGradientAdjustForm::Reset(int page) {
  for (int row = 0; row < kRowCount; ++row) {
    if (kRows[static_cast<std::size_t>(row)].Page != page) continue;
    FTrackBars[static_cast<std::size_t>(row)]->SetPosition(row == arGamma ? TColorAdjustment::kNeutralGamma : 0);
  }
  ShowPositions();
  // The gamma input shows "1" at rest, as when the dialog opened.
  if (page == 2) FGammaInput->AssignText("1");
  Apply();
}

void TGradientAdjustForm::Apply() {
  if (FPreviewing) ApplyColorAdjustment(FGradient, Adjustment(), FSelectCheck->isChecked() ? &FSelected : nullptr);
}

// The flag is cleared before the gradient is told, so the preview ends only once however often
// this is called, for example by done and then by the destructor.
void TGradientAdjustForm::EndPreview(bool apply) {
  if (!FPreviewing) return;
  FPreviewing = false;
  FGradient.EndPreview(apply ? TGradientEndPreviewAction::epApply : TGradientEndPreviewAction::epCancel,
                       kAdjustColorsUndo);
}

// Both accept and reject arrive here. On OK the controls are applied a last time, so that the kept
// result matches what they show, and the preview ends before QDialog::done closes the dialog.
void TGradientAdjustForm::done(int result) {
  if (result == QDialog::Accepted && FPreviewing) {
    Apply();
    EndPreview(true);
  } else {
    EndPreview(false);
  }
  QDialog::done(result);
}

// The same calls serve loading and saving: the current state goes in, and what the serializer
// returns is put back into the control. The page index is clamped to 0..2, so a stored 7 opens the
// last page.
void TGradientAdjustForm::Serialize(TStructuredSerializer& serializer) {
  FPageControl->setCurrentIndex(
      std::clamp(serializer.SerializeInteger("ActivePage", FPageControl->currentIndex(), 0), 0, 2));
  FPreserveCheck->setChecked(serializer.SerializeBool("PreserveLum", FPreserveCheck->isChecked(), true));
  FSelectCheck->setChecked(serializer.SerializeBool("SelectionOnly", FSelectCheck->isChecked(), false));
}

void ShowGradientAdjustForm(TGradient& gradient, QWidget* parent) {
  TGradientAdjustForm form(gradient, parent);
  form.exec();
}

}  // namespace zt
