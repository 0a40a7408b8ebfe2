#pragma once
// The hidden main form of the desktop program and its base.
//
// TCustomMainForm (also the base of the server window) connects a form to the exception handling: while it lives,
// exceptions that leave worker threads and event handlers end in HandleException, and the texts to show reach it
// on the main thread, where it shows them as error boxes.
//
// TMainForm is never shown. It owns what all document windows share: the main menu that every top-level document
// window merges into its own, the actions that show and hide the tool windows and the bars, the tool manager with
// the registered tool window classes, and the menu images. It processes the command line once the message loop
// runs, routes the keyboard shortcuts that no window took, and ends the program (File > Exit).
//
// Main thread only; one TMainForm at a time.

#include <QWidget>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "controls/widgets/AdvImageList.h"
#include "shell/MenuModel.h"
#include "shell/ToolWindowServices.h"

class QAction;
class QKeyEvent;
class QTimer;

namespace zt {

class TToolManager;

class TCustomMainForm : public QWidget {
 public:
  TCustomMainForm();
  ~TCustomMainForm() override;

 protected:
  // An error box with an OK button.
  virtual void ShowExceptionMessage(const std::string& text);
};

class TMainForm : public TCustomMainForm {
 public:
  // Arguments are the command-line parameters after the program's name.
  explicit TMainForm(std::vector<std::string> arguments);
  // Saves the tool window layout.
  ~TMainForm() override;

  // The one main form; nullptr while there is none.
  static TMainForm* Instance();

  // Registers the tool window classes registered for their kinds, applies the default layout, then the saved one.
  void InitializeTools();

  TToolManager& ToolManager() const { return *FToolManager; }
  const TMenuItem& MainMenu() const { return FMainMenu; }
  TAdvImageList& MenuImages() { return FMenuImages; }
  TAdvImageList& LargeImages() { return FLargeImages; }
  QAction& ToolAction(TToolKind kind) const { return *FToolActions[static_cast<std::size_t>(kind)]; }
  QAction& ToolbarAction() const { return *FToolbarAction; }
  // The help keyword the Fractal Mode tool window shows in its info panel.
  const std::string& GlobalHelpKeyword() const { return FGlobalHelpKeyword; }
  void SetGlobalHelpKeyword(std::string value) { FGlobalHelpKeyword = std::move(value); }

  // Brings the actions' enabled, checked and visible states and captions up to date.
  void UpdateActions();
  // Offers a key that its own window took no action for to the active document window, the tool windows docked
  // in the first window with a dock bar, the floating tool windows and this form's actions, in this order; nothing
  // while a modal dialog is open. True when one took it.
  bool FormShortCut(QKeyEvent& key);
  // Runs the Help menu's item of that caption ("What's &New") when it is enabled.
  void RunHelpItem(const std::string& caption);
  // Asks every document window whether it may close; the first refusal answers false.
  bool CloseQuery();
  // File > Exit: ends the program when every document window agrees.
  void Exit();
  // Opens the documents of the command line or runs the start-up action, then the Welcome dialog; posted to itself
  // at creation.
  void ProcessCommandLine();
  // The command line of a later start of the program (the parameters after its name, relative names against
  // Folder): brings the program forward, then opens its documents (arguments beginning with '-' are options), or
  // without documents runs the start-up action while no fractal window is active. Kept while a modal dialog is
  // open and opened once none is.
  void ReceiveCommandLine(std::string folder, std::vector<std::string> arguments);

 private:
  void BuildMainMenu();
  QAction& NewAction(const std::string& caption, const std::string& hint, const QKeySequence& shortCut);
  TToolConfig* RegisteredTool(TToolKind kind) const;
  void ToolExecute(TToolKind kind);
  void ToolUpdate(TToolKind kind);
  void SetDefaultToolLayout();
  void ToolbarExecute();
  void StatusBarExecute();
  // Ends the program when, once the start-up messages have run, no document window opened.
  void WatchForDocuments();
  // Opens the documents among Arguments, relative names against Folder (the current folder when empty); false when
  // there were none.
  bool OpenDocuments(const std::string& folder, const std::vector<std::string>& arguments);
  void RunStartupAction();
  void BringToFront();
  void OpenReceivedCommandLines();

  std::vector<std::string> FArguments;
  std::string FApplicationTitle;
  std::string FGlobalHelpKeyword;
  std::unique_ptr<TToolManager> FToolManager;
  TAdvImageList FMenuImages;
  TAdvImageList FLargeImages;
  TMenuItem FMainMenu;
  std::array<QAction*, kToolKindCount> FToolActions{};  // children of the form
  QAction* FToolbarAction = nullptr;
  QAction* FStatusBarAction = nullptr;
  QTimer* FDocumentWatch = nullptr;
  struct TReceivedCommandLine {
    std::string Folder;
    std::vector<std::string> Arguments;
  };
  std::vector<TReceivedCommandLine> FReceivedCommandLines;
  QTimer* FModalWatch = nullptr;  // child; runs while received command lines wait for a modal dialog to close
  bool FOpeningReceived = false;
};

}  // namespace zt
