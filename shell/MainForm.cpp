/*
 * Builds the main menu and the tool actions, keeps their state in step with the active document,
 * routes shortcuts to documents and tool windows, and opens the documents that command lines name.
 * The constructor queues ProcessCommandLine, so opening starts from the event loop;
 * WatchForDocuments then ends the program if no document window appears. InitializeTools has to
 * fill the tool manager before the tool actions can show, since ToolUpdate hides those without a
 * registered tool. The base class brings exception texts from other threads to a box on the main
 * thread.
 */
#include "shell/MainForm.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>
#include <QUrl>
#include <filesystem>

#include "controls/toolwindows/AdvDockBar.h"
#include "controls/widgets/AdvStatusBar.h"
#include "controls/widgets/AdvToolBar.h"
#include "controls/settings/FormPlacement.h"
#include "controls/MessageDialogs.h"
#include "controls/toolwindows/ToolForm.h"
#include "controls/toolwindows/ToolManager.h"
#include "controls/settings/UIConfigManager.h"
#include "controls/UIUtilities.h"
#include "foundation/threads/ReportException.h"
#include "foundation/TextConversion.h"
#include "shell/DocumentForm.h"
#include "shell/DocumentOpeners.h"
#include "shell/EditorServices.h"
#include "shell/ExceptionReport.h"
#include "shell/fractal/FractalManager.h"
#include "shell/help/HelpViewer.h"
#include "shell/help/HelpTopics.h"
#include "shell/MenuImages.h"
#include "shell/help/ProgramLinks.h"
#include "shell/ShellApplication.h"
#include "shell/ShellHooks.h"

namespace zt {
namespace {

// Set by the TMainForm constructor and cleared by its destructor, so Instance returns nullptr
// while no main form exists.
TMainForm*& TheMainForm() {
  static TMainForm* form = nullptr;
  return form;
}

constexpr int kFileGroup = 1;
constexpr int kViewGroup = 3;
constexpr int kViewItemsGroup = 4;
constexpr int kWindowGroup = 6;
constexpr int kHelpGroup = 7;
constexpr int kHelpItemsGroup = 1;
constexpr int kToolWindowsGroup = 1;
// How often the start-up looks whether a document window opened, once its own messages have run.
constexpr int kDocumentWatchInterval = 100;

struct TToolActionText {
  const char* Caption;
  const char* ShortCut;
};
// Indexed by the value of TToolKind: the constructor casts its loop index to the kind, so the
// order here must follow the enumeration.
constexpr TToolActionText kToolActions[kToolKindCount] = {
    {"&Layer Properties", "Shift+F2"}, {"&Fractal Properties", "Shift+F3"}, {"&Gradient", "Shift+F4"},
    {"Fractal &Mode", "Shift+F5"},     {"&Timeline", "Shift+F6"},           {"&Statistics", "Shift+F7"},
    {"&Network", "Shift+F8"},          {"&Render to Disk", "Shift+F9"},     {"&Compiler Messages", "Shift+F10"},
    {"C&olor Cycling", "Shift+F11"},
};

// Where the floating tools start on the screen's work area (fractions: left, top, right, bottom).
struct TFloatingDefault {
  TToolKind Kind;
  float Left, Top, Right, Bottom;
};
// On a work area of 1600 by 1000 the gradient tool spans x from 0 to 400 and y from 300 to 650.
// The layer, fractal and mode tools are not listed because SetDefaultToolLayout docks them.
constexpr TFloatingDefault kFloatingDefaults[] = {
    {TToolKind::tkGradient, 0.0f, 0.3f, 0.25f, 0.65f},  {TToolKind::tkRender, 0.83f, 0.0f, 1.0f, 0.3f},
    {TToolKind::tkStatistics, 0.83f, 0.3f, 1.0f, 0.5f}, {TToolKind::tkCycling, 0.83f, 0.5f, 1.0f, 0.5f},
    {TToolKind::tkMessages, 0.7f, 0.9f, 1.0f, 1.0f},    {TToolKind::tkTimeline, 0.6f, 0.55f, 1.0f, 1.0f},
    {TToolKind::tkNetwork, 0.83f, 0.6f, 1.0f, 0.8f},
};

struct THelpPage {
  const char* Caption;
  const char* Path;
};
constexpr THelpPage kHelpPages[] = {
    {"What's &New", kHelpWhatsNewTopic},       {"&Getting Help", kHelpGettingHelpTopic},
    {"&Tutorials", kHelpTutorialsTopic},       {"&Workspace", kHelpWorkspaceTopic},
    {"&Animation", kHelpAnimationTopic},       {"&Keyboard Shortcuts", kHelpKeyboardTopic},
    {"S&upport", kHelpSupportTopic},
};

// A window counts as fixed when its minimum and maximum sizes are equal or when it carries the
// fixed size dialog hint.
bool IsSizeable(const QWidget& window) {
  return window.minimumSize() != window.maximumSize() &&
         !window.windowFlags().testFlag(Qt::MSWindowsFixedSizeDialogHint);
}

// findChildren searches the whole tree below the widget, so nested controls and submenus are
// covered. An action may be collected more than once; TriggerShortCut stops at the first match, so
// it still runs once.
void CollectActions(const QWidget& widget, QList<QAction*>& actions) {
  actions << widget.actions();
  for (const QAction* own : widget.findChildren<QAction*>()) actions << const_cast<QAction*>(own);
  for (const QMenu* menu : widget.findChildren<QMenu*>()) actions << menu->actions();
}

// Triggers the first enabled action of Widget (or its children and menus) with the shortcut.
bool TriggerShortCut(const QWidget& widget, const QKeySequence& key) {
  QList<QAction*> actions;
  CollectActions(widget, actions);
  for (QAction* action : actions) {
    // A disabled or hidden action does not use up the key: the search goes on, and another action
    // with the same shortcut can answer.
    if (!action->isEnabled() || !action->isVisible() || !action->shortcuts().contains(key)) continue;
    action->trigger();
    return true;
  }
  return false;
}

}  // namespace

// ---- TCustomMainForm ----

TCustomMainForm::TCustomMainForm() {
  // Texts come on any thread; they are shown on the main thread, and only while this form lives.
  SetExceptionMessageReceiver([this](std::string text) {
    // The call is queued even on the main thread, so the box opens from the event loop and not
    // inside the code that failed. With this form as the context object, Qt drops calls still
    // pending when the form is destroyed.
    QMetaObject::invokeMethod(
        this, [this, text = std::move(text)] { ShowExceptionMessage(text); }, Qt::QueuedConnection);
  });
  // Exceptions given to this handler take the same path: HandleException classifies them and
  // passes the text to the receiver set above.
  SetExceptionReportHandler([](const std::exception& exception) { HandleException(&exception); });
}

TCustomMainForm::~TCustomMainForm() {
  // The receiver captures this and must not outlive the form. Texts that come later go to the
  // standard error output.
  SetExceptionReportHandler({});
  SetExceptionMessageReceiver({});
}

void TCustomMainForm::ShowExceptionMessage(const std::string& text) {
  AdvMessageDlg(text, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
}

// ---- TMainForm ----

TMainForm::TMainForm(std::vector<std::string> arguments)
    : FArguments(std::move(arguments)),
      FToolManager(std::make_unique<zt::TToolManager>()),
      FMenuImages(TAdvImageList::CreateRes(16, 16, "MainForm_MenuImages", Qt::transparent)),
      FLargeImages(TAdvImageList::CreateRes(32, 32, "MainForm_LargeImages", Qt::transparent)) {
  // Set before the rest of the constructor runs, so that code called from here on can reach the
  // form through Instance.
  TheMainForm() = this;
  setObjectName("MainForm");
  // The window order that ActiveDocumentForm follows is kept from now on.
  FormsFrontToBack();
  if (ConfigManager() != nullptr) LoadForm(*this);
  FApplicationTitle = QApplication::applicationDisplayName().toStdString();
  setWindowTitle(QString::fromStdString(FApplicationTitle));
  for (int i = 0; i < kToolKindCount; ++i) {
    const auto kind = static_cast<TToolKind>(i);
    QAction& action = NewAction(kToolActions[i].Caption, "", QKeySequence(kToolActions[i].ShortCut));
    action.setCheckable(true);
    // Connected to triggered and not to toggled: setChecked in ToolUpdate does not emit triggered,
    // so updating a check mark never runs the command.
    connect(&action, &QAction::triggered, this, [this, kind] { ToolExecute(kind); });
    FToolActions[static_cast<std::size_t>(i)] = &action;
  }
  FToolbarAction = &NewAction("&Toolbar", "Shows or hides the toolbar.", {});
  connect(FToolbarAction, &QAction::triggered, this, [this] { ToolbarExecute(); });
  FStatusBarAction = &NewAction("&Status Bar", "Shows or hides the status bar.", {});
  connect(FStatusBarAction, &QAction::triggered, this, [this] { StatusBarExecute(); });
  // The tool, toolbar and status bar actions must exist by now, because the menu takes them in and
  // UpdateActions dereferences them.
  BuildMainMenu();
  UpdateActions();
  if (TShellApplication* application = TShellApplication::Instance()) {
    // The handler captures this, which is why the destructor takes it away again.
    application->OnUnhandledKey = [this](QKeyEvent& key) { return FormShortCut(key); };
    if (UIConfigManager() != nullptr) application->SetShowHints(UIConfigManager()->General().ShowHints());
  }
  // Queued so that it runs from the event loop and not inside the constructor, which leaves the
  // creator room to call InitializeTools first.
  QMetaObject::invokeMethod(
      this, [this] { ProcessCommandLine(); }, Qt::QueuedConnection);
}

TMainForm::~TMainForm() {
  // The layout is saved while the tool manager still exists. The manager is then destroyed before
  // the instance pointer is cleared, so code that runs during its destruction still finds the main
  // form.
  if (ConfigManager() != nullptr) {
    SaveToolManager(*ConfigManager(), *FToolManager);
    SaveForm(*this);
  }
  if (TShellApplication* application = TShellApplication::Instance()) application->OnUnhandledKey = nullptr;
  FToolManager.reset();
  TheMainForm() = nullptr;
}

TMainForm* TMainForm::Instance() { return TheMainForm(); }

// The form owns the action as its parent. Being a child also makes the action reachable for the
// last step of FormShortCut, which searches this form.
QAction& TMainForm::NewAction(const std::string& caption, const std::string& hint, const QKeySequence& shortCut) {
  auto* action = new QAction(QString::fromStdString(caption), this);
  action->setStatusTip(QString::fromStdString(hint));
  action->setShortcut(shortCut);
  return *action;
}

// Whether an implementation is registered is tested once, while the menu is built, so it must be
// registered before the form is constructed for its command to start enabled. The handlers ask
// again when clicked, because the registration may have ended by then.
void TMainForm::BuildMainMenu() {
  const auto item = [](TMenuItem& parent, const std::string& caption, const std::string& hint,
                       std::function<void()> onClick, const QKeySequence& shortCut = {}, int image = -1,
                       int group = 0) -> TMenuItem& {
    TMenuItem& added = parent.Add(caption, group);
    added.Hint = hint;
    added.ShortCut = shortCut;
    added.ImageIndex = image;
    // An item without a handler starts disabled. This must be read before the next line moves the
    // handler away.
    added.Enabled = static_cast<bool>(onClick);
    added.OnClick = std::move(onClick);
    return added;
  };

  TMenuItem& file = FMainMenu.Add("&File", kFileGroup);
  TMenuItem& newMenu = item(file, "&New", "Creates a new document.", {}, {}, kImageNew);
  // A submenu has no handler of its own, so the helper left it disabled.
  newMenu.Enabled = true;
  std::function<void()> newFractal;
  if (FractalWindowOpener() != nullptr)
    newFractal = [] {
      if (IFractalWindowOpener* fractals = FractalWindowOpener()) fractals->NewFractal();
    };
  item(newMenu, "&Fractal", "Creates a new fractal.", newFractal, QKeySequence("Ctrl+N"));
  newMenu.AddSeparator();
  const std::pair<const char*, TFileTypeId> kinds[] = {{"&Transformation File", TFileTypeId::fiTransform},
                                                       {"Fractal F&ormula File", TFileTypeId::fiFormula},
                                                       {"&Coloring Algorithm File", TFileTypeId::fiColoring},
                                                       {"Plug-In &Library", TFileTypeId::fiClass}};
  for (const auto& [caption, kind] : kinds) {
    std::function<void()> click;
    if (Registered<IEditorWindows>() != nullptr)
      click = [kind = kind] {
        if (IEditorWindows* editor = Registered<IEditorWindows>()) editor->NewEditorWindow(kind);
      };
    item(newMenu, caption, "", click);
  }
  item(file, "&Open...", "Opens an existing document.", RegisteredCommand<IBrowseDialogs, &IBrowseDialogs::OpenFiles>(),
       QKeySequence("Ctrl+O"), kImageOpen);
  item(file, "Open &Recent", "Opens recent documents.", {});
  file.AddSeparator();
  item(file, "&Browse...", "Opens a browser window to open and organize your documents.",
       RegisteredCommand<IEditorWindows, &IEditorWindows::ShowBrowser>(), QKeySequence("Ctrl+B"), kImageBrowse);
  file.AddSeparator();
  item(file, "&Update Public Formulas...",
       "Copies new and updated formulas from the public formula collection on the Internet to your computer.",
       UpdatePublicFormulasCommand());
  file.AddSeparator();
  item(
      file, "E&xit", "Closes Zentrovarium.", [this] { Exit(); }, QKeySequence("Alt+F4"));

  TMenuItem& view = FMainMenu.Add("&View", kViewGroup);
  view.AddAction(*FToolbarAction, kViewItemsGroup);
  view.AddAction(*FStatusBarAction, kViewItemsGroup);
  view.AddSeparator(kViewItemsGroup);
  item(view, "&Preferences...", "Changes the settings of Zentrovarium.",
       RegisteredCommand<IPreferencesDialog, &IPreferencesDialog::ShowPreferences>(), {}, kImagePreferences,
       kViewItemsGroup);

  TMenuItem& window = FMainMenu.Add("&Window", kWindowGroup);
  TMenuItem& tools = window.Add("&Tool Windows", kToolWindowsGroup);
  // The menu is given the very actions whose state ToolUpdate maintains, not copies of their
  // captions.
  for (QAction* action : FToolActions) tools.AddAction(*action);
  window.AddSeparator(kToolWindowsGroup);

  TMenuItem& help = FMainMenu.Add("&Help", kHelpGroup);
  const bool hasHelpPages = Registered<IHelpPages>() != nullptr;
  // Stays empty without help pages, which disables the command. With no viewer or no keyword the
  // active document shows its help, and without a document nothing happens.
  std::function<void()> contextHelp;
  if (hasHelpPages)
    contextHelp = [this] {
      // The keyword of the control the Fractal Mode window describes comes first.
      if (THelpViewer* viewer = THelpViewer::Instance(); viewer != nullptr && !FGlobalHelpKeyword.empty())
        viewer->SearchKeyword(FGlobalHelpKeyword);
      else if (TDocumentForm* document = ActiveDocumentForm())
        document->ShowHelp();
    };
  item(help, "Zentrovarium &Help", "Shows context-sensitive help.", contextHelp, QKeySequence("F1"), kImageHelp,
       kHelpItemsGroup);
  help.AddSeparator(kHelpItemsGroup);
  for (const THelpPage& page : kHelpPages) {
    std::function<void()> show;
    if (hasHelpPages) show = [path = std::string(page.Path)] { ShowHelpPage(path); };
    item(help, page.Caption, "", show, {}, -1, kHelpItemsGroup);
  }
  help.AddSeparator(kHelpItemsGroup);
  const std::string database = kFormulaDatabase;
  // The reference address is built on the database address. Without a database it is empty as
  // well, not a bare path, so both items are hidden below.
  const std::pair<const char*, std::string> links[] = {
      {"Zentrovarium Web Site", kProgramWebSite},
      {"Online Formula Database", database},
      {"Online Formula Reference", database.empty() ? std::string() : database + kFormulaReferencePath},
  };
  for (const auto& [caption, address] : links) {
    TMenuItem& link = item(
        help, caption, "", [address = address] { QDesktopServices::openUrl(QUrl(QString::fromStdString(address))); },
        {}, -1, kHelpItemsGroup);
    link.Visible = !address.empty();
  }
  help.AddSeparator(kHelpItemsGroup);
  item(help, "A&bout...", "Shows the version and copyright of Zentrovarium.",
       RegisteredCommand<IAboutWindows, &IAboutWindows::ShowAbout>(), {}, kImageAbout,
       kHelpItemsGroup);
}

// Runs a Help command as if it had been picked. An unknown caption, a disabled item or an item
// without a handler is ignored.
void TMainForm::RunHelpItem(const std::string& caption) {
  TMenuItem* help = FMainMenu.FindGroup(kHelpGroup);
  TMenuItem* item = help != nullptr ? help->FindCaption(caption) : nullptr;
  if (item != nullptr && item->Enabled && item->OnClick) item->OnClick();
}

void TMainForm::InitializeTools() {
  for (int i = 0; i < kToolKindCount; ++i) {
    const auto kind = static_cast<TToolKind>(i);
    IToolWindowClass* windowClass = ToolWindowClass(kind);
    // A kind without a window class stays unregistered: RegisteredTool returns nullptr for it and
    // its action is hidden.
    if (windowClass == nullptr) continue;
    // The creator function holds the plain pointer, so the window class must outlive its
    // registration.
    const auto create = [windowClass](TToolConfig& config, TToolPanel* panel) {
      return windowClass->Create(config, panel);
    };
    FToolManager->RegisterTool(TToolFormClass{ToolClassName(kind), create});
  }
  // The order matters. The defaults reach registered tools only, the saved layout is loaded after
  // them so that it wins, and the last call shows the actions that were hidden while no tool was
  // registered.
  SetDefaultToolLayout();
  if (ConfigManager() != nullptr) LoadToolManager(*ConfigManager(), *FToolManager);
  UpdateActions();
}

// The class name links a kind to what InitializeTools registered. The result belongs to the tool
// manager and is nullptr for an unregistered kind.
TToolConfig* TMainForm::RegisteredTool(TToolKind kind) const {
  const std::string name = ToolClassName(kind);
  for (int i = 0; i < FToolManager->ToolCount(); ++i)
    if (FToolManager->Tools(i).FormClass().Name == name) return &FToolManager->Tools(i);
  return nullptr;
}

void TMainForm::SetDefaultToolLayout() {
  for (TToolKind kind : {TToolKind::tkLayer, TToolKind::tkFractal, TToolKind::tkMode}) {
    if (TToolConfig* tool = RegisteredTool(kind)) {
      tool->SetDocked(true);
      // The mode tool starts docked but hidden; the layer and fractal tools start visible.
      tool->SetVisible(kind != TToolKind::tkMode);
    }
  }
  for (const TFloatingDefault& place : kFloatingDefaults) {
    if (TToolConfig* tool = RegisteredTool(place.Kind)) {
      tool->SetDocked(false);
      tool->FloatOnScreen(place.Left, place.Top, place.Right, place.Bottom);
    }
  }
}

void TMainForm::ToolExecute(TToolKind kind) {
  TToolConfig* tool = RegisteredTool(kind);
  if (tool == nullptr) return;
  // A floating tool is switched through its own configuration. A docked one is a panel in the
  // active document's dock bar, so without such a bar nothing is switched.
  if (!tool->Docked()) {
    tool->SetVisible(!tool->Visible());
  } else if (TDocumentForm* document = ActiveDocumentForm(); document != nullptr && document->DockBar() != nullptr) {
    TAdvDockBar& bar = *document->DockBar();
    TToolPanel& panel = bar.ToolClasses(tool->FormClass().Name);
    // In a rolled-up bar even a visible panel is out of sight, so the command then always shows
    // it. In an open bar it toggles: a visible panel is hidden and a hidden one shown.
    panel.MakeVisible(bar.RolledUp() || !panel.Visible());
  }
  // Qt flips the mark of a checkable action on each trigger. This sets it back to the tool's real
  // state, also when nothing was switched.
  UpdateActions();
}

// Derives the action's visibility, enabling and check mark from the tool's current state, so it
// can be called at any point on the main thread after the actions exist.
void TMainForm::ToolUpdate(TToolKind kind) {
  QAction& action = ToolAction(kind);
  TToolConfig* tool = RegisteredTool(kind);
  action.setVisible(tool != nullptr);
  if (tool == nullptr) {
    action.setEnabled(false);
    return;
  }
  if (!tool->Docked()) {
    action.setEnabled(true);
    action.setChecked(tool->Visible());
    return;
  }
  const TDocumentForm* document = ActiveDocumentForm();
  TAdvDockBar* bar = document != nullptr ? document->DockBar() : nullptr;
  action.setEnabled(bar != nullptr);
  // The mark needs an open bar as well as a visible panel. This mirrors ToolExecute: a checked
  // tool is one that the command would hide.
  action.setChecked(bar != nullptr && !bar->RolledUp() && bar->ToolClasses(tool->FormClass().Name).Visible());
}

void TMainForm::ToolbarExecute() {
  TUIConfigManager* config = UIConfigManager();
  if (config == nullptr) return;
  const bool show = !config->General().ShowToolbar();
  config->General().SetShowToolbar(show);
  // The bar has to change before UpdateActions runs, because that reads the setting back from the
  // bar and would otherwise overwrite the new value with the old one. Only the active document's
  // bar is switched here.
  if (TDocumentForm* document = ActiveDocumentForm(); document != nullptr && document->ToolBar() != nullptr)
    document->ShowBar(*document->ToolBar(), show);
  UpdateActions();
}

void TMainForm::StatusBarExecute() {
  TUIConfigManager* config = UIConfigManager();
  if (config == nullptr) return;
  const bool show = !config->General().ShowStatusBar();
  config->General().SetShowStatusBar(show);
  // Unlike the toolbar, the status bar is not read back in UpdateActions; the setting alone
  // decides its caption.
  if (TDocumentForm* document = ActiveDocumentForm()) document->ShowBar(document->StatusBar(), show);
  UpdateActions();
}

void TMainForm::UpdateActions() {
  for (int i = 0; i < kToolKindCount; ++i) ToolUpdate(static_cast<TToolKind>(i));
  TUIConfigManager* config = UIConfigManager();
  if (config == nullptr) return;
  TGeneralUIConfiguration& general = config->General();
  const TDocumentForm* document = ActiveDocumentForm();
  // The setting follows the bar, which may have been hidden by other means than this command.
  // isHidden is used because isVisible is also false while the document window itself is not
  // shown.
  if (document != nullptr && document->ToolBar() != nullptr) general.SetShowToolbar(!document->ToolBar()->isHidden());
  FToolbarAction->setText(QString::fromStdString(ShowHideCaption("&Toolbar", general.ShowToolbar() ? 1 : 0)));
  FStatusBarAction->setText(QString::fromStdString(ShowHideCaption("&Status Bar", general.ShowStatusBar() ? 1 : 0)));
}

// Tries the active document, then the tools docked in a document, then the tool manager's own
// windows and last this form. The first action triggered ends the search; false tells the caller
// that the key found no action.
bool TMainForm::FormShortCut(QKeyEvent& key) {
  // While a modal dialog is open, no command behind it may run.
  if (QApplication::activeModalWidget() != nullptr) return false;
  const QKeySequence sequence(key.keyCombination());
  // TriggerShortCut skips disabled and hidden actions, so their state has to be current before the
  // search.
  UpdateActions();
  TDocumentForm* document = ActiveDocumentForm();
  const QWidget* active = QApplication::activeWindow();
  // Keys of another window the user can size (a floating tool window) are not the document's.
  const bool otherSizeable = active != nullptr && active != document && IsSizeable(*active);
  if (document != nullptr && !otherSizeable && TriggerShortCut(*document, sequence)) return true;
  for (QWidget* form : FormsFrontToBack()) {
    auto* withTools = dynamic_cast<TDocumentForm*>(form);
    if (withTools == nullptr || withTools->DockBar() == nullptr) continue;
    const TAdvDockBar& bar = *withTools->DockBar();
    for (int i = 0; i < bar.ToolCount(); ++i)
      if (const TToolForm* tool = bar.Tools(i).Form();
          tool != nullptr && tool->isVisible() && TriggerShortCut(*tool, sequence))
        return true;
    // Only the frontmost document that has a dock bar is searched; tools of the windows behind it
    // must not answer.
    break;
  }
  for (int i = 0; i < FToolManager->ToolCount(); ++i)
    if (const TToolForm* tool = FToolManager->Tools(i).Form();
        tool != nullptr && tool->isVisible() && TriggerShortCut(*tool, sequence))
      return true;
  return TriggerShortCut(*this, sequence);
}

// The first refusal ends the loop, so later documents are not asked. This only asks: Exit goes on
// to terminate when all of them agree.
bool TMainForm::CloseQuery() {
  for (QWidget* window : QApplication::topLevelWidgets())
    if (auto* document = dynamic_cast<TDocumentForm*>(window); document != nullptr && !document->CloseQuery())
      return false;
  return true;
}

void TMainForm::Exit() {
  if (CloseQuery()) TerminateApplication(0);
}

void TMainForm::ProcessCommandLine() {
  if (IAboutWindows* about = Registered<IAboutWindows>()) about->HideSplash();
  // Handles the events already waiting, since opening documents may keep the event loop busy for a
  // while.
  QCoreApplication::processEvents();
  ReportStartupStep(TStartupStep::ssCommandLine);
  try {
    // The startup action runs only when no argument named a document; a command line of nothing
    // but options counts as naming none.
    if (!OpenDocuments({}, FArguments)) RunStartupAction();
    IAboutWindows* about = Registered<IAboutWindows>();
    if (UIConfigManager() != nullptr && UIConfigManager()->General().StartupWelcome() && about != nullptr) {
      ReportStartupStep(TStartupStep::ssWelcome);
      about->ShowWelcome();
    }
  } catch (...) {
    // No exception may pass into Qt's event loop, which called this function. Catching it here
    // also lets the watch below start after a failure, so a start that opened nothing still ends
    // the program.
    HandleCurrentException();
  }
  WatchForDocuments();
}

// Returns whether an argument named a document, not whether it could be opened. An exception from
// one document leaves the rest unopened and goes to the caller.
bool TMainForm::OpenDocuments(const std::string& folder, const std::vector<std::string>& arguments) {
  bool opened = false;
  for (const std::string& argument : arguments) {
    // Options begin with '-'; everything else names a document.
    if (argument.empty() || argument.front() == '-') continue;
    opened = true;
    // A relative argument is resolved against the given folder: "/home/u" and "../a.x" give
    // "/home/a.x" once normalized. An absolute argument replaces the folder, and an empty folder
    // means the current directory.
    const std::filesystem::path path = std::filesystem::absolute(std::filesystem::path(folder) / argument);
    OpenFileByType(CorrectPathCase(path.lexically_normal().string()));
  }
  return opened;
}

// Without registered startup steps the browser is shown. With neither available nothing opens, and
// at program start WatchForDocuments then ends the run.
void TMainForm::RunStartupAction() {
  ReportStartupStep(TStartupStep::ssStartupAction);
  if (IStartupSteps* steps = Registered<IStartupSteps>())
    steps->RunStartupAction();
  else if (IEditorWindows* editor = Registered<IEditorWindows>())
    editor->ShowBrowser();
}

// The command line is queued before anything is opened, because a modal dialog or an opening
// already in progress may make it wait.
void TMainForm::ReceiveCommandLine(std::string folder, std::vector<std::string> arguments) {
  BringToFront();
  FReceivedCommandLines.push_back({std::move(folder), std::move(arguments)});
  OpenReceivedCommandLines();
}

void TMainForm::BringToFront() {
  // A modal dialog blocks the documents behind it, so it is the window to bring forward.
  QWidget* front = QApplication::activeModalWidget();
  if (front == nullptr) front = ActiveDocumentForm();
  if (front == nullptr) return;
  if (front->isMinimized()) front->showNormal();
  front->raise();
  // A window manager may decline to give the focus away.
  front->activateWindow();
}

void TMainForm::OpenReceivedCommandLines() {
  // Opening runs dialogs; what arrives meanwhile is taken by the loop below.
  if (FOpeningReceived) return;
  // Nothing is opened behind a modal dialog. A timer, created once and owned by the form, calls
  // this function again every 100 ms until the dialog is gone; the queue keeps its contents
  // meanwhile.
  if (QApplication::activeModalWidget() != nullptr) {
    if (FModalWatch == nullptr) {
      FModalWatch = new QTimer(this);
      connect(FModalWatch, &QTimer::timeout, this, [this] { OpenReceivedCommandLines(); });
    }
    FModalWatch->start(kDocumentWatchInterval);
    return;
  }
  if (FModalWatch != nullptr) FModalWatch->stop();
  FOpeningReceived = true;
  while (!FReceivedCommandLines.empty()) {
    // Moved out and erased before opening. A command line that arrives during a dialog is appended
    // to the same vector, which could invalidate a reference to its first element.
    const TReceivedCommandLine received = std::move(FReceivedCommandLines.front());
    FReceivedCommandLines.erase(FReceivedCommandLines.begin());
    // Caught for each command line, so one failure neither stops those behind it nor leaves
    // FOpeningReceived set, which would block every later call.
    try {
      // A command line without documents runs the startup action only if there is no fractal
      // window; otherwise bringing a window to the front was enough.
      if (!OpenDocuments(received.Folder, received.Arguments) && FractalManager().FractalForm() == nullptr)
        RunStartupAction();
    } catch (...) {
      HandleCurrentException();
    }
  }
  FOpeningReceived = false;
}

// The first call only creates and starts the timer; the later calls are its ticks. A tick that
// finds neither a document nor an open dialog or popup ends the program.
void TMainForm::WatchForDocuments() {
  if (FDocumentWatch == nullptr) {
    FDocumentWatch = new QTimer(this);
    connect(FDocumentWatch, &QTimer::timeout, this, [this] { WatchForDocuments(); });
    // First after the messages already queued (an error box among them).
    FDocumentWatch->start(kDocumentWatchInterval);
    return;
  }
  if (!DocumentList().empty()) {
    // One document is enough to end the watch, and nothing here starts the timer again, so closing
    // the last document later is not noticed by it.
    FDocumentWatch->stop();
  } else if (QApplication::activeModalWidget() == nullptr && QApplication::activePopupWidget() == nullptr) {
    // While a dialog or popup is open the timer keeps running, since a document may still come of
    // it. It is stopped before terminating so that no further tick asks for the same.
    FDocumentWatch->stop();
    TerminateApplication(0);
  }
}

}  // namespace zt
