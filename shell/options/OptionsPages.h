#pragma once
// The pages of the Preferences dialog (OptionsForm.h) and what they share: the checked number inputs and the
// building blocks of their layouts. Each page fills its controls and working copies from the configuration, lets
// the user edit them, and writes them into the configuration only when the dialog stores it after OK.
//
// Main thread only.

#include <QLabel>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "controls/settings/UIConfiguration.h"
#include "foundation/Color.h"
#include "foundation/files/FileTypes.h"

class QKeyEvent;
class QRect;

namespace zt {

class TAdvButton;
class TAdvCheckBox;
class TAdvCustomColorBox;
class TAdvComboBox;
class TAdvEdit;
class TAdvGroupBox;
class TAdvLabel;
class TAdvListBox;
class TAdvListView;
class TAdvMemo;
class TAdvRadioButton;
class ISyntaxSample;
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

  // Gives Edit its check (the inputs keep it: the edit's OnValidate and OnInput are theirs); Taken follows every
  // text the edit takes over.
  void Add(TAdvEdit& edit, TCheck check, std::function<void()> taken = {});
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
    std::function<void()> Taken;
    QString LastValid;
  };
  TInput* Find(const TAdvEdit& edit);
  const TInput* Find(const TAdvEdit& edit) const;

  std::vector<TInput> FInputs;
};

// A sunken panel that shows "AaBbXxZz" in the font it holds.
class TOptionsFontSample : public QLabel {
 public:
  explicit TOptionsFontSample(QWidget* parent);
  const TFontDescription& Font() const { return FFont; }
  void SetFont(const TFontDescription& font);
  // The font dialog starting from the sample's font; when confirmed the sample takes the chosen font (true).
  bool Choose();

 private:
  TFontDescription FFont;
};

// A page of the dialog.
class TOptionsPage : public QWidget {
 public:
  explicit TOptionsPage(TOptionsInputs& inputs) : FInputs(inputs) {}

  virtual void Fill(const TUIConfigManager& config) = 0;
  // Why the page cannot be stored as it stands; empty when it can. Asked of every page before any is stored.
  virtual QString StoreError() const { return {}; }
  virtual void Store(TUIConfigManager& config) = 0;
  // The page became the active one.
  virtual void Activated() {}
  // A key pressed anywhere in the dialog while the page is the active one: true when the page acted on it (no
  // control sees it then).
  virtual bool ShortCut(const QKeyEvent&) { return false; }
  // Gives every label of the built page the room its text needs in the page's font (see FitLabel).
  void FitLabels();

 protected:
  // A label whose text needs more room than its rectangle gets it where no other control of its parent is: wider
  // to the right, else to the left (a label ending at its input), else moved left within the parent; a
  // word-wrapped one taller, downwards, else upwards.
  static void FitLabel(QLabel& label);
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
  // A read-only report list selecting whole rows, one at a time; the last column takes what the others leave.
  TAdvListView* NewList(QWidget* parent, const char* name, const std::vector<std::pair<QString, int>>& columns,
                        const QRect& rect);
  // The font sample with its label (none for an empty caption) to the left and its button (hint "Select Font") to the right; the button and
  // the label's accelerator open the font dialog, and OnChosen follows a confirmed choice.
  TOptionsFontSample* NewFontSample(QWidget* parent, const char* name, const QString& caption, const QRect& labelRect,
                                    const QRect& sampleRect, std::function<void()> onChosen = {});
  // Focuses and selects the list's first row; false for an empty list (left unchanged).
  static bool SelectFirstRow(TAdvListView& list);
  static void SetCellText(TAdvListView& list, int row, int column, const QString& text);
  // The entry browser for a file of the kind, starting from File's text made absolute and Entry's text; when
  // confirmed, the chosen file in portable form and the entry fill the two inputs (true).
  static bool BrowseForEntry(TFileTypeId fileType, TAdvEdit& file, TAdvEdit& entry);
  // The toolkit's colour dialog (named DialogName) starting from Color; when confirmed, Color is the chosen one
  // (true).
  bool ChooseColor(const char* dialogName, TColor& color);
  // A left click on Control (a colour box) calls OnClick.
  static void OnLeftClick(QWidget& control, std::function<void()> onClick);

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

class TOptionsGradientPage : public TOptionsPage {
 public:
  explicit TOptionsGradientPage(TOptionsInputs& inputs);
  void Fill(const TUIConfigManager& config) override;
  void Store(TUIConfigManager& config) override;

 private:
  TAdvEdit* FFileInput;
  TAdvEdit* FEntryInput;
};

class TOptionsEditorPage : public TOptionsPage {
 public:
  explicit TOptionsEditorPage(TOptionsInputs& inputs);
  void Fill(const TUIConfigManager& config) override;
  void Store(TUIConfigManager& config) override;
  // Ctrl+A adds a template, Ctrl+D deletes the focused one.
  bool ShortCut(const QKeyEvent& key) override;

  // Follows a font chosen on the page (the Syntax page's sample shows it).
  std::function<void(const TFontDescription& font)> OnFontChosen;

 private:
  // The focused row, -1 for none; rows and templates share their index.
  int FocusedRow() const;
  void ShowTemplate();
  void AddTemplate();
  void DeleteTemplate();

  TEditorTemplateList FTemplates;
  // While a row is removed, the list's focus moves through rows the templates no longer match.
  bool FDeleting = false;
  TAdvCheckBox* FTabCharactersCheck;
  TAdvEdit* FTabSizeInput;
  TOptionsFontSample* FFontSample;
  TAdvCheckBox* FAutoIndentCheck;
  TAdvCheckBox* FSmartTabCheck;
  TAdvCheckBox* FSmartHomeCheck;
  TAdvCheckBox* FLineNumbersCheck;
  TAdvListView* FTemplateList;
  TAdvButton* FDeleteButton;
  TAdvEdit* FPatternInput;
  TAdvEdit* FDescriptionInput;
  TAdvMemo* FCodeInput;
};

class TOptionsSyntaxPage : public TOptionsPage {
 public:
  explicit TOptionsSyntaxPage(TOptionsInputs& inputs);
  ~TOptionsSyntaxPage() override;
  void Fill(const TUIConfigManager& config) override;
  void Store(TUIConfigManager& config) override;
  // The sample's font: the editor font, also one chosen on the Editor page before OK.
  void SetSampleFont(const TFontDescription& font);

 private:
  enum TColorSide { csForeground, csBackground };
  struct TColorControls {
    std::int32_t THighlighterAttribute::*Color = nullptr;
    // The system colour the default check stands for.
    std::int32_t SystemColor = 0;
    TAdvCustomColorBox* Box = nullptr;
    TAdvCheckBox* DefaultCheck = nullptr;
  };
  // The attribute of the selected kind.
  THighlighterAttribute& Selected();
  void ShowKind();
  void SelectColor(TColorSide side);
  void SampleFollows();

  // The attributes being edited; the sample shows a copy of them.
  TSynZentrovariumAttributes FAttributes;
  // Made by the editor library; none while no editor windows are registered.
  std::unique_ptr<ISyntaxSample> FSample;
  TAdvListBox* FKindList;
  TAdvCheckBox* FBoldCheck;
  TAdvCheckBox* FItalicCheck;
  TAdvCheckBox* FUnderlineCheck;
  std::array<TColorControls, 2> FColors;
};

class TOptionsEnvironmentPage : public TOptionsPage {
 public:
  explicit TOptionsEnvironmentPage(TOptionsInputs& inputs);
  void Fill(const TUIConfigManager& config) override;
  void Store(TUIConfigManager& config) override;

 private:
  TAdvCheckBox* FWarningsCheck;
  TAdvCheckBox* FHideMessagesCheck;
  TAdvCheckBox* FMessagePositionCheck;
  TAdvEdit* FMessageLimitInput;
  TAdvComboBox* FActionInput;
  TAdvCheckBox* FAssociationsCheck;
  TAdvComboBox* FInputDelayInput;
  TAdvEdit* FHistorySizeInput;
  TAdvEdit* FOwnerInput;
  TOptionsFontSample* FFontSample;
};

// The megabytes of a preview cache of Images previews of Width x Height pixels, rounded, at least 1.
std::int32_t PreviewCacheMegabytes(std::int32_t width, std::int32_t height, std::int32_t images);

class TOptionsBrowserPage : public TOptionsPage {
 public:
  // Transformations, formulas, colorings (the browser section's preview types).
  static constexpr int kPreviewKindCount = TBrowserConfiguration::kPreviewSlotCount;

  explicit TOptionsBrowserPage(TOptionsInputs& inputs);
  void Fill(const TUIConfigManager& config) override;
  void Store(TUIConfigManager& config) override;
  void Activated() override;

 private:
  int FocusedRow() const;
  void ShowPreviewRow();
  void ModeInputChange();
  void WriteDescriptions();
  void UpdateCacheNote();

  // Per preview kind: based on the current layer, on the default parameter set, and the custom parameter set's
  // file (portable form) and entry.
  std::array<bool, kPreviewKindCount> FContext{};
  std::array<bool, kPreviewKindCount> FDefault{};
  std::array<std::string, kPreviewKindCount> FFiles;
  std::array<std::string, kPreviewKindCount> FEntries;
  TAdvListView* FPreviewList;
  TAdvLabel* FModeLabel;
  TAdvComboBox* FModeInput;
  TAdvLabel* FFileLabel;
  TAdvEdit* FFileInput;
  TAdvButton* FBrowseButton;
  TAdvLabel* FEntryLabel;
  TAdvEdit* FEntryInput;
  TAdvCheckBox* FContextCheck;
  TOptionsFontSample* FFontSample;
  TAdvEdit* FWidthInput;
  TAdvEdit* FHeightInput;
  TAdvEdit* FCacheSizeInput;
  TAdvComboBox* FCacheUsageInput;
  TAdvLabel* FCacheNote;
};

// The public formulas folder must lie inside the formula library (compared without regard to letter case, both
// with a trailing delimiter, an empty formula folder holding every other); the message that says it does not, else
// empty.
QString PublicFormulaFolderError(const std::string& formulaFolder, const std::string& publicFolder);

class TOptionsFoldersPage : public TOptionsPage {
 public:
  // The ten folder types in their order, then the search paths.
  static constexpr int kRowCount = kFolderTypeCount + 1;
  static constexpr int kSearchPathRow = kFolderTypeCount;
  static constexpr int kRememberRowCount = 3;

  explicit TOptionsFoldersPage(TOptionsInputs& inputs);
  void Fill(const TUIConfigManager& config) override;
  QString StoreError() const override;
  void Store(TUIConfigManager& config) override;
  void Activated() override;

 private:
  int FocusedRow() const;
  void FolderListFocus();
  void FolderInputTaken();
  void FolderButtonClick();
  void SetLocation(int row, const std::string& value);

  // Absolute folders with a trailing delimiter, and the search paths as one text.
  std::array<std::string, kRowCount> FFolders;
  std::array<bool, kRememberRowCount> FFolderRemember{};
  TAdvListView* FFolderList;
  TAdvLabel* FFolderLabel;
  TAdvEdit* FFolderInput;
  TAdvCheckBox* FRememberCheck;
  TAdvLabel* FFolderNote;
};

}  // namespace zt
