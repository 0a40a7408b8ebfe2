/*
 * Keeps the process's one configuration manager and moves its settings to and from the registry of
 * the current user. InitializeConfigManager takes the manager over, makes its sections, loads
 * stored values on top of the defaults and registers the save at exit. Load and Save differ only
 * in the serializer they pass on, since the same section functions handle both directions. The
 * sections must exist before that, because the serialize functions dereference them unchecked.
 */
#include "foundation/settings/ConfigManager.h"
#include "foundation/settings/ConfigManagerExit.h"

#include <cstdlib>
#include <mutex>

#include "foundation/settings/RegistrySerializer.h"

namespace zt {
namespace {

// Null until InitializeConfigManager and again once the exit handler has freed the manager.
std::unique_ptr<TConfigManager> gConfigManager;

// Suppresses only the save at exit; a direct call of Save still writes.
bool gKeepUnsaved = false;

// Runs at process exit, before the foundation's static objects go.
void SaveAndFreeConfigManager() {
  if (!gConfigManager) return;
  if (!gKeepUnsaved) gConfigManager->Save();
  gConfigManager.reset();
}

}  // namespace

// Configuration.cpp declares this function itself instead of including the manager's header, so
// both signatures must change together.
const TGeneralConfiguration* GlobalGeneralConfiguration() {
  return gConfigManager ? &gConfigManager->General() : nullptr;
}

TConfigManager::TConfigManager(std::string registryKey) : FRegistryKey(std::move(registryKey)) {}

// Frees the sections in the reverse of the order CreateSections makes them; the alphabetical
// member order would give another sequence.
TConfigManager::~TConfigManager() {
  FServer.reset();
  FFolder.reset();
  FGeneral.reset();
  FRender.reset();
  FBrowser.reset();
  FEditor.reset();
  FGradient.reset();
  FFractal.reset();
}

void TConfigManager::CreateSections() {
  // FFractal is made first and stands for all sections, so the second call, from
  // InitializeConfigManager after MakeConfigManager, keeps the existing ones.
  if (FFractal) return;
  FFractal = CreateFractalConfiguration();
  FGradient = CreateGradientConfiguration();
  FEditor = CreateEditorConfiguration();
  FBrowser = CreateBrowserConfiguration();
  FRender = std::make_unique<TRenderConfiguration>();
  FGeneral = CreateGeneralConfiguration();
  FFolder = std::make_unique<TFolderConfiguration>();
  FServer = std::make_unique<TServerConfiguration>(FProductVersion);
  // The sections of a derived manager add settings of their own, which start at their defaults too.
  TConfigManager::Serialize(DefaultReader());
}

// Works before and after CreateSections: the version is either passed to the new Server section
// there or forwarded here.
void TConfigManager::SetProductVersion(std::int32_t productVersion) {
  FProductVersion = productVersion;
  if (FServer) FServer->SetProductVersion(productVersion);
}

std::unique_ptr<TBrowserConfiguration> TConfigManager::CreateBrowserConfiguration() {
  return std::make_unique<TBrowserConfiguration>();
}
std::unique_ptr<TEditorConfiguration> TConfigManager::CreateEditorConfiguration() {
  return std::make_unique<TEditorConfiguration>();
}
std::unique_ptr<TFractalConfiguration> TConfigManager::CreateFractalConfiguration() {
  return std::make_unique<TFractalConfiguration>();
}
std::unique_ptr<TGeneralConfiguration> TConfigManager::CreateGeneralConfiguration() {
  return std::make_unique<TGeneralConfiguration>();
}
std::unique_ptr<TGradientConfiguration> TConfigManager::CreateGradientConfiguration() {
  return std::make_unique<TGradientConfiguration>();
}

// The setting is appended without a separator, hence the key's closing backslash; an empty setting
// addresses the key itself.
TInterfacePtr<IStructuredSerializer> TConfigManager::AutoReader(const std::string& setting) const {
  return CreateRegistryReader(FRegistryKey + setting, TRegistryRoot::srCurrentUser);
}

TInterfacePtr<IStructuredSerializer> TConfigManager::AutoWriter(const std::string& setting) const {
  return CreateRegistryWriter(FRegistryKey + setting, TRegistryRoot::srCurrentUser);
}

void TConfigManager::Load() { Serialize(AutoReader("")->GetSerializer()); }

void TConfigManager::LoadServer() { SerializeServer(AutoReader("")->GetSerializer()); }

// Goes through SerializeSaved, so a derived manager can write fewer sections than Load reads.
void TConfigManager::Save() { SerializeSaved(AutoWriter("")->GetSerializer()); }

// The object names are part of the stored layout: a renamed one no longer finds its saved
// settings.
void TConfigManager::Serialize(TStructuredSerializer& s) {
  s.SerializeObject("General", [this](TStructuredSerializer& item) { FGeneral->Serialize(item); });
  s.SerializeObject("Fractal", [this](TStructuredSerializer& item) { FFractal->Serialize(item); });
  s.SerializeObject("Gradient", [this](TStructuredSerializer& item) { FGradient->Serialize(item); });
  s.SerializeObject("Editor", [this](TStructuredSerializer& item) { FEditor->Serialize(item); });
  s.SerializeObject("Browser", [this](TStructuredSerializer& item) { FBrowser->Serialize(item); });
  s.SerializeObject("Render", [this](TStructuredSerializer& item) { FRender->Serialize(item); });
  s.SerializeObject("Folder", [this](TStructuredSerializer& item) { FFolder->Serialize(item); });
}

void TConfigManager::SerializeCalculation(TStructuredSerializer& s) {
  s.SerializeObject("General", [this](TStructuredSerializer& item) { FGeneral->Serialize(item); });
  s.SerializeObject("Fractal", [this](TStructuredSerializer& item) { FFractal->Serialize(item); });
  s.SerializeObject("Folder", [this](TStructuredSerializer& item) { FFolder->Serialize(item); });
}

void TConfigManager::SerializeServer(TStructuredSerializer& s) {
  s.SerializeObject("Server", [this](TStructuredSerializer& item) { FServer->Serialize(item); });
}

TConfigManager* ConfigManager() { return gConfigManager.get(); }

// The manager must not be null. Sections come before Load, which fills them.
void InitializeConfigManager(std::unique_ptr<TConfigManager> manager) {
  static std::once_flag registered;
  gConfigManager = std::move(manager);
  gConfigManager->CreateSections();
  gConfigManager->Load();
  // Registered once even if a later call replaces the manager. Exit handlers and static
  // destructors run in reverse order, so statics completed before this point still exist during
  // the save.
  std::call_once(registered, [] { std::atexit(SaveAndFreeConfigManager); });
}

void KeepConfigManagerUnsaved() { gKeepUnsaved = true; }

}  // namespace zt
