// TGradientToolForm: the commands of the popup menu (opened by a right click in the window or by the More button),
// picking the selected nodes' colour in the Select Color dialog or with the eyedropper, opening and saving
// gradients as entries of gradient files, MAP palettes, drops from a browser window, and the clipboard.

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <filesystem>
#include <optional>

#include "controls/widgets/AdvSpeedButton.h"
#include "controls/widgets/ColorBoxes.h"
#include "controls/settings/UIConfigManager.h"
#include "document/InteractiveFractal.h"
#include "engine/Layer.h"
#include "foundation/AnsiCodePage.h"
#include "formula/entries/EntryNames.h"
#include "formula/entries/EntryWriter.h"
#include "formula/entries/FileManager.h"
#include "formula/parameters/ParReader.h"
#include "formula/parameters/ParWriter.h"
#include "foundation/files/FileTypes.h"
#include "foundation/desktop/MainThreadServices.h"
#include "foundation/files/Paths.h"
#include "foundation/ScopeExit.h"
#include "foundation/streams/Stream.h"
#include "foundation/UpdateBracket.h"
#include "platform/AsciiCase.h"
#include "shell/desktop/ClipboardManager.h"
#include "shell/EditorServices.h"
#include "shell/ExceptionReport.h"
#include "tools/gradient/ColorForm.h"
#include "tools/gradient/GradientAdjustForm.h"
#include "tools/gradient/GradientRandomizeForm.h"
#include "tools/gradient/GradientToolForm.h"

namespace zt {

namespace {

using TItem = TGradientMenuItem;

// One row of the menu table. CreateMenu makes one action from each row and stores it in FMenuItems
// under the value of Item, so an Item may appear only once in the table.
struct TMenuItemInfo {
  TItem Item;
  const char* Caption;
  // May be empty. Select Color has two keys because Qt tells Return apart from Enter on the
  // keypad.
  QList<QKeySequence> ShortCuts;
  // Becomes the action's status tip, not a tooltip.
  const char* Hint;
  bool Checkable;
  // A divider follows the item.
  bool Divider;
};

// The menu, in order; captions, keys and hints as the user sees them.
const std::vector<TMenuItemInfo>& MenuItems() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::vector<TMenuItemInfo> items = {
      {TItem::miInsert, "&Insert", {QKeySequence(Qt::Key_Insert)}, "Inserts a new control point.", true, false},
      {TItem::miDelete, "&Delete", {QKeySequence(Qt::CTRL | Qt::Key_Delete)}, "Deletes the selected control points.",
       false, true},
      {TItem::miSelectColor, "&Select Color...", {QKeySequence(Qt::CTRL | Qt::Key_Return),
                                                  QKeySequence(Qt::CTRL | Qt::Key_Enter)},
       "Selects the color of the selected control points.", false, false},
      {TItem::miRandomizeColor, "R&andomize Color", {}, "Randomizes the color of the selected control points.", false,
       false},
      {TItem::miEyedropper, "&Eyedropper", {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E)},
       "Selects the color for the selected control points from any open fractal window or gradient editor.", true,
       true},
      {TItem::miOpen, "&Open...", {QKeySequence(Qt::CTRL | Qt::Key_O)},
       "Opens an existing gradient in this editor, replacing the current gradient.", false, false},
      {TItem::miSave, "&Save As...", {QKeySequence(Qt::CTRL | Qt::Key_S)},
       "Saves this gradient to disk so it can be reused.", false, true},
      {TItem::miCopy, "&Copy", {QKeySequence(Qt::CTRL | Qt::Key_C)}, "Copies the gradient to the Clipboard.", false,
       false},
      {TItem::miCopyColor, "Copy C&olor", {}, "Copies the color part of the gradient to the Clipboard.", false, false},
      {TItem::miCopyOpacity, "Copy Opaci&ty", {}, "Copies the opacity part of the gradient to the Clipboard.", false,
       false},
      {TItem::miPaste, "&Paste", {QKeySequence(Qt::CTRL | Qt::Key_V)},
       "Pastes the contents of the Clipboard into the gradient.", false, true},
      {TItem::miSelectAll, "Select &All", {QKeySequence(Qt::CTRL | Qt::Key_A)}, "Selects all control points.", false,
       false},
      {TItem::miInvertSelection, "In&vert Selection", {},
       "Reverses which control points are selected and which are not.", false, true},
      {TItem::miLink, "&Link Color and Opacity", {QKeySequence(Qt::CTRL | Qt::Key_L)},
       "Links or unlinks the color and opacity bars.", true, true},
      {TItem::miSmoothCurves, "S&mooth Curves", {}, "Toggles between smooth curves and linear curves.", true, true},
      {TItem::miRandomize, "&Randomize", {QKeySequence(Qt::CTRL | Qt::Key_1)}, "Fills the gradient with random colors.",
       false, false},
      {TItem::miRandomizeBright, "Randomize &Bright", {QKeySequence(Qt::CTRL | Qt::Key_2)},
       "Fills the gradient with bright random colors.", false, false},
      {TItem::miRandomizeMisty, "Randomize &Misty", {QKeySequence(Qt::CTRL | Qt::Key_3)},
       "Fills the gradient with misty random colors.", false, false},
      {TItem::miRandomizeCustom, "Randomize C&ustom...", {QKeySequence(Qt::CTRL | Qt::Key_4)},
       "Shows a dialog with various options to randomize the gradient.", false, true},
      {TItem::miAdjustColors, "&Adjust Colors...", {QKeySequence(Qt::CTRL | Qt::Key_J)},
       "Adjusts the color balance and brightness of the gradient.", false, false},
      {TItem::miReverse, "Re&verse", {}, "Reverses the position of the control points in the gradient.", false, false},
      {TItem::miInvert, "Inv&ert", {}, "Inverts the colors in the gradient.", false, false},
  };
  return items;
}

constexpr TColor kGradientToolFormCommandsBlack = 0x000000;

// A collection's write bracket (and with it the file's lock) over several writes.
class TWriteLock {
 public:
  // The bracket opened here is closed by the destructor, so an early return or an exception
  // between the writes still ends it. The collection is held by reference and must outlive the
  // lock.
  explicit TWriteLock(TEntryCollection& collection) : FCollection(collection) { FCollection.BeginWrite(); }
  ~TWriteLock() { FCollection.EndWrite(); }
  TWriteLock(const TWriteLock&) = delete;
  TWriteLock& operator=(const TWriteLock&) = delete;

 private:
  TEntryCollection& FCollection;
};
// With the dot, because std::filesystem's extension() returns it that way.
constexpr std::string_view kMapExtension = ".map";

// The selected colour and the selected opacity each come as one number for the whole selection, or
// as one of these two markers. A marker must be caught before the number is cast to a colour or
// shown.
bool GradientToolFormCommandsIsSentinel(std::int32_t value) { return value == kNoNodeSelected || value == kSelectedNodesDiffer; }

// Only the last extension counts and ASCII case is ignored: "fire.MAP" matches, "fire.map.txt"
// does not.
bool IsMapFileName(const std::string& fileName) {
  return SameTextAscii(std::filesystem::path(fileName).extension().string(), kMapExtension);
}

// The gradient's colour group's SelectedColor, black when none or several different colours are selected.
TColor SelectedColorOrBlack(const TGradient& gradient) {
  const std::int32_t color = gradient.Color().SelectedColor();
  return GradientToolFormCommandsIsSentinel(color) ? kGradientToolFormCommandsBlack : static_cast<TColor>(color);
}

// Routes the curves' drag events to the window.
class TCurveDropFilter : public QObject {
 public:
  // The parent owns the filter; CreateMenu passes the curve itself, so the filter goes away with
  // the widget it watches.
  TCurveDropFilter(TGradientToolForm& form, QObject* parent) : QObject(parent), FForm(form) {}

 protected:
  // Returning true keeps the event from the curve, so the curve never handles a drag itself; every
  // other event passes through untouched.
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::DragEnter:
      // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both. The answer is worked
      // out again on each move.
      case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (FForm.GradientDragOver(drag->mimeData()))
          drag->acceptProposedAction();
        else
          drag->ignore();
        return true;
      }
      case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        // The type is tested again here because GradientDragDrop itself checks only that there are
        // items, not that they are gradients.
        if (!FForm.GradientDragOver(drop->mimeData())) {
          drop->ignore();
          return true;
        }
        drop->acceptProposedAction();
        FForm.GradientDragDrop(drop->mimeData());
        return true;
      }
      default:
        return false;
    }
  }

 private:
  TGradientToolForm& FForm;
};

// A click on the selected box is Select Color.
class TBoxClickFilter : public QObject {
 public:
  TBoxClickFilter(QAction& action, QObject* parent) : QObject(parent), FAction(action) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Only a left release inside the box counts, so pressing on the box and dragging off it before
    // letting go does nothing. Both the position and rect() are in the box's own coordinates.
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
        static_cast<QWidget*>(watched)->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
      // Going through the action, not straight to the form, gives the click the exception handling
      // that CreateMenu puts around each command.
      FAction.trigger();
      return true;
    }
    return false;
  }

 private:
  QAction& FAction;
};

// Saves Body as the entry titled Title (ASCII case ignored): in place of the first entry of that title, the others
// of it removed, then moved to the end of the file; a new title is appended under a unique identifier. Every step is
// one safe replacement of the file under its lock (or an append that leaves no fragment), so no failure loses the
// old gradient or the new one.
void SaveEntryOfTitle(TEntryCollection& file, TStream& body, const std::string& identifier, const std::string& title) {
  // The lock spans the reload, the search and all the writes, so no other writer can change the
  // file between finding an entry and replacing it.
  const TWriteLock lock(file);
  // Read after the lock is taken, so the search sees the entries now in the file and not those of
  // an earlier load.
  file.Reload(0);
  const std::int32_t first = file.FindEntryByTitle(title);
  if (first < 0) {
    // The identifier handed in may already belong to an entry with a different title, and that
    // entry must not be overwritten.
    file.SaveEntry(body, file.UniqueIdentifier(identifier), "", TEntrySaveCompression::ecUncompressed,
                   TEntryKind::ekEntry);
    return;
  }
  // Copied by value: the writes below can shift indexes and replace entries, while the identifier
  // still finds the right one.
  const std::string kept = file.GetEntryData(first).Identifier();
  file.SaveEntryReplacing(body, kept, "", TEntrySaveCompression::ecUncompressed, TEntryKind::ekEntry);
  // Runs backwards because a deletion moves the later entries down. With duplicates at 1 and 3,
  // deleting 3 first leaves 1 where it was. The new body is already in the file by now, so
  // removing the others cannot lose it.
  for (std::int32_t i = file.Count() - 1; i >= 0; --i) {
    TEntryData& entry = file.GetEntryData(i);
    if (SameTextAscii(entry.Title(), title) && !SameTextAscii(entry.Identifier(), kept)) file.DeleteEntry(i);
  }
  // Looked up again, since the deletions may have moved the entry.
  const std::int32_t saved = file.FindEntry(kept);
  // The title is the one the entry already has; the call is made for the move to the end. An entry
  // already there is left alone: with 5 entries and saved at 4, 4 + 1 < 5 is false.
  if (saved >= 0 && saved + 1 < file.Count()) file.RenameEntry(saved, title);
}

}  // namespace

// ---- the menu ----

void TGradientToolForm::CreateMenu() {
  // Has to run once, after the popup menu, the delete button, the selected box and the curves
  // exist; a second run would add every action and filter again.
  FPopupMenu->setToolTipsVisible(false);
  for (const TMenuItemInfo& info : MenuItems()) {
    QAction* action = FPopupMenu->addAction(QString::fromUtf8(info.Caption));
    action->setShortcuts(info.ShortCuts);
    // The keys work anywhere in the window; an edit with the focus keeps its own (Ctrl+C, Ctrl+V, Ctrl+A).
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    action->setStatusTip(QString::fromUtf8(info.Hint));
    action->setCheckable(info.Checkable);
    // The action goes to the window as well as to the menu, because Qt measures the shortcut's
    // context from the widgets that hold the action. In the menu alone, the keys would not work
    // across the window.
    addAction(action);
    // The handlers below look their actions up by item, so this loop has to finish before they are
    // connected.
    FMenuItems[static_cast<std::size_t>(info.Item)] = action;
    if (info.Divider) {
      QAction* divider = FPopupMenu->addSeparator();
      // Remembered so that it can be hidden together with the two items above it.
      if (info.Item == TItem::miDelete) FInsertDeleteDivider = divider;
    }
  }
  // What a command raises is shown here: an exception must not unwind through Qt's code that triggered it.
  const auto on = [this](TItem item, std::function<void()> run) {
    // For a checkable item Qt has already flipped the check mark when this runs. The commands
    // ignore the mark and toggle from the state of the form, the gradient or the eyedropper. With
    // the form as context, the connection ends when the form is destroyed.
    QObject::connect(&MenuItem(item), &QAction::triggered, this, [run = std::move(run)] {
      try {
        run();
      } catch (...) {
        HandleCurrentException();
      }
    });
  };
  // Turns an operation of TGradientItems into a command. The edited group is asked for when the
  // command runs, not when the menu is built, and without a group the command does nothing.
  const auto edited = [this](void (TGradientItems::*operation)()) {
    return [this, operation] {
      if (TGradientItems* group = EditedGroup()) (group->*operation)();
    };
  };
  on(TItem::miInsert, [this] { SetInserting(!FInserting); });
  on(TItem::miDelete, edited(&TGradientItems::DeleteSelection));
  on(TItem::miSelectColor, [this] { SelectColorItemClick(); });
  on(TItem::miRandomizeColor, [this] {
    if (FGradient == nullptr) return;
    // One bracket makes the changes to many nodes in both groups a single update.
    TUpdateBracket bracket(*FGradient);
    // Unlike the commands built with edited, this one visits both groups, so selected opacity
    // nodes are randomized too when their group is active.
    for (TGradientItems* group : {static_cast<TGradientItems*>(&FGradient->Color()),
                                  static_cast<TGradientItems*>(&FGradient->Opacity())}) {
      if (!group->Active()) continue;
      for (int i = 0; i < group->Count(); ++i)
        if (group->GetItem(i).Selected()) group->GetItem(i).Randomize();
    }
  });
  on(TItem::miEyedropper, [this] { EyedropperItemClick(); });
  on(TItem::miOpen, [this] { OpenItemClick(); });
  on(TItem::miSave, [this] { SaveDocument(false); });
  on(TItem::miCopy, [this] { CopyToClipboard(true, true); });
  on(TItem::miCopyColor, [this] { CopyToClipboard(true, false); });
  on(TItem::miCopyOpacity, [this] { CopyToClipboard(false, true); });
  on(TItem::miPaste, [this] { PasteItemClick(); });
  on(TItem::miSelectAll, edited(&TGradientItems::SelectAll));
  on(TItem::miInvertSelection, edited(&TGradientItems::InvertSelection));
  on(TItem::miLink, [this] {
    if (FGradient != nullptr) FGradient->SetLinked(!FGradient->Linked());
  });
  on(TItem::miSmoothCurves, [this] {
    if (TGradientItems* group = EditedGroup()) group->SetSmooth(!group->Smooth());
  });
  on(TItem::miRandomize, edited(&TGradientItems::Randomize));
  // Bright and Misty work on the colour group even while the opacity group is the one being
  // edited.
  on(TItem::miRandomizeBright, [this] {
    if (FGradient != nullptr) FGradient->Color().RandomizeBright();
  });
  on(TItem::miRandomizeMisty, [this] {
    if (FGradient != nullptr) FGradient->Color().RandomizeMisty();
  });
  on(TItem::miRandomizeCustom, [this] {
    if (FGradient != nullptr) ShowGradientRandomizeForm(*FGradient, this);
  });
  on(TItem::miAdjustColors, [this] {
    if (FGradient != nullptr) ShowGradientAdjustForm(*FGradient, this);
  });
  on(TItem::miReverse, edited(&TGradientItems::Reverse));
  on(TItem::miInvert, edited(&TGradientItems::Invert));

  // Qt emits this just before the menu appears, so the items follow the way it was opened this
  // time and the clipboard of this moment.
  QObject::connect(FPopupMenu.get(), &QMenu::aboutToShow, this, [this] {
    for (QAction* action : {&MenuItem(TItem::miInsert), &MenuItem(TItem::miDelete), FInsertDeleteDivider})
      action->setVisible(!FPopupFromMoreButton);
    // Paste is set here and not in UpdateMenuItems, because other programs can change the
    // clipboard without the form being told.
    MenuItem(TItem::miPaste)
        .setEnabled(FGradient != nullptr && ClipboardManager().Format() == TClipboardFormat::cfGradient);
  });
  // The flag lasts for one showing of the menu.
  QObject::connect(FPopupMenu.get(), &QMenu::aboutToHide, this, [this] { FPopupFromMoreButton = false; });
  // The button triggers the menu's action, so both share one command and its exception handling.
  FDeleteButton->OnClick = [this] { MenuItem(TItem::miDelete).trigger(); };
  FSelectedBox->installEventFilter(new TBoxClickFilter(MenuItem(TItem::miSelectColor), FSelectedBox));
  for (TGradientCurve* curve : FCurves) {
    // Qt sends no drag events to a widget that does not accept drops, so the filter would see
    // nothing without this.
    curve->setAcceptDrops(true);
    curve->installEventFilter(new TCurveDropFilter(*this, curve));
  }
}

// The flag has to be set before popup(), which emits aboutToShow, where it is read. popup()
// returns at once; the chosen command runs later through its action.
void TGradientToolForm::PopupMenuAt(QPoint globalPos, bool fromMoreButton) {
  FPopupFromMoreButton = fromMoreButton;
  FPopupMenu->popup(globalPos);
}

void TGradientToolForm::contextMenuEvent(QContextMenuEvent* event) { PopupMenuAt(event->globalPos(), false); }

// Brings the items and the two buttons in line with the gradient, its selection and its active
// groups. It must run after any of these changes, since the items do not follow by themselves.
void TGradientToolForm::UpdateMenuItems() {
  const bool gradient = FGradient != nullptr;
  // When both groups are active, the opacity group's selection and smoothness stand for both; the
  // colour group is used only while opacity is inactive.
  const TGradientItems* shown =
      !gradient ? nullptr
                : FGradient->Opacity().Active() ? static_cast<TGradientItems*>(&FGradient->Opacity())
                                                : static_cast<TGradientItems*>(&FGradient->Color());
  const bool selection = shown != nullptr && shown->Selected() > 0;
  const bool colorActive = gradient && FGradient->Color().Active();
  for (TItem item : {TItem::miInsert, TItem::miOpen, TItem::miSave, TItem::miCopy, TItem::miCopyColor,
                     TItem::miCopyOpacity, TItem::miSelectAll, TItem::miInvertSelection, TItem::miLink,
                     TItem::miSmoothCurves, TItem::miRandomize, TItem::miRandomizeCustom, TItem::miReverse,
                     TItem::miInvert})
    MenuItem(item).setEnabled(gradient);
  for (TItem item : {TItem::miDelete, TItem::miRandomizeColor}) MenuItem(item).setEnabled(gradient && selection);
  // A selection alone is not enough here: with only the opacity group active, Delete is enabled
  // while Select Color and Eyedropper stay off.
  for (TItem item : {TItem::miSelectColor, TItem::miEyedropper})
    MenuItem(item).setEnabled(gradient && selection && colorActive);
  for (TItem item : {TItem::miRandomizeBright, TItem::miRandomizeMisty, TItem::miAdjustColors})
    MenuItem(item).setEnabled(gradient && colorActive);
  FInsertButton->setEnabled(gradient);
  FDeleteButton->setEnabled(gradient && selection);
  // In mask mode the item appears unchecked even if the gradient is linked.
  MenuItem(TItem::miLink).setChecked(gradient && FGradient->Linked() && !FMaskMode);
  MenuItem(TItem::miSmoothCurves).setChecked(shown != nullptr && shown->Smooth());
}

// ---- the colour of the selected nodes ----

void TGradientToolForm::SelectColorItemClick() {
  // The dialog changes the live gradient between BeginPreview and EndPreview. However the dialog
  // ends, and also on an exception, one EndPreview closes the preview, either keeping the changes
  // or dropping them.
  if (FGradient == nullptr) return;
  TGradient& gradient = *FGradient;
  // Null when there is no configuration; the dialog then keeps its own preview setting and nothing
  // is stored afterwards.
  TGradientUIConfiguration* settings = UIConfigManager() != nullptr ? &UIConfigManager()->Gradient() : nullptr;
  std::unique_ptr<TColorForm> picker;
  {
    // The block ends the busy cursor before the dialog opens and waits for the user.
    const TBusyCursor busy;
    picker = std::make_unique<TColorForm>(this);
    gradient.BeginPreview();
  }
  TGradientEndPreviewAction action = TGradientEndPreviewAction::epCancel;
  {
    // Covers every step up to Release: an exception from the dialog or a preview would otherwise
    // leave the gradient in preview mode.
    TScopeExit cancel([&] { gradient.EndPreview(TGradientEndPreviewAction::epCancel, kSelectColorUndo); });
    const std::int32_t opacity = gradient.Opacity().SelectedOpacity();
    picker->SetSelectedColor(SelectedColorOrBlack(gradient));
    picker->SetSelectedOpacity(GradientToolFormCommandsIsSentinel(opacity) ? 0 : opacity);
    // Read back from the picker, so that the later test compares two values of the same source.
    // With a red and a blue node selected, the dialog starts at black, 0; accepting it untouched
    // compares 0 with 0 and leaves both nodes as they were.
    const TColor startColor = picker->SelectedColor();
    const int startOpacity = picker->SelectedOpacity();
    const bool withOpacity = gradient.Opacity().Active();
    picker->SetOpacityEnabled(withOpacity);
    if (settings != nullptr) picker->SetPreviewEnabled(settings->PreviewEnabled());
    const auto setFromPicker = [&gradient, withOpacity](const TColorForm& form) {
      // Colour and opacity change as one update.
      TUpdateBracket bracket(gradient);
      gradient.Color().SetSelectedColor(form.SelectedColor());
      if (withOpacity) gradient.Opacity().SetSelectedOpacity(form.SelectedOpacity());
    };
    // With the preview switched off, earlier trial colours are taken back, so the dialog's check
    // box works in both directions.
    picker->OnPreview = [&gradient, &setFromPicker](TColorForm& form) {
      if (form.PreviewEnabled())
        setFromPicker(form);
      else
        gradient.ResetPreview();
    };
    const bool accepted = picker->exec() == QDialog::Accepted;
    // The callback refers to locals of this block, while the picker lives until the function
    // returns.
    picker->OnPreview = nullptr;
    // Stored after Cancel as well, since it is a setting of the dialog and not part of the edit.
    if (settings != nullptr) settings->SetPreviewEnabled(picker->PreviewEnabled());
    if (accepted) {
      // Applied once more because the gradient does not hold the chosen colour yet if the preview
      // was off.
      setFromPicker(*picker);
      // An unchanged colour restores the saved gradient: two different selected colours stay their own.
      if (picker->SelectedColor() != startColor || (withOpacity && picker->SelectedOpacity() != startOpacity))
        action = TGradientEndPreviewAction::epApply;
    }
    // From here the call below ends the preview; without the release it would be ended twice.
    cancel.Release();
  }
  const TBusyCursor busy;
  gradient.EndPreview(action, kSelectColorUndo);
}

void TGradientToolForm::EyedropperItemClick() {
  // Works as a switch: choosing the item while the eyedropper is active aborts it. The check mark
  // is set from this value and not left to Qt's own toggling.
  const bool start = !Eyedropper().Active();
  MenuItem(TItem::miEyedropper).setChecked(start);
  if (start)
    Eyedropper().StartEyedropper([this](TEyedropAction action, TColor value) { EyedropperCallback(action, value); });
  else
    Eyedropper().Abort();
}

// While tracking, only the selected box shows the colour under the pointer; the gradient changes
// on a click alone. The default and abort actions put the selection's own colour back into the
// box.
void TGradientToolForm::EyedropperCallback(TEyedropAction action, TColor value) {
  if (FGradient != nullptr) {
    switch (action) {
      case TEyedropAction::eaTrack:
        FSelectedBox->SetColor(value);
        break;
      case TEyedropAction::eaClick:
        FGradient->Color().SetSelectedColor(value);
        break;
      case TEyedropAction::eaDefault:
      case TEyedropAction::eaAbort:
        FSelectedBox->SetColor(SelectedColorOrBlack(*FGradient));
        break;
    }
  }
  // The mark stays on while picking goes on and goes off after a click or an abort. This runs
  // without a gradient too, so the mark cannot be left on.
  MenuItem(TItem::miEyedropper)
      .setChecked(action == TEyedropAction::eaDefault || action == TEyedropAction::eaTrack);
}

// ---- files ----

void TGradientToolForm::OpenItemClick() {
  // The browse dialogs are a registered service that may be absent, in which case the command does
  // nothing.
  IBrowseDialogs* dialogs = Registered<IBrowseDialogs>();
  if (FGradient == nullptr || dialogs == nullptr) return;
  std::string fileName, entry;
  if (dialogs->BrowseForEntry(TFileTypeId::fiGradient, fileName, entry)) OpenGradient(fileName, entry);
}

// Shared by the Open command and by drops. The entry name is ignored for a palette file, which is
// loaded as a whole.
void TGradientToolForm::OpenGradient(const std::string& fileName, const std::string& entry) {
  if (FGradient == nullptr) return;
  TGradient& gradient = *FGradient;
  // Loading and the change for mask mode below form one undo step, and the bracket closes even if
  // reading raises.
  TUpdateBracket bracket(gradient, kOpenGradientUndo);
  if (IsMapFileName(fileName)) {
    gradient.LoadMapPalette(fileName);
    return;
  }
  // Declared before the reader that refers to it, so it is destroyed after it.
  const std::unique_ptr<TEntryStream> stream = TEntryStream::CreateFromFile(fileName, entry);
  TParReader reader(*stream);
  gradient.LoadFromParEx(reader,
                         {TGradientLoadOption::glLoadParComments, TGradientLoadOption::glLoadingFromFile});
  // In mask mode the opacity group has to be active whatever the loaded gradient says.
  if (FMaskMode) gradient.Opacity().SetActive(true);
}

// False means that nothing was written: no gradient, no dialogs, or the user cancelled. With
// asCopy the gradient keeps its own caption and the text is written without the option for saving
// to a file.
bool TGradientToolForm::SaveDocument(bool asCopy) {
  IBrowseDialogs* dialogs = Registered<IBrowseDialogs>();
  if (FGradient == nullptr || dialogs == nullptr) return false;
  TGradient& gradient = *FGradient;
  std::string title = gradient.Caption();
  if (title.empty()) {
    if (TInteractiveFractal* fractal = Fractal()) {
      // Suggests a title made of the fractal's and the active layer's captions, such as "Spiral,
      // Background". Without a fractal it stays empty.
      title = fractal->Caption() + ", ";
      if (TLayerItem* item = fractal->ActiveItem()) title += item->Caption();
    }
  }
  std::string fileName, entry;
  bool saveColor = true, saveOpacity = true;
  if (!dialogs->BrowseSaveGradient(fileName, entry, title, saveColor, saveOpacity)) return false;
  TGradientSaveOptions options{TGradientSaveOption::gsCaption, TGradientSaveOption::gsCommentsSeparately};
  if (saveColor) options.Include(TGradientSaveOption::gsColor);
  if (saveOpacity) options.Include(TGradientSaveOption::gsOpacity);
  TParWriter writer;
  if (!asCopy) {
    options.Include(TGradientSaveOption::gsSavingToFile);
    // The gradient takes the title chosen in the dialog, so the next save suggests it again.
    gradient.SetCaption(title);
  }
  gradient.SaveToParEx(writer, options, title);
  writer.WriteEnd();
  // The length below is taken after the conversion, because the two encodings can need different
  // numbers of bytes for the same text.
  const std::string body = Utf8ToAnsi(writer.GetRawText());
  TMemoryStream stream;
  stream.WriteBuffer(body.data(), static_cast<std::int64_t>(body.size()));
  // Writing leaves the position at the end, where a reader would find nothing.
  stream.SetPosition(0);
  TEntryFile& file = FileManager().OpenEntryFile(fileName, TEntryFileMode::efCanCreate);
  // Gives the file back on every way out, also when saving raises.
  TScopeExit release([&] { file.Release(); });
  SaveEntryOfTitle(file, stream, entry, title);
  return true;
}

// ---- clipboard ----

void TGradientToolForm::CopyToClipboard(bool withColor, bool withOpacity) {
  // The two flags choose which parts of the gradient are written; the rest is the same for all
  // three copy commands.
  if (FGradient == nullptr) return;
  TParWriter writer;
  if (TInteractiveFractal* fractal = Fractal()) writer.SetAnimating(fractal->AnimationController().Animating());
  TGradientSaveOptions options{TGradientSaveOption::gsCaption, TGradientSaveOption::gsCommentsSeparately};
  if (withColor) options.Include(TGradientSaveOption::gsColor);
  if (withOpacity) options.Include(TGradientSaveOption::gsOpacity);
  const std::string caption = windowTitle().toStdString();
  FGradient->SaveToParEx(writer, options, caption);
  writer.WriteEnd();
  // The text is a complete entry whose identifier is made from the window's title. The format set
  // with it is what enables Paste when the menu opens.
  ClipboardManager().SetContents(writer.GetAsText(MakeEntryIdentifier(caption), TEntrySaveCompression::ecUncompressed),
                                 TClipboardFormat::cfGradient);
}

void TGradientToolForm::PasteItemClick() {
  if (FGradient == nullptr) return;
  TGradient& gradient = *FGradient;
  // The item's enabled state is only refreshed when the menu opens: its key may meet any clipboard.
  const std::string text = ClipboardManager().Contents();
  // Created before the bracket opens, so if this raises, no update has been started.
  const std::unique_ptr<TParReader> reader = TParReader::CreateFromClipboard(text);
  if (TInteractiveFractal* fractal = Fractal()) reader->SetAnimating(fractal->AnimationController().Animating());
  TUpdateBracket bracket(gradient, kPasteGradientUndo);
  gradient.LoadFromParEx(*reader, {TGradientLoadOption::glLoadParComments});
  if (FMaskMode) gradient.Opacity().SetActive(true);
}

// ---- drops ----

bool TGradientToolForm::GradientDragOver(const QMimeData* data) const {
  // Drags from other programs carry no IBrowseDragData, so the cast gives null and they are
  // refused.
  const auto* browse = dynamic_cast<const IBrowseDragData*>(data);
  if (FGradient == nullptr || browse == nullptr || browse->DragType() == nullptr) return false;
  // Comparing the most generic type also lets in more special kinds of gradient files.
  if (browse->DragType()->MostGenericType().Id() != TFileTypeId::fiGradient || browse->Items().empty()) return false;
  // Whole files are taken only if the first one is a palette, since any other gradient file needs
  // an entry name to be opened.
  return browse->DragEntries() || IsMapFileName(browse->Items().front());
}

void TGradientToolForm::GradientDragDrop(const QMimeData* data) {
  const auto* browse = dynamic_cast<const IBrowseDragData*>(data);
  if (browse == nullptr || browse->Items().empty()) return;
  // For dragged entries the container is the file and the item is the entry. For dragged files the
  // container is the folder: "maps" and "fire.map" are joined into one path, and the empty entry
  // name is never used.
  if (browse->DragEntries())
    OpenGradient(browse->Container(), browse->Items().front());
  else
    OpenGradient(JoinPath(browse->Container(), browse->Items().front()), std::string());
}

}  // namespace zt
