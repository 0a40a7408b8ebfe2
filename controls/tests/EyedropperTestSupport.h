#pragma once
// What the eyedropper's tests share: requesters that log what they hear, and a window of surfaces (one two
// containers deep, one that answers false, a disabled one) beside a plain widget.

#include <QMouseEvent>
#include <QWidget>
#include <string>
#include <vector>

#include "controls/Eyedropper.h"

namespace zt::testing {

using Log = std::vector<std::string>;

inline std::string Name(TEyedropAction action) {
  switch (action) {
    case TEyedropAction::eaDefault: return "default";
    case TEyedropAction::eaTrack: return "track";
    case TEyedropAction::eaClick: return "click";
    case TEyedropAction::eaAbort: return "abort";
  }
  return "?";
}

// Requesters that write what they hear into one log, with whether a mode was installed at the time.
struct TRequesters {
  Log log;

  void Hear(const std::string& who, TEyedropAction action, const std::string& value) {
    std::string entry = who + " " + Name(action);
    if (!value.empty()) entry += " " + value;
    if (action != TEyedropAction::eaDefault && action != TEyedropAction::eaTrack)
      entry += Eyedropper().Active() ? " (active)" : " (ended)";
    log.push_back(entry);
  }
  TEyedropComplexCallback Complex(std::string who) {
    return [this, who](TEyedropAction action, TComplexValue* value) {
      Hear(who, action, value ? value->RealValue() + "/" + value->ImagValue() : "");
    };
  }
  TEyedropFloatCallback Float(std::string who) {
    return [this, who](TEyedropAction action, TFloatValue* value) { Hear(who, action, value ? value->Value() : ""); };
  }
  TEyedropIntegerCallback Integer(std::string who) {
    return [this, who](TEyedropAction action, std::int32_t value) {
      const bool hasValue = action == TEyedropAction::eaTrack || action == TEyedropAction::eaClick;
      Hear(who, action, hasValue ? std::to_string(value) : "");
    };
  }
  TEyedropColorCallback Color(std::string who) {
    return [this, who](TEyedropAction action, TColor value) {
      const bool hasValue = action == TEyedropAction::eaTrack || action == TEyedropAction::eaClick;
      Hear(who, action, hasValue ? std::to_string(value) : "");
    };
  }
};

// A surface that reports its local pixel as a complex number while it answers, and picks it on a click.
class TTestSurface : public QWidget, public IEyedropperSurface {
 public:
  explicit TTestSurface(QWidget* parent, bool answers = true) : QWidget(parent), FAnswers(answers) {}
  bool TrackMouse(QPoint ScreenPoint) override {
    if (!FAnswers || !rect().contains(mapFromGlobal(ScreenPoint))) return false;
    Report(mapFromGlobal(ScreenPoint), TEyedropProcessAction::epTrack);
    return true;
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (Eyedropper().ActiveNumeric() && event->button() == Qt::LeftButton)
      Report(event->position().toPoint(), TEyedropProcessAction::epClick);
  }

 private:
  static void Report(QPoint local, TEyedropProcessAction action) {
    TComplexValue value;
    value.SetValue(std::to_string(local.x()), std::to_string(local.y()));
    Eyedropper().Process(value, action);
  }
  bool FAnswers;
};

// A window with a surface two containers deep (with a plain child of its own), a surface that answers false, a
// disabled surface and a plain widget, side by side.
struct TSurfaceWindow {
  QWidget window;
  QWidget* outer = new QWidget(&window);
  QWidget* inner = new QWidget(outer);
  TTestSurface* surface = new TTestSurface(inner);
  QWidget* surfaceChild = new QWidget(surface);
  TTestSurface* refusing = new TTestSurface(&window, false);
  TTestSurface* disabled = new TTestSurface(&window);
  QWidget* plain = new QWidget(&window);

  TSurfaceWindow() {
    window.setWindowTitle("Eyedropper surfaces");
    window.setGeometry(120, 120, 400, 200);
    outer->setGeometry(0, 0, 200, 200);
    inner->setGeometry(10, 10, 180, 180);
    surface->setGeometry(10, 10, 160, 160);
    surfaceChild->setGeometry(100, 100, 40, 40);
    refusing->setGeometry(200, 0, 100, 100);
    disabled->setGeometry(300, 0, 100, 100);
    disabled->setEnabled(false);
    plain->setGeometry(200, 100, 200, 100);
    for (QWidget* w : std::initializer_list<QWidget*>{&window, surface, surfaceChild, refusing, disabled, plain}) w->setAutoFillBackground(true);
    surface->setStyleSheet("background: #4080c0");
    surfaceChild->setStyleSheet("background: #c08040");
    window.show();
  }
  // A point of Widget in window coordinates.
  QPoint At(QWidget* widget, QPoint local) const { return widget->mapTo(&window, local); }
};

}  // namespace zt::testing
