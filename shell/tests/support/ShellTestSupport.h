#pragma once
// Test doubles of the shell: a document window with a tool bar (layout key "Test\ToolBar") and a dock bar,
// recorders of what the shell asks of the libraries above it, a tool window class, the XDG folders in a temporary
// folder, and a watcher that answers the message boxes and file dialogs that open.
//
// Main thread only.

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controls/toolwindows/ToolForm.h"
#include "shell/DocumentForm.h"
#include "shell/DocumentOpeners.h"
#include "shell/ShellHooks.h"
#include "shell/tests/support/EditorTestDoubles.h"
#include "shell/tests/support/ToolWindowTestDoubles.h"

namespace zt::test {

class TTestDocumentForm : public TDocumentForm {
 public:
  // Caption becomes the window title; a modified window asks before it closes.
  explicit TTestDocumentForm(std::string caption = "Test", bool topLevel = true);
  ~TTestDocumentForm() override;

  void Duplicate() override { ++Duplicates; }
  TAdvDockBar* GetDockBar() const override { return FDockBar; }
  TAdvToolBar* GetToolBar() const override { return FToolBar; }
  void CreateStatusPanels() override;
  bool SaveDocument(TSaveToFileOptions options) override;
  bool CloseQuery() override;
  void ShowHelp() override { ++HelpShown; }
  QWidget& Client() const { return ClientArea(); }

  bool Modified = false;
  int Duplicates = 0;
  int HelpShown = 0;
  std::vector<TSaveToFileOptions> Saves;
  // Its own action with Ctrl+K, in its Edit menu.
  int OwnActionRuns = 0;

 protected:
  void BuildOwnMenu(TMenuItem& root) override;
  void FormCreate() override;

 private:
  TAdvToolBar* FToolBar;
  TAdvDockBar* FDockBar;
};

// A tool window with one action on Ctrl+T; counts its runs.
class TTestToolForm : public TToolForm {
 public:
  TTestToolForm(TToolConfig& config, TToolPanel* panel);
  static int& ActionRuns();
};

// Records every file it is asked to open as "<Prefix><file>" into Calls, and File > New > Fractal as
// "new fractal"; raises for the file named FailingFile.
class TRecordingOpener final : public IFractalWindowOpener {
 public:
  TRecordingOpener(std::vector<std::string>& calls, std::string prefix, const std::string* failingFile = nullptr)
      : FCalls(calls), FPrefix(std::move(prefix)), FFailingFile(failingFile) {}
  void Open(const std::string& fileName) override;
  void NewFractal() override { FCalls.push_back("new fractal"); }

 private:
  std::vector<std::string>& FCalls;
  std::string FPrefix;
  const std::string* FFailingFile;
};

// Registers Opener for the files of Kind (without one: every other file) while it lives, and the opener registered
// before again afterwards.
class TScopedDocumentOpener {
 public:
  TScopedDocumentOpener(std::optional<TFileTypeId> kind, IDocumentOpener& opener);
  ~TScopedDocumentOpener();
  TScopedDocumentOpener(const TScopedDocumentOpener&) = delete;
  TScopedDocumentOpener& operator=(const TScopedDocumentOpener&) = delete;

 private:
  std::optional<TFileTypeId> FKind;
  IDocumentOpener* FSaved;
};

// Registers recorders for the shell's extension points for its life and ends every registration afterwards. Fractal
// files open as "open fractal <file>" (and File > New > Fractal as "new fractal"), parameter files as
// "open parameters <file>", every other file as "open editor <file>"; render job backups go to the render queue.
class TRecordingHooks {
 public:
  TRecordingHooks();
  ~TRecordingHooks();
  TRecordingHooks(const TRecordingHooks&) = delete;
  TRecordingHooks& operator=(const TRecordingHooks&) = delete;

  // What ran, in order: the start-up steps by name ("settings", "single instance", ...) and the calls of the recorders
  // ("open fractal <file>", "open parameters <file>", "open editor <file>", "browser", ...).
  std::vector<std::string> Calls;
  // The depth the start-up steps report.
  int ColorDepth = 24;
  // What the single-instance check returns.
  std::optional<int> InstanceExitCode;
  // Raised by the fractal opener for this file name.
  std::string FailingFile;
  TRecordingOpener FractalWindows{Calls, "open fractal ", &FailingFile};
  TRecordingOpener Parameters{Calls, "open parameters "};
  TRecordingOpener Editor{Calls, "open editor "};
  // File > Open records "open dialog", the browser "browser", a new editor window "new editor", the Update Public
  // Formulas dialog "update formulas [<file>]", the file history's start and save "start file history" and
  // "save file history".
  TTestBrowseDialogs Dialogs;
  TTestEditorWindows EditorWindows;
  TTestFileHistory FileHistory;
  // Registers the Layer, Fractal, Mode and Statistics tool windows as test tool windows.
  void RegisterTools();
  // Registers recorders of the render dialogs' entry points ("render fractal <file>", "render parameters <file>",
  // "render entry <entry> <file>"); none until called.
  void RecordRenderCalls();

 private:
  // The start-up steps, the windows about the program, the help pages, the Preferences dialog and the server.
  class TRecorder;
  std::unique_ptr<TRecorder> FRecorder;
  std::unique_ptr<TTestRenderDialogs> FRenderDialogs;
};

const char* StartupStepName(TStartupStep step);

// For a whole test process: XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_STATE_HOME, XDG_CACHE_HOME (and XDG_RUNTIME_DIR
// when unset) in a fresh temporary folder, so that what is written at exit (settings, crash reports) stays out of
// the user's folders. The folder is removed at exit, after the exit procedures registered later (the settings
// manager's). False when no folder could be made.
bool UsePrivateXdgFolders(const std::string& prefix);

// XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_STATE_HOME and XDG_CACHE_HOME in a fresh temporary folder, removed again.
class TXdgFolders {
 public:
  TXdgFolders();
  ~TXdgFolders();
  TXdgFolders(const TXdgFolders&) = delete;
  TXdgFolders& operator=(const TXdgFolders&) = delete;
  const std::string& Path() const { return FPath; }

 private:
  std::string FPath;
  std::vector<std::pair<std::string, std::string>> FSaved;
};

// While it lives, every message box that opens is recorded and closed with its first button (or Cancel when
// PressCancel, or the button captioned Press when set), and every file dialog is cancelled; the tests' own dialogs
// are left alone.
class TModalWatcher {
 public:
  TModalWatcher();
  std::vector<std::string> Texts;
  bool PressCancel = false;
  // A button caption without its '&' ("No").
  std::string Press;
  int Dialogs = 0;
  // Off: file dialogs are left to the test.
  bool CancelFileDialogs = true;

 private:
  void Check();
  QTimer FTimer;
};

// Every address the program hands to the desktop (QDesktopServices::openUrl) for the schemes "file", "http" and
// "https" is recorded here instead of opening a browser. The tests' main installs it for the whole process.
class TUrlRecorder : public QObject {
  Q_OBJECT

 public:
  TUrlRecorder();
  ~TUrlRecorder() override;
  std::vector<QUrl> Urls;

 public slots:
  void Open(const QUrl& url) { Urls.push_back(url); }
};
// The process's recorder (null until the main installs it).
TUrlRecorder* UrlRecorder();

// Runs Show, which opens a modal dialog and returns once it is closed, and Act on that dialog as soon as it is the
// visible active modal widget of class TDialog. False when no such dialog showed (Act did not run).
template <class TDialog>
bool AnswerModal(const std::function<void()>& show, const std::function<void(TDialog&)>& act) {
  bool answered = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = dynamic_cast<TDialog*>(QApplication::activeModalWidget());
    if (answered || dialog == nullptr || !dialog->isVisible()) return;
    answered = true;
    poll.stop();
    act(*dialog);
  });
  poll.start(10);
  show();
  return answered;
}

// Processes events until Done holds or the time runs out; returns Done().
bool WaitFor(const std::function<bool()>& done, int milliseconds = 5000);

// The controls of Form (Form itself included) whose help context has no topic among the program's built-in popup
// help topics, as "<number> <object name or class>", each number once; empty when every one has its text.
std::vector<std::string> HelpContextsWithoutTopic(const QWidget& form);
// The named controls of Form that the user works with (buttons, edits, lists, choices, sliders, colour boxes)
// and that carry no help context, by name.
std::vector<std::string> ControlsWithoutHelpContext(const QWidget& form);

}  // namespace zt::test
