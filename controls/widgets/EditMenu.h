#pragma once
// The context menu every edit, memo and combo box shares instead of Qt's own edit menu: Undo, Cut, Copy, Paste,
// Delete and Select All with images and hints, enabled for the control that asked and carried out on it. Paste
// asks the registered clipboard manager whether something can be pasted; the edits tell it when they copied or
// cut. Descendants add their own items through the building blocks.
//
// Main thread only.

#include <QIcon>
#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QMenu;

namespace zt {

// The application's clipboard service as the edits see it.
class IAdvClipboardManager {
 public:
  virtual ~IAdvClipboardManager() = default;
  // Whether the clipboard holds something a text field can take.
  virtual bool CanPaste() = 0;
  // An edit replaced the clipboard's contents by a copy or cut.
  virtual void ClipboardChanged() = 0;
};

// Replaces the registered manager (nullptr: none). The reference is released when the application ends.
void RegisterAdvClipboardManager(std::shared_ptr<IAdvClipboardManager> manager);
// Tells the registered manager, if any, that the clipboard changed.
void NotifyClipboardChanged();

// The commands the menu carries out on a text control.
class IEditCommands {
 public:
  virtual bool CanUndo() const = 0;
  virtual int SelectionLength() const = 0;
  virtual int TextLength() const = 0;
  // Whether the control has an edit part to act on.
  virtual bool HasEditPart() const { return true; }
  virtual void Undo() = 0;
  virtual void CutToClipboard() = 0;
  virtual void CopyToClipboard() = 0;
  virtual void PasteFromClipboard() = 0;
  // Deletes the selected text.
  virtual void ClearSelection() = 0;
  virtual void SelectAll() = 0;

 protected:
  ~IEditCommands() = default;
};

class TAdvPopupMenuHandler : public QObject {
 public:
  explicit TAdvPopupMenuHandler(QObject* parent = nullptr);
  ~TAdvPopupMenuHandler() override;

  // Shows the menu for Sender at the screen point; the items act on Sender.
  virtual void Popup(QObject& sender, QPoint globalPos);

  // The second step of construction: builds the items unless that was done. Popup calls it first.
  void EnsureItems();

  QMenu& Menu() const { return *FPopupMenu; }
  QObject* PopupComponent() const { return FPopupComponent; }

 protected:
  // Builds the items. Descendants add theirs before or after the inherited ones; it runs once, from EnsureItems,
  // because a constructor cannot reach a descendant's override.
  virtual void CreateItems();
  int ImageCount() const { return static_cast<int>(FImages.size()); }

  // Appends the images of the strip Name (its "_2x" variant on dense screens), cut into squares as high as the
  // strip; the colour of its bottom-left pixel is transparent.
  void LoadImages(const std::string& name);
  // Appends an item; ImageIndex −1 shows none. The shortcut is shown after the caption only: the controls handle
  // those keys themselves, so the menu registers none.
  QAction* AddItem(const QString& caption, const QKeySequence& shortCut, std::function<void()> onClick,
                   const QString& hint, int imageIndex);
  QAction* AddSeparator();

 private:
  void Act(void (IEditCommands::*command)());

  std::unique_ptr<QMenu> FPopupMenu;
  std::vector<QIcon> FImages;
  QPointer<QObject> FPopupComponent;
  bool FItemsCreated = false;
  QAction* FUndoItem = nullptr;
  QAction* FUndoLine = nullptr;
  QAction* FCutItem = nullptr;
  QAction* FCopyItem = nullptr;
  QAction* FPasteItem = nullptr;
  QAction* FDeleteItem = nullptr;
  QAction* FSelectAllLine = nullptr;
  QAction* FSelectAllItem = nullptr;
};

// The handler all edits share, made on first use as a child of the application object.
TAdvPopupMenuHandler& EditPopupMenuHandler();

}  // namespace zt
