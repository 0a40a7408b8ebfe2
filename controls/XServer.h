#pragma once
// What the controls ask the X server directly, where Qt has no answer: the connection, the keyboard's own symbol of
// a key, and the keyboard focus after a modal window. On other window systems there is no connection, every key is
// what Qt says and the focus is left to Qt.
//
// Main thread only.

class QKeyEvent;
struct xcb_connection_t;

namespace zt {

// The application's connection to the X server; nullptr on other window systems.
xcb_connection_t* XConnection();

// The key Event's key gives without Shift (and without AltGr), as a Qt key code: Shift+Alt+1 reports the shifted
// symbol ('!' on many layouts), whose key here is Qt::Key_1. Event's own key where the X server is not asked or the
// key has no symbol of the basic Latin range.
int UnshiftedKey(const QKeyEvent& event);

// Call once a modal window has closed. When the X server's keyboard focus lies on a visible window of this program
// that Qt does not take for its active one, it moves the focus away and back, so that the window learns it has it.
// Qt hands a focus that comes to a window blocked by a modal one on to the modal window, stamped with the time of
// the last event it has read; when the user chose the other window after that (the program being busy, say while
// the modal window took a key that closes it), the server ignores the request as outdated, and the chosen window,
// never told, ignores the keyboard.
void ReclaimKeyboardFocus();

}  // namespace zt
