#pragma once
// The modal "Time Settings" dialog: the number of frames and the frame rate of a document's animation, the length
// they give, and what becomes of the existing keys when the animation gets longer or shorter (scaled with it, kept
// on their frame numbers, or kept at their distance from the last frame). OK applies everything as one undo step
// "Time Settings"; Cancel changes nothing. Whether a new rate keeps the frame count or the length is remembered
// ("LockTime") next to the dialog's place.
//
// Positions are 32-bit integers throughout the animation model, so the animation's length in time positions (4800 a
// second) must fit 31 bits: OK refuses a longer one with a message and leaves the dialog open. OK without a change
// leaves the document and its undo history alone.
//
// A dialog made for one call; the document outlives it. Main thread only.

#include <QDialog>
#include <cstdint>

#include "foundation/settings/SettingSerializer.h"

namespace zt {

class TAdvButton;
class TAdvEdit;
class TAdvLabel;
class TAdvRadioButton;
class TCustomFractal;

inline constexpr char kTimeSettingsUndo[] = "Time Settings";

class TTimeSettingsForm : public QDialog, public ISerialize {
 public:
  // The frame rate's open range.
  static constexpr double kMinFrameRate = 0.001;
  static constexpr double kMaxFrameRate = 10000;

  explicit TTimeSettingsForm(QWidget* parent = nullptr);
  ~TTimeSettingsForm() override;

  // Takes frame count and rate of Fractal's animation; the document must outlive the dialog.
  void SetFractal(TCustomFractal& fractal);

  int Frames() const { return FFrames; }
  double FrameRate() const { return FFrameRate; }

  TAdvEdit& FramesInput() const { return *FFramesInput; }
  TAdvEdit& FrameRateInput() const { return *FFrameRateInput; }
  TAdvLabel& TimeValue() const { return *FTimeValue; }
  TAdvRadioButton& LockFramesRadio() const { return *FLockFramesRadio; }
  TAdvRadioButton& LockTimeRadio() const { return *FLockTimeRadio; }
  TAdvRadioButton& ScaleRadio() const { return *FScaleRadio; }
  TAdvRadioButton& FirstRadio() const { return *FFirstRadio; }
  TAdvRadioButton& LastRadio() const { return *FLastRadio; }
  TAdvButton& OkButton() const { return *FOkButton; }
  TAdvButton& CancelButton() const { return *FCancelButton; }

  // "LockTime".
  void Serialize(TStructuredSerializer& serializer) override;
  std::int32_t AddRef() override { return -1; }
  std::int32_t Release() override { return -1; }

  // OK applies the settings to the document as one undo step.
  void done(int result) override;

 private:
  void CreateControls();
  bool ValidFrames(const QString& text) const;
  bool ValidFrameRate(const QString& text) const;
  void FramesInputInput();
  void FrameRateInputInput();
  void Refresh();
  // False, after telling the user why, when the frames at the rate make too long an animation.
  bool CheckLength();
  bool Changed() const;
  void Apply();

  TCustomFractal* FFractal = nullptr;
  double FFrameRate = 30;
  int FFrames = 100;
  std::int64_t FTicks = 0;

  TAdvEdit* FFramesInput;
  TAdvEdit* FFrameRateInput;
  TAdvLabel* FTimeValue;
  TAdvRadioButton* FLockFramesRadio;
  TAdvRadioButton* FLockTimeRadio;
  TAdvRadioButton* FScaleRadio;
  TAdvRadioButton* FFirstRadio;
  TAdvRadioButton* FLastRadio;
  TAdvButton* FOkButton;
  TAdvButton* FCancelButton;
};

// Edits Fractal's frame count and rate in a modal Time Settings dialog.
void EditTimeSettings(TCustomFractal& fractal);

}  // namespace zt
