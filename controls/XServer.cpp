#include "controls/XServer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>

// After Qt's headers: the C interface of the X protocol.
#include <xcb/xcb.h>

namespace zt {
namespace {

// The keysyms of the basic Latin range are the characters' codes.
constexpr xcb_keysym_t kFirstLatinSymbol = 0x20;
constexpr xcb_keysym_t kLastLatinSymbol = 0x7e;

}  // namespace

xcb_connection_t* XConnection() {
  const auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->connection() : nullptr;
}

int UnshiftedKey(const QKeyEvent& event) {
  xcb_connection_t* connection = XConnection();
  const quint32 keycode = event.nativeScanCode();
  if (connection == nullptr || keycode == 0 || keycode > 255) return event.key();
  // The first symbol of the key's first group is the one without modifiers.
  xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
      connection, xcb_get_keyboard_mapping(connection, static_cast<xcb_keycode_t>(keycode), 1), nullptr);
  if (reply == nullptr) return event.key();
  const xcb_keysym_t symbol =
      xcb_get_keyboard_mapping_keysyms_length(reply) > 0 ? xcb_get_keyboard_mapping_keysyms(reply)[0] : 0;
  std::free(reply);
  if (symbol < kFirstLatinSymbol || symbol > kLastLatinSymbol) return event.key();
  // Qt's key codes of letters are the capitals.
  return symbol >= 'a' && symbol <= 'z' ? static_cast<int>(symbol - 'a' + 'A') : static_cast<int>(symbol);
}

void ReclaimKeyboardFocus() {
  xcb_connection_t* connection = XConnection();
  if (connection == nullptr || QGuiApplication::modalWindow() != nullptr) return;
  xcb_get_input_focus_reply_t* reply =
      xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
  if (reply == nullptr) return;
  const xcb_window_t focus = reply->focus;
  std::free(reply);
  QWindow* active = QGuiApplication::focusWindow();
  while (active != nullptr && active->parent() != nullptr) active = active->parent();
  for (QWindow* window : QGuiApplication::topLevelWindows()) {
    if (window->handle() == nullptr || !window->isVisible() || window->winId() != focus) continue;
    if (window == active) return;
    // Both at the server's current time, which no earlier request outdates.
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_NONE, XCB_NONE, XCB_CURRENT_TIME);
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, focus, XCB_CURRENT_TIME);
    xcb_flush(connection);
    return;
  }
}

}  // namespace zt
