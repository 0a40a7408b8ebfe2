/*
 * Implements the text editor window for formula, parameter, gradient and class files, and the
 * functions that create, find and open such windows. The constructor builds the controls and
 * actions, and FormCreate then subscribes to clipboard and settings changes and sets the initial
 * state. The file name decides the mode, which in turn selects highlighting, icon and available
 * commands. Loading and saving both pass through Rename, so name, mode and title change together.
 * Changes in the text control come back through UpdateStatusBar, which refreshes the panels and
 * command states. The file history, where one is registered, is told when documents are opened,
 * saved and closed.
 */
#include "editor/formulaeditor/FormEditor.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTextBlock>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "controls/widgets/AdvStatusBar.h"
#include "controls/widgets/AdvToolBar.h"
#include "controls/widgets/AlignLayout.h"
#include "controls/DragSupport.h"
#include "controls/HelpContexts.h"
#include "controls/settings/QtFonts.h"
#include "controls/widgets/SmallControls.h"
#include "controls/settings/UIConfigManager.h"
#include "controls/UIUtilities.h"
#include "editor/browser/BrowseDragObject.h"
#include "editor/formulaeditor/BlockCommands.h"
#include "editor/formulaeditor/CodeInserts.h"
#include "editor/formulaeditor/EditorPrinting.h"
#include "editor/formulaeditor/EditorSettings.h"
#include "editor/formulaeditor/EditorText.h"
#include "editor/formulaeditor/FindEntriesForm.h"
#include "editor/formulaeditor/FindReplace.h"
#include "editor/formulaeditor/FormulaEdit.h"
#include "editor/formulaeditor/EditorIcons.h"
#include "editor/formulaeditor/SynZentrovariumSyn.h"
#include "editor/files/FileDialogs.h"
#include "editor/files/FileNames.h"
#include "formula/entries/EntryFiles.h"
#include "formula/ErrorManager.h"
#include "formula/entries/FileManager.h"
#include "foundation/desktop/MainThreadServices.h"
#include "foundation/streams/SafeFileStream.h"
#include "foundation/ScopeExit.h"
#include "foundation/TextConversion.h"
#include "shell/desktop/ClipboardManager.h"
#include "shell/EditorServices.h"
#include "shell/ExceptionReport.h"
#include "shell/fractal/FractalOpeners.h"
#include "shell/help/HelpTopics.h"
#include "shell/help/HelpViewer.h"
#include "shell/MainForm.h"
#include "shell/MenuImages.h"
#include "shell/ShellHooks.h"

namespace zt {
namespace {

constexpr char kFileCaption[] = "File";
constexpr char kTextCaption[] = "Text";
constexpr char kTextExtension[] = "txt";
// Seek removes this prefix from an entry name before it looks the name up.
constexpr char kFormEditorClassPrefix[] = "class ";
constexpr int kFormEditorFileMenuGroup = 1;
constexpr int kOwnFileItemsGroup = 3;
constexpr int kFormEditorEditMenuGroup = 2;
// Sizes are unscaled and go through ScaleDpi where they are used.
constexpr int kStatusPanelWidth = 100;
// Must equal the number of texts built in UpdateStatusBar, which indexes its array with this
// count.
constexpr int kStatusPanelCount = 4;
constexpr int kFormulaInputRows = 12;
constexpr int kFormulaInputWidth = 180;
// The rows of the save dialog's filter, in the order of the filter.
constexpr char kSaveFilter[] =
    "Transformation File (*.zxf)|*.zxf|Fractal Formula File (*.zfm)|*.zfm|Coloring Algorithm File (*.zcl)|*.zcl|"
    "Plug-In Library (*.zlb)|*.zlb|Parameter File (*.zpr)|*.zpr|Gradient File (*.zgr)|*.zgr|Any File (*.*)|*.*";
// The position in this table is used as an index into the filter rows, so both must change
// together. The filter's last row, for any file, has no kind here and is reached through the
// table's end.
constexpr TFileTypeId kSaveFilterKinds[] = {TFileTypeId::fiTransform, TFileTypeId::fiFormula,
                                            TFileTypeId::fiColoring,  TFileTypeId::fiClass,
                                            TFileTypeId::fiParameters, TFileTypeId::fiGradient};
constexpr TFileTypeId kModeKinds[] = {TFileTypeId::fiParameters, TFileTypeId::fiGradient, TFileTypeId::fiTransform,
                                      TFileTypeId::fiFormula,    TFileTypeId::fiColoring, TFileTypeId::fiClass};
// The kinds a browser item may have to be dropped on the text.
constexpr TFileTypeId kDropKinds[] = {TFileTypeId::fiParameters, TFileTypeId::fiGradient, TFileTypeId::fiTransform,
                                      TFileTypeId::fiFormula, TFileTypeId::fiColoring};

// Compares the most generic type, so a more special kind counts as the general kind it belongs to.
// A null kind is in no table.
template <std::size_t N>
bool KindIn(const TFileType* kind, const TFileTypeId (&kinds)[N]) {
  return kind != nullptr && std::find(std::begin(kinds), std::end(kinds), kind->MostGenericType().Id()) != std::end(kinds);
}

// The extension is passed with its leading dot. The result can be null, which SetMode takes as
// plain text.
const TFileType* KindOfFileName(const std::string& fileName) {
  return FileTypeList().Find(std::filesystem::path(fileName).extension().string());
}

// The hint may hold two texts divided by a bar. "Save (Ctrl+S)|Saves the active document." gives
// the tool tip "Save (Ctrl+S)" and the rest as status text. Without a bar the whole hint is the
// status text and the tool tip is the caption without its ampersand.
QAction* NewAction(QWidget& form, const char* caption, const char* hint, const char* shortCut = nullptr) {
  auto* action = new QAction(QString::fromUtf8(caption), &form);
  const QString text = QString::fromUtf8(hint);
  const qsizetype bar = text.indexOf('|');
  action->setToolTip(bar >= 0 ? text.left(bar) : action->text().remove('&'));
  action->setStatusTip(bar >= 0 ? text.mid(bar + 1) : text);
  if (shortCut != nullptr) action->setShortcut(QKeySequence(QString::fromUtf8(shortCut)));
  // Enabled by the commands that are built.
  action->setEnabled(false);
  return action;
}

// The action is also the connection's context object, so the handler goes when the action goes.
// Attaching a handler is what enables an action made by NewAction.
void FormEditorOnTriggered(QAction* action, std::function<void()> handler) {
  QObject::connect(action, &QAction::triggered, action, [handler = std::move(handler)] { handler(); });
  action->setEnabled(true);
}

std::string ReadFileBytes(const std::string& fileName) {
  TFileStream stream(fileName, TFileMode::fmOpenRead);
  std::string bytes(static_cast<std::size_t>(stream.Size()), '\0');
  ReadLargeBuffer(stream, bytes.data(), static_cast<std::int64_t>(bytes.size()));
  return bytes;
}

// Returns one string for each text block, without line breaks. An empty document still has one
// block and gives one empty line.
QStringList EditorLines(const QTextDocument& document) {
  QStringList lines;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) lines.push_back(block.text());
  return lines;
}

void TellHistory(const std::function<void()>& call) {
  if (call) call();
}

}  // namespace

// The order matters: the menus and the tool bar use the actions, and the tool bar also places the
// formula box, so these exist first. The highlighter starts without a document; SetMode attaches
// it once a kind is known.
TEditForm::TEditForm() {
  FToolBar = new TAdvToolBar(this);
  AlignLayout().AddWidget(FToolBar, TAlign::alTop);
  auto* clientLayout = new TAlignLayout(&ClientArea());
  FEdit = new TFormulaEdit(&ClientArea());
  clientLayout->AddWidget(FEdit, TAlign::alClient);
  FHighlighter = std::make_unique<TSynZentrovariumSyn>(nullptr, FEdit->palette());
  FFormulaInput = new TFormulaInputBox(FToolBar);
  FFormulaInput->setMaxVisibleItems(kFormulaInputRows);
  FNavigation = std::make_unique<TEntryNavigation>(*this);
  FFindReplace = std::make_unique<TFindReplace>(*this, *FEdit);
  FPrinter = std::make_unique<TEditorPrinter>();
  CreateActions();
  BuildToolBar();
  BuildPopupMenu();
  // F1 in the text asks for help on the word at the cursor; the help button shows these popup texts.
  SetHelpContexts({{FToolBar, "ToolBar", 2200}, {FEdit, "FormulaEdit", 2201}, {FFormulaInput, "FormulaInput", 2202}});
  // Two filters are needed because key events reach the text control itself, while drag and drop
  // events reach its viewport.
  FEdit->installEventFilter(this);
  FEdit->viewport()->installEventFilter(this);
  FEdit->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(FEdit, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& point) { FPopupMenu->popup(FEdit->mapToGlobal(point)); });
  // Caret moves, undo and redo availability and the modified flag all lead to the same refresh, so
  // no command has to update the status bar or the edit actions itself.
  connect(FEdit, &TFormulaEdit::OnStatusChange, this, [this] { UpdateStatusBar(); });
  connect(FEdit, &QPlainTextEdit::undoAvailable, this, [this] { UpdateStatusBar(); });
  connect(FEdit, &QPlainTextEdit::redoAvailable, this, [this] { UpdateStatusBar(); });
  connect(FEdit->document(), &QTextDocument::modificationChanged, this, [this] { UpdateStatusBar(); });
}

TEditForm::~TEditForm() {
  // The search form has no parent, so it has to be closed here. Its handler captures this window
  // and is cleared first, because a form closed in the middle of a search lives on until that
  // search returns.
  if (FFindEntriesForm) {
    FFindEntriesForm->OnSelect = nullptr;
    FFindEntriesForm->close();
  }
  // Ends the subscription made in FormCreate; a later notification would otherwise reach a
  // destroyed window.
  ClipboardManager().Unsubscribe(TNotifyEvent::Of<&TEditForm::ClipboardChanged>(this));
  // The class check's messages go with the window.
  ErrorManager().Detach(&FCheckSender);
  if (ConfigManager() != nullptr) ConfigManager()->Unsubscribe(TNotifyEvent::Of<&TEditForm::ConfigChanged>(this));
  // The highlighter leaves the document before the control (a child) goes.
  FHighlighter->setDocument(nullptr);
}

// ---- commands, menus and bars ----

void TEditForm::CreateActions() {
  // Each action is created disabled and becomes usable when a handler is attached further down.
  // The edit commands exist twice, once for the main menu and once for the pop-up, and both copies
  // run the same handler.
  TEditFormActions& a = FActions;
  a.CheckClassSyntax = NewAction(*this, "C&heck Class Syntax",
                                 "Saves the document and checks all classes that it contains for errors.");
  a.PrinterSetup = NewAction(*this, "Printer Se&tup...", "Adjusts printer settings.");
  a.Print = NewAction(*this, "&Print...", "Prints the active document.", "Ctrl+P");
  a.Undo = NewAction(*this, "&Undo", "Undo (Ctrl+Z)|Undoes the last action.", "Ctrl+Z");
  a.Redo = NewAction(*this, "&Redo", "Redo (Ctrl+Y)|Cancels the last Undo command.", "Ctrl+Y");
  a.Cut = NewAction(*this, "Cu&t", "Cut (Ctrl+X)|Moves the selected text to the Clipboard.", "Ctrl+X");
  a.Copy = NewAction(*this, "&Copy", "Copy (Ctrl+C)|Copies the selected text to the Clipboard.", "Ctrl+C");
  a.Paste = NewAction(*this, "&Paste", "Paste (Ctrl+V)|Pastes the contents of the Clipboard into the editor.",
                      "Ctrl+V");
  a.Delete = NewAction(*this, "&Delete", "Deletes the selected text.");
  a.SelectAll = NewAction(*this, "Select &All", "Selects all text.", "Ctrl+A");
  a.Find = NewAction(*this, "&Find...", "Finds text in the active document.", "Ctrl+F");
  a.Replace = NewAction(*this, "R&eplace...", "Finds and replaces text in the active document.", "Ctrl+H");
  a.GoToLineNumber = NewAction(*this, "&Go to Line Number", "", "Ctrl+G");
  a.FindFormulas = NewAction(*this, "Find Formula&s...", "Find Formulas (Ctrl+E)|Finds formulas in the active document.",
                             "Ctrl+E");
  a.PreviousSection =
      NewAction(*this, "Pre&vious Section", "Moves the cursor to the previous section in the formula.", "Shift+Ctrl+Up");
  a.NextSection =
      NewAction(*this, "Ne&xt Section", "Moves the cursor to the next section in the formula.", "Shift+Ctrl+Down");
  a.Indent = NewAction(*this, "&Indent Block", "Moves the selected text to the right.", "Ctrl+I");
  a.Outdent = NewAction(*this, "&Outdent Block", "Moves the selected text to the left.", "Ctrl+U");
  a.Comment = NewAction(*this, "Co&mment Block", "Turns the selected text into a comment.", "Ctrl+L");
  a.Uncomment = NewAction(*this, "U&ncomment Block", "Turns comments in the selected text into normal text.", "Ctrl+K");
  a.NewEntry = NewAction(*this, "&New Formula...", "Inserts a new formula.", "Ctrl+M");
  a.Complete = NewAction(*this, "&Complete Template",
                         "Replaces the text just before the cursor with the corresponding code template.", "Ctrl+J");
  // The key in the hint is only text for the user. Neither this action nor Help is given a
  // shortcut here.
  a.Save = NewAction(*this, "&Save", "Save (Ctrl+S)|Saves the active document.");
  a.Help = NewAction(*this, "Reference", "Reference (F1)|Shows help on the current item in the formula editor.");
  a.PopupUndo = NewAction(*this, "&Undo", "Undo (Ctrl+Z)|Undoes the last action.", "Ctrl+Z");
  a.PopupRedo = NewAction(*this, "&Redo", "Redo (Ctrl+Y)|Cancels the last Undo command.", "Ctrl+Y");
  a.PopupCut = NewAction(*this, "Cu&t", "Cut (Ctrl+X)|Moves the selected text to the Clipboard.", "Ctrl+X");
  a.PopupCopy = NewAction(*this, "&Copy", "Copy (Ctrl+C)|Copies the selected text to the Clipboard.", "Ctrl+C");
  a.PopupPaste = NewAction(*this, "&Paste", "Paste (Ctrl+V)|Pastes the contents of the Clipboard into the editor.",
                           "Ctrl+V");
  // The pop-up's items only show their keys: the main menu's run them.
  for (QAction* item : {a.PopupUndo, a.PopupRedo, a.PopupCut, a.PopupCopy, a.PopupPaste})
    item->setShortcutContext(Qt::WidgetShortcut);

  for (QAction* undo : {a.Undo, a.PopupUndo}) FormEditorOnTriggered(undo, [this] { FEdit->undo(); });
  for (QAction* redo : {a.Redo, a.PopupRedo}) FormEditorOnTriggered(redo, [this] { FEdit->redo(); });
  for (QAction* cut : {a.Cut, a.PopupCut}) FormEditorOnTriggered(cut, [this] { CutClick(); });
  for (QAction* copy : {a.Copy, a.PopupCopy}) FormEditorOnTriggered(copy, [this] { CopyClick(); });
  for (QAction* paste : {a.Paste, a.PopupPaste}) FormEditorOnTriggered(paste, [this] { PasteClick(); });
  // The cursor returned is a copy, but it edits the shared document, so the removal shows in the
  // editor and can be undone.
  FormEditorOnTriggered(a.Delete, [this] { FEdit->textCursor().removeSelectedText(); });
  FormEditorOnTriggered(a.SelectAll, [this] { FEdit->selectAll(); });
  FormEditorOnTriggered(a.FindFormulas, [this] { FindFormulasClick(); });
  FormEditorOnTriggered(a.Print, [this] { FPrinter->Print(*this, *FEdit, windowTitle()); });
  FormEditorOnTriggered(a.PrinterSetup, [this] { FPrinter->PrinterSetup(*this); });
  FormEditorOnTriggered(a.Find, [this] { FFindReplace->ShowFind(); });
  FormEditorOnTriggered(a.Replace, [this] { FFindReplace->ShowReplace(); });
  // Text that is no whole number raises an exception in GoToLineNumber. It is reported here
  // because exceptions must not travel through Qt's signal handling.
  FormEditorOnTriggered(a.GoToLineNumber, [this] {
    try {
      GoToLineNumber(*FEdit);
    } catch (...) {
      HandleCurrentException();
    }
  });
  FormEditorOnTriggered(a.PreviousSection, [this] { GoToPreviousSection(*FEdit); });
  FormEditorOnTriggered(a.NextSection, [this] { GoToNextSection(*FEdit); });
  const std::pair<QAction*, TBlockCommand> blockCommands[] = {{a.Indent, TBlockCommand::bcIndent},
                                                              {a.Outdent, TBlockCommand::bcOutdent},
                                                              {a.Comment, TBlockCommand::bcComment},
                                                              {a.Uncomment, TBlockCommand::bcUncomment}};
  // The command is captured by value, since the table it comes from is gone when the action is
  // triggered.
  for (const auto& [action, command] : blockCommands)
    FormEditorOnTriggered(action, [this, command] { RunBlockCommand(*FEdit, command); });
  FormEditorOnTriggered(a.Save, [this] { FileSaveClick(); });
  FormEditorOnTriggered(a.Help, [this] { ShowHelp(); });
  FormEditorOnTriggered(a.Complete, [this] { CompleteItemClick(); });
  FormEditorOnTriggered(a.NewEntry, [this] { NewEntryItemClick(); });
  FormEditorOnTriggered(a.CheckClassSyntax, [this] { CheckClassSyntaxItemClick(); });
  // The shared pictures belong to the main window; without one these actions simply have no icon.
  // The Find Formulas picture is drawn separately and does not depend on it.
  if (TMainForm* main = TMainForm::Instance()) {
    const std::pair<QAction*, int> images[] = {{a.Save, kImageSave}, {a.Help, kImageHelp}, {a.Undo, kImageUndo},
                                               {a.Redo, kImageRedo}, {a.Cut, kImageCut},   {a.Copy, kImageCopy},
                                               {a.Paste, kImagePaste}};
    for (const auto& [action, image] : images) action->setIcon(main->MenuImages().Icon(image));
  }
  a.FindFormulas->setIcon(DrawFindIcon());
}

// Adds this window's own entries to the menu tree passed in. The group numbers given to Add,
// AddAction and AddSeparator tell the menu which items belong together.
void TEditForm::BuildOwnMenu(TMenuItem& root) {
  const TEditFormActions& a = FActions;
  TMenuItem& file = root.Add("&File", kFormEditorFileMenuGroup);
  file.Hint = "Contains commands for working with files.";
  file.AddSeparator(kOwnFileItemsGroup);
  file.AddAction(*a.CheckClassSyntax, kOwnFileItemsGroup);
  file.AddSeparator(kOwnFileItemsGroup);
  file.AddAction(*a.PrinterSetup, kOwnFileItemsGroup);
  file.AddAction(*a.Print, kOwnFileItemsGroup);
  TMenuItem& edit = root.Add("&Edit", kFormEditorEditMenuGroup);
  edit.Hint = "Contains edit commands.";
  // A null pointer in the list stands for a separator, which lets each menu be written as one
  // line-up of actions.
  const auto add = [](TMenuItem& menu, std::initializer_list<QAction*> actions) {
    for (QAction* action : actions)
      if (action == nullptr)
        menu.AddSeparator();
      else
        menu.AddAction(*action);
  };
  add(edit, {a.Undo, a.Redo, nullptr, a.Cut, a.Copy, a.Paste, a.Delete, nullptr, a.SelectAll, nullptr, a.Find,
             a.Replace, a.GoToLineNumber, nullptr, a.FindFormulas, nullptr, a.PreviousSection, a.NextSection, nullptr,
             a.Indent, a.Outdent, nullptr, a.Comment, a.Uncomment});
  TMenuItem& insert = root.Add("&Insert", kFormEditorEditMenuGroup);
  insert.Hint = "Contains commands for inserting text.";
  add(insert, {a.NewEntry, nullptr, a.Complete});
  AddCodeInsertItems(insert, *FEdit);
}

void TEditForm::BuildToolBar() {
  // One group for each control: its label under it, left to right, as the tool bar reads them; the file and edit
  // commands' pictures go without their labels.
  constexpr int kLabelTop = 44;
  // The left edge of the next group; the lambda below advances it by the width of each group.
  int x = 4;
  // Places a control with its label beneath and moves on. A label of 60 over a button of 24 makes
  // a group 60 wide, so with the first group at 4 the next one starts at 4 + 60 + 6 = 70. Where
  // the control is wider, the label is stretched to its width.
  const auto group = [&](const char* caption, QWidget* control, bool captionShown = true) {
    auto* label = new QLabel(QString::fromUtf8(caption), FToolBar);
    label->adjustSize();
    // With captions shown a group is as wide as its label.
    label->setGeometry(x, ScaleDpi(*this, kLabelTop), std::max(label->width(), control->width()), label->height());
    if (!captionShown) FToolBar->HideCaption(*label);
    control->move(x, 0);
    x += label->width() + 6;
  };
  // With a default action the button takes over that action's icon, tips and enabled state, and
  // follows later changes, so nothing here needs refreshing when a command is disabled.
  const auto button = [this](QAction* action) {
    auto* tool = new QToolButton(FToolBar);
    tool->setDefaultAction(action);
    tool->setAutoRaise(true);
    tool->resize(ScaleDpi(*this, 24), ScaleDpi(*this, 24));
    return tool;
  };
  const TEditFormActions& a = FActions;
  group("Save", button(a.Save), false);
  group("Undo", button(a.Undo), false);
  group("Redo", button(a.Redo), false);
  group("Cut", button(a.Cut), false);
  group("Copy", button(a.Copy), false);
  group("Paste", button(a.Paste), false);
  FFormulaInput->resize(ScaleDpi(*this, kFormulaInputWidth), FFormulaInput->sizeHint().height());
  FFormulaInput->setToolTip("Active Formula (Ctrl+Q)");
  FFormulaInput->setStatusTip("Shows the formula being edited. Use the drop-down list to jump to another formula.");
  group("Active Formula", FFormulaInput);
  group("Find Formulas", button(a.FindFormulas));
  group("Reference", button(a.Help));
  // After the last group the running position is the width that all groups need together.
  FToolBar->resize(x, 44);
  FToolBar->Loaded();
}

// The first five items are the pop-up's own edit actions, which already have handlers. The other
// items are new actions with captions for this menu that only pass the click on to the main menu's
// action.
void TEditForm::BuildPopupMenu() {
  const TEditFormActions& a = FActions;
  FPopupMenu = new QMenu(this);
  // The pop-up's own captions for the commands it shares with the main menu.
  const auto item = [this](const char* caption, QAction* shared) {
    QAction* action = FPopupMenu->addAction(QString::fromUtf8(caption));
    // The shortcut is set so that the menu shows it. With the widget context it does not compete
    // with the shared action, which would otherwise make the key ambiguous.
    action->setShortcut(shared->shortcut());
    action->setShortcutContext(Qt::WidgetShortcut);
    action->setStatusTip(shared->statusTip());
    // The present state is copied first, because the signal connected below reports only later
    // changes.
    action->setEnabled(shared->isEnabled());
    connect(action, &QAction::triggered, shared, &QAction::trigger);
    connect(shared, &QAction::enabledChanged, action, &QAction::setEnabled);
  };
  for (QAction* action : {a.PopupUndo, a.PopupRedo}) FPopupMenu->addAction(action);
  FPopupMenu->addSeparator();
  for (QAction* action : {a.PopupCut, a.PopupCopy, a.PopupPaste}) FPopupMenu->addAction(action);
  FPopupMenu->addSeparator();
  item("Co&mplete Template", a.Complete);
  FPopupMenu->addSeparator();
  item("&Indent Block", a.Indent);
  item("&Outdent Block", a.Outdent);
  FPopupMenu->addSeparator();
  item("Comment &Block", a.Comment);
  item("U&ncomment Block", a.Uncomment);
  FPopupMenu->addSeparator();
  item("&Find...", a.Find);
  item("&Replace...", a.Replace);
  FPopupMenu->addSeparator();
  item("Fin&d Formulas...", a.FindFormulas);
  item("Ne&w Formula...", a.NewEntry);
}

// Completes the window after construction. Both subscriptions made here are undone in the
// destructor. The settings and history services may be absent, and each use checks for that.
void TEditForm::FormCreate() {
  FToolBarSetting = kToolBarSetting;
  ClipboardManager().Subscribe(TNotifyEvent::Of<&TEditForm::ClipboardChanged>(this));
  if (ConfigManager() != nullptr) ConfigManager()->Subscribe(TNotifyEvent::Of<&TEditForm::ConfigChanged>(this));
  setWindowTitle(QString::fromStdString(UniqueFormCaption(kFileCaption)));
  // Marks the title as a made-up one. While this holds, SetMode may replace it with a title for
  // the kind; Rename ends that by setting the file's name.
  FDefaultCaption = true;
  FEdit->setTabChangesFocus(false);
  FFormulaInput->setEnabled(false);
  // The mode is null already, but FModeSet is not yet true, so this call still runs in full and
  // sets icon, highlighting and command states for a text of no kind.
  SetMode(nullptr);
  UpdatePasteItems();
  ApplySettings();
  UpdateStatusBar();
  TellHistory([this] {
    if (IFileHistory* history = Registered<IFileHistory>()) history->SetForm(*this);
  });
}

// Also runs again whenever the settings report a change, so it must be repeatable. Without a
// settings manager the controls keep the look they have.
void TEditForm::ApplySettings() {
  if (UIConfigManager() == nullptr) return;
  ApplyEditorSettings(UIConfigManager()->Editor(), *FEdit, FHighlighter.get());
  QFont font = ToQFont(UIConfigManager()->General().Font());
  font.setBold(true);
  FFormulaInput->setFont(font);
}

void TEditForm::ConfigChanged(TObject* /*sender*/) { ApplySettings(); }

// ---- mode, name and caret ----

void TEditForm::SetMode(const TFileType* value) {
  // Kinds outside the table become null, the mode for plain text. The others are reduced to their
  // most generic type, so later code can compare identifiers directly.
  const TFileType* mode = KindIn(value, kModeKinds) ? &value->MostGenericType() : nullptr;
  // Setting the same mode again does nothing, which avoids highlighting the whole text once more
  // and taking a new default title. The extra flag lets the very first call through.
  if (FModeSet && mode == FMode) return;
  FModeSet = true;
  FMode = mode;
  if (mode != nullptr) {
    if (FDefaultCaption) setWindowTitle(QString::fromStdString(UniqueFormCaption(mode->Caption())));
    const bool parameters = mode->Id() == TFileTypeId::fiParameters || mode->Id() == TFileTypeId::fiGradient;
    // The file type is chosen before the document is attached, so the first highlighting already
    // uses the right rules. Parameter and gradient files share one set, the other kinds the
    // second.
    FHighlighter->SetFileType(parameters ? TSynZtFileType::ftParameters : TSynZtFileType::ftFormula);
    FHighlighter->setDocument(FEdit->document());
  } else {
    FHighlighter->setDocument(nullptr);
  }
  // New entries can be inserted in every kind except class files. The flag keeps the same answer
  // as the action's state.
  FNewEntryAllowed = mode != nullptr && mode->Id() != TFileTypeId::fiClass;
  FActions.NewEntry->setEnabled(FNewEntryAllowed);
  setWindowIcon(DrawKindIcon(mode));
  FFormulaInput->setEnabled(mode != nullptr);
}

// SetMode may put in a default title for the new kind, so the file name is written to the title
// after it. Only then is the default flag cleared, and later mode changes leave the title alone.
void TEditForm::Rename(const std::string& newFileName) {
  FFileName = newFileName;
  SetMode(KindOfFileName(newFileName));
  setWindowTitle(QString::fromStdString(std::filesystem::path(newFileName).filename().string()));
  FDefaultCaption = false;
}

TCodePosition TEditForm::CodePosition() const { return FEdit->CodePosition(); }

void TEditForm::SetCodePosition(TCodePosition position) { FEdit->SetCodePosition(position); }

bool TEditForm::Modified() const { return FEdit->document()->isModified(); }

// Reading and decoding come first, so a failure there leaves name, mode and text as they were.
// Replacing the text also empties the undo history. The modified flag is cleared after that, and
// the entry navigation is reset last because it has to see the new text.
void TEditForm::LoadFromFile(const std::string& fileName) {
  const TBusyCursor busy;
  const QStringList lines = DecodeEditorText(ReadFileBytes(fileName));
  Rename(fileName);
  FEdit->setPlainText(lines.join('\n'));
  FEdit->document()->setModified(false);
  UpdateStatusBar();
  FNavigation->Reset();
}

// Moves the caret to the header of the named entry and returns false, with the caret untouched, if
// the text has no such entry. It searches the text as edited now, not the file on disk.
bool TEditForm::Seek(const std::string& entry) {
  std::string identifier = entry;
  if (identifier.starts_with(kFormEditorClassPrefix)) identifier.erase(0, std::char_traits<char>::length(kFormEditorClassPrefix));
  // Lines are joined with two-character breaks, and the entry offsets refer to this joined text.
  // The same string must therefore be used below to turn an offset into a row and a column.
  const QString text = EditorLines(*FEdit->document()).join("\r\n");
  const std::unique_ptr<TEntryReader> entries = TEntryReader::CreateFromString(text.toStdString(), 0);
  const std::int32_t index = entries->FindEntry(identifier);
  if (index < 0) return false;
  // The header's place: its identifier's offset in the text (one character per byte of the code page).
  const auto offset = static_cast<qsizetype>(entries->GetEntryData(index).IdentifierOffset());
  // The row is the number of line feeds before the offset. In "A {", "}", "B {" the identifier B
  // lies at offset 8: two line feeds come before it and its line starts at 8, which gives row 2,
  // column 0.
  const qsizetype lineStart = text.lastIndexOf('\n', offset - 1) + 1;
  const TCodePosition position{static_cast<std::int32_t>(text.left(offset).count('\n')),
                               static_cast<std::int32_t>(offset - lineStart)};
  // The caret is placed before the scroll bar is set, so any scrolling caused by the caret does
  // not undo the chosen view.
  SetCodePosition(position);
  // The header as the third visible line.
  FEdit->verticalScrollBar()->setValue(std::max(0, position.Row - 2));
  return true;
}

// The file name is not taken over, so the copy remains an unnamed document. It is marked as
// modified because its text exists in no file of its own, and closing it will ask about saving.
void TEditForm::Assign(const TEditForm& source) {
  FEdit->setPlainText(source.FEdit->toPlainText());
  SetMode(source.Mode());
  FEdit->setOverwriteMode(source.FEdit->overwriteMode());
  SetCodePosition(source.CodePosition());
  FEdit->document()->setModified(true);
  UpdateStatusBar();
}

// NewEditorWindow already sets the mode, so the SetMode call inside Assign finds nothing left to
// change.
void TEditForm::Duplicate() {
  TEditForm* copy = NewEditorWindow(FMode);
  copy->Assign(*this);
}

// ---- status bar and command states ----

void TEditForm::CreateStatusPanels() {
  // The panels are filled at once, since UpdateStatusBar skips the texts as long as the panels are
  // missing.
  for (int i = 0; i < kStatusPanelCount; ++i) StatusBar().AddPanel({{}, ScaleDpi(*this, kStatusPanelWidth)});
  UpdateStatusBar();
}

void TEditForm::UpdateStatusBar() {
  TAdvStatusBar& bar = StatusBar();
  // Signals from the text control can arrive before CreateStatusPanels has run. The command states
  // below are updated in either case.
  if (bar.PanelCount() > kStatusPanelCount - 1) {
    const TCodePosition caret = CodePosition();
    const QString texts[] = {QString(" Row: %1").arg(caret.Row + 1), QString(" Column: %1").arg(caret.Column + 1),
                             Modified() ? " Modified" : " Saved", FEdit->overwriteMode() ? " Overwrite" : " Insert"};
    // Only panels whose text differs are set, because this method runs on every caret movement.
    // The width is passed along unchanged.
    for (int i = 0; i < kStatusPanelCount; ++i)
      if (bar.Panel(i).Text != texts[i]) bar.SetPanel(i, {texts[i], bar.Panel(i).Width});
  }
  const TEditFormActions& a = FActions;
  // Undo and redo are read from the document, so the states are right whichever signal led here.
  const bool canUndo = FEdit->document()->isUndoAvailable();
  a.Undo->setEnabled(canUndo);
  a.PopupUndo->setEnabled(canUndo);
  a.Redo->setEnabled(FEdit->document()->isRedoAvailable());
  const bool selected = FEdit->textCursor().hasSelection();
  for (QAction* action : {a.Cut, a.PopupCut, a.Copy, a.PopupCopy, a.Delete}) action->setEnabled(selected);
}

// Any clipboard format enables Paste, not only text, since PasteClick inserts the contents as text
// whatever their format.
void TEditForm::UpdatePasteItems() {
  const bool canPaste = ClipboardManager().Format() != TClipboardFormat::cfNothing;
  FActions.Paste->setEnabled(canPaste);
  FActions.PopupPaste->setEnabled(canPaste);
}

void TEditForm::ClipboardChanged(TObject* /*sender*/) { UpdatePasteItems(); }

// ---- clipboard ----

void TEditForm::CopyClick() {
  const QTextCursor cursor = FEdit->textCursor();
  // With nothing selected the clipboard keeps its present contents.
  if (!cursor.hasSelection()) return;
  // A selection's line breaks come as paragraph separators.
  QString text = cursor.selectedText();
  text.replace(QChar::ParagraphSeparator, '\n').replace(QChar::LineSeparator, '\n');
  ClipboardManager().SetContents(text.toStdString(), TClipboardFormat::cfText);
}

// The text must be copied before it is removed, because CopyClick reads the selection.
void TEditForm::CutClick() {
  if (!FEdit->textCursor().hasSelection()) return;
  CopyClick();
  FEdit->textCursor().removeSelectedText();
}

void TEditForm::PasteClick() {
  if (ClipboardManager().Format() == TClipboardFormat::cfNothing) return;
  // Line breaks of any system become the editor's.
  QString text = QString::fromStdString(ClipboardManager().Contents());
  // The pair has to be replaced first. "a\r\nb" becomes "a\nb"; replacing single carriage returns
  // first would turn it into "a\n\nb", with an extra empty line.
  text.replace("\r\n", "\n").replace('\r', '\n');
  // Inserting replaces the selection, if there is one, in the same undo step.
  FEdit->textCursor().insertText(text);
}

// ---- saving and closing ----

bool TEditForm::SaveDocument(TSaveToFileOptions options) {
  // The options are bit flags. With none set, a document that has a name is written straight back
  // to its file; any flag, or a missing name, brings up the dialog first. Returns false when the
  // user cancels, and lets write errors out as exceptions.
  const bool asCopy = (options & static_cast<int>(TSaveToFileOption::sfSaveAsCopy)) != 0;
  std::string target = FFileName;
  if (target.empty() || options != 0) {
    const std::string kindCaption = FMode != nullptr ? FMode->Caption() : kTextCaption;
    // Cuts the leading dot from the kind's extension, so ".zfm" becomes "zfm", the form already
    // used for plain text.
    const std::string extension = FMode != nullptr ? FMode->Extension().Text().substr(1) : kTextExtension;
    std::string folder;
    if (UIConfigManager() != nullptr)
      folder = UIConfigManager()->Folder().Folders(FMode != nullptr ? FMode->DefaultFolder() : TFolderType::foOpen);
    // A copy is named after the window title, so even an unnamed document gets a suggestion.
    // Otherwise the present file name is proposed, which is empty for a new document and then
    // leaves the name field blank.
    const std::string suggested = asCopy ? MakeCopyName(windowTitle().toStdString()) : FFileName;
    QFileDialog dialog(this, QString::fromStdString("Save " + kindCaption + " File"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::ReadOnly, false);
    const QStringList filters = QtFileFilter(kSaveFilter).split(";;");
    dialog.setNameFilters(filters);
    // Looks up the filter row of the mode. Without a mode, or for a kind not in the table, this is
    // the table's end: index 6, which is the row for any file.
    const auto* row = FMode != nullptr
                          ? std::find(std::begin(kSaveFilterKinds), std::end(kSaveFilterKinds), FMode->Id())
                          : std::end(kSaveFilterKinds);
    dialog.selectNameFilter(filters[static_cast<qsizetype>(row - std::begin(kSaveFilterKinds))]);
    // Appended by the dialog when the name typed has no extension.
    dialog.setDefaultSuffix(QString::fromStdString(extension));
    if (!folder.empty()) dialog.setDirectory(QString::fromStdString(folder));
    if (!suggested.empty()) {
      const std::filesystem::path path(suggested);
      // The folder of the present file takes precedence over the default folder set just before.
      if (path.has_parent_path()) dialog.setDirectory(QString::fromStdString(path.parent_path().string()));
      dialog.selectFile(QString::fromStdString(path.filename().string()));
    }
    // Up to this point nothing about the document has changed, so cancelling needs no clean-up.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    target = dialog.selectedFiles().front().toStdString();
  }

  // The text is encoded before the target is opened. If the user declines to lose characters, the
  // existing file has not been touched.
  TEncodedEditorText text = EncodeEditorText(EditorLines(*FEdit->document()));
  if (text.FirstUnmappable) {
    const std::string question =
        "The text holds characters that cannot be stored in the file, the first at line " +
        std::to_string(text.FirstUnmappable->Row + 1) + ", column " + std::to_string(text.FirstUnmappable->Column + 1) +
        ".\r\rDo you want to save them as '?'?";
    if (AdvMessageDlg(question, TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) != mrYes)
      return false;
  }
  {
    const TBusyCursor busy;
    TSafeFileStream stream(target, TFileMode::fmCreate);
    WriteLargeBuffer(stream, text.Bytes.data(), static_cast<std::int64_t>(text.Bytes.size()));
    // Reached only after all bytes are written; an exception during writing skips it.
    stream.Commit();
  }
  FileManager().Notify(target);
  // Saving a copy leaves this window as it was, with its own name and its modified mark. Otherwise
  // the window now stands for the target: Rename also derives the mode from the new extension, so
  // saving under another kind's extension changes the highlighting.
  if (!asCopy) {
    FEdit->document()->setModified(false);
    Rename(target);
    UpdateStatusBar();
    if (IFileHistory* history = Registered<IFileHistory>()) history->NotifySave(*this, target, "", "");
  }
  return true;
}

// A failed save is shown to the user and then counts like a cancelled one. Callers thus need a
// single check before they go on to discard the text.
bool TEditForm::SaveReportingErrors() {
  try {
    return SaveDocument(0);
  } catch (...) {
    HandleCurrentException();
    return false;
  }
}

// Any answer other than Yes or No keeps the window open, and so does a Yes whose save fails or is
// cancelled. The history is told only after all questions are settled.
bool TEditForm::CloseQuery() {
  if (Modified()) {
    switch (AskSaveChanges(windowTitle().toStdString())) {
      case mrYes:
        if (!SaveReportingErrors()) return false;
        break;
      case mrNo:
        break;
      default:
        return false;
    }
  }
  if (IFileHistory* history = Registered<IFileHistory>()) history->NotifyClose(*this);
  return true;
}

// ---- help and Find Formulas ----

void TEditForm::ShowHelp() {
  // A word under the caret is looked up as a keyword, which needs the help viewer. Only when there
  // is no word does the general editor topic open.
  const QString word = FEdit->WordAtCursor();
  if (!word.isEmpty() && THelpViewer::Instance() != nullptr)
    THelpViewer::Instance()->SearchKeyword(word.toStdString());
  else if (word.isEmpty())
    ShowHelpPage(kHelpEditorsTopic);
}

// A form that is still open is brought to the front as it is. The text is handed over when the
// form is created, so a search works on the text of that moment. Picking a result moves the caret
// here through Seek, which ignores entries that are gone by then.
void TEditForm::FindFormulasClick() {
  if (!FFindEntriesForm) {
    FFindEntriesForm = new TFindEntriesForm(TFindEntriesMode::feEditor);
    FFindEntriesForm->SetEditorText(FEdit->toPlainText().toStdString());
    // For a text of no kind the form keeps the kind it starts with.
    if (FMode != nullptr) FFindEntriesForm->SetFileType(FMode);
    FFindEntriesForm->OnSelect = [this](TFindEntriesForm& form) { Seek(form.Entry()); };
  }
  FFindEntriesForm->show();
  FFindEntriesForm->raise();
  FFindEntriesForm->activateWindow();
}

// ---- keys and drops on the text ----

bool TEditForm::IsCommandKey(const QKeyEvent& key) const {
  // Compares the pressed key with the shortcuts of the whole menu bar, including submenus. Actions
  // with a widget shortcut only display their key and are passed over.
  const QKeySequence pressed(key.keyCombination());
  // Held in a std::function so that the lambda can call itself by name for nested menus.
  std::function<bool(const QList<QAction*>&)> bound = [&](const QList<QAction*>& actions) {
    for (QAction* action : actions) {
      if (action->menu() != nullptr && bound(action->menu()->actions())) return true;
      if (action->shortcutContext() != Qt::WidgetShortcut && action->shortcut() == pressed) return true;
    }
    return false;
  };
  return MenuBar() != nullptr && bound(MenuBar()->actions());
}

// Both the drag and the drop handling rely on this test. It ensures that the object is a browser
// item, that its kind may be dropped and that its list is not empty, which DropBrowserItem assumes
// when it casts and takes the first item.
bool TEditForm::AcceptsDrag(const QMimeData* data) const {
  const auto* object = dynamic_cast<const TBrowseDragObject*>(DragSourceOf(data).Object);
  return object != nullptr && KindIn(object->DragType(), kDropKinds) && !object->Items().empty();
}

void TEditForm::DropBrowserItem(const QMimeData* data) {
  const auto& object = dynamic_cast<const TBrowseDragObject&>(*DragSourceOf(data).Object);
  // Only the first of several dragged items is opened, since the window shows one document.
  const std::string& first = object.Items().front();
  // For dragged entries the container is the file itself; for dragged files it is their folder.
  // Container "a.zfm" with item "Spiral" means entry Spiral in a.zfm, while folder "Formulas" with
  // item "a.zfm" means the file Formulas/a.zfm and no entry.
  const std::string file =
      object.DragEntries() ? object.Container() : (std::filesystem::path(object.Container()) / first).string();
  const std::string entry = object.DragEntries() ? first : std::string();
  // A file is shown in one window at a time. If another window has it, the user is only told so;
  // if this window has it, the text is not reloaded and just the caret moves, so unsaved changes
  // stay.
  if (TEditForm* shown = FindEditorWindow(file)) {
    if (shown != this)
      AdvMessageDlg(AlreadyOpenFileWarning(file), TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
    else if (!entry.empty())
      Seek(entry);
    return;
  }
  // The document shown is replaced: its changes are saved or dropped as the user says.
  if (Modified()) {
    switch (AskSaveChanges(windowTitle().toStdString())) {
      case mrYes:
        if (!SaveReportingErrors()) return;
        break;
      case mrNo:
        break;
      default:
        return;
    }
  }
  // A file that cannot be read changes nothing.
  LoadFromFile(file);
  // The window is reused for another document, so the history sees a close followed by an open and
  // is then given the same form again. This happens after loading has succeeded, so a failed load
  // leaves the history as it was.
  if (IFileHistory* history = Registered<IFileHistory>()) {
    history->NotifyClose(*this);
    history->NotifyOpen(file, "");
    history->SetForm(*this);
  }
  // Without an entry, or if it is not in the file, the caret goes to the start of the text.
  if (entry.empty() || !Seek(entry)) SetCodePosition({0, 0});
}

bool TEditForm::eventFilter(QObject* watched, QEvent* event) {
  // The text control has keys of its own, such as Ctrl+Z, and would claim them in the
  // ShortcutOverride event before the menu's action could run. Both event types are stopped, so
  // neither the claim nor the key press reaches the control.
  if (watched == FEdit && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) &&
      IsCommandKey(*static_cast<QKeyEvent*>(event))) {
    // Unaccepted, the key goes to the window's command; the key of a disabled command does nothing.
    event->ignore();
    return true;
  }
  if (watched == FEdit->viewport()) {
    switch (event->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        // The enter event derives from the move event, so one cast serves both cases.
        auto& drag = *static_cast<QDragMoveEvent*>(event);
        // Neither an object nor a control as source means that the drag did not come from the
        // program's own drag support.
        if (DragSourceOf(drag.mimeData()).Object == nullptr && DragSourceOf(drag.mimeData()).Control == nullptr)
          break;  // text and files: the control's own
        if (AcceptsDrag(drag.mimeData())) {
          const auto& object = dynamic_cast<const TBrowseDragObject&>(*DragSourceOf(drag.mimeData()).Object);
          // The action depends on the dragged item and on the modifier keys held now, so it is
          // worked out again with every move.
          drag.setDropAction(BrowseDropAction(object, *FEdit, drag.modifiers()));
          drag.accept();
        } else {
          drag.ignore();
        }
        // Returning true for refused drags as well keeps the control from inserting the drag's
        // data as text.
        return true;
      }
      case QEvent::Drop: {
        auto& drop = *static_cast<QDropEvent*>(event);
        if (DragSourceOf(drop.mimeData()).Object == nullptr && DragSourceOf(drop.mimeData()).Control == nullptr)
          break;
        if (!AcceptsDrag(drop.mimeData())) {
          drop.ignore();
          return true;
        }
        // The drop is accepted before the item is opened, because opening may show message boxes
        // and wait for the user.
        drop.acceptProposedAction();
        DropBrowserItem(drop.mimeData());
        return true;
      }
      default:
        break;
    }
  }
  return TDocumentForm::eventFilter(watched, event);
}

// ---- the windows ----

TEditForm* NewEditorWindow(const TFileType* mode) {
  // The history hears of the new document before the window is created; FormCreate then hands it
  // the window.
  if (IFileHistory* history = Registered<IFileHistory>()) history->NotifyOpenNew();
  auto* form = CreateDocumentForm<TEditForm>();
  form->SetMode(mode);
  form->show();
  return form;
}

TEditForm* FindEditorWindow(const std::string& fileName) {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    auto* form = dynamic_cast<TEditForm*>(window);
    // Windows without a file name are passed over, so an unnamed document is never taken for the
    // file asked for.
    if (form != nullptr && !form->FileName().empty() && SameFileName(form->FileName(), fileName)) return form;
  }
  return nullptr;
}

// Returns the window that already shows the file, or loads it into a new one. If loading fails,
// the new window is removed and the exception goes on to the caller. Changes in a window found
// open are kept, as nothing is reloaded.
TEditForm* OpenInEditor(const std::string& fileName) {
  TEditForm* form = FindEditorWindow(fileName);
  if (form == nullptr) {
    if (IFileHistory* history = Registered<IFileHistory>()) history->NotifyOpen(fileName, "");
    form = CreateDocumentForm<TEditForm>();
    // The window that could not load goes again (and the history forgets it).
    TScopeExit discard([&] {
      // The new document is unmodified, so no question appears and the call only reports the close
      // to the history, matching the open reported above.
      form->CloseQuery();
      delete form;
    });
    form->LoadFromFile(fileName);
    // From here on the window stays; without this call it would be deleted at the end of the block
    // even after a successful load.
    discard.Release();
  }
  // A minimised window must be restored first, since raising it would not make it visible.
  if (form->isMinimized()) form->showNormal();
  form->show();
  form->raise();
  form->activateWindow();
  form->Edit().setFocus();
  return form;
}

// Asks whether an open file should be read again from disk. Yes drops the unsaved changes without
// another question; No keeps them. In both cases the window then comes to the front through
// OpenInEditor, which also handles a file that is not open yet.
TEditForm* OpenInEditorWithRevert(const std::string& fileName) {
  if (TEditForm* form = FindEditorWindow(fileName)) {
    if (AdvMessageDlg(AlreadyOpenFileQuestion(fileName), TMsgDlgType::mtConfirmation,
                      {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) == mrYes)
      form->LoadFromFile(form->FileName());
  }
  return OpenInEditor(fileName);
}

}  // namespace zt
