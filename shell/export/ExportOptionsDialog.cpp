/*
 * Builds a dialog from fixed 96-DPI rectangles and moves export settings into its controls and out
 * again. The constructor makes the controls before the stored settings are read, and ShowModal
 * fills the controls, runs the dialog and copies them back. Key frames and an accepted compressor
 * configuration take a shorter way: their handlers write to FSettings while the dialog is open.
 * UpdatePanels decides which panels show, how the two checks depend on each other and how tall the
 * window is, so it has to run after the controls exist and again after their values change.
 */
#include "shell/export/ExportOptionsDialog.h"

#include <QApplication>
#include <QScopeGuard>
#include <QSlider>

#include "controls/widgets/AdvComboBox.h"
#include "controls/widgets/AdvEdit.h"
#include "controls/settings/FormPlacement.h"
#include "controls/HelpContexts.h"
#include "controls/animation/IntegerText.h"
#include "controls/widgets/SmallControls.h"

namespace zt {
namespace {

using enum TExportOption;

// The layout inside the panels at 96 DPI.
constexpr QRect kCompressorLabelRect(8, 8, 273, 15);
constexpr QRect kCompressorInputRect(8, 24, 186, 21);
// One pixel higher and two taller than the list beside it (23 to 46 against 24 to 45), so the two
// stay centred on one line. Its right edge, 200 + 81 = 281, is the one the other full-width
// controls end at.
constexpr QRect kConfigureRect(200, 23, 81, 23);
constexpr QRect kKeyFramesLabelRect(8, 55, 112, 15);
constexpr QRect kKeyFramesInputRect(122, 52, 50, 21);
constexpr QRect kFramesLabelRect(178, 55, 60, 15);
constexpr QRect kQualityLabelRect(8, 8, 120, 15);
constexpr QRect kQualityValueRect(201, 8, 80, 15);
constexpr QRect kQualityTrackBarRect(8, 26, 273, 28);
constexpr QRect kTransparencyRect(8, 6, 273, 17);
constexpr QRect kLayersRect(8, 27, 273, 17);
constexpr QRect kExportOptionsDialogOkRect(126, 8, 75, 23);
constexpr QRect kExportOptionsDialogCancelRect(206, 8, 75, 23);

constexpr int kHelpCompressor = 5200;
constexpr int kHelpConfigure = 5201;
constexpr int kHelpKeyFrames = 5202;
constexpr int kHelpQuality = 5203;
constexpr int kHelpTransparency = 5204;
constexpr int kHelpLayers = 5205;
constexpr int kHelpOk = 5206;
constexpr int kHelpCancel = 5207;

// The slider clamps to this range, so a stored quality of 0 is shown as 1 and goes back into the
// settings as 1 when ShowModal ends.
constexpr int kMinQuality = 1;
constexpr int kMaxQuality = 100;
constexpr int kQualityTicks = 5;

// A key-frame distance: an integer above 0.
std::optional<std::int32_t> ParseKeyFrames(const QString& text) {
  const std::optional<std::int32_t> value = ParseInt32Text(text.toStdString());
  // Text that is no integer fails the first test; "0" or "-3" parses but fails the second.
  if (!value || *value < 1) return std::nullopt;
  return value;
}

}  // namespace

// The loaded values go into FSettings and do not reach the controls here; ShowModal copies them,
// after the caller has had its chance to change Settings().
TExportForm::TExportForm(QWidget* parent, const TVideoCompressorList& compressors)
    : QDialog(parent), FCompressors(compressors) {
  setObjectName("ExportForm");
  setWindowTitle("Export Options");
  CreateControls();
  LoadForm(*this);
}

TExportForm::~TExportForm() { SaveForm(*this); }

// The control pointers have no value until this has run, so nothing that touches them may be
// called before it.
void TExportForm::CreateControls() {
  const auto panel = [this](const char* name) {
    auto* control = new QWidget(this);
    control->setObjectName(name);
    return control;
  };
  const auto label = [this](QWidget* parent, const QRect& r, const QString& caption, int helpContext) {
    auto* control = new TAdvLabel(parent);
    control->SetCaption(caption);
    control->SetHelpContext(helpContext);
    control->setGeometry(ScaleDpi(*this, r));
    return control;
  };
  const auto place = [this](QWidget* control, const char* name, const QRect& r, int helpContext) {
    control->setObjectName(name);
    SetHelpContext(*control, helpContext);
    control->setGeometry(ScaleDpi(*this, r));
  };

  FCompressorPanel = panel("CompressorPanel");
  TAdvLabel* compressorLabel = label(FCompressorPanel, kCompressorLabelRect, "&Compressor:", kHelpCompressor);
  FCompressorInput = new TAdvComboBox(TComboBoxStyle::csDropDownList, FCompressorPanel);
  place(FCompressorInput, "CompressorInput", kCompressorInputRect, kHelpCompressor);
  compressorLabel->SetFocusControl(FCompressorInput);
  // Choosing an entry just refreshes the Configure button. The choice itself is stored when
  // ShowModal ends.
  FCompressorInput->OnClick = [this](TAdvComboBox&) { CompressorChanged(false); };
  FConfigureButton = new TAdvButton("C&onfigure...", FCompressorPanel);
  place(FConfigureButton, "ConfigureButton", kConfigureRect, kHelpConfigure);
  connect(FConfigureButton, &QPushButton::clicked, this, [this] { CompressorChanged(true); });
  TAdvLabel* keyFramesLabel = label(FCompressorPanel, kKeyFramesLabelRect, "&Key frame every:", kHelpKeyFrames);
  FKeyFramesInput = new TAdvEdit(FCompressorPanel);
  place(FKeyFramesInput, "KeyFramesInput", kKeyFramesInputRect, kHelpKeyFrames);
  // Set before the handlers below are attached, so this starting text cannot reach FSettings;
  // ShowModal replaces it with the stored distance.
  FKeyFramesInput->AssignText("1");
  keyFramesLabel->SetFocusControl(FKeyFramesInput);
  FKeyFramesInput->OnValidate = [](TAdvEdit& sender, bool& isValid) {
    isValid = ParseKeyFrames(sender.text()).has_value();
  };
  // Stores the distance at once. Text that ParseKeyFrames refuses leaves the last good distance in
  // FSettings, which is why ShowModal does not parse the field again.
  FKeyFramesInput->OnInput = [this](TAdvEdit& sender) {
    if (const auto frames = ParseKeyFrames(sender.text())) FSettings.SetKeyFrames(*frames);
  };
  label(FCompressorPanel, kFramesLabelRect, "frames", kHelpKeyFrames);

  FQualityPanel = panel("QualityPanel");
  TAdvLabel* qualityLabel = label(FQualityPanel, kQualityLabelRect, "&Quality:", kHelpQuality);
  FQualityValue = label(FQualityPanel, kQualityValueRect, {}, kHelpQuality);
  FQualityValue->setObjectName("QualityValue");
  FQualityValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  FQualityTrackBar = new QSlider(Qt::Horizontal, FQualityPanel);
  place(FQualityTrackBar, "QualityTrackBar", kQualityTrackBarRect, kHelpQuality);
  FQualityTrackBar->setRange(kMinQuality, kMaxQuality);
  FQualityTrackBar->setTickPosition(QSlider::TicksBelow);
  FQualityTrackBar->setTickInterval(kQualityTicks);
  FQualityTrackBar->setFocusPolicy(Qt::StrongFocus);
  qualityLabel->SetFocusControl(FQualityTrackBar);
  connect(FQualityTrackBar, &QSlider::valueChanged, this, [this] { UpdatePanels(); });

  FOptionsPanel = panel("OptionsPanel");
  FTransparencyCheck = new TAdvCheckBox("Export &transparency information", FOptionsPanel);
  place(FTransparencyCheck, "TransparencyCheck", kTransparencyRect, kHelpTransparency);
  FLayersCheck = new TAdvCheckBox("Export &layers individually", FOptionsPanel);
  place(FLayersCheck, "LayersCheck", kLayersRect, kHelpLayers);
  connect(FLayersCheck, &QCheckBox::clicked, this, [this] { UpdatePanels(); });

  FButtonPanel = panel("ButtonPanel");
  FOkButton = new TAdvButton("OK", FButtonPanel);
  place(FOkButton, "OkButton", kExportOptionsDialogOkRect, kHelpOk);
  FOkButton->setDefault(true);
  connect(FOkButton, &QPushButton::clicked, this, &QDialog::accept);
  FCancelButton = new TAdvButton("Cancel", FButtonPanel);
  place(FCancelButton, "CancelButton", kExportOptionsDialogCancelRect, kHelpCancel);
  connect(FCancelButton, &QPushButton::clicked, this, &QDialog::reject);

  // Qt builds the tab chain from pairs, so each call continues from the control the one before it
  // ended with. A control added to the dialog needs its place in this chain.
  setTabOrder(FCompressorInput, FConfigureButton);
  setTabOrder(FConfigureButton, FKeyFramesInput);
  setTabOrder(FKeyFramesInput, FQualityTrackBar);
  setTabOrder(FQualityTrackBar, FTransparencyCheck);
  setTabOrder(FTransparencyCheck, FLayersCheck);
  setTabOrder(FLayersCheck, FOkButton);
  setTabOrder(FOkButton, FCancelButton);
  // Comes last because it reads the slider and both checks and lays out the four panels.
  UpdatePanels();
}

int TExportForm::ShowModal() {
  const bool movie = FOptions.Contains(eoMovie);
  // The list is filled just for a movie; for other formats it stays empty and its panel hidden.
  if (movie) BuildCompressorList();
  FKeyFramesInput->AssignText(QString::number(FSettings.KeyFrames()));
  {
    // Without the blocker a changed value would run UpdatePanels while the checks still hold their
    // old state. The call below does it once, when the controls are filled.
    const QSignalBlocker blocker(FQualityTrackBar);
    FQualityTrackBar->setValue(FSettings.Quality());
  }
  FLayersCheck->setChecked(FSettings.SaveLayers());
  FTransparencyCheck->setChecked(FSettings.SaveTransparency());
  UpdatePanels();
  const int result = exec();
  // A key-frame distance typed just before the dialog closed.
  FKeyFramesInput->CommitPendingInput();
  // For a format without a movie the empty list would answer 0 and wipe out the stored compressor,
  // hence the condition.
  if (movie) FSettings.SetCompressor(SelectedCompressor());
  FSettings.SetQuality(FQualityTrackBar->value());
  FSettings.SetSaveLayers(FLayersCheck->isChecked());
  FSettings.SetSaveTransparency(FTransparencyCheck->isChecked());
  return result;
}

void TExportForm::BuildCompressorList() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Gives the cursor back on the way out even if filling the list throws; override cursors are
  // stacked, so each set needs its restore.
  const auto restoreCursor = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
  FCompressorInput->clear();
  // A stored compressor this computer lacks (settings from another one) would make a movie the writer cannot
  // write: the list then stands on "(Uncompressed)", which OK stores.
  int selected = 0;
  for (const TVideoCompressor& compressor : FCompressors) {
    // The count before the entry is added is the index it will get: a match on the third
    // compressor finds count() at 2. If two entries had the same code, the later one would be
    // selected.
    if (compressor.Code == FSettings.Compressor()) selected = FCompressorInput->count();
    FCompressorInput->addItem(QString::fromStdString(compressor.Description).left(kMaxDescriptionLength),
                              QVariant::fromValue(compressor.Code));
  }
  FCompressorInput->setCurrentIndex(selected);
  CompressorChanged(false);
}

// Gives 0 when the list has no current entry. CompressorChanged treats 0 as no compressor, so it
// looks nothing up and switches Configure off.
std::uint32_t TExportForm::SelectedCompressor() const {
  const QVariant code = FCompressorInput->currentData();
  return code.isValid() ? code.value<std::uint32_t>() : 0;
}

void TExportForm::CompressorChanged(bool configure) {
  const std::uint32_t code = SelectedCompressor();
  const TVideoCompressor* compressor = code != 0 ? FindVideoCompressor(FCompressors, code) : nullptr;
  const bool configurable = compressor != nullptr && compressor->Configure;
  if (configure && configurable) {
    TBinaryData state;
    // The stored configuration belongs to the stored compressor; for a different one the
    // configuration starts empty instead of receiving another compressor's state.
    if (code == FSettings.Compressor()) state.Assign(FSettings.Configuration());
    if (compressor->Configure(state)) {
      // Code and state are written together, and just when Configure returns true, so a refused
      // configuration leaves the stored pair as it was.
      FSettings.SetCompressor(code);
      FSettings.Configuration().Assign(state);
    }
  }
  FConfigureButton->setEnabled(configurable);
}

void TExportForm::UpdatePanels() {
  const bool transparency = FOptions.Contains(eoTransparency);
  const bool layers = FOptions.Contains(eoLayers);
  FCompressorPanel->setVisible(FOptions.Contains(eoMovie));
  FQualityPanel->setVisible(FOptions.Contains(eoQuality));
  FOptionsPanel->setVisible(transparency || layers);
  FQualityValue->setText(QString::number(FQualityTrackBar->value()) + "%");
  // Layers of their own carry their transparency.
  if (transparency) {
    // With both options offered and the layers check set, transparency is forced on and greyed.
    // Clearing the layers check frees it again but leaves it checked.
    const bool free = !(layers && FLayersCheck->isChecked());
    FTransparencyCheck->setEnabled(free);
    if (!free) FTransparencyCheck->setChecked(true);
  } else {
    FTransparencyCheck->setEnabled(false);
    FTransparencyCheck->setChecked(false);
  }
  FLayersCheck->setEnabled(layers);
  // A format without layers clears the check, so ShowModal stores false for it.
  if (!layers) FLayersCheck->setChecked(false);

  const int width = ScaleDpi(*this, kClientWidth);
  int top = 0;
  for (const auto& [panel, height] : {std::pair{FCompressorPanel, kCompressorPanelHeight},
                                      std::pair{FQualityPanel, kQualityPanelHeight},
                                      std::pair{FOptionsPanel, kOptionsPanelHeight},
                                      std::pair{FButtonPanel, kButtonPanelHeight}}) {
    // isHidden reports a panel's own flag. isVisible would be false for the panels as long as the
    // dialog is not on screen, and the height computed before exec would come out as 0.
    if (panel->isHidden()) continue;
    panel->setGeometry(0, top, width, ScaleDpi(*this, height));
    top += panel->height();
  }
  // The height is the sum of the shown panels: quality, options and buttons give 58 + 50 + 39 =
  // 147 at 96 DPI, and the compressor panel makes it 229.
  setFixedSize(width, top);
}

void TExportForm::Serialize(TStructuredSerializer& serializer) { FSettings.Serialize(serializer); }

}  // namespace zt
