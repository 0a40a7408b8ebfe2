#pragma once
// What the tool windows share: the input delay given to every edit and combo box, the key press swallowed after a
// shortcut the window used and a menu caption without its accelerator.
//
// Main thread only.

#include <QObject>
#include <functional>
#include <memory>
#include <string>

#include "shell/ToolWindowServices.h"

class QAction;
class QMenu;
class QString;
class QWidget;

namespace zt {

class TAdvImageList;

// A menu item with its status-bar hint, showing Shortcut (a key sequence text, may be empty). The window's keyboard
// handler carries the key out: the item only shows it (and takes it while its own widget has the focus).
QAction* AddMenuItem(QMenu& menu, const char* caption, const char* hint, const char* shortcut = "");

// A menu caption as it reads: the accelerator marks dropped, "&&" a literal '&'.
std::string WithoutAccelerator(const QString& caption);

// The main window's menu image list, whose pictures the tool windows' buttons borrow; nullptr without a main window.
TAdvImageList* MainMenuImages();

// Gives Delay (milliseconds, see TAdvEdit::SetDelay) to every edit and combo box inside Form.
void SetInputDelays(QWidget& form, int delay);

// After a window took a key in its ShortcutOverride, the key press that follows reaches the focused control all
// the same: an edit would type it. Swallow watches the application's next key event and drops it when it is the
// press of that key.
class TKeySwallower : public QObject {
 public:
  TKeySwallower() = default;
  ~TKeySwallower() override;
  void Swallow(int key);
  // For a window's event(): when Event is a ShortcutOverride that ShortCut uses (a form's FormShortCut), accepts
  // it, so that no menu shortcut runs, swallows the key press that follows and returns true.
  bool TakeShortcut(QEvent* event, const std::function<bool(int key, Qt::KeyboardModifiers modifiers)>& shortCut);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Stop();

  int FKey = 0;
};

}  // namespace zt
