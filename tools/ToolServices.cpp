#include "tools/ToolServices.h"

#include "shell/ToolWindowServices.h"

namespace zt {

void InstallToolWindowServices() {
  [[maybe_unused]] TToolWindowServices& services = ToolWindowServices();
}

}  // namespace zt
