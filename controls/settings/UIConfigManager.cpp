/*
 * Extends the foundation's configuration manager with the user interface's section classes and a
 * server mode. The mode is read once from the program information and then decides which sections
 * are loaded and which are saved. The factory methods supply the section objects.
 */
#include "controls/settings/UIConfigManager.h"

namespace zt {

TUIConfigManager::TUIConfigManager(const TProgramInformation& information)
    : TConfigManager(information.RegistryRootKey()), FIsServer(information.IsServer()) {
  // The server flag is already set by the initializer list; name and major version follow from the
  // same program information.
  SetProductName(information.NameAndVersion());
  SetProductVersion(information.Version().Major());
}

void TUIConfigManager::Serialize(TStructuredSerializer& s) {
  if (FIsServer) {
    SerializeCalculation(s);
    SerializeServer(s);
  } else {
    TConfigManager::Serialize(s);
  }
}

void TUIConfigManager::SerializeSaved(TStructuredSerializer& s) {
  if (FIsServer)
    SerializeServer(s);
  else
    Serialize(s);
}

std::unique_ptr<TBrowserConfiguration> TUIConfigManager::CreateBrowserConfiguration() {
  // The accessor Browser() casts the base's section to this type without a check, so the factory
  // must create exactly this type or one derived from it. The same holds for the four factories
  // below.
  return std::make_unique<TBrowserUIConfiguration>();
}
std::unique_ptr<TEditorConfiguration> TUIConfigManager::CreateEditorConfiguration() {
  return std::make_unique<TEditorUIConfiguration>();
}
std::unique_ptr<TFractalConfiguration> TUIConfigManager::CreateFractalConfiguration() {
  return std::make_unique<TFractalUIConfiguration>();
}
std::unique_ptr<TGeneralConfiguration> TUIConfigManager::CreateGeneralConfiguration() {
  return std::make_unique<TGeneralUIConfiguration>();
}
std::unique_ptr<TGradientConfiguration> TUIConfigManager::CreateGradientConfiguration() {
  return std::make_unique<TGradientUIConfiguration>();
}

TUIConfigManager* UIConfigManager() { return dynamic_cast<TUIConfigManager*>(ConfigManager()); }

}  // namespace zt
