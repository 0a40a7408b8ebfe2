/*
 * Puts Qt behind the program's desktop services, screen cursor and UI font, and adds two event
 * filters to the application. The constructor hands out raw pointers to objects this class owns,
 * and the destructor withdraws them before the members go. The filters need no such step, since Qt
 * drops a destroyed filter object by itself.
 */
#include "controls/UserInterfaceServices.h"

#include <QApplication>
#include <QFontDatabase>
#include <QScreen>
#include <cmath>

#include "controls/ControlHelp.h"
#include "controls/Cursors.h"
#include "controls/ModalWindows.h"
#include "controls/settings/QtFonts.h"
#include "foundation/desktop/DesktopServices.h"
#include "platform/MulDiv.h"

namespace zt {

// The shell brings the folder dialog, file-type icons and task-bar progress; until then these answer as without a
// desktop.
class TUserInterfaceServices::TDesktop : public THeadlessDesktop {
 public:
  std::int32_t ScreenPixelsPerInch() override {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? static_cast<std::int32_t>(std::lround(screen->logicalDotsPerInch()))
                             : kDefaultPixelsPerInch;
  }
  // The reference font measures 13 pixels at 96 DPI and scales with the screen.
  std::int32_t ReferenceHeight() override {
    // At 192 DPI this gives 13 * 192 / 96 = 26 pixels.
    return platform::MulDiv(kDefaultReferenceHeight, ScreenPixelsPerInch(), kDefaultPixelsPerInch);
  }

  std::vector<TRect> MonitorBounds() override {
    std::vector<TRect> monitors;
    const QScreen* primary = QGuiApplication::primaryScreen();
    const auto add = [&monitors](const QScreen* screen) {
      const QRect r = screen->geometry();
      // The edges are computed because QRect::right() is one less than left plus width: a screen
      // 1920 wide at 0 must end at 1920, not 1919.
      monitors.push_back({r.left(), r.top(), r.left() + r.width(), r.top() + r.height()});
    };
    // The primary screen comes first and is skipped in the loop, so it is listed once; without
    // screens the list is empty.
    if (primary != nullptr) add(primary);
    for (const QScreen* screen : QGuiApplication::screens())
      if (screen != primary) add(screen);
    return monitors;
  }

  std::vector<std::string> FontFamilies() override {
    std::vector<std::string> families;
    for (const QString& family : QFontDatabase::families()) families.push_back(family.toStdString());
    return families;
  }
};

TUserInterfaceServices::TUserInterfaceServices()
    : FDesktop(std::make_unique<TDesktop>()), FScreenCursor(std::make_unique<TQtScreenCursor>()) {
  SetDesktopServices(FDesktop.get());
  SetScreenCursor(FScreenCursor.get());
  SetUIFont(FromQFont(QApplication::font()));
  FHelpKeyFilter = CreateHelpKeyFilter();
  // Qt asks the filter installed last first, so the modal filter sees an event before the help
  // filter does.
  QApplication::instance()->installEventFilter(FHelpKeyFilter.get());
  FModalAboveFilter = CreateModalAboveFilter();
  QApplication::instance()->installEventFilter(FModalAboveFilter.get());
}

TUserInterfaceServices::~TUserInterfaceServices() {
  SetScreenCursor(nullptr);
  SetDesktopServices(nullptr);
}

}  // namespace zt
