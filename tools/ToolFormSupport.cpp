/*
 * Small helpers for tool windows, and an event filter that drops one key press. TakeShortcut arms
 * the filter through Swallow, eventFilter disarms it at the next key event, and FKey holds the
 * awaited key, with 0 for idle.
 */
#include "tools/ToolFormSupport.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QWidget>

#include "controls/widgets/AdvComboBox.h"
#include "controls/widgets/AdvEdit.h"
#include "shell/MainForm.h"

namespace zt {

TAdvImageList* MainMenuImages() {
  TMainForm* main = TMainForm::Instance();
  return main != nullptr ? &main->MenuImages() : nullptr;
}

QAction* AddMenuItem(QMenu& menu, const char* caption, const char* hint, const char* shortcut) {
  QAction* action = menu.addAction(caption);
  action->setStatusTip(hint);
  action->setShortcut(QKeySequence(shortcut));
  action->setShortcutVisibleInContextMenu(true);
  action->setShortcutContext(Qt::WidgetShortcut);
  return action;
}

std::string WithoutAccelerator(const QString& caption) {
  std::string text;
  const std::string source = caption.toStdString();
  for (std::size_t i = 0; i < source.size(); ++i) {
    // The increment steps over the mark and the character behind it is copied unchecked, so "&Save
    // && Close" gives "Save & Close". A single mark at the very end is dropped.
    if (source[i] == '&' && ++i == source.size()) break;
    text += source[i];
  }
  return text;
}

void SetInputDelays(QWidget& form, int delay) {
  for (QWidget* child : form.findChildren<QWidget*>()) {
    // A real type check: our controls have no meta-object of their own.
    if (auto* edit = dynamic_cast<TAdvEdit*>(child)) edit->SetDelay(delay);
    if (auto* combo = dynamic_cast<TAdvComboBox*>(child)) combo->SetDelay(delay);
  }
}

TKeySwallower::~TKeySwallower() { Stop(); }

void TKeySwallower::Swallow(int key) {
  // The filter is installed only from idle; a second call before the key event arrives just
  // replaces the key.
  if (FKey == 0) qApp->installEventFilter(this);
  FKey = key;
}

bool TKeySwallower::TakeShortcut(QEvent* event,
                                 const std::function<bool(int key, Qt::KeyboardModifiers modifiers)>& shortCut) {
  if (event->type() != QEvent::ShortcutOverride) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (!shortCut(key->key(), key->modifiers())) return false;
  key->accept();
  Swallow(key->key());
  return true;
}

void TKeySwallower::Stop() {
  // qApp is null once the application object is gone, which a late destructor may meet.
  if (FKey != 0 && qApp != nullptr) qApp->removeEventFilter(this);
  FKey = 0;
}

bool TKeySwallower::eventFilter(QObject* watched, QEvent* event) {
  if (FKey != 0 && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
    // Compare before Stop, which resets FKey. Another key's press, or any release, ends the watch
    // but passes through.
    const bool swallow = event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == FKey;
    Stop();
    return swallow;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace zt
