/*
 * Gives document windows their common frame: menus, tool bar, status bar, placing, closing and
 * file drops. The constructor makes the bare layout, and FormCreated then adds the window to the
 * shared document list and completes it. Activation moves the roles of status document and
 * progress receiver from window to window, and both must be given up before a window dies. The
 * status bar shows one of three contents, chosen by FStatusBarOwner, and is rebuilt by
 * InitStatusBar at each change of owner. When the last listed window is destroyed, the program
 * ends.
 */
#include "shell/DocumentForm.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QStatusTipEvent>
#include <QUrl>
#include <algorithm>

#include "controls/toolwindows/AdvDockBar.h"
#include "controls/widgets/AdvStatusBar.h"
#include "controls/widgets/AdvToolBar.h"
#include "controls/widgets/AlignLayout.h"
#include "controls/MessageDialogs.h"
#include "controls/settings/QtFonts.h"
#include "controls/widgets/SmallControls.h"
#include "controls/toolwindows/ToolForm.h"
#include "controls/toolwindows/ToolManager.h"
#include "controls/settings/UIConfigManager.h"
#include "platform/MulDiv.h"
#include "shell/DocumentOpeners.h"
#include "shell/EditorServices.h"
#include "shell/MainForm.h"
#include "shell/MenuImages.h"
#include "shell/ShellApplication.h"

namespace zt {
namespace {

// The File menu is sorted by these numbers: BuildFileMenu inserts its entries among those already
// there by group, lowest first.
constexpr int kFileMenuGroupNew = 1;
constexpr int kFileMenuGroupClose = 2;
constexpr int kFileMenuGroupSave = 3;
constexpr int kFileMenuGroupExit = 4;
constexpr int kWindowMenuGroup = 6;
// The Window menu's Tool Windows submenu and its separator stay; the window list follows.
constexpr int kWindowMenuFixedItems = 2;
constexpr int kAcceleratedWindowNumbers = 9;

// The top-level windows in the order of their creation. The list does not own them: FormCreated
// adds a window and the destructor takes it out.
std::vector<TDocumentForm*>& Documents() {
  static std::vector<TDocumentForm*> documents;
  return documents;
}

// The window that now receives hints and progress; null while no document window is active.
TDocumentForm*& StatusDocumentRef() {
  static TDocumentForm* document = nullptr;
  return document;
}

// Once Form has come to the front (the window system has it shown or raised by then), the floating tool windows
// go over it again: without a window manager they would stay beneath.
void RaiseToolWindowsOver(TDocumentForm& form) {
  // The form is the context of the queued call, so the call is dropped if the form is destroyed
  // before it runs.
  QMetaObject::invokeMethod(
      &form,
      [] {
        if (TMainForm* main = TMainForm::Instance()) main->ToolManager().RaiseToolWindows();
      },
      Qt::QueuedConnection);
}

// An action owned by Form, for a menu item of the window's own.
QAction& NewAction(QWidget& form, const std::string& caption, const std::string& hint, const QKeySequence& shortCut,
                   int imageIndex, std::function<void()> onClick, bool enabled = true) {
  auto* action = new QAction(QString::fromStdString(caption), &form);
  action->setStatusTip(QString::fromStdString(hint));
  action->setShortcut(shortCut);
  // Without a click function the item is disabled; BuildFileMenu passes an empty one for services
  // that are not registered.
  action->setEnabled(enabled && static_cast<bool>(onClick));
  if (TMainForm* main = TMainForm::Instance(); main != nullptr && imageIndex >= 0)
    action->setIcon(main->MenuImages().Icon(imageIndex));
  if (onClick) QObject::connect(action, &QAction::triggered, action, [onClick = std::move(onClick)] { onClick(); });
  return *action;
}

}  // namespace

TDocumentForm::TDocumentForm(bool topLevel) : QWidget(nullptr), FTopLevel(topLevel) {
  // An accepted close deletes the form, so it must be made with new and not be used after closing.
  setAttribute(Qt::WA_DeleteOnClose);
  ApplyUIFont(*this);
  FLayout = new TAlignLayout(this);
  FStatusBar = new TAdvStatusBar(this);
  FLayout->AddWidget(FStatusBar, TAlign::alBottom);
  FClientArea = new QWidget(this);
  FLayout->AddWidget(FClientArea, TAlign::alClient);
}

TDocumentForm::~TDocumentForm() {
  if (FTopLevel) {
    std::erase(Documents(), this);
    // The next window of any kind starts with the tool bar as this one had it.
    if (FCreatedToolBar && UIConfigManager() != nullptr)
      UIConfigManager()->General().SetShowToolbar(!FCreatedToolBar->isHidden());
    // The progress handler holds a pointer to this window, so it must be cleared before the window
    // is gone.
    if (StatusDocumentRef() == this) {
      StatusDocumentRef() = nullptr;
      ProgressHandler() = nullptr;
    }
  }
  // The program ends with its last document window (the one going was taken out of the list above).
  if (Documents().empty()) TerminateApplication();
}

// Completes the window after construction. The bounds come before the bars are shown or hidden,
// because ShowBar changes the height set there.
void TDocumentForm::FormCreated() {
  SetDefaultBounds();
  TAdvToolBar* toolBar = GetToolBar();
  if (FTopLevel) {
    Documents().push_back(this);
    BuildMenus();
    if (UIConfigManager() != nullptr) {
      ShowBar(*FStatusBar, UIConfigManager()->General().ShowStatusBar());
      if (toolBar != nullptr) ShowBar(*toolBar, UIConfigManager()->General().ShowToolbar());
    }
  } else if (toolBar != nullptr) {
    // Hidden directly and not through ShowBar, so the height of a window that is not top-level
    // stays as it is.
    toolBar->hide();
  }
  FormCreate();
  setAcceptDrops(true);
  InitStatusBar();
  LoadToolBar();
  // Set after LoadToolBar, so the first load cannot reach ToolBarChange through this handler and
  // write the setting back.
  if (toolBar != nullptr) toolBar->OnChange = [this] { ToolBarChange(); };
  if (FTopLevel) FCreatedToolBar = toolBar;
}

// On a 1920 x 1080 screen with a work area 1035 high from the top, the window starts at 45 and
// ends at 945 (1035 less 90). Its height of 900 gives a width of 1200 and a left edge of 360.
void TDocumentForm::SetDefaultBounds() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect work = screen->availableGeometry();
  const QSize size = screen->geometry().size();
  QRect r(work.left(), work.top() + size.height() / 24, 0, 0);
  const int bottom = work.top() + work.height() - size.height() / 12;
  r.setHeight(bottom - r.top());
  int width = platform::MulDiv(r.height(), 4, 3);
  // On a screen of few logical pixels (a dense one, scaled) 4:3 of its height can be narrower than the tool bar's
  // groups, which span the window: it widens to them, as far as the work area allows.
  const TAdvToolBar* toolBar = GetToolBar();
  // Only a tool bar that is going to show counts. Without a configuration manager it is taken as
  // shown.
  if (toolBar != nullptr && FTopLevel && (UIConfigManager() == nullptr || UIConfigManager()->General().ShowToolbar()))
    width = std::min(std::max(width, toolBar->ContentWidth()), work.width());
  r.setLeft((size.width() - width) / 2);
  // Must follow setLeft(), which moves the left edge alone and so changes the width.
  r.setWidth(width);
  const auto takenByAnother = [this](QPoint topLeft) {
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(),
                       [&](QWidget* w) { return w != this && w->geometry().topLeft() == topLeft; });
  };
  // Right and bottom are exclusive here: r.left() + r.width().
  while (r.left() + r.width() <= size.width() && r.top() + r.height() <= size.height() && takenByAnother(r.topLeft()))
    r.translate(CascadeOffset, CascadeOffset);
  setGeometry(r);
}

// Joins the window's own menu with the main form's and then adds the standard File entries. A
// window without a menu of its own gets no menu bar, and FWindowMenu then stays null, which
// UpdateWindowMenu allows for.
void TDocumentForm::BuildMenus() {
  BuildOwnMenu(FMenu);
  if (FMenu.Items.empty()) return;
  TMainForm* main = TMainForm::Instance();
  // The first item has to be the File menu, since the standard entries are put into it.
  TMenuItem& fileMenu = *FMenu.Items.front();
  if (main != nullptr) MergeMenu(FMenu, main->MainMenu(), &fileMenu);
  BuildFileMenu(fileMenu);
  FMenuBar = new QMenuBar(this);
  // Tool actions show their state as the menus open.
  std::function<void()> aboutToShow;
  if (main != nullptr) aboutToShow = [main] { main->UpdateActions(); };
  BuildMenuBar(*FMenuBar, FMenu, main != nullptr ? &main->MenuImages() : nullptr, aboutToShow);
  FLayout->setMenuBar(FMenuBar);
  const QList<QAction*> menus = FMenuBar->actions();
  // Finds the Window menu by its group. This relies on the bar having its menus in the same order
  // as FMenu.Items.
  for (std::size_t i = 0; i < FMenu.Items.size() && i < static_cast<std::size_t>(menus.size()); ++i)
    if (FMenu.Items[i]->GroupIndex == kWindowMenuGroup) FWindowMenu = menus[static_cast<qsizetype>(i)]->menu();
  // The state may have been set before the items existed, so it is applied to them now.
  SetSaveDuplicateEnabled(FSaveDuplicateEnabled);
}

void TDocumentForm::BuildFileMenu(TMenuItem& fileMenu) {
  std::size_t position = 0;
  // The position just moves forward, so the calls below must come in ascending group order. If the
  // menu holds items of groups 1 and 3, a new item of group 1 goes before the first, and a
  // following one of group 3 passes the old group 1 item and goes before the old group 3 item.
  // Items of one group keep the order of their calls.
  const auto insert = [&](int group, std::unique_ptr<TMenuItem> item) -> TMenuItem& {
    while (position < fileMenu.Items.size() && fileMenu.Items[position]->GroupIndex < group) ++position;
    item->GroupIndex = group;
    auto at = fileMenu.Items.insert(fileMenu.Items.begin() + static_cast<std::ptrdiff_t>(position), std::move(item));
    ++position;
    return **at;
  };
  const auto separator = [&](int group) {
    auto item = std::make_unique<TMenuItem>();
    item->Caption = "-";
    insert(group, std::move(item));
  };
  const auto action = [&](int group, QAction& shared) {
    auto item = std::make_unique<TMenuItem>();
    item->Action = &shared;
    insert(group, std::move(item));
  };

  auto newMenu = std::make_unique<TMenuItem>();
  newMenu->Caption = "&New";
  newMenu->Hint = "Creates a new document.";
  newMenu->ImageIndex = kImageNew;
  newMenu->AddAction(
      NewAction(*this, "&Fractal", "Creates a new fractal.", QKeySequence("Ctrl+N"), -1,
                FractalWindowOpener() != nullptr ? std::function<void()>([this] { FileNewFractalClick(); })
                                                 : std::function<void()>()));
  newMenu->AddSeparator();
  const struct {
    const char* Caption;
    const char* Hint;
    TFileTypeId Kind;
  } kinds[] = {
      {"&Transformation File", "Creates a new transformation file.", TFileTypeId::fiTransform},
      {"Fractal F&ormula File", "Creates a new fractal formula file.", TFileTypeId::fiFormula},
      {"&Coloring Algorithm File", "Creates a new coloring algorithm file.", TFileTypeId::fiColoring},
      {"Plug-In &Library", "Creates a new plug-in library file.", TFileTypeId::fiClass},
  };
  for (const auto& kind : kinds) {
    // Stays empty when there is no editor at this moment, which disables the item. The click looks
    // the editor up again, so it does nothing if the editor has gone since.
    std::function<void()> click;
    if (Registered<IEditorWindows>() != nullptr)
      click = [kind = kind.Kind] {
        if (IEditorWindows* editor = Registered<IEditorWindows>()) editor->NewEditorWindow(kind);
      };
    newMenu->AddAction(NewAction(*this, kind.Caption, kind.Hint, {}, -1, click));
  }
  insert(kFileMenuGroupNew, std::move(newMenu));
  // Kept in a member so that SetSaveDuplicateEnabled can reach it.
  FDuplicateItem = &NewAction(*this, "&Duplicate", "Duplicates the active document in a new window.",
                              QKeySequence("Ctrl+D"), -1, [this] { Duplicate(); });
  action(kFileMenuGroupNew, *FDuplicateItem);
  action(
      kFileMenuGroupNew,
      NewAction(*this, "&Open...", "Opens an existing document.", QKeySequence("Ctrl+O"), kImageOpen,
                Registered<IBrowseDialogs>() != nullptr ? std::function<void()>([this] { FileOpenClick(); })
                                                        : std::function<void()>()));
  // Filled by the file history, and again at each of its changes; disabled while there is none.
  QAction& recent = NewAction(*this, "Open &Recent", "Opens recent documents.", {}, -1, {});
  if (IFileHistory* history = Registered<IFileHistory>()) {
    auto* recentMenu = new QMenu(this);
    recent.setMenu(recentMenu);
    // NewAction disabled the item because it has no click function; with a submenu it has to be
    // enabled again.
    recent.setEnabled(true);
    const auto update = [recentMenu] {
      if (IFileHistory* current = Registered<IFileHistory>()) current->UpdateMenu(*recentMenu);
    };
    update();
    history->SubscribeChanges(*recentMenu, update);
  }
  action(kFileMenuGroupNew, recent);
  action(kFileMenuGroupClose,
         NewAction(*this, "&Close", "Closes the active document.", QKeySequence("Ctrl+F4"), -1, [this] { close(); }));
  separator(kFileMenuGroupSave);
  action(
      kFileMenuGroupSave,
      NewAction(*this, "&Browse...", "Opens a browser window to open and organize your documents.",
                QKeySequence("Ctrl+B"), kImageBrowse,
                Registered<IEditorWindows>() != nullptr ? std::function<void()>([this] { FileBrowseClick(); })
                                                        : std::function<void()>()));
  FSaveItems.clear();
  // FCanSaveDocument must have its value before FormCreated runs, as the items are made just once,
  // here.
  if (FCanSaveDocument) {
    separator(kFileMenuGroupSave);
    // The options are combined as bits: Save passes 0, Save As the prompt, and Save a Copy both.
    const int prompt = static_cast<int>(TSaveToFileOption::sfPromptForName);
    const int copy = static_cast<int>(TSaveToFileOption::sfSaveAsCopy);
    FSaveItems.push_back(&NewAction(*this, "&Save", "Saves the active document.", QKeySequence("Ctrl+S"), kImageSave,
                                    [this] { SaveDocument(0); }));
    FSaveItems.push_back(&NewAction(*this, "Save &As...", "Saves the active document with a new name.",
                                    QKeySequence("Shift+Ctrl+S"), -1, [this, prompt] { SaveDocument(prompt); }));
    FSaveItems.push_back(&NewAction(*this, "Save a Cop&y...", "Saves a copy of the active document.", {}, -1,
                                    [this, prompt, copy] { SaveDocument(prompt | copy); }));
    for (QAction* item : FSaveItems) action(kFileMenuGroupSave, *item);
    // Not put into FSaveItems: it concerns the other windows too, so it stays enabled when this
    // document cannot be saved.
    action(kFileMenuGroupSave,
           NewAction(*this, "Sa&ve All", "Saves all open documents.", {}, -1, [this] { SaveAll(); }));
  }
  separator(kFileMenuGroupExit);
  action(kFileMenuGroupExit,
         NewAction(*this, "&Update Public Formulas...",
                   "Copies new and updated formulas from the public formula collection on the Internet to your "
                   "computer.",
                   {}, -1, UpdatePublicFormulasCommand()));
  separator(kFileMenuGroupExit);
  // Goes through the main form to end the whole program, unlike Close, which ends this window.
  action(kFileMenuGroupExit, NewAction(*this, "E&xit", "Closes Zentrovarium.", QKeySequence("Alt+F4"), -1, [] {
           if (TMainForm* main = TMainForm::Instance()) main->Exit();
         }));
}

// The value is remembered as well as applied, so it may be set before the menus are built;
// BuildMenus applies it then.
void TDocumentForm::SetSaveDuplicateEnabled(bool value) {
  FSaveDuplicateEnabled = value;
  if (FDuplicateItem != nullptr) FDuplicateItem->setEnabled(value);
  for (QAction* item : FSaveItems) item->setEnabled(value);
}

void TDocumentForm::SaveAll() {
  // Every document window, top-level or not; what each answers does not stop the others.
  for (QWidget* window : QApplication::topLevelWidgets())
    if (auto* document = dynamic_cast<TDocumentForm*>(window)) document->SaveDocument(0);
}

void TDocumentForm::FileBrowseClick() {
  if (IEditorWindows* editor = Registered<IEditorWindows>()) editor->ShowBrowser();
}

void TDocumentForm::FileNewFractalClick() {
  if (IFractalWindowOpener* fractals = FractalWindowOpener()) fractals->NewFractal();
}

void TDocumentForm::FileOpenClick() {
  if (IBrowseDialogs* dialogs = Registered<IBrowseDialogs>()) dialogs->OpenFiles();
}

// Rebuilds all panels for the present owner of the status bar. Callers set FStatusBarOwner first
// and then call this.
void TDocumentForm::InitStatusBar() {
  // The panels' own first texts may find the document's state changed meanwhile (a calculation that ended on
  // another thread) and ask for the panels anew: that comes once these stand, not in the middle of them.
  if (FBuildingStatusBar) {
    FStatusBarStale = true;
    return;
  }
  TAdvStatusBar& bar = *FStatusBar;
  bar.setUpdatesEnabled(false);
  // A nested call sets FStatusBarStale and returns, and the loop then makes one more pass with the
  // new state. However many nested calls one pass receives, they lead to a single further pass.
  do {
    FStatusBarStale = false;
    FBuildingStatusBar = true;
    while (bar.PanelCount() > 0) bar.DeletePanel(bar.PanelCount() - 1);
    bar.SetProgressPanel(-1);
    switch (FStatusBarOwner) {
      case TStatusBarOwner::sboDocument:
        CreateStatusPanels();
        break;
      case TStatusBarOwner::sboApplicationHint:
        bar.AddPanel({" " + QString::fromStdString(FHint), ScaleDpi(*this, HintPanelWidth)});
        break;
      case TStatusBarOwner::sboProgress:
        // Panel 0 takes the message and panel 1 the progress bar; ProgressChanged writes to panel
        // 0 by that number.
        bar.AddPanel({{}, ScaleDpi(*this, ProgressPanelWidth)});
        bar.AddPanel({{}, ScaleDpi(*this, ProgressPanelWidth)});
        bar.SetProgressPanel(1);
        break;
    }
    // The last panel takes the rest of the width.
    bar.AddPanel({{}, 0});
    FBuildingStatusBar = false;
  } while (FStatusBarStale);
  bar.setUpdatesEnabled(true);
}

void TDocumentForm::ApplicationHint(const std::string& hint) {
  // Progress has precedence: a hint from the mouse passing over a menu does not replace a running
  // display.
  if (FStatusBarOwner == TStatusBarOwner::sboProgress) return;
  FHint = hint;
  // An empty hint means the pointer has left the item, so the document's own panels come back.
  FStatusBarOwner = hint.empty() ? TStatusBarOwner::sboDocument : TStatusBarOwner::sboApplicationHint;
  InitStatusBar();
}

// Start takes the status bar over, report updates it and end gives it back to the document. A hint
// shown before the start does not return.
void TDocumentForm::ProgressChanged(TProgressState state, int percentDone, const std::string& message) {
  switch (state) {
    case TProgressState::psStart:
      FStatusBarOwner = TStatusBarOwner::sboProgress;
      InitStatusBar();
      FStatusBar->SetPanel(0, {QString::fromStdString(message), FStatusBar->Panel(0).Width});
      break;
    case TProgressState::psReport:
      // Deactivate may have given the bar back to the document in the middle of the work; panel 0
      // then holds the document's text and must not be overwritten.
      if (FStatusBarOwner != TStatusBarOwner::sboProgress) break;
      FStatusBar->SetPanel(0, {QString::fromStdString(message), FStatusBar->Panel(0).Width});
      if (FStatusBar->ProgressBar() != nullptr) FStatusBar->ProgressBar()->setValue(percentDone);
      break;
    case TProgressState::psEnd:
      FStatusBarOwner = TStatusBarOwner::sboDocument;
      InitStatusBar();
      break;
  }
  // Paints at once, because work on the main thread can keep the event loop from painting.
  FStatusBar->repaint();
}

// Shows or hides a bar and changes the window's height by the bar's, so the document area keeps
// its size. Hiding a bar 24 high makes a window of 600 shrink to 576. A maximized window keeps its
// height, and the document area gains or loses the space.
void TDocumentForm::ShowBar(QWidget& bar, bool visible) {
  // Unequal means that the bar is already in the wanted state; without this test the height would
  // change a second time.
  if (bar.isHidden() != visible) return;
  // Aligned bars keep their height while hidden.
  const int change = visible ? bar.height() : -bar.height();
  // The bar's side lays its children out once the window has its new height: the document area never takes the
  // size in between (a picture filling the area would get scroll bars there and keep them).
  QLayout* layout = bar.parentWidget() != nullptr ? bar.parentWidget()->layout() : nullptr;
  if (layout != nullptr) layout->setEnabled(false);
  bar.setVisible(visible);
  if (!isMaximized()) resize(width(), height() + change);
  if (layout != nullptr) {
    layout->setEnabled(true);
    // The layout missed the changes made while it was disabled, so it is marked as outdated and
    // run again at once.
    layout->invalidate();
    layout->activate();
  }
}

void TDocumentForm::LoadToolBar() {
  TAdvToolBar* bar = GetToolBar();
  if (bar == nullptr || FToolBarSetting.empty() || ConfigManager() == nullptr) return;
  const auto reader = ConfigManager()->AutoReader(FToolBarSetting);
  // Loading and saving share Serialize; the reader's or writer's serializer decides the direction.
  bar->Serialize(reader->GetSerializer());
}

// Stores the changed tool bar and lets the other windows with the same setting load it, so that
// windows of one kind look alike.
void TDocumentForm::ToolBarChange() {
  TAdvToolBar* bar = GetToolBar();
  if (bar == nullptr || FToolBarSetting.empty() || ConfigManager() == nullptr) return;
  {
    // The block ends the writer's life before the other windows read the setting.
    const auto writer = ConfigManager()->AutoWriter(FToolBarSetting);
    bar->Serialize(writer->GetSerializer());
  }
  for (QWidget* window : QApplication::topLevelWidgets()) {
    auto* other = dynamic_cast<TDocumentForm*>(window);
    if (other != nullptr && other != this && other->FToolBarSetting == FToolBarSetting) other->LoadToolBar();
  }
}

// Brings the window list at the end of this window's menu up to date, reusing the items that are
// there. It runs when the window is activated and when its title changes.
void TDocumentForm::UpdateWindowMenu() {
  if (FWindowMenu == nullptr) return;
  QList<QAction*> items = FWindowMenu->actions();
  const auto& documents = Documents();
  // With three documents the list takes positions 2 to 4, so items from position 5 on are surplus.
  for (qsizetype i = kWindowMenuFixedItems + static_cast<qsizetype>(documents.size()); i < items.size(); ++i) {
    FWindowMenu->removeAction(items[i]);
    // removeAction() takes the item out of the menu without destroying it.
    delete items[i];
  }
  items = FWindowMenu->actions();
  for (std::size_t i = 0; i < documents.size(); ++i) {
    const auto index = kWindowMenuFixedItems + static_cast<qsizetype>(i);
    QAction* item;
    if (index < items.size()) {
      item = items[index];
    } else {
      item = FWindowMenu->addAction(QString());
      item->setCheckable(true);
      QObject::connect(item, &QAction::triggered, item, [item] {
        // The number is read at the click, because an item may stand for another window by then.
        // The list may also have become shorter, hence the range test.
        const auto tag = item->data().toInt();
        const auto& list = DocumentList();
        if (tag >= 0 && static_cast<std::size_t>(tag) < list.size()) {
          list[static_cast<std::size_t>(tag)]->activateWindow();
          list[static_cast<std::size_t>(tag)]->raise();
        }
      });
    }
    const int number = static_cast<int>(i) + 1;
    // Gives "&1 Title" up to 9 and "10 Title" after that. The title is inserted last, so a "%1"
    // within it is not taken for a place to fill.
    item->setText(QString("%1%2 %3")
                      .arg(number <= kAcceleratedWindowNumbers ? "&" : "")
                      .arg(number)
                      .arg(documents[i]->windowTitle()));
    item->setChecked(documents[i] == StatusDocument());
    item->setData(static_cast<int>(i));
  }
}

// Makes this window the receiver of hints and progress, in place of the one that was.
void TDocumentForm::Activate() {
  if (!FTopLevel) return;
  // The window losing the activation may hear of it only after this one was told.
  if (StatusDocumentRef() != nullptr && StatusDocumentRef() != this) StatusDocumentRef()->Deactivate();
  ProgressHandler() = [this](TProgressState state, int percentDone, const std::string& message) {
    ProgressChanged(state, percentDone, message);
  };
  // Must come before UpdateWindowMenu, which sets the check mark by the status document.
  StatusDocumentRef() = this;
  UpdateWindowMenu();
  ActivateOpenTaskDialog();
  if (TMainForm* main = TMainForm::Instance()) main->UpdateActions();
}

void TDocumentForm::Deactivate() {
  // Activate of another window may have called this already. The late event then ends here and
  // does not clear the new window's progress handler.
  if (StatusDocumentRef() != this) return;
  ProgressHandler() = nullptr;
  StatusDocumentRef() = nullptr;
  // A hint or progress display would otherwise stay, since its end is no longer reported to this
  // window.
  if (FStatusBarOwner != TStatusBarOwner::sboDocument) {
    FStatusBarOwner = TStatusBarOwner::sboDocument;
    InitStatusBar();
  }
}

bool TDocumentForm::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::Show:
      if (FTopLevel) RaiseToolWindowsOver(*this);
      break;
    case QEvent::WindowActivate:
      Activate();
      if (FTopLevel) RaiseToolWindowsOver(*this);
      break;
    case QEvent::WindowDeactivate:
      Deactivate();
      break;
    case QEvent::WindowTitleChange:
      UpdateWindowMenu();
      break;
    case QEvent::StatusTip:
      if (StatusDocumentRef() == this)
        ApplicationHint(LongHint(static_cast<QStatusTipEvent*>(event)->tip().toStdString()));
      // The tip counts as handled even when this is not the status document, so it is not passed
      // on to a parent.
      return true;
    default:
      break;
  }
  return QWidget::event(event);
}

void TDocumentForm::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange || !FTopLevel) return;
  // The floating tool windows show while some document window is not minimized.
  TMainForm* main = TMainForm::Instance();
  if (main == nullptr) return;
  const auto& documents = Documents();
  // With two windows, minimizing one leaves the tool windows showing; minimizing the second as
  // well hides them.
  const bool anyShown =
      std::any_of(documents.begin(), documents.end(), [](const TDocumentForm* d) { return !d->isMinimized(); });
  main->ToolManager().ShowToolWindows(anyShown);
}

void TDocumentForm::closeEvent(QCloseEvent* event) {
  // CloseQuery can refuse, and the ignored event then keeps the window open. This holds for the
  // Close item as well, which calls close().
  if (!CloseQuery()) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

void TDocumentForm::dragEnterEvent(QDragEnterEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  // One local file among the dragged items is enough to accept the drag; dropEvent leaves out the
  // others.
  if (std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); }))
    event->acceptProposedAction();
}

void TDocumentForm::dropEvent(QDropEvent* event) {
  event->acceptProposedAction();
  // Only files of this computer open; web addresses and the like are passed over.
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) OpenFileByType(url.toLocalFile().toStdString());
}

// This is the live list, not a copy: creating or destroying a document window changes it, so do
// not close windows while iterating over it.
const std::vector<TDocumentForm*>& DocumentList() { return Documents(); }

TDocumentForm* StatusDocument() { return StatusDocumentRef(); }

// Goes by the order of the windows and not by activation, so it can find a document while
// StatusDocument() is null. Windows that are hidden or not top-level are passed over.
TDocumentForm* ActiveDocumentForm() {
  for (QWidget* form : FormsFrontToBack()) {
    auto* document = dynamic_cast<TDocumentForm*>(form);
    if (document != nullptr && document->IsTopLevelDocument() && !document->isHidden()) return document;
  }
  return nullptr;
}

// One handler for the whole program. Activate points it at the active document window, and it is
// empty again after Deactivate or that window's destruction.
TProgressHandler& ProgressHandler() {
  static TProgressHandler handler;
  return handler;
}

}  // namespace zt
