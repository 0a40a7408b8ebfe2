#pragma once
// The calculation server's pictures: "SERVER_ICON", the icon of its window, of the application and of its tray
// icon, at 32 and 64 pixels.
//
// Main thread only.

#include <QIcon>

namespace zt {

QIcon ServerIcon();

}  // namespace zt
