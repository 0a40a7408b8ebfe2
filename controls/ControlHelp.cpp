/*
 * Routes help requests to popups. The key filter turns a plain F1 into a What's This event for the
 * focused widget; a graphic-type control hands its request to a parent that implements
 * IHelpContainer, or answers it itself. Popups go through one replaceable viewer pointer, which is
 * never null.
 */
#include "controls/ControlHelp.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QWhatsThis>
#include <QWidget>

namespace zt {
namespace {

class TWhatsThisViewer : public IHelpViewer {
 public:
  void ShowTextPopup(const std::string& text, QPoint globalPos) override {
    QWhatsThis::showText(globalPos, QString::fromStdString(text));
  }
  void ShowContextPopup(int helpContext, QPoint globalPos) override {
    QWhatsThis::showText(globalPos, QString("Help topic %1").arg(helpContext));
  }
};

class THelpKeyFilter : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    QWidget* focus = QApplication::focusWidget();
    // An application filter sees a key event again for each object it is delivered to, such as the
    // parents of a widget that ignored it, so only the delivery to the focus widget itself counts.
    // Without a focus widget, focus is null and differs from watched, which also guards the
    // dereference below.
    if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier || watched != focus) return false;
    const QPoint centre = focus->rect().center();
    QHelpEvent request(QEvent::WhatsThis, centre, focus->mapToGlobal(centre));
    // sendEvent returns after delivery, so the request can live on the stack.
    QApplication::sendEvent(focus, &request);
    return true;
  }
};

TWhatsThisViewer gWhatsThisViewer;
IHelpViewer* gHelpViewer = &gWhatsThisViewer;

}  // namespace

void SetHelpViewer(IHelpViewer* viewer) { gHelpViewer = viewer != nullptr ? viewer : &gWhatsThisViewer; }

IHelpViewer& HelpViewer() { return *gHelpViewer; }

std::string GetControlHelpText(const QWidget& control) {
  const auto* help = dynamic_cast<const IHelpTextControl*>(&control);
  return help != nullptr ? help->HelpText() : std::string();
}

bool ShowControlHelpText(const QWidget& control, QPoint globalPos) {
  const std::string text = GetControlHelpText(control);
  if (text.empty()) return false;
  HelpViewer().ShowTextPopup(text, globalPos);
  return true;
}

bool ShowHelpTextOnRequest(const QWidget& control, QEvent* event) {
  // The type test comes first because the cast to QHelpEvent is valid only for such an event.
  return event->type() == QEvent::WhatsThis &&
         ShowControlHelpText(control, static_cast<QHelpEvent*>(event)->globalPos());
}

void ForwardHelpToGraphicChildren(QWidget& container, QPoint globalPos) {
  if (ShowControlHelpText(container, globalPos)) return;
  // Child geometry is in the container's coordinates, so the point is mapped before the hit test.
  const QPoint local = container.mapFromGlobal(globalPos);
  for (QObject* object : container.children()) {
    auto* child = qobject_cast<QWidget*>(object);
    auto* help = dynamic_cast<IGraphicHelpControl*>(object);
    if (child == nullptr || help == nullptr || !child->isVisible() || !child->geometry().contains(local)) continue;
    // The search ends at the first child hit, whatever it answers.
    if (const int context = help->AnswerHelp(globalPos); context != 0)
      HelpViewer().ShowContextPopup(context, globalPos);
    return;
  }
}

std::unique_ptr<QObject> CreateHelpKeyFilter() { return std::make_unique<THelpKeyFilter>(); }

void GraphicControlHelp(QWidget& control, IGraphicHelpControl& help, QPoint globalPos) {
  if (auto* container = dynamic_cast<IHelpContainer*>(control.parentWidget()))
    return container->HelpRequested(globalPos);
  if (const int context = help.AnswerHelp(globalPos); context != 0) HelpViewer().ShowContextPopup(context, globalPos);
}

}  // namespace zt
