#include "foundation/DesktopServices.h"

#include <algorithm>
#include <atomic>
#include <cmath>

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
  void CreateShortcut(const std::string& shortcutFileName, const std::string&, const std::string&,
                      std::int32_t) override {
    throw EDesktopError("Cannot create the shortcut \"" + shortcutFileName + "\" without a desktop.");
  }
  void GetFileTypeIcon(const std::string&, std::string&, std::int32_t&) override {}
  void ShowTaskbarProgress(TWindowHandle, std::int32_t) override {}
};

THeadlessDesktop gHeadlessDesktop;
std::atomic<IDesktopServices*> gDesktopServices{&gHeadlessDesktop};

}  // namespace

IDesktopServices& DesktopServices() { return *gDesktopServices.load(std::memory_order_acquire); }

void SetDesktopServices(IDesktopServices* services) {
  gDesktopServices.store(services != nullptr ? services : &gHeadlessDesktop, std::memory_order_release);
}

std::int32_t GetScreenPixelsPerInch() { return DesktopServices().ScreenPixelsPerInch(); }

std::int32_t ScaleDpi(const IDpiControl* control, std::int32_t value) {
  if (control != nullptr) return platform::MulDiv(value, control->CurrentPixelsPerInch(), kDefaultPixelsPerInch);
  return platform::MulDiv(value, DesktopServices().ReferenceHeight(), kDefaultReferenceHeight);
}

std::int32_t UnscaleDpi(const IDpiControl* control, std::int32_t value) {
  if (control != nullptr) return platform::MulDiv(value, kDefaultPixelsPerInch, control->CurrentPixelsPerInch());
  return platform::MulDiv(value, kDefaultReferenceHeight, DesktopServices().ReferenceHeight());
}

void SetTaskbarProgress(TWindowHandle window, double progress) {
  if (std::isnan(progress)) return;
  if (progress < 0) {
    DesktopServices().ShowTaskbarProgress(window, -1);
    return;
  }
  const double steps = std::round(progress * kTaskbarProgressMaximum);
  const auto value = static_cast<std::int32_t>(std::min<double>(steps, kTaskbarProgressMaximum));
  DesktopServices().ShowTaskbarProgress(window, value);
}

}  // namespace zt
