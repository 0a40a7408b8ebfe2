#pragma once
// Modal windows above the program's stay-on-top windows. Floating tool windows and a few others stay on top of
// the document windows; a modal dialog or message box opened beneath them would leave the program looking frozen.
// While the filter is installed on the application, every modal window is given the stay-on-top state too when it
// is shown, so that it opens above them (the window manager puts the newest window of a layer on top).
//
// Main thread only.

#include <memory>

class QObject;

namespace zt {

// The application-wide event filter; install it on the application object.
std::unique_ptr<QObject> CreateModalAboveFilter();

}  // namespace zt
