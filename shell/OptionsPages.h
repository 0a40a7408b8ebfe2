#pragma once
// The pages of the Preferences dialog (OptionsForm.h) and what they share: the checked number inputs and the
// building blocks of their layouts. Each page fills its controls and working copies from the configuration, lets
// the user edit them, and writes them into the configuration only when the dialog stores it after OK.
//
// Main thread only.

#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "controls/UIConfiguration.h"

class QRect;

namespace zt {

class TAdvButton;
class TAdvCheckBox;
class TAdvCustomColorBox;
class TAdvComboBox;
class TAdvEdit;
class TAdvGroupBox;
class TAdvLabel;
class TAdvListView;
class TAdvMemo;
class TAdvRadioButton;
class TUIConfigManager;

// The checks of the number inputs: the value of a text that passes, else nothing. Decimal texts use '.'.
std::optional<std::int32_t> IntegerInRange(const QString& text, std::int32_t min, std::int32_t max);
std::optional<double> DecimalInRange(const QString& text, double min, double max);
// Sizes in pixels: an integer above 0.
bool IsPositiveInteger(const QString& text);
// A decimal text in the settings' form ("1", "2.5").
QString DecimalText(double value);

// The number inputs of the dialog with their checks. An input takes over a text only when it passes its check and
// puts a failing one back to its last valid text when it is left; what the dialog stores is read from texts that
// passed.
class TOptionsInputs {
 public:
  using TCheck = std::function<bool(const QString& text)>;

  // Gives Edit its check (the inputs keep it: the edit's OnValidate and OnInput are theirs).
  void Add(TAdvEdit& edit, TCheck check);
  // Shows a value of the configuration as the input's last valid text.
  void Assign(TAdvEdit& edit, const QString& text);
  bool Holds(const TAdvEdit& edit) const;
  bool IsValid(const TAdvEdit& edit) const;
  // Puts Edit's last valid text back, selected.
  void Revert(TAdvEdit& edit);
  // Commits every input through its check: the first whose text fails is put back and returned; nullptr when all
  // passed.
  TAdvEdit* CommitAll();

 private:
  struct TInput {
    TAdvEdit* Edit;
    TCheck Check;
    QString LastValid;
  };
  TInput* Find(const TAdvEdit& edit);
  const TInput* Find(const TAdvEdit& edit) const;

  std::vector<TInput> FInputs;
};

// A page of the dialog.
class TOptionsPage : public QWidget {
 public:
  explicit TOptionsPage(TOptionsInputs& inputs) : FInputs(inputs) {}

  virtual void Fill(const TUIConfigManager& config) = 0;
  virtual void Store(TUIConfigManager& config) = 0;
  // The page became the active one.
  virtual void Activated() {}

 protected:
  // Controls placed at 96-DPI rectangles, scaled to the page's density.
  void Place(QWidget* control, const QRect& rect);
  TAdvGroupBox* NewGroup(const char* name, const QString& title, const QRect& rect);
  TAdvLabel* NewLabel(QWidget* parent, const char* name, const QString& caption, QWidget* focusControl,
                      const QRect& rect);
  TAdvEdit* NewEdit(QWidget* parent, const char* name, const QRect& rect);
  // An input with its label to the left, on the text's line.
  TAdvEdit* NewLabelledEdit(QWidget* parent, const char* name, const QString& caption, const QRect& labelRect,
                            const QRect& editRect);
  TAdvCheckBox* NewCheckBox(QWidget* parent, const char* name, const QString& caption, const QRect& rect);
  TAdvRadioButton* NewRadio(QWidget* parent, const char* name, const QString& caption, const QRect& rect);
  TAdvButton* NewButton(QWidget* parent, const char* name, const QString& caption, const QRect& rect);
  TAdvComboBox* NewChoice(QWidget* parent, const char* name, const QStringList& items, const QRect& rect);

  TOptionsInputs& FInputs;
};

class TOptionsMousePage : public TOptionsPage {
 public:
  explicit TOptionsMousePage(TOptionsInputs& inputs);
  void Fill(const TUIConfigManager& config) override;
  void Store(TUIConfigManager& config) override;
  void Activated() override;

 private:
  void ActionListFocus();
  void ActionInputChange();
  void UpdateAnimationControls();
  void UpdateSwitchControls();

  std::array<TMouseAction, kMouseActionEventCount> FMouseLeft{};
  std::array<TMouseAction, kMouseActionEventCount> FMouseRight{};
  TAdvListView* FActionList;
  TAdvLabel* FActionLabel;
  TAdvComboBox* FActionInput;
  TAdvRadioButton* FAnimationOffRadio;
  TAdvRadioButton* FAnimationSingleRadio;
  TAdvRadioButton* FAnimationAlwaysRadio;
  TAdvCheckBox* FAnimationLimitCheck;
  TAdvEdit* FAnimationWidthInput;
  TAdvEdit* FAnimationHeightInput;
  TAdvEdit* FAnimationDurationInput;
  TAdvRadioButton* FZoomMouseRadio;
  TAdvRadioButton* FZoomCenterRadio;
  TAdvComboBox* FZoomFactorInput;
  TAdvComboBox* FZoomShiftFactorInput;
  TAdvRadioButton* FSwitchNewRadio;
  TAdvRadioButton* FSwitchSameRadio;
  TAdvCheckBox* FSwitchSizeCheck;
  TAdvCheckBox* FSwitchGradientCheck;
  TAdvCheckBox* FSwitchColoringCheck;
};

class TOptionsFractalPage : public TOptionsPage {
 public:
  explicit TOptionsFractalPage(TOptionsInputs& inputs);
  void Fill(const TUIConfigManager& config) override;
  void Store(TUIConfigManager& config) override;

 private:
  void SelectBackgroundColor();
  void SelectSoundFile(std::string& fileName);
  void UpdateSoundControls();

  std::string FFractalSoundFile;
  std::string FRenderSoundFile;
  TAdvEdit* FMaxWidthInput;
  TAdvEdit* FMaxHeightInput;
  TAdvCustomColorBox* FBackgroundBox;
  TAdvButton* FBackgroundButton;
  TAdvCheckBox* FOpenGLCheck;
  TAdvCheckBox* FCrosshairCheck;
  TAdvRadioButton* FNewSelectFormulaRadio;
  TAdvRadioButton* FNewLoadDefaultRadio;
  TAdvRadioButton* FPrecisionNeverRadio;
  TAdvRadioButton* FPrecisionNecessaryRadio;
  TAdvRadioButton* FPrecisionAlwaysRadio;
  TAdvCheckBox* FFractalSoundCheck;
  TAdvButton* FFractalSoundTestButton;
  TAdvButton* FFractalSoundSelectButton;
  TAdvCheckBox* FRenderSoundCheck;
  TAdvButton* FRenderSoundTestButton;
  TAdvButton* FRenderSoundSelectButton;
  TAdvEdit* FMinThreadsInput;
  TAdvEdit* FMaxThreadsInput;
  TAdvEdit* FPreviewSpeedInput;
  TAdvCheckBox* FCompressCheck;
};

class TOptionsDefaultsPage : public TOptionsPage {
 public:
  explicit TOptionsDefaultsPage(TOptionsInputs& inputs);
  void Fill(const TUIConfigManager& config) override;
  void Store(TUIConfigManager& config) override;

 private:
  void BrowseButtonClick();
  void UpdateAspectControl();
  void UpdateSample();

  std::string FOwner;
  TAdvEdit* FWidthInput;
  TAdvEdit* FHeightInput;
  TAdvCheckBox* FSizeOverrideCheck;
  TAdvCheckBox* FAspectCheck;
  TAdvEdit* FResolutionInput;
  TAdvCheckBox* FResolutionOverrideCheck;
  TAdvCheckBox* FAntiAliasingCheck;
  TAdvCheckBox* FAntiAliasingOverrideCheck;
  TAdvEdit* FFileInput;
  TAdvButton* FBrowseButton;
  TAdvEdit* FEntryInput;
  TAdvMemo* FCommentsInput;
  TAdvEdit* FCopyrightInput;
  TAdvEdit* FSampleInput;
};

}  // namespace zt
