#pragma once
// The formula editor's and browser's services as the shell calls them. The editor library fills the slots from the
// program's entry, before the main form exists; an empty slot disables the commands that call it.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "controls/SynZentrovariumAttributes.h"
#include "foundation/FileTypes.h"
#include "shell/BrowseForEntry.h"
#include "shell/FractalFileDialogs.h"
#include "foundation/UIFont.h"
#include "formula/CompilerTypes.h"

class QMenu;
class QObject;
class QPoint;
class QString;
class QWidget;

namespace zt {

class IPreviewContext;
class TDocumentForm;
class TInteractiveParReaderBase;
class TParEntrySource;

// What the loads of the user interface read parameter text with (the program-wide interactive reader class of the
// document library, layers/CollectionParReader.h).
using TInteractiveParReaderClass = std::unique_ptr<TInteractiveParReaderBase> (*)(TParEntrySource Source);
// The stand-in reader until the editor library fills the slot: missing entries end the load after an error box, and
// the warnings show in one message box (shell/InteractiveParReader.h).
std::unique_ptr<TInteractiveParReaderBase> CreateStandInParReader(TParEntrySource Source);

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

// The recent documents, as the document windows tell them what they open, save and close.
struct TFileHistoryServices {
  std::function<void(const std::string& fileName, const std::string& entry)> NotifyOpen;
  std::function<void()> NotifyOpenNew;
  std::function<void(QWidget& form, const std::string& fileName, const std::string& entry, const std::string& title)>
      NotifySave;
  std::function<void(QWidget& form)> NotifyClose;
  std::function<void(QWidget& form)> SetForm;
  std::function<void(const std::string& title)> SetTitle;
  // Follows the settings from now on and reads the stored history: run as a start-up job.
  std::function<void()> StartFileHistory;
  // Writes the history: run at shut-down.
  std::function<void()> Save;
  // The recent formulas of a kind (plug-ins by the base class they were chosen for, Inheritance; empty for the other
  // kinds). NotifyFormulaOpen puts one first; FillFormulaMenu fills Menu with those of Inheritance, a click calling
  // OnPick with the file and entry.
  std::function<void(TFileTypeId kind, const std::string& fileName, const std::string& entry,
                     const std::string& title, const std::string& inheritance)>
      NotifyFormulaOpen;
  std::function<void(TFileTypeId kind, QMenu& menu, const std::string& inheritance,
                     std::function<void(const std::string& fileName, const std::string& entry)> onPick)>
      FillFormulaMenu;
  // Fills an Open Recent menu from the recent documents; SubscribeChanges calls Changed at every change of the
  // history (and of the settings it follows) for as long as Owner lives.
  std::function<void(QMenu& menu)> UpdateMenu;
  std::function<void(QObject& owner, std::function<void()> changed)> SubscribeChanges;
};

struct TEditorServices {
  // File > Open: asks for files and opens every chosen one by its kind.
  std::function<void()> OpenFileDialog;
  // Opens a browser window.
  std::function<void()> ShowBrowser;
  // The modal browser that picks an entry of a file of the kind: true with the file and entry chosen, false (both
  // unchanged) when cancelled; an empty FileName starts at the last file of the kind.
  std::function<bool(TFileTypeId fileType, std::string& fileName, std::string& entry)> BrowseForEntry =
      BrowseForEntryStandIn;
  // The same with a class restriction for plug-in lists ("file:Class"; empty for none), with Replace a caption
  // that asks for a replacement of the entry given, and the layer a formula entry is previewed in (nullptr: the
  // base parameter set of its kind).
  std::function<bool(TFileTypeId fileType, std::string& fileName, std::string& entry, const std::string& restriction,
                     bool replace, std::shared_ptr<const IPreviewContext> previewContext)>
      BrowseForRestrictedEntry;
  // The modal save dialog for a parameter entry: edits the file, the entry and its title (an empty file starts at
  // the last parameter file) and tells whether the formulas are saved too; false when cancelled. The caller's
  // write replaces the entries of that title (SaveEntryReplacing with the title).
  std::function<bool(std::string& fileName, std::string& entry, std::string& title, bool& saveFormulas)>
      BrowseSaveParameters = BrowseSaveParametersStandIn;
  // The same for a gradient entry (an empty file stays empty), telling whether colour and opacity are saved.
  std::function<bool(std::string& fileName, std::string& entry, std::string& title, bool& saveColor,
                     bool& saveOpacity)>
      BrowseSaveGradient;
  // The formula editor windows. NewEditorWindow: a new window on an empty document of the kind. OpenInEditor: the
  // window that shows FileName, else a new one loading it; shown, with the focus in its text. FindEditorWindow: the
  // window that shows FileName, or nullptr. Seek: moves the window's caret to the entry ("class " before a class name
  // is dropped); false when there is none. SetCodePosition: the caret to a 0-based row and column of the text.
  std::function<TDocumentForm*(TFileTypeId fileType)> NewEditorWindow;
  std::function<TDocumentForm*(const std::string& fileName)> OpenInEditor;
  std::function<TDocumentForm*(const std::string& fileName)> FindEditorWindow;
  std::function<bool(TDocumentForm& editor, const std::string& entry)> Seek;
  std::function<void(TDocumentForm& editor, TCodePosition position)> SetCodePosition;
  // The modal Update Public Formulas dialog: a weekly, monthly or full update, or with a file name that file alone.
  std::function<void(const std::string& singleFileName)> UpdatePublicFormulas;
  // The "Open Image" dialog: the chosen image file, empty when cancelled.
  std::function<std::string()> OpenImageDialog;
  // The syntax sample holding Text, in the default attributes and the system's fixed font.
  std::function<std::unique_ptr<ISyntaxSample>(QWidget* parent, const QString& text)> CreateSyntaxSample;
  TFileHistoryServices FileHistory;
  // The reader of parameter text that asks the user about what is missing; InstallFractalOpeners makes it the
  // program-wide interactive reader class.
  TInteractiveParReaderClass ParReaderClass = CreateStandInParReader;
};

// Calls a slot when it is filled.
template <class TSlot, class... TArgs>
void CallIfSet(const TSlot& slot, TArgs&&... args) {
  if (slot) slot(std::forward<TArgs>(args)...);
}

// The process's slots; BrowseForEntry and BrowseSaveParameters start with their stand-ins.
TEditorServices& EditorServices();

// The menu command "&Update Public Formulas...": the dialog for the choice of an update; empty (a disabled command)
// while the slot is.
std::function<void()> UpdatePublicFormulasCommand();

}  // namespace zt
