/*
 * Wraps one Qt tray icon that the object owns: the setters pass tip, icon, menu and visibility on
 * to it, and its activations come back through Activated to two optional callbacks. Visibility and
 * text are also kept here, so setting the same value again returns early. HideForm and ShowForm
 * work on a guarded pointer and do nothing once the form is destroyed.
 */
#include "netui/SystemTray.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <QWidget>

namespace zt {

TSystemTray::TSystemTray(QWidget* form, QObject* parent)
    : QObject(parent), FForm(form), FTrayIcon(std::make_unique<QSystemTrayIcon>()) {
  connect(FTrayIcon.get(), &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason reason) { Activated(reason); });
  FTrayIcon->setToolTip(TipText());
}

TSystemTray::~TSystemTray() { FTrayIcon->hide(); }

bool TSystemTray::TrayAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }

void TSystemTray::SetVisible(bool value) {
  if (value == FVisible) return;
  FVisible = value;
  FTrayIcon->setVisible(value);
}

void TSystemTray::SetText(const QString& value) {
  if (value == FText) return;
  FText = value;
  FTrayIcon->setToolTip(TipText());
}

void TSystemTray::SetIcon(const QIcon& value) {
  FIcon = value;
  FTrayIcon->setIcon(value);
}

void TSystemTray::SetPopupMenu(QMenu* menu) { FTrayIcon->setContextMenu(menu); }

QString TSystemTray::TipText() const {
  const QString text = FText.isEmpty() ? QApplication::applicationDisplayName() : FText;
  return text.left(kMaxTipLength);
}

void TSystemTray::HideForm() {
  if (FForm == nullptr) return;
  if (TrayAvailable())
    FForm->hide();
  else
    FForm->showMinimized();
}

void TSystemTray::ShowForm() {
  if (FForm == nullptr) return;
  // Clears only the minimized bit, which HideForm sets when there is no tray; a maximized form
  // thus comes back maximized, where showNormal would lose that.
  FForm->setWindowState(FForm->windowState() & ~Qt::WindowMinimized);
  FForm->show();
  FForm->raise();
  FForm->activateWindow();
}

void TSystemTray::Activated(int reason) {
  switch (static_cast<QSystemTrayIcon::ActivationReason>(reason)) {
    case QSystemTrayIcon::Trigger:
      if (OnClick) OnClick();
      break;
    case QSystemTrayIcon::DoubleClick:
      if (OnDblClick) OnDblClick();
      break;
    default:
      break;
  }
}

}  // namespace zt
