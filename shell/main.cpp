// Zt6: the desktop program and, started with "/server" or "--server" first, the calculation server: with its window,
// or headless (with "--headless", or where there is no display).

#include <QApplication>
#include <string>
#include <vector>

#include "controls/OpenGLContext.h"
#include "controls/UserInterfaceServices.h"
#include "document/PreviewCache.h"
#include "document/RenderManager.h"
#include "editor/EditorServices.h"
#include "foundation/InitializationManager.h"
#include "foundation/ProgramVersion.h"
#include "netui/NetworkToolForm.h"
#include "netui/ServerMode.h"
#include "netui/ServerSettingsCommand.h"
#include "network/NetworkManager.h"
#include "shell/AboutForm.h"
#include "shell/desktop/DesktopOpener.h"
#include "shell/fractal/FractalOpeners.h"
#include "shell/help/HelpViewer.h"
#include "shell/MenuImages.h"
#include "shell/options/OptionsForm.h"
#include "shell/desktop/SessionBusDesktop.h"
#include "shell/ShellHooks.h"
#include "shell/ShellApplication.h"
#include "shell/Startup.h"
#include "shell/render/RenderRoutines.h"
#include "tools/ToolServices.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  zt::PrepareProcess();
  // Settings given on the command line need no display, and no running server may take them over.
  if (zt::IsServerSettingsCommand(arguments)) return zt::RunServerSettingsCommand(argc, argv, arguments);
  // The headless server needs no user interface: it chooses before any application object exists.
  if (zt::IsHeadlessServerStart(arguments)) return zt::RunHeadlessServer(argc, argv, arguments);
  zt::InitializeShellResources();
  zt::TShellApplication application(argc, argv);
  zt::PrepareApplication();
  const zt::TUserInterfaceServices services;
  // Launcher progress and keep-awake through the session bus, where there is one.
  const zt::TSessionBusDesktop sessionBus;
  // Help pages, popups and F1; the popup topics load among the start-up jobs.
  const zt::THelpViewer helpViewer;
  // Help pages open with the desktop's opener, and a desktop without a program for them says so.
  const zt::TDesktopOpener desktopOpener;
  zt::InstallOpenGLContexts();
  zt::InstallEditorServices();
  zt::InstallToolWindowServices();
  zt::InstallFractalOpeners();
  zt::InstallRenderRoutines();
  zt::InstallNetworkToolWindow();
  zt::TProgramStartupSteps startupSteps(arguments);
  zt::Register<zt::IStartupSteps>(&startupSteps);
  zt::InstallAboutForms();
  zt::InstallOptionsForm();
  zt::InstallServerWindow();
  // The render queue is taken up among the start-up jobs; it stops its jobs before the application goes.
  zt::InitializeRenderQueue();
  // The desktop program connects to the calculation servers of its settings once they are read; their threads stop
  // before the program ends.
  if (!zt::IsServerCommandLine(arguments)) zt::InitializationManager().AddJob(zt::InitializeNetworkManager);
  // The browser's preview caches open among the start-up jobs; their end ends the preview threads.
  zt::InitializePreviewManager();
  const int exitCode = zt::RunProgram(arguments);
  zt::FreePreviewManager();
  zt::FreeRenderManager();
  zt::FreeNetworkManager();
  return exitCode;
}
