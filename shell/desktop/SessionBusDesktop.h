#pragma once
// What the program tells the desktop session over the session bus: the progress of long calculations on the
// program's launcher entry, and that the computer must stay awake while the program needs it.
//
// The launcher entry is the program's, not a window's: TLauncherProgress collects the windows' task bar progress
// and shows the lowest of the windows that report one, hidden when none does. TSessionBusDesktop installs itself
// as the desktop services (passing everything else to the services it replaces), sends the launcher entry's
// "Update" signal, and answers the keep-awake state with the screen saver's "Inhibit" and "UnInhibit" (without
// waiting for the screen saver's answer). Without a session bus, or without a screen saver service, nothing happens.
// It also asks for folders with the toolkit's folder dialog.
//
// Main thread only.

#include <QObject>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "foundation/desktop/DesktopServices.h"

namespace zt {

class TLauncherProgress {
 public:
  // Window shows Value of kTaskbarProgressMaximum; a negative Value ends its report.
  void Show(TWindowHandle window, std::int32_t value);
  // What the entry shows changed: the progress from 0 to 1, and whether it is shown at all.
  std::function<void(double progress, bool visible)> OnUpdate;

 private:
  std::map<TWindowHandle, std::int32_t> FValues;
  std::int32_t FShown = -1;
};

class TSessionBusDesktop : public IDesktopServices {
 public:
  // The launcher entry that stands for the program ("application://<desktop file>").
  static std::string LauncherEntry();

  // Takes over from the installed desktop services and the keep-awake state until destroyed.
  TSessionBusDesktop();
  ~TSessionBusDesktop() override;
  TSessionBusDesktop(const TSessionBusDesktop&) = delete;
  TSessionBusDesktop& operator=(const TSessionBusDesktop&) = delete;

  std::int32_t ScreenPixelsPerInch() override { return FInner.ScreenPixelsPerInch(); }
  std::int32_t ReferenceHeight() override { return FInner.ReferenceHeight(); }
  // A folder dialog over the owner's window; the initial folder when cancelled.
  std::string BrowseForFolder(TWindowHandle owner, const std::string& title,
                              const std::string& initialFolder) override;
  void CreateShortcut(const std::string& shortcutFileName, const std::string& target, const std::string& arguments,
                      std::int32_t iconIndex) override {
    FInner.CreateShortcut(shortcutFileName, target, arguments, iconIndex);
  }
  void GetFileTypeIcon(const std::string& fileName, std::string& iconFile, std::int32_t& iconIndex) override {
    FInner.GetFileTypeIcon(fileName, iconFile, iconIndex);
  }
  void ShowTaskbarProgress(TWindowHandle window, std::int32_t value) override { FLauncher.Show(window, value); }
  std::vector<TRect> MonitorBounds() override { return FInner.MonitorBounds(); }
  std::vector<std::string> FontFamilies() override { return FInner.FontFamilies(); }

 private:
  void SendLauncherUpdate(double progress, bool visible);
  void SetAwake(bool required);
  void Inhibit();
  void UnInhibit();

  IDesktopServices& FInner;
  TLauncherProgress FLauncher;
  // The state last asked for.
  bool FAwake = false;
  // The screen saver's cookie of the open inhibition; 0 when none.
  std::uint32_t FInhibitCookie = 0;
  bool FInhibitPending = false;
  // Parent of the calls still awaiting their answer: they end with this object.
  QObject FCalls;
};

}  // namespace zt
