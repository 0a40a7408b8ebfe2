#pragma once
// The user interface's configuration manager: the foundation's manager with the user interface's sections, and
// in server mode only the sections the calculation reads and "Server" in the store. It is the one manager of the process; ConfigManager()
// returns it too. Form and tool-window placement through it lives in FormPlacement.h.
//
// Main thread only (the Server section has a lock of its own).

#include <memory>

#include "controls/settings/UIConfiguration.h"
#include "foundation/settings/ConfigManager.h"
#include "foundation/ProgramVersion.h"

namespace zt {

class TUIConfigManager : public TConfigManager {
 public:
  // Takes the settings key, product name and version from Information; in its server mode only the calculation's
  // sections and "Server" are loaded and saved. Create it with MakeConfigManager.
  explicit TUIConfigManager(const TProgramInformation& information = ProgramInformation());

  void Serialize(TStructuredSerializer& serializer) override;
  // In server mode only "Server": the server reads the calculation's sections, but they are the desktop program's.
  void SerializeSaved(TStructuredSerializer& serializer) override;

  TBrowserUIConfiguration& Browser() const { return static_cast<TBrowserUIConfiguration&>(TConfigManager::Browser()); }
  TEditorUIConfiguration& Editor() const { return static_cast<TEditorUIConfiguration&>(TConfigManager::Editor()); }
  TFractalUIConfiguration& Fractal() const { return static_cast<TFractalUIConfiguration&>(TConfigManager::Fractal()); }
  TGeneralUIConfiguration& General() const { return static_cast<TGeneralUIConfiguration&>(TConfigManager::General()); }
  TGradientUIConfiguration& Gradient() const {
    return static_cast<TGradientUIConfiguration&>(TConfigManager::Gradient());
  }

 protected:
  std::unique_ptr<TBrowserConfiguration> CreateBrowserConfiguration() override;
  std::unique_ptr<TEditorConfiguration> CreateEditorConfiguration() override;
  std::unique_ptr<TFractalConfiguration> CreateFractalConfiguration() override;
  std::unique_ptr<TGeneralConfiguration> CreateGeneralConfiguration() override;
  std::unique_ptr<TGradientConfiguration> CreateGradientConfiguration() override;

 private:
  bool FIsServer;
};

// The process's manager when it is the program's (InitializeConfigManager with a TUIConfigManager); nullptr
// before or for another kind.
TUIConfigManager* UIConfigManager();

}  // namespace zt
