#pragma once
// The dock bar of a document window: the docked tools stacked from top to bottom, one panel per registered tool in
// the manager's order (panels of floating tools stay hidden). A panel is a caption bar (show/hide button, caption,
// help button) over a docked instance of the tool's form, with a splitter at its bottom edge when another expanded
// tool follows. The bar shares its height out among the panels, can be resized by the sizer strip at its left edge
// and rolls up to that strip.
//
// The bar owns its panels (its children); a panel owns its docked form (its child). Main thread only.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "controls/widgets/SpeedButton.h"
#include "controls/toolwindows/ToolManager.h"

namespace zt {

class TAdvDockBar;
class TToolForm;

// The small flat button of the caption bars.
class TCaptionButton : public TSpeedButton {
 public:
  explicit TCaptionButton(QWidget* parent = nullptr);
  // The glyph Name: a strip of two images, normal and disabled; the button greys the normal one itself.
  void LoadGlyphFromResource(const std::string& name);
};

class TToolPanel : public QWidget {
 public:
  // Sizes at 96 DPI.
  static constexpr int CaptionBarHeight = 22;
  static constexpr int SplitterHeight = 4;

  // Appends itself to DockBar's panels, collapsed and hidden until SyncToConfig.
  TToolPanel(TAdvDockBar& dockBar, TToolConfig& config);

  TAdvDockBar& DockBar() const { return FDockBar; }
  TToolConfig& Config() const { return FConfig; }
  TToolForm* Form() const { return FForm; }
  std::string Caption() const;

  // Makes or frees the docked form to match the tool and shows the panel exactly while the tool is docked.
  void SyncToConfig();
  // Expanded: the form shows under the caption bar. Show and Hide expand and collapse a docked tool's panel.
  bool Visible() const { return FVisible; }
  void SetVisible(bool value);
  void Show();
  void Hide();
  // The user's wish to show or hide the tool, docked or floating; it is also what the layout starts from.
  bool WantsVisible() const { return FWantsVisible; }
  void MakeVisible(bool visible);
  void Move(int newIndex) { FConfig.Move(newIndex); }

  // The panel's smallest height expanded (with its splitter) or collapsed.
  int CalcMinHeight(bool expanded) const;
  int MinHeight() const { return CalcMinHeight(FVisible); }
  int MinWidth() const;
  // Expanded with an expanded docked tool somewhere below.
  bool HasSplitter() const;
  // Moves the splitter at the panel's bottom edge by Delta within the minima; the distance it moved.
  int ResizeTool(int delta);

  TCaptionButton& HelpButton() const { return *FHelpButton; }
  TCaptionButton& ShowButton() const { return *FShowButton; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  friend class TAdvDockBar;
  void FreeForm();
  void PositionButtons();
  void PositionForm();
  void UpdateShowButton();
  void HelpButtonClick();
  void DragSplitter(int y);
  bool OverSplitter(int y) const;
  bool FollowedByExpanded() const;

  TAdvDockBar& FDockBar;
  TToolConfig& FConfig;
  QPointer<TToolForm> FForm;
  TCaptionButton* FHelpButton;  // children of the panel
  TCaptionButton* FShowButton;
  QFont FCaptionFont;
  bool FVisible = false;
  bool FWantsVisible = false;
  bool FSizing = false;
  int FSizeStart = 0;
};

class TAdvDockBar : public QWidget, public IToolDockBar {
 public:
  static constexpr int DefaultFullWidth = 240;
  // Sizes at 96 DPI.
  static constexpr int SizerWidth = 5;
  static constexpr int RolledUpWidth = 9;
  // A bar dragged open is never narrower than this (not scaled).
  static constexpr int SizerMinLeft = 64;

  explicit TAdvDockBar(QWidget* parent = nullptr);
  ~TAdvDockBar() override;

  // Attaching makes one panel per registered tool; detaching frees them.
  TToolManager* Manager() const { return FManager; }
  void SetManager(TToolManager* value);

  void SyncToManager() override;
  void MovePanel(int from, int to) override;
  void DetachFromManager() override { SetManager(nullptr); }

  int ToolCount() const { return static_cast<int>(FTools.size()); }
  TToolPanel& Tools(int index) const { return *FTools.at(static_cast<std::size_t>(index)); }
  int IndexOf(const TToolPanel* panel) const;
  // The panel of the tool class Name; throws EToolError "Tool class not found".
  TToolPanel& ToolClasses(const std::string& name) const;

  // Whether the owning window is active: chooses the caption colours.
  bool Active() const { return FActive; }
  void SetActive(bool value);
  // Width when rolled out, never below MinWidth.
  int FullWidth() const { return FFullWidth; }
  void SetFullWidth(int value);
  int MinWidth() const { return FMinWidth; }
  bool RolledUp() const { return FRolledUp; }
  void SetRolledUp(bool value);
  void RollUp();
  void RollOut();
  // Where the panels go, in the bar's coordinates.
  TRect DockRect() const;

  // Asks OnCanDock whether Form may dock here.
  bool CanDock(TToolForm& form);
  // Places the panels of the docked tools in DockRect, shrinking or collapsing them to fit.
  void LayoutTools();
  // The sizer dragged to X (bar coordinates).
  void SizeTo(int x);

  std::function<void(TToolForm& form, bool& accept)> OnCanDock;
  std::function<void()> OnChange;
  // The context menu's place in screen coordinates.
  std::function<void(int x, int y)> OnPopup;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  friend class TToolPanel;
  void Changed();
  void DoPopup();
  void Activated(TToolPanel& panel);
  int SizerWidthNow() const;
  void FreePanels();

  TToolManager* FManager = nullptr;
  std::vector<TToolPanel*> FTools;        // owned: children of the bar
  std::vector<TToolPanel*> FActiveTools;  // least recently shown or hidden first
  bool FActive = false;
  bool FAligning = false;
  int FFullWidth = DefaultFullWidth;
  int FMinWidth = 0;
  bool FRolledUp = false;
  int FSizeOffset = 0;
  bool FSizing = false;
};

}  // namespace zt
