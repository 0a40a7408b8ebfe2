#include "shell/ToolWindowServices.h"

namespace zt {

const char* ToolClassName(TToolKind kind) {
  static constexpr const char* kNames[kToolKindCount] = {
      "TLayerToolForm",      "TFractalToolForm", "TGradientToolForm", "TModeToolForm",     "TTimelineToolForm",
      "TStatisticsToolForm", "TNetworkToolForm", "TRenderToolForm",   "TMessagesToolForm", "TCyclingToolForm",
  };
  return kNames[static_cast<std::size_t>(kind)];
}

TToolWindowServices& ToolWindowServices() {
  static TToolWindowServices services;
  return services;
}

}  // namespace zt
