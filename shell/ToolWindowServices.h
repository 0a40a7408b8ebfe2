#pragma once
// The tool windows as the shell knows them: the tool window class of each kind, and the dialogs and windows of the
// libraries above that fractal windows and dialogs call. Each is an abstract class that the tool window library
// (and the libraries of the network, render and compiler message tools) registers from the program's entry, before
// the main form exists. The main form registers the tool window classes with its tool manager; the action of a kind
// without a class stays hidden, and a command whose class is not registered stays disabled.
//
// Main thread only.

#include <memory>
#include <string>

#include "controls/toolwindows/ToolForm.h"
#include "controls/toolwindows/ToolManager.h"
#include "foundation/Color.h"
#include "shell/ExtensionPoint.h"

class QWidget;

namespace zt {

class TFractalForm;
class TGradient;
class TInteractiveFractal;

// In the order the main form registers them.
enum class TToolKind {
  tkLayer,
  tkFractal,
  tkGradient,
  tkMode,
  tkTimeline,
  tkStatistics,
  tkNetwork,
  tkRender,
  tkMessages,
  tkCycling,
};
inline constexpr int kToolKindCount = 10;

// The form class name a tool is registered and stored under ("TLayerToolForm").
const char* ToolClassName(TToolKind kind);

// What a fractal window reads of layers dragged out of a Layers list (the drag object implements it): the
// selected items of the active fractal window's document are dragged.
class ILayerDragData {
 protected:
  virtual ~ILayerDragData() = default;
};

// Makes the tool windows of one kind: TToolWindowClassOf below for most, a class of their own for tool windows that
// need more than their tool and panel (netui/NetworkToolForm.h, shell/render/RenderToolForm.h).
class IToolWindowClass {
 public:
  virtual std::unique_ptr<TToolForm> Create(TToolConfig& config, TToolPanel* panel) = 0;

 protected:
  ~IToolWindowClass() = default;
};

// The class registered for Kind; nullptr while none is.
IToolWindowClass* ToolWindowClass(TToolKind kind);
// Registers WindowClass for Kind (nullptr: none). Not owned: it outlives its registration.
void SetToolWindowClass(TToolKind kind, IToolWindowClass* windowClass);

// Makes a TForm(config, panel) and completes its construction.
template <class TForm>
class TToolWindowClassOf final : public IToolWindowClass {
 public:
  std::unique_ptr<TToolForm> Create(TToolConfig& config, TToolPanel* panel) override {
    auto form = std::make_unique<TForm>(config, panel);
    form->AfterConstruction();
    return form;
  }
};

// Registers TToolWindowClassOf<TForm> for Kind.
template <class TForm>
void RegisterToolWindowClass(TToolKind kind) {
  static TToolWindowClassOf<TForm> windowClass;
  SetToolWindowClass(kind, &windowClass);
}

// A fractal window's animation bar and its animation commands (TAnimationTools, tools/ToolServices.h).
class IAnimationTools {
 public:
  // The animation bar of Window: a child of Parent that follows Window's document.
  virtual QWidget* CreateAnimationBar(TFractalForm& window, QWidget& parent) = 0;
  // Plays Window's animation from its current frame.
  virtual void Play(TFractalForm& window) = 0;
  // Starts cycling the active layer's colours of Window forward or backward.
  virtual void CycleColors(TFractalForm& window, bool forward) = 0;
  // The modal Time Settings dialog for Window's document.
  virtual void TimeSettings(TFractalForm& window) = 0;

 protected:
  ~IAnimationTools() = default;
};

// The colour dialogs of the Gradient window (TColorDialogs, tools/gradient/GradientToolForm.h).
class IColorDialogs {
 public:
  // The modal Randomize and Adjust Colors dialogs on a gradient.
  virtual void RandomizeCustom(TGradient& gradient) = 0;
  virtual void AdjustColors(TGradient& gradient) = 0;
  // The modal "Select Color" dialog without opacity, starting from Color: the chosen colour, or Color when the
  // user cancels.
  virtual TColor SelectColor(TColor color) = 0;

 protected:
  ~IColorDialogs() = default;
};

// The Exploring window, one for the program (TExploreWindow, tools/modes/ExploreForm.h).
class IExploreWindow {
 public:
  // Shows it for the Explore mode that has just started; the active fractal window calls it.
  virtual void Show() = 0;

 protected:
  ~IExploreWindow() = default;
};

// The render dialogs (TRenderDialogs, shell/render/RenderRoutines.h); each queues the render jobs it defines.
class IRenderDialogs {
 public:
  // For Fractal, whose source Source names (a fractal window's Render to Disk).
  virtual void RenderToDisk(TInteractiveFractal& fractal, const std::string& source) = 0;
  // For a fractal file, for every entry of a parameter file, and for one entry of a parameter file (the browser's
  // Render to Disk).
  virtual void RenderFractalFile(const std::string& fileName) = 0;
  virtual void RenderParameterFile(const std::string& fileName) = 0;
  virtual void RenderParameterEntry(const std::string& entry, const std::string& fileName) = 0;

 protected:
  ~IRenderDialogs() = default;
};

}  // namespace zt
