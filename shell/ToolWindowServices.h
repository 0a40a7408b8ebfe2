#pragma once
// The tool windows as the shell knows them: one slot per tool window class, filled by the tool window library (and
// the libraries of the network, render and compiler message tools) from the program's entry, before the main form
// exists. The main form registers the filled slots with its tool manager; the action of an empty slot stays
// hidden.
//
// Main thread only.

#include <array>
#include <functional>
#include <string>

#include "controls/ToolForm.h"
#include "controls/ToolManager.h"
#include "foundation/Color.h"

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

// The fractal window's commands that tool windows and dialogs carry out; a command stays disabled while its slot
// is empty.
struct TFractalWindowCommands {
  // Plays Window's animation from its current frame.
  std::function<void(TFractalForm& window)> Play;
  // Starts cycling the active layer's colours of Window forward or backward.
  std::function<void(TFractalForm& window, bool forward)> CycleColors;
  // The modal Time Settings dialog for Window's document.
  std::function<void(TFractalForm& window)> TimeSettings;
  // The modal Randomize and Adjust Colors dialogs on a gradient.
  std::function<void(TGradient& gradient)> RandomizeCustom;
  std::function<void(TGradient& gradient)> AdjustColors;
  // The render dialog for Fractal, whose source Source names; it queues the render jobs it defines.
  std::function<void(TInteractiveFractal& fractal, const std::string& source)> RenderToDisk;
  // The render dialog for a fractal file, for every entry of a parameter file, and for one entry of a parameter
  // file (the browser's Render to Disk).
  std::function<void(const std::string& fileName)> RenderFractalFile;
  std::function<void(const std::string& fileName)> RenderParameterFile;
  std::function<void(const std::string& entry, const std::string& fileName)> RenderParameterEntry;
};

struct TToolWindowServices {
  // A slot is filled when its Create is set; its Name is then the kind's ToolClassName.
  std::array<TToolFormClass, kToolKindCount> ToolClasses;
  // The animation bar of a fractal window: a child of Parent that follows Window's document; while the slot is
  // empty the windows have none.
  std::function<QWidget*(TFractalForm& window, QWidget& parent)> CreateAnimationBar;
  // The modal "Select Color" dialog without opacity, starting from Color: the chosen colour, or Color when the
  // user cancels. Empty until the tool window library is installed.
  std::function<TColor(TColor color)> SelectColor;

  // Shows the Exploring window (one for the program) for the Explore mode that has just started; the active
  // fractal window calls it.
  std::function<void()> ShowExploreForm;

  TFractalWindowCommands FractalCommands;
  TToolFormClass& Slot(TToolKind kind) { return ToolClasses[static_cast<std::size_t>(kind)]; }
};

TToolWindowServices& ToolWindowServices();

}  // namespace zt
