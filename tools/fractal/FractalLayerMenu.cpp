// The layer menus of the Fractal Properties window: the list's popup menu and the Add button's menu, the buttons
// below the list, and enabling and checking their items for the document.

#include <QAction>
#include <QMenu>

#include "controls/widgets/AdvSpeedButton.h"
#include "controls/widgets/EditListBox.h"
#include "document/InteractiveFractal.h"
#include "engine/Layer.h"
#include "engine/LayerLists.h"
#include "layers/CollectionParReader.h"
#include "shell/desktop/ClipboardManager.h"
#include "tools/fractal/FractalToolForm.h"
#include "tools/adapters/Presets.h"
#include "tools/fractal/LayerCommands.h"
#include "tools/ToolFormSupport.h"

namespace zt {

// Builds the layer menus once, binds their items and the buttons to commands, and later adjusts
// them to the selection. Most commands are plain functions on a fractal and pass through
// RunLayerCommand, which looks up the current document when the user acts and does nothing without
// one. CreateLayerMenus must run before UpdateLayerCommands, which uses the actions it stores.
// Preset items are separate: they are refreshed when a menu opens, and a chosen one goes through
// AddLayerPreset to a reader that supplies the layers.
void TFractalToolForm::RunLayerCommand(void (*command)(TCustomFractal&)) {
  if (TInteractiveFractal* fractal = Fractal()) command(*fractal);
}

// The callback keeps a reference to the menu, so the menu must live as long as its preset items.
// It hands the menu on because AddLayerPreset looks up the caption there.
void TFractalToolForm::UpdateLayerPresets(QMenu& menu, TFileStamp& age) {
  UpdatePresetMenu(menu, TFileTypeId::fiLayerPreset, [this, &menu](int index) { AddLayerPreset(menu, index); }, age);
}

// Adds the layers of the chosen preset to the current fractal, using the menu item's caption,
// without its accelerator mark, as the name passed along.
void TFractalToolForm::AddLayerPreset(const QMenu& menu, int index) {
  TInteractiveFractal* fractal = Fractal();
  if (fractal == nullptr) return;
  QString caption;
  // The isValid test matters for index 0: an action without data, such as a separator, converts to
  // 0 and would otherwise pass for the first preset. If nothing matches, the caption stays empty.
  for (const QAction* action : menu.actions())
    if (action->data().isValid() && action->data().toInt() == index) caption = action->text();
  const std::unique_ptr<TInteractiveParReaderBase> reader = OpenPresetReader(TFileTypeId::fiLayerPreset, index);
  AddLayersFrom(*fractal, *reader, WithoutAccelerator(caption));
}

// Needs the two menu objects, the list and the buttons to exist already. Actions whose state
// changes with the selection are kept in fields for UpdateLayerCommands.
void TFractalToolForm::CreateLayerMenus() {
  QMenu& menu = *FLayerMenu;
  // Binds an action to a command and returns the action, so that it can be created, connected and
  // stored in one expression. The command is a plain function pointer; a lambda fits if it
  // captures nothing.
  const auto connect = [this](QAction* action, void (*command)(TCustomFractal&)) {
    QObject::connect(action, &QAction::triggered, this, [this, command] { RunLayerCommand(command); });
    return action;
  };
  FLayerVisibleItem = connect(AddMenuItem(menu, "&Visible", "Shows or hides the selected layer.", "Shift+Alt+F"),
                              ToggleActiveVisible);
  FLayerEditableItem = connect(
      AddMenuItem(menu, "&Editable", "Makes the selected layer editable or not editable.", "Shift+Alt+E"),
      ToggleActiveEditable);
  FLayerTransparentItem = connect(AddMenuItem(menu, "&Transparent",
                                              "Turns layer transparency on or off. This does not affect the merge "
                                              "mode or opacity settings.",
                                              "Shift+Alt+T"),
                                  ToggleActiveTransparent);
  // Qt flips the mark of a checkable action when it is triggered; the true state comes from the
  // layer through UpdateLayerCommands.
  for (QAction* action : {FLayerVisibleItem, FLayerEditableItem, FLayerTransparentItem}) action->setCheckable(true);
  menu.addSeparator();
  QMenu* add = menu.addMenu("&Add");
  // A submenu is enabled and described through its menu action, so that is what the field holds.
  FLayerAddItem = add->menuAction();
  FLayerAddItem->setStatusTip("Adds a new layer.");
  FLayerDuplicateItem = connect(AddMenuItem(*add, "&Duplicate",
                                            "Makes a copy of the selected layer or group and inserts it into the "
                                            "layers list.",
                                            "Shift+Alt+A"),
                                DuplicateActiveItem);
  FLayerDuplicateMaskItem = connect(
      AddMenuItem(*add, "Duplicate as &Mask", "Makes a copy of the selected layer and turns it into a mask."),
      DuplicateActiveLayerAsMask);
  add->addSeparator();
  connect(AddMenuItem(*add, "New Group", "Inserts a new group into the layers list.", "Shift+Alt+G"), AddGroup);
  // Qt shows neighbouring separators as one by default, so this pair looks like a single line
  // while nothing stands between them.
  add->addSeparator();
  add->addSeparator();
  FLayerDefineItem = AddMenuItem(*add, "D&efine...", "Opens a dialog box to edit the list of layer presets.");
  QObject::connect(FLayerDefineItem, &QAction::triggered, this, [] { EditPresets(TFileTypeId::fiLayerPreset); });
  // DeleteSelected is a member function and does not fit the command pointer, hence the small
  // lambda around it.
  FLayerRemoveItem =
      connect(AddMenuItem(menu, "&Delete", "Deletes the selected layer.", "Shift+Alt+D"),
              [](TCustomFractal& fractal) { fractal.DeleteSelected(); });
  // Renaming starts the list's in-place editor and so does not go through RunLayerCommand; the
  // document is checked here instead.
  FLayerRenameItem = AddMenuItem(menu, "&Rename", "Renames the selected layer.", "F2");
  QObject::connect(FLayerRenameItem, &QAction::triggered, this, [this] {
    if (Fractal() != nullptr) FLayerList->BeginEdit();
  });
  FLayerMoveUpItem = AddMenuItem(menu, "Move &Up", "Moves the selected layer one place up.", "Shift+Alt+Up");
  FLayerMoveDownItem = AddMenuItem(menu, "Move D&own", "Moves the selected layer one place down.", "Shift+Alt+Down");
  // The argument is the number of places to move in the list, negative towards the top.
  QObject::connect(FLayerMoveUpItem, &QAction::triggered, this, [this] { MoveSelectionBy(-1); });
  QObject::connect(FLayerMoveDownItem, &QAction::triggered, this, [this] { MoveSelectionBy(1); });
  menu.addSeparator();
  FLayerCopyItem = connect(AddMenuItem(menu, "&Copy", "Copies the selected layer to the Clipboard.", "Shift+Alt+C"),
                           CopySelectedLayers);
  FLayerPasteItem = connect(
      AddMenuItem(menu, "&Paste", "Pastes the layer on the Clipboard into the layers list.", "Shift+Alt+V"),
      PasteLayers);
  menu.addSeparator();
  FLayerMaskItem = connect(AddMenuItem(menu, "Use as &Mask",
                                       "Turns the selected layer into a mask for the layer above it, or turns it "
                                       "into a normal layer again.",
                                       "Shift+Alt+K"),
                           ToggleActiveMask);
  FLayerMaskOnlyItem = connect(AddMenuItem(menu, "Show Mask O&nly",
                                           "Shows the transparency of the layer in grayscale, making it easier to "
                                           "edit the mask.",
                                           "Shift+Alt+O"),
                               ToggleActiveMaskOnly);
  for (QAction* action : {FLayerMaskItem, FLayerMaskOnlyItem}) action->setCheckable(true);
  // F2 renames while the list has the focus.
  FLayerList->addAction(FLayerRenameItem);
  FLayerList->SetPopupMenu(FLayerMenu.get());

  // An action per entry is created again for the button's menu. Those actions are not stored in
  // fields; UpdateLayerCommands reaches them by walking the menu.
  QMenu& buttonMenu = *FLayerAddMenu;
  connect(AddMenuItem(buttonMenu, "&Duplicate", "Makes a copy of the selected layer and inserts it into the layers list.",
                      "Shift+Alt+A"),
          DuplicateActiveItem);
  connect(AddMenuItem(buttonMenu, "Duplicate as &Mask", "Makes a copy of the selected layer and turns it into a mask."),
          DuplicateActiveLayerAsMask);
  buttonMenu.addSeparator();
  connect(AddMenuItem(buttonMenu, "New Group", "Inserts a new group into the layers list.", "Shift+Alt+G"), AddGroup);
  buttonMenu.addSeparator();
  buttonMenu.addSeparator();
  QAction* buttonDefineItem =
      AddMenuItem(buttonMenu, "&Edit Presets...", "Opens a dialog box to edit the list of layer presets.");
  // Forwards to the other menu's item so that the dialog is opened in one place. Triggering a
  // disabled action has no effect, so the state of FLayerDefineItem governs both.
  QObject::connect(buttonDefineItem, &QAction::triggered, FLayerDefineItem, &QAction::trigger);
  // The preset items are brought up to date as their menu opens.
  QObject::connect(FLayerMenu.get(), &QMenu::aboutToShow, this, [this, add] { UpdateLayerPresets(*add, FLayerMenuAge); });
  // Each menu has its own stamp: with a shared one, refreshing the first menu could make the
  // second look up to date.
  QObject::connect(FLayerAddMenu.get(), &QMenu::aboutToShow, this,
                   [this] { UpdateLayerPresets(*FLayerAddMenu, FLayerAddMenuAge); });
  FLayerAddButton->SetMenu(FLayerAddMenu.get());
  // A click on the button duplicates at once; the other ways to add are in its menu.
  FLayerAddButton->OnClick = [this] { RunLayerCommand(DuplicateActiveItem); };
  // Goes through the action, so the button and the menu item share one handler and one enabled
  // state.
  FLayerRemoveButton->OnClick = [this] { FLayerRemoveItem->trigger(); };
  FLayerMaskButton->OnClick = [this] { RunLayerCommand(ToggleActiveMask); };
  FLayerMaskOnlyButton->OnClick = [this] { RunLayerCommand(ToggleActiveMaskOnly); };
  FLayerNewGroupButton->OnClick = [this] { RunLayerCommand(AddGroup); };
}

// Sets enabled and checked states from the document and its active item. With null each condition
// below is false, so the items handled here end up disabled and unchecked.
void TFractalToolForm::UpdateLayerCommands(TInteractiveFractal* fractal) {
  const bool document = fractal != nullptr;
  for (QAction* action : {FLayerAddItem, FLayerCopyItem, FLayerEditableItem, FLayerTransparentItem})
    action->setEnabled(document);
  FLayerAddButton->setEnabled(document);
  FLayerNewGroupButton->setEnabled(document);
  // Switches both Add menus as a whole, including presets added so far. This has to come before
  // the line that sets FLayerDuplicateMaskItem, which is in one of these menus and needs a
  // stricter condition.
  for (const QMenu* menu : {FLayerAddMenu.get(), FLayerAddItem->menu()})
    for (QAction* action : menu->actions()) action->setEnabled(document);
  TLayerItem* active = document ? fractal->ActiveItem() : nullptr;
  // The active item and the active layer are asked for separately, since an item can be active
  // without being a layer. Renaming needs an item, while masking and duplicating as a mask need a
  // layer.
  TLayer* layer = document ? fractal->ActiveLayer() : nullptr;
  // True for any mask state other than normal, so a layer in lmMaskOnly counts as a mask as well
  // and shows both mask items checked and both buttons down.
  const bool mask = active != nullptr && active->Mask() != TLayerMask::lmNormal;
  const bool maskOnly = active != nullptr && active->Mask() == TLayerMask::lmMaskOnly;
  const bool canDelete = document && fractal->CanDeleteSelected();
  FLayerRemoveItem->setEnabled(canDelete);
  FLayerRemoveButton->setEnabled(canDelete);
  FLayerPasteItem->setEnabled(document && ClipboardManager().Format() == TClipboardFormat::cfLayer);
  // A mask applies to the layer above it, so the first entry of a list cannot become one. The null
  // test comes first because Parent is called on the layer.
  const bool canMask = layer != nullptr && &layer->Parent()->GetItem(0) != layer;
  FLayerMaskItem->setEnabled(canMask);
  FLayerMaskButton->setEnabled(canMask);
  FLayerMaskOnlyItem->setEnabled(mask);
  FLayerMaskOnlyButton->setEnabled(mask);
  // Visibility cannot be switched for a mask; the item is also shown unchecked then, even if the
  // layer's own Visible flag is set.
  FLayerVisibleItem->setEnabled(document && !mask);
  FLayerDuplicateMaskItem->setEnabled(layer != nullptr);
  FLayerRenameItem->setEnabled(active != nullptr);
  FLayerVisibleItem->setChecked(active != nullptr && active->Visible() && !mask);
  FLayerEditableItem->setChecked(active != nullptr && active->Editable());
  FLayerTransparentItem->setChecked(active != nullptr && active->Transparent());
  FLayerMaskItem->setChecked(mask);
  FLayerMaskButton->SetDown(mask);
  FLayerMaskOnlyItem->setChecked(maskOnly);
  FLayerMaskOnlyButton->SetDown(maskOnly);
}

}  // namespace zt
