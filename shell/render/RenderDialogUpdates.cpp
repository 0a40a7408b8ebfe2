// The render dialog's reactions to input: units and sizes, formats and names, the estimate, frames, anti-aliasing,
// motion blur, tiles, the parameter sets and the browse buttons.

#include <QApplication>
#include <QFileDialog>
#include <QListWidget>
#include <QPalette>
#include <QScopeGuard>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>

#include "controls/widgets/AdvComboBox.h"
#include "controls/widgets/AdvEdit.h"
#include "controls/animation/IntegerText.h"
#include "controls/widgets/SmallControls.h"
#include "formula/entries/EntryFiles.h"
#include "formula/entries/FileManager.h"
#include "foundation/threads/LockedObject.h"
#include "foundation/desktop/DesktopServices.h"
#include "foundation/files/Paths.h"
#include "shell/fractal/FractalFileDialogs.h"
#include "shell/export/ExportOptionsDialog.h"
#include "shell/render/RenderDialog.h"
#include "shell/fractal/SelectArea.h"
#include "shell/render/RenderDialogTexts.h"
#include "shell/render/RenderSpace.h"

namespace zt {
namespace {

namespace fs = std::filesystem;

constexpr double kCentimetresPerInch = 2.54;
// The reciprocal of 2.54, used to show a resolution per centimetre: 300 pixels per inch become
// 118.11.
constexpr double kInchesPerCentimetre = 0.3937007874015748;
constexpr double kRenderDialogUpdatesMegabyte = 1048576;
constexpr double kEstimateFactor = 0.6;

// The browse dialog's filters, one per format in the formats' order.
constexpr std::array<const char*, kExportFormatCount> kBrowseFilters = {
    "Bitmap image (*.bmp)",         "Photoshop image (*.psd)",     "PNG image (*.png)", "JPEG image (*.jpg *.jpeg)",
    "Targa image (*.tga)",          "TIFF image (*.tif *.tiff)",   "AVI movie (*.avi)",
};

bool SameText(std::string_view a, std::string_view b) {
  // The lengths must be compared first, because std::equal with three iterators reads as far into
  // the second text as the first one goes. The casts matter too: tolower is undefined for negative
  // char values, which bytes beyond ASCII can be.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The extension of a name ("" for none), with its point.
std::string ExtensionOf(const std::string& name) { return fs::path(name).extension().string(); }

// A negative value stands for an unknown free space and gives an empty text.
QString MegabytesText(double value) { return value < 0 ? QString() : QString::asprintf("%.1f MB", value); }

}  // namespace

// ---- size and units ----

std::optional<std::int32_t> TRenderForm::TextToPixels(const QString& text) const {
  double pixels = 0;
  if (FSizeUnit == static_cast<int>(TSizeUnit::suPixels)) {
    // Pixels are read as whole numbers only; the other units also accept decimals.
    const auto value = ParseInt32Text(text.trimmed().toStdString());
    if (!value) return std::nullopt;
    pixels = *value;
  } else {
    const auto value = ParseNumberText(text);
    if (!value) return std::nullopt;
    // The resolution is held in pixels per inch, so centimetres are first turned into inches: at
    // 300, both 5 inches and 12.7 centimetres give 1500 pixels.
    const double raw = FSizeUnit == static_cast<int>(TSizeUnit::suInch) ? *value * FValues.Resolution
                                                                        : *value * FValues.Resolution / kCentimetresPerInch;
    // Rounded only within reach of the limits, so that the rounding never overflows.
    if (!(raw > -1 && raw < kMaxPixels + 1.0)) return std::nullopt;
    pixels = RoundHalfEven(raw);
  }
  // The range is tested again after rounding, since a raw value such as 0.2 passes the wider test
  // above and rounds to 0.
  if (pixels < 1 || pixels > kMaxPixels) return std::nullopt;
  return static_cast<std::int32_t>(pixels);
}

// The counterpart of TextToPixels. Three decimals can lose a little, but rounding usually restores
// the pixels: 1000 pixels at 300 per inch show as "3.333", which reads back as 999.9 and rounds to
// 1000.
QString TRenderForm::PixelsToText(std::int32_t pixels) const {
  switch (static_cast<TSizeUnit>(FSizeUnit)) {
    case TSizeUnit::suInch:
      return FormatNumberText(pixels / FValues.Resolution);
    case TSizeUnit::suCentimetre:
      return FormatNumberText(pixels * kCentimetresPerInch / FValues.Resolution);
    default:
      return QString::number(pixels);
  }
}

std::optional<double> TRenderForm::TextToResolution(const QString& text) const {
  auto value = ParseNumberText(text);
  if (!value) return std::nullopt;
  // The result is in pixels per inch whatever the unit shown, so 100 per centimetre gives 254. The
  // limits below apply to the converted value.
  if (FResolutionUnit == static_cast<int>(TResolutionUnit::ruPixelsPerCentimetre)) *value *= kCentimetresPerInch;
  if (*value < 1 || *value > kMaxResolution) return std::nullopt;
  return value;
}

// A text is replaced only if it does not already stand for the stored value, so what the user
// typed keeps its form, "5.0" for example. An unreadable text parses to nothing, which is unequal
// to any value, and is therefore overwritten.
void TRenderForm::UpdateSizeTexts() {
  for (const auto& [input, pixels] : {std::pair{FWidthInput, FValues.Width}, std::pair{FHeightInput, FValues.Height}})
    if (TextToPixels(input->Text()) != pixels) input->AssignText(PixelsToText(pixels));
  if (TextToResolution(FResolutionInput->Text()) != FValues.Resolution) {
    const double shown = FResolutionUnit == static_cast<int>(TResolutionUnit::ruPixelsPerCentimetre)
                             ? FValues.Resolution * kInchesPerCentimetre
                             : FValues.Resolution;
    FResolutionInput->AssignText(FormatNumberText(shown));
  }
}

void TRenderForm::SizeTyped(bool width, std::int32_t pixels) {
  // The aspect ratio binds the sizes only in the mode for a single image, and only while the
  // original aspect is asked for.
  const bool keepAspect = FValues.Mode == TRenderMode::rmParameters && FValues.OriginalAspect;
  const auto clampPixels = [](double value) {
    // The inner clamp keeps the value within reach before it is rounded to an integer; the outer
    // one lifts a result of 0 to 1. A width of 1 at an aspect ratio of 4 gives 0.25, which rounds
    // to 0 and ends as 1.
    return std::clamp(RoundHalfEven(std::clamp(value, 0.0, static_cast<double>(kMaxPixels))), 1, kMaxPixels);
  };
  if (width) {
    FValues.Width = pixels;
    if (keepAspect) FValues.Height = clampPixels(FValues.Width / FAspectRatio);
  } else {
    FValues.Height = pixels;
    if (keepAspect) FValues.Width = clampPixels(FAspectRatio * FValues.Height);
  }
  // The portion is reset after both sizes are final, because it is set to the whole new image. A
  // portion entered earlier is lost with each size change. The estimate comes last, as it reads
  // the sizes and the portion.
  ResetPortion();
  UpdateSizeTexts();
  UpdateEstimate();
}

std::int32_t TRenderForm::RenderWidth() const {
  if (!FValues.PortionEnabled) return FValues.Width;
  // Edges in the wrong order give 0 instead of a negative width, which keeps the estimate from
  // going below zero while the user is still typing.
  return std::clamp(FValues.Portion.Right - FValues.Portion.Left, 0, kMaxPixels);
}

std::int32_t TRenderForm::RenderHeight() const {
  if (!FValues.PortionEnabled) return FValues.Height;
  return std::clamp(FValues.Portion.Bottom - FValues.Portion.Top, 0, kMaxPixels);
}

void TRenderForm::ResetPortion() {
  // Right and Bottom lie one past the last pixel, so their differences from Left and Top are the
  // full width and height.
  FValues.Portion = {0, 0, FValues.Width, FValues.Height};
  UpdatePortionTexts();
}

void TRenderForm::UpdatePortionTexts() {
  FLeftInput->AssignText(QString::number(FValues.Portion.Left));
  FTopInput->AssignText(QString::number(FValues.Portion.Top));
  FRightInput->AssignText(QString::number(FValues.Portion.Right));
  FBottomInput->AssignText(QString::number(FValues.Portion.Bottom));
}

// ---- formats and names ----

std::string TRenderForm::CorrectExtension(const std::string& name, TExportFormat format) {
  // An empty name stays empty; otherwise the box would end up holding a bare extension.
  if (name.empty()) return name;
  const auto& extensions = ExportFormatExtensions[static_cast<std::size_t>(Ordinal(format))];
  const std::string extension = ExtensionOf(name);
  // Any spelling listed for the format is kept, whatever its case. Empty entries in the table must
  // be skipped, because a name without an extension would equal them and be returned without one.
  for (const char* own : extensions)
    if (*own != '\0' && SameText(extension, own)) return name;
  // Whatever follows the last point counts as the old extension and is replaced: "pic.v2" becomes
  // "pic" with the format's first extension.
  return name.substr(0, name.size() - extension.size()) + extensions[0];
}

void TRenderForm::SyncFormatControls() {
  const bool hasOptions = !ExportFormatOptions[static_cast<std::size_t>(Ordinal(FValues.Format))].Empty();
  // Both modes have their own format list and options button, and they are kept alike so that
  // switching modes shows the same format.
  for (TAdvComboBox* list : {FFormatInput, FFileFormatInput}) list->setCurrentIndex(Ordinal(FValues.Format));
  for (TAdvButton* button : {FOptionsButton, FFileOptionsButton}) button->setEnabled(hasOptions);
}

void TRenderForm::SetFormat(TExportFormat format) {
  // A repeated choice ends here. As the new format is stored before the controls are synced, a
  // call made again with the same format does no work.
  if (format == FValues.Format) return;
  FValues.Format = format;
  SyncFormatControls();
  // Which files already exist depends on the extension, so a new format changes the marks. This
  // has to happen before UpdatePixelSize, which counts the checked titles.
  if (FValues.Mode == TRenderMode::rmParameterFile && FFileSelect == static_cast<int>(TFileSelectChoice::fsSkipExisting))
    SelectParameterSets();
  UpdatePixelSize();
  UpdateEstimate();
}

void TRenderForm::FormatChosen(int index) {
  // A combo box without a selection reports -1, which must not become a format.
  if (index < 0 || index >= kExportFormatCount) return;
  const auto format = static_cast<TExportFormat>(index);
  SetFormat(format);
  if (FValues.Mode == TRenderMode::rmParameters) {
    // The name is corrected after SetFormat and then read back through DestinationFile, so FValues
    // holds the decoded path and not the text in the box.
    FDestinationFileInput->AssignText(
        QString::fromStdString(CorrectExtension(FDestinationFileInput->text().toStdString(), format)));
    FValues.DestinationFile = DestinationFile();
  }
  UpdateFrameRange();
  // The options come last, when format, name and frames already agree; ShowExportOptions refreshes
  // the estimate itself if it is accepted.
  if (!ExportFormatOptions[static_cast<std::size_t>(index)].Empty()) ShowExportOptions();
}

void TRenderForm::DestinationFileTyped() {
  FValues.DestinationFile = DestinationFile();
  const std::string extension = ExtensionOf(FDestinationFileInput->text().toStdString());
  // Typing an extension that belongs to a format selects that format. With an unknown or missing
  // extension the current format stays.
  if (!extension.empty())
    for (int format = 0; format < kExportFormatCount; ++format)
      for (const char* own : ExportFormatExtensions[static_cast<std::size_t>(format)])
        if (*own != '\0' && SameText(extension, own)) SetFormat(static_cast<TExportFormat>(format));
  // SetFormat refreshes the estimate only if the format changed, but the typed folder may lie on
  // another disk, so it is done here in any case.
  UpdateEstimate();
  UpdateFrameRange();
}

void TRenderForm::DestinationFolderChanged() {
  FValues.DestinationFolder = DestinationFolder();
  // The marks depend on which files the new folder holds, and the two updates below depend on the
  // marks.
  if (FFileSelect == static_cast<int>(TFileSelectChoice::fsSkipExisting)) SelectParameterSets();
  UpdatePixelSize();
  UpdateEstimate();
}

void TRenderForm::ShowExportOptions() {
  const TExportOptions options = ExportFormatOptions[static_cast<std::size_t>(Ordinal(FValues.Format))];
  if (options.Empty()) return;
  TExportForm dialog(this);
  dialog.SetOptions(options);
  // The dialog works on its own settings, which are copied back only after acceptance, so Cancel
  // leaves FValues.Settings untouched.
  dialog.Settings().Assign(FValues.Settings);
  if (dialog.ShowModal() != QDialog::Accepted) return;
  FValues.Settings.Assign(dialog.Settings());
  // The options can switch transparency, which changes the bytes per pixel from 3 to 4 or back.
  UpdatePixelSize();
  UpdateEstimate();
}

std::string TRenderForm::DestinationFile() const {
  // The box is read afresh at each call. The browse functions put paths through
  // EncodeSpecialFolderPath before showing them, so code that needs a real path must use this
  // method and not the text itself.
  return DecodeSpecialFolderPath(FDestinationFileInput->text().trimmed().toStdString());
}

std::string TRenderForm::DestinationFolder() const {
  return DecodeSpecialFolderPath(FDestinationFolderInput->text().trimmed().toStdString());
}

std::string TRenderForm::ParameterFile() const {
  return DecodeSpecialFolderPath(FParameterFileInput->text().trimmed().toStdString());
}

// ---- estimate ----

void TRenderForm::UpdatePixelSize() {
  const std::int64_t images =
      FValues.Mode == TRenderMode::rmParameters ? 1 : static_cast<std::int64_t>(FValues.CheckedTitles.size());
  // A fourth byte counts only if the format can store transparency and the settings ask for it.
  const bool alpha = ExportFormatOptions[static_cast<std::size_t>(Ordinal(FValues.Format))].Contains(
                         TExportOption::eoTransparency) &&
                     FValues.Settings.SaveTransparency();
  // FPixelSize is the number of bytes one pixel position takes over all images and frames. Ten
  // checked titles with transparency give 40; frames 1 to 50 raise that to 2000.
  FPixelSize = images * (alpha ? 4 : 3);
  const bool animations = FValues.ShowAnimation && !(FValues.Mode == TRenderMode::rmParameterFile &&
                                                     FValues.FractalType == TFractalTypeChoice::ftOnlyStills);
  // A single frame leaves the value as it is. A custom range counts both its ends, hence the added
  // 1, and is computed in 64 bits. In parameter file mode the frames do not count when only stills
  // are rendered.
  if (animations) {
    if (FValues.FrameRange == TFrameRangeChoice::frEntireAnimation)
      FPixelSize *= FFrameCount;
    else if (FValues.FrameRange == TFrameRangeChoice::frCustom)
      FPixelSize *= static_cast<std::int64_t>(FValues.EndFrame) - FValues.BeginFrame + 1;
  }
}

void TRenderForm::UpdateEstimate() {
  // The estimate takes 0.6 of the raw bytes, in megabytes: 1920 by 1080 pixels at 3 bytes give
  // about 3.6. The factor stands right after the width so that the product is floating point from
  // the start and cannot overflow an integer.
  FEstimated = RenderWidth() * kEstimateFactor * static_cast<double>(FPixelSize) * RenderHeight() / kRenderDialogUpdatesMegabyte;
  const std::string destination = FValues.Mode == TRenderMode::rmParameterFile
                                      ? DestinationFolder()
                                      : fs::path(DestinationFile()).parent_path().string();
  const std::string system = ConfiguredFolder(TFolderType::foSystem);
  const TRenderSpaceQueries& queries = RenderSpaceQueries();
  // A negative answer means the free space is unknown and is passed on as exactly -1, so that it
  // is not mistaken for a full disk.
  const auto available = [&](const std::string& folder) {
    const std::int64_t bytes = queries.FreeSpace(folder);
    return bytes < 0 ? -1.0 : static_cast<double>(bytes) / kRenderDialogUpdatesMegabyte;
  };
  FAvailableDestination = available(destination);
  FAvailableSystem = available(system);
  // Both shares go to one disk: each may count on half of it.
  if (queries.SameDevice(destination, system)) {
    // With 100 MB free on a shared disk, both values become 50. The unknown mark of -1 is left
    // alone.
    if (FAvailableDestination > 0) FAvailableDestination /= 2;
    if (FAvailableSystem > 0) FAvailableSystem /= 2;
  }
  FEstimatedValue->setText(MegabytesText(FEstimated));
  FAvailableDestinationValue->setText(MegabytesText(FAvailableDestination));
  FAvailableSystemValue->setText(MegabytesText(FAvailableSystem));
  // WarningShown reads the three members set above, so it must come after the halving.
  FWarningIcon->setVisible(WarningShown());
}

bool TRenderForm::WarningShown() const {
  // While the free space at the destination is unknown, the icon stays hidden.
  return FAvailableDestination >= 0 && FEstimated >= 0 &&
         (FEstimated > FAvailableDestination || FEstimated > FAvailableSystem);
}

// ---- frames, anti-aliasing, motion blur, tiles ----

void TRenderForm::FrameInputChanged() {
  UpdateFrameRange();
  UpdatePixelSize();
  UpdateEstimate();
}

void TRenderForm::UpdateFrameRange() {
  const bool movie = FValues.Format == TExportFormat::efMovie;
  const bool custom = FValues.FrameRange == TFrameRangeChoice::frCustom;
  SetEnabledWithLabel(FOffsetInput, !movie);
  SetEnabledWithLabel(FBeginFrameInput, custom);
  SetEnabledWithLabel(FEndFrameInput, custom);
  // The boxes show the frames in effect: the current frame, the whole animation or the custom
  // limits. FValues itself is not changed, so the custom limits return when that choice is made
  // again.
  std::int32_t first = FValues.BeginFrame, last = FValues.EndFrame;
  if (FValues.FrameRange == TFrameRangeChoice::frSingleFrame) first = last = FFrameIndex;
  if (FValues.FrameRange == TFrameRangeChoice::frEntireAnimation) first = 1, last = FFrameCount;
  // One range cannot describe a whole file of parameter sets, so the boxes stay empty unless the
  // user gives the limits.
  if (FValues.Mode == TRenderMode::rmParameterFile && !custom) {
    FBeginFrameInput->AssignText({});
    FEndFrameInput->AssignText({});
  } else {
    FBeginFrameInput->AssignText(QString::number(first));
    FEndFrameInput->AssignText(QString::number(last));
  }
  // A parameter file has no single destination name, so a made-up "Fractal" with the format's
  // extension serves as the example.
  const std::string sample = FValues.Mode == TRenderMode::rmParameterFile
                                 ? std::string("Fractal") + ExportFormatExtensions[Ordinal(FValues.Format)][0]
                                 : fs::path(FDestinationFileInput->text().toStdString()).filename().string();
  // A movie holds its frames in one file, so there is one name to show and no numbering or offset.
  if (movie) {
    FFileNamesLabel->setText(QString::fromStdString(sample));
    FOffsetInput->AssignText({});
    return;
  }
  QStringList names;
  // The preview stops after kMaxFileNames names, however long the animation is. If the last frame
  // lies before the first, the label is empty.
  for (std::int32_t frame = first; frame <= last && frame < first + kMaxFileNames; ++frame)
    names << QString::fromStdString(FValues.Settings.FormatFileName(sample, frame));
  FFileNamesLabel->setText(names.join(", "));
  FOffsetInput->AssignText(QString::number(FValues.Settings.FileNumberOffset()));
}

void TRenderForm::UpdateAntiAliasing() {
  const bool custom = FValues.AntiAliasing == TAntiAliasingChoice::acCustom;
  for (QWidget* input : {static_cast<QWidget*>(FThresholdInput), static_cast<QWidget*>(FDepthInput),
                         static_cast<QWidget*>(FSubdivisionsInput)})
    SetEnabledWithLabel(input, custom);
  // Without anti-aliasing no values apply, so the boxes are emptied; the index -1 leaves the list
  // without a selection.
  if (FValues.AntiAliasing == TAntiAliasingChoice::acOff) {
    FThresholdInput->AssignText({});
    FDepthInput->AssignText({});
    FSubdivisionsInput->setCurrentIndex(-1);
    return;
  }
  // A preset shows its values in disabled boxes; only the custom choice makes them editable.
  const TAntiAliasingPreset preset = ChosenAntiAliasing(FValues);
  FThresholdInput->AssignText(FormatNumberText(preset.Threshold));
  FDepthInput->AssignText(QString::number(preset.Depth));
  FSubdivisionsInput->setCurrentIndex(static_cast<int>(preset.Subdivisions));
}

void TRenderForm::UpdateMotionBlur() {
  SetEnabledWithLabel(FBlurAmountInput, FValues.MotionBlur == TMotionBlurChoice::mcCustom);
  // The amount is kept as a fraction and shown in percent, so 0.5 appears as "50".
  FBlurAmountInput->AssignText(FormatNumberText(ChosenMotionBlur(FValues) * 100));
}

void TRenderForm::UpdateTiles() {
  // Tiles and a portion exclude each other: turning tiles on clears the portion's check box as
  // well as disabling it.
  FPortionCheck->setEnabled(!FValues.TilesEnabled);
  if (FValues.TilesEnabled) FPortionCheck->setChecked(false);
  FTilesInfoLabel->setText(QString::fromStdString(TilesInfoText(FValues.HorTiles, FValues.VerTiles)));
}

// ---- parameter sets ----

void TRenderForm::LoadParameterList() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The guard restores the cursor on every way out, since override cursors are stacked and one
  // left behind would stay for the whole application.
  const auto restoreCursor = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
  // While this is set, ParameterSetChanged returns at once; otherwise each item filled in below
  // would recount the titles and the estimate.
  FUpdatingList = true;
  FImagesList->clear();
  QStringList titles;
  try {
    TEntryFile& file = FileManager().LoadEntryFile(ParameterFile(), TEntryFileMode::efOpenExisting);
    // Declared before the lock on purpose: locals are destroyed in reverse order, so the lock is
    // given up before the file is released, also when Reload throws.
    const auto release = qScopeGuard([&file] { file.Release(); });
    TLockGuard guard(file);
    file.Reload(elLoadContents);
    for (std::int32_t i = 0; i < file.Count(); ++i) {
      TEntryData& entry = file.GetEntryData(i);
      // Entries named "comment", in any case, and those with a colon in their identifier are not
      // offered for rendering.
      if (SameText(entry.Identifier(), "comment") || entry.Identifier().find(':') != std::string::npos) continue;
      titles << QString::fromStdString(entry.Title());
    }
  } catch (const std::exception&) {
    // A file that cannot be read leaves the list empty; the check of Render names it.
  }
  titles.sort(Qt::CaseInsensitive);
  for (const QString& title : titles) {
    auto* item = new QListWidgetItem(title, FImagesList);
    item->setCheckState(Qt::Checked);
  }
  FUpdatingList = false;
  // This also runs after a failed load, where it leaves CheckedTitles empty. The estimate is not
  // refreshed here; that is up to the caller.
  SelectParameterSets();
}

void TRenderForm::SelectParameterSets() {
  const auto choice = static_cast<TFileSelectChoice>(FFileSelect);
  // Changing flags and marks signals a change for each item, so the handler is held off until the
  // loop is done.
  FUpdatingList = true;
  const std::string folder = DestinationFolder();
  const char* extension = ExportFormatExtensions[Ordinal(FValues.Format)][0];
  for (int i = 0; i < FImagesList->count(); ++i) {
    QListWidgetItem* item = FImagesList->item(i);
    // Only "Select:" leaves the marks to the user.
    Qt::ItemFlags flags = item->flags() & ~Qt::ItemIsUserCheckable;
    if (choice == TFileSelectChoice::fsSelect) flags |= Qt::ItemIsUserCheckable;
    item->setFlags(flags);
    // "All" and "skip existing" set the marks anew, while "Select:" keeps those already there as a
    // starting point.
    if (choice == TFileSelectChoice::fsAll) item->setCheckState(Qt::Checked);
    if (choice == TFileSelectChoice::fsSkipExisting) {
      std::error_code error;
      // The title becomes a file name the same way for each item: characters a file cannot hold
      // are replaced, then the format's first extension is added. Without a folder nothing can
      // exist, so all items are checked.
      const std::string name = ReplaceInvalidFileNameChars(item->text().toStdString()) + extension;
      const bool exists = !folder.empty() && fs::exists(fs::path(folder) / name, error);
      item->setCheckState(exists ? Qt::Unchecked : Qt::Checked);
    }
  }
  QPalette palette = FImagesList->palette();
  // The list takes the colour of a button when its marks cannot be changed, and the normal
  // background otherwise.
  palette.setColor(QPalette::Base, choice == TFileSelectChoice::fsSelect ? QApplication::palette().color(QPalette::Base)
                                                                         : QApplication::palette().color(QPalette::Button));
  FImagesList->setPalette(palette);
  FUpdatingList = false;
  // One collection after the loop replaces the ones suppressed during it.
  CollectCheckedTitles();
}

void TRenderForm::ParameterSetChanged(QListWidgetItem*) {
  if (FUpdatingList) return;
  CollectCheckedTitles();
  UpdatePixelSize();
  UpdateEstimate();
}

void TRenderForm::CollectCheckedTitles() {
  // The titles are rebuilt from the list each time, in its sorted order, so the list stays the
  // only source.
  FValues.CheckedTitles.clear();
  for (int i = 0; i < FImagesList->count(); ++i)
    if (FImagesList->item(i)->checkState() == Qt::Checked)
      FValues.CheckedTitles.push_back(FImagesList->item(i)->text().toStdString());
}

// ---- browsing ----

void TRenderForm::BrowseDestinationFile() {
  TSaveDialogRequest request;
  request.Title = "Browse Destination File";
  for (const char* filter : kBrowseFilters) request.Filters << filter;
  // The table's extensions begin with a point, which mid(1) removes: ".png" becomes "png".
  for (const auto& extensions : ExportFormatExtensions) request.DefaultSuffixes.push_back(QString(extensions[0]).mid(1));
  // A filter's position equals the format's ordinal, here and when the answer is read, so
  // kBrowseFilters must keep the order of the formats.
  request.FilterIndex = Ordinal(FValues.Format);
  const std::string current = DestinationFile();
  // Without a name yet, the dialog proposes the title in the export folder, with characters a file
  // name cannot hold replaced.
  if (current.empty()) {
    request.Folder = ConfiguredFolder(TFolderType::foExport);
    request.FileName = ReplaceInvalidFileNameChars(FTitle);
  } else {
    request.Folder = fs::path(current).parent_path().string();
    request.FileName = fs::path(current).filename().string();
  }
  const std::optional<TSaveDialogAnswer> answer = RunSaveDialog(this, request);
  if (!answer) return;
  // The clamp keeps an index outside the list from becoming a format that does not exist and then
  // indexing the tables.
  const auto format = static_cast<TExportFormat>(std::clamp(answer->FilterIndex, 0, kExportFormatCount - 1));
  SetFormat(format);
  FDestinationFileInput->AssignText(
      QString::fromStdString(EncodeSpecialFolderPath(CorrectExtension(answer->FileName, format))));
  FValues.DestinationFile = DestinationFile();
  // SetFormat may already have made an estimate, but with the old name in the box, so it is
  // repeated for the new folder.
  UpdateEstimate();
  UpdateFrameRange();
  if (!ExportFormatOptions[static_cast<std::size_t>(Ordinal(format))].Empty()) ShowExportOptions();
}

void TRenderForm::BrowseDestinationFolder() {
  std::string initial = DestinationFolder();
  if (initial.empty()) initial = ConfiguredFolder(TFolderType::foExport);
  const std::string chosen =
      DesktopServices().BrowseForFolder(static_cast<TWindowHandle>(winId()), "Browse Destination Folder", initial);
  // An empty answer or the folder the dialog started with changes nothing, so the parameter sets
  // are not searched again.
  if (chosen.empty() || chosen == initial) return;
  FDestinationFolderInput->AssignText(QString::fromStdString(EncodeSpecialFolderPath(chosen)));
  DestinationFolderChanged();
}

void TRenderForm::BrowseParameterFile() {
  std::string start = ParameterFile();
  if (start.empty()) start = ConfiguredFolder(TFolderType::foParameters);
  const QString chosen =
      QFileDialog::getOpenFileName(this, "Browse Parameter File", QString::fromStdString(start),
                                   "Parameter files (*.zpr *.par);;All files (*)");
  if (chosen.isEmpty()) return;
  // The text must be set before LoadParameterList, which reads the file's name from the box. The
  // list then supplies the checked titles that the size and the estimate below are based on.
  FParameterFileInput->AssignText(QString::fromStdString(EncodeSpecialFolderPath(chosen.toStdString())));
  FValues.ParameterFile = ParameterFile();
  LoadParameterList();
  UpdatePixelSize();
  UpdateEstimate();
}

}  // namespace zt
