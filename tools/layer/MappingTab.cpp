// The Mapping tab of the Layer Properties window: the list of the transformations all selected layers share in the
// same order (a row each, see TransformRows.h), with a gutter button per row that enables the transformation or
// traces its compile error, the column of buttons beside it, the list's popup menu and the Add button's menu, and
// the commands on the rows: add, delete, rename, move (also by dragging a row onto another), enable, and drops of
// transformation entries from a browser window. Every command reaches the row's transformation in every selected
// layer as one undo step.

#include <QAction>
#include <QMenu>
#include <QMetaObject>
#include <algorithm>

#include "controls/widgets/AdvPanel.h"
#include "controls/widgets/AdvSpeedButton.h"
#include "controls/animation/AnimationColorSelector.h"
#include "controls/widgets/EditListBox.h"
#include "controls/widgets/SmallControls.h"
#include "controls/UIUtilities.h"
#include "document/InteractiveFractal.h"
#include "document/PreviewThread.h"
#include "engine/Layer.h"
#include "foundation/files/FileTypes.h"
#include "foundation/UpdateBracket.h"
#include "layers/Mapping.h"
#include "layers/Transform.h"
#include "shell/EditorServices.h"
#include "shell/MenuImages.h"
#include "tools/ToolFormSupport.h"
#include "tools/gradient/ColorPicker.h"
#include "tools/adapters/Presets.h"
#include "tools/layer/LayerToolForm.h"

namespace zt {

namespace {

// Design sizes at 96 DPI.
constexpr int kMappingTabMargin = 4;
constexpr int kMappingTabButtonSize = 24;
constexpr int kMappingTabGutter = 25;
constexpr int kItemHeight = 18;
// The tops of the Add, Delete, Reload, Edit and More... buttons in the list panel.
constexpr int kButtonTops[] = {4, 30, 56, 82, 108};
// The panel heights from which Reload and Edit show.
constexpr int kReloadShownFrom = 108;
// Each threshold is the height at which More... still fits below the button it reveals. At 108,
// Reload ends at 80 and More... runs from 82 to 106; at 134, Edit ends at 106 and More... runs
// from 108 to 132.
constexpr int kEditShownFrom = 134;
constexpr int kSolidTop = 28;
constexpr int kSolidHeight = 22;
constexpr int kSolidLabelWidth = 132;

// The drag of rows that started in the Mapping list.
class TTransformDragObject : public TEditListDragObject {
 public:
  using TEditListDragObject::TEditListDragObject;
};

// The hint becomes the action's status text through AddMenuItem; the object name is set here so
// that an action can be found by it.
QAction* NewItem(QMenu& menu, const char* name, const char* caption, const char* hint, const char* shortcut = "") {
  QAction* action = AddMenuItem(menu, caption, hint, shortcut);
  action->setObjectName(name);
  return action;
}

// The vector is a snapshot of the list's order and owns nothing: its pointers refer to the layer's
// own transformations, and later moves or deletions don't show in it.
std::vector<TTransform*> TransformsOf(const TLayer& layer) {
  const TTransformList& list = layer.Mapping().Transforms();
  std::vector<TTransform*> transforms;
  for (int i = 0; i < list.Count(); ++i) transforms.push_back(&list.GetTransform(i));
  return transforms;
}

}  // namespace

// ---- controls ----

void TLayerToolForm::CreateMappingList() {
  const auto s = [this](int value) { return ScaleDpi(*this, value); };
  TFormulaTab& tab = FTabs[kMappingPage];
  FMap.List = new TEditListBox(FMapListPanel);
  FMap.List->setObjectName("MapTransformList");
  FMap.List->SetMultiSelect(true);
  // With one gutter button per row, the button handlers in ConnectMappingList can ignore the
  // button index they are given.
  FMap.List->SetButtonCount(1);
  FMap.List->SetGutter(s(kMappingTabGutter));
  FMap.List->SetItemHeight(s(kItemHeight));
  FMap.List->SetItemSeparators(true);
  FMap.List->SetImages(MainMenuImages());
  const auto button = [this](const char* name, const char* caption, const char* hint) {
    auto* b = new TAdvSpeedButton(FMapListPanel);
    b->setObjectName(name);
    b->SetCaption(caption);
    // The tooltip is the part of the hint before the bar: "Delete (Ctrl+Alt+D)|" gives "Delete
    // (Ctrl+Alt+D)".
    b->setToolTip(QString::fromUtf8(hint).section('|', 0, 0));
    return b;
  };
  FMap.AddButton = button("MapAddButton", "+", "Add...|");
  FMap.RemoveButton = button("MapRemoveButton", "-", "Delete (Ctrl+Alt+D)|");
  // Reload, Edit and More... stand in the list's column instead of the title row.
  for (TAdvSpeedButton* b : {tab.ReloadButton, tab.EditButton, tab.MenuButton}) b->setParent(FMapListPanel);
  FMap.SolidSelector = new TAnimationColorSelector(tab.Panel);
  FMap.SolidSelector->setObjectName("MapSolidSelector");
  // Without an active transformation there is no color to choose, so the click does nothing.
  FMap.SolidSelector->OnSelect = [this](TAnimationColorSelector& selector) {
    if (ActiveLayerValid() && ActiveLayer()->Mapping().ActiveTransform() != nullptr)
      SelectAnimatedColor(selector, Fractal());
  };
  FMap.SolidLabel = new TAdvLabel(tab.Panel);
  FMap.SolidLabel->setObjectName("MapSolidLabel");
  FMap.SolidLabel->setText("&Solid Color:");
  FMap.SolidLabel->setBuddy(FMap.SolidSelector);
  // The panel ends one margin below the color row: 28 + 22 + 4 = 54 pixels at 96 DPI.
  tab.Panel->setFixedHeight(s(kSolidTop + kSolidHeight + kMappingTabMargin));
  FMapListPanel->installEventFilter(this);
  // This has to follow the creation of the list and of the Add and Delete buttons, because it
  // attaches a popup menu, the F2 action, the Add menu and a click handler to them.
  CreateMappingMenus();
  ConnectMappingList();
}

void TLayerToolForm::CreateMappingMenus() {
  FMap.Menu = new QMenu(this);
  FMap.Menu->setObjectName("MapMenu");
  QMenu& menu = *FMap.Menu;
  FMap.BrowseItem = NewItem(menu, "MapBrowseItem", "&Browse...",
                            "Opens the browser to select a different transformation.", "Ctrl+Alt+Return");
  // Double-clicking a row runs the same command, see OnDblClick in ConnectMappingList.
  menu.setDefaultAction(FMap.BrowseItem);
  FMap.EnabledItem = NewItem(menu, "MapEnabledItem", "&Enabled", "Enables or disables the selected transformation.",
                             "Ctrl+Alt+T");
  // Being checkable, the item flips its check mark before triggered is emitted, so the handler
  // receives the new state, not the one shown when the menu opened.
  FMap.EnabledItem->setCheckable(true);
  menu.addSeparator();
  auto* add = new QMenu("&Add", &menu);
  add->setObjectName("MapAddMenuItem");
  FMap.AddMenuItem = menu.addMenu(add);
  FMap.AddMenuItem->setStatusTip("Adds a new transformation.");
  FMap.AddItem = NewItem(*add, "MapAddItem", "&Add Transformation", "Adds a new transformation to the list.",
                         "Ctrl+Alt+A");
  // QMenu collapses adjacent separators by default, so while nothing stands between these two a
  // single line is drawn.
  add->addSeparator();
  add->addSeparator();
  QAction* define = NewItem(*add, "MapDefineItem", "D&efine...",
                            "Opens a dialog box to edit the list of transformation presets.");
  FMap.RemoveItem = NewItem(menu, "MapRemoveItem", "&Delete", "Deletes the selected transformation.", "Ctrl+Alt+D");
  FMap.RenameItem = NewItem(menu, "MapRenameItem", "Re&name", "Renames the selected transformation.", "F2");
  FMap.MoveUpItem = NewItem(menu, "MapMoveUpItem", "Move &Up", "Moves the selected transformation one place up.");
  FMap.MoveDownItem =
      NewItem(menu, "MapMoveDownItem", "Move D&own", "Moves the selected transformation one place down.");
  menu.addSeparator();
  FMap.ReloadItem =
      NewItem(menu, "MapReloadItem", "&Reload", "Reloads the selected transformation.", "Ctrl+Alt+R");
  FMap.EditItem = NewItem(menu, "MapEditItem", "Edi&t", "Opens the selected transformation in the formula editor.",
                          "Ctrl+Alt+E");
  menu.addSeparator();
  FMap.CopyItem =
      NewItem(menu, "MapCopyItem", "&Copy", "Copies the selected transformation to the Clipboard.", "Ctrl+Alt+C");
  FMap.PasteItem = NewItem(menu, "MapPasteItem", "&Paste",
                           "Pastes the transformation on the Clipboard into the list of transformations.",
                           "Ctrl+Alt+V");
  FMap.List->SetPopupMenu(FMap.Menu);
  // F2 renames while the list has the focus.
  FMap.List->addAction(FMap.RenameItem);

  // The Add button has a menu with actions of its own; MapAddButtonAddItem and MapAddItem run the
  // same command, and UpdateMappingPage has to enable both.
  FMap.AddMenu = new QMenu(this);
  FMap.AddMenu->setObjectName("MapAddMenu");
  FMap.AddButtonAddItem = NewItem(*FMap.AddMenu, "MapAddButtonAddItem", "&Add Transformation...",
                                  "Adds a new transformation to the list.", "Ctrl+Alt+A");
  FMap.AddButtonRecentMenu = new QMenu("&Recent", FMap.AddMenu);
  FMap.AddButtonRecentMenu->setObjectName("MapAddButtonRecentItem");
  FMap.AddMenu->addMenu(FMap.AddButtonRecentMenu)
      ->setStatusTip("Provides quick access to recently used transformations.");
  FMap.AddMenu->addSeparator();
  FMap.AddMenu->addSeparator();
  QAction* editPresets = NewItem(*FMap.AddMenu, "MapAddButtonDefineItem", "&Edit Presets...",
                                 "Opens a dialog box to edit the list of transformation presets.");
  FMap.AddButton->SetMenu(FMap.AddMenu);
  // The submenu is refilled each time the menu opens, so transformations used since the last time
  // are included.
  QObject::connect(FMap.AddMenu, &QMenu::aboutToShow, this, [this] {
    // The recent transformations, newest first; a click adds one.
    FMap.AddButtonRecentMenu->clear();
    // Without a registered file history the submenu stays empty and is disabled below.
    if (IFileHistory* history = Registered<IFileHistory>()) {
      history->FillFormulaMenu(
          TFileTypeId::fiTransform, *FMap.AddButtonRecentMenu, {},
          [this](const std::string& fileName, const std::string& entry) { AddTransformation(fileName, entry); });
    }
    FMap.AddButtonRecentMenu->setEnabled(!FMap.AddButtonRecentMenu->isEmpty());
    // Each of the two menus with presets has its own age stamp. With a shared one, refreshing the
    // first menu would make the second look up to date as well.
    UpdateMapPresets(*FMap.AddMenu, FMapAddMenuAge);
  });
  // The presets stand in the Add submenu but are refreshed when the whole popup menu opens.
  // Capturing the submenu's pointer is fine because the popup menu is its parent and lives as long
  // as the connection needs it.
  QObject::connect(FMap.Menu, &QMenu::aboutToShow, this, [this, add] { UpdateMapPresets(*add, FMapMenuAge); });
  for (QAction* item : {define, editPresets})
    QObject::connect(item, &QAction::triggered, this, [] { EditPresets(TFileTypeId::fiTransformPreset); });

  // Drops the checked flag of triggered, which these commands don't take. EnabledItem needs the
  // flag and is therefore connected by itself below.
  const auto on = [this](QAction* item, void (TLayerToolForm::*command)()) {
    QObject::connect(item, &QAction::triggered, this, [this, command] { (this->*command)(); });
  };
  on(FMap.AddItem, &TLayerToolForm::MapAddItemClick);
  on(FMap.AddButtonAddItem, &TLayerToolForm::MapAddItemClick);
  on(FMap.RemoveItem, &TLayerToolForm::MapRemoveItemClick);
  on(FMap.RenameItem, &TLayerToolForm::MapRenameItemClick);
  on(FMap.MoveUpItem, &TLayerToolForm::MapMoveUpItemClick);
  on(FMap.MoveDownItem, &TLayerToolForm::MapMoveDownItemClick);
  on(FMap.BrowseItem, &TLayerToolForm::BrowseClick);
  on(FMap.ReloadItem, &TLayerToolForm::ReloadClick);
  on(FMap.EditItem, &TLayerToolForm::EditClick);
  on(FMap.CopyItem, &TLayerToolForm::CopyClick);
  on(FMap.PasteItem, &TLayerToolForm::PasteClick);
  // The item is checked when a transformation is enabled: a click disables them all, else enables them.
  QObject::connect(FMap.EnabledItem, &QAction::triggered, this, [this](bool checked) { SetMapEnabled(checked); });
  FMap.RemoveButton->OnClick = [this] { MapRemoveItemClick(); };
}

// The list knows items, not transformations; these handlers translate between the two. Row
// questions go through RowTransform, which gives the active layer's transformation, while renaming
// works on the active transformation of the active layer.
void TLayerToolForm::ConnectMappingList() {
  TEditListBox& list = *FMap.List;
  list.OnClick = [this](TEditListBox&) { MapTransformListClick(); };
  list.OnDblClick = [this](TEditListBox&) {
    if (FMap.BrowseItem->isEnabled()) BrowseClick();
  };
  list.OnButtonGet = [this](TEditListBox&, int item, int, int& imageIndex, bool& enabled) {
    // The list can ask for more rows than there are: LoadTransformRows empties the rows while the
    // old items still show, and a repaint at that moment would make RowTransform throw.
    if (item < 0 || item >= MapRowCount()) return;
    const TTransform& transform = RowTransform(item);
    imageIndex = transform.ContainsErrors() ? kImageTraceError : kImageEnabled;
    // A transformation with errors shows its trace button as enabled whatever its own state is, so
    // the image stands out and the error can be clicked.
    enabled = transform.ContainsErrors() || transform.Enabled();
  };
  list.OnButtonSet = [this](TEditListBox&, int item, int, bool enabled) {
    if (item < 0 || item >= MapRowCount()) return;
    TTransform& transform = RowTransform(item);
    // On a row with errors the button stands for the error, so its state must not be written to
    // the transformation.
    if (!transform.ContainsErrors()) transform.SetEnabled(enabled);
  };
  list.OnButtonClick = [this](TEditListBox&, int item, int, TShiftState, bool& handled) {
    MapTransformListButtonClick(item, handled);
  };
  // This and OnButtonEndUpdate bracket the toggles on the active layer's mapping. Both make the
  // same test, so that each BeginUpdate gets its EndUpdate as long as the active layer stays the
  // same.
  list.OnButtonBeginUpdate = [this](TEditListBox&) {
    if (ActiveLayerValid()) ActiveLayer()->Mapping().BeginUpdate();
  };
  list.OnButtonEndUpdate = [this](TEditListBox&) {
    if (ActiveLayerValid()) ActiveLayer()->Mapping().EndUpdate();
  };
  // The editor starts with the caption of the active transformation instead of the item's text.
  // This fits the edited row because MapTransformListClick makes the item index's transformation
  // the active one.
  list.OnEditing = [this](TEditListBox&, QString& text, bool& allowEdit) {
    const TTransform* transform = ActiveLayerValid() ? ActiveLayer()->Mapping().ActiveTransform() : nullptr;
    allowEdit = transform != nullptr;
    if (transform != nullptr) text = QString::fromStdString(transform->Caption());
  };
  list.OnEdited = [this](TEditListBox&, QString& text) {
    TTransform* transform = ActiveLayerValid() ? ActiveLayer()->Mapping().ActiveTransform() : nullptr;
    // An empty text keeps the caption.
    if (transform != nullptr && !text.isEmpty()) transform->SetCaption(text.toStdString());
  };
  list.OnStartDrag = [this](std::unique_ptr<TDragObject>& object) {
    // The press chose the dragged row; the transformations follow before the drag moves them.
    MapTransformListClick();
    // The object's class and its control are what IsTransformDrag recognizes the drag by.
    object = std::make_unique<TTransformDragObject>(FMap.List);
  };
  list.OnAdvancedDrag = [this](TEditListBox&, const TDragSource& source, int item, TEditListPart& part,
                               bool dropped, bool& accept) {
    part = TEditListPart::lpAuto;
    MapTransformListAdvancedDrag(source, item, dropped, accept);
  };
  FMap.RemoveButton->OnDragOver = [this](const TDragSource& source, QPoint, TDragState, bool& accept) {
    accept = IsTransformDrag(source);
  };
  FMap.RemoveButton->OnDragDrop = [this](const TDragSource& source, QPoint) {
    // The rows go once the list's drag has ended.
    if (IsTransformDrag(source))
      QMetaObject::invokeMethod(FMap.RemoveButton, [this] { FMap.RemoveButton->Click(); }, Qt::QueuedConnection);
  };
}

void TLayerToolForm::UpdateMapPresets(QMenu& menu, TFileStamp& age) {
  // A preset adds a new transformation from it to every selected layer.
  UpdatePresetMenu(
      menu, TFileTypeId::fiTransformPreset,
      [this, &menu](int index) {
        // The callback gets a preset's index, while ApplyPreset wants the action that carries it
        // as data. The validity test matters: an action without data would convert to 0 and pass
        // for the first preset.
        for (const QAction* action : menu.actions())
          if (action->data().isValid() && action->data().toInt() == index)
            ApplyPreset(TFileTypeId::fiTransformPreset, *action);
      },
      age);
}

bool TLayerToolForm::IsTransformDrag(const TDragSource& source) const {
  // A null object fails the cast. Comparing the control as well turns away rows dragged from the
  // Mapping list of a different window, whose drag object has the same class.
  const auto* object = dynamic_cast<const TTransformDragObject*>(source.Object);
  return object != nullptr && object->Control() == FMap.List;
}

// ---- layout ----

void TLayerToolForm::MapListPanelResize() {
  const auto s = [this](int value) { return ScaleDpi(*this, value); };
  const int width = FMapListPanel->width();
  const int height = FMapListPanel->height();
  // The left edge of the button column. For a panel 200 wide at 96 DPI it is 200 - 4 - 24 = 172;
  // the list then starts at 4 and is 172 - 8 = 164 wide, which leaves a margin of 4 before the
  // buttons.
  const int column = width - s(kMappingTabMargin) - s(kMappingTabButtonSize);
  FMap.List->setGeometry(s(kMappingTabMargin), s(kMappingTabMargin), std::max(column - s(2 * kMappingTabMargin), 0),
                         std::max(height - s(kMappingTabMargin), 0));
  const TFormulaTab& tab = FTabs[kMappingPage];
  TAdvSpeedButton* buttons[] = {FMap.AddButton, FMap.RemoveButton, tab.ReloadButton, tab.EditButton,
                                tab.MenuButton};
  for (int i = 0; i < 5; ++i) buttons[i]->setGeometry(column, s(kButtonTops[i]), s(kMappingTabButtonSize), s(kMappingTabButtonSize));
  tab.ReloadButton->setVisible(height >= s(kReloadShownFrom));
  tab.EditButton->setVisible(height >= s(kEditShownFrom));
  // More... right below the last button shown; K is negative for low panels.
  const int step = s(kButtonTops[3]) - s(kButtonTops[2]);
  // At 96 DPI the step is 26. A height of 100 gives 18 / 26 = 0 and puts More... at 56, in the
  // place of the hidden Reload; 108 gives 1 and 82; 134 gives 2 and 108. The cap of 2 keeps it
  // there for taller panels. The quotient changes at the same heights at which Reload and Edit
  // appear, so these constants must be changed together.
  const int k = (height - s(kButtonTops[3])) / step;
  tab.MenuButton->move(column, s(kButtonTops[0]) + step * (std::min(k, 2) + 2));
}

void TLayerToolForm::LayoutMappingPanel() {
  const auto s = [this](int value) { return ScaleDpi(*this, value); };
  const int width = FTabs[kMappingPage].Panel->width();
  const int inputLeft = s(kSolidLabelWidth);
  // The label's width is also the left edge of the selector; the maximum keeps the width from
  // going negative in a narrow panel.
  FMap.SolidSelector->setGeometry(inputLeft, s(kSolidTop), std::max(width - inputLeft - s(kMappingTabMargin), 0),
                                  s(kSolidHeight));
  FMap.SolidLabel->setGeometry(s(kMappingTabMargin), s(kSolidTop) + s(3), inputLeft - s(2 * kMappingTabMargin), s(kSolidHeight) - s(2));
}

// ---- refreshing ----

int TLayerToolForm::MapRowCount() const { return static_cast<int>(FMapFormulas.size()) / FMapStride; }

TTransform& TLayerToolForm::RowTransform(int row) const {
  // The first entry of a row belongs to the active layer: with a stride of 3, row 2 starts at
  // entry 6. A row out of range throws from at(), so callers check against MapRowCount first.
  return *FMapFormulas.at(static_cast<std::size_t>(row * FMapStride));
}

void TLayerToolForm::LoadTransformRows() {
  // The rows of the last refresh may name transformations that are gone, and merging deselects transformations,
  // which can repaint the list at once: until the new rows are whole, the list has none.
  FMapFormulas.clear();
  // The stride returns to 1 together with the emptied rows, so MapRowCount divides by a valid
  // number and gives 0 in the meantime.
  FMapStride = 1;
  TTransformRefList formulas;
  int stride = 1;
  // The order of this walk fixes the place of each layer within a row. MapTransformListClick and
  // MoveTransformRows repeat the walk and count along, so they must start and step in the same
  // way.
  ResetIteration();
  if (TLayer* layer = CurrentLayer()) {
    // If the active layer has A, B, C and the second layer B, C, the merge leaves B, B', C, C'
    // with a stride of 2: two rows, and A is deselected because the second layer lacks it.
    LoadFirstTransformList(formulas, stride, TransformsOf(*layer));
    while (NextLayer()) MergeTransformList(formulas, stride, TransformsOf(*CurrentLayer()));
  }
  // Deselecting may refresh the window again on the way; the rows are taken over whole.
  FMapFormulas = std::move(formulas);
  FMapStride = stride;
}

// Works from the rows as LoadTransformRows left them, so those must be current. It also copies the
// state of the Reload and Edit buttons, which must be set beforehand.
void TLayerToolForm::UpdateMappingPage() {
  const bool active = ActiveLayerValid();
  TEditListBox& list = *FMap.List;
  FMap.AddButton->setEnabled(active);
  list.setEnabled(active);
  // Signals are held back while the list is filled, so that changes made here don't pass for the
  // user's own selection.
  const QSignalBlocker blocker(&list);
  if (!active) {
    list.clear();
  } else {
    const int rows = MapRowCount();
    const TTransform* current = ActiveLayer()->Mapping().ActiveTransform();
    int itemIndex = -1;
    // With an unchanged number of rows the items are kept and just the differing captions and
    // selections are written, which spares the list a rebuild on each refresh. A different number
    // rebuilds it.
    if (list.Count() == rows) {
      for (int r = 0; r < rows; ++r) {
        const QString caption = QString::fromStdString(RowTransform(r).Caption());
        if (list.item(r)->text() != caption) list.item(r)->setText(caption);
        if (list.Selected(r) != RowTransform(r).Selected()) list.SetSelected(r, RowTransform(r).Selected());
      }
    } else {
      list.setUpdatesEnabled(false);
      list.clear();
      for (int r = 0; r < rows; ++r) list.addItem(QString::fromStdString(RowTransform(r).Caption()));
      for (int r = 0; r < rows; ++r) list.SetSelected(r, RowTransform(r).Selected());
      list.setUpdatesEnabled(true);
    }
    // The current item is found by the object's address, not by its caption, since two rows may
    // have equal captions. If the active transformation is in no row, the index stays -1 and the
    // list has no current item.
    for (int r = 0; r < rows; ++r)
      if (&RowTransform(r) == current) itemIndex = r;
    // The item index alone: the selection stays the transformations'.
    list.selectionModel()->setCurrentIndex(itemIndex < 0 ? QModelIndex() : list.model()->index(itemIndex, 0),
                                           QItemSelectionModel::NoUpdate);
    // The gutter images depend on errors and the enabled state, which can change without any
    // caption or selection changing; the repaint asks OnButtonGet for them again.
    list.viewport()->update();
  }
  const bool hasRows = active && !FMapFormulas.empty();
  FMap.RemoveButton->setEnabled(hasRows);
  for (QAction* item : {FMap.EnabledItem, FMap.BrowseItem, FMap.RemoveItem, FMap.RenameItem, FMap.MoveUpItem,
                        FMap.MoveDownItem, FMap.CopyItem})
    item->setEnabled(hasRows);
  // The menu items follow the buttons' state, so the conditions for Reload and Edit aren't
  // repeated here.
  FMap.ReloadItem->setEnabled(FTabs[kMappingPage].ReloadButton->isEnabled());
  FMap.EditItem->setEnabled(FTabs[kMappingPage].EditButton->isEnabled());
  FMap.AddItem->setEnabled(active);
  FMap.AddButtonAddItem->setEnabled(active);
  bool anyEnabled = false;
  if (hasRows) {
    ResetIteration();
    do {
      if (auto* transform = dynamic_cast<TTransform*>(LayerFormula(kMappingPage))) {
        // Every transformation met on the walk adds its solid color as a source, so the one
        // selector stands for the colors of them all.
        FMapSolidAdapter->AddSource(TInterfacePtr<IColorValue>(&transform->SolidColor()), 0);
        // One enabled transformation is enough for the check mark. With one enabled and one
        // disabled the item is checked, and the next click disables both.
        anyEnabled = anyEnabled || transform->Enabled();
      }
    } while (NextFormulaOf(kMappingPage));
  }
  FMap.EnabledItem->setChecked(anyEnabled);
  // After a refresh a row may stand for a different transformation, so a caption edit still open
  // must not be applied to it.
  list.CancelEdit();
}

// ---- commands ----

void TLayerToolForm::MapTransformListClick() {
  // While the window is loading, selection changes don't come from the user and must not be
  // written back to the transformations.
  if (FLoading || !ActiveLayerValid()) return;
  const TEditListBox& list = *FMap.List;
  TUpdateBracket bracket(*Fractal());
  // The item index's row becomes active first: a mapping keeps its active transformation selected, and
  // deselecting it while it is still active would select it alone again.
  const int row = list.ItemIndex();
  if (row >= 0 && row < MapRowCount()) {
    ResetIteration();
    // Counts along with the layers: with a stride of 3, row 2 has entries 6, 7 and 8 for the
    // first, second and third layer. The loop stops at the stride, so the index can't run into the
    // next row.
    int layer = 0;
    do CurrentLayer()->Mapping().SetActiveTransform(FMapFormulas[static_cast<std::size_t>(row * FMapStride + layer)]);
    while (++layer < FMapStride && NextLayer());
  }
  // Dividing an entry's index by the stride gives its row: with a stride of 3, entries 3 to 5 are
  // row 1. So each row's selection reaches its transformation in every merged layer.
  for (std::size_t i = 0; i < FMapFormulas.size(); ++i)
    FMapFormulas[i]->SetSelected(list.Selected(static_cast<int>(i) / FMapStride));
}

// A row number is not a list index, because a layer may have transformations that are in no row.
// With A, B, C in one layer and B, C in another, row 0 is B: index 1 in the first layer and 0 in
// the second.
int TLayerToolForm::TransformIndexInLayer(const TTransformList& transforms, int row, int layer) const {
  return transforms.IndexOf(FMapFormulas.at(static_cast<std::size_t>(row * FMapStride + layer)));
}

void TLayerToolForm::MoveTransformRows(int fromRow, int toRow) {
  if (!ActiveLayerValid()) return;
  TUpdateBracket bracket(*Fractal());
  ResetIteration();
  int layer = 0;
  do {
    TTransformList& transforms = CurrentLayer()->Mapping().Transforms();
    // Both indexes are found before the list changes. In the example of A, B, C and B, C, moving
    // row 1 to row 0 moves from 2 to 1 in the first layer and from 1 to 0 in the second.
    transforms.MoveSelected(TransformIndexInLayer(transforms, fromRow, layer),
                            TransformIndexInLayer(transforms, toRow, layer));
  } while (++layer < FMapStride && NextLayer());
}

void TLayerToolForm::MapMoveUpItemClick() {
  if (!ActiveLayerValid()) return;
  // The topmost selected row decides. If it is row 0 already, nothing moves, even when further
  // rows are selected.
  for (int r = 0; r < FMap.List->Count(); ++r) {
    if (!FMap.List->Selected(r)) continue;
    if (r > 0) MoveTransformRows(r, r - 1);
    return;
  }
}

void TLayerToolForm::MapMoveDownItemClick() {
  if (!ActiveLayerValid()) return;
  // The mirror image of moving up: the search runs from the end, and a selected last row blocks
  // the move.
  for (int r = FMap.List->Count() - 1; r >= 0; --r) {
    if (!FMap.List->Selected(r)) continue;
    if (r < FMap.List->Count() - 1) MoveTransformRows(r, r + 1);
    return;
  }
}

void TLayerToolForm::MapRemoveItemClick() {
  if (!ActiveLayerValid()) return;
  TUpdateBracket bracket(*Fractal());
  ResetIteration();
  // Deletes by each layer's own selection, not through FMapFormulas, whose pointers may go stale
  // here. This relies on the merge having deselected whatever is in no row; otherwise
  // transformations the list doesn't show would be deleted too.
  do CurrentLayer()->Mapping().Transforms().DeleteSelected();
  while (NextLayer());
}

// Triggering the item flips its check mark and passes the new state to SetMapEnabled, just as a
// click in the menu does.
void TLayerToolForm::MapEnabledItemClick() { FMap.EnabledItem->trigger(); }

void TLayerToolForm::SetMapEnabled(bool enabled) {
  if (!ActiveLayerValid()) return;
  TUpdateBracket bracket(*Fractal());
  ResetIteration();
  do {
    if (auto* transform = dynamic_cast<TTransform*>(LayerFormula(kMappingPage))) transform->SetEnabled(enabled);
  } while (NextFormulaOf(kMappingPage));
}

// BeginEdit leads to OnEditing, which supplies the caption or refuses the edit, and OnEdited
// stores the result.
void TLayerToolForm::MapRenameItemClick() { FMap.List->BeginEdit(); }

void TLayerToolForm::MapTransformListButtonClick(int item, bool& handled) {
  if (item < 0 || item >= MapRowCount()) return;
  const TTransform& transform = RowTransform(item);
  // Leaving handled as it is lets the list toggle the button, which arrives in OnButtonSet.
  if (!transform.ContainsErrors()) return;
  // The error is traced instead of the button toggling.
  handled = true;
  IEditorWindows* editorWindows = Registered<IEditorWindows>();
  if (editorWindows == nullptr) return;
  // An empty error file name means the transformation's own file is opened.
  const std::string& file = transform.ErrorFileName().empty() ? transform.FileName() : transform.ErrorFileName();
  if (TDocumentForm* editor = editorWindows->OpenInEditor(file))
    editorWindows->SetCodePosition(*editor, transform.ErrorPosition());
}

void TLayerToolForm::MapAddItemClick() {
  IBrowseDialogs* dialogs = Registered<IBrowseDialogs>();
  if (!ActiveLayerValid() || dialogs == nullptr) return;
  // Brings the walk back to its first layer, the active one, which the preview below takes from
  // CurrentLayer.
  ResetIteration();
  // The browser starts at the last transformation file and previews an entry added to the active layer.
  std::string fileName, entry;
  auto preview = std::make_shared<TPreviewContext>(*CurrentLayer(),
                                                   TPreviewContextOptions{TPreviewContextOption::pcInsertTransform});
  if (dialogs->BrowseForRestrictedEntry(TFileTypeId::fiTransform, fileName, entry, {}, false, std::move(preview)))
    AddTransformation(fileName, entry);
}

void TLayerToolForm::AddTransformation(const std::string& fileName, const std::string& entry) {
  if (!ActiveLayerValid()) return;
  // Points to the transformation added last. The loop runs at least once when the active layer is
  // valid, so it is set by the time its caption is read.
  const TTransform* added = nullptr;
  {
    // The inner block ends the update before the history is told, so the history isn't notified in
    // the middle of a change to the document.
    TUpdateBracket bracket(*Fractal());
    ResetIteration();
    do added = &CurrentLayer()->Mapping().AddTransform(fileName, entry);
    while (NextLayer());
  }
  if (IFileHistory* history = Registered<IFileHistory>())
    history->NotifyFormulaOpen(TFileTypeId::fiTransform, fileName, entry, added->Caption(), {});
}

void TLayerToolForm::MapTransformListAdvancedDrag(const TDragSource& source, int item, bool dropped, bool& accept) {
  accept = false;
  if (!ActiveLayerValid()) return;
  // The handler is asked while the mouse moves as well as at the drop: it answers through accept
  // both times but changes the layers only when dropped is set.
  if (IsTransformDrag(source)) {
    const int from = FMap.List->DragItem();
    // Dropping a row onto itself or outside the rows is refused, so MoveTransformRows gets two
    // different rows; the target is checked against the rows.
    accept = item >= 0 && item < MapRowCount() && from >= 0 && item != from;
    if (accept && dropped) MoveTransformRows(from, item);
    return;
  }
  const auto* browse = dynamic_cast<const IBrowseDragData*>(source.Object);
  // The tests run from left to right, so the drag type is read only after it is known to exist. A
  // drag without entries is refused.
  accept = browse != nullptr && browse->DragEntries() && browse->DragType() != nullptr &&
           browse->DragType()->Id() == TFileTypeId::fiTransform && !browse->Items().empty();
  if (!accept || !dropped) return;
  const std::vector<std::string>& entries = browse->Items();
  // Each is inserted at the active position: from the last to the first, they end in the drag's order.
  TUpdateBracket bracket(*Fractal(), entries.size() > 1 ? "Add Transformations" : "Add Transformation");
  ResetIteration();
  do {
    TMapping& mapping = CurrentLayer()->Mapping();
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
      mapping.AddTransform(browse->Container(), *entry);
  } while (NextLayer());
}

}  // namespace zt
