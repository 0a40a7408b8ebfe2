/*
 * Runs the calculation server in one of two ways: around a TServerForm in the windowed
 * application, or around a bare TServerHost under a QCoreApplication. IsHeadlessServerStart picks
 * the way from the arguments and the environment, and the windowed way is reached through the
 * IServerWindow that InstallServerWindow registers. In both, TServerSignals' callbacks end the
 * event loop or reload the settings and update the running host's scope.
 */
#include "netui/ServerMode.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLocale>
#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "controls/settings/UIConfigManager.h"
#include "foundation/settings/ConfigManager.h"
#include "foundation/settings/ConfigManagerExit.h"
#include "foundation/InitializationManager.h"
#include "foundation/ProgramVersion.h"
#include "foundation/settings/ServerConfiguration.h"
#include "netui/ServerForm.h"
#include "netui/ServerResources.h"
#include "netui/ServerSignals.h"
#include "network/ServerHost.h"
#include "shell/ShellHooks.h"
#include "shell/desktop/SingleInstance.h"

namespace zt {
namespace {

bool HasDisplay() { return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr; }

// A second start's hand-over reaches the first server's window.
void ConnectHandOver(TServerForm& form) {
  // Only direct children of the application object are searched, so the TSingleInstance must
  // already be parented there.
  for (QObject* child : QCoreApplication::instance()->children())
    if (auto* instance = dynamic_cast<TSingleInstance*>(child))
      instance->OnHandOver = [&form](const TCommandLineHandOver&) { form.BringToFront(); };
}

int RunServerWindow() {
  KeepConfigManagerUnsaved();
  QApplication::setApplicationDisplayName(kServerTitle);
  QApplication::setWindowIcon(ServerIcon());
  TServerForm form;
  form.setWindowIcon(ServerIcon());
  ConnectHandOver(form);
  TServerSignals stopSignals;
  stopSignals.OnStop = [&form] { form.close(); };
  stopSignals.OnReload = [&form] {
    ReloadServerSettings();
    form.Host().Log("Settings reloaded");
    form.Host().UpdateScope();
  };
  // A stop signal takes the same path as closing the window: close, OnClosed, quit, and exec
  // returns.
  form.OnClosed = [] { QCoreApplication::quit(); };
  form.ShowAtStart();
  QApplication::exec();
  return 0;
}

}  // namespace

bool IsHeadlessServerStart(const std::vector<std::string>& arguments) {
  if (!IsServerCommandLine(arguments)) return false;
  // The option counts at any position, but only once IsServerCommandLine has accepted the
  // arguments.
  for (const std::string& argument : arguments)
    if (argument == kHeadlessOption) return true;
  return !HasDisplay();
}

int RunHeadlessServer(int& argc, char** argv, const std::vector<std::string>& arguments) {
  QCoreApplication application(argc, argv);
  // Must follow the QCoreApplication constructor, which on Unix adopts the environment's locale,
  // possibly with a decimal comma.
  std::setlocale(LC_NUMERIC, "C");
  QLocale::setDefault(QLocale::c());
  QCoreApplication::setApplicationName("Zentrovarium");
  const TProgramInformation information(arguments);
  InitializeConfigManager(MakeConfigManager<TUIConfigManager>(information));
  KeepConfigManagerUnsaved();
  // An exit code here ends the start before the jobs run or a host exists.
  if (const std::optional<int> exitCode = CheckSingleInstance(arguments)) return *exitCode;
  InitializationManager().RunJobs();

  TServerHost host(ConfigManager()->Server());
  host.OnLog = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
  if (!host.Start()) return 1;
  TServerSignals stopSignals;
  stopSignals.OnStop = [] { QCoreApplication::quit(); };
  stopSignals.OnReload = [&host] {
    ReloadServerSettings();
    host.Log("Settings reloaded");
    host.UpdateScope();
  };
  QCoreApplication::exec();
  host.Stop();
  return 0;
}

namespace {

class TServerWindow final : public IServerWindow {
 public:
  int RunServer() override { return RunServerWindow(); }
};

}  // namespace

void InstallServerWindow() {
  // Static because the registration is given a pointer that has to outlive this call.
  static TServerWindow window;
  Register<IServerWindow>(&window);
}

}  // namespace zt
