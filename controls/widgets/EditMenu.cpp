/*
 * Builds one popup menu of edit commands and routes a chosen item to the control the menu was last
 * shown for. Popup creates the items on first use, sets their state from the sender's
 * IEditCommands, remembers the sender in FPopupComponent and then opens the menu. A triggered item
 * comes back through Act, which looks up the command interface again on the remembered object. The
 * clipboard manager's holder and the shared handler are children of the application object,
 * watched through QPointers.
 */
#include "controls/widgets/EditMenu.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QPixmap>

#include "controls/Resources.h"

namespace zt {
namespace {

// Holds the registered clipboard manager until the application ends.
class TClipboardManagerHolder : public QObject {
 public:
  using QObject::QObject;
  std::shared_ptr<IAdvClipboardManager> Manager;
};

// The QPointer turns null when the application object deletes the holder, so later calls find no
// manager instead of a dangling one.
QPointer<TClipboardManagerHolder>& EditMenuHolder() {
  static QPointer<TClipboardManagerHolder> holder;
  return holder;
}

IAdvClipboardManager* ClipboardManager() { return EditMenuHolder().isNull() ? nullptr : EditMenuHolder()->Manager.get(); }

bool ClipboardHoldsText() {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  return data != nullptr && data->hasText();
}

}  // namespace

void RegisterAdvClipboardManager(std::shared_ptr<IAdvClipboardManager> manager) {
  // Needs a live application object: without that parent nothing would delete the holder and
  // release the manager.
  if (EditMenuHolder().isNull()) EditMenuHolder() = new TClipboardManagerHolder(QCoreApplication::instance());
  EditMenuHolder()->Manager = std::move(manager);
}

void NotifyClipboardChanged() {
  if (IAdvClipboardManager* manager = ClipboardManager()) manager->ClipboardChanged();
}

TAdvPopupMenuHandler::TAdvPopupMenuHandler(QObject* parent) : QObject(parent), FPopupMenu(std::make_unique<QMenu>()) {
  LoadImages("AdvCtrlsMenu");
}

TAdvPopupMenuHandler::~TAdvPopupMenuHandler() = default;

void TAdvPopupMenuHandler::LoadImages(const std::string& name) {
  // ARGB32 gives each pixel an alpha value, so the 0 written below means fully transparent.
  const QImage strip = LoadBitmapResource(GetScaledResourceName(name)).convertToFormat(QImage::Format_ARGB32);
  const int size = strip.height();
  // A strip that failed to load has height 0: there would be no mask pixel to read, and the loop
  // below would step by 0 and never end.
  if (size < 1) return;
  const QRgb mask = strip.pixel(0, size - 1);
  // A strip 70 wide and 16 high gives four images, at 0, 16, 32 and 48; the 6 pixels left over are
  // dropped.
  for (int left = 0; left + size <= strip.width(); left += size) {
    QImage image = strip.copy(left, 0, size, size);
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x)
        if (image.pixel(x, y) == mask) image.setPixel(x, y, 0);
    FImages.emplace_back(QPixmap::fromImage(image));
  }
}

QAction* TAdvPopupMenuHandler::AddItem(const QString& caption, const QKeySequence& shortCut,
                                       std::function<void()> onClick, const QString& hint, int imageIndex) {
  // QMenu draws the text behind a tab in its shortcut column.
  QAction* item = FPopupMenu->addAction(
      shortCut.isEmpty() ? caption : caption + QLatin1Char('\t') + shortCut.toString(QKeySequence::NativeText));
  item->setStatusTip(hint);
  item->setToolTip(hint);
  // An index beyond the loaded images leaves the item without an icon, so a missing strip does not
  // break the menu.
  if (imageIndex >= 0 && imageIndex < static_cast<int>(FImages.size())) item->setIcon(FImages[imageIndex]);
  if (onClick) connect(item, &QAction::triggered, this, std::move(onClick));
  return item;
}

QAction* TAdvPopupMenuHandler::AddSeparator() { return FPopupMenu->addSeparator(); }

void TAdvPopupMenuHandler::Act(void (IEditCommands::*command)()) {
  // The QPointer is null if the control was destroyed while the menu was open; the cast then
  // yields nullptr and the command is dropped.
  if (auto* commands = dynamic_cast<IEditCommands*>(FPopupComponent.data())) (commands->*command)();
}

void TAdvPopupMenuHandler::CreateItems() {
  FUndoItem = AddItem(tr("&Undo"), {}, [this] { Act(&IEditCommands::Undo); }, tr("Undoes the last action."), -1);
  FUndoLine = AddSeparator();
  FCutItem = AddItem(tr("Cu&t"), {}, [this] { Act(&IEditCommands::CutToClipboard); },
                     tr("Moves the text from the input box to the Clipboard."), 1);
  FCopyItem = AddItem(tr("&Copy"), {}, [this] { Act(&IEditCommands::CopyToClipboard); },
                      tr("Copies the text in the input box to the Clipboard."), 2);
  FPasteItem = AddItem(tr("&Paste"), {}, [this] { Act(&IEditCommands::PasteFromClipboard); },
                       tr("Pastes text from the Clipboard into the input box."), 3);
  FDeleteItem = AddItem(tr("&Delete"), {}, [this] { Act(&IEditCommands::ClearSelection); },
                        tr("Deletes the selected text from the input box."), -1);
  FSelectAllLine = AddSeparator();
  FSelectAllItem = AddItem(tr("Select &All"), {}, [this] { Act(&IEditCommands::SelectAll); },
                           tr("Selects all text in the input box."), -1);
}

void TAdvPopupMenuHandler::EnsureItems() {
  if (FItemsCreated) return;
  // Set before the virtual call, so an EnsureItems reached from within CreateItems does not build
  // the items twice.
  FItemsCreated = true;
  CreateItems();
}

void TAdvPopupMenuHandler::Popup(QObject& sender, QPoint globalPos) {
  EnsureItems();
  const IEditCommands* commands = dynamic_cast<const IEditCommands*>(&sender);
  const bool showEditItems = commands != nullptr && commands->HasEditPart();
  // A descendant's CreateItems may leave out the inherited items; FUndoItem, the first one made,
  // stands for the whole set.
  if (FUndoItem != nullptr) {
    IAdvClipboardManager* manager = ClipboardManager();
    FPasteItem->setEnabled(manager != nullptr ? manager->CanPaste() : ClipboardHoldsText());
    if (showEditItems) {
      FUndoItem->setEnabled(commands->CanUndo());
      const bool selected = commands->SelectionLength() > 0;
      FCutItem->setEnabled(selected);
      FCopyItem->setEnabled(selected);
      FDeleteItem->setEnabled(selected);
      // Off when everything is selected (5 of 5) and also for an empty text (0 of 0).
      FSelectAllItem->setEnabled(commands->SelectionLength() < commands->TextLength());
    }
    for (QAction* item :
         {FUndoItem, FUndoLine, FCutItem, FCopyItem, FPasteItem, FDeleteItem, FSelectAllLine, FSelectAllItem})
      item->setVisible(showEditItems);
  }
  // Must be stored before the menu is used: popup() returns at once, and the items read the
  // component later, when triggered.
  FPopupComponent = &sender;
  FPopupMenu->popup(globalPos);
}

TAdvPopupMenuHandler& EditPopupMenuHandler() {
  static QPointer<TAdvPopupMenuHandler> handler;
  // QMenu is a widget, so the first call must come after the QApplication was created.
  if (handler.isNull()) handler = new TAdvPopupMenuHandler(QCoreApplication::instance());
  return *handler;
}

}  // namespace zt
