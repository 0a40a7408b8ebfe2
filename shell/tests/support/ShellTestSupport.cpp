/*
 * Stands in for the parts around the shell, so that tests can drive it and read back what it asked
 * for. The doubles write into plain public members, and TRecordingHooks gathers the calls of many
 * extension points into one list, so that their order can be checked too. Several helpers change
 * process-wide state (registrations, environment variables, URL handlers) when constructed and
 * undo it when destroyed, so their lifetimes must nest. Modal dialogs are answered from a timer,
 * which keeps firing in the dialog's own event loop while the test's code waits. The help checks
 * at the end walk a form's widgets and return the offenders.
 */
#include "shell/tests/support/ShellTestSupport.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSettings>
#include <QStandardPaths>
#include <QTabBar>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <stdexcept>

#include "controls/toolwindows/AdvDockBar.h"
#include "controls/widgets/AdvStatusBar.h"
#include "controls/widgets/AdvToolBar.h"
#include "controls/widgets/AlignLayout.h"
#include "controls/HelpContexts.h"
#include "controls/widgets/SmallControls.h"
#include "controls/widgets/SpeedButton.h"
#include "controls/settings/UIConfigManager.h"
#include "controls/UIUtilities.h"
#include "foundation/InitializationManager.h"
#include "foundation/streams/SafeFileStream.h"
#include "shell/DocumentOpeners.h"
#include "shell/EditorServices.h"
#include "shell/help/HelpViewer.h"
#include "shell/MainForm.h"
#include "shell/help/PopupHelpTopics.h"
#include "shell/ToolWindowServices.h"

namespace zt::test {

// ---- TTestDocumentForm ----

TTestDocumentForm::TTestDocumentForm(std::string caption, bool topLevel) : TDocumentForm(topLevel) {
  setWindowTitle(QString::fromStdString(caption));
  // Two groups side by side, "File" from x 4 and "View" from x 60: each has its label at the top
  // and a button from y 18 to 40, which is the bar's full height.
  FToolBar = new TAdvToolBar(this);
  FToolBar->resize(400, 40);
  auto* label = new QLabel("File", FToolBar);
  label->setGeometry(4, 2, 40, 14);
  auto* button = new TSpeedButton(FToolBar);
  button->setGeometry(4, 18, 22, 22);
  auto* second = new QLabel("View", FToolBar);
  second->setGeometry(60, 2, 40, 14);
  auto* other = new TSpeedButton(FToolBar);
  other->setGeometry(60, 18, 22, 22);
  FToolBar->Loaded();
  AlignLayout().AddWidget(FToolBar, TAlign::alTop);
  FDockBar = new TAdvDockBar(this);
  AlignLayout().AddWidget(FDockBar, TAlign::alRight);
  // Without a main form the dock bar gets no manager, so the window can also be made on its own.
  if (TMainForm* main = TMainForm::Instance()) FDockBar->SetManager(&main->ToolManager());
}

// The dock bar is a child widget, which Qt deletes after this body has run, so it is still there
// to be taken off the main form's manager.
TTestDocumentForm::~TTestDocumentForm() { FDockBar->SetManager(nullptr); }

// Only Own Command leaves a trace, by raising OwnActionRuns; the other commands have handlers that
// do nothing.
void TTestDocumentForm::BuildOwnMenu(TMenuItem& root) {
  TMenuItem& file = root.Add("&File", 1);
  file.Add("&Print...", 3).OnClick = [] {};
  TMenuItem& edit = root.Add("&Edit", 2);
  TMenuItem& own = edit.Add("&Own Command");
  own.ShortCut = QKeySequence("Ctrl+K");
  own.OnClick = [this] { ++OwnActionRuns; };
  TMenuItem& fractal = root.Add("F&ractal", 4);
  fractal.Add("&Calculate").OnClick = [] {};
  TMenuItem& help = root.Add("&Help", 7);
  help.Add("&Test Help").OnClick = [] {};
}

void TTestDocumentForm::FormCreate() { FToolBarSetting = "Test\\ToolBar"; }

void TTestDocumentForm::CreateStatusPanels() { StatusBar().AddPanel({"Document", 120}); }

// Writes nothing and reports success; Modified stays as it was, so a test that needs the window
// unmodified must clear it.
bool TTestDocumentForm::SaveDocument(TSaveToFileOptions options) {
  Saves.push_back(options);
  return true;
}

// Yes clears Modified without a call of SaveDocument here, so Saves does not grow. No lets the
// window close but leaves Modified set, and a second query would ask again. Any other answer keeps
// the window open.
bool TTestDocumentForm::CloseQuery() {
  if (!Modified) return true;
  switch (AskSaveChanges(windowTitle().toStdString())) {
    case mrYes:
      Modified = false;
      return true;
    case mrNo:
      return true;
    default:
      return false;
  }
}

// ---- TTestToolForm ----

TTestToolForm::TTestToolForm(TToolConfig& config, TToolPanel* panel) : TToolForm(config, panel) {
  resize(200, 120);
  auto* action = new QAction("Tool Command", this);
  action->setShortcut(QKeySequence("Ctrl+T"));
  addAction(action);
  QObject::connect(action, &QAction::triggered, action, [] { ++ActionRuns(); });
}

// One counter for all instances, and it carries over from test to test in the same process; the
// reference lets a test set it back to 0.
int& TTestToolForm::ActionRuns() {
  static int runs = 0;
  return runs;
}

// ---- TRecordingHooks ----

const char* StartupStepName(TStartupStep step) {
  // The step's numeric value is the index, so the names must stay in the order of the enumerators
  // and a new step needs its name at the same position.
  static constexpr const char* kNames[] = {
      "settings",  "single instance", "first-run", "associations", "depth warning",   "splash",  "jobs",
      "main form", "tools",           "loop",      "command line", "start-up action", "Welcome", "server",
  };
  return kNames[static_cast<int>(step)];
}

void TRecordingOpener::Open(const std::string& fileName) {
  // Recorded before the failure is raised, so a file that fails to open still appears in the
  // calls. The failing name is read through the pointer at each call and may change after
  // construction.
  FCalls.push_back(FPrefix + fileName);
  if (FFailingFile != nullptr && fileName == *FFailingFile) throw std::runtime_error("Cannot read " + fileName);
}

// The opener in place is read in the initializer list, before the body replaces it. Scopes for the
// same kind must end in reverse order, or an older one would put back the wrong opener.
TScopedDocumentOpener::TScopedDocumentOpener(std::optional<TFileTypeId> kind, IDocumentOpener& opener)
    : FKind(kind), FSaved(kind ? DocumentOpener(*kind) : OtherDocumentOpener()) {
  if (FKind)
    SetDocumentOpener(*FKind, &opener);
  else
    SetOtherDocumentOpener(&opener);
}

TScopedDocumentOpener::~TScopedDocumentOpener() {
  if (FKind)
    SetDocumentOpener(*FKind, FSaved);
  else
    SetOtherDocumentOpener(FSaved);
}

// One object implements all five interfaces, so that their calls land in the same list in the
// order they happen.
class TRecordingHooks::TRecorder final : public IStartupSteps,
                                         public IAboutWindows,
                                         public IHelpPages,
                                         public IPreferencesDialog,
                                         public IServerWindow {
 public:
  explicit TRecorder(TRecordingHooks& hooks) : FHooks(hooks) {}

  std::optional<int> CheckSingleInstance() override {
    // The text depends on whether the settings manager exists at this moment, which makes the
    // order of the two start-up steps visible in Calls.
    Record(ConfigManager() != nullptr ? "instance check after settings" : "instance check without settings");
    return FHooks.InstanceExitCode;
  }
  void RunAutoSetup() override { Record("auto setup"); }
  void CheckAssociations() override { Record("check associations"); }
  // Asking for the depth is not recorded. The value is read at each call, so a test can set it
  // after constructing the hooks.
  int ColorDepth() override { return FHooks.ColorDepth; }
  void RunStartupAction() override { Record("startup action"); }
  void StepReached(TStartupStep step) override { Record(StartupStepName(step)); }
  void ShowSplash() override { Record("show splash"); }
  void HideSplash() override { Record("hide splash"); }
  void ShowAbout() override { Record("about"); }
  void ShowWelcome() override { Record("welcome dialog"); }
  void ShowHelpPage(const std::string& path) override { Record("help " + path); }
  void ShowPreferences() override { Record("preferences"); }
  int RunServer() override {
    Record("run server");
    return 0;
  }

 private:
  void Record(std::string call) { FHooks.Calls.push_back(std::move(call)); }

  TRecordingHooks& FHooks;
};

TRecordingHooks::TRecordingHooks() : FRecorder(std::make_unique<TRecorder>(*this)) {
  // Makes a handler that appends a fixed text. The handler holds its own copy of the text and the
  // pointer to this object, so it outlives this local but must not run after the hooks are gone.
  const auto record = [this](std::string call) { return [this, call] { Calls.push_back(call); }; };
  Register<IStartupSteps>(FRecorder.get());
  Register<IAboutWindows>(FRecorder.get());
  Register<IHelpPages>(FRecorder.get());
  Register<IPreferencesDialog>(FRecorder.get());
  Register<IServerWindow>(FRecorder.get());
  SetFractalWindowOpener(&FractalWindows);
  SetDocumentOpener(TFileTypeId::fiParameters, &Parameters);
  SetOtherDocumentOpener(&Editor);
  Dialogs.OnOpenFiles = record("open dialog");
  EditorWindows.OnShowBrowser = record("browser");
  // Null tells the caller that no editor window was made; the request is only recorded.
  EditorWindows.OnNewEditorWindow = [this](TFileTypeId) -> TDocumentForm* {
    Calls.push_back("new editor");
    return nullptr;
  };
  EditorWindows.OnUpdatePublicFormulas = [this](const std::string& file) {
    // The file is optional: "a.ufm" gives "update formulas a.ufm", an empty name gives "update
    // formulas" without a trailing space.
    Calls.push_back("update formulas" + (file.empty() ? std::string() : " " + file));
  };
  FileHistory.OnStart = record("start file history");
  FileHistory.OnSave = record("save file history");
  InitializationManager().AddJob([this] { Calls.push_back("job"); });
}

// The registrations point at members of this object, so they are ended here, before the members
// are destroyed. They are set to null and not to what was registered before, so two of these
// objects must not overlap.
TRecordingHooks::~TRecordingHooks() {
  Register<IStartupSteps>(nullptr);
  Register<IAboutWindows>(nullptr);
  Register<IHelpPages>(nullptr);
  Register<IPreferencesDialog>(nullptr);
  Register<IServerWindow>(nullptr);
  SetFractalWindowOpener(nullptr);
  // Render job backups keep the shell's own opener.
  for (int index = 0; index < kFileTypeCount; ++index) {
    const auto kind = static_cast<TFileTypeId>(index);
    // Clears every other kind, not just the parameter files set by the constructor, so openers
    // that a test registered itself go too.
    if (kind != TFileTypeId::fiRenderJob) SetDocumentOpener(kind, nullptr);
  }
  SetOtherDocumentOpener(nullptr);
  UnregisterToolWindowServices();
  // The job added by the constructor holds a pointer to this object and must not stay behind.
  InitializationManager().Clear();
}

void TRecordingHooks::RecordRenderCalls() {
  FRenderDialogs = std::make_unique<TTestRenderDialogs>();
  TTestRenderDialogs& dialogs = *FRenderDialogs;
  dialogs.OnRenderFractalFile = [this](const std::string& file) { Calls.push_back("render fractal " + file); };
  dialogs.OnRenderParameterFile = [this](const std::string& file) { Calls.push_back("render parameters " + file); };
  dialogs.OnRenderParameterEntry = [this](const std::string& entry, const std::string& file) {
    Calls.push_back("render entry " + entry + " " + file);
  };
}

void TRecordingHooks::RegisterTools() {
  for (TToolKind kind : {TToolKind::tkLayer, TToolKind::tkFractal, TToolKind::tkMode, TToolKind::tkStatistics})
    RegisterToolWindowClass<TTestToolForm>(kind);
}

// ---- XDG folders ----

namespace {

std::string& PrivateXdgFolder() {
  static std::string folder;
  return folder;
}

void RemovePrivateXdgFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(PrivateXdgFolder(), ignored);
}

}  // namespace

bool UsePrivateXdgFolders(const std::string& prefix) {
  // mkdtemp replaces the six X in place, so the pattern must be a writable string; afterwards it
  // holds the path of the new folder.
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) return false;
  // This first call constructs the static string before the handler is registered. Exit runs in
  // reverse order, so the handler still finds the path intact.
  PrivateXdgFolder() = pattern;
  std::atexit(RemovePrivateXdgFolder);
  // Only the variables are set; the four subfolders are left for whoever writes to them first.
  // TXdgFolders creates its own.
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
    ::setenv(name, (pattern + "/" + name).c_str(), 1);
  if (std::getenv("XDG_RUNTIME_DIR") == nullptr) ::setenv("XDG_RUNTIME_DIR", pattern.c_str(), 1);
  return true;
}

TXdgFolders::TXdgFolders() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zt-shell-XXXXXX").string();
  // Nothing has been changed yet when this raises, which matters because the destructor does not
  // run for an object whose constructor failed.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("Cannot make a temporary folder");
  FPath = pattern;
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"}) {
    const char* old = std::getenv(name);
    // An unset variable is kept as an empty string and unset again by the destructor. One that was
    // set but empty ends up unset too, which the XDG rules treat alike.
    FSaved.emplace_back(name, old != nullptr ? old : "");
    const std::string folder = FPath + "/" + name;
    std::filesystem::create_directories(folder);
    ::setenv(name, folder.c_str(), 1);
  }
  // Qt reads its own settings' folder (where the file dialogs keep their state) once per process: pointed here and
  // back, so that a dialog closing later does not make this folder again after it is gone.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                     QString::fromStdString(FPath + "/XDG_CONFIG_HOME"));
}

TXdgFolders::~TXdgFolders() {
  for (const auto& [name, value] : FSaved) {
    if (value.empty())
      ::unsetenv(name.c_str());
    else
      ::setenv(name.c_str(), value.c_str(), 1);
  }
  // Must follow the loop above: the location is worked out from XDG_CONFIG_HOME, which has its old
  // value again by now.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                     QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
  // With an error code remove_all reports a failure instead of raising it, which a destructor must
  // not do.
  std::error_code ignored;
  std::filesystem::remove_all(FPath, ignored);
}

// ---- TModalWatcher ----

TModalWatcher::TModalWatcher() {
  // The connection ends with the timer, a member, so the captured pointer cannot be used after the
  // watcher is gone.
  QObject::connect(&FTimer, &QTimer::timeout, [this] { Check(); });
  FTimer.start(20);
}

// Handles at most one dialog per tick, the active one. In a message box a button wanted by
// PressCancel or Press wins. If Press matches none, the leftmost button is taken; if PressCancel
// finds no Cancel, the box is closed with result 0.
void TModalWatcher::Check() {
  QWidget* modal = QApplication::activeModalWidget();
  if (modal == nullptr) return;
  if (auto* box = qobject_cast<QMessageBox*>(modal)) {
    Texts.push_back(box->text().toStdString());
    const QList<QAbstractButton*> buttons = box->buttons();
    for (QAbstractButton* button : buttons) {
      if (PressCancel && button->text() == "Cancel") return button->click();
      if (!Press.empty() && button->text().remove('&').toStdString() == Press) return button->click();
    }
    // Goes by position because the list need not be in visual order: with buttons at x 90 and x
    // 10, the one at 10 is pressed.
    if (!PressCancel && !buttons.isEmpty()) {
      // The first button from the left.
      QAbstractButton* first = buttons.front();
      for (QAbstractButton* button : buttons)
        if (button->x() < first->x()) first = button;
      return first->click();
    }
    box->done(0);
  } else if (auto* dialog = qobject_cast<QFileDialog*>(modal); dialog != nullptr && CancelFileDialogs) {
    ++Dialogs;
    dialog->reject();
  }
}

// ---- TUrlRecorder ----

namespace {
constexpr const char* kRecordedSchemes[] = {"file", "http", "https"};
TUrlRecorder* gUrlRecorder = nullptr;
}  // namespace

TUrlRecorder::TUrlRecorder() {
  // Qt calls the handler by its name, so Open must remain a slot that takes a QUrl.
  for (const char* scheme : kRecordedSchemes) QDesktopServices::setUrlHandler(scheme, this, "Open");
  gUrlRecorder = this;
}

TUrlRecorder::~TUrlRecorder() {
  for (const char* scheme : kRecordedSchemes) QDesktopServices::unsetUrlHandler(scheme);
  gUrlRecorder = nullptr;
}

TUrlRecorder* UrlRecorder() { return gUrlRecorder; }

// A condition that already holds returns without processing events. It is asked once more at the
// end, so that a change in the last round counts; Done must therefore bear repeated calls.
bool WaitFor(const std::function<bool()>& done, int milliseconds) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

std::vector<std::string> HelpContextsWithoutTopic(const QWidget& form) {
  QFile resource(kPopupResource);
  if (!resource.open(QIODevice::ReadOnly)) throw std::runtime_error("The built-in popup help file is missing");
  // The stream is given this buffer's memory, so the bytes must stay alive and unchanged while the
  // topics load.
  QByteArray bytes = resource.readAll();
  TAccessMemoryStream stream(bytes.data(), bytes.size());
  TPopupHelpTopics topics;
  topics.LoadFromStream(stream);

  // findChildren goes through all levels but leaves out the form itself, so it is put in first.
  std::vector<const QWidget*> controls{&form};
  for (const QWidget* control : form.findChildren<QWidget*>()) controls.push_back(control);
  std::vector<std::string> missing;
  std::set<int> seen;
  for (const QWidget* control : controls) {
    const int context = HelpContextOf(*control);
    // The insertion comes last, so only numbers without a topic are remembered. If two controls
    // share such a number 7, the first is reported and the second skipped.
    if (context == 0 || !topics.GetTopic(context).empty() || !seen.insert(context).second) continue;
    const QString name = control->objectName().isEmpty() ? control->metaObject()->className() : control->objectName();
    missing.push_back(std::to_string(context) + " " + name.toStdString());
  }
  return missing;
}

// Looks at the form's descendants but not at the form. Controls without an object name are passed
// over, so a new control is checked only once it has a name.
std::vector<std::string> ControlsWithoutHelpContext(const QWidget& form) {
  std::vector<std::string> missing;
  for (const QWidget* control : form.findChildren<QWidget*>()) {
    const QString name = control->objectName();
    const bool input = qobject_cast<const QAbstractButton*>(control) != nullptr ||
                       qobject_cast<const QLineEdit*>(control) != nullptr ||
                       qobject_cast<const QComboBox*>(control) != nullptr ||
                       qobject_cast<const QAbstractItemView*>(control) != nullptr ||
                       qobject_cast<const QPlainTextEdit*>(control) != nullptr ||
                       qobject_cast<const QAbstractSlider*>(control) != nullptr ||
                       dynamic_cast<const TAdvHelpControl*>(control) != nullptr;
    // Qt's own parts (a tab bar's scroll buttons) answer for the control they belong to.
    const bool own = !name.isEmpty() && !name.startsWith("qt_") && qobject_cast<QTabBar*>(control->parent()) == nullptr;
    // A spin box's inner edit, "qt_spinbox_lineedit", is an input but not the form's own, so it is
    // not reported.
    if (input && own && HelpContextOf(*control) == 0)
      missing.push_back(name.toStdString());
  }
  return missing;
}

}  // namespace zt::test
