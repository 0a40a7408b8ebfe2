#pragma once
// TServerForm: the calculation server's window, the only one of the server run. It starts the server (TServerHost:
// log file, connections, listener), lists the connections with their state, time and speed, shows the log
// (the last 1024 lines; "&Clear Log" empties only the window's copy), and hides to an icon in the desktop's tray.
//
// Its own settings share the placement's key ("Forms\ServerForm"): "ListColumn%d" the list's column widths,
// "LogHeight" the log's height, "Taskbar" whether it was hidden in the tray. Started with "Taskbar" set it shows
// only its tray icon, or starts minimized when the desktop has no tray.
//
// The server's threads reach the window only through queued calls (one pending refresh of the list at a time; log
// lines by value); once the window is going they are dropped.
//
// Main thread only, but for the server's callbacks described above.

#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "foundation/settings/SettingSerializer.h"
#include "foundation/TextConversion.h"
#include "shell/MainForm.h"

class QAction;
class QMenu;
class QMenuBar;
class QTimer;

namespace zt {

class TAdvImageList;
class TAdvListView;
class TAdvMemo;
class TAdvSplitter;
class TAdvStatusBar;
class TAdvToolBar;
class TServerHost;
class TSystemTray;

enum class TServerStatusBarMode { sbNormal, sbHint };

// "%d:%.2d": whole hours and minutes from Start to Now ("0:00" for a start after now).
std::string ServerConnectionTimeText(TDateTime start, TDateTime now);
// "%.2f".
std::string ServerSpeedText(double pixelsPerSec);
// The status bar's second panel: " host (address)", " host (address, this computer only)" while the server
// serves its own computer only.
std::string ServerHostText(const std::string& host, const std::string& address, bool loopbackOnly);

class TServerForm : public TCustomMainForm, public ISerialize {
 public:
  static constexpr int kMaxLogLines = 1024;
  static constexpr int kTimerInterval = 2500;

  // Loads the placement and settings, opens the log file and starts the server on the "Server" settings' port;
  // a port that cannot be opened is said in the log and the status bar, and the window stays usable.
  TServerForm();
  // Stops the server (every client disconnected), then saves the placement and settings.
  ~TServerForm() override;

  // Shows the window as the settings left it: normal, or hidden in the tray ("Taskbar").
  void ShowAtStart();
  // A second start of the server: the window is shown, raised and activated.
  void BringToFront();

  void RefreshList();
  void UpdateStatusBar();
  void BuildStatusPanels();
  // Appends Line to the log memo, keeping the last kMaxLogLines.
  void AppendLogLine(const QString& line);
  TServerStatusBarMode StatusBarMode() const { return FStatusBarMode; }
  void SetStatusBarMode(TServerStatusBarMode value);
  // A menu or button hint (empty: none) as the status bar shows it.
  void ShowHint(const QString& hint);

  // The options dialog, modal; after OK the server listens as the new settings ask.
  void OptionsItemClick();
  void HideItemClick();
  void PopupShowItemClick();
  void ClearLogItemClick();
  bool Taskbar() const { return FTaskbar; }

  TServerHost& Host() const { return *FHost; }
  TAdvListView& List() const { return *FList; }
  TAdvMemo& LogMemo() const { return *FLogMemo; }
  TAdvStatusBar& StatusBar() const { return *FStatusBar; }
  TAdvToolBar& ToolBar() const { return *FToolBar; }
  QTimer& Timer() const { return *FTimer; }
  TSystemTray& SystemTray() const { return *FSystemTray; }
  QAction& OptionsItem() const { return *FOptionsItem; }
  QAction& ClearLogItem() const { return *FClearLogItem; }
  QAction& HideItem() const { return *FHideItem; }
  QAction& ExitItem() const { return *FExitItem; }
  QAction& HelpItem() const { return *FHelpItem; }

  // Called when the window was closed (Exit, the window's close button, a stop signal).
  std::function<void()> OnClosed;

  // ISerialize (the form's own settings; the placement adapter calls it)
  void Serialize(TStructuredSerializer& serializer) override;
  std::int32_t AddRef() override { return -1; }
  std::int32_t Release() override { return -1; }

 protected:
  bool event(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  struct TMailbox;

  void BuildMenus();
  void BuildControls();
  QAction* NewItem(QMenu& menu, const QString& caption, const QString& hint, const QKeySequence& shortCut,
                   std::function<void()> onClick);

  std::shared_ptr<TMailbox> FMailbox;
  std::unique_ptr<TServerHost> FHost;
  std::unique_ptr<TAdvImageList> FImages;  // the tool bar's
  QMenuBar* FMenuBar = nullptr;  // children of the form from here on
  TAdvToolBar* FToolBar = nullptr;
  TAdvListView* FList = nullptr;
  TAdvSplitter* FSplitter = nullptr;
  TAdvMemo* FLogMemo = nullptr;
  TAdvStatusBar* FStatusBar = nullptr;
  QTimer* FTimer = nullptr;
  TSystemTray* FSystemTray = nullptr;
  QMenu* FPopupMenu = nullptr;
  QAction* FOptionsItem = nullptr;
  QAction* FClearLogItem = nullptr;
  QAction* FHideItem = nullptr;
  QAction* FExitItem = nullptr;
  QAction* FHelpItem = nullptr;
  TServerStatusBarMode FStatusBarMode = TServerStatusBarMode::sbNormal;
  bool FTaskbar = false;
  std::string FHostName;
  std::string FAddress;
};

}  // namespace zt
