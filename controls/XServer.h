#pragma once
// What the controls ask the X server directly, where Qt has no answer: the connection, and the keyboard's own
// symbol of a key. On other window systems there is no connection and every key is what Qt says.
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

}  // namespace zt
