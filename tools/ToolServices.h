#pragma once
// The tool window library's part of the shell's extension points (shell/ToolWindowServices.h). Main thread only.

#include "shell/ToolWindowServices.h"

namespace zt {

// A fractal window's animation bar (tools/animation/AnimationFrame.h) and its animation commands, carried out by
// the program's animation manager.
class TAnimationTools final : public IAnimationTools {
 public:
  QWidget* CreateAnimationBar(TFractalForm& window, QWidget& parent) override;
  void Play(TFractalForm& window) override;
  void CycleColors(TFractalForm& window, bool forward) override;
  void TimeSettings(TFractalForm& window) override;
};

// Registers this library's tool window classes, TAnimationTools, the colour dialogs and the Exploring window.
// Called by the program's entry once, before the main form exists.
void InstallToolWindowServices();

}  // namespace zt
