#include "controls/ModalWindows.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace zt {
namespace {

class TModalAboveFilter : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The show event comes before the window is mapped: the state is set on the native window in time.
    if (event->type() != QEvent::Show) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || !widget->isWindow() || !widget->isModal()) return false;
    QWindow* window = widget->windowHandle();
    if (window != nullptr && !window->flags().testFlag(Qt::WindowStaysOnTopHint))
      window->setFlag(Qt::WindowStaysOnTopHint, true);
    return false;
  }
};

}  // namespace

std::unique_ptr<QObject> CreateModalAboveFilter() { return std::make_unique<TModalAboveFilter>(); }

}  // namespace zt
