#include "shell/MenuImages.h"

#include <QtGlobal>

// Outside the namespace: the resource initializer has a global name.
static void InitializeShellResourceFile() { Q_INIT_RESOURCE(shell); }

namespace zt {

void InitializeShellResources() { InitializeShellResourceFile(); }

}  // namespace zt
