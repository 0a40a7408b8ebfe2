#pragma once
// Real input for the tests on an X server (the xcb platform under Xvfb): pointer and keys from xdotool, window
// properties read back with xprop. The tests skip themselves on other platforms.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QPoint>
#include <QProcess>
#include <QScreen>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <cstdlib>

namespace zt::testing {

// Pause between input steps so the X server's events reach the application.
inline constexpr int InputSettleMs = 150;

inline bool OnXcb() { return QGuiApplication::platformName() == "xcb"; }

// Runs an X tool and returns what it printed.
inline QString RunTool(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, arguments);
  process.waitForFinished(10000);
  return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// A window manager has announced itself on the root window.
inline bool WindowManagerRuns() {
  return RunTool("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id");
}

// One xdotool command, then time for its events to arrive.
inline void XdoTool(const QStringList& arguments) {
  RunTool("xdotool", arguments);
  QTest::qWait(InputSettleMs);
}

// A window manager has taken Window in: it marked the window as managed (WM_STATE) and framed it (the X server
// names another parent for it than the root window).
inline bool Framed(const QWidget& window) {
  const QString id = QString::number(window.winId());
  if (!RunTool("xprop", {"-id", id, "WM_STATE"}).contains("window state")) return false;
  for (const QString& line : RunTool("xwininfo", {"-tree", "-id", id}).split('\n'))
    if (line.trimmed().startsWith("Parent window id:")) return !line.contains("(the root window)");
  return false;
}

// Waits until Window is shown and placed: framed by the window manager when one runs (menus and tool tips pass it
// by), and its position and size then hold for a while. False when that does not happen within Milliseconds.
inline bool Settled(QWidget& window, int milliseconds = 30000) {
  QElapsedTimer timer;
  timer.start();
  if (!QTest::qWaitForWindowExposed(&window, milliseconds)) return false;
  const Qt::WindowType type = window.windowType();
  const bool managed = type != Qt::Popup && type != Qt::ToolTip &&
                       !window.windowFlags().testFlag(Qt::BypassWindowManagerHint) && WindowManagerRuns();
  const int left = static_cast<int>(milliseconds - timer.elapsed());
  if (managed && !QTest::qWaitFor([&window] { return Framed(window); }, left)) return false;
  QRect last = window.frameGeometry();
  while (timer.elapsed() < milliseconds) {
    QTest::qWait(200);
    if (window.frameGeometry() == last) return true;
    last = window.frameGeometry();
  }
  return false;
}

// Shows Window at Geometry, waits until it is placed and makes it the active window; false when it never is.
inline bool ShowActive(QWidget& window, const QRect& geometry) {
  window.setGeometry(geometry);
  window.show();
  if (!Settled(window)) return false;
  window.activateWindow();
  return QTest::qWaitFor([&window] { return window.isActiveWindow(); }, 3000);
}

// Screen positions are in Qt's logical pixels; xdotool works in the X server's.
inline QPoint DevicePoint(QPoint p) {
  const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
  return QPoint(qRound(p.x() * ratio), qRound(p.y() * ratio));
}

// The screen position of Local in Widget, in logical pixels, from the X server's own idea of where the widget's
// window is. Qt's mapToGlobal can lag behind a window manager that has just reparented the window into its frame
// (it then maps as if the window stood at the origin); the server never does.
inline QPoint ScreenPoint(const QWidget& widget, QPoint local) {
  const QWidget& window = *widget.window();
  const QStringList lines = RunTool("xwininfo", {"-id", QString::number(window.winId())}).split('\n');
  QPoint origin = window.geometry().topLeft();
  const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
  for (const QString& line : lines) {
    const QString text = line.trimmed();
    if (text.startsWith("Absolute upper-left X:")) origin.setX(qRound(text.section(':', 1).toInt() / ratio));
    if (text.startsWith("Absolute upper-left Y:")) origin.setY(qRound(text.section(':', 1).toInt() / ratio));
  }
  return origin + widget.mapTo(&window, local);
}

// Where Window lies in the X server's stacking order: the position, counted from the bottom, of the root window's
// child that holds it (a window manager's frame, or the window itself); -1 when it is not found.
inline int StackingPosition(const QWidget& window) {
  auto parentOf = [](const QString& id) {
    for (const QString& line : RunTool("xwininfo", {"-tree", "-id", id}).split('\n'))
      if (line.trimmed().startsWith("Parent window id:")) return line.trimmed().section(' ', 3, 3);
    return QString();
  };
  const QStringList root = RunTool("xwininfo", {"-root", "-children"}).split('\n');
  QString rootId;
  QStringList children;  // top first, as xwininfo lists them
  for (const QString& line : root) {
    const QString text = line.trimmed();
    if (text.startsWith("xwininfo: Window id:")) rootId = text.section(' ', 3, 3);
    else if (text.startsWith("0x")) children << text.section(' ', 0, 0);
  }
  // The window handle's: the widget's own id can name a native window that was made again since.
  QString id = "0x" + QString::number(window.windowHandle()->winId(), 16);
  for (int depth = 0; depth < 8 && !id.isEmpty(); ++depth) {
    if (const auto position = children.indexOf(id); position >= 0)
      return static_cast<int>(children.size() - 1 - position);
    const QString parent = parentOf(id);
    if (parent == rootId) break;
    id = parent;
  }
  return -1;
}

inline void MoveTo(QPoint p) {
  const QPoint d = DevicePoint(p);
  XdoTool({"mousemove", QString::number(d.x()), QString::number(d.y())});
}
inline void ButtonDown(int button = 1) { XdoTool({"mousedown", QString::number(button)}); }
inline void ButtonUp(int button = 1) { XdoTool({"mouseup", QString::number(button)}); }
inline void Click(QPoint p, int button = 1) {
  MoveTo(p);
  XdoTool({"click", QString::number(button)});
}
// Drags with the left button from From to To in Steps moves.
inline void Drag(QPoint from, QPoint to, int steps = 4) {
  MoveTo(from);
  ButtonDown();
  for (int i = 1; i <= steps; ++i) MoveTo(from + (to - from) * i / steps);
  ButtonUp();
}
// The same drag as one xdotool run that the application does not wait for: a drag that starts a drag-and-drop
// (QDrag::exec) runs its own event loop until the drop, and the test's next step would only come after it.
// Modifier ("ctrl", "shift") is held throughout when given. False when xdotool did not finish.
[[nodiscard]] inline bool DragAndDrop(QPoint from, QPoint to, int steps = 6, const char* modifier = nullptr) {
  const QPoint a = DevicePoint(from);
  const QPoint b = DevicePoint(to);
  QStringList arguments;
  if (modifier != nullptr) arguments << "keydown" << modifier;
  arguments << "mousemove" << QString::number(a.x()) << QString::number(a.y()) << "mousedown" << "1";
  for (int i = 1; i <= steps; ++i) {
    const QPoint p = a + (b - a) * i / steps;
    arguments << "sleep" << "0.1" << "mousemove" << QString::number(p.x()) << QString::number(p.y());
  }
  arguments << "sleep" << "0.2" << "mouseup" << "1";
  if (modifier != nullptr) arguments << "keyup" << modifier;
  QProcess process;
  process.start("xdotool", arguments);
  const bool finished = QTest::qWaitFor([&process] { return process.state() == QProcess::NotRunning; }, 10000);
  QTest::qWait(InputSettleMs);
  return finished;
}
// Keys in xdotool's names ("Down", "alt+F4", "Tab").
inline void Keys(const QStringList& keys) {
  QStringList arguments{"key", "--delay", "30"};
  arguments += keys;
  XdoTool(arguments);
}

// Keeps a picture of the window, as the X server shows it, in the folder ZT_TEST_ARTIFACTS names (if it is set).
inline void SaveScreenshot(QWidget& window, const QString& name) {
  const char* folder = std::getenv("ZT_TEST_ARTIFACTS");
  if (folder == nullptr) return;
  QDir().mkpath(folder);
  EXPECT_TRUE(window.screen()->grabWindow(window.winId()).save(QDir(folder).filePath(name + ".png")));
}

}  // namespace zt::testing
