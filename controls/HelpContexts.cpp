/*
 * Gives controls a help number and answers What's This events with the popup for it.
 * SetHelpContext and HelpContextOf test for the same four library types, which keep the number
 * themselves; for other widgets it lives in a dynamic property. One shared event filter, installed
 * on those other widgets, reads the number back through HelpContextOf when an event arrives.
 * SetLabelHelpContexts copies numbers from inputs to their labels, so the inputs need theirs
 * first.
 */
#include "controls/HelpContexts.h"

#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QWidget>

#include "controls/ControlHelp.h"
#include "controls/widgets/SmallControls.h"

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
    // With no number the event goes on to the control's own handling.
    if (context == 0) return false;
    HelpViewer().ShowContextPopup(context, static_cast<QHelpEvent*>(event)->globalPos());
    event->accept();
    return true;
  }
};

QObject& Filter() {
  // One object can serve every control because it holds no number of its own.
  static THelpContextFilter filter;
  return filter;
}

}  // namespace

void SetHelpContext(QWidget& control, int helpContext) {
  if (auto* label = dynamic_cast<TAdvLabel*>(&control)) return label->SetHelpContext(helpContext);
  if (auto* bevel = dynamic_cast<TAdvBevel*>(&control)) return bevel->SetHelpContext(helpContext);
  if (auto* button = dynamic_cast<TAdvButton*>(&control)) return button->SetHelpContext(helpContext);
  if (auto* help = dynamic_cast<TAdvHelpControl*>(&control)) return help->SetHelpContext(helpContext);
  control.setProperty(kHelpContextProperty, helpContext);
  // Setting a number again still leaves the filter installed just once.
  control.removeEventFilter(&Filter());
  control.installEventFilter(&Filter());
}

int HelpContextOf(const QWidget& control) {
  if (const auto* label = dynamic_cast<const TAdvLabel*>(&control)) return label->HelpContext();
  if (const auto* bevel = dynamic_cast<const TAdvBevel*>(&control)) return bevel->HelpContext();
  if (const auto* button = dynamic_cast<const TAdvButton*>(&control)) return button->HelpContext();
  if (const auto* help = dynamic_cast<const TAdvHelpControl*>(&control)) return help->HelpContext();
  // A property that was never set converts to 0, which means no help context.
  return control.property(kHelpContextProperty).toInt();
}

void SetHelpContexts(std::initializer_list<TNamedHelpContext> controls) {
  for (const TNamedHelpContext& c : controls) {
    c.Control->setObjectName(c.Name);
    SetHelpContext(*c.Control, c.HelpContext);
  }
}

void SetLabelHelpContexts(QWidget& form) {
  // Nested labels are found too. With an input at 120, its label at 0 becomes 120, while a label
  // at 45 stays 45.
  for (QLabel* label : form.findChildren<QLabel*>())
    if (label->buddy() != nullptr && HelpContextOf(*label) == 0)
      SetHelpContext(*label, HelpContextOf(*label->buddy()));
}

}  // namespace zt
