#pragma once
// The "Fractal Properties" tool window: what belongs to the whole fractal document rather than to one layer. Its
// Layers tab shows the document's layer tree as one list (thumbnails, expand buttons of groups, masks joined to
// their item, the visible, editable and transparent buttons of each line), sets the merge mode and opacity of the
// selected items, renames lines in place and reorders them by dragging or Move Up and Down. The Image tab sets the
// image's size and resolution in the units it offers, anti-aliasing and the fractal window's sizing options, and
// estimates the memory the image takes. The History tab lists the undo steps with thumbnails and returns to any of
// them. The Comments tab lists the credits and edits the comments. The layer menus duplicate, group,
// delete, rename, copy and paste layers and switch the active item's flags and mask modes; adding from layer
// presets is not offered yet.
//
// The window holds no document state: the lines are rebuilt at every change of its document and point at the
// document's items only until the tree changes (TLayerRows::RowValid); every list event checks that first. Main
// thread only.

#include <QImage>
#include <QMimeData>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "controls/widgets/AdvImageList.h"
#include "controls/widgets/EditListBox.h"
#include "formula/entries/FileStamp.h"
#include "shell/ContextualToolForm.h"
#include "shell/ToolWindowServices.h"
#include "tools/ToolFormSupport.h"
#include "tools/adapters/AnimationAdapters.h"
#include "tools/fractal/LayerRows.h"

class QAction;
class QMenu;

namespace zt {

class TAdvCheckBox;
class TAdvComboBox;
class TCreditsList;
class TCustomFractal;
class TAdvButton;
class TAdvLabel;
class TAdvMemo;
class TAdvListBox;
class TAdvPageControl;
class TAdvPanel;
class TAdvSpeedButton;
class TAnimationComboBox;
class TAnimationTrackBar;
class TInteractiveFractal;
class TObject;

// The drag object of the layer list's lines.
class TLayerDragObject : public TEditListDragObject {
 public:
  using TEditListDragObject::TEditListDragObject;
};

// The data of a line drag: a fractal window that takes it copies the selected items of the active window.
class TLayerDragData : public QMimeData, public ILayerDragData {};

class TFractalToolForm;

// The marker of the active history step: our own picture in purple, grey, silver and white.
QImage HistoryThumbPicture();
// Picture with purple as the highlight colour, grey as the button shadow, silver as the button face and white as
// the button highlight; other pixels stay.
QImage RecolorToSystemColors(const QImage& picture);

// The Layers list: its window draws the margins (thumbnails, group glyphs) and the greyed texts, and a drag of its
// lines carries TLayerDragData, so that other fractal windows take it.
class TLayerListBox : public TEditListBox {
 public:
  TLayerListBox(TFractalToolForm& form, QWidget* parent);

 protected:
  void DrawMargin(QPainter& canvas, int item, int margin, const QRect& rect, TOwnerDrawState state) override;
  void DrawText(QPainter& canvas, int item, int margin, const QRect& rect, TOwnerDrawState state,
                bool separator) override;
  void ExecuteDrag(std::unique_ptr<QMimeData> data, bool buttonDrag) override;

 private:
  TFractalToolForm& FForm;
};

// Paints the opacity bar's interior Rect (Enabled): each column blended from its stripe's colour (silver for even
// and white for odd stripes of StripeWidth pixels) towards black by its distance from the left; the button face
// when disabled.
void PaintOpacityInterior(QPainter& painter, const QRect& rect, bool enabled, int stripeWidth);

class TFractalToolForm : public TContextualToolForm {
 public:
  static constexpr int kLayersPage = 0;
  static constexpr int kImagePage = 1;
  static constexpr int kHistoryPage = 2;
  static constexpr int kCommentsPage = 3;
  static constexpr int kPreviewInterval = 3000;  // ms
  // The images of the list's own image list.
  enum TLayerImage { liVisible, liEditable, liTransparent, liGroup, liCollapsed, liExpanded, liCount };

  TFractalToolForm(TToolConfig& config, TToolPanel* panel);
  ~TFractalToolForm() override;

  TAdvPageControl& PageControl() const { return *FPageControl; }
  TLayerListBox& LayerList() const { return *FLayerList; }
  TAnimationComboBox& LayerMergeInput() const { return *FLayerMergeInput; }
  TAnimationTrackBar& LayerOpacityTrackBar() const { return *FLayerOpacityTrackBar; }
  TAdvSpeedButton& LayerRemoveButton() const { return *FLayerRemoveButton; }
  TAdvSpeedButton& LayerMaskButton() const { return *FLayerMaskButton; }
  TAdvSpeedButton& LayerMaskOnlyButton() const { return *FLayerMaskOnlyButton; }
  // The unit of the image's width and height ("pixels", "inch", "cm") and of its resolution ("pixels / inch",
  // "pixels / cm").
  TAdvComboBox& ImgUnitInput() const { return *FImgUnitInput; }
  TAdvComboBox& ImgResolutionUnitInput() const { return *FImgResolutionUnitInput; }
  TAdvComboBox& ImgWidthInput() const { return *FImgWidthInput; }
  TAdvComboBox& ImgHeightInput() const { return *FImgHeightInput; }
  TAdvComboBox& ImgResolutionInput() const { return *FImgResolutionInput; }
  TAdvCheckBox& ImgAspectCheck() const { return *FImgAspectCheck; }
  TAdvCheckBox& ImgResizeCheck() const { return *FImgResizeCheck; }
  TAdvCheckBox& ImgAntiAliasingCheck() const { return *FImgAntiAliasingCheck; }
  TAdvLabel& ImgMemoryValue() const { return *FImgMemoryValue; }
  // The top panel of the Comments tab, holding the credits.
  TAdvPanel& ComCreditsPanel() const { return *FComCreditsPanel; }
  TCreditsList& ComCreditsList() const { return *FComCreditsList; }
  TAdvButton& ComResetCreditsButton() const { return *FComResetCreditsButton; }
  TAdvButton& ComCopyrightButton() const { return *FComCopyrightButton; }
  TAdvButton& ComResetCommentsButton() const { return *FComResetCommentsButton; }
  TAdvMemo& ComCommentsMemo() const { return *FComCommentsMemo; }
  // The History tab: one line per undo step, drawn by DrawHistoryItem.
  TAdvListBox& HistoryList() const { return *FHistoryList; }
  QAction& HistoryUndoItem() const { return *FHistoryUndoItem; }
  QAction& HistoryRedoItem() const { return *FHistoryRedoItem; }
  QAction& HistoryClearItem() const { return *FHistoryClearItem; }
  TAdvSpeedButton& LayerAddButton() const { return *FLayerAddButton; }
  TAdvSpeedButton& LayerNewGroupButton() const { return *FLayerNewGroupButton; }
  QMenu& LayerMenu() const { return *FLayerMenu; }
  // The Add button's menu.
  QMenu& LayerAddMenu() const { return *FLayerAddMenu; }
  QAction& LayerMoveUpItem() const { return *FLayerMoveUpItem; }
  QAction& LayerMoveDownItem() const { return *FLayerMoveDownItem; }
  QAction& LayerVisibleItem() const { return *FLayerVisibleItem; }
  QAction& LayerEditableItem() const { return *FLayerEditableItem; }
  QAction& LayerTransparentItem() const { return *FLayerTransparentItem; }
  QAction& LayerDuplicateItem() const { return *FLayerDuplicateItem; }
  QAction& LayerDuplicateMaskItem() const { return *FLayerDuplicateMaskItem; }
  QAction& LayerRemoveItem() const { return *FLayerRemoveItem; }
  QAction& LayerCopyItem() const { return *FLayerCopyItem; }
  QAction& LayerPasteItem() const { return *FLayerPasteItem; }
  QAction& LayerMaskItem() const { return *FLayerMaskItem; }
  QAction& LayerMaskOnlyItem() const { return *FLayerMaskOnlyItem; }
  const QTimer& PreviewTimer() const { return FPreviewTimer; }
  const TLayerRows& Rows() const { return FRows; }
  // The group line whose expand button is under the mouse; -1 for none.
  int LayerRolloverItem() const { return FLayerRolloverItem; }
  // The thumbnail box of the document's image (the list's margin is its width + 4, scaled).
  QSize ThumbnailSize() const;

  // The caption names the document; then the visible tab is refreshed.
  void UpdateCaption();
  // Stops the preview timer and refreshes the visible tab.
  void UpdatePage();
  void UpdateLayersPage();
  void UpdateImagePage();
  void UpdateHistoryPage();
  void UpdateCommentsPage();
  // Asks before the document's credits are cleared ("Clear Credits" confirms).
  void ComResetCreditsButtonClick();
  // The memo's text into the document's comments, one undo step when it differs.
  void CommitComments();
  // Line Index of the history list in R: the marker, the thumbnail in its frame and the step's caption.
  void DrawHistoryItem(QPainter& painter, int index, const QRect& r, bool focused);
  // The framed thumbnail of step Index in line rectangle R, centred in a column of the largest thumbnail width.
  QRect HistoryPreviewRect(const QRect& r, int index) const;
  // Repaints the active step's thumbnail (the timer's tick on the History tab).
  void InvalidateActiveHistoryPreview();
  // The keys of the window (Shift+Alt: merge mode, opacity, Move Up and Down and the layer commands; Alt+Up and
  // Down: the previous and next item). True when the key is the window's; nothing without a document.
  bool FormShortCut(int key, Qt::KeyboardModifiers modifiers);
  // Repaints the thumbnails of recalculated layers (the timer's tick); nothing without a document or while its
  // update bracket is open.
  void PreviewTimerTimer();
  // The group line whose expand button lies under Point of the list's viewport; -1 for none.
  int ExpandButtonAt(QPoint point) const;
  // The margin R of a line: the layer's thumbnail, or the group's expand button and glyph.
  void DrawLayerMargin(QPainter& canvas, int line, const QRect& r);
  // The text of a line the document greys (it shows a mask alone); false for the list's own drawing.
  bool DrawGreyedText(QPainter& canvas, int line, const QRect& r, TOwnerDrawState state);

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void CreateControls();
  void SetHelpContexts();
  void CreateLayerList();
  // The layer menu, the Add button's menu and what the buttons run.
  void CreateLayerMenus();
  // Enables and checks the layer commands for the document (nullptr: none).
  void UpdateLayerCommands(TInteractiveFractal* fractal);
  // Command on the document; nothing without one.
  void RunLayerCommand(void (*command)(TCustomFractal&));
  // The layer preset items of Menu, rebuilt when the preset file's age differs from Age.
  void UpdateLayerPresets(QMenu& menu, TFileStamp& age);
  // Adds the layers of layer preset Index as one step named by its item of Menu.
  void AddLayerPreset(const QMenu& menu, int index);
  QWidget* CreateImagePage();
  QWidget* CreateHistoryPage();
  QWidget* CreateCommentsPage();
  // The memo's focus exit and Enter commit its text; the event goes on to the memo (false).
  bool CommentsMemoEvent(QEvent* event);
  // The thumbnail size of step Index: the live one for the active step, else the step's own.
  QSize HistoryPreviewSize(int index) const;
  // A size typed with the current unit in pixels; raises EConvertError (see ParseImageSize).
  std::int64_t ParseImageSize(const QString& text) const;
  // Width or height: a number of the unit that gives 1 to the configured maximum pixels.
  bool ImageSizeValid(const QString& text, bool width) const;
  // Resizes the document to the typed width or height, the other side kept in ratio when the settings say so.
  void ImageSizeInput(const QString& text, bool width);
  bool ImgResolutionInputValidate(const QString& text) const;
  void ImgResolutionInputInput(const QString& text);
  void CreateImages();
  void FractalChanged(TObject* sender);
  void ClipboardChanged(TObject* sender);
  void ConfigChanged(TObject* sender);
  // Gives the general "ToolInputDelay" to every edit and combo box of the window when it changed.
  void UpdateInputDelay();
  void ReadSettings();
  void StoreSettings();
  // The valid line's document and item; nullptr for an invalid line.
  TLayerItem* LineItem(int line) const;
  void LayerListClick();
  void ToggleExpanded(int line);
  void RolloverCheck(QPoint point);
  void StepOpacity(int value, bool relative);
  void MoveSelectionBy(int delta);

  TLayerRows FRows;
  int FLayerRolloverItem = -1;
  // The delay last given to the edits; none before the first.
  std::optional<int> FInputDelay;
  bool FLayerOpacityText = false;
  std::string FLayerMergeModeEnum;
  TInterfacePtr<IAnimationAdapterGroup> FLayerAdapters;
  TInterfacePtr<IAnimationOrdinalAdapter> FMergeModeAdapter;
  TInterfacePtr<IAnimationOrdinalAdapter> FOpacityAdapter;
  QTimer FPreviewTimer;
  TAdvImageList FImages{16, 16};
  TKeySwallower FKeys;

  // Children of the form (Qt owns them through their parents).
  TAdvPageControl* FPageControl = nullptr;
  QWidget* FLayersTab = nullptr;
  TAnimationComboBox* FLayerMergeInput = nullptr;
  TAnimationTrackBar* FLayerOpacityTrackBar = nullptr;
  TLayerListBox* FLayerList = nullptr;
  TAdvSpeedButton* FLayerAddButton = nullptr;
  TAdvSpeedButton* FLayerRemoveButton = nullptr;
  TAdvSpeedButton* FLayerMaskButton = nullptr;
  TAdvSpeedButton* FLayerMaskOnlyButton = nullptr;
  TAdvSpeedButton* FLayerNewGroupButton = nullptr;
  TAdvComboBox* FImgUnitInput = nullptr;
  TAdvComboBox* FImgResolutionUnitInput = nullptr;
  TAdvComboBox* FImgWidthInput = nullptr;
  TAdvComboBox* FImgHeightInput = nullptr;
  TAdvComboBox* FImgResolutionInput = nullptr;
  TAdvCheckBox* FImgAspectCheck = nullptr;
  TAdvCheckBox* FImgResizeCheck = nullptr;
  TAdvCheckBox* FImgAntiAliasingCheck = nullptr;
  TAdvLabel* FImgMemoryValue = nullptr;
  TAdvPanel* FComCreditsPanel = nullptr;
  TCreditsList* FComCreditsList = nullptr;
  TAdvButton* FComResetCreditsButton = nullptr;
  TAdvButton* FComCopyrightButton = nullptr;
  TAdvButton* FComResetCommentsButton = nullptr;
  TAdvMemo* FComCommentsMemo = nullptr;
  // The page is setting the memo's text: no commit.
  bool FUpdatingComments = false;
  // Typed comments wait for their commit.
  bool FCommentsPending = false;
  TAdvListBox* FHistoryList = nullptr;
  std::unique_ptr<QMenu> FHistoryMenu;
  QAction* FHistoryUndoItem = nullptr;
  QAction* FHistoryRedoItem = nullptr;
  QAction* FHistoryClearItem = nullptr;
  QImage FHistoryBitmap;
  int FHistoryPreviewWidth = 0;
  int FHistoryPreviewHeight = 0;
  std::unique_ptr<QMenu> FLayerMenu;
  std::unique_ptr<QMenu> FLayerAddMenu;
  // Items of the layer menu (owned by it).
  QAction* FLayerVisibleItem = nullptr;
  QAction* FLayerEditableItem = nullptr;
  QAction* FLayerTransparentItem = nullptr;
  QAction* FLayerAddItem = nullptr;
  QAction* FLayerDuplicateItem = nullptr;
  QAction* FLayerDuplicateMaskItem = nullptr;
  QAction* FLayerDefineItem = nullptr;
  QAction* FLayerRemoveItem = nullptr;
  QAction* FLayerRenameItem = nullptr;
  QAction* FLayerMoveUpItem = nullptr;
  QAction* FLayerMoveDownItem = nullptr;
  QAction* FLayerCopyItem = nullptr;
  QAction* FLayerPasteItem = nullptr;
  QAction* FLayerMaskItem = nullptr;
  QAction* FLayerMaskOnlyItem = nullptr;
  // The ages of the preset file the preset items of the layer menu's Add sub-menu and of the Add button's menu
  // were built from.
  TFileStamp FLayerMenuAge;
  TFileStamp FLayerAddMenuAge;
};

// Registers the Fractal Properties tool window class.
void RegisterFractalToolForm();

}  // namespace zt
