#pragma once
// Shell, DPI and display services. The foundation does the arithmetic (DPI scaling, task bar progress steps);
// whatever shows something or asks the desktop (folder dialog, shortcuts, file type icons, the task bar, the
// screen's DPI and the reference font) goes through IDesktopServices, which the user interface implements.
// Until it installs its implementation, a headless one answers: 96 DPI, no dialogs, no task bar, launchers
// written as files.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/images/BackingBitmap.h"

namespace zt {

// The user interface's identifier of a window (0: none).
using TWindowHandle = std::uintptr_t;

class EDesktopError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::int32_t kDefaultPixelsPerInch = 96;
// The height of the digit zero in the reference font at 96 DPI; DPI scaling without a control uses the ratio.
inline constexpr std::int32_t kDefaultReferenceHeight = 13;
inline constexpr std::int32_t kTaskbarProgressMaximum = 65536;

class IDesktopServices {
 public:
  virtual ~IDesktopServices() = default;

  virtual std::int32_t ScreenPixelsPerInch() = 0;
  // The pixel height of the digit zero in the reference font (11 pixels at 96 DPI, scaled to the screen).
  virtual std::int32_t ReferenceHeight() = 0;

  // The folder dialog, owned by Owner, opening at InitialFolder (given without its trailing delimiter). Returns
  // the chosen folder, or InitialFolder unchanged when the user cancels or picks something that is no folder.
  virtual std::string BrowseForFolder(TWindowHandle owner, const std::string& title,
                                      const std::string& initialFolder) = 0;
  // Writes a launcher file that starts Target with Arguments (when not empty) in Target's folder, with icon
  // number IconIndex of Target or, for 0, the icon of Target's file type. Raises EDesktopError when it cannot.
  virtual void CreateShortcut(const std::string& shortcutFileName, const std::string& target,
                              const std::string& arguments, std::int32_t iconIndex) = 0;
  // The icon registered for FileName's type: IconFile starts as FileName and IconIndex as 0.
  virtual void GetFileTypeIcon(const std::string& fileName, std::string& iconFile, std::int32_t& iconIndex) = 0;
  // Shows Value of kTaskbarProgressMaximum on Window's task bar entry; a negative Value removes it.
  virtual void ShowTaskbarProgress(TWindowHandle window, std::int32_t value) = 0;
  // The full bounds of every monitor, in the screen's order.
  virtual std::vector<TRect> MonitorBounds() = 0;
  // The names of the installed font families.
  virtual std::vector<std::string> FontFamilies() = 0;
};

// No desktop: the reference DPI, folder dialogs that are cancelled at once, no file type icons, no task bar, no
// monitors or fonts known; launchers are written as files, which needs no display. A desktop that brings only
// some of the services derives from it.
class THeadlessDesktop : public IDesktopServices {
 public:
  std::int32_t ScreenPixelsPerInch() override { return kDefaultPixelsPerInch; }
  std::int32_t ReferenceHeight() override { return kDefaultReferenceHeight; }
  std::string BrowseForFolder(TWindowHandle, const std::string&, const std::string& initialFolder) override {
    return initialFolder;
  }
  void CreateShortcut(const std::string& shortcutFileName, const std::string& target, const std::string& arguments,
                      std::int32_t iconIndex) override;
  void GetFileTypeIcon(const std::string&, std::string&, std::int32_t&) override {}
  void ShowTaskbarProgress(TWindowHandle, std::int32_t) override {}
  std::vector<TRect> MonitorBounds() override { return {}; }
  std::vector<std::string> FontFamilies() override { return {}; }
};

// The installed services (the headless ones until SetDesktopServices).
IDesktopServices& DesktopServices();
// Installs Services (not owned; must outlive their use) or, with nullptr, returns to the headless ones.
void SetDesktopServices(IDesktopServices* services);

// A control that knows the DPI of the monitor it is on; the user interface's windows implement it.
class IDpiControl {
 public:
  virtual std::int32_t CurrentPixelsPerInch() const = 0;

 protected:
  ~IDpiControl() = default;
};

std::int32_t GetScreenPixelsPerInch();
// Value × the control's DPI ÷ 96, or without a control Value × the reference height ÷ 13, rounded to nearest.
std::int32_t ScaleDpi(const IDpiControl* control, std::int32_t value);
// The inverse of ScaleDpi.
std::int32_t UnscaleDpi(const IDpiControl* control, std::int32_t value);

// ScaleDpi and UnscaleDpi on all four coordinates.
TRect ScaleRect(const IDpiControl* control, const TRect& rect);
TRect UnscaleRect(const IDpiControl* control, const TRect& rect);

// Image pixels and display units are the same here: the rectangle comes back unchanged.
inline TRect DisplayRectToPixels(const IDpiControl*, const TRect& rect) { return rect; }

// Moves Rect onto the monitor it needs the shortest move for (the first of equals), then clips it to that
// monitor. Unchanged when there are no monitors.
void FitRectToMonitors(TRect& rect, const std::vector<TRect>& monitors);
// The same on the desktop's monitors.
void FitRectToMonitors(TRect& rect);

// Progress from 0 to 1 (clamped) shown on Window's task bar entry; a negative Progress removes the display.
void SetTaskbarProgress(TWindowHandle window, double progress);

}  // namespace zt
