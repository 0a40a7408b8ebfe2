#pragma once
// The program's start-up and shut-down, shared by the desktop program and the calculation server ("/server").
//
// PrepareProcess runs before the application object exists (crash reports of fatal signals and of exceptions that
// end the program, the X11 platform under a Wayland desktop), PrepareApplication
// right after it (numbers always with '.', the program's name, the main form's hidden life). TProgramStart then takes the steps in their order: the
// settings, the single-instance check, the set-up and association checks and the colour depth warning (desktop
// only), the splash, the start-up jobs, the main form and its tool windows; the message loop follows, and the main
// form processes the command line first.
//
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/ShellHooks.h"

namespace zt {

class IFileHistory;
class TMainForm;

void PrepareProcess();
void PrepareApplication();

// Shown (as a warning) when the desktop has fewer than 15 bits per pixel.
inline constexpr char kColorDepthWarning[] =
    "Your screen is set to 8-bit color (256 colors) or less. Zentrovarium runs best with 15-bit color or higher. You "
    "can change the color depth by right-clicking on the desktop and choosing Properties, Settings.";
inline constexpr char kNoServerMessage[] = "This build of Zentrovarium cannot run as calculation server";
inline constexpr int kMinColorDepth = 15;

class TProgramStart {
 public:
  // Arguments are the command-line parameters after the program's name.
  explicit TProgramStart(std::vector<std::string> arguments);
  // Frees the document windows, then the main form (which saves the tool window layout), then writes the recent
  // documents when they were read.
  ~TProgramStart();
  TProgramStart(const TProgramStart&) = delete;
  TProgramStart& operator=(const TProgramStart&) = delete;

  // Takes the steps up to the message loop. False when the program ends without one (a second instance, the
  // server, a processor without SSE2); ExitCode then says how.
  bool Start();
  int ExitCode() const { return FExitCode; }
  TMainForm* MainForm() const { return FMainForm.get(); }

 private:
  bool StartServer();
  void CheckDesktop();

  std::vector<std::string> FArguments;
  std::unique_ptr<TMainForm> FMainForm;
  int FExitCode = 0;
  // The file history started among the start-up jobs, written when the program ends; not owned.
  IFileHistory* FFileHistory = nullptr;
};

// The program's start-up steps for the command line Arguments (the parameters after the program's name): the
// single-instance check, the first-run set-up of the document folders, the question about the file associations,
// the screen's colour depth, and the start-up action of the fractal windows.
class TProgramStartupSteps final : public IStartupSteps {
 public:
  explicit TProgramStartupSteps(std::vector<std::string> arguments) : FArguments(std::move(arguments)) {}

  std::optional<int> CheckSingleInstance() override;
  void RunAutoSetup() override;
  void CheckAssociations() override;
  int ColorDepth() override;
  void RunStartupAction() override;
  void StepReached(TStartupStep /*step*/) override {}

 private:
  std::vector<std::string> FArguments;
};

// The whole run: the start-up, the message loop and the shut-down; returns the exit code.
int RunProgram(const std::vector<std::string>& arguments);

}  // namespace zt
