#include "tools/ToolServices.h"

#include "document/InteractiveFractal.h"
#include "shell/FractalForm.h"
#include "shell/ToolWindowServices.h"
#include "tools/animation/AnimationFrame.h"
#include "tools/animation/AnimationManager.h"
#include "tools/animation/CyclingToolForm.h"
#include "tools/animation/TimeSettingsForm.h"
#include "tools/animation/TimelineToolForm.h"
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
  RegisterCyclingToolForm(services);
  RegisterTimelineToolForm(services);
  services.CreateAnimationBar = [](TFractalForm& window, QWidget& parent) -> QWidget* {
    return new TAnimationFrame(window, &parent);
  };
  services.FractalCommands.Play = [](TFractalForm&) { AnimationManager().Play(); };
  services.FractalCommands.CycleColors = [](TFractalForm&, bool forward) {
    if (forward)
      AnimationManager().CycleForward();
    else
      AnimationManager().CycleBackward();
  };
  services.FractalCommands.TimeSettings = [](TFractalForm& window) {
    AnimationManager().Stop();
    EditTimeSettings(window.Fractal());
  };
}

}  // namespace zt
