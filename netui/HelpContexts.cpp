#include "netui/HelpContexts.h"

#include <QEvent>
#include <QHelpEvent>
#include <QWidget>

#include "controls/ControlHelp.h"

namespace zt {
namespace {

constexpr char kHelpContextProperty[] = "ztHelpContext";

// Answers the What's This requests of the controls that carry a number.
class THelpContextFilter : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::WhatsThis) return false;
    const auto* control = qobject_cast<QWidget*>(watched);
    const int context = control != nullptr ? HelpContextOf(*control) : 0;
    if (context == 0) return false;
    HelpViewer().ShowContextPopup(context, static_cast<QHelpEvent*>(event)->globalPos());
    event->accept();
    return true;
  }
};

QObject& Filter() {
  static THelpContextFilter filter;
  return filter;
}

}  // namespace

void SetHelpContext(QWidget& control, int helpContext) {
  control.setProperty(kHelpContextProperty, helpContext);
  control.removeEventFilter(&Filter());
  control.installEventFilter(&Filter());
}

int HelpContextOf(const QWidget& control) { return control.property(kHelpContextProperty).toInt(); }

}  // namespace zt
