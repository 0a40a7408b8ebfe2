/*
 * Moves tool window placements between the manager and the settings, with one routine for both
 * directions: Load and Save run the same code, and whatever the serializer returns is set back on
 * the tool. A single pass visits the tools in the manager's order and notes the position each one
 * claims. Only after that pass are tools moved, because a move changes which tool an index stands
 * for.
 */
#include "controls/toolwindows/ToolPlacement.h"

#include "foundation/settings/ConfigManager.h"
#include "foundation/desktop/DesktopServices.h"
#include "foundation/settings/SettingSerializer.h"

namespace zt {

void TToolManagerAdapter::Serialize(TStructuredSerializer& s) {
  const int count = FToolManager.ToolCount();
  FOrder.assign(static_cast<std::size_t>(count), 0);
  std::vector<std::string> names;
  for (FIndex = 0; FIndex < count; ++FIndex) {
    names.push_back(FToolManager.Tools(FIndex).FormClassName());
    s.SerializeObject(names.back(), [this](TStructuredSerializer& item) { SerializeTool(item); });
  }
  RestoreOrder(names);
}

void TToolManagerAdapter::SerializeTool(TStructuredSerializer& s) {
  IToolConfiguration& tool = FToolManager.Tools(FIndex);
  FOrder[static_cast<std::size_t>(FIndex)] = s.SerializeInteger("Index", FIndex);
  tool.SetFullHeight(s.SerializeInteger("Height", tool.FullHeight()));
  tool.SetOpacity(s.SerializeInteger("Opacity", tool.Opacity()));
  const TRect floating = tool.FloatingRect();
  const std::int32_t left = s.SerializeInteger("FloatingLeft", floating.Left);
  const std::int32_t top = s.SerializeInteger("FloatingTop", floating.Top);
  const std::int32_t width = s.SerializeDpiInteger("FloatingWidth", floating.Right - floating.Left);
  const std::int32_t height = s.SerializeDpiInteger("FloatingHeight", floating.Bottom - floating.Top);
  // Position and size are kept apart so that only the size goes through the DPI-aware calls: left
  // 100 and width 300 make a right edge of 400. The rectangle is fitted to the monitors before the
  // tool gets it.
  TRect rect{left, top, left + width, top + height};
  FitRectToMonitors(rect);
  tool.SetFloatingRect(rect);
  // Docked comes before Visible because undocking makes a new floating form, and SetVisible has to
  // act on that form.
  tool.SetDocked(s.SerializeBool("Docked", tool.Docked()));
  tool.SetVisible(s.SerializeBool("Visible", tool.Visible()));
}

// Names[j] is the tool that was at position j when its index FOrder[j] was read; of two claiming one position
// the first wins, and positions no one claims are left alone.
void TToolManagerAdapter::RestoreOrder(const std::vector<std::string>& names) {
  // Tools A, B, C with FOrder 2, 0, 1: position 0 goes to B (B, A, C), position 1 to C (B, C, A),
  // and A is then already at 2. Tools are looked up by name because earlier moves have shifted the
  // indexes.
  const int count = static_cast<int>(FOrder.size());
  for (int target = 0; target < count; ++target) {
    int claimant = 0;
    while (claimant < count && FOrder[static_cast<std::size_t>(claimant)] != target) ++claimant;
    if (claimant == count) continue;
    const std::string& name = names[static_cast<std::size_t>(claimant)];
    for (int k = 0; k < FToolManager.ToolCount(); ++k) {
      if (FToolManager.Tools(k).FormClassName() != name) continue;
      if (k != target) FToolManager.Tools(k).Move(target);
      break;
    }
  }
}

void LoadToolManager(const TConfigManager& manager, IToolManager& toolManager) {
  const auto reader = manager.AutoReader("Tools");
  MakeInterfaced<TToolManagerAdapter>(toolManager)->Load(reader->GetSerializer());
}

void SaveToolManager(const TConfigManager& manager, IToolManager& toolManager) {
  const auto writer = manager.AutoWriter("Tools");
  MakeInterfaced<TToolManagerAdapter>(toolManager)->Save(writer->GetSerializer());
}

}  // namespace zt
