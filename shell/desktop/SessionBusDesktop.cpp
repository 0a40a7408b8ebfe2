/*
 * Turns window progress and the keep-awake state into session bus messages. Progress flows from
 * the windows through a per-window map to one minimum, and a launcher signal goes out when that
 * minimum changes. The keep-awake state comes in through a platform hook and is matched against a
 * screen saver cookie that arrives asynchronously, so the wanted state and the held inhibition are
 * tracked apart. The constructor and destructor bracket both paths by installing and withdrawing
 * the object.
 */
#include "shell/desktop/SessionBusDesktop.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFileDialog>
#include <QGuiApplication>
#include <QVariantMap>
#include <algorithm>

#include "platform/ExecutionState.h"
#include "shell/desktop/FileAssociations.h"

namespace zt {
namespace {

constexpr const char* kLauncherPath = "/com/zentrovarium/Launcher";
constexpr const char* kLauncherInterface = "com.canonical.Unity.LauncherEntry";
// Serves as both the service name and the interface name in the calls below.
constexpr const char* kScreenSaverService = "org.freedesktop.ScreenSaver";
constexpr const char* kScreenSaverPath = "/org/freedesktop/ScreenSaver";
constexpr const char* kInhibitReason = "Calculating a fractal";
// How long a screen saver may take to answer an inhibition (milliseconds).
constexpr int kInhibitTimeout = 5000;

}  // namespace

void TLauncherProgress::Show(TWindowHandle window, std::int32_t value) {
  if (value < 0)
    FValues.erase(window);
  else
    FValues[window] = value;
  std::int32_t shown = -1;
  // A negative minimum means no value was taken yet: reports of 40 and 25 give 40, then 25; an
  // empty map leaves -1, which hides the progress.
  for (const auto& [handle, reported] : FValues) shown = shown < 0 ? reported : std::min(shown, reported);
  // Progress of a window that is not the lowest ends here, which keeps needless signals off the
  // bus.
  if (shown == FShown) return;
  FShown = shown;
  if (OnUpdate) OnUpdate(shown < 0 ? 0.0 : static_cast<double>(shown) / kTaskbarProgressMaximum, shown >= 0);
}

std::string TSessionBusDesktop::LauncherEntry() {
  std::string file = QGuiApplication::desktopFileName().toStdString();
  // The launcher the program's file associations install.
  if (file.empty()) file = kAssociationsLauncher;
  if (!file.ends_with(".desktop")) file += ".desktop";
  return "application://" + file;
}

TSessionBusDesktop::TSessionBusDesktop() : FInner(DesktopServices()) {
  FLauncher.OnUpdate = [this](double progress, bool visible) { SendLauncherUpdate(progress, visible); };
  SetDesktopServices(this);
  platform::SetSystemRequiredHook([this](bool required) { SetAwake(required); });
  // Picks up a requirement that was already in force before the hook was set.
  if (platform::SystemRequired()) SetAwake(true);
}

TSessionBusDesktop::~TSessionBusDesktop() {
  // The hook captures this object, so it must go before the members do.
  platform::SetSystemRequiredHook(nullptr);
  SetAwake(false);
  SetDesktopServices(&FInner);
}

std::string TSessionBusDesktop::BrowseForFolder(TWindowHandle owner, const std::string& title,
                                                const std::string& initialFolder) {
  QFileDialog dialog(QWidget::find(static_cast<WId>(owner)), QString::fromStdString(title),
                     QString::fromStdString(initialFolder));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return initialFolder;
  return dialog.selectedFiles().front().toStdString();
}

void TSessionBusDesktop::SendLauncherUpdate(double progress, bool visible) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusMessage signal = QDBusMessage::createSignal(kLauncherPath, kLauncherInterface, "Update");
  QVariantMap properties;
  properties.insert("progress", progress);
  properties.insert("progress-visible", visible);
  signal << QString::fromStdString(LauncherEntry()) << properties;
  bus.send(signal);
}

// Keeps at most one inhibition open or requested. While a request is pending only FAwake changes,
// and the answer settles the rest: on, off, on before the answer sends one call and keeps its
// cookie.
void TSessionBusDesktop::SetAwake(bool required) {
  FAwake = required;
  if (required && FInhibitCookie == 0 && !FInhibitPending)
    Inhibit();
  else if (!required && FInhibitCookie != 0)
    UnInhibit();
}

void TSessionBusDesktop::Inhibit() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusMessage call =
      QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath, kScreenSaverService, "Inhibit");
  call << QGuiApplication::applicationDisplayName() << QString(kInhibitReason);
  FInhibitPending = true;
  auto* answer = new QDBusPendingCallWatcher(bus.asyncCall(call, kInhibitTimeout), &FCalls);
  QObject::connect(answer, &QDBusPendingCallWatcher::finished, &FCalls, [this](QDBusPendingCallWatcher* done) {
    done->deleteLater();
    // Cleared before the reply is judged, so after an error or timeout the cookie stays 0 and the
    // next SetAwake(true) asks again.
    FInhibitPending = false;
    const QDBusMessage reply = done->reply();
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return;
    FInhibitCookie = reply.arguments().front().toUInt();
    // The state may have changed while the screen saver answered.
    if (!FAwake && FInhibitCookie != 0) UnInhibit();
  });
}

void TSessionBusDesktop::UnInhibit() {
  QDBusMessage call =
      QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath, kScreenSaverService, "UnInhibit");
  call << FInhibitCookie;
  QDBusConnection::sessionBus().send(call);
  // Forgotten without awaiting a reply, so the next requirement opens a new inhibition.
  FInhibitCookie = 0;
}

}  // namespace zt
