#include "shell/Startup.h"

#include <QApplication>
#include <QLocale>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "controls/MessageDialogs.h"
#include "controls/settings/UIConfigManager.h"
#include "controls/UIUtilities.h"
#include "foundation/InitializationManager.h"
#include "foundation/ProcessorFeatures.h"
#include "foundation/ProgramVersion.h"
#include "platform/CrashReport.h"
#include "shell/AutoSetup.h"
#include "shell/desktop/ClipboardManager.h"
#include "shell/DocumentForm.h"
#include "shell/EditorServices.h"
#include "shell/ExceptionReport.h"
#include "shell/desktop/FileAssociations.h"
#include "shell/fractal/FractalOpeners.h"
#include "shell/MainForm.h"
#include "shell/ShellApplication.h"
#include "shell/ShellHooks.h"
#include "shell/desktop/SingleInstance.h"

namespace zt {
namespace {

void WriteTerminateReport() {
  if (const std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& exception) {
      platform::WriteCrashReport(exception, kBugReportPreface);
    } catch (...) {
      platform::WriteCrashReport(std::logic_error("An object that is no exception ended the program"),
                                 kBugReportPreface);
    }
  } else {
    platform::WriteCrashReport(std::logic_error("The program was terminated"), kBugReportPreface);
  }
  std::abort();
}

int ColorDepth() {
  IStartupSteps* steps = Registered<IStartupSteps>();
  return steps != nullptr ? steps->ColorDepth() : ScreenColorDepth();
}

}  // namespace

void PrepareProcess() {
  platform::InstallFatalSignalReport();
  std::set_terminate(WriteTerminateReport);
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
    // Tool windows are placed and docked by the program, which a Wayland session does not allow: use X11 there.
    if (std::getenv("WAYLAND_DISPLAY") != nullptr) ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  }
  // The display's OpenGL context is made current by update threads and by the main thread in turn.
  QCoreApplication::setAttribute(Qt::AA_DontCheckOpenGLContextThreadAffinity);
}

void PrepareApplication() {
  // The application object took the locale from the environment; numbers in files, parameter text and the user
  // interface always use '.'.
  std::setlocale(LC_NUMERIC, "C");
  QLocale::setDefault(QLocale::c());
  QApplication::setApplicationName("Zentrovarium");
  QApplication::setApplicationDisplayName("Zentrovarium");
  // The main form is never shown; the last document window ends the program itself.
  QApplication::setQuitOnLastWindowClosed(false);
}

TProgramStart::TProgramStart(std::vector<std::string> arguments) : FArguments(std::move(arguments)) {}

TProgramStart::~TProgramStart() {
  // Document windows first: they still reach the main form's menu and tools while they go.
  while (!DocumentList().empty()) delete DocumentList().back();
  FMainForm.reset();
  if (FFileHistory != nullptr) FFileHistory->Save();
}

bool TProgramStart::Start() {
  ReportStartupStep(TStartupStep::ssSettings);
  const TProgramInformation information(FArguments);
  InitializeConfigManager(MakeConfigManager<TUIConfigManager>(information));

  ReportStartupStep(TStartupStep::ssSingleInstance);
  if (IStartupSteps* steps = Registered<IStartupSteps>()) {
    if (const std::optional<int> exitCode = steps->CheckSingleInstance()) {
      FExitCode = *exitCode;
      return false;
    }
  }
  if ((GetCPUFeatures() & kCpuSse2) == 0) {
    AdvMessageDlg("Zentrovarium requires a processor with support for SSE2 instructions.", TMsgDlgType::mtError,
                  {TMsgDlgBtn::mbOK});
    FExitCode = 0;
    return false;
  }
  if (information.IsServer()) return StartServer();

  CheckDesktop();
  ReportStartupStep(TStartupStep::ssSplash);
  if (IAboutWindows* about = Registered<IAboutWindows>()) {
    about->ShowSplash();
    QCoreApplication::processEvents();
  }
  // The recent documents are read among the start-up jobs and written when the program ends.
  if (IFileHistory* history = Registered<IFileHistory>()) {
    InitializationManager().AddJob([history] { history->Start(); });
    FFileHistory = history;
  }
  ReportStartupStep(TStartupStep::ssJobs);
  InitializationManager().RunJobs();
  // From now on every window and control can ask what the clipboard holds.
  ClipboardManager();

  ReportStartupStep(TStartupStep::ssMainForm);
  std::vector<std::string> documents(FArguments);
  FMainForm = std::make_unique<TMainForm>(std::move(documents));
  ReportStartupStep(TStartupStep::ssTools);
  FMainForm->InitializeTools();
  return true;
}

bool TProgramStart::StartServer() {
  ReportStartupStep(TStartupStep::ssJobs);
  InitializationManager().RunJobs();
  ReportStartupStep(TStartupStep::ssServer);
  if (IServerWindow* server = Registered<IServerWindow>()) {
    FExitCode = server->RunServer();
  } else {
    std::fprintf(stderr, "%s.\n", kNoServerMessage);
    FExitCode = 1;
  }
  return false;
}

void TProgramStart::CheckDesktop() {
  ReportStartupStep(TStartupStep::ssFirstRun);
  IStartupSteps* steps = Registered<IStartupSteps>();
  if (steps != nullptr) steps->RunAutoSetup();
  ReportStartupStep(TStartupStep::ssAssociations);
  if (steps != nullptr) steps->CheckAssociations();
  if (ColorDepth() < kMinColorDepth) {
    ReportStartupStep(TStartupStep::ssColorDepthWarning);
    AdvMessageDlg(kColorDepthWarning, TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
  }
}

std::optional<int> TProgramStartupSteps::CheckSingleInstance() { return zt::CheckSingleInstance(FArguments); }

void TProgramStartupSteps::RunAutoSetup() { zt::RunAutoSetup(); }

void TProgramStartupSteps::CheckAssociations() { CheckAssociationsAtStartup(); }

int TProgramStartupSteps::ColorDepth() { return ScreenColorDepth(); }

void TProgramStartupSteps::RunStartupAction() { zt::RunStartupAction(); }

int RunProgram(const std::vector<std::string>& arguments) {
  int exitCode;
  {
    TProgramStart start(arguments);
    if (!start.Start()) return start.ExitCode();
    ReportStartupStep(TStartupStep::ssLoop);
    TShellApplication* application = TShellApplication::Instance();
    exitCode = application != nullptr ? application->Exec() : QApplication::exec();
    if (application != nullptr && application->Terminated()) exitCode = application->ExitCode();
  }
  return exitCode;
}

}  // namespace zt
