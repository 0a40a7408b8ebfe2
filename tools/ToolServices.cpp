#include "tools/ToolServices.h"

#include "shell/ToolWindowServices.h"
#include "tools/fractal/FractalToolForm.h"
#include "tools/gradient/ColorPicker.h"
#include "tools/gradient/GradientToolForm.h"
#include "tools/layer/LayerToolForm.h"
#include "tools/small/ExploreForm.h"
#include "tools/small/ModeToolForm.h"
#include "tools/small/StatisticsToolForm.h"

namespace zt {

void InstallToolWindowServices() {
  TToolWindowServices& services = ToolWindowServices();
  RegisterLayerToolForm(services);
  RegisterFractalToolForm(services);
  RegisterGradientToolForm(services);
  services.SelectColor = SelectColor;
  RegisterStatisticsToolForm(services);
  RegisterModeToolForm(services);
  RegisterExploreForm(services);
}

}  // namespace zt
