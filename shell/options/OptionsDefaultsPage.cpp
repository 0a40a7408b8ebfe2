// The Defaults page of the Preferences dialog: what a new fractal gets (size, resolution, anti-aliasing, each
// with whether a parameter set's own value wins), the default parameter set, and the comments and copyright notice
// of new fractals.

#include "controls/widgets/AdvEdit.h"
#include "controls/widgets/SmallControls.h"
#include "controls/settings/UIConfigManager.h"
#include "foundation/files/Paths.h"
#include "shell/options/OptionsPages.h"

namespace zt {
namespace {

constexpr double kMinResolution = 1;
// Both resolution limits are used by the input check and again by Store, which needs the same
// range to get a value.
constexpr double kMaxResolution = 10000;

// At 96 DPI, inside the page and its groups.
constexpr QRect kImageGroupRect(8, 4, 493, 124);
constexpr QRect kParameterGroupRect(8, 132, 493, 76);
constexpr QRect kCommentsGroupRect(8, 212, 493, 126);
// Only left and width are set, so one rectangle serves the labels of edits at different heights in
// all three groups.
constexpr QRect kLabelColumn(10, 0, 86, 0);
constexpr int kRowHeight = 17;
constexpr int kOptionsDefaultsPageFieldHeight = 21;
constexpr int kOverrideLeft = 200;

}  // namespace

TOptionsDefaultsPage::TOptionsDefaultsPage(TOptionsInputs& inputs) : TOptionsPage(inputs) {
  TAdvGroupBox* image = NewGroup("ImageGroup", "Default image settings", kImageGroupRect);
  FWidthInput = NewLabelledEdit(image, "WidthInput", "&Width:", kLabelColumn, QRect(100, 18, 60, kOptionsDefaultsPageFieldHeight));
  FSizeOverrideCheck = NewCheckBox(image, "SizeOverrideCheck", "&Override parameter set",
                                   QRect(kOverrideLeft, 20, 280, kRowHeight));
  FHeightInput = NewLabelledEdit(image, "HeightInput", "&Height:", kLabelColumn, QRect(100, 44, 60, kOptionsDefaultsPageFieldHeight));
  // Set in by 16 pixels under the size override, on which it depends.
  FAspectCheck =
      NewCheckBox(image, "AspectCheck", "&Keep aspect ratio", QRect(kOverrideLeft + 16, 46, 264, kRowHeight));
  FResolutionInput =
      NewLabelledEdit(image, "ResolutionInput", "&Resolution:", kLabelColumn, QRect(100, 70, 60, kOptionsDefaultsPageFieldHeight));
  FResolutionOverrideCheck = NewCheckBox(image, "ResolutionOverrideCheck", "O&verride parameter set",
                                         QRect(kOverrideLeft, 72, 280, kRowHeight));
  NewLabel(image, "AntiAliasingLabel", "Anti-aliasing:", nullptr, QRect(10, 98, 86, 18));
  FAntiAliasingCheck = NewCheckBox(image, "AntiAliasingCheck", "&Enabled", QRect(100, 98, 96, kRowHeight));
  FAntiAliasingOverrideCheck = NewCheckBox(image, "AntiAliasingOverrideCheck", "Overri&de parameter set",
                                           QRect(kOverrideLeft, 98, 280, kRowHeight));
  // The clicked signal covers the user's changes only; Fill sets the box by program and therefore
  // calls UpdateAspectControl itself.
  connect(FSizeOverrideCheck, &QAbstractButton::clicked, this, [this] { UpdateAspectControl(); });
  // What IsPositiveInteger accepts has to lie within 1 to INT32_MAX, the range Store parses with.
  FInputs.Add(*FWidthInput, IsPositiveInteger);
  FInputs.Add(*FHeightInput, IsPositiveInteger);
  FInputs.Add(*FResolutionInput, [](const QString& text) {
    return DecimalInRange(text, kMinResolution, kMaxResolution).has_value();
  });

  TAdvGroupBox* parameters = NewGroup("ParameterGroup", "Default parameter set", kParameterGroupRect);
  FFileInput =
      NewLabelledEdit(parameters, "FileInput", "&File name:", kLabelColumn, QRect(100, 18, 300, kOptionsDefaultsPageFieldHeight));
  FBrowseButton = NewButton(parameters, "BrowseButton", "Browse...", QRect(406, 17, 75, 23));
  FBrowseButton->setToolTip("Browse");
  connect(FBrowseButton, &QPushButton::clicked, this,
          [this] { BrowseForEntry(TFileTypeId::fiParameters, *FFileInput, *FEntryInput); });
  FEntryInput =
      NewLabelledEdit(parameters, "EntryInput", "&Entry:", kLabelColumn, QRect(100, 44, 200, kOptionsDefaultsPageFieldHeight));

  TAdvGroupBox* comments = NewGroup("CommentsGroup", "Default comments and copyright notice", kCommentsGroupRect);
  FCommentsInput = new TAdvMemo(comments);
  FCommentsInput->setObjectName("CommentsInput");
  // The Tab key moves on to the next control instead of putting a tab into the comments.
  FCommentsInput->setTabChangesFocus(true);
  Place(FCommentsInput, QRect(100, 18, 381, 50));
  NewLabel(comments, "CommentsLabel", "&Comments:", FCommentsInput, QRect(10, 21, 86, 18));
  FCopyrightInput =
      NewLabelledEdit(comments, "CopyrightInput", "Copyrigh&t:", kLabelColumn, QRect(100, 74, 381, kOptionsDefaultsPageFieldHeight));
  connect(FCopyrightInput, &QLineEdit::textChanged, this, [this] { UpdateSample(); });
  FSampleInput =
      NewLabelledEdit(comments, "SampleInput", "Sample:", kLabelColumn, QRect(100, 100, 381, kOptionsDefaultsPageFieldHeight));
  // The sample is output only; Store does not read it.
  FSampleInput->setReadOnly(true);
}

// Sets the controls in an order that matters in two places: the size override before the aspect
// box's state is derived from it, and the owner before the sample is made.
void TOptionsDefaultsPage::Fill(const TUIConfigManager& config) {
  const TFractalUIConfiguration& fractal = config.Fractal();
  FInputs.Assign(*FWidthInput, QString::number(fractal.DefaultWidth()));
  FInputs.Assign(*FHeightInput, QString::number(fractal.DefaultHeight()));
  // The configuration says whether the parameter set's value is used, the box whether it is
  // overridden. UseParameterSize true thus shows an unchecked box.
  FSizeOverrideCheck->setChecked(!fractal.UseParameterSize());
  // Not negated, unlike the override boxes: here the box and the setting mean the same.
  FAspectCheck->setChecked(fractal.UseParameterAspect());
  UpdateAspectControl();
  FInputs.Assign(*FResolutionInput, DecimalText(fractal.DefaultResolution()));
  FResolutionOverrideCheck->setChecked(!fractal.UseParameterResolution());
  FAntiAliasingCheck->setChecked(fractal.DefaultAntiAliasing());
  FAntiAliasingOverrideCheck->setChecked(!fractal.UseParameterAntiAliasing());
  FCommentsInput->setPlainText(QString::fromStdString(fractal.DefaultComments()));
  // The owner as configured, not as being edited elsewhere in the dialog.
  FOwner = config.General().Owner();
  FCopyrightInput->AssignText(QString::fromStdString(fractal.DefaultCopyright()));
  UpdateSample();
  // Shown with special folders encoded; Store decodes the text, so the two calls must stay a pair.
  FFileInput->AssignText(QString::fromStdString(EncodeSpecialFolderPath(fractal.DefaultFile())));
  FEntryInput->AssignText(QString::fromStdString(fractal.DefaultEntry()));
}

// Requires valid width, height and resolution: each parse result is dereferenced at once, and a
// text out of range would have no value to give.
void TOptionsDefaultsPage::Store(TUIConfigManager& config) {
  TFractalUIConfiguration& fractal = config.Fractal();
  fractal.SetDefaultWidth(*IntegerInRange(FWidthInput->text(), 1, INT32_MAX));
  fractal.SetDefaultHeight(*IntegerInRange(FHeightInput->text(), 1, INT32_MAX));
  fractal.SetUseParameterSize(!FSizeOverrideCheck->isChecked());
  // Stored while disabled too.
  fractal.SetUseParameterAspect(FAspectCheck->isChecked());
  // Parsed with the limits the input was checked against.
  fractal.SetDefaultResolution(*DecimalInRange(FResolutionInput->text(), kMinResolution, kMaxResolution));
  fractal.SetUseParameterResolution(!FResolutionOverrideCheck->isChecked());
  fractal.SetDefaultAntiAliasing(FAntiAliasingCheck->isChecked());
  fractal.SetUseParameterAntiAliasing(!FAntiAliasingOverrideCheck->isChecked());
  fractal.SetDefaultComments(FCommentsInput->toPlainText().toStdString());
  fractal.SetDefaultCopyright(FCopyrightInput->text().toStdString());
  fractal.SetDefaultFile(DecodeSpecialFolderPath(FFileInput->text().toStdString()));
  fractal.SetDefaultEntry(FEntryInput->text().toStdString());
}

// Keeping the aspect ratio is a choice only while the size override is checked. Disabling leaves
// the check mark as it is, so it is still there when the override is set again.
void TOptionsDefaultsPage::UpdateAspectControl() { FAspectCheck->setEnabled(FSizeOverrideCheck->isChecked()); }

// Formats the text as typed, not as stored, with the owner remembered by Fill, so the sample
// follows each edit.
void TOptionsDefaultsPage::UpdateSample() {
  FSampleInput->AssignText(
      QString::fromStdString(FormatCopyright(FCopyrightInput->text().toStdString(), FOwner)));
}

}  // namespace zt
