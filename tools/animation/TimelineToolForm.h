#pragma once
// The "Timeline" tool window: the animation keys of the active fractal window's document, edited directly. On the
// left a tree of everything animatable, on the right the timeline view with one row per visible tree row (level
// with it, scrolling with it) and the ruler above it; the buttons Insert Key, Delete Selection, Zoom In, Zoom Out
// and Reset View above the tree, and at the bottom the focused row's caption and the key editor bar.
//
// The window follows whichever fractal window is active and shows its document as it is after every change; without
// a fractal window its tree, rows and bar are empty and its commands disabled. Changes made in the view or the bar
// are one document update each, a drag in the view one history block. The tree's width and the view's zoom are kept
// in the window's settings ("TreeWidth", "ViewFrameScale").
//
// The window owns the node tree; the tree view, view, ruler and bar are its children. Main thread only.

#include <QStyledItemDelegate>
#include <memory>

#include "controls/settings/FormPlacement.h"
#include "shell/ContextualToolForm.h"
#include "tools/ToolFormSupport.h"
#include "tools/animation/TimelineTreeModel.h"

class QAction;
class QMenu;
class QSplitter;
class QTreeView;

namespace zt {

class TAdvLabel;
class TAdvSpeedButton;
class TFractalTimelineNode;
class TObject;
class TTimelineBar;
class TTimelineNode;
class TTimelineRuler;
class TTimelineView;

class TTimelineToolForm : public TContextualToolForm, public IFormBorderStyle {
 public:
  // Design sizes at 96 DPI.
  static constexpr int kClientWidth = 517;
  static constexpr int kClientHeight = 400;
  static constexpr int kMinClientWidth = 300;
  static constexpr int kMinClientHeight = 200;
  static constexpr int kPanelHeight = 28;
  static constexpr int kTreeWidth = 137;
  static constexpr int kIndent = 18;
  // The height of every row, the tree's and the view's alike.
  static constexpr int kRowHeight = 18;

  TTimelineToolForm(TToolConfig& config, TToolPanel* panel);
  ~TTimelineToolForm() override;

  TFormBorderStyle BorderStyle() const override { return TFormBorderStyle::bsSizeable; }

  QTreeView& Tree() const { return *FTree; }
  const TTimelineTreeModel& TreeModel() const { return FModel; }
  TTimelineView& View() const { return *FView; }
  TTimelineRuler& Ruler() const { return *FRuler; }
  TTimelineBar& Bar() const { return *FBar; }
  QSplitter& Splitter() const { return *FSplitter; }
  TAdvSpeedButton& InsertButton() const { return *FInsertButton; }
  TAdvSpeedButton& DeleteButton() const { return *FDeleteButton; }
  TAdvLabel& CaptionLabel() const { return *FCaptionLabel; }
  TAdvSpeedButton& ZoomInButton() const { return *FZoomInButton; }
  TAdvSpeedButton& ZoomOutButton() const { return *FZoomOutButton; }
  TAdvSpeedButton& ResetViewButton() const { return *FResetViewButton; }
  QMenu& PopupMenu() const { return *FPopupMenu; }
  QAction& InsertItem() const { return *FInsertItem; }
  QAction& DeleteItem() const { return *FDeleteItem; }
  QAction& CopyItem() const { return *FCopyItem; }
  QAction& PasteItem() const { return *FPasteItem; }
  QAction& ZoomInItem() const { return *FZoomInItem; }
  QAction& ZoomOutItem() const { return *FZoomOutItem; }
  QAction& ResetViewItem() const { return *FResetViewItem; }

  // Shows the active fractal's document as it is now (each change of a fractal window, and at creation).
  void Refresh();
  // Prepares the pop-up menu for a point of the view's client: Copy and Paste act on the row at the point's height
  // (over the tree, the row beside it) and the key there, if any.
  void PopupAt(QPoint viewPoint);

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Every row of the tree has the window's row height.
  class TRowDelegate : public QStyledItemDelegate {
   public:
    TRowDelegate(TTimelineToolForm& form) : QStyledItemDelegate(&form), FForm(form) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

   private:
    TTimelineToolForm& FForm;
  };

  void CreateControls();
  void CreatePopupMenu();
  void ConnectView();
  void ConnectTree();
  void FractalEvent(TObject* sender);
  // Reads the tree's width; returns the stored scale of the view.
  int ReadSettings();
  void StoreSettings();
  // Places the caption label and the bar under the view.
  void ArrangeBottom();
  // Runs Action with the fractal when there is one.
  template <class TAction>
  void WithFractal(TAction action);

  // The tree's rows as the view shows them, top to bottom.
  QModelIndex VisibleRow(int index) const;
  int VisibleIndexOf(const QModelIndex& row) const;
  void UpdateRows();
  void UpdateBar();
  void TreeChange(const QModelIndex& current);
  void TreeExpanded();
  void TreeCollapsed(const QModelIndex& row);
  void ViewClick();
  // Toggles the view's insert mode; the button's and the item's states follow it.
  void InsertButtonClick();
  void SetInsertDown(bool value);
  // Whether a key press is one of the window's own keys (and carries it out): Ctrl+T anywhere, Insert and Delete
  // while the tree or the view has the focus.
  bool FormShortCut(int key, Qt::KeyboardModifiers modifiers);

  std::unique_ptr<TFractalTimelineNode> FRoot;
  TTimelineTreeModel FModel;
  TKeySwallower FKeys;

  // Children of the form (Qt owns them through their parents).
  QWidget* FTopPanel = nullptr;
  TAdvSpeedButton* FInsertButton = nullptr;
  TAdvSpeedButton* FDeleteButton = nullptr;
  TAdvSpeedButton* FZoomInButton = nullptr;
  TAdvSpeedButton* FZoomOutButton = nullptr;
  TAdvSpeedButton* FResetViewButton = nullptr;
  QWidget* FPanel = nullptr;
  QSplitter* FSplitter = nullptr;
  QTreeView* FTree = nullptr;
  TTimelineView* FView = nullptr;
  TTimelineRuler* FRuler = nullptr;
  QWidget* FBottomPanel = nullptr;
  TAdvLabel* FCaptionLabel = nullptr;
  TTimelineBar* FBar = nullptr;
  QMenu* FPopupMenu = nullptr;
  QAction* FInsertItem = nullptr;
  QAction* FDeleteItem = nullptr;
  QAction* FCopyItem = nullptr;
  QAction* FPasteItem = nullptr;
  // Where the pop-up menu was opened, in the view's client.
  QPoint FPopupPoint;
  QAction* FZoomInItem = nullptr;
  QAction* FZoomOutItem = nullptr;
  QAction* FResetViewItem = nullptr;
};

// Registers the Timeline tool window class.
void RegisterTimelineToolForm();

}  // namespace zt
