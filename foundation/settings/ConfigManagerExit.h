#pragma once
// How the process's configuration manager ends. InitializeConfigManager (ConfigManager.h) arranges that it is saved
// when the process ends; a run whose settings are written only by who changes them (the calculation server) asks
// for no save at the end.
//
// Main thread only.

namespace zt {

// From now on the process ends without saving the configuration manager.
void KeepConfigManagerUnsaved();

}  // namespace zt
