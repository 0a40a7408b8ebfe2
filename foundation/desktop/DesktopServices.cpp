/*
 * Routes desktop calls to one replaceable service object, which is the headless one until another
 * is set. The scaling, monitor and taskbar functions do their arithmetic here and ask the current
 * service only for measurements or the display itself. The service is looked up again on each
 * call, so a replacement takes effect at once.
 */
#include "foundation/desktop/DesktopServices.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

#include "foundation/desktop/DesktopLauncher.h"
#include "platform/MulDiv.h"

namespace zt {
namespace {

void Offset(TRect& rect, std::int32_t dx, std::int32_t dy) {
  rect.Left += dx;
  rect.Right += dx;
  rect.Top += dy;
  rect.Bottom += dy;
}

THeadlessDesktop gHeadlessDesktop;
std::atomic<IDesktopServices*> gDesktopServices{&gHeadlessDesktop};

}  // namespace

// The last parameter is ignored here.
void THeadlessDesktop::CreateShortcut(const std::string& shortcutFileName, const std::string& target,
                                      const std::string& arguments, std::int32_t) {
  WriteDesktopLauncher(shortcutFileName, target, arguments);
}

IDesktopServices& DesktopServices() { return *gDesktopServices.load(std::memory_order_acquire); }

void SetDesktopServices(IDesktopServices* services) {
  // Null brings the headless service back. The object is not owned and must outlive its use.
  // Release here pairs with acquire in DesktopServices, so a thread that sees the pointer also
  // sees the object set up before the store.
  gDesktopServices.store(services != nullptr ? services : &gHeadlessDesktop, std::memory_order_release);
}

std::int32_t GetScreenPixelsPerInch() { return DesktopServices().ScreenPixelsPerInch(); }

// A control scales by its own pixel density; without one the screen's reference height decides.
std::int32_t ScaleDpi(const IDpiControl* control, std::int32_t value) {
  if (control != nullptr) return platform::MulDiv(value, control->CurrentPixelsPerInch(), kDefaultPixelsPerInch);
  return platform::MulDiv(value, DesktopServices().ReferenceHeight(), kDefaultReferenceHeight);
}

std::int32_t UnscaleDpi(const IDpiControl* control, std::int32_t value) {
  if (control != nullptr) return platform::MulDiv(value, kDefaultPixelsPerInch, control->CurrentPixelsPerInch());
  return platform::MulDiv(value, kDefaultReferenceHeight, DesktopServices().ReferenceHeight());
}

// Each edge is scaled by itself, so rounding can make the width differ slightly from the scaled
// width.
TRect ScaleRect(const IDpiControl* control, const TRect& rect) {
  return {ScaleDpi(control, rect.Left), ScaleDpi(control, rect.Top), ScaleDpi(control, rect.Right),
          ScaleDpi(control, rect.Bottom)};
}

TRect UnscaleRect(const IDpiControl* control, const TRect& rect) {
  return {UnscaleDpi(control, rect.Left), UnscaleDpi(control, rect.Top), UnscaleDpi(control, rect.Right),
          UnscaleDpi(control, rect.Bottom)};
}

// Moves the rectangle into the monitor that needs the shortest shift; the first wins a tie. On a
// monitor 1920 wide, edges 1800 and 2200 move by -280 to 1520 and 1920.
void FitRectToMonitors(TRect& rect, const std::vector<TRect>& monitors) {
  const TRect* bestMonitor = nullptr;
  TRect best;
  std::int64_t bestDistance = 0;
  for (const TRect& bounds : monitors) {
    TRect moved = rect;
    // First back from the right and bottom edges, then forward to the left and top ones.
    Offset(moved, std::min(0, bounds.Right - moved.Right), std::min(0, bounds.Bottom - moved.Bottom));
    // Coming second, this lets the left and top edges win when the rectangle is larger than the
    // monitor.
    Offset(moved, std::max(0, bounds.Left - moved.Left), std::max(0, bounds.Top - moved.Top));
    const std::int64_t distance =
        std::abs(std::int64_t{moved.Left} - rect.Left) + std::abs(std::int64_t{moved.Top} - rect.Top);
    if (bestMonitor == nullptr || distance < bestDistance) {
      bestMonitor = &bounds;
      best = moved;
      bestDistance = distance;
    }
  }
  if (bestMonitor == nullptr) return;
  // Cuts off what still sticks out: a width of 2500 on that monitor ends at 1920.
  rect = {std::max(best.Left, bestMonitor->Left), std::max(best.Top, bestMonitor->Top),
          std::min(best.Right, bestMonitor->Right), std::min(best.Bottom, bestMonitor->Bottom)};
}

void FitRectToMonitors(TRect& rect) { FitRectToMonitors(rect, DesktopServices().MonitorBounds()); }

void SetTaskbarProgress(TWindowHandle window, double progress) {
  if (std::isnan(progress)) return;
  // Any negative progress is passed on as exactly -1, without rounding.
  if (progress < 0) {
    DesktopServices().ShowTaskbarProgress(window, -1);
    return;
  }
  const double steps = std::round(progress * kTaskbarProgressMaximum);
  // Capped while still a double, because converting a value beyond the int32 range is undefined.
  const auto value = static_cast<std::int32_t>(std::min<double>(steps, kTaskbarProgressMaximum));
  DesktopServices().ShowTaskbarProgress(window, value);
}

}  // namespace zt
