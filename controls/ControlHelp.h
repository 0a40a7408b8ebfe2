#pragma once
// Help on the library's controls: a control's own help text shown as a popup, or for the small controls without
// one their help context number. Help is asked for with F1 on the focused control or in What's This mode at the
// mouse; the library's containers answer first for their graphic-type children (labels, bevels, help controls),
// as those would have no window of their own on the desktop the program was first made for.
//
// Main thread only.

#include <QPoint>
#include <memory>
#include <string>

class QObject;
class QEvent;
class QWidget;

namespace zt {

// Shows the popups; the help viewer installs itself here, until then Qt's What's This popup shows the texts.
class IHelpViewer {
 public:
  virtual void ShowTextPopup(const std::string& text, QPoint globalPos) = 0;
  virtual void ShowContextPopup(int helpContext, QPoint globalPos) = 0;

 protected:
  ~IHelpViewer() = default;
};

// Installs Viewer (not owned) or, with nullptr, Qt's What's This popup.
void SetHelpViewer(IHelpViewer* viewer);
IHelpViewer& HelpViewer();

// Library controls with a help text.
class IHelpTextControl {
 public:
  virtual const std::string& HelpText() const = 0;

 protected:
  ~IHelpTextControl() = default;
};

// Graphic-type controls: they show their own help text, or without one answer with their help context (0: none).
class IGraphicHelpControl {
 public:
  virtual int AnswerHelp(QPoint globalPos) = 0;

 protected:
  ~IGraphicHelpControl() = default;
};

// Containers that answer help for their graphic-type children.
class IHelpContainer {
 public:
  virtual void HelpRequested(QPoint globalPos) = 0;

 protected:
  ~IHelpContainer() = default;
};

// The control's help text; empty for controls without one.
std::string GetControlHelpText(const QWidget& control);
// Shows the control's help text as a popup; false when it has none.
bool ShowControlHelpText(const QWidget& control, QPoint globalPos);
// Shows a What's This request's help text; false when the event is another one or the control has no text.
bool ShowHelpTextOnRequest(const QWidget& control, QEvent* event);
// For a container: its own help text when it has one; otherwise the first visible graphic-type child under the
// point answers, and a help context it returns is shown as a context popup.
void ForwardHelpToGraphicChildren(QWidget& container, QPoint globalPos);
// What a graphic-type control does on a help request: its container answers when it is one of the library's,
// else the control itself.
void GraphicControlHelp(QWidget& control, IGraphicHelpControl& help, QPoint globalPos);

// An application event filter that turns F1 into a help request of the focused control at its centre (a What's
// This event, which Qt passes on to the parents while no one takes it).
std::unique_ptr<QObject> CreateHelpKeyFilter();

}  // namespace zt
