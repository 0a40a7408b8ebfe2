#pragma once
// Where the tool windows are: their order, docked height, opacity, floating rectangle and whether they are
// docked and shown, kept under the settings key "Tools", one object per tool named after its form class. The
// tool manager implements IToolManager; loading restores the stored order through IToolConfiguration::Move.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/images/BackingBitmap.h"
#include "foundation/Interface.h"

namespace zt {

class TConfigManager;
class TStructuredSerializer;

// One registered tool window.
class IToolConfiguration {
 public:
  virtual std::string FormClassName() const = 0;
  // The docked, expanded panel's height in pixels (not scaled).
  virtual std::int32_t FullHeight() const = 0;
  virtual void SetFullHeight(std::int32_t value) = 0;
  virtual std::int32_t Opacity() const = 0;
  virtual void SetOpacity(std::int32_t value) = 0;
  // The floating window's bounds in screen coordinates.
  virtual TRect FloatingRect() const = 0;
  virtual void SetFloatingRect(const TRect& value) = 0;
  virtual bool Docked() const = 0;
  virtual void SetDocked(bool value) = 0;
  virtual bool Visible() const = 0;
  virtual void SetVisible(bool value) = 0;
  // Moves this tool to NewIndex in the manager's order.
  virtual void Move(int newIndex) = 0;

 protected:
  ~IToolConfiguration() = default;
};

class IToolManager {
 public:
  virtual int ToolCount() const = 0;
  virtual IToolConfiguration& Tools(int index) = 0;

 protected:
  ~IToolManager() = default;
};

// Reads (Load) or writes (Save) through a serializer positioned on the key to use.
class IConfigAdapter : public virtual IInterface {
 public:
  virtual void Load(TStructuredSerializer& serializer) = 0;
  virtual void Save(TStructuredSerializer& serializer) = 0;

 protected:
  ~IConfigAdapter() = default;
};

class TToolManagerAdapter : public TInterfacedObject, public IConfigAdapter {
 public:
  explicit TToolManagerAdapter(IToolManager& toolManager) : FToolManager(toolManager) {}

  void Load(TStructuredSerializer& serializer) override { Serialize(serializer); }
  void Save(TStructuredSerializer& serializer) override { Serialize(serializer); }

 private:
  void Serialize(TStructuredSerializer& serializer);
  void SerializeTool(TStructuredSerializer& serializer);
  void RestoreOrder(const std::vector<std::string>& names);

  IToolManager& FToolManager;
  int FIndex = 0;
  std::vector<std::int32_t> FOrder;
};

// The tools under "Tools" of Manager's key, at the screen's DPI.
void LoadToolManager(const TConfigManager& manager, IToolManager& toolManager);
void SaveToolManager(const TConfigManager& manager, IToolManager& toolManager);

}  // namespace zt
