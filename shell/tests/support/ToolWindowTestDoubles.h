#pragma once
// Test implementations of the tool windows' extension points (shell/ToolWindowServices.h). Each registers itself
// while it lives, and the implementation registered before again afterwards; a call runs the handler the test set
// for it, or without one does nothing.
//
// Main thread only.

#include <functional>
#include <string>

#include "shell/ToolWindowServices.h"
#include "shell/tests/support/ScopedRegistration.h"

namespace zt::test {

// Without a handler a window has no animation bar.
class TTestAnimationTools final : public IAnimationTools {
 public:
  TTestAnimationTools() : FRegistration(this) {}

  std::function<QWidget*(TFractalForm& window, QWidget& parent)> OnCreateAnimationBar;
  std::function<void(TFractalForm& window)> OnPlay;
  std::function<void(TFractalForm& window, bool forward)> OnCycleColors;
  std::function<void(TFractalForm& window)> OnTimeSettings;

  QWidget* CreateAnimationBar(TFractalForm& window, QWidget& parent) override {
    return OnCreateAnimationBar ? OnCreateAnimationBar(window, parent) : nullptr;
  }
  void Play(TFractalForm& window) override {
    if (OnPlay) OnPlay(window);
  }
  void CycleColors(TFractalForm& window, bool forward) override {
    if (OnCycleColors) OnCycleColors(window, forward);
  }
  void TimeSettings(TFractalForm& window) override {
    if (OnTimeSettings) OnTimeSettings(window);
  }

 private:
  TScopedRegistration<IAnimationTools> FRegistration;
};

// Without a handler SelectColor keeps the colour.
class TTestColorDialogs final : public IColorDialogs {
 public:
  TTestColorDialogs() : FRegistration(this) {}

  std::function<void(TGradient& gradient)> OnRandomizeCustom;
  std::function<void(TGradient& gradient)> OnAdjustColors;
  std::function<TColor(TColor color)> OnSelectColor;

  void RandomizeCustom(TGradient& gradient) override {
    if (OnRandomizeCustom) OnRandomizeCustom(gradient);
  }
  void AdjustColors(TGradient& gradient) override {
    if (OnAdjustColors) OnAdjustColors(gradient);
  }
  TColor SelectColor(TColor color) override { return OnSelectColor ? OnSelectColor(color) : color; }

 private:
  TScopedRegistration<IColorDialogs> FRegistration;
};

class TTestRenderDialogs final : public IRenderDialogs {
 public:
  TTestRenderDialogs() : FRegistration(this) {}

  std::function<void(TInteractiveFractal& fractal, const std::string& source)> OnRenderToDisk;
  std::function<void(const std::string& fileName)> OnRenderFractalFile;
  std::function<void(const std::string& fileName)> OnRenderParameterFile;
  std::function<void(const std::string& entry, const std::string& fileName)> OnRenderParameterEntry;

  void RenderToDisk(TInteractiveFractal& fractal, const std::string& source) override {
    if (OnRenderToDisk) OnRenderToDisk(fractal, source);
  }
  void RenderFractalFile(const std::string& fileName) override {
    if (OnRenderFractalFile) OnRenderFractalFile(fileName);
  }
  void RenderParameterFile(const std::string& fileName) override {
    if (OnRenderParameterFile) OnRenderParameterFile(fileName);
  }
  void RenderParameterEntry(const std::string& entry, const std::string& fileName) override {
    if (OnRenderParameterEntry) OnRenderParameterEntry(entry, fileName);
  }

 private:
  TScopedRegistration<IRenderDialogs> FRegistration;
};

// Ends the registration of every tool window class and of the other tool window extension points.
void UnregisterToolWindowServices();

}  // namespace zt::test
