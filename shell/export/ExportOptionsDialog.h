#pragma once
// "Export Options": the small modal dialog that edits the export settings of one output format. It shows only the
// panels the format's options ask for (the movie's compressor and key frames, the quality, transparency and
// layers), copies its controls back into Settings() however it closes, and keeps the settings between uses under
// its form settings (read when it is made, written when it goes), so values changed before Cancel come back next
// time. Callers use the settings only after OK.
//
// Made for one use by its caller, shown once; main thread only.

#include <QDialog>
#include <cstdint>

#include "document/ExportSettings.h"
#include "document/VideoCompressors.h"
#include "foundation/settings/SettingSerializer.h"

class QSlider;

namespace zt {

class TAdvButton;
class TAdvCheckBox;
class TAdvComboBox;
class TAdvEdit;
class TAdvLabel;

class TExportForm : public QDialog, public ISerialize {
 public:
  // Panel heights and the client width at 96 DPI.
  static constexpr int kClientWidth = 290;
  static constexpr int kCompressorPanelHeight = 82;
  static constexpr int kQualityPanelHeight = 58;
  static constexpr int kOptionsPanelHeight = 50;
  static constexpr int kButtonPanelHeight = 39;
  static constexpr int kMaxDescriptionLength = 128;

  // Compressors: the movie compressors the list offers ("(Uncompressed)" first); the caller keeps it alive.
  explicit TExportForm(QWidget* parent = nullptr, const TVideoCompressorList& compressors = VideoCompressors());
  // Stores the settings.
  ~TExportForm() override;

  // Assign the values to edit before ShowModal, read them after.
  TExportSettings& Settings() { return FSettings; }
  // The panels to show: the format's entry of ExportFormatOptions; all but the movie's after creation.
  TExportOptions Options() const { return FOptions; }
  void SetOptions(TExportOptions value) { FOptions = value; }

  // Fills the controls from Settings(), shows the dialog, and copies the controls back into Settings() whatever
  // the result; returns the result (QDialog::Accepted for OK).
  int ShowModal();

  // The seven export settings keys.
  void Serialize(TStructuredSerializer& serializer) override;
  std::int32_t AddRef() override { return -1; }
  std::int32_t Release() override { return -1; }

 private:
  void CreateControls();
  void BuildCompressorList();
  // A new choice in the list, or Configure pressed: the button follows the chosen compressor; Configure shows
  // its configuration and keeps the new state.
  void CompressorChanged(bool configure);
  std::uint32_t SelectedCompressor() const;
  // Shows the options' panels, stacked, and the checks as the options and LayersCheck allow.
  void UpdatePanels();

  const TVideoCompressorList& FCompressors;
  TExportSettings FSettings;
  TExportOptions FOptions{TExportOption::eoQuality, TExportOption::eoTransparency, TExportOption::eoLayers};

  QWidget* FCompressorPanel;
  TAdvComboBox* FCompressorInput;
  TAdvButton* FConfigureButton;
  TAdvEdit* FKeyFramesInput;
  QWidget* FQualityPanel;
  QSlider* FQualityTrackBar;
  TAdvLabel* FQualityValue;
  QWidget* FOptionsPanel;
  TAdvCheckBox* FTransparencyCheck;
  TAdvCheckBox* FLayersCheck;
  QWidget* FButtonPanel;
  TAdvButton* FOkButton;
  TAdvButton* FCancelButton;
};

}  // namespace zt
