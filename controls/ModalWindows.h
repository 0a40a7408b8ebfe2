#pragma once
// Modal windows above the program's stay-on-top windows. Floating tool windows and a few others (Exploring, Find
// Entries) ask the window manager to keep them above the other windows; a modal dialog that belongs to a document
// window would open beneath them, and the program would look frozen.
//
// While the filter is installed on the application, an application-modal window that is shown becomes the
// transient window of the front-most stay-on-top window, unless its parent is one or stands over one (a dialog of
// a tool window, or one opened from such a dialog): a window manager keeps a transient window above the window it
// belongs to, in that window's layer. Once no stay-on-top window is shown, it is its parent's again. The window's
// flags stay as they are: on X, a change of the stay-on-top flag makes a new native window, and whoever held the
// old window's id (input, screenshots) would lose it.
//
// Without a window manager the window mapped or raised last lies on top; RaiseModalWindows puts the modal windows
// back over windows the program raised itself.
//
// Main thread only.

#include <memory>

class QObject;

namespace zt {

// The application-wide event filter; install it on the application object.
std::unique_ptr<QObject> CreateModalAboveFilter();

// Raises the shown modal windows, the one shown first first, so that the newest ends on top.
void RaiseModalWindows();

}  // namespace zt
