#include "netui/ServerForm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStatusTipEvent>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "controls/widgets/AdvEdit.h"
#include "controls/widgets/AdvImageList.h"
#include "controls/widgets/AdvSpeedButton.h"
#include "controls/widgets/AdvSplitter.h"
#include "controls/widgets/AdvStatusBar.h"
#include "controls/widgets/AdvToolBar.h"
#include "controls/widgets/AlignLayout.h"
#include "controls/settings/FormPlacement.h"
#include "controls/widgets/ListControls.h"
#include "controls/settings/QtFonts.h"
#include "controls/widgets/SmallControls.h"
#include "controls/UIUtilities.h"
#include "foundation/settings/ConfigManager.h"
#include "foundation/settings/ServerConfiguration.h"
#include "netui/ServerOptionsForm.h"
#include "netui/ServerResources.h"
#include "netui/SystemTray.h"
#include "network/ServerHost.h"
#include "shell/help/HelpTopics.h"
#include "shell/ShellHooks.h"

namespace zt {
namespace {

constexpr int kColumnWidth = 100;
constexpr int kNormalPanelWidth = 200;
constexpr int kHintPanelWidth = 500;
constexpr int kDefaultLogHeight = 120;
constexpr int kColumnCount = 4;
constexpr int kMenuPreferencesImage = 30;
constexpr int kMenuHelpImage = 34;

void SetCellText(TAdvListView& list, int row, int column, const QString& text) {
  auto& model = static_cast<QStandardItemModel&>(*list.model());
  QStandardItem* item = model.item(row, column);
  if (item == nullptr) {
    model.setItem(row, column, new QStandardItem(text));
  } else if (item->text() != text) {
    item->setText(text);
  }
}

}  // namespace

std::string ServerConnectionTimeText(TDateTime start, TDateTime now) {
  // A hair above the whole second, so that a time stored as days does not lose the last minute to rounding.
  const double seconds = std::max(0.0, (now - start) * 86400.0 + 0.001);
  const auto minutes = static_cast<long long>(std::floor(seconds / 60.0));
  char text[48];
  std::snprintf(text, sizeof text, "%lld:%.2lld", minutes / 60, minutes % 60);
  return text;
}

std::string ServerSpeedText(double pixelsPerSec) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", pixelsPerSec);
  return text;
}

std::string ServerHostText(const std::string& host, const std::string& address, bool loopbackOnly) {
  return " " + host + " (" + address + (loopbackOnly ? ", this computer only)" : ")");
}

// What the server's threads post through: cleared before the window goes, after which their calls are dropped.
struct TServerForm::TMailbox {
  std::mutex Section;
  TServerForm* Form = nullptr;
  bool RefreshPending = false;
};

TServerForm::TServerForm() : FMailbox(std::make_shared<TMailbox>()) {
  setObjectName("ServerForm");
  setWindowTitle("Zentrovarium Server");
  ApplyUIFont(*this);
  BuildControls();
  BuildMenus();
  resize(ScaleDpi(*this, 480), ScaleDpi(*this, 360));

  // The placement and the form's own settings: the column widths, the log's height and "Taskbar".
  LoadForm(*this);
  RealignChildren(*FList->parentWidget());
  FLogMemo->clear();
  BuildStatusPanels();
  FHostName = LocalHostName();
  FAddress = LocalIPAddress();

  TServerConfiguration& configuration = ConfigManager()->Server();
  FHost = std::make_unique<TServerHost>(configuration);
  FMailbox->Form = this;
  FHost->OnChange = [mailbox = FMailbox] {
    const std::lock_guard lock(mailbox->Section);
    if (mailbox->Form == nullptr || mailbox->RefreshPending) return;
    mailbox->RefreshPending = true;
    QMetaObject::invokeMethod(
        mailbox->Form,
        [mailbox] {
          TServerForm* form;
          {
            const std::lock_guard again(mailbox->Section);
            mailbox->RefreshPending = false;
            form = mailbox->Form;
          }
          if (form != nullptr) form->RefreshList();
        },
        Qt::QueuedConnection);
  };
  FHost->OnLog = [mailbox = FMailbox](const std::string& line) {
    const std::lock_guard lock(mailbox->Section);
    if (mailbox->Form == nullptr) return;
    QMetaObject::invokeMethod(
        mailbox->Form, [form = mailbox->Form, text = QString::fromStdString(line)] { form->AppendLogLine(text); },
        Qt::QueuedConnection);
  };
  FHost->Start();
  RefreshList();
}

TServerForm::~TServerForm() {
  {
    const std::lock_guard lock(FMailbox->Section);
    FMailbox->Form = nullptr;
  }
  FHost->Stop();
  FSystemTray->SetVisible(false);
  SaveForm(*this);
}

void TServerForm::BuildControls() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  FMenuBar = new QMenuBar(this);
  outer->setMenuBar(FMenuBar);

  FToolBar = new TAdvToolBar(this);
  // The group's label only names it in the bar's menu: hiding the label itself would hide the whole group.
  FToolBar->HideCaption(*new QLabel("Server", FToolBar));
  FImages = std::make_unique<TAdvImageList>(TAdvImageList::CreateRes(16, 16, "MainForm_MenuImages", Qt::transparent));
  auto addButton = [this](const char* name, const QString& hint, const QString& longHint, int image,
                                  std::function<void()> onClick) {
    auto* button = new TAdvSpeedButton(FToolBar);
    button->setObjectName(name);
    button->SetImages(FImages.get());
    button->SetImageIndex(image);
    button->setToolTip(hint);
    button->setStatusTip(longHint);
    button->OnClick = std::move(onClick);
    return button;
  };
  addButton("OptionsButton", "Options", "Sets security and connection options.", kMenuPreferencesImage,
            [this] { OptionsItemClick(); });
  addButton("HelpButton", "Help (F1)", "Shows context-sensitive help.", kMenuHelpImage,
            [] { ShowHelpPage(kHelpNetworkServersTopic); });
  FToolBar->SetStyle(TAdvToolBarStyle::tbsSmallIcons);
  FToolBar->Loaded();
  outer->addWidget(FToolBar);

  auto* client = new QWidget(this);
  outer->addWidget(client, 1);
  auto* layout = new TAlignLayout(client);
  FStatusBar = new TAdvStatusBar(client);
  FStatusBar->resize(FStatusBar->width(), FStatusBar->sizeHint().height());
  layout->AddWidget(FStatusBar, TAlign::alBottom);
  FLogMemo = new TAdvMemo(client);
  FLogMemo->setObjectName("LogMemo");
  FLogMemo->setReadOnly(true);
  FLogMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  FLogMemo->resize(FLogMemo->width(), ScaleDpi(*this, kDefaultLogHeight));
  layout->AddWidget(FLogMemo, TAlign::alBottom);
  FSplitter = new TAdvSplitter(client);
  FSplitter->resize(FSplitter->width(), ScaleDpi(*this, 4));
  layout->AddWidget(FSplitter, TAlign::alBottom);
  FList = new TAdvListView(client);
  FList->setObjectName("List");
  FList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  for (const char* column : {"Address", "Status", "Time", "Pixels/sec"})
    FList->AddColumn(column, ScaleDpi(*this, kColumnWidth));
  layout->AddWidget(FList, TAlign::alClient);

  FTimer = new QTimer(this);
  FTimer->setInterval(kTimerInterval);
  connect(FTimer, &QTimer::timeout, this, [this] { RefreshList(); });

  FSystemTray = new TSystemTray(this, this);
  FSystemTray->SetText("Zentrovarium Server");
  FSystemTray->SetIcon(ServerIcon());
  FSystemTray->OnClick = [this] { PopupShowItemClick(); };
}

QAction* TServerForm::NewItem(QMenu& menu, const QString& caption, const QString& hint, const QKeySequence& shortCut,
                              std::function<void()> onClick) {
  auto* action = new QAction(caption, this);
  action->setStatusTip(hint);
  action->setShortcut(shortCut);
  action->setShortcutContext(Qt::WindowShortcut);
  action->setEnabled(static_cast<bool>(onClick));
  if (onClick) connect(action, &QAction::triggered, this, [onClick = std::move(onClick)] { onClick(); });
  menu.addAction(action);
  addAction(action);
  return action;
}

void TServerForm::OptionsItemClick() {
  TServerOptionsForm options(this);
  // The settings are stored by then; opening to other computers, or closing to them, needs no restart.
  if (options.exec() == QDialog::Accepted) FHost->UpdateScope();
}

void TServerForm::BuildMenus() {
  QMenu* file = FMenuBar->addMenu("&File");
  file->menuAction()->setStatusTip("Contains commands for working with files.");
  FOptionsItem = NewItem(*file, "&Options...", "Sets security and connection options.", {},
                         [this] { OptionsItemClick(); });
  FClearLogItem = NewItem(*file, "&Clear Log", "Clears the server log.", {}, [this] { ClearLogItemClick(); });
  file->addSeparator();
  FHideItem = NewItem(*file, "&Hide", "Minimizes to an icon in the system tray.", QKeySequence("Ctrl+H"),
                      [this] { HideItemClick(); });
  file->addSeparator();
  FExitItem = NewItem(*file, "E&xit", "Closes Zentrovarium Server.", QKeySequence("Alt+F4"), [this] { close(); });
  QMenu* help = FMenuBar->addMenu("&Help");
  help->menuAction()->setStatusTip("Contains commands for displaying help.");
  FHelpItem = NewItem(*help, "Zentrovarium Server &Help", "Shows context-sensitive help.", QKeySequence(Qt::Key_F1),
                      [] { ShowHelpPage(kHelpNetworkServersTopic); });
  help->addSeparator();
  NewItem(*help, "&About...", "Shows copyright and version information.", {}, [] {
    if (IAboutWindows* about = Registered<IAboutWindows>()) about->ShowAbout();
  });

  FPopupMenu = new QMenu(this);
  QAction* show = FPopupMenu->addAction("&Show", this, [this] { PopupShowItemClick(); });
  FPopupMenu->setDefaultAction(show);
  FPopupMenu->addAction("E&xit", this, [this] { close(); });
  FSystemTray->SetPopupMenu(FPopupMenu);
}

void TServerForm::ShowAtStart() {
  if (FTaskbar)
    HideItemClick();
  else
    show();
}

void TServerForm::BringToFront() { PopupShowItemClick(); }

void TServerForm::RefreshList() {
  TServerManager& manager = FHost->Manager();
  int count = 0;
  {
    const TLockGuard<TServerManager> lock(manager);
    count = manager.Count();
    const TDateTime now = Now();
    for (int i = 0; i < count; ++i) {
      TServerConnection& connection = manager.GetConnection(i);
      if (i >= FList->ItemCount()) FList->AddItem({QString(), QString(), QString(), QString()});
      SetCellText(*FList, i, 0, QString::fromStdString(connection.Caption()));
      SetCellText(*FList, i, 1, QString::fromStdString(ServerConnectionStatusText(connection.Status())));
      SetCellText(*FList, i, 2, QString::fromStdString(ServerConnectionTimeText(connection.StartTime(), now)));
      SetCellText(*FList, i, 3, QString::fromStdString(ServerSpeedText(connection.PixelsPerSec())));
    }
  }
  if (FList->ItemCount() > count) FList->model()->removeRows(count, FList->ItemCount() - count);
  if (count > 0) {
    if (!FTimer->isActive()) FTimer->start();
  } else {
    FTimer->stop();
  }
  UpdateStatusBar();
}

void TServerForm::BuildStatusPanels() {
  while (FStatusBar->PanelCount() > 0) FStatusBar->DeletePanel(FStatusBar->PanelCount() - 1);
  if (FStatusBarMode == TServerStatusBarMode::sbHint) {
    FStatusBar->AddPanel({QString(), ScaleDpi(*this, kHintPanelWidth)});
  } else {
    FStatusBar->AddPanel({QString(), ScaleDpi(*this, kNormalPanelWidth)});
    FStatusBar->AddPanel({QString(), ScaleDpi(*this, kNormalPanelWidth)});
  }
  FStatusBar->AddPanel({QString(), 0});
}

void TServerForm::UpdateStatusBar() {
  if (FStatusBarMode != TServerStatusBarMode::sbNormal || !FHost) return;
  const int count = FHost->Manager().Count();
  FStatusBar->SetPanel(0, {QString(" %1 connection(s)").arg(count), FStatusBar->Panel(0).Width});
  const std::string second = FHost->ListenError().empty()
                                 ? ServerHostText(FHostName, FAddress, FHost->LoopbackOnly())
                                 : " " + FHost->ListenError();
  FStatusBar->SetPanel(1, {QString::fromStdString(second), FStatusBar->Panel(1).Width});
}

void TServerForm::SetStatusBarMode(TServerStatusBarMode value) {
  if (value == FStatusBarMode) return;
  FStatusBarMode = value;
  BuildStatusPanels();
}

void TServerForm::ShowHint(const QString& hint) {
  if (!hint.isEmpty()) {
    SetStatusBarMode(TServerStatusBarMode::sbHint);
    FStatusBar->SetPanel(0, {" " + hint, FStatusBar->Panel(0).Width});
  } else {
    SetStatusBarMode(TServerStatusBarMode::sbNormal);
    UpdateStatusBar();
  }
}

void TServerForm::AppendLogLine(const QString& line) {
  QTextDocument& document = *FLogMemo->document();
  while (document.blockCount() >= kMaxLogLines && !document.isEmpty()) {
    QTextCursor cursor(document.firstBlock());
    cursor.select(QTextCursor::BlockUnderCursor);
    cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
  }
  FLogMemo->appendPlainText(line);
  FLogMemo->moveCursor(QTextCursor::End);
  FLogMemo->ensureCursorVisible();
}

void TServerForm::ClearLogItemClick() { FLogMemo->clear(); }

void TServerForm::HideItemClick() {
  FTaskbar = true;
  FSystemTray->HideForm();
  if (TSystemTray::TrayAvailable()) FSystemTray->SetVisible(true);
}

void TServerForm::PopupShowItemClick() {
  FTaskbar = false;
  FSystemTray->ShowForm();
  FSystemTray->SetVisible(false);
}

void TServerForm::Serialize(TStructuredSerializer& s) {
  for (int i = 0; i < kColumnCount; ++i)
    FList->SetColumnWidth(i, s.SerializeDpiInteger("ListColumn" + std::to_string(i), FList->ColumnWidth(i)));
  const int logHeight = s.SerializeDpiInteger("LogHeight", FLogMemo->height());
  if (logHeight != FLogMemo->height()) FLogMemo->resize(FLogMemo->width(), std::max(logHeight, 0));
  FTaskbar = s.SerializeBool("Taskbar", FTaskbar, false);
}

bool TServerForm::event(QEvent* event) {
  if (event->type() == QEvent::StatusTip) {
    ShowHint(static_cast<QStatusTipEvent*>(event)->tip());
    return true;
  }
  return TCustomMainForm::event(event);
}

void TServerForm::changeEvent(QEvent* event) {
  TCustomMainForm::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange) return;
  if (!isMinimized()) {
    // Brought back from the task bar: the next start shows the window.
    if (isVisible()) FTaskbar = false;
  } else if (TSystemTray::TrayAvailable()) {
    // Minimizing hides to the tray; the state change is finished first.
    QTimer::singleShot(0, this, [this] {
      if (isMinimized()) HideItemClick();
    });
  }
}

void TServerForm::closeEvent(QCloseEvent* event) {
  TCustomMainForm::closeEvent(event);
  if (event->isAccepted() && OnClosed) OnClosed();
}

}  // namespace zt
