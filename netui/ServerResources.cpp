#include "netui/ServerResources.h"

#include <QPixmap>

#include "controls/Resources.h"

// The resource file of a static library is registered by hand, outside any namespace.
static void InitializeNetuiResourceFile() { Q_INIT_RESOURCE(netui); }

namespace zt {

QIcon ServerIcon() {
  InitializeNetuiResourceFile();
  QIcon icon;
  for (const char* name : {"SERVER_ICON", "SERVER_ICON_2x"}) icon.addPixmap(QPixmap::fromImage(LoadBitmapResource(name)));
  return icon;
}

}  // namespace zt
