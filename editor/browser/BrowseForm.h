#pragma once
// The browser window: a folder tree on the left, the item list of the selected node on the right, below them a
// preview panel and the text of the focused entry, above them a tool bar with the file-type filter, and a menu bar.
// Any number of modeless browsers may be open, each a top-level document window; the same class runs as the modal
// open dialog for entries and the save dialog for parameter and gradient entries (with their button panels, without
// menus, tool bar and status bar).
//
// The window owns its item store, its controls and its Find Entries dialog (closed with it); tree nodes belong to
// the tree, file kinds to the file-type table. A modeless window is made by ShowBrowser (or BrowseFile) and deletes
// itself when closed; a modal one is made by its caller, runs ShowModal and is deleted by the caller.
//
// Main thread only.

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <array>
#include <functional>
#include <map>
#include <vector>
#include <memory>
#include <stdexcept>
#include <string>

#include "controls/settings/FormPlacement.h"
#include "editor/browser/BrowseClipboard.h"
#include "editor/browser/BrowseListItems.h"
#include "editor/browser/Thumbnails.h"
#include "editor/formulaeditor/FindEntriesForm.h"
#include "foundation/files/FileTypes.h"
#include "formula/entries/FormulaRatings.h"
#include "foundation/settings/SettingSerializer.h"
#include "shell/DocumentForm.h"

class QAction;
class QCheckBox;
class QEventLoop;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QPainter;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSplitter;
class QTimer;
class QStackedWidget;
class QToolButton;
class QStyleOptionViewItem;
class QTreeWidgetItem;

namespace zt {

class TAdvComboBox;
class TAdvToolBar;
class TBrowseDragObject;
class TBrowseItemModel;
class TEntryCollection;
class TBrowseListView;
class TBrowseReportView;
class TBrowseTreeView;
class TEntryData;
class IPreviewContext;
class TFileManager;
class TObject;
class TPreviewDisplay;
class TPreviewThread;
class TPreviewUpdateRelay;
struct TBrowseVolume;

enum class TDragState;

enum class TBrowseModalStyle { bmModeless, bmOpen, bmSave };
enum class TBrowseViewStyle { bvThumbnails, bvReport };

// A location that cannot be shown.
class EBrowseException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The window's commands: the menu bar's, the tool bar's buttons show them too.
struct TBrowseFormActions {
  QAction* Cut;
  QAction* Copy;
  QAction* Paste;
  QAction* Delete;
  QAction* Rename;
  QAction* SelectAll;
  QAction* InvertSelection;
  QAction* Find;
  QAction* FileTypes[8];  // All Files, Fractal Files .. Plug-ins: the file-type box's order
  QAction* Thumbnails;
  QAction* Details;
  QAction* GroupByRating;
  QAction* LibraryOnly;
  QAction* Refresh;
  QAction* Up;
};

// The pop-up menu of tree and list.
struct TBrowsePopupItems {
  QAction* Open;
  QAction* OpenDivider;
  QAction* OpenText;
  QAction* Rating;
  QAction* Recommended;
  QAction* Average;
  QAction* NotRecommended;
  QAction* Render;
  QAction* RenderDivider;
  QAction* Cut;
  QAction* Copy;
  QAction* Paste;
  QAction* EditDivider;
  QAction* Delete;
  QAction* Rename;
  QAction* DeleteDivider;
  QAction* Find;
  QAction* FindDivider;
  QAction* New;
  QAction* NewFolder;
  QAction* NewKinds[6];  // parameters, gradient, transformation, formula, coloring, plug-in library
  QAction* NewDivider;
  QAction* FileTypes;
  QAction* View;
  QAction* Thumbnails;
  QAction* Details;
  QAction* GroupByRating;
  QAction* LibraryOnly;
  QAction* Refresh;
};

class TBrowseForm : public TDocumentForm, public ISerialize, public IFormBorderStyle {
 public:
  static constexpr const char* kToolBarSetting = "Browser\\ToolBar";
  static constexpr const char* kSettingsKey = "Browser";
  static constexpr const char* kModalName = "ModalBrowseForm";
  // Sizes at 96 DPI.
  static constexpr int kSplitterMinimum = 50;
  static constexpr int kCountPanelWidth = 160;
  static constexpr int kSizePanelWidth = 240;

  // A modeless window takes its filter and location from the settings; a modal one starts with FileType as its
  // filter at Location (the default location when empty). PreviewContext goes to the preview thread: the layer
  // formula entries are previewed in (nullptr: the base parameter set of their kind).
  explicit TBrowseForm(TBrowseModalStyle modal = TBrowseModalStyle::bmModeless, const TFileType* fileType = nullptr,
                       const std::string& location = {},
                       std::shared_ptr<const IPreviewContext> previewContext = nullptr);
  ~TBrowseForm() override;

  // Runs a modal dialog until it closes: mrOk or mrCancel.
  int ShowModal();
  int ModalResult() const { return FModalResult; }
  void SetModalResult(int value);

  // The path of the folder or file shown, "Computer" for the computer, as the user gave it (also in the portable
  // form of special folders). Setting it walks the tree down to its node and selects it; raises EBrowseException
  // for a path that names no shown folder or file, and a path outside the library ends Library Only.
  const std::string& Location() const { return FLocation; }
  void SetLocation(const std::string& value);
  // The folder of the filter's kind (the open folder without a filter), else the root's text.
  std::string DefaultLocation() const;
  // The location to return to after the root or the filter changed: the library for a location outside it while
  // Library Only is on, the folder of a file the filter hides.
  std::string FolderLocation() const;
  // Whether Path lies in the library folder (whole components compared as file names are).
  bool IsInLibrary(const std::string& path) const;
  // The library folder of the filter's kind, with a trailing delimiter.
  const std::string& LibraryRoot() const { return FLibraryRoot; }
  const std::string& FileName() const { return FFileName; }
  void SetFileName(const std::string& value);
  const std::string& Entry() const { return FEntry; }
  // In a list of entries: the first row with the identifier Value (in any letter case) becomes the entry and is
  // selected by a queued call; an identifier no row has changes nothing.
  void SetEntry(const std::string& value);
  // The class restriction of plug-in lists ("file:Class"; empty for none).
  const std::string& Restriction() const { return FRestriction; }
  void SetRestriction(const std::string& value) { FRestriction = value; }
  bool LibraryOnly() const { return FLibraryOnly; }
  void SetLibraryOnly(bool value);
  // The filter: nullptr shows all files.
  const TFileType* VisibleFiles() const { return FVisibleFiles; }
  void SetVisibleFiles(const TFileType* value);
  TBrowseViewStyle ViewStyle() const { return FViewStyle; }
  void SetViewStyle(TBrowseViewStyle value);
  bool GroupByRating() const;
  bool SaveFormulas() const;
  bool SaveColor() const;
  bool SaveOpacity() const;
  const std::string& Title() const { return FTitle; }
  // When Value differs from the title, it becomes the title and the title input shows it.
  void SetTitle(const std::string& value);
  // What the save dialog's check found: the formulas (parameters only), the colour and the opacity are saved.
  bool SavedFormulas() const { return FSaveFormulas; }
  bool SavedColor() const { return FSaveColor; }
  bool SavedOpacity() const { return FSaveOpacity; }

  // The modal dialogs (BrowseDialogs.cpp), made whole and deleted by the caller: the open dialog at Location
  // (a file or folder; the filter's default folder when empty or not shown) with the filter and the class
  // restriction of plug-in lists and the preview context, and the save dialog.
  static std::unique_ptr<TBrowseForm> CreateOpenDialog(const std::string& location, const TFileType* visibleFiles,
                                                       const std::string& restriction,
                                                       std::shared_ptr<const IPreviewContext> previewContext = nullptr);
  static std::unique_ptr<TBrowseForm> CreateSaveDialog(const std::string& location, const TFileType* visibleFiles);
  // A caption that stands in place of "Select ..." whatever the filter (empty: the filter's caption again).
  void SetReplaceCaption(const std::string& value);
  // Open, for the list's focused row (double click, Enter, the pop-up's Open, the dialogs' Open and Save): into a
  // drive, a folder, or a file's entries; in the open dialog an entry closes it with OK, in the save dialog an
  // entry, or without a focused row the typed name, closes it once ValidateSave agrees (a typed folder is moved to).
  void ListDblClick();
  // The save dialog's check of its inputs, with a message and the focus on the input to correct when it fails. On
  // success FileName is the target with the filter's extension, Entry an identifier no entry that stays has (the
  // entries of the title are the caller's write to replace, once the user agreed), Title without '"', '{' and '}',
  // and the last file of the kind is the target. Nothing is written.
  bool ValidateSave();

  // The item store and the list style it was filled for.
  TVirtualListItems& ListItems() const { return *FListItems; }
  TBrowseListStyle ListStyle() const { return FListStyle; }
  // Changes the style: the column settings (widths, sort column and direction) of the old style are written, the
  // new style's columns made and its settings read.
  void SetListStyle(TBrowseListStyle value);
  // Fills the store for Node (nullptr: the tree's root) in the style its node asks for: the volumes of Computer,
  // the subfolders and shown files of a folder, the entries of a parameter, fractal, gradient or palette file or
  // of a formula-type file; sorted, shown from the start. An entry file that cannot be read ends the fill with
  // its message; the rows read so far stay.
  void FillList(QTreeWidgetItem* node);
  // The file whose entries the list shows and the kind they are listed as; empty and nullptr for other lists.
  const std::string& ListFileName() const { return FListFileName; }
  int SortColumn() const { return FSortColumn; }
  bool SortAscending() const { return FSortAscending; }
  // A click on a column's header: the sort column again reverses the order, another one sorts ascending by it;
  // the focused row's caption stays focused (the first row with it).
  void ListColumnClick(int column);
  // The first row whose caption equals Text in any letter case is selected, focused and shown; false when none.
  bool SelectItemByCaption(const QString& text);
  // The first entry row whose identifier equals Identifier in any letter case is selected and focused.
  bool SelectItemByIdentifier(const std::string& identifier);
  // The store changed: the list shows it again and the status bar follows.
  void ListItemsChanged();
  // The list's selection, in rows of the store.
  std::vector<int> SelectedRows() const;

  // The tree: one root, "Library" (the library folder of the filter's kind, with Library Only) or "Computer" (the
  // volumes), nodes for folders and the files the filter shows, read when first opened or walked through and
  // brought in step with the disk by BuildTree (nodes that stay are kept).
  void BuildTree();
  // Reads Folder into Node's children, keeping the children that are still there.
  void FillFolderNode(QTreeWidgetItem* node, const std::string& folder);
  // The path a node stands for, with a trailing delimiter; "Computer" for the Computer node.
  std::string NodePath(const QTreeWidgetItem* node) const;
  QTreeWidgetItem* LibraryNode() const { return FLibraryNode; }
  QTreeWidgetItem* ComputerNode() const { return FMyComputerNode; }
  // The file manager reported written files: the tree is read again, and the list when it shows one's folder.
  void FilesChanged(const std::vector<std::string>& files);
  // The location box's text was entered or an item of its list chosen: a location that fails keeps the old one,
  // with the message.
  void LocationInputClose();

  // Shows the list of Node (at once, or when the outermost tree update ends).
  void RequestListUpdate(QTreeWidgetItem* node);
  // A tree update: while one is open the tree does not redraw and list updates wait; the end of the outermost one
  // shows the list last asked for. It ends with its scope, however the scope is left.
  class TTreeUpdate {
   public:
    explicit TTreeUpdate(TBrowseForm& form);
    ~TTreeUpdate();
    TTreeUpdate(const TTreeUpdate&) = delete;
    TTreeUpdate& operator=(const TTreeUpdate&) = delete;

   private:
    TBrowseForm& FForm;
  };
  // Whether a tree update is open.
  bool TreeUpdating() const { return FUpdating > 0; }
  // The node whose list is shown; nullptr when none.
  QTreeWidgetItem* ListTreeNode() const { return FListTreeNode; }

  // The Find Entries dialog of this window, made on first use, for Path (a folder or file; empty for none).
  void ShowFindEntries(const std::string& path);
  // The dialog while it is open.
  TFindEntriesForm* FindEntriesForm() const { return FFindEntriesForm; }
  // The path the Find Entries command starts at: none for drives or nothing, the location for a folder, the folder
  // of the location for entries.
  std::string FindEntriesPath() const;
  // Whether the user edits a label in the tree or the list.
  bool EditingLabel() const;

  // Panel 0: the item count or the selection count; panel 1 in a folder list: the sizes and the disk's free space.
  void UpdateStatus();
  // Sets the pop-up menu's items up as for a right click at the global Point over the tree (FromTree) or the list.
  void PreparePopup(bool fromTree, QPoint globalPoint);
  // Opens the pop-up menu as for a right click at the global Point over the tree (FromTree) or the list.
  void PopupAt(bool fromTree, QPoint globalPoint);
  // The pop-up menu's Rating items: from the tree the pop-up's node (else the selected one) is rated by its file
  // name and the list filled again; from the list every selected row (a file by its name, an entry by its file's
  // name and identifier), then the tree is built again with the new marks.
  void SetRating(TFormulaRating rating);

  // Edit commands (BrowseClipboard.cpp). What Cut, Copy, Paste, Delete and Rename can do for the tree's Node
  // (nullptr: the selected node) or the list, as the focus lies: nothing unless the tree or the list has it.
  TBrowseEditState GetEditState(QTreeWidgetItem* node) const;
  // Enables the pop-up's items (Popup) or the menu bar's and tool bar's commands by GetEditState.
  void UpdateEditCommands(bool popup, QTreeWidgetItem* node);
  bool TreeFocused() const;
  bool ListFocused() const;
  // The list shows entries that cannot change: a fractal file's or a palette's.
  bool ListReadOnly() const;
  // Cut (Cut) or Copy of the tree's Node (nullptr: the selected node) when the tree has the focus, else of the
  // list's selected rows.
  void CopyItems(bool cut, QTreeWidgetItem* node);
  // Paste into the target GetEditState finds for Node.
  void PasteItems(QTreeWidgetItem* node);
  // The files on the clipboard as this window read them last.
  const TBrowseClipboardFiles& ClipboardFiles() const { return FClipboard; }

  // Delete, rename and new items (BrowseFileOperations.cpp), for the tree's Node (nullptr: the selected node) when
  // the tree has the focus, else for the list. Changes reach every browser through the file manager.
  // Deletes Node (a folder with its contents) or the list's selected files, folders or entries, once the user
  // agreed; then the row where the first one was (or the last) is selected.
  void DeleteItems(QTreeWidgetItem* node);
  // "Are you sure you want to permanently delete <Description>?": true for Yes.
  bool ConfirmDelete(const std::string& description);
  // Opens the label editor on Node or on the list's focused row; the edited name is given to the file or entry.
  void RenameItem(QTreeWidgetItem* node);
  // A new empty folder, or a new empty file named after DefaultName ("New Parameter File.zpr", numbered while the
  // name is taken), in the pop-up's tree node or the listed folder, its label opened for editing; a file's kind
  // becomes visible (the filter changes).
  void NewFolder();
  void NewFile(const std::string& defaultName);
  // Drag and drop (BrowseDragDrop.cpp). The drag of the list's selected rows, or of the tree's Node: files of a
  // folder or entries of a file; an empty one for the computer list, the roots and the volumes.
  std::unique_ptr<TBrowseDragObject> ListStartDrag();
  std::unique_ptr<TBrowseDragObject> TreeStartDrag(QTreeWidgetItem* node);
  // Where the last drag over the tree or the list would drop; the row and the node shown as drop target (-1,
  // nullptr for none).
  const std::string& DragDropTarget() const { return FDragDropNewContainer; }
  int ListDropTarget() const;
  QTreeWidgetItem* TreeDropTarget() const { return FTreeDropTarget; }
  // Copies (Copy) or moves what Object carries into Target, as Paste does; a source that cannot give its items up
  // is copied.
  void DropItems(const TBrowseDragObject& object, const std::string& target, bool copy);

  // Entry preview and opening (EntryPreview.cpp). A row became focused or the list got the focus: the file, entry,
  // title and kind of the focused row become current, and ShowEntryPreview runs when the list timer ends.
  void ListFocusChanged();
  // The location becomes current (no entry) and is previewed at once.
  void ShowLocationPreview();
  // The current file or entry: its text in the memo and its preview requested (counted in PreviewRequests).
  void ShowEntryPreview();
  QTimer& ListTimer() const { return *FListTimer; }
  int PreviewRequests() const { return FPreviewRequests; }
  TPreviewThread& PreviewThread() const { return *FPreviewThread; }
  const std::shared_ptr<const IPreviewContext>& PreviewContext() const { return FPreviewContext; }
  TPreviewDisplay& Display() const { return *FDisplay; }
  // The modeless window's Open for the focused row of an entry list: a gradient's message, the selected parameter
  // entries in fractal windows, a fractal file, or the file in the formula editor at the entry.
  void OpenEntries();
  // Open as Text: the pop-up's tree node (FromTree), else the current file with the entry of a parameter or
  // gradient list, in the formula editor.
  void OpenAsText(bool fromTree);
  // Render to Disk for the tree's selected node (FromTree), else for the list's selected rows; nothing while the
  // shell's render slot is empty.
  void RenderItems(bool fromTree);
  // The render dialog for a fractal or parameter file; nothing for other kinds.
  void RenderFile(const std::string& fileName);
  // Whether the shell's render slot is filled.
  static bool CanRender();
  // Thumbnails (Thumbnails.cpp): in the thumbnail view the two thumbnail threads preview the rows that can have a
  // preview one after the other, from the first row on; run after every list fill and configuration change.
  void RestartThumbnails();
  TPreviewThread& ThumbThread(int index) const { return *FThumbThreads.at(static_cast<std::size_t>(index)); }
  const TThumbnailImages& ThumbnailImages() const { return FThumbImages; }
  // Neither thumbnail thread works for a row any more.
  bool ThumbnailsDone() const { return !FThumbBusy[0] && !FThumbBusy[1]; }

  // Controls, for the window's later parts and the tests.
  TBrowseTreeView& Tree() const { return *FTree; }
  QWidget& List() const;
  TBrowseListView& ThumbnailView() const { return *FThumbnailView; }
  TBrowseReportView& ReportView() const { return *FReportView; }
  TAdvComboBox& LocationInput() const { return *FLocationInput; }
  TAdvComboBox& FileTypeInput() const { return *FFileTypeInput; }
  QPlainTextEdit& Memo() const { return *FMemo; }
  QScrollArea& ScrollBox() const { return *FScrollBox; }
  QWidget& BottomPanel() const { return *FBottomPanel; }
  QWidget& OpenPanel() const { return *FOpenPanel; }
  QWidget& SavePanel() const { return *FSavePanel; }
  QWidget& ToolButtonPanel() const { return *FToolButtonPanel; }
  QPushButton& OpenOkButton() const { return *FOpenOkButton; }
  QPushButton& OpenCancelButton() const { return *FOpenCancelButton; }
  QPushButton& SaveOkButton() const { return *FSaveOkButton; }
  QPushButton& SaveCancelButton() const { return *FSaveCancelButton; }
  QLineEdit& TitleInput() const { return *FTitleInput; }
  QLineEdit& FileNameInput() const { return *FFileNameInput; }
  QToolButton& ToolUpButton() const { return *FToolUpButton; }
  const TBrowseFormActions& Actions() const { return FActions; }
  const TBrowsePopupItems& PopupItems() const { return FPopup; }
  QMenu& PopupMenu() const { return *FPopupMenu; }

  // ISerialize: the window's settings, read or written ("TreeWidth", "ViewStyleEx", ...).
  void Serialize(TStructuredSerializer& serializer) override;
  // The modal dialogs keep their size too.
  TFormBorderStyle BorderStyle() const override { return TFormBorderStyle::bsSizeable; }
  // The window is owned, not counted.
  std::int32_t AddRef() override { return -1; }
  std::int32_t Release() override { return -1; }
  // The column settings of the current style, always under "Browser".
  void SerializeColumns(TStructuredSerializer& serializer);
  std::string ColumnSettingPrefix(TBrowseListStyle style) const;

  // A new modeless browser with this one's filter, Library Only, view and location.
  void Duplicate() override;
  TAdvToolBar* GetToolBar() const override { return FToolBar; }
  void CreateStatusPanels() override;
  // Never refuses: stores the settings, the location and the columns.
  bool CloseQuery() override;
  // The browser's help page.
  void ShowHelp() override;

 protected:
  void BuildOwnMenu(TMenuItem& root) override;
  void FormCreate() override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void BuildControls();
  // The dialogs' buttons and inputs, the views' double click and the pop-up's Open (BrowseDialogs.cpp).
  void ConnectDialogCommands();
  // The title input's text is the title; the Save button reads "Save" with a title and a file name, else "Open".
  void FileInputChange();
  // Open and Save of the modal dialogs for the focused Row (-1: none) when it is no drive or folder.
  void ModalOpenSave(int row);
  // The folder a relative save name is taken in: the listed file's or the listed folder; empty for none.
  std::string SaveFolder() const;
  // Name, taken in SaveFolder when relative; empty when there is no folder for it.
  std::string SaveTarget(const std::string& name) const;
  void BuildBottomPanels();
  void SetHelpContexts();
  // A splitter's pane sizes: what it shows while shown, else what it was given.
  QList<int> PaneSizes(const QSplitter& splitter) const;
  void SetPaneSizes(QSplitter& splitter, const QList<int>& sizes);
  void CreateActions();
  void BuildToolBar();
  void BuildPopupMenu();
  void PlaceDialogControls();
  void UpdateCaption();
  void UpdateList();
  void FillComputer();
  void FillFolder(QTreeWidgetItem* node);
  void FillParameterEntries();
  void FillGradientEntries();
  void FillFormulaEntries(QTreeWidgetItem* node);
  void AddEntryItem(TEntryData& entry, const TFileType* kind, int image, const std::string& fileName);
  void SortList();
  void UpdateSortFeedback();
  // Type-ahead: Text typed into the list.
  void ListKeyboardSearch(const QString& text);
  // Row becomes the focused and only selected row, scrolled into view with Scroll.
  void FocusListRow(int row, bool scroll);
  // The row of an entry list with that identifier; -1 when none.
  int FindIdentifierRow(const std::string& identifier) const;
  // Focuses the list on the row Index; an index past the rows is ignored.
  void SelectListItem(int index);
  void AddDrive(const TBrowseVolume& volume);
  void TreeExpanding(QTreeWidgetItem* node);
  void TreeChange(QTreeWidgetItem* node);
  // Node goes: the window's references to it and to its descendants are dropped first.
  void DeleteNode(QTreeWidgetItem* node);
  // Drops the references to Node's descendants (and to Node itself unless ChildrenOnly), deleting the children
  // with ChildrenOnly.
  void ForgetNodes(QTreeWidgetItem* node, bool childrenOnly);
  [[noreturn]] void LocationError(const std::string& value);
  void UpdateLocationInput(QTreeWidgetItem* node);
  void DrawLocationItem(int index, QPainter& painter, const QStyleOptionViewItem& option);
  // The rating mark of a file shown in the tree: 0, 1, or -1 for none.
  int FileOverlay(const std::string& name) const;
  void FileManagerChanged(TFileManager& sender, const std::vector<std::string>& files);
  void ApplyConfiguration();
  void ConfigurationChanged(TObject* sender);
  void ClipboardChanged(TObject* sender);
  void FindEntriesSelect(TFindEntriesForm& form);
  // The window's command for a key it takes before its controls; empty for keys that pass on.
  std::function<void()> ShortCutCommand(const QKeyEvent& key, const QWidget& receiver);
  bool IsTreeOrListActive() const;
  void SelectAllItems(bool invert);
  void GoUp();
  void Refresh();
  void ConnectFileOperations();
  // An edited label's text, after the editor closed: Row, with its Caption then, or the tree's file or folder Path.
  void ListEdited(int row, const QString& caption, QString text);
  void TreeEdited(const std::string& path, bool folder, QString text);
  // The renames: files and folders by name in the location (EntryFile empty), or the entry OldName of EntryFile.
  void RenameListItem(const std::string& entryFile, const std::string& oldName, const std::string& newName);
  void RenameTreeNode(const std::string& path, const std::string& newName);
  bool ConfirmExtensionChange();
  // The folder a new item goes into, with a trailing delimiter; empty for none.
  std::string NewItemFolder() const;
  // Make creates a new item in Folder and gives its name; the item becomes the location (FromTree) or the list's
  // focused row, its label edited.
  void MakeNewItem(const std::string& folder, bool fromTree,
                   const std::function<std::string(const std::string& folder)>& make);
  // The new item at Path becomes the location (FromTree) or the list's focused row, its label edited.
  void EditNewItem(const std::string& path, bool fromTree);
  // SetLocation, its failure shown: false then.
  bool GoToLocation(const std::string& path);
  // The tree's selected node; nullptr when none.
  QTreeWidgetItem* SelectedNode() const;
  int NodeImage(const QTreeWidgetItem* node) const;
  // The list row under the global Point; -1 when none.
  int ListRowAt(QPoint globalPoint) const;
  // Clipboard and edit commands (BrowseClipboard.cpp).
  void InstallClipboard();
  // The folder the list shows, without trailing delimiter; empty when none.
  std::string ListFolder() const;
  // What the clipboard brings; Possible says whether it brings files or entries at all.
  TBrowsePasteSource ClipboardPasteSource(bool& possible) const;
  // Where Source may go in the list (Row: the focused row, cleared when it plays no part) or on the tree's Node.
  bool GetListPasteTarget(const TBrowsePasteSource& source, int& row, std::string& target) const;
  bool GetTreePasteTarget(const TBrowsePasteSource& source, QTreeWidgetItem* node, std::string& target) const;
  // The selected rows' entries of Collection onto the clipboard; Cut remembers them for a moving paste.
  void CopyEntries(TEntryCollection& collection, bool cut);
  // Ghosts the rows, and the tree's nodes below Node (nullptr: all), that the clipboard holds cut.
  void MarkCutListItems();
  void MarkCutTreeNodes(QTreeWidgetItem* node);
  // Drag and drop (BrowseDragDrop.cpp).
  void InstallDragDrop();
  // Entry preview (EntryPreview.cpp): the preview thread with its update relay, and the panel.
  void InstallPreview();
  void ReleasePreview();
  // Entry, or the memo emptied and the preview cleared for none; a comment block is shown without a kind.
  void ShowEntryText(TEntryData* entry, const TFileType* kind);
  // On the main thread: thread Thread (0: the panel's) has a new preview.
  void PreviewUpdate(int thread);
  // The panel centred in the scroll box, or at its left or top edge where it is larger.
  void PlacePreviewPanel();
  // The preview threads' pixel density: the screen's pixels per inch.
  int PreviewPixelsPerInch() const;
  // The threads' pixel density and the thumbnail pictures at the configured preview size; restarts the thumbnails
  // in the thumbnail view.
  void ApplyThumbnailConfiguration();
  // Hands thumbnail thread Thread the next row that can have a preview; none when the rows are exhausted.
  void NextThumbnail(int thread);
  // On the main thread: thumbnail thread Thread has a new preview for the row in its tag.
  void ThumbnailUpdate(int thread);
  // The drag events of the tree's and the list's viewports; true when handled here.
  bool DragEvent(QObject* watched, QEvent* event);
  // A drag of Object (nullptr: none of the browser's) over Point of the list or the tree, copying (Copy) or moving;
  // keeps the target found and shows the row or node it goes into.
  void ListDragOver(const TBrowseDragObject* object, QPoint point, TDragState state, bool copy, bool& accept);
  void TreeDragOver(const TBrowseDragObject* object, QPoint point, TDragState state, bool copy, bool& accept);
  void SetTreeDropTarget(QTreeWidgetItem* node);
  // While a drag rests near the top or the bottom of the list or the tree, it scrolls.
  void AutoScroll(TDragState state);

  TBrowseModalStyle FModal;
  bool FCreating = false;
  bool FStarted = false;
  int FModalResult = 0;
  QEventLoop* FModalLoop = nullptr;
  // A location no path equals: the next SetLocation always acts.
  static constexpr const char* kNoLocation = ":";
  static constexpr const char* kLibraryText = "Library";
  static constexpr const char* kComputerText = "Computer";
  std::string FLocation;
  std::string FLibraryRoot;
  QTreeWidgetItem* FLibraryNode = nullptr;
  QTreeWidgetItem* FMyComputerNode = nullptr;
  bool FLibraryOnly = true;
  const TFileType* FVisibleFiles = nullptr;
  int FUpdating = 0;
  QTreeWidgetItem* FUpdateNode = nullptr;
  bool FUpdateRequired = false;
  TBrowseListStyle FListStyle = TBrowseListStyle::lsNone;
  QTreeWidgetItem* FListTreeNode = nullptr;
  std::unique_ptr<TVirtualListItems> FListItems;
  int FSortColumn = 0;
  bool FSortAscending = true;
  std::string FListFileName;
  const TFileType* FListType = nullptr;
  std::string FRestriction;
  QString FTypeAheadText;
  QElapsedTimer FTypeAheadTime;
  TBrowseViewStyle FViewStyle = TBrowseViewStyle::bvThumbnails;
  std::string FFileName;
  std::string FEntry;
  std::string FTitle;
  std::string FReplaceCaption;
  bool FSaveFormulas = false;
  bool FSaveColor = true;
  bool FSaveOpacity = true;
  const TFileType* FSelectedType = nullptr;
  QTreeWidgetItem* FPopupTreeNode = nullptr;
  bool FPopupFromTree = false;
  QPointer<TFindEntriesForm> FFindEntriesForm;
  TBrowseClipboardFiles FClipboard;
  std::string FDragDropNewContainer;
  QTreeWidgetItem* FTreeDropTarget = nullptr;
  QTimer* FScrollTimer = nullptr;
  QTimer* FListTimer = nullptr;
  int FPreviewRequests = 0;
  struct TPreviewThreadRelease {
    void operator()(TPreviewThread* thread) const;
  };
  std::shared_ptr<const IPreviewContext> FPreviewContext;
  std::unique_ptr<TPreviewThread, TPreviewThreadRelease> FPreviewThread;
  static constexpr int kThumbThreadCount = 2;
  std::array<std::unique_ptr<TPreviewThread, TPreviewThreadRelease>, kThumbThreadCount> FThumbThreads;
  std::array<bool, kThumbThreadCount> FThumbBusy{};
  // The last row handed out, and the next thumbnail slot.
  int FThumbIndex = -1;
  int FThumbImageIndex = 0;
  TThumbnailImages FThumbImages;
  std::unique_ptr<TPreviewUpdateRelay> FPreviewRelay;
  QPoint FDragPoint;  // where the last drag event was, on the screen
  TBrowseFormActions FActions{};
  TBrowsePopupItems FPopup{};
  // The filter a modal dialog was made with.
  const TFileType* FInitialFilter;
  std::string FInitialLocation;

  // Children of the form.
  TAdvToolBar* FToolBar;
  QSplitter* FMainSplitter;
  QSplitter* FTopSplitter;
  QSplitter* FBottomSplitter;
  // The sizes last given to each splitter: they stand while it is not shown, as it reports no real sizes before
  // its first layout.
  std::map<const QSplitter*, QList<int>> FGivenPaneSizes;
  TBrowseTreeView* FTree;
  QStackedWidget* FListPages;
  TBrowseItemModel* FListModel;
  TBrowseListView* FThumbnailView;
  TBrowseReportView* FReportView;
  QWidget* FTopPanel;
  QLabel* FLocationLabel;
  QToolButton* FToolUpButton;
  TAdvComboBox* FLocationInput;
  QWidget* FToolButtonPanel;
  QWidget* FBottomPanel;
  QScrollArea* FScrollBox;
  TPreviewDisplay* FDisplay;
  QPlainTextEdit* FMemo;
  QWidget* FOpenPanel;
  QPushButton* FOpenOkButton;
  QPushButton* FOpenCancelButton;
  QWidget* FSavePanel;
  QLineEdit* FTitleInput;
  QLineEdit* FFileNameInput;
  QPushButton* FSaveOkButton;
  QPushButton* FSaveCancelButton;
  QCheckBox* FSaveFormulasCheck;
  QCheckBox* FSaveColorCheck;
  QCheckBox* FSaveOpacityCheck;
  TAdvComboBox* FFileTypeInput;
  QMenu* FPopupMenu;
};

// A new modeless browser, shown.
TBrowseForm* ShowBrowser();
// A new browser on the entries of FileName, filtered to FileKind, with Entry focused.
TBrowseForm* BrowseFile(const TFileType* fileKind, const std::string& fileName, const std::string& entry);

}  // namespace zt
