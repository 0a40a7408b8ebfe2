/*
 * Keeps one pointer per tool kind in a table that starts out all null and is indexed by the enum's
 * value; registration writes it and lookup reads it.
 */
#include "shell/ToolWindowServices.h"

#include <array>

namespace zt {
namespace {

std::array<IToolWindowClass*, kToolKindCount>& ToolWindowClasses() {
  static std::array<IToolWindowClass*, kToolKindCount> classes{};
  return classes;
}

}  // namespace

const char* ToolClassName(TToolKind kind) {
  // In the order of TToolKind: tkGradient has the value 2 and gives "TGradientToolForm".
  static constexpr const char* kNames[kToolKindCount] = {
      "TLayerToolForm",      "TFractalToolForm", "TGradientToolForm", "TModeToolForm",     "TTimelineToolForm",
      "TStatisticsToolForm", "TNetworkToolForm", "TRenderToolForm",   "TMessagesToolForm", "TCyclingToolForm",
  };
  return kNames[static_cast<std::size_t>(kind)];
}

IToolWindowClass* ToolWindowClass(TToolKind kind) { return ToolWindowClasses()[static_cast<std::size_t>(kind)]; }

void SetToolWindowClass(TToolKind kind, IToolWindowClass* windowClass) {
  ToolWindowClasses()[static_cast<std::size_t>(kind)] = windowClass;
}

}  // namespace zt
