// The browser window's commands: menus, tool bar, pop-up menu, the keys it takes before its controls, and its
// Find Entries dialog.
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <filesystem>
#include <utility>

#include "controls/widgets/AdvComboBox.h"
#include "controls/widgets/AdvToolBar.h"
#include "controls/widgets/SmallControls.h"
#include "editor/browser/BrowseForm.h"
#include "editor/browser/BrowseImages.h"
#include "editor/browser/BrowseViews.h"
#include "controls/MessageDialogs.h"
#include "formula/entries/FormulaRatings.h"
#include "shell/desktop/ClipboardManager.h"
#include "shell/MainForm.h"
#include "shell/MenuImages.h"

namespace zt {
namespace {

// Builds one set of shared QActions and hangs the window's menus, tool bar and dialog buttons on
// them, so that each way to a command ends in the same handler. The pop-up menu has its own items,
// which mostly trigger those actions and are shown, hidden and ticked again before each opening.
// Key presses are caught in the event filter and turned into a function to run, ahead of the
// control that has the focus. The actions must exist before the menus and bars that use them are
// built. The choice of a found entry comes back through a callback that moves filter, file, list
// and entry in that order.
constexpr int kFileMenuGroup = 1;
constexpr int kEditMenuGroup = 2;
constexpr int kViewMenuGroup = 3;
constexpr int kFileTypeItemHeight = 17;
constexpr int kFileTypeInputWidth = 150;
constexpr int kToolButtonSize = 24;
// Where the tool bar's labels lie, under its row of controls.
constexpr int kToolBarLabelTop = 44;

// The index is the meaning here: entry i of the captions, menu items and hints goes with
// ImageFileType(i) and BrowseIcon(i). The loops count to a fixed 8, so a new kind needs an entry
// at the same place in all three arrays and a new count in each loop.
constexpr const char* kFileTypeCaptions[] = {"All Files",       "Fractal Files",      "Parameter Files",
                                             "Gradient Files",  "Transformations",    "Fractal Formulas",
                                             "Coloring Algorithms", "Plug-Ins"};
constexpr const char* kFileTypeItems[] = {"&All Files",       "&Fractal Files",  "&Parameter Files",
                                          "&Gradient Files",  "&Transformations", "Fractal F&ormulas",
                                          "&Coloring Algorithms", "&Plug-ins"};
// These hints have no bar, so NewCommand shows them whole as the status tip and makes the tool tip
// from the caption: "Fractal F&ormulas" gives "Fractal Formulas".
constexpr const char* kFileTypeHints[] = {
    "Shows all Zentrovarium files.",           "Shows only fractal files (*.zfr).",
    "Show only parameter files (*.zpr).",      "Shows only gradient files (*.zgr).",
    "Shows only transformations files (*.zxf).", "Shows only fractal formulas (*.zfm).",
    "Shows only coloring algorithms (*.zcl).", "Shows only plug-in libraries (*.zlb)."};
// The New submenu's file kinds after the folder, in its order.
constexpr TFileTypeId kNewKinds[] = {TFileTypeId::fiParameters, TFileTypeId::fiGradient, TFileTypeId::fiTransform,
                                     TFileTypeId::fiFormula,    TFileTypeId::fiColoring, TFileTypeId::fiClass};

// A command with its caption, its "short|long" hint and key.
QAction* NewCommand(QObject* owner, const char* caption, const char* hint, const char* shortCut = nullptr) {
  // The owner is the QObject parent, which deletes the action with itself.
  auto* action = new QAction(QString::fromUtf8(caption), owner);
  const QString text = QString::fromUtf8(hint);
  // The text before the bar becomes the tool tip and the rest the status tip. "Refresh
  // (F5)|Refreshes the contents..." gives the tool tip "Refresh (F5)". Without a bar the index is
  // -1, and the caption without its ampersand serves as tool tip.
  const qsizetype bar = text.indexOf('|');
  action->setToolTip(bar >= 0 ? text.left(bar) : action->text().remove('&'));
  action->setStatusTip(bar >= 0 ? text.mid(bar + 1) : text);
  if (shortCut != nullptr) action->setShortcut(QKeySequence(QString::fromUtf8(shortCut)));
  return action;
}

// Drops the checked flag that triggered carries, so handlers must ask the action for its state.
// The context object ends the connection when it is destroyed, which keeps a handler from running
// on a deleted form.
void OnTriggered(QAction* action, QObject* context, std::function<void()> handler) {
  QObject::connect(action, &QAction::triggered, context, [handler = std::move(handler)] { handler(); });
}

const TFileType* MostGeneric(const TFileType* kind) { return kind != nullptr ? &kind->MostGenericType() : nullptr; }

// Compares by the most generic type, so a more specific kind counts as its general one. A null
// kind matches nothing, which lets callers pass the result of a failed lookup straight in.
bool KindIs(const TFileType* kind, std::initializer_list<TFileTypeId> ids) {
  const TFileType* generic = MostGeneric(kind);
  return generic != nullptr && std::find(ids.begin(), ids.end(), generic->Id()) != ids.end();
}

}  // namespace

void TBrowseForm::CreateActions() {
  TBrowseFormActions& a = FActions;
  a.Cut = NewCommand(this, "Cu&t", "Cut (Ctrl+X)|Removes the selected items and copies them onto the Clipboard.",
                     "Ctrl+X");
  a.Copy = NewCommand(this, "&Copy", "Copy (Ctrl+C)|Copies the selected items onto the Clipboard.", "Ctrl+C");
  a.Paste = NewCommand(this, "P&aste", "Paste (Ctrl+V)|Inserts the items on the Clipboard.", "Ctrl+V");
  a.Delete = NewCommand(this, "&Delete", "Delete (Ctrl+Del)|Deletes the selected items.", "Ctrl+Del");
  a.Rename = NewCommand(this, "&Rename", "Renames the selected item.", "F2");
  a.SelectAll = NewCommand(this, "Select &All", "Selects all items in the list.", "Ctrl+A");
  a.InvertSelection = NewCommand(this, "&Invert Selection", "Inverts the selection of the items in the list.", "Ctrl+I");
  a.Find = NewCommand(this, "&Find Entries...", "Find Entries (Ctrl+F)|Searches for entries by title, identifier or comments.",
                      "Ctrl+F");
  // An action group is exclusive by default: checking one file kind unchecks the other seven.
  auto* filters = new QActionGroup(this);
  for (int i = 0; i < 8; ++i) {
    a.FileTypes[i] = NewCommand(this, kFileTypeItems[i], kFileTypeHints[i]);
    a.FileTypes[i]->setCheckable(true);
    filters->addAction(a.FileTypes[i]);
    // The index is captured by value, since the loop variable is gone when the command runs.
    OnTriggered(a.FileTypes[i], this, [this, i] { SetVisibleFiles(ImageFileType(i)); });
  }
  a.Thumbnails = NewCommand(this, "&Thumbnails", "Thumbnails|Shows the items as thumbnails.");
  a.Details = NewCommand(this, "&Details", "Details|Shows the items in a list with details.");
  auto* views = new QActionGroup(this);
  for (QAction* view : {a.Thumbnails, a.Details}) {
    view->setCheckable(true);
    views->addAction(view);
  }
  a.GroupByRating = NewCommand(this, "&Group By Rating", "Groups the items by their rating.");
  a.GroupByRating->setCheckable(true);
  // setChecked does not emit triggered, so setting the starting state here does not run the
  // handler connected below.
  a.GroupByRating->setChecked(true);
  a.LibraryOnly = NewCommand(this, "Library &Only", "Library Only (Ctrl+L)|Shows only the library folder.", "Ctrl+L");
  a.LibraryOnly->setCheckable(true);
  a.LibraryOnly->setChecked(true);
  a.Refresh = NewCommand(this, "&Refresh", "Refresh (F5)|Refreshes the contents of the browser window.", "F5");
  // Up gets no shortcut of its own. Backspace must stay a text key in the input fields, so
  // ShortCutCommand takes it only while the tree or a list has the focus.
  a.Up = NewCommand(this, "Up", "Up (Backspace)|Goes up one level.");
  a.Up->setIcon(BrowseIcon(biOpenFolder));
  a.Thumbnails->setIcon(BrowseIcon(biAllFiles));
  a.Details->setIcon(BrowseIcon(biFolder));
  a.LibraryOnly->setIcon(BrowseIcon(biLibrary));
  a.Find->setIcon(BrowseIcon(biParameters));
  // Without a main form these four commands simply have no icon.
  if (TMainForm* main = TMainForm::Instance()) {
    const std::pair<QAction*, int> images[] = {
        {a.Cut, kImageCut}, {a.Copy, kImageCopy}, {a.Paste, kImagePaste}, {a.Delete, kImageDelete}};
    for (const auto& [action, image] : images) action->setIcon(main->MenuImages().Icon(image));
  }

  OnTriggered(a.SelectAll, this, [this] { SelectAllItems(false); });
  OnTriggered(a.InvertSelection, this, [this] { SelectAllItems(true); });
  OnTriggered(a.Find, this, [this] {
    ShowFindEntries(FindEntriesPath());
  });
  OnTriggered(a.Thumbnails, this, [this] { SetViewStyle(TBrowseViewStyle::bvThumbnails); });
  OnTriggered(a.Details, this, [this] { SetViewStyle(TBrowseViewStyle::bvReport); });
  // Qt flips a checkable action before it emits triggered, so isChecked already gives the new
  // state. Copying it to the pop-up item emits no triggered there, so the two cannot set each
  // other off in a loop. The pop-up menu must exist by the time this can run.
  OnTriggered(a.GroupByRating, this, [this] {
    FPopup.GroupByRating->setChecked(FActions.GroupByRating->isChecked());
    Refresh();
  });
  OnTriggered(a.LibraryOnly, this, [this] { SetLibraryOnly(FActions.LibraryOnly->isChecked()); });
  OnTriggered(a.Refresh, this, [this] { Refresh(); });
  OnTriggered(a.Up, this, [this] { GoUp(); });
  // The button must have been created before this method is called. A click goes through the
  // action, as does Backspace, which clicks the button.
  connect(FToolUpButton, &QToolButton::clicked, a.Up, &QAction::trigger);
  // The window's keys work in the modal dialogs too, which have no menu bar.
  for (QAction* action : {a.Cut, a.Copy, a.Paste, a.Delete, a.Rename, a.SelectAll, a.InvertSelection, a.Find,
                          a.LibraryOnly, a.Refresh})
    addAction(action);
}

// Fills the menu from the shared actions, so CreateActions has to run first.
void TBrowseForm::BuildOwnMenu(TMenuItem& root) {
  const TBrowseFormActions& a = FActions;
  TMenuItem& file = root.Add("&File", kFileMenuGroup);
  file.Hint = "Contains commands for working with files.";
  TMenuItem& edit = root.Add("&Edit", kEditMenuGroup);
  edit.Hint = "Contains edit commands.";
  // A null entry stands for a separator. The cast is needed because a bare nullptr would not let
  // the list's element type be deduced as QAction*.
  for (QAction* action : {a.Cut, a.Copy, a.Paste, a.Delete, a.Rename, static_cast<QAction*>(nullptr), a.SelectAll,
                          a.InvertSelection, static_cast<QAction*>(nullptr), a.Find})
    if (action == nullptr)
      edit.AddSeparator();
    else
      edit.AddAction(*action);
  TMenuItem& view = root.Add("&View", kViewMenuGroup);
  view.Hint = "Contains commands for changing the view.";
  TMenuItem& types = view.Add("&File Types");
  types.Hint = "Chooses the kinds of files shown.";
  for (QAction* action : a.FileTypes) types.AddAction(*action);
  view.AddAction(*a.Thumbnails);
  view.AddAction(*a.Details);
  view.AddSeparator();
  view.AddAction(*a.GroupByRating);
  view.AddAction(*a.LibraryOnly);
  view.AddSeparator();
  view.AddAction(*a.Refresh);
}

void TBrowseForm::BuildToolBar() {
  // Each group's controls in a row, its label under them; the edit commands' pictures go without their labels.
  int x = 4;
  // Places one group at the running x and moves x on by the wider of controls and label, plus 6.
  // For instance, a 24 wide button over a 70 wide label at x = 4 takes 70, and the next group
  // starts at 80.
  const auto group = [&](const char* caption, std::initializer_list<QWidget*> controls, bool captionShown = true) {
    auto* label = new QLabel(QString::fromUtf8(caption), FToolBar);
    label->adjustSize();
    int width = 0;
    for (QWidget* control : controls) {
      control->move(x + width, 0);
      width += control->width();
    }
    label->setGeometry(x, ScaleDpi(*this, kToolBarLabelTop), std::max(label->width(), width), label->height());
    // A hidden caption still counts in the width below, so its group keeps the room the label
    // would need.
    if (!captionShown) FToolBar->HideCaption(*label);
    x += std::max(label->width(), width) + 6;
  };
  const auto button = [this](QAction* action, QWidget* parent) {
    auto* tool = new QToolButton(parent);
    // The default action gives the button its icon, tips, checked and enabled state and keeps them
    // in step, so no button needs updating by hand.
    tool->setDefaultAction(action);
    tool->setAutoRaise(true);
    tool->resize(ScaleDpi(*this, kToolButtonSize), ScaleDpi(*this, kToolButtonSize));
    return tool;
  };
  const TBrowseFormActions& a = FActions;
  FFileTypeInput = new TAdvComboBox(TComboBoxStyle::csDropDownList, FToolBar);
  // Items are added in index order because the box's current index is later passed to
  // ImageFileType.
  for (int i = 0; i < 8; ++i) FFileTypeInput->addItem(BrowseIcon(i), kFileTypeCaptions[i]);
  FFileTypeInput->SetItemHeight(ScaleDpi(*this, kFileTypeItemHeight));
  FFileTypeInput->resize(ScaleDpi(*this, kFileTypeInputWidth), FFileTypeInput->sizeHint().height());
  FFileTypeInput->setToolTip("File Types (Ctrl+T)");
  FFileTypeInput->setStatusTip("Chooses the kinds of files shown.");
  // After a choice the focus goes to the tree, so that the next keys move through the folders and
  // do not change the filter again.
  FFileTypeInput->OnClick = [this](TAdvComboBox& box) {
    SetVisibleFiles(ImageFileType(box.currentIndex()));
    FTree->setFocus();
  };
  group("Library Only", {button(a.LibraryOnly, FToolBar)});
  group("Find Entries", {button(a.Find, FToolBar)});
  group("View", {button(a.Thumbnails, FToolBar), button(a.Details, FToolBar)});
  group("File Types", {FFileTypeInput});
  group("Copy", {button(a.Copy, FToolBar)}, false);
  group("Paste", {button(a.Paste, FToolBar)}, false);
  group("Cut", {button(a.Cut, FToolBar)}, false);
  group("Delete", {button(a.Delete, FToolBar)}, false);
  FToolBar->resize(x, 44);
  FToolBar->Loaded();
  // The modal dialogs offer four of the commands beside the location instead.
  auto* panel = FToolButtonPanel->layout();
  // These are second buttons on the same actions, so their checked state matches that of the tool
  // bar's buttons.
  for (QAction* action : {a.LibraryOnly, a.Find, a.Thumbnails, a.Details}) panel->addWidget(button(action, FToolButtonPanel));
}

void TBrowseForm::BuildPopupMenu() {
  TBrowsePopupItems& p = FPopup;
  const TBrowseFormActions& a = FActions;
  FPopupMenu = new QMenu(this);
  QMenu& m = *FPopupMenu;
  // Items sharing a main command run it; their keys are only shown (the main commands' keys run them).
  const auto shared = [&](const char* caption, QAction* command) {
    QAction* item = m.addAction(QString::fromUtf8(caption));
    // The same key on two active window shortcuts would be ambiguous to Qt, and neither would run.
    // The widget context on the next line keeps this item out of that contest.
    item->setShortcut(command->shortcut());
    item->setShortcutContext(Qt::WidgetShortcut);
    item->setStatusTip(command->statusTip());
    connect(item, &QAction::triggered, command, &QAction::trigger);
    return item;
  };
  p.Open = m.addAction("&Open");
  m.setDefaultAction(p.Open);
  p.OpenDivider = m.addSeparator();
  p.OpenText = m.addAction("Open &as Text");
  connect(p.OpenText, &QAction::triggered, this, [this] { OpenAsText(FPopupFromTree); });
  QMenu* rating = m.addMenu("Rat&ing");
  // The submenu's own action is kept so that PreparePopup can show or hide the whole submenu
  // through it. The same holds for New, File Types and View.
  p.Rating = rating->menuAction();
  p.Recommended = rating->addAction("&Recommended");
  p.Average = rating->addAction("&Average");
  p.NotRecommended = rating->addAction("&Not Recommended");
  // The three marks are not in an exclusive group, so a click only toggles the one clicked.
  // PreparePopup clears them all and ticks the right one before each opening.
  for (QAction* mark : {p.Recommended, p.Average, p.NotRecommended}) mark->setCheckable(true);
  connect(p.Recommended, &QAction::triggered, this, [this] { SetRating(TFormulaRating::frRecommended); });
  connect(p.Average, &QAction::triggered, this, [this] { SetRating(TFormulaRating::frAverage); });
  connect(p.NotRecommended, &QAction::triggered, this, [this] { SetRating(TFormulaRating::frNotRecommended); });
  p.Render = m.addAction("R&ender to Disk...");
  p.Render->setShortcut(QKeySequence("Ctrl+R"));
  // Ctrl+R is only displayed here; ShortCutCommand triggers this item itself, after noting whether
  // the tree has the focus.
  p.Render->setShortcutContext(Qt::WidgetShortcut);
  connect(p.Render, &QAction::triggered, this, [this] { RenderItems(FPopupFromTree); });
  p.RenderDivider = m.addSeparator();
  p.Cut = shared("Cu&t", a.Cut);
  p.Copy = shared("&Copy", a.Copy);
  p.Paste = shared("&Paste", a.Paste);
  p.EditDivider = m.addSeparator();
  p.Delete = shared("&Delete", a.Delete);
  p.Rename = shared("&Rename", a.Rename);
  p.DeleteDivider = m.addSeparator();
  p.Find = m.addAction("&Find Entries...");
  // The search starts at the tree node remembered when the menu opened. It falls back to the
  // current location if the list had the focus or the node is the computer itself, which is not a
  // path.
  connect(p.Find, &QAction::triggered, this, [this] {
    ShowFindEntries(FPopupTreeNode != nullptr && FPopupTreeNode != FMyComputerNode ? NodePath(FPopupTreeNode)
                                                                                    : FLocation);
  });
  p.FindDivider = m.addSeparator();
  QMenu* creating = m.addMenu("&New");
  p.New = creating->menuAction();
  p.NewFolder = creating->addAction("&Folder");
  const char* const newCaptions[] = {"&Parameter File",    "&Gradient File",          "&Transformation File",
                                     "Fractal &Formula File", "&Coloring Algorithm File", "Plug-In &Library"};
  // The captions must stay in the order of kNewKinds, since PreparePopup decides by index which of
  // these items to show.
  for (int i = 0; i < 6; ++i) p.NewKinds[i] = creating->addAction(newCaptions[i]);
  p.NewDivider = m.addSeparator();
  QMenu* types = m.addMenu("&File Types");
  p.FileTypes = types->menuAction();
  for (int i = 0; i < 8; ++i) {
    QAction* item = types->addAction(i == 7 ? QString("&Plug-Ins") : FActions.FileTypes[i]->text());
    item->setCheckable(true);
    connect(item, &QAction::triggered, FActions.FileTypes[i], &QAction::trigger);
    // A click toggles the item's own tick, so choosing the kind already active would untick it.
    // Copying the main command's state each time the submenu opens puts that right.
    connect(types, &QMenu::aboutToShow, item, [item, i, this] { item->setChecked(FActions.FileTypes[i]->isChecked()); });
  }
  QMenu* view = m.addMenu("&View");
  p.View = view->menuAction();
  p.Thumbnails = view->addAction("&Thumbnails");
  p.Details = view->addAction("&Details");
  for (QAction* item : {p.Thumbnails, p.Details}) item->setCheckable(true);
  connect(p.Thumbnails, &QAction::triggered, a.Thumbnails, &QAction::trigger);
  connect(p.Details, &QAction::triggered, a.Details, &QAction::trigger);
  p.GroupByRating = m.addAction("&Group By Rating");
  p.GroupByRating->setCheckable(true);
  p.GroupByRating->setChecked(true);
  // Both items start checked and each trigger flips both, so they stay in step.
  connect(p.GroupByRating, &QAction::triggered, this, [this] { FActions.GroupByRating->trigger(); });
  p.LibraryOnly = m.addAction("&Library Only");
  p.LibraryOnly->setCheckable(true);
  p.LibraryOnly->setChecked(true);
  connect(p.LibraryOnly, &QAction::triggered, this, [this] { FActions.LibraryOnly->trigger(); });
  p.Refresh = m.addAction("Refres&h");
  connect(p.Refresh, &QAction::triggered, a.Refresh, &QAction::trigger);
}

// ---- the pop-up menu ----

int TBrowseForm::ListRowAt(QPoint globalPoint) const {
  // The cast relies on each page of the stack being an item view.
  auto* view = static_cast<QAbstractItemView*>(FListPages->currentWidget());
  // indexAt expects coordinates of the viewport, not of the view, whose frame and header lie
  // outside it. Below the last row the index is invalid and the result is -1.
  const QModelIndex index = view->indexAt(view->viewport()->mapFromGlobal(globalPoint));
  return index.isValid() ? index.row() : -1;
}

// Sets up the whole menu for the place it is opened at: by node image in the tree, by item type in
// the list. The menu is reused, so whatever an earlier opening may have changed has to be set
// again on both paths.
void TBrowseForm::PreparePopup(bool fromTree, QPoint globalPoint) {
  TBrowsePopupItems& p = FPopup;
  const bool modeless = FModal == TBrowseModalStyle::bmModeless;
  for (QAction* mark : {p.Recommended, p.Average, p.NotRecommended}) mark->setChecked(false);
  // Overlay 0 ticks Recommended, 1 ticks Not Recommended and any other value ticks Average.
  const auto checkOverlay = [&](int overlay) {
    (overlay == 0 ? p.Recommended : overlay == 1 ? p.NotRecommended : p.Average)->setChecked(true);
  };
  bool newVisible = false;
  if (fromTree) {
    const int image = NodeImage(SelectedNode());
    p.Open->setVisible(false);
    p.OpenText->setVisible(modeless && IsEntryFileImage(image));
    p.Rating->setVisible(IsCodeFileImage(image));
    if (p.Rating->isVisible()) checkOverlay(SelectedNode()->data(0, brOverlay).toInt());
    p.Render->setVisible(modeless && (image == biFractal || image == biParameters));
    p.View->setVisible(false);
    p.FileTypes->setVisible(false);
    // In the tree, New appears on folders and drives only; in the list, only on empty space while
    // a folder is shown.
    newVisible = IsFolderImage(image) || IsDriveImage(image);
    p.OpenDivider->setVisible(p.OpenText->isVisible());
  } else {
    const int row = ListRowAt(globalPoint);
    const bool item = row >= 0;
    const TFileType* kind = item ? FListItems->Items(row).ItemType() : nullptr;
    using enum TFileTypeId;
    p.Open->setVisible(item);
    p.OpenText->setVisible(item && modeless && KindIs(kind, {fiParameters, fiGradient, fiTransform, fiFormula, fiColoring, fiClass}));
    p.Rating->setVisible(item && KindIs(kind, {fiTransform, fiFormula, fiColoring, fiClass}));
    // With two or more rows selected no mark is ticked, because one tick could not speak for items
    // rated differently.
    if (p.Rating->isVisible() && SelectedRows().size() < 2) checkOverlay(FListItems->Items(row).OverlayIndex());
    // Rendering depends on the open file, not on the item clicked, so the kind is looked up by the
    // file name's extension, such as ".zfr". With no file name the kind is null and Render stays
    // hidden.
    const TFileType* fileKind =
        FFileName.empty() ? nullptr : FileTypeList().Find(std::filesystem::path(FFileName).extension().string());
    p.Render->setVisible(item && modeless && KindIs(fileKind, {fiFractal, fiParameters}));
    newVisible = !item && FListStyle == TBrowseListStyle::lsFolder;
    p.View->setVisible(true);
    p.FileTypes->setVisible(modeless);
    p.OpenDivider->setVisible(item);
  }
  p.New->setVisible(newVisible);
  // Must come after both branches, as it reads the visibility they set; otherwise the divider
  // could stand with nothing above it.
  p.RenderDivider->setVisible(p.Rating->isVisible() || p.Render->isVisible() || p.OpenText->isVisible());
  p.Render->setEnabled(CanRender());
  p.NewDivider->setVisible(newVisible);
  // A modal dialog offers only a new folder and a new file of its filter's kind.
  for (int i = 0; i < 6; ++i) {
    bool shown = true;
    if (!modeless) {
      // With the gradient filter only index 1 of kNewKinds matches, so the submenu offers the
      // folder and the gradient file. Without a filter only the folder is left.
      const TFileType* filter = MostGeneric(FVisibleFiles);
      shown = filter != nullptr && filter->Id() == kNewKinds[i];
    }
    p.NewKinds[i]->setVisible(shown);
  }
  p.Thumbnails->setChecked(FViewStyle == TBrowseViewStyle::bvThumbnails);
  p.Details->setChecked(FViewStyle == TBrowseViewStyle::bvReport);
  // The node is remembered now because the handlers run later, once the menu has been up. It is
  // null when the tree lacks the focus, which Find takes as a request to use the current location.
  FPopupTreeNode = FTree->hasFocus() ? SelectedNode() : nullptr;
  FPopupFromTree = fromTree;
  // Runs before the items are disabled for empty space, so that the disabling has the last word.
  // That disabling touches only the pop-up's own items; the main commands keep their state.
  UpdateEditCommands(true, FPopupTreeNode);
  // Empty space of the list: nothing to act on.
  if (!fromTree && ListRowAt(globalPoint) < 0)
    for (QAction* action : {p.Cut, p.Copy, p.Delete, p.Rename}) action->setEnabled(false);
}

void TBrowseForm::PopupAt(bool fromTree, QPoint globalPoint) {
  PreparePopup(fromTree, globalPoint);
  // popup returns at once, before anything is chosen, so what the handlers need has to be kept in
  // fields.
  FPopupMenu->popup(globalPoint);
}

// ---- commands ----

bool TBrowseForm::EditingLabel() const {
  return FTree->Editing() || FThumbnailView->Editing() || FReportView->Editing();
}

bool TBrowseForm::IsTreeOrListActive() const {
  // Compares with the views themselves. While a label is edited in place, the focus lies in the
  // editor and the result is false.
  const QWidget* focus = QApplication::focusWidget();
  return focus != nullptr && (focus == FTree || focus == FThumbnailView || focus == FReportView);
}

void TBrowseForm::SelectAllItems(bool invert) {
  auto* view = static_cast<QAbstractItemView*>(FListPages->currentWidget());
  // The focus moves to the list even if it is empty, so edit commands that follow act on the list
  // and not on the tree.
  view->setFocus();
  QItemSelectionModel& selection = *view->selectionModel();
  // An empty list would ask the model for row -1.
  if (FListItems->Count() == 0) return;
  const QItemSelection all(FListModel->index(0, 0), FListModel->index(FListItems->Count() - 1, 0));
  // The range covers column 0 only, and the Rows flag widens it to full rows. With five items and
  // rows 1 and 2 selected, Toggle leaves 0, 3 and 4 selected.
  selection.select(all, (invert ? QItemSelectionModel::Toggle : QItemSelectionModel::Select) |
                            QItemSelectionModel::Rows);
}

void TBrowseForm::GoUp() {
  QTreeWidgetItem* node = SelectedNode();
  // A top node has no parent, so going up from there does nothing.
  if (node != nullptr && node->parent() != nullptr) FTree->setCurrentItem(node->parent());
}

void TBrowseForm::Refresh() {
  // The ratings come first so that the tree and list are rebuilt after the new ones are in. The
  // selected node is asked for after BuildTree, so the list request gets the node of the tree as
  // it now stands.
  FormulaRatings().UpdateRatings();
  BuildTree();
  RequestListUpdate(SelectedNode());
}

// ---- keys ----

std::function<void()> TBrowseForm::ShortCutCommand(const QKeyEvent& key, const QWidget& receiver) {
  // Keys on the numeric pad carry an extra modifier. Without masking it, Enter on the pad would
  // fail the test for no modifiers below.
  const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
  const int code = key.key();
  // The edit commands follow the focus as it is when the key comes.
  const auto click = [this](QAction* action) {
    // Returns the work instead of doing it, because eventFilter also asks at the override, when
    // nothing may run yet. The update comes before the trigger because a disabled action ignores
    // trigger.
    return [this, action] {
      UpdateEditCommands(false, nullptr);
      action->trigger();
    };
  };
  // The match is exact: Ctrl+Shift+C is not taken. Other Ctrl keys, such as Ctrl+A, give an empty
  // function and go on to the control or to the actions' own shortcuts.
  if (modifiers == Qt::ControlModifier) {
    switch (code) {
      case Qt::Key_C:
        return click(FActions.Copy);
      case Qt::Key_F:
        return click(FActions.Find);
      case Qt::Key_L:
        return click(FActions.LibraryOnly);
      case Qt::Key_V:
        return click(FActions.Paste);
      case Qt::Key_X:
        return click(FActions.Cut);
      case Qt::Key_R:
        return [this] {
          // No menu was opened, so the flag the Render handler reads would still be that of the
          // last pop-up.
          FPopupFromTree = TreeFocused();
          FPopup.Render->trigger();
        };
      case Qt::Key_T:
        return [this] {
          FFileTypeInput->setFocus();
          FFileTypeInput->showPopup();
        };
      default:
        return {};
    }
  }
  // While a label is edited, plain keys such as Enter, Escape and Delete belong to its editor.
  if (modifiers != Qt::NoModifier || EditingLabel()) return {};
  QWidget* focus = QApplication::focusWidget();
  switch (code) {
    case Qt::Key_Backspace:
      if (!IsTreeOrListActive()) return {};
      return [this] { FToolUpButton->click(); };
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Enter in the location input is left to that input, including when the key arrives at a
      // child widget such as its edit field.
      if (&receiver == FLocationInput || FLocationInput->isAncestorOf(&receiver)) return {};
      // In the tree, Enter only steps over to the list, except in a save dialog, where it runs
      // Open at once.
      if (focus == FTree && FModal != TBrowseModalStyle::bmSave) return [this] { List().setFocus(); };
      return click(FPopup.Open);
    case Qt::Key_Escape:
      // Only a modal dialog has a result to set.
      if (FModal == TBrowseModalStyle::bmModeless) return {};
      return [this] { SetModalResult(mrCancel); };
    case Qt::Key_Delete:
      // Elsewhere Delete must go on removing characters, so it is taken only in the tree and
      // lists. The command's own shortcut is Ctrl+Del.
      if (!IsTreeOrListActive()) return {};
      return click(FActions.Delete);
    case Qt::Key_F1:
      if (FModal == TBrowseModalStyle::bmModeless) return {};
      return [this] { ShowHelp(); };
    case Qt::Key_F2:
      return click(FActions.Rename);
    case Qt::Key_F5:
      return click(FActions.Refresh);
    default:
      return {};
  }
}

bool TBrowseForm::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // Events can arrive before the scroll box is made, hence the null test. The resize is not
  // consumed and still reaches the viewport.
  if (type == QEvent::Resize && FScrollBox != nullptr && watched == FScrollBox->viewport()) PlacePreviewPanel();
  if ((type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::DragLeave || type == QEvent::Drop) &&
      DragEvent(watched, event))
    return true;
  if ((type == QEvent::ShortcutOverride || type == QEvent::KeyPress) && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == this) {
    auto& key = *static_cast<QKeyEvent*>(event);
    // A key normally passes here twice. Ctrl+C first comes as an override, where a non-empty
    // command is enough to claim it, then as a key press, where the command runs. Keys of other
    // windows, such as the Find Entries dialog, fail the window test above.
    const std::function<void()> command = ShortCutCommand(key, *static_cast<QWidget*>(watched));
    if (command) {
      // Claimed at the override, the key comes back as a key press instead of running a shortcut.
      if (type == QEvent::KeyPress) command();
      key.accept();
      // Returning true keeps the key from the control, which would otherwise act on it as well.
      return true;
    }
  }
  return TDocumentForm::eventFilter(watched, event);
}

// ---- Find Entries ----

std::string TBrowseForm::FindEntriesPath() const {
  // Gives the folder to search in. For the remaining styles the location is taken as a file, so
  // "lib/a.zfm" gives "lib". With no list, or at the computer level, the path is empty.
  switch (FListStyle) {
    case TBrowseListStyle::lsNone:
    case TBrowseListStyle::lsComputer:
      return {};
    case TBrowseListStyle::lsFolder:
      return FLocation;
    default:
      return std::filesystem::path(FLocation).parent_path().string();
  }
}

void TBrowseForm::ShowFindEntries(const std::string& path) {
  // The dialog is made at the first call and used again afterwards, so its callback is set just
  // once.
  if (!FFindEntriesForm) {
    FFindEntriesForm = new TFindEntriesForm(TFindEntriesMode::feBrowser);
    FFindEntriesForm->OnSelect = [this](TFindEntriesForm& form) { FindEntriesSelect(form); };
  }
  // Without a filter the dialog keeps the file type it had. In a modal browser the type is also
  // fixed, so the search cannot leave the kind being asked for.
  if (FVisibleFiles != nullptr) FFindEntriesForm->SetFileType(FVisibleFiles);
  FFindEntriesForm->SetFileTypeFixed(FModal != TBrowseModalStyle::bmModeless);
  FFindEntriesForm->SetInitialPath(path);
  FFindEntriesForm->show();
  // show alone does not bring forward a window that is already open behind others.
  FFindEntriesForm->raise();
  FFindEntriesForm->activateWindow();
}

void TBrowseForm::FindEntriesSelect(TFindEntriesForm& form) {
  // The filter is changed first, so that the found file's kind is among those shown when the file
  // is set. The types are compared by address, which needs one shared object for each kind.
  if (FVisibleFiles != nullptr && &form.FileType().MostGenericType() != FVisibleFiles) SetVisibleFiles(&form.FileType());
  try {
    SetFileName(form.FileName());
  } catch (const EBrowseException& error) {
    // The file went since the search: said, and the list stays.
    AdvMessageDlg(error.what(), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
    return;
  }
  // The list is requested again only if setting the file moved the tree to a node other than the
  // one listed. The entry comes last, after the file and list it belongs to.
  if (SelectedNode() != FListTreeNode) RequestListUpdate(SelectedNode());
  SetEntry(form.Entry());
}

}  // namespace zt
