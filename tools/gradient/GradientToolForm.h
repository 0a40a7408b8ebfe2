#pragma once
// The Gradient tool window: edits the gradient of the active layer of the fractal it follows. Three roll-up bars
// of curves (red/green/blue, hue/saturation/luminance, opacity) over the gradient's 400 positions, the key panel
// with the nodes' animation state, a rotation track bar, and a bar of numeric inputs for the selected nodes.
//
// The window holds no document state: everything shown is read from the gradient at each refresh. It neither owns
// its gradient nor outlives it unknowingly: the gradient's destruction and every change of the fractal reach it.
// Main thread only.

#include <QSlider>
#include <array>
#include <memory>
#include <string>

#include "shell/ContextualToolForm.h"
#include "shell/ToolWindowServices.h"
#include "tools/gradient/GradientControls.h"

class QAction;
class QMenu;
class QMimeData;

namespace zt {

class TAdvBar;
class TAdvCustomColorBox;
class TAdvEdit;
class TAdvLabel;
class TAdvSpeedButton;
class TInteractiveFractal;

enum class TGradientCurveType : std::uint8_t { gtRed, gtGreen, gtBlue, gtHue, gtSaturation, gtLuminance, gtOpacity };
inline constexpr int kGradientCurveCount = 7;

// The commands of the window's popup menu, in menu order.
enum class TGradientMenuItem : std::uint8_t {
  miInsert, miDelete, miSelectColor, miRandomizeColor, miEyedropper, miOpen, miSave, miCopy, miCopyColor,
  miCopyOpacity, miPaste, miSelectAll, miInvertSelection, miLink, miSmoothCurves, miRandomize, miRandomizeBright,
  miRandomizeMisty, miRandomizeCustom, miAdjustColors, miReverse, miInvert
};
inline constexpr int kGradientMenuItemCount = 22;

// Undo steps and error texts of the commands.
inline constexpr char kSelectColorUndo[] = "Select Color";
inline constexpr char kOpenGradientUndo[] = "Open Gradient";
inline constexpr char kPasteGradientUndo[] = "Paste";

// The rotation track bar: its Page Up and Page Down keys are exchanged, and so are Left and Right.
class TRotationTrackBar : public QSlider {
 public:
  explicit TRotationTrackBar(QWidget* parent = nullptr);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

// One numeric input: its label, the edit and the up-down buttons beside it, whose clicks commit at once.
class TGradientInput : public QWidget {
 public:
  TGradientInput(QWidget* parent, const char* caption, int minimum, int maximum, bool anyInteger, int helpContext);

  TAdvLabel& Label() const { return *FLabel; }
  TAdvEdit& Edit() const { return *FEdit; }
  QWidget& UpDown() const { return *FUpDown; }
  // Enabled with the value in decimal, or empty when the selected nodes differ; disabled and empty for
  // kNoNodeSelected or a disabled row.
  void Show(bool rowEnabled, std::int32_t value);
  // The committed integer; only called for valid texts.
  std::int32_t Value() const;
  // The user's committed value.
  std::function<void(std::int32_t)> OnValue;

 private:
  void Step(int delta);

  TAdvLabel* FLabel;
  TAdvEdit* FEdit;
  QWidget* FUpDown;
  int FMinimum;
  int FMaximum;
  bool FAnyInteger;
};

class TGradientToolForm : public TContextualToolForm {
 public:
  TGradientToolForm(TToolConfig& config, TToolPanel* panel);
  ~TGradientToolForm() override;

  TGradientCurve& GetCurve(TGradientCurveType curve) const { return *FCurves[static_cast<std::size_t>(curve)]; }
  TGradientKeyPanel& KeyPanel() const { return *FKeyPanel; }
  TGradient* Gradient() const { return FGradient; }
  bool MaskMode() const { return FMaskMode; }
  // The group the key panel, rotation, position and commands work on: colour when active, else opacity.
  TGradientItems* EditedGroup() const;
  bool Inserting() const { return FInserting; }
  void SetInserting(bool value);

  TAdvBar& RGBColorBar() const { return *FRGBColorBar; }
  TAdvBar& HSLColorBar() const { return *FHSLColorBar; }
  TAdvBar& OpacityBar() const { return *FOpacityBar; }
  TAdvBar& ControlBar() const { return *FControlBar; }
  QWidget& RPOPanel() const { return *FRPOPanel; }
  QWidget& RGBPanel() const { return *FRGBPanel; }
  QWidget& HSLPanel() const { return *FHSLPanel; }
  TRotationTrackBar& RotationTrackBar() const { return *FRotationTrackBar; }
  TGradientInput& RotationInput() const { return *FRotationInput; }
  TGradientInput& PositionInput() const { return *FPositionInput; }
  TGradientInput& OpacityInput() const { return *FOpacityInput; }
  TGradientInput& ChannelInput(TGradientColorChannel channel) const {
    return *FChannelInputs[static_cast<std::size_t>(channel)];
  }
  TAdvCustomColorBox& SelectedBox() const { return *FSelectedBox; }
  TAdvSpeedButton& InsertButton() const { return *FInsertButton; }
  // The client area every size here refers to.
  QWidget& Client() const { return *FClient; }
  // The popup menu of the curves, the window and the More button (GradientToolFormCommands.cpp).
  QMenu& PopupMenu() const { return *FPopupMenu; }
  QAction& MenuItem(TGradientMenuItem item) const { return *FMenuItems[static_cast<std::size_t>(item)]; }
  QAction& InsertDeleteDivider() const { return *FInsertDeleteDivider; }
  TAdvSpeedButton& DeleteButton() const { return *FDeleteButton; }
  TAdvSpeedButton& MoreButton() const { return *FMoreButton; }
  // Opens the popup menu at a point of the screen; from the More button without Insert, Delete and their divider.
  void PopupMenuAt(QPoint globalPos, bool fromMoreButton);

  // The commands that do more than one call of the gradient.
  // The Select Color dialog for the selected colour nodes, previewing on the gradient.
  void SelectColorItemClick();
  // Starts colour picking for the selected nodes, or ends the running eyedropper.
  void EyedropperItemClick();
  void OpenItemClick();
  // Reads one entry of a gradient file, or a MAP palette (no entry), into the gradient as one undo step.
  void OpenGradient(const std::string& fileName, const std::string& entry);
  // Save As: asks for file, entry and title and saves the gradient as an entry; false without gradient or when
  // cancelled.
  bool SaveDocument(bool asCopy);
  // The gradient (its colour part, its opacity part, or both) as an entry on the clipboard, titled and named after
  // the window's caption.
  void CopyToClipboard(bool withColor, bool withOpacity);
  void PasteItemClick();
  // Drops from a browser window: gradient entries or a MAP palette file.
  bool GradientDragOver(const QMimeData* data) const;
  void GradientDragDrop(const QMimeData* data);

  void ArrangeControls();
  void LoadProperties();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct TGradientChangeHandler;

  void CreateCurves();
  void CreateMenu();
  // The enabled and checked states of the commands.
  void UpdateMenuItems();
  void EyedropperCallback(TEyedropAction action, TColor value);
  void CreateControls();
  void OnFractalChange(TObject* sender);
  void SetGradient(TGradient* value);
  void SetMaskMode(bool value);
  void GradientChanged();
  void UpdateCurveCaptions();
  void UpdateCursor(TGradientCurve& curve, QPoint pos, TShiftState shift);
  void UpdateCursors();
  void EyedropperChanged(TObject* sender);
  void SelectNeighbour(bool next);
  void RollChanging();
  void RollChanged();
  void UpdateMinimumSize();
  void StoreSettings();
  void ReadSettings();
  int BandHeight() const;

  std::array<TGradientCurve*, kGradientCurveCount> FCurves{};  // children of their bars
  TGradient* FGradient = nullptr;  // not owned
  TGradientKeyPanel* FKeyPanel = nullptr;
  bool FMaskMode = false;
  bool FInserting = false;
  bool FReadingConfiguration = false;
  bool FRollChanging = false;

  // Children of the form (Qt owns them through their parents).
  QWidget* FClient = nullptr;
  TAdvBar* FRGBColorBar = nullptr;
  TAdvBar* FHSLColorBar = nullptr;
  TAdvBar* FOpacityBar = nullptr;
  TAdvBar* FControlBar = nullptr;
  QWidget* FRPOPanel = nullptr;
  QWidget* FRGBPanel = nullptr;
  QWidget* FHSLPanel = nullptr;
  QWidget* FColorPanel = nullptr;
  TRotationTrackBar* FRotationTrackBar = nullptr;
  TGradientInput* FRotationInput = nullptr;
  TGradientInput* FPositionInput = nullptr;
  TGradientInput* FOpacityInput = nullptr;
  std::array<TGradientInput*, 6> FChannelInputs{};
  TAdvCustomColorBox* FSelectedBox = nullptr;
  TAdvSpeedButton* FInsertButton = nullptr;
  TAdvSpeedButton* FDeleteButton = nullptr;
  TAdvSpeedButton* FMoreButton = nullptr;
  std::unique_ptr<QMenu> FPopupMenu;
  std::array<QAction*, kGradientMenuItemCount> FMenuItems{};  // owned by the menu
  QAction* FInsertDeleteDivider = nullptr;
  bool FPopupFromMoreButton = false;
};

// The fractal window's Randomize Custom and Adjust Colors commands show the same dialogs as the Gradient window,
// and the preferences pick colours with its colour picker (tools/gradient/ColorPicker.h).
class TColorDialogs final : public IColorDialogs {
 public:
  void RandomizeCustom(TGradient& gradient) override;
  void AdjustColors(TGradient& gradient) override;
  TColor SelectColor(TColor color) override;
};

// Registers the Gradient tool window class and TColorDialogs.
void RegisterGradientToolForm();

}  // namespace zt
