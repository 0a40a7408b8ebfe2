#pragma once
// TFractalCommands: every command of a fractal window with its caption, shortcut, hint and what it does, shared by
// the window's own main menus (File items, Edit, View, Fractal, Animation; merged with the main form's), its
// selection and general popup menus and its tool bar. It keeps the enabled states, checks and captions up to date
// (UpdateMenus, UpdateModeMarks). Commands whose dialogs or windows the program does not have (nothing is
// registered for their class in shell/ToolWindowServices.h) stay disabled.
//
// Owned by its window, which outlives it; the actions are children of the window. Main thread only.

#include <QPoint>
#include <array>
#include <string>

class QAction;
class QActionGroup;
class QMenu;

namespace zt {

class TAdvToolBar;
class TFractalForm;
class TInteractiveFractal;
struct TMenuItem;

enum class TFractalCommand {
  // main menu
  fcSaveParameters, fcExportImage, fcPrintHelp,
  fcUndo, fcRedo, fcCopy, fcCopyFormulas, fcCopyImage, fcPaste,
  fcShowAnimationBar,
  fcGradient, fcResetLocation, fcZoomIn, fcZoomOut, fcFullScreen, fcNormalMode, fcSelectMode, fcSwitchMode, fcRender,
  fcAnimate, fcPlay, fcRewind, fcPreviousKey, fcNextKey, fcPreviousFrame, fcNextFrame, fcTimeSettings, fcTimeline,
  // selection popup
  fcSelectZoomIn, fcSelectZoomOut, fcSelectCrop, fcSelectReset, fcSelectResize, fcSelectStretch, fcSelectCancel,
  // general popup (its Undo, Redo, modes, Full Screen, Copy and Paste are the main menu's)
  fcRandomize, fcRandomizeBright, fcRandomizeMisty, fcRandomizeCustom, fcAdjustColors, fcCycleForward,
  fcCycleBackward, fcReplaceGradient, fcPopupDuplicate,
};
inline constexpr int kFractalCommandCount = static_cast<int>(TFractalCommand::fcPopupDuplicate) + 1;

// A menu item's caption and the key it shows (the popups' own items show their keys without owning them).
std::string MenuItemCaption(const QAction& action);
std::string MenuItemKey(const QAction& action);

class TFractalCommands {
 public:
  explicit TFractalCommands(TFractalForm& form);
  ~TFractalCommands();
  TFractalCommands(const TFractalCommands&) = delete;
  TFractalCommands& operator=(const TFractalCommands&) = delete;

  QAction& Action(TFractalCommand command) const { return *FActions[static_cast<std::size_t>(command)]; }
  // Runs the command when it is enabled; true when it ran.
  bool Execute(TFractalCommand command);

  // The window's own menus below Root (File first, carrying the window's file items in group 3).
  void BuildMenu(TMenuItem& root);
  // The tool bar's buttons, before the bar builds its groups.
  void BuildToolBar(TAdvToolBar& bar);
  QMenu& GeneralMenu() const { return *FGeneralMenu; }
  QMenu& SelectMenu() const { return *FSelectMenu; }
  // Opens a popup at a screen point (the marks of the moment first).
  void PopupGeneral(QPoint globalPos);
  void PopupSelect(QPoint globalPos);

  // Enabled states and captions from the document, its history and the clipboard.
  void UpdateMenus();
  // The mode items and buttons show the mouse mode.
  void UpdateModeMarks();
  // "Show" or "Hide" in the animation bar's item.
  void ShowAnimationBarChanged(bool shown);

  // What Render to Disk names as its source: the fractal file, else "<entry> in <parameter file>", else the caption.
  std::string RenderSourceText() const;

 private:
  void CreateActions();
  void Run(TFractalCommand command);
  TInteractiveFractal& Fractal() const;
  void ShowDockedTool(const char* className, bool toggle);
  void ReplaceGradient();

  TFractalForm& FForm;
  std::array<QAction*, kFractalCommandCount> FActions{};  // children of the window
  QActionGroup* FModeGroup = nullptr;
  QActionGroup* FSelectModeGroup = nullptr;
  QMenu* FGeneralMenu = nullptr;  // children of the window
  QMenu* FSelectMenu = nullptr;
};

}  // namespace zt
