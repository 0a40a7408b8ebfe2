#pragma once
// "Render to Disk": the modal dialog that turns one fractal (rmParameters, into a destination file) or the chosen
// sets of a parameter file (rmParameterFile, into a destination folder) into render jobs. It chooses the format
// and its export options, the size in pixels, inches or centimetres, a portion or a split into tiles,
// anti-aliasing, the frames and motion blur of animations and three options; it estimates the disk space and
// checks the choices when Render is pressed, keeping the dialog open with every value when one fails. Its state
// is the plain record TRenderDialogValues, which the render queue's job creation takes as it stands. The dialog
// keeps its values between uses in its form settings.
//
// Made for one use by its caller; main thread only.

#include <QDialog>
#include <QRect>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "document/RenderJobCreation.h"
#include "foundation/settings/SettingSerializer.h"
#include "shell/render/RenderRoutines.h"

class QGroupBox;
class QLabel;
class QListWidget;
class QListWidgetItem;

namespace zt {

class TAdvButton;
class TAdvCheckBox;
class TAdvComboBox;
class TAdvEdit;
class TAdvLabel;

enum class TSizeUnit : std::uint8_t { suPixels, suInch, suCentimetre };
enum class TResolutionUnit : std::uint8_t { ruPixelsPerInch, ruPixelsPerCentimetre };
enum class TFileSelectChoice : std::uint8_t { fsAll, fsSkipExisting, fsSelect };

class TRenderForm : public QDialog, public ISerialize {
 public:
  // Sizes in pixels, at 96 DPI.
  static constexpr int kClientWidth = 520;
  static constexpr int kGroupSpacing = 7;
  static constexpr int kButtonSpacing = 8;
  static constexpr int kBottomMargin = 30;
  static constexpr std::int32_t kMaxPixels = kMaxRenderSize;
  static constexpr double kMaxResolution = 10000;
  static constexpr int kMaxTiles = 9;
  static constexpr int kMaxFileNames = 11;
  static constexpr int kMaxDepth = 4;
  static constexpr double kMaxThreshold = 3;
  static constexpr double kMaxBlurPercent = 1000;

  // One parameter set: its text, the fractal's caption, where it came from, its aspect ratio (width / height; 1
  // when not positive), current frame and frame count.
  static TRenderForm* CreateParameters(QWidget* owner, const std::string& parameters, const std::string& title,
                                       const std::string& source, double aspectRatio, std::int32_t frameIndex,
                                       std::int32_t frameCount, TRenderFlags flags);
  // The sets of a parameter file.
  static TRenderForm* CreateParameterFile(QWidget* owner, const std::string& fileName);
  // Stores the settings.
  ~TRenderForm() override;

  // After exec(): nothing unless the result was Render; else one job per image or tile into the render queue,
  // then the "Render to Disk" tool window shows.
  void AddToRenderQueue();

  TRenderMode Mode() const { return FValues.Mode; }
  // What Render queues: the values as the controls hold them.
  const TRenderDialogValues& Values() const { return FValues; }
  TExportFormat Format() const { return FValues.Format; }
  void SetFormat(TExportFormat format);
  double Resolution() const { return FValues.Resolution; }
  // Bytes per pixel times images times frames; 0 when no parameter set is checked.
  std::int64_t PixelSize() const { return FPixelSize; }
  // Megabytes: the estimate, and what the destination and the system folder hold (-1 unknown).
  double EstimatedSpace() const { return FEstimated; }
  double AvailableDestination() const { return FAvailableDestination; }
  bool WarningShown() const;

  // "name.ext" keeps an extension of the format; any other name gets the format's first extension.
  static std::string CorrectExtension(const std::string& name, TExportFormat format);

  void Serialize(TStructuredSerializer& serializer) override;
  std::int32_t AddRef() override { return -1; }
  std::int32_t Release() override { return -1; }

 protected:
  void done(int result) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  TRenderForm(QWidget* owner, TRenderMode mode);
  // Builds what the stored settings and the mode give.
  void Initialize();
  void CreateControls();
  TAdvLabel* AddLabel(QWidget* parent, const QRect& place, const QString& caption, QWidget* control);
  void Place(QWidget* control, const char* name, const QRect& place);
  TAdvComboBox* AddList(QWidget* parent, const char* name, const QRect& place,
                        std::initializer_list<const char*> items, bool editable);
  TAdvButton* AddBrowseButton(QWidget* parent, const char* name, const QRect& place, const char* hint);
  void CreateFormatRow(QWidget* group, int row, TAdvComboBox*& list, TAdvButton*& options, const char* listName,
                       const char* buttonName);
  // Enables the control and the label that names it.
  void SetEnabledWithLabel(QWidget* control, bool enabled);
  void CreateFilesGroup();
  void CreateDestinationGroup();
  void CreateSizeGroup();
  void CreateAntiAliasingGroup();
  void CreateAnimationGroup();
  void CreateOptionsGroup();
  void UpdateLayout();

  // Size and units.
  std::optional<std::int32_t> TextToPixels(const QString& text) const;
  QString PixelsToText(std::int32_t pixels) const;
  std::optional<double> TextToResolution(const QString& text) const;
  void UpdateSizeTexts();
  // A valid width (Width) or height; the other follows the original aspect ratio when that is kept.
  void SizeTyped(bool width, std::int32_t pixels);
  std::int32_t RenderWidth() const;
  std::int32_t RenderHeight() const;
  void ResetPortion();
  void UpdatePortionTexts();

  // Format and names.
  // Both format lists and options buttons show FValues.Format.
  void SyncFormatControls();
  void FormatChosen(int index);
  void DestinationFileTyped();
  void DestinationFolderChanged();
  // A frame, the offset or the frame range changed.
  void FrameInputChanged();
  void ShowExportOptions();
  std::string DestinationFile() const;
  std::string DestinationFolder() const;
  std::string ParameterFile() const;

  // Estimates and texts.
  void UpdatePixelSize();
  void UpdateEstimate();
  void UpdateFrameRange();
  void UpdateAntiAliasing();
  void UpdateMotionBlur();
  void UpdateTiles();

  // Parameter sets.
  void LoadParameterList();
  void SelectParameterSets();
  void ParameterSetChanged(QListWidgetItem* item);
  void CollectCheckedTitles();

  // Browsing.
  void BrowseDestinationFile();
  void BrowseDestinationFolder();
  void BrowseParameterFile();

  // The checks of Render; false keeps the dialog open.
  bool CanClose();
  bool CheckParameterFile();
  bool CheckDestinationFile();
  bool CheckSizes();
  bool CheckResources();
  // A warning; the focus then goes to Control.
  void Refuse(const std::string& message, QWidget* control);
  // "Continue" (or Caption) and Cancel; Cancel focuses Control.
  bool Ask(const std::string& message, const std::string& caption, QWidget* control, bool confirmation = false);

  TRenderDialogValues FValues;
  std::string FTitle;
  double FAspectRatio = 1;
  std::int32_t FFrameIndex = 1;
  std::int32_t FFrameCount = 100;
  bool FIsRenderAllowed = false;
  std::int64_t FPixelSize = 0;
  double FEstimated = 0;
  double FAvailableDestination = -1;
  double FAvailableSystem = -1;
  int FSizeUnit = 0;
  int FResolutionUnit = 0;
  int FFileSelect = 0;
  std::vector<std::pair<QWidget*, TAdvLabel*>> FLabels;
  // Guards the list's change signal while the dialog itself checks items.
  bool FUpdatingList = false;

  QGroupBox* FFilesGroup = nullptr;
  TAdvEdit* FParameterFileInput = nullptr;
  TAdvButton* FBrowseParameterFileButton = nullptr;
  TAdvEdit* FDestinationFolderInput = nullptr;
  TAdvButton* FBrowseDestinationFolderButton = nullptr;
  TAdvComboBox* FFileFormatInput = nullptr;
  TAdvButton* FFileOptionsButton = nullptr;
  TAdvComboBox* FFileTypeInput = nullptr;
  TAdvComboBox* FFileSelectInput = nullptr;
  QListWidget* FImagesList = nullptr;

  QGroupBox* FDestinationGroup = nullptr;
  TAdvEdit* FDestinationFileInput = nullptr;
  TAdvButton* FBrowseDestinationFileButton = nullptr;
  TAdvComboBox* FFormatInput = nullptr;
  TAdvButton* FOptionsButton = nullptr;

  QGroupBox* FSizeGroup = nullptr;
  TAdvComboBox* FWidthInput = nullptr;
  TAdvComboBox* FHeightInput = nullptr;
  TAdvComboBox* FUnitInput = nullptr;
  TAdvComboBox* FResolutionInput = nullptr;
  TAdvComboBox* FResolutionUnitInput = nullptr;
  TAdvCheckBox* FOriginalAspectCheck = nullptr;
  TAdvCheckBox* FPortionCheck = nullptr;
  QWidget* FPortionPanel = nullptr;
  TAdvEdit* FLeftInput = nullptr;
  TAdvEdit* FTopInput = nullptr;
  TAdvEdit* FRightInput = nullptr;
  TAdvEdit* FBottomInput = nullptr;
  TAdvCheckBox* FTilesCheck = nullptr;
  QWidget* FTilesPanel = nullptr;
  TAdvEdit* FHorTilesInput = nullptr;
  TAdvEdit* FVerTilesInput = nullptr;
  TAdvLabel* FTilesInfoLabel = nullptr;
  QWidget* FEstimatePanel = nullptr;
  TAdvLabel* FEstimatedValue = nullptr;
  TAdvLabel* FAvailableDestinationValue = nullptr;
  TAdvLabel* FAvailableSystemValue = nullptr;
  QLabel* FWarningIcon = nullptr;

  QGroupBox* FAntiAliasingGroup = nullptr;
  TAdvComboBox* FAntiAliasingInput = nullptr;
  TAdvComboBox* FThresholdInput = nullptr;
  TAdvComboBox* FDepthInput = nullptr;
  TAdvComboBox* FSubdivisionsInput = nullptr;

  QGroupBox* FAnimationGroup = nullptr;
  TAdvComboBox* FFrameRangeInput = nullptr;
  TAdvEdit* FBeginFrameInput = nullptr;
  TAdvEdit* FEndFrameInput = nullptr;
  TAdvEdit* FOffsetInput = nullptr;
  TAdvLabel* FFileNamesLabel = nullptr;
  TAdvComboBox* FMotionBlurInput = nullptr;
  TAdvComboBox* FBlurAmountInput = nullptr;

  QGroupBox* FOptionsGroup = nullptr;
  TAdvCheckBox* FForceLinearCheck = nullptr;
  TAdvCheckBox* FGenerateLogCheck = nullptr;
  TAdvCheckBox* FOpenFinishedCheck = nullptr;
  TAdvButton* FOkButton = nullptr;
  TAdvButton* FCancelButton = nullptr;
};

}  // namespace zt
