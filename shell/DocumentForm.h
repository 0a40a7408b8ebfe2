#pragma once
// The base of every window that shows a document (fractal windows, formula editors, browsers). A top-level
// document window is an independent window with the hidden main form's menu merged into its own, a File menu with
// the common commands, a Window menu listing the open documents, a status bar showing the document's panels, the
// hint of the menu item under the mouse or the progress of a long operation, a tool bar whose layout is shared by
// all windows of its kind, and it opens files dropped on it. The program ends when the last one closes.
//
// A document window shown in another role (a browser picking an entry for a dialog) is not top-level: it has no
// menu and no tool bar and does not count.
//
// Make windows with CreateDocumentForm; they delete themselves when closed. Main thread only.

#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "engine/ProgressManager.h"
#include "shell/MenuModel.h"

class QAction;
class QMenu;
class QMenuBar;

namespace zt {

class TAdvDockBar;
class TAdvStatusBar;
class TAdvToolBar;
class TAlignLayout;

enum class TStatusBarOwner { sboDocument, sboApplicationHint, sboProgress };
enum class TSaveToFileOption { sfPromptForName = 1, sfSaveAsCopy = 2 };
using TSaveToFileOptions = int;  // a set of TSaveToFileOption bits

class TDocumentForm : public QWidget {
 public:
  // Sizes at 96 DPI.
  static constexpr int CascadeOffset = 32;
  static constexpr int HintPanelWidth = 500;
  static constexpr int ProgressPanelWidth = 200;

  explicit TDocumentForm(bool topLevel = true);
  ~TDocumentForm() override;

  // Finishes a new window (placement, menus, bars, drops, status panels, tool bar layout); CreateDocumentForm calls
  // it once the object is whole.
  void FormCreated();

  bool IsTopLevelDocument() const { return FTopLevel; }
  TAdvStatusBar& StatusBar() const { return *FStatusBar; }
  QMenuBar* MenuBar() const { return FMenuBar; }
  TStatusBarOwner StatusBarOwner() const { return FStatusBarOwner; }
  TAdvDockBar* DockBar() const { return GetDockBar(); }
  TAdvToolBar* ToolBar() const { return GetToolBar(); }
  QMenu* WindowMenu() const { return FWindowMenu; }
  QAction* DuplicateItem() const { return FDuplicateItem; }

  void InitStatusBar();
  // Shows or hides the tool bar or the status bar; the document area keeps its size unless maximized.
  void ShowBar(QWidget& bar, bool visible);
  void SetSaveDuplicateEnabled(bool value);
  void UpdateWindowMenu();
  // The tool bar reads its layout from the window kind's tool bar setting.
  void LoadToolBar();
  // The tool bar changed its layout: stored, and every window of the same kind follows.
  void ToolBarChange();
  // The application's hint under the mouse changed.
  void ApplicationHint(const std::string& hint);
  void ProgressChanged(TProgressState state, int percentDone, const std::string& message);
  // Asks whether the window may close (the document's own question about saving).
  virtual bool CloseQuery() { return true; }

  // The commands the tool bars of subclasses bind to.
  void FileBrowseClick();
  void FileNewFractalClick();
  void FileOpenClick();
  void FileSaveClick() { SaveDocument(0); }

  virtual void Duplicate() = 0;
  virtual TAdvDockBar* GetDockBar() const { return nullptr; }
  virtual TAdvToolBar* GetToolBar() const = 0;
  virtual void CreateStatusPanels() {}
  virtual bool SaveDocument(TSaveToFileOptions /*options*/) { return true; }
  // True while the window holds changes that are not saved.
  virtual bool DocumentModified() const { return false; }
  virtual void ShowHelp() {}

 protected:
  // The window's own menus (File first); called while the window is made.
  virtual void BuildOwnMenu(TMenuItem& /*root*/) {}
  // What a subclass does once the window's menus and bars exist; sets FToolBarSetting.
  virtual void FormCreate() {}
  // The area between the bars, where the document shows.
  QWidget& ClientArea() const { return *FClientArea; }
  TAlignLayout& AlignLayout() const { return *FLayout; }

  bool FCanSaveDocument = true;
  std::string FToolBarSetting;

  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void SetDefaultBounds();
  void BuildMenus();
  void BuildFileMenu(TMenuItem& fileMenu);
  void Activate();
  void Deactivate();
  void SaveAll();

  bool FTopLevel;
  TAlignLayout* FLayout;  // children of the form
  QMenuBar* FMenuBar = nullptr;
  TAdvStatusBar* FStatusBar;
  QWidget* FClientArea;
  TMenuItem FMenu;
  QMenu* FWindowMenu = nullptr;
  QAction* FDuplicateItem = nullptr;
  std::vector<QAction*> FSaveItems;  // Save, Save As, Save a Copy
  bool FSaveDuplicateEnabled = true;
  TStatusBarOwner FStatusBarOwner = TStatusBarOwner::sboDocument;
  bool FBuildingStatusBar = false;
  bool FStatusBarStale = false;
  std::string FHint;
  // The tool bar of a made top-level window (the subclass that owns it is gone while this class's destructor runs).
  QPointer<TAdvToolBar> FCreatedToolBar;
};

// Makes a document window and finishes it.
template <class TForm, class... TArgs>
TForm* CreateDocumentForm(TArgs&&... args) {
  auto form = std::make_unique<TForm>(std::forward<TArgs>(args)...);
  form->FormCreated();
  return form.release();
}

// The top-level document windows in the order they were made.
const std::vector<TDocumentForm*>& DocumentList();
// The window that receives hints and progress reports; nullptr when none.
TDocumentForm* StatusDocument();
// The front-most visible top-level document window; nullptr when none.
TDocumentForm* ActiveDocumentForm();

// Where long operations report their progress: the active document window while it is active.
using TProgressHandler = std::function<void(TProgressState state, int percentDone, const std::string& message)>;
TProgressHandler& ProgressHandler();

}  // namespace zt
