#pragma once
// What later parts of the program plug into the shell: one slot per service. The program's entry fills the slots
// before the main form exists; an empty slot leaves its step out, or disables the command that would call it.
//
// Main thread only.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zt {

// The steps of the start-up, in their order.
enum class TStartupStep {
  ssSettings,
  ssSingleInstance,
  ssFirstRun,
  ssAssociations,
  ssColorDepthWarning,
  ssSplash,
  ssJobs,
  ssMainForm,
  ssTools,
  ssLoop,
  ssCommandLine,
  ssStartupAction,
  ssWelcome,
  ssServer,
};

struct TShellHooks {
  // Empty when this is the first instance; otherwise another instance was given the command line (or could not
  // be given it) and this one ends at once with the exit code returned.
  std::function<std::optional<int>()> CheckSingleInstance;
  // First-run and repair set-up of the document folders.
  std::function<void()> RunAutoSetup;
  // The start-up question about the file associations.
  std::function<void()> CheckAssociations;
  // The splash shown during the start-up and hidden once the command line is processed.
  std::function<void()> ShowSplash;
  std::function<void()> HideSplash;
  std::function<void()> ShowAbout;
  std::function<void()> ShowWelcome;
  std::function<void()> ShowPreferences;
  // What the program does when it starts without documents; while empty the browser opens.
  std::function<void()> RunStartupAction;
  // Shows the help page at Path (relative to the help folder, "Html/help/gettinghelp.html").
  std::function<void(const std::string& path)> ShowHelpPage;
  // Runs the calculation server ("/server") and returns the program's exit code.
  std::function<int()> RunServer;
  // The desktop's colour depth in bits per pixel; while empty the primary screen's.
  std::function<int()> ColorDepth;
  // Told of every start-up step as it is reached (the colour depth warning only when it is shown).
  std::function<void(TStartupStep step)> OnStartupStep;
};

// Tells OnStartupStep, when set.
void ReportStartupStep(TStartupStep step);

// The process's slots.
TShellHooks& ShellHooks();

}  // namespace zt
