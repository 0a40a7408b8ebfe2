#include "foundation/DesktopServices.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

#include "foundation/DesktopLauncher.h"
#include "platform/MulDiv.h"

namespace zt {
namespace {

// No desktop: the reference DPI, dialogs that are cancelled at once, no task bar.
class THeadlessDesktop : public IDesktopServices {
 public:
  std::int32_t ScreenPixelsPerInch() override { return kDefaultPixelsPerInch; }
  std::int32_t ReferenceHeight() override { return kDefaultReferenceHeight; }
  std::string BrowseForFolder(TWindowHandle, const std::string&, const std::string& initialFolder) override {
    return initialFolder;
  }
  // A launcher needs no display: the file is the same with or without one.
  void CreateShortcut(const std::string& shortcutFileName, const std::string& target, const std::string& arguments,
                      std::int32_t) override {
    WriteDesktopLauncher(shortcutFileName, target, arguments);
  }
  // Leaves both output arguments as the caller set them.
  void GetFileTypeIcon(const std::string&, std::string&, std::int32_t&) override {}
  void ShowTaskbarProgress(TWindowHandle, std::int32_t) override {}
  // With no monitors listed, FitRectToMonitors leaves a rectangle where it is.
  std::vector<TRect> MonitorBounds() override { return {}; }
  std::vector<std::string> FontFamilies() override { return {}; }
};

// Moves opposite edges by the same amount, so the size is kept.
void Offset(TRect& rect, std::int32_t dx, std::int32_t dy) {
  rect.Left += dx;
  rect.Right += dx;
  rect.Top += dy;
  rect.Bottom += dy;
}

THeadlessDesktop gHeadlessDesktop;
std::atomic<IDesktopServices*> gDesktopServices{&gHeadlessDesktop};

}  // namespace

IDesktopServices& DesktopServices() { return *gDesktopServices.load(std::memory_order_acquire); }

// Stores only the pointer, so the object must outlive its use here. The release store pairs with
// the acquire load in DesktopServices, so a thread that sees the pointer also sees the object's
// earlier set-up.
void SetDesktopServices(IDesktopServices* services) {
  gDesktopServices.store(services != nullptr ? services : &gHeadlessDesktop, std::memory_order_release);
}

std::int32_t GetScreenPixelsPerInch() { return DesktopServices().ScreenPixelsPerInch(); }

// With a control its own DPI counts, otherwise the ratio of the desktop's reference height to the
// default one. At twice the default DPI, 10 becomes 20.
std::int32_t ScaleDpi(const IDpiControl* control, std::int32_t value) {
  if (control != nullptr) return platform::MulDiv(value, control->CurrentPixelsPerInch(), kDefaultPixelsPerInch);
  return platform::MulDiv(value, DesktopServices().ReferenceHeight(), kDefaultReferenceHeight);
}

// Swaps the two factors of ScaleDpi to reverse it.
std::int32_t UnscaleDpi(const IDpiControl* control, std::int32_t value) {
  if (control != nullptr) return platform::MulDiv(value, kDefaultPixelsPerInch, control->CurrentPixelsPerInch());
  return platform::MulDiv(value, kDefaultReferenceHeight, DesktopServices().ReferenceHeight());
}

TRect ScaleRect(const IDpiControl* control, const TRect& rect) {
  return {ScaleDpi(control, rect.Left), ScaleDpi(control, rect.Top), ScaleDpi(control, rect.Right),
          ScaleDpi(control, rect.Bottom)};
}

TRect UnscaleRect(const IDpiControl* control, const TRect& rect) {
  return {UnscaleDpi(control, rect.Left), UnscaleDpi(control, rect.Top), UnscaleDpi(control, rect.Right),
          UnscaleDpi(control, rect.Bottom)};
}

void FitRectToMonitors(TRect& rect, const std::vector<TRect>& monitors) {
  const TRect* bestMonitor = nullptr;
  TRect best;
  std::int64_t bestDistance = 0;
  for (const TRect& bounds : monitors) {
    TRect moved = rect;
    // First back from the right and bottom edges, then forward to the left and top ones.
    Offset(moved, std::min(0, bounds.Right - moved.Right), std::min(0, bounds.Bottom - moved.Bottom));
    // Left and top come last so that they win when the rectangle is larger than the monitor. On a
    // monitor from 0 to 1920, edges 1800 and 2000 move to 1720 and 1920.
    Offset(moved, std::max(0, bounds.Left - moved.Left), std::max(0, bounds.Top - moved.Top));
    // Widening to 64 bits first keeps the subtraction of far-apart coordinates from overflowing.
    const std::int64_t distance =
        std::abs(std::int64_t{moved.Left} - rect.Left) + std::abs(std::int64_t{moved.Top} - rect.Top);
    // The smallest shift wins, and on a tie the earlier monitor stays chosen.
    if (bestMonitor == nullptr || distance < bestDistance) {
      bestMonitor = &bounds;
      best = moved;
      bestDistance = distance;
    }
  }
  if (bestMonitor == nullptr) return;
  // Moving never changes the size, so an oversized rectangle is cut to the monitor here: 0 to 2500
  // becomes 0 to 1920.
  rect = {std::max(best.Left, bestMonitor->Left), std::max(best.Top, bestMonitor->Top),
          std::min(best.Right, bestMonitor->Right), std::min(best.Bottom, bestMonitor->Bottom)};
}

void FitRectToMonitors(TRect& rect) { FitRectToMonitors(rect, DesktopServices().MonitorBounds()); }

void SetTaskbarProgress(TWindowHandle window, double progress) {
  // Must come first, since NaN passes the test for negative values and has no defined conversion
  // to an integer.
  if (std::isnan(progress)) return;
  if (progress < 0) {
    DesktopServices().ShowTaskbarProgress(window, -1);
    return;
  }
  const double steps = std::round(progress * kTaskbarProgressMaximum);
  // Capped while still a double, because converting a huge value to 32 bits would be undefined;
  // progress above 1 shows as full.
  const auto value = static_cast<std::int32_t>(std::min<double>(steps, kTaskbarProgressMaximum));
  DesktopServices().ShowTaskbarProgress(window, value);
}

}  // namespace zt
