#include "tools/ToolServices.h"

#include "shell/ToolWindowServices.h"
#include "tools/gradient/ColorPicker.h"
#include "tools/gradient/GradientToolForm.h"
#include "tools/small/StatisticsToolForm.h"

namespace zt {

void InstallToolWindowServices() {
  TToolWindowServices& services = ToolWindowServices();
  RegisterGradientToolForm(services);
  services.SelectColor = SelectColor;
  RegisterStatisticsToolForm(services);
}

}  // namespace zt
