#pragma once
// What the program plugs into the shell's start-up and its commands: one abstract class per extension point, each
// implemented once and registered (shell/ExtensionPoint.h) by the program's entry before the main form exists.
// While an extension point has nothing registered, its steps are left out and the commands that call it are
// disabled.
//
// Main thread only.

#include <optional>
#include <string>

#include "shell/ExtensionPoint.h"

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

// The program's steps of the start-up (shell/Startup.h runs them in their order; TProgramStartupSteps is the
// program's).
class IStartupSteps {
 public:
  // Empty when this is the first instance; otherwise another instance was given the command line (or could not
  // be given it) and this one ends at once with the exit code returned.
  virtual std::optional<int> CheckSingleInstance() = 0;
  // First-run and repair set-up of the document folders.
  virtual void RunAutoSetup() = 0;
  // The start-up question about the file associations.
  virtual void CheckAssociations() = 0;
  // The desktop's colour depth in bits per pixel.
  virtual int ColorDepth() = 0;
  // What the program does when it starts without documents.
  virtual void RunStartupAction() = 0;
  // Told of every start-up step as it is reached (the colour depth warning only when it is shown).
  virtual void StepReached(TStartupStep step) = 0;

 protected:
  ~IStartupSteps() = default;
};

// The program's windows about itself (shell/AboutForm.h): the splash shown during the start-up and hidden once
// the command line is processed, the About box and the Welcome dialog.
class IAboutWindows {
 public:
  virtual void ShowSplash() = 0;
  virtual void HideSplash() = 0;
  virtual void ShowAbout() = 0;
  virtual void ShowWelcome() = 0;

 protected:
  ~IAboutWindows() = default;
};

// The help pages (shell/help/HelpViewer.h).
class IHelpPages {
 public:
  // Shows the help page at Path (relative to the help folder, "Html/help/gettinghelp.html").
  virtual void ShowHelpPage(const std::string& path) = 0;

 protected:
  ~IHelpPages() = default;
};

// The Preferences dialog (shell/options/OptionsForm.h).
class IPreferencesDialog {
 public:
  virtual void ShowPreferences() = 0;

 protected:
  ~IPreferencesDialog() = default;
};

// The calculation server with its window ("/server"; netui/ServerMode.h).
class IServerWindow {
 public:
  // Runs the server and returns the program's exit code.
  virtual int RunServer() = 0;

 protected:
  ~IServerWindow() = default;
};

// Tells the registered start-up steps, when there are.
void ReportStartupStep(TStartupStep step);

// Shows the help page at Path when help pages are registered.
void ShowHelpPage(const std::string& path);

}  // namespace zt
