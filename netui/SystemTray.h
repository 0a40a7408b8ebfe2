#pragma once
// TSystemTray: an icon with a tip in the desktop's notification area (the system tray), over Qt's tray icon. A
// click and a double click on it are reported; its context menu is the popup menu. The desktop reports no presses,
// releases or moves on the icon, so there are no such events. It also hides its form to the tray and shows it
// again.
//
// Without a tray (no notification area on the desktop, or the offscreen platform) the icon shows nowhere: HideForm
// then only minimizes the form, so the window stays reachable from the task bar.
//
// Main thread only.

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace zt {

class TSystemTray : public QObject {
 public:
  // The tip holds at most this many characters.
  static constexpr int kMaxTipLength = 127;

  // Form: the window HideForm and ShowForm act on (may be nullptr).
  explicit TSystemTray(QWidget* form, QObject* parent = nullptr);
  ~TSystemTray() override;

  // Whether the desktop has a notification area now.
  static bool TrayAvailable();

  bool Visible() const { return FVisible; }
  void SetVisible(bool value);
  // The tip: empty shows the application's display name.
  const QString& Text() const { return FText; }
  void SetText(const QString& value);
  const QIcon& Icon() const { return FIcon; }
  void SetIcon(const QIcon& value);
  // Not owned.
  void SetPopupMenu(QMenu* menu);
  // The tip as the tray shows it: Text (or the display name) cut to kMaxTipLength characters.
  QString TipText() const;

  // Hides Form to the tray (only minimizes it when there is no tray).
  void HideForm();
  // Shows Form again, raised and active.
  void ShowForm();

  // Called from the icon's activations.
  std::function<void()> OnClick;
  std::function<void()> OnDblClick;

 private:
  void Activated(int reason);

  QPointer<QWidget> FForm;
  std::unique_ptr<QSystemTrayIcon> FTrayIcon;
  QIcon FIcon;
  QString FText;
  bool FVisible = false;
};

}  // namespace zt
