#include "controls/ModalWindows.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <vector>

#include "controls/toolwindows/ToolForm.h"

namespace zt {
namespace {

// A window the window manager keeps above the others. Pop-ups, tool tips and input-transparent windows are left
// out: the window manager does not stack them, or nobody could answer a dialog over them.
bool IsStayOnTop(const QWidget& window) {
  const Qt::WindowFlags flags = window.windowFlags();
  const Qt::WindowType type = window.windowType();
  return window.isVisible() && flags.testFlag(Qt::WindowStaysOnTopHint) && type != Qt::Popup &&
         type != Qt::ToolTip && !flags.testFlag(Qt::WindowTransparentForInput) && window.windowHandle() != nullptr;
}

// The shown top-level widgets, front-most first as far as this process knows.
std::vector<QWidget*> ShownWindowsFrontToBack() {
  std::vector<QWidget*> windows;
  for (QWidget* window : FormsFrontToBack())
    if (window->isWindow() && window->isVisible()) windows.push_back(window);
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->isVisible() && std::find(windows.begin(), windows.end(), window) == windows.end())
      windows.push_back(window);
  return windows;
}

// Window is a stay-on-top window, or transient for one through its transient parents.
bool IsOverStayOnTopWindow(const QWindow& window) {
  for (const QWindow* w = &window; w != nullptr; w = w->transientParent())
    if (w->isVisible() && w->flags().testFlag(Qt::WindowStaysOnTopHint)) return true;
  return false;
}

class TModalAboveFilter : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // A widget's show event comes after its native window was made and before it is mapped, when the window
    // manager reads its transient parent.
    if (event->type() != QEvent::Show) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // A window-modal window blocks the windows it is transient for: its parent stays what the code made it.
    if (widget == nullptr || !widget->isWindow() || widget->windowModality() != Qt::ApplicationModal) return false;
    QWindow* window = widget->windowHandle();
    if (window == nullptr) return false;
    // The window of its parent widget, as Qt makes it; a dialog of a tool window or of another dialog above one
    // stands over it already.
    QWidget* parent = widget->parentWidget();
    QWindow* target = parent != nullptr ? parent->window()->windowHandle() : nullptr;
    if (target == nullptr || !IsOverStayOnTopWindow(*target))
      for (QWidget* candidate : ShownWindowsFrontToBack())
        if (candidate != widget && IsStayOnTop(*candidate)) {
          target = candidate->windowHandle();
          break;
        }
    if (window->transientParent() != target) window->setTransientParent(target);
    return false;
  }
};

}  // namespace

std::unique_ptr<QObject> CreateModalAboveFilter() {
  // The order of the windows is kept from now on.
  FormsFrontToBack();
  return std::make_unique<TModalAboveFilter>();
}

void RaiseModalWindows() {
  std::vector<QWidget*> windows = ShownWindowsFrontToBack();
  std::reverse(windows.begin(), windows.end());
  for (QWidget* window : windows)
    if (window->isModal()) window->raise();
}

}  // namespace zt
