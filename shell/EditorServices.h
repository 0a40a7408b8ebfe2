#pragma once
// The formula editor's and browser's services as the shell calls them: abstract classes that the editor library
// registers (shell/ExtensionPoint.h) from the program's entry, before the main form exists. While one is not
// registered the commands that call it are disabled or left out.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/SynZentrovariumAttributes.h"
#include "foundation/files/FileTypes.h"
#include "foundation/desktop/UIFont.h"
#include "formula/language/CompilerTypes.h"
#include "shell/ExtensionPoint.h"

class QMenu;
class QObject;
class QPoint;
class QString;
class QWidget;

namespace zt {

class IPreviewContext;
class TDocumentForm;

// The preferences' syntax sample: a formula text in a read-only editor without caret or selection, coloured by a
// highlighter of its own. Owned by whoever made it; its widget is a child of the parent given.
class ISyntaxSample {
 public:
  virtual ~ISyntaxSample() = default;
  virtual QWidget& Widget() = 0;
  // Colours the text with a copy of Attributes.
  virtual void SetAttributes(const TSynZentrovariumAttributes& attributes) = 0;
  // The editor font: the system's fixed font in the size given when the family is not installed.
  virtual void SetFont(const TFontDescription& font) = 0;
  // The kind of the token under a point of the widget; tkNull where there is none.
  virtual TTokenKind TokenKindAt(QPoint point) = 0;
  // Called with the kind of the token clicked (not for a click where there is none).
  virtual void SetOnTokenClick(std::function<void(TTokenKind kind)> handler) = 0;
};

// A document window whose flags the file history keeps across its closing (the fractal window: bit 0 is its
// resize-with-window option). Found on a window by dynamic_cast.
class IFileHistoryFlagsOwner {
 public:
  virtual std::int32_t GetFlags() = 0;
  // -1 when nothing was stored.
  virtual void SetFlags(std::int32_t flags) = 0;

 protected:
  ~IFileHistoryFlagsOwner() = default;
};

// What windows read of files, folders or entries dragged out of a browser window (the drag object implements it).
class IBrowseDragData {
 public:
  // Files: the folder holding them; entries: the file holding them.
  virtual const std::string& Container() const = 0;
  // The items are entries of Container.
  virtual bool DragEntries() const = 0;
  // Entries: the kind of their file; files: the kind they share; nullptr for folders or mixed kinds.
  virtual const TFileType* DragType() const = 0;
  // Names of the files (without folder) or identifiers of the entries.
  virtual const std::vector<std::string>& Items() const = 0;

 protected:
  ~IBrowseDragData() = default;
};

// The recent documents and formulas, as the windows tell them what they open, save and close
// (TEditorFileHistory, editor/EditorServices.h).
class IFileHistory {
 public:
  virtual void NotifyOpen(const std::string& fileName, const std::string& entry) = 0;
  virtual void NotifyOpenNew() = 0;
  virtual void NotifySave(QWidget& form, const std::string& fileName, const std::string& entry,
                          const std::string& title) = 0;
  virtual void NotifyClose(QWidget& form) = 0;
  virtual void SetForm(QWidget& form) = 0;
  virtual void SetTitle(const std::string& title) = 0;
  // Follows the settings from now on and reads the stored history: run as a start-up job.
  virtual void Start() = 0;
  // Writes the history: run at shut-down.
  virtual void Save() = 0;
  // The recent formulas of a kind (plug-ins by the base class they were chosen for, Inheritance; empty for the other
  // kinds). NotifyFormulaOpen puts one first; FillFormulaMenu fills Menu with those of Inheritance, a click calling
  // OnPick with the file and entry.
  virtual void NotifyFormulaOpen(TFileTypeId kind, const std::string& fileName, const std::string& entry,
                                 const std::string& title, const std::string& inheritance) = 0;
  virtual void FillFormulaMenu(TFileTypeId kind, QMenu& menu, const std::string& inheritance,
                               std::function<void(const std::string& fileName, const std::string& entry)> onPick) = 0;
  // Fills an Open Recent menu from the recent documents; SubscribeChanges calls Changed at every change of the
  // history (and of the settings it follows) for as long as Owner lives.
  virtual void UpdateMenu(QMenu& menu) = 0;
  virtual void SubscribeChanges(QObject& owner, std::function<void()> changed) = 0;

 protected:
  ~IFileHistory() = default;
};

// The modal dialogs that pick files and entries to open or save (TEditorBrowseDialogs, editor/EditorServices.h).
class IBrowseDialogs {
 public:
  // File > Open: asks for files and opens every chosen one by its kind.
  virtual void OpenFiles() = 0;
  // The modal browser that picks an entry of a file of the kind: true with the file and entry chosen, false (both
  // unchanged) when cancelled; an empty FileName starts at the last file of the kind.
  virtual bool BrowseForEntry(TFileTypeId fileType, std::string& fileName, std::string& entry) = 0;
  // The same with a class restriction for plug-in lists ("file:Class"; empty for none), with Replace a caption
  // that asks for a replacement of the entry given, and the layer a formula entry is previewed in (nullptr: the
  // base parameter set of its kind).
  virtual bool BrowseForRestrictedEntry(TFileTypeId fileType, std::string& fileName, std::string& entry,
                                        const std::string& restriction, bool replace,
                                        std::shared_ptr<const IPreviewContext> previewContext) = 0;
  // The modal save dialog for a parameter entry: edits the file, the entry and its title (an empty file starts at
  // the last parameter file) and tells whether the formulas are saved too; false when cancelled. The caller's
  // write replaces the entries of that title (SaveEntryReplacing with the title).
  virtual bool BrowseSaveParameters(std::string& fileName, std::string& entry, std::string& title,
                                    bool& saveFormulas) = 0;
  // The same for a gradient entry (an empty file stays empty), telling whether colour and opacity are saved.
  virtual bool BrowseSaveGradient(std::string& fileName, std::string& entry, std::string& title, bool& saveColor,
                                  bool& saveOpacity) = 0;
  // The "Open Image" dialog: the chosen image file, empty when cancelled.
  virtual std::string OpenImage() = 0;

 protected:
  ~IBrowseDialogs() = default;
};

// The formula editor's and the browser's windows (TEditorWindows, editor/EditorServices.h).
class IEditorWindows {
 public:
  // Opens a browser window.
  virtual void ShowBrowser() = 0;
  // A new window on an empty document of the kind.
  virtual TDocumentForm* NewEditorWindow(TFileTypeId fileType) = 0;
  // The window that shows FileName, else a new one loading it; shown, with the focus in its text.
  virtual TDocumentForm* OpenInEditor(const std::string& fileName) = 0;
  // The window that shows FileName, or nullptr.
  virtual TDocumentForm* FindEditorWindow(const std::string& fileName) = 0;
  // Moves the window's caret to the entry ("class " before a class name is dropped); false when there is none.
  virtual bool Seek(TDocumentForm& editor, const std::string& entry) = 0;
  // Moves the caret to a 0-based row and column of the text.
  virtual void SetCodePosition(TDocumentForm& editor, TCodePosition position) = 0;
  // The modal Update Public Formulas dialog: a weekly, monthly or full update, or with a file name that file alone.
  virtual void UpdatePublicFormulas(const std::string& singleFileName) = 0;
  // The syntax sample holding Text, in the default attributes and the system's fixed font; nullptr where there is
  // none (the page shows no sample then).
  virtual std::unique_ptr<ISyntaxSample> CreateSyntaxSample(QWidget* parent, const QString& text) = 0;

 protected:
  ~IEditorWindows() = default;
};

// The menu command "&Update Public Formulas...": the dialog for the choice of an update; empty (a disabled command)
// while no editor windows are registered.
std::function<void()> UpdatePublicFormulasCommand();

}  // namespace zt
