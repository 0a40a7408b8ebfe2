/*
 * Connects the tool windows with the shell. InstallToolWindowServices registers the window classes
 * and one shared TAnimationTools, whose playback commands go to the single animation manager,
 * whichever window they come from.
 */
#include "tools/ToolServices.h"

#include "document/InteractiveFractal.h"
#include "shell/fractal/FractalForm.h"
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
#include "tools/modes/ExploreForm.h"
#include "tools/modes/ModeToolForm.h"
#include "tools/statistics/StatisticsToolForm.h"

namespace zt {

QWidget* TAnimationTools::CreateAnimationBar(TFractalForm& window, QWidget& parent) {
  return new TAnimationFrame(window, &parent);
}

void TAnimationTools::Play(TFractalForm& /*window*/) { AnimationManager().Play(); }

void TAnimationTools::CycleColors(TFractalForm& /*window*/, bool forward) {
  if (forward)
    AnimationManager().CycleForward();
  else
    AnimationManager().CycleBackward();
}

void TAnimationTools::TimeSettings(TFractalForm& window) {
  // Playback ends first, so the time settings are not edited while an animation runs.
  AnimationManager().Stop();
  EditTimeSettings(window.Fractal());
}

void InstallToolWindowServices() {
  RegisterLayerToolForm();
  RegisterFractalToolForm();
  RegisterGradientToolForm();
  RegisterStatisticsToolForm();
  RegisterModeToolForm();
  RegisterExploreForm();
  RegisterCyclingToolForm();
  RegisterTimelineToolForm();
  // Register gets only the address, so the object must outlive this call; as a static it lives
  // until the program ends, and a repeated call would register the same one.
  static TAnimationTools animationTools;
  Register<IAnimationTools>(&animationTools);
}

}  // namespace zt
