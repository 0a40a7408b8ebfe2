#pragma once
// The formula editor window: a top-level document window holding one formula edit control, in which the user
// writes entry files (formulas, colorings, transformations, plug-in libraries), parameter and gradient files, or any
// other text. Its mode is the most generic kind of the file it edits and decides the colouring, the caption of an
// untitled window, the icon and the save dialog's suggestions; a window without a mode is a plain text editor.
// Files are read and written in the code page of entry files with CR LF line breaks
// (editor/formulaeditor/EditorText.h).
//
// Made by NewEditorWindow or OpenInEditor (or CreateDocumentForm<TEditForm>()); the window deletes itself when
// closed. It owns its highlighter and closes its Find Formulas dialog when it goes; the clipboard service, the
// settings and the file history are global services it subscribes to or tells.
//
// Main thread only.

#include <QPointer>
#include <memory>
#include <string>

#include "formula/language/CompilerTypes.h"
#include "foundation/files/FileTypes.h"
#include "foundation/Object.h"
#include "editor/formulaeditor/EntryNavigation.h"
#include "editor/formulaeditor/FindEntriesForm.h"
#include "shell/DocumentForm.h"

class QKeyEvent;
class QMimeData;
class QMenu;

namespace zt {

class TAdvToolBar;
class TEditorPrinter;
class TFindReplace;
class TFormulaEdit;
class TObject;
class TSynZentrovariumSyn;

// The window's commands.
struct TEditFormActions {
  QAction* CheckClassSyntax;
  QAction* PrinterSetup;
  QAction* Print;
  QAction* Undo;
  QAction* Redo;
  QAction* Cut;
  QAction* Copy;
  QAction* Paste;
  QAction* Delete;
  QAction* SelectAll;
  QAction* Find;
  QAction* Replace;
  QAction* GoToLineNumber;
  QAction* FindFormulas;
  QAction* PreviousSection;
  QAction* NextSection;
  QAction* Indent;
  QAction* Outdent;
  QAction* Comment;
  QAction* Uncomment;
  QAction* NewEntry;
  QAction* Complete;
  // The tool bar's own: Save, and Reference (help).
  QAction* Save;
  QAction* Help;
  // The pop-up menu's items that are not the main menu's (other captions; Redo stays enabled).
  QAction* PopupUndo;
  QAction* PopupRedo;
  QAction* PopupCut;
  QAction* PopupCopy;
  QAction* PopupPaste;
};

class TEditForm : public TDocumentForm {
 public:
  static constexpr const char* kToolBarSetting = "Editor\\ToolBar";

  TEditForm();
  ~TEditForm() override;

  // The file's full path; empty for a new document.
  const std::string& FileName() const { return FFileName; }
  // The most generic kind being edited; nullptr for plain text.
  const TFileType* Mode() const { return FMode; }
  // Takes the most generic kind of Value; kinds other than parameters, gradients, transformations, formulas,
  // colorings and plug-in libraries give plain text.
  void SetMode(const TFileType* value);
  // The caret, 0-based.
  TCodePosition CodePosition() const;
  void SetCodePosition(TCodePosition position);
  bool Modified() const;
  bool DocumentModified() const override { return Modified(); }

  TFormulaEdit& Edit() const { return *FEdit; }
  TSynZentrovariumSyn& Highlighter() const { return *FHighlighter; }
  // The Active Formula list (filled by the active-formula scan; enabled only with a mode).
  TFormulaInputBox& FormulaInput() const { return *FFormulaInput; }
  TEntryNavigation& Navigation() const { return *FNavigation; }
  TFindReplace& FindReplace() const { return *FFindReplace; }
  TEditorPrinter& Printer() const { return *FPrinter; }
  QMenu& PopupMenu() const { return *FPopupMenu; }
  const TEditFormActions& Actions() const { return FActions; }
  // New formulas may be inserted (every mode but plug-in libraries).
  bool NewEntryAllowed() const { return FNewEntryAllowed; }
  // The Find Formulas dialog while it is open.
  TFindEntriesForm* FindEntriesForm() const { return FFindEntriesForm; }

  // Reads the file into the editor (not modified afterwards); the name, mode and caption follow it. Raises the
  // file stream's error when the file cannot be read, changing nothing.
  void LoadFromFile(const std::string& fileName);
  // The file name; the mode follows its extension and the caption is the name without its folder.
  void Rename(const std::string& newFileName);
  // Moves the caret to the start of the entry (identifier ignoring case; a leading "class " is dropped) with its
  // header on the third visible line; false when the text has no such entry. The text is not changed.
  bool Seek(const std::string& entry);
  // Text, mode, insert mode and caret of Source; the document counts as modified.
  void Assign(const TEditForm& source);
  // Opens the Find Formulas dialog (made the first time with the text of that moment).
  void FindFormulasClick();
  // File > Check Class Syntax: saves the document, then checks its classes (editor/formulaeditor/ClassSyntaxCheck.h);
  // nothing is checked when the save did not happen.
  void CheckClassSyntaxItemClick();
  // What the class check's messages belong to in the error manager.
  TObject& CheckSender() { return FCheckSender; }

  // A new untitled window of the same mode with this window's text and caret, modified.
  void Duplicate() override;
  TAdvToolBar* GetToolBar() const override { return FToolBar; }
  // Row, column, modified and insert mode, in front of the window's own panels.
  void CreateStatusPanels() override;
  // With a new document or any option, asks for the name first (false when cancelled). Text the code page cannot
  // hold is written as '?' only when the user agrees. A file that cannot be written raises the stream's error and
  // changes nothing. sfSaveAsCopy keeps the window's name, caption and modified flag.
  bool SaveDocument(TSaveToFileOptions options) override;
  // A modified text asks whether to save it; the file history hears of the closing.
  bool CloseQuery() override;
  // The word at the caret in the help's keyword index, else the editor's help page.
  void ShowHelp() override;

 protected:
  void BuildOwnMenu(TMenuItem& root) override;
  void FormCreate() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateActions();
  void BuildToolBar();
  void BuildPopupMenu();
  void UpdateStatusBar();
  void UpdatePasteItems();
  void ApplySettings();
  void ClipboardChanged(TObject* sender);
  void ConfigChanged(TObject* sender);
  void CopyClick();
  void CutClick();
  void PasteClick();
  // The Insert menu's commands (FormEditorInserts.cpp).
  void CompleteItemClick();
  // Asks for a title and appends a new entry's skeleton of the document's kind.
  void NewEntryItemClick();
  // Saves with no options, showing an error instead of raising it; true when saved.
  bool SaveReportingErrors();
  // The drag of a browser item over the text, and its drop.
  bool AcceptsDrag(const QMimeData* data) const;
  void DropBrowserItem(const QMimeData* data);
  // Ctrl+Y and the other keys of the window's commands reach the commands, not the text control.
  bool IsCommandKey(const QKeyEvent& key) const;

  TAdvToolBar* FToolBar;  // children of the form
  TFormulaEdit* FEdit;
  TFormulaInputBox* FFormulaInput;
  QMenu* FPopupMenu;
  std::unique_ptr<TSynZentrovariumSyn> FHighlighter;
  TEditFormActions FActions{};
  QPointer<TFindEntriesForm> FFindEntriesForm;
  std::unique_ptr<TEntryNavigation> FNavigation;
  std::unique_ptr<TFindReplace> FFindReplace;
  std::unique_ptr<TEditorPrinter> FPrinter;
  bool FDefaultCaption = true;
  std::string FFileName;
  const TFileType* FMode = nullptr;
  bool FModeSet = false;
  bool FNewEntryAllowed = false;
  TObject FCheckSender;
};

// A new untitled window of the kind (nullptr: plain text), shown; the file history hears of a new document.
TEditForm* NewEditorWindow(const TFileType* mode);
// The open editor window showing FileName (the same file however the path is spelled); nullptr when none.
TEditForm* FindEditorWindow(const std::string& fileName);
// The window showing FileName, else a new one that loads it (the file history hears of it); shown, restored when
// minimised, active and with the focus in the text. Raises the file's read error (no window is left then).
TEditForm* OpenInEditor(const std::string& fileName);
// OpenInEditor, but a window that already shows the file first asks whether to reload the saved file.
TEditForm* OpenInEditorWithRevert(const std::string& fileName);

}  // namespace zt
