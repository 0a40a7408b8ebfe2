#pragma once
// The program-wide configuration: one manager owned by the process, reached through ConfigManager(), with its
// sections as plain objects. It is loaded from the settings store at start-up and saved when the process ends;
// whoever changes settings calls Notify afterwards so that subscribed windows refresh. The user interface
// derives its own manager, which creates its derived sections through the factories below.
//
// Used from the main thread. The manager's lock guards its subscription list; the Server section has a lock of
// its own.

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/settings/Configuration.h"
#include "foundation/NotificationManager.h"
#include "foundation/settings/ServerConfiguration.h"
#include "foundation/settings/SettingSerializer.h"

namespace zt {

class TConfigManager : public TLockedNotificationManager {
 public:
  // RegistryKey: the key that holds all settings, ending in a backslash ("\Software\Zentrovarium\6.0\").
  // The sections are made by CreateSections, which MakeConfigManager calls right after construction (the
  // section factories are virtual and cannot be called from here).
  explicit TConfigManager(std::string registryKey);
  ~TConfigManager() override;

  // Creates the sections once: Fractal, Gradient, Editor, Browser (factories), Render, General (factory),
  // Folder, Server; every one starts at its defaults.
  void CreateSections();

  TBrowserConfiguration& Browser() const { return *FBrowser; }
  TEditorConfiguration& Editor() const { return *FEditor; }
  TFolderConfiguration& Folder() const { return *FFolder; }
  TFractalConfiguration& Fractal() const { return *FFractal; }
  TGeneralConfiguration& General() const { return *FGeneral; }
  TGradientConfiguration& Gradient() const { return *FGradient; }
  TRenderConfiguration& Render() const { return *FRender; }
  TServerConfiguration& Server() const { return *FServer; }

  const std::string& ProductName() const { return FProductName; }
  void SetProductName(const std::string& productName) { FProductName = productName; }
  std::int32_t ProductVersion() const { return FProductVersion; }
  void SetProductVersion(std::int32_t productVersion);
  const std::string& RegistryKey() const { return FRegistryKey; }

  // Serializers reading or writing the key RegistryKey + Setting of the current user's settings.
  TInterfacePtr<IStructuredSerializer> AutoReader(const std::string& setting) const;
  TInterfacePtr<IStructuredSerializer> AutoWriter(const std::string& setting) const;

  void Load();
  // Loads the "Server" section alone (the server re-reads it while it calculates).
  void LoadServer();
  // Writes the sections of SerializeSaved.
  void Save();
  // Tells the subscribers that settings changed, with the manager as sender.
  void Notify() { TNotificationManager::Notify(); }

  // The objects "General", "Fractal", "Gradient", "Editor", "Browser", "Render" and "Folder". The Server
  // section is not part of it: the user interface's manager serializes the calculation's sections and "Server"
  // in server mode.
  virtual void Serialize(TStructuredSerializer& serializer);
  // The sections Save writes: those of Serialize, unless a derived manager writes fewer.
  virtual void SerializeSaved(TStructuredSerializer& serializer) { Serialize(serializer); }

 protected:
  virtual std::unique_ptr<TBrowserConfiguration> CreateBrowserConfiguration();
  virtual std::unique_ptr<TEditorConfiguration> CreateEditorConfiguration();
  virtual std::unique_ptr<TFractalConfiguration> CreateFractalConfiguration();
  virtual std::unique_ptr<TGeneralConfiguration> CreateGeneralConfiguration();
  virtual std::unique_ptr<TGradientConfiguration> CreateGradientConfiguration();

  // The objects that what is calculated depends on: "General" (the code the compiler generates, its messages),
  // "Fractal" (the deep-zoom switches) and "Folder" (where formulas are looked up). The server mode serializes
  // them with "Server", so that it calculates as the desktop program does.
  void SerializeCalculation(TStructuredSerializer& serializer);
  // The object "Server" alone, for the server mode.
  void SerializeServer(TStructuredSerializer& serializer);

 private:
  std::unique_ptr<TBrowserConfiguration> FBrowser;
  std::unique_ptr<TEditorConfiguration> FEditor;
  std::unique_ptr<TFolderConfiguration> FFolder;
  std::unique_ptr<TFractalConfiguration> FFractal;
  std::unique_ptr<TGeneralConfiguration> FGeneral;
  std::unique_ptr<TGradientConfiguration> FGradient;
  std::string FProductName;
  std::int32_t FProductVersion = 0;
  std::string FRegistryKey;
  std::unique_ptr<TRenderConfiguration> FRender;
  std::unique_ptr<TServerConfiguration> FServer;
};

// Constructs a manager (or a derived one) and creates its sections.
template <class TManager, class... TArgs>
std::unique_ptr<TManager> MakeConfigManager(TArgs&&... args) {
  auto manager = std::make_unique<TManager>(std::forward<TArgs>(args)...);
  manager->CreateSections();
  return manager;
}

// The process's manager; nullptr before InitializeConfigManager.
TConfigManager* ConfigManager();

// Makes Manager the process's manager, loads it, and arranges that it is saved and freed when the process ends
// (an exit procedure). Called once during start-up.
void InitializeConfigManager(std::unique_ptr<TConfigManager> manager);

}  // namespace zt
