#pragma once
// The "Layer Properties" tool window: what the selected layers hold. The Location tab edits their centre,
// magnification, rotation, stretch, skew and three corners and copies, pastes and resets the location; the Mapping,
// Formula, Inside and Outside tabs each show the parameter panel of the tab's formulas, and the Formula, Inside and
// Outside tabs the drawing method, precision, periodicity (or perturbation precision), iterations, density,
// transfer, solid colour, offset and repeat above it.
//
// Every value shown is the common value of all selected layers and every edit reaches the active layer first and
// then each other selected layer (groups skipped) in document order, inside one update bracket of the document,
// so that it is one undo step. The window holds no document state: the adapters' sources and the panels' formulas
// are given again at every change of the document and are valid only until the next.
//
// The Mapping tab lists the transformations all selected layers share in the same order (MappingTab.cpp); every
// command on a row acts on that transformation in every selected layer. The formula commands (browse, drops from a
// browser window, presets and recent entries, copy, paste, reload, edit, error trace, help, reset) act on the
// visible tab's formula objects (LayerFormulaCommands.cpp).
//
// Main thread only.

#include <array>
#include <optional>
#include <string>

#include "formula/entries/FileStamp.h"
#include "foundation/files/FileTypes.h"
#include "shell/desktop/ClipboardFormat.h"
#include "shell/ContextualToolForm.h"
#include "shell/ToolWindowServices.h"
#include "tools/adapters/AnimationAdapters.h"
#include "tools/ToolFormSupport.h"
#include "tools/adapters/FormulaInterface.h"
#include "tools/layer/TransformRows.h"

class QAction;
class QMenu;
class QMimeData;

namespace zt {

class TAbstractFormula;
class TAdvLabel;
class TAdvPageControl;
class TAdvPanel;
class TAdvSpeedButton;
class TAdvSplitter;
class TAnimationCheckBox;
class TAnimationColorSelector;
class TAnimationComboBox;
class TEditListBox;
struct TDragSource;
class TLayer;
class TObject;
class TTransform;
class TTransformList;

class TLayerToolForm : public TContextualToolForm {
 public:
  enum TPage { kLocationPage, kMappingPage, kFormulaPage, kInsidePage, kOutsidePage, kPageCount };
  // The controls of a formula tab (Mapping, Formula, Inside, Outside) that the window names by role.
  struct TFormulaTab {
    QWidget* Tab = nullptr;
    TAdvPanel* Panel = nullptr;
    TAdvLabel* TitleLabel = nullptr;
    TAdvSpeedButton* ErrorButton = nullptr;
    TAdvSpeedButton* BrowseButton = nullptr;
    TAdvSpeedButton* ReloadButton = nullptr;
    TAdvSpeedButton* EditButton = nullptr;
    TAdvSpeedButton* HelpButton = nullptr;
    TAdvSpeedButton* MenuButton = nullptr;
    TFormulaInterface* Interface = nullptr;
    // The drop-down menu of BrowseButton (not on the Mapping tab) and the age of its preset items.
    QMenu* ButtonMenu = nullptr;
    QAction* BrowseItem = nullptr;
    QMenu* RecentMenu = nullptr;
    TFileStamp PresetAge;
  };
  // The inputs of the Inside or the Outside tab.
  struct TColoringTab {
    TAdvLabel* DirectLabel = nullptr;
    TAnimationComboBox* DensityInput = nullptr;
    TAnimationComboBox* TransferInput = nullptr;
    TAnimationColorSelector* SolidSelector = nullptr;
    TAnimationComboBox* OffsetInput = nullptr;
    TAnimationCheckBox* RepeatCheck = nullptr;
    std::array<TAdvLabel*, 4> Labels{};  // density, transfer, solid colour, offset
    TInterfacePtr<IAnimationFloatAdapter> DensityAdapter;
    TInterfacePtr<IAnimationOrdinalAdapter> TransferAdapter;
    TInterfacePtr<IAnimationColorAdapter> SolidAdapter;
    TInterfacePtr<IAnimationOrdinalAdapter> OffsetAdapter;
    TInterfacePtr<IAnimationOrdinalAdapter> RepeatAdapter;
  };

  TLayerToolForm(TToolConfig& config, TToolPanel* panel);
  ~TLayerToolForm() override;

  TAdvPageControl& PageControl() const { return *FPageControl; }
  const TFormulaTab& FormulaTab(TPage page) const { return FTabs[page]; }
  const TColoringTab& ColoringTab(TPage page) const { return FColorings[page == kInsidePage ? 0 : 1]; }
  // The Location tab's inputs: centre (real, imaginary), magnification, and the three corners (real and
  // imaginary each: left top, right top, right bottom).
  QWidget& LocInput(int index) const { return *FLocInputs[index]; }
  enum TLocInput {
    liCenterRe, liCenterIm, liMagn, liAngle, liStretch, liSkew, liLTRe, liLTIm, liRTRe, liRTIm, liRBRe, liRBIm,
    kLocInputCount
  };
  TAdvSpeedButton& LocCopyButton() const { return *FLocCopyButton; }
  TAdvSpeedButton& LocPasteButton() const { return *FLocPasteButton; }
  TAdvSpeedButton& LocResetButton() const { return *FLocResetButton; }
  TAnimationComboBox& FormMethodInput() const { return *FFormMethodInput; }
  TAnimationComboBox& FormPerCheckInput() const { return *FFormPerCheckInput; }
  TAdvLabel& FormPerCheckLabel() const { return *FFormPerCheckLabel; }
  TAnimationComboBox& FormPrecisionInput() const { return *FFormPrecisionInput; }
  TAnimationComboBox& FormMaxIterInput() const { return *FFormMaxIterInput; }
  TAnimationCheckBox& FormAdjustCheck() const { return *FFormAdjustCheck; }
  TAdvPanel& MapListPanel() const { return *FMapListPanel; }
  TAdvSplitter& MapSplitter() const { return *FMapSplitter; }

  // The iteration over the selected layers: the active layer first, then every other selected layer (no group) in
  // document order; on the Mapping tab within each layer the active transformation, then the other selected ones.
  void ResetIteration();
  // Nullptr without an active layer.
  TLayer* CurrentLayer() const;
  bool NextLayer();
  // The current layer's formula object of a tab; nullptr on the Location tab and without one.
  TAbstractFormula* LayerFormula(int page) const;
  // LayerFormula of the visible tab; nullptr without an active layer.
  TAbstractFormula* CurrentFormula() const;
  bool NextFormula();

  // The caption names the document and the selected layers; then the visible tab is refreshed.
  void UpdateCaption();
  void UpdatePage();
  // Ctrl+Alt keys: true when the window takes the key.
  bool FormShortCut(int key, Qt::KeyboardModifiers modifiers);

  // The Location tab's commands (each needs an active layer).
  void LocCopy();
  // Raises the reader's error for a clipboard text that is no location; no layer changes then.
  void LocPaste();
  void LocReset();

  // ---- the formula commands of the visible formula tab; nothing on the Location tab or without an active layer ----
  // The "More..." menu of every formula tab.
  QMenu& TabMenu() const { return *FTabMenu; }
  enum TTabMenuItem { tmReload, tmEdit, tmTopDivider, tmHelp, tmHelpDivider, tmCopy, tmPaste, tmReset, kTabMenuCount };
  QAction& TabMenuItem(TTabMenuItem item) const { return *FTabMenuItems[item]; }
  // The active layer's object of the visible tab.
  TAbstractFormula* FirstFormula() const;
  // Every current formula object takes the entry, one step "Select <entry caption>"; the entry then heads the tab's
  // recent list. A compile error leaves the layers done so far changed, closes the step and propagates.
  void SelectFormula(const std::string& fileName, const std::string& entry);
  // The modal browser for the tab's kind, starting at the active object's entry; SelectFormula when confirmed.
  void BrowseClick();
  // A browser window's drag of entries of the tab's kind (or its generic kind) is taken; its first entry is selected.
  bool BrowseDragOver(const QMimeData* data) const;
  void BrowseDragDrop(const QMimeData* data);
  // The tab's settings as an entry "Clipboard" (the selected transformations on the Mapping tab).
  void CopyClick();
  // The clipboard's entry read by every selected layer, one step "Paste <entry caption>", warnings shown once.
  void PasteClick();
  // Every current formula object rereads its entry, keeping its parameter values, one step "Reload <entry
  // caption>". First each modified editor window of a file the entries read is saved; a failed save stops here and
  // nothing is reloaded.
  void ReloadClick();
  void EditClick();
  // The editor at the active object's first compile error.
  void ErrorClick();
  void HelpClick();
  // Every current formula object back to its parameters' defaults, one step ("Reset Parameters").
  void ResetClick();
  // The preset of Item (its data: the entry index in the kind's preset file) read by the object of the preset's
  // kind in every selected layer, one step named by the item's caption without '&'. A transformation preset adds a
  // new transformation at the active place instead.
  void ApplyPreset(TFileTypeId presetType, const QAction& item);

  // ---- the Mapping tab's transformation list (MappingTab.cpp) ----
  struct TMapControls {
    TEditListBox* List = nullptr;  // MapTransformList
    TAdvSpeedButton* AddButton = nullptr;
    TAdvSpeedButton* RemoveButton = nullptr;
    TAdvLabel* SolidLabel = nullptr;
    TAnimationColorSelector* SolidSelector = nullptr;
    QMenu* Menu = nullptr;     // MapMenu, the list's popup menu
    QMenu* AddMenu = nullptr;  // MapAddMenu, the Add button's menu
    QAction* BrowseItem = nullptr;
    QAction* EnabledItem = nullptr;
    QAction* AddMenuItem = nullptr;
    QAction* AddItem = nullptr;
    QAction* RemoveItem = nullptr;
    QAction* RenameItem = nullptr;
    QAction* MoveUpItem = nullptr;
    QAction* MoveDownItem = nullptr;
    QAction* ReloadItem = nullptr;
    QAction* EditItem = nullptr;
    QAction* CopyItem = nullptr;
    QAction* PasteItem = nullptr;
    QAction* AddButtonAddItem = nullptr;
    QMenu* AddButtonRecentMenu = nullptr;
  };
  const TMapControls& MapControls() const { return FMap; }
  // The rows as of the last refresh: entry Row * MapStride() + L is the transformation of the L-th selected layer.
  const TTransformRefList& MapFormulas() const { return FMapFormulas; }
  int MapStride() const { return FMapStride; }
  // Adds a transformation for the entry to every selected layer in one step, at each mapping's active position.
  void AddTransformation(const std::string& fileName, const std::string& entry);
  // Moves the selected transformations of every selected layer from row FromRow's place to row ToRow's.
  void MoveTransformRows(int fromRow, int toRow);
  void MapAddItemClick();
  void MapRemoveItemClick();
  void MapEnabledItemClick();
  void MapRenameItemClick();
  void MapMoveUpItemClick();
  void MapMoveDownItemClick();

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void CreateLocationTab();
  void CreateMappingTab();
  void CreateMappingList();
  void CreateMappingMenus();
  void ConnectMappingList();
  // Refresh: the rows of the selected layers' transformation lists, then the tab.
  void LoadTransformRows();
  void UpdateMappingPage();
  void MapListPanelResize();
  void MapTransformListClick();
  void LayoutMappingPanel();
  int MapRowCount() const;
  // The index in Transforms, layer L's own list, of its entry in Row.
  int TransformIndexInLayer(const TTransformList& transforms, int row, int layer) const;
  // The active layer's transformation of Row.
  TTransform& RowTransform(int row) const;
  // Every current transformation enabled or disabled as Enabled says, in one step.
  void SetMapEnabled(bool enabled);
  bool IsTransformDrag(const TDragSource& source) const;
  // The transformation presets of one of the Add menus.
  void UpdateMapPresets(QMenu& menu, TFileStamp& age);
  // Drops of rows and of browser entries on the list.
  void MapTransformListAdvancedDrag(const TDragSource& source, int item, bool dropped, bool& accept);
  void MapTransformListButtonClick(int item, bool& handled);
  void CreateFormulaTab();
  void CreateColoringTab(TPage page, const char* prefix, const char* caption);
  // The title row and the parameter panel of a formula tab, around the tab's own controls on Panel.
  void CreateFormulaTabFrame(TPage page, const char* prefix, const char* caption);
  // The "More..." menu, the drop-down menus of the browse buttons and the commands' wiring.
  void CreateCommandMenus();
  void TabMenuPopup();
  void ButtonMenuPopup(TPage page);
  // What the tab's commands are enabled for.
  void UpdateCommandButtons(int page);
  static TClipboardFormat TabClipboardFormat(int page);
  // The browse buttons and titles of the Formula, Inside and Outside tabs take entries dropped from a browser.
  bool IsBrowseDropTarget(const QObject* object) const;
  // NextFormula as on Page.
  bool NextFormulaOf(int page);
  void CreateAdapters();
  void SetHelpContexts();
  void FractalChanged(TObject* sender);
  void ClipboardChanged(TObject* sender);
  void ConfigChanged(TObject* sender);
  void UpdateInputDelay();
  void UpdatePasteItems();
  void CollectUniformFormulas(int page, TFormulaRefList& list);
  void UpdateFormulaTitle(int page);
  void UpdateLocationPage();
  void UpdateFormulaPage();
  void UpdateColoringPage(int page);
  // Places the rows of a coloring tab: below the direct label when Direct.
  void LayoutColoringTab(int page, bool direct);
  void LayoutPanelRows();
  void ReadSettings();
  void StoreSettings();
  int ActivePage() const;

  int FCurrentLayerIndex = -1;
  int FCurrentFormulaIndex = -1;
  bool FLoading = false;
  std::optional<int> FInputDelay;
  TAbstractFormula* FUniformFormula = nullptr;
  TKeySwallower FKeys;

  std::array<TInterfacePtr<IAnimationAdapterGroup>, kPageCount> FGroups;
  TInterfacePtr<IAnimationComplexAdapter> FCenterAdapter;
  TInterfacePtr<IAnimationFloatAdapter> FMagnificationAdapter;
  TInterfacePtr<IAnimationFloatAdapter> FAngleAdapter;
  TInterfacePtr<IAnimationFloatAdapter> FStretchAdapter;
  TInterfacePtr<IAnimationFloatAdapter> FSkewAdapter;
  TInterfacePtr<IAnimationComplexAdapter> FLeftTopAdapter;
  TInterfacePtr<IAnimationComplexAdapter> FRightTopAdapter;
  TInterfacePtr<IAnimationComplexAdapter> FRightBottomAdapter;
  TInterfacePtr<IAnimationOrdinalAdapter> FFormMethodAdapter;
  TInterfacePtr<IAnimationOrdinalAdapter> FFormPrecisionAdapter;
  TInterfacePtr<IAnimationOrdinalAdapter> FFormPerCheckAdapter;
  TInterfacePtr<IAnimationOrdinalAdapter> FFormMaxIterAdapter;
  TInterfacePtr<IAnimationOrdinalAdapter> FFormAdjustAdapter;

  // Children of the form (Qt owns them through their parents).
  TAdvPageControl* FPageControl = nullptr;
  std::array<QWidget*, kLocInputCount> FLocInputs{};
  std::array<TAdvLabel*, kLocInputCount> FLocLabels{};
  TAdvSpeedButton* FLocCopyButton = nullptr;
  TAdvSpeedButton* FLocPasteButton = nullptr;
  TAdvSpeedButton* FLocResetButton = nullptr;
  TAdvPanel* FMapListPanel = nullptr;
  TAdvSplitter* FMapSplitter = nullptr;  // below the list panel, sets its height
  TMapControls FMap;
  TFileStamp FMapAddMenuAge;  // of MapAddMenu's preset items
  TFileStamp FMapMenuAge;     // of MapMenu's
  TTransformRefList FMapFormulas;
  int FMapStride = 1;
  TInterfacePtr<IAnimationColorAdapter> FMapSolidAdapter;
  std::array<TFormulaTab, kPageCount> FTabs{};
  std::array<TColoringTab, 2> FColorings{};
  TAnimationComboBox* FFormMethodInput = nullptr;
  TAnimationComboBox* FFormPerCheckInput = nullptr;
  TAnimationComboBox* FFormPrecisionInput = nullptr;
  TAnimationComboBox* FFormMaxIterInput = nullptr;
  TAnimationCheckBox* FFormAdjustCheck = nullptr;
  std::array<TAdvLabel*, 4> FFormLabels{};  // method, periodicity, precision, iterations
  TAdvLabel* FFormPerCheckLabel = nullptr;
  QMenu* FTabMenu = nullptr;
  std::array<QAction*, kTabMenuCount> FTabMenuItems{};
};

// Registers the Layer Properties tool window class.
void RegisterLayerToolForm();

}  // namespace zt
