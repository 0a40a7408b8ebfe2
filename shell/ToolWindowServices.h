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

struct TToolWindowServices {
  // A slot is filled when its Create is set; its Name is then the kind's ToolClassName.
  std::array<TToolFormClass, kToolKindCount> ToolClasses;
  // The animation bar of a fractal window: a child of Parent that follows Window's document; while the slot is
  // empty the windows have none.
  std::function<QWidget*(TFractalForm& window, QWidget& parent)> CreateAnimationBar;
  // The modal "Select Color" dialog without opacity, starting from Color: the chosen colour, or Color when the
  // user cancels. Empty until the tool window library is installed.
  std::function<TColor(TColor color)> SelectColor;

  TToolFormClass& Slot(TToolKind kind) { return ToolClasses[static_cast<std::size_t>(kind)]; }
};

TToolWindowServices& ToolWindowServices();

}  // namespace zt
