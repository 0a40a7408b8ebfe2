/*
 * Checks DPI scaling, the fitting of rectangles onto monitors, task bar progress and the behaviour
 * without a desktop. The functions under test read a global desktop that SetDesktopServices
 * installs, and a null pointer brings back the headless default. Tests that need a desktop install
 * a local fake and remove it before it goes out of scope, since later tests expect the headless
 * state.
 */
#include "foundation/desktop/DesktopServices.h"

#include <gtest/gtest.h>

#include <vector>

namespace zt {
namespace {

class TControl : public IDpiControl {
 public:
  explicit TControl(std::int32_t dpi) : FDpi(dpi) {}
  std::int32_t CurrentPixelsPerInch() const override { return FDpi; }

 private:
  std::int32_t FDpi;
};

// A desktop at 144 DPI whose reference font is 20 pixels high; it records the task bar values.
class TFakeDesktop : public IDesktopServices {
 public:
  std::int32_t ScreenPixelsPerInch() override { return 144; }
  std::int32_t ReferenceHeight() override { return 20; }
  std::string BrowseForFolder(TWindowHandle, const std::string&, const std::string&) override { return "/x"; }
  void CreateShortcut(const std::string&, const std::string&, const std::string&, std::int32_t) override {}
  void GetFileTypeIcon(const std::string&, std::string&, std::int32_t&) override {}
  void ShowTaskbarProgress(TWindowHandle, std::int32_t value) override { Values.push_back(value); }
  std::vector<TRect> MonitorBounds() override { return {{0, 0, 1920, 1080}}; }
  std::vector<std::string> FontFamilies() override { return {"DejaVu Sans"}; }
  std::vector<std::int32_t> Values;
};

TEST(DesktopServices, ScalesByTheControlsDpiOrTheReferenceFont) {
  const TControl form(144);
  EXPECT_EQ(ScaleDpi(nullptr, 100), 100);  // headless: 96 DPI, reference height 13
  EXPECT_EQ(GetScreenPixelsPerInch(), 96);
  // The factor is the control's DPI over 96, here 1.5: 100 becomes 150, and -3 becomes -4.5, which
  // ends as -5.
  EXPECT_EQ(ScaleDpi(&form, 100), 150);
  EXPECT_EQ(UnscaleDpi(&form, 150), 100);
  EXPECT_EQ(ScaleDpi(&form, -3), -5);  // rounds half away from zero

  TFakeDesktop desktop;
  SetDesktopServices(&desktop);
  EXPECT_EQ(GetScreenPixelsPerInch(), 144);
  EXPECT_EQ(ScaleDpi(nullptr, 13), 20);
  EXPECT_EQ(UnscaleDpi(nullptr, 20), 13);
  // Clearing the pointer must bring back the headless 96 rather than keep the last installed
  // value.
  SetDesktopServices(nullptr);
  EXPECT_EQ(GetScreenPixelsPerInch(), 96);
}

// Lets whole rectangles be compared in one check. Where a braced rectangle is compared, extra
// parentheses keep its commas from splitting the macro arguments.
bool operator==(const TRect& a, const TRect& b) {
  return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}

TEST(DesktopServices, RectanglesScaleOnAllFourSides) {
  const TControl form(144);
  const TRect scaled = ScaleRect(&form, {10, 20, 100, -30});
  EXPECT_TRUE((scaled == TRect{15, 30, 150, -45}));
  EXPECT_TRUE((UnscaleRect(&form, scaled) == TRect{10, 20, 100, -30}));
  // The rectangle is expected back unchanged even though the control is at 144 DPI.
  EXPECT_TRUE((DisplayRectToPixels(&form, scaled) == scaled));
}

TEST(DesktopServices, RectanglesAreFittedOntoTheNearestMonitor) {
  const std::vector<TRect> one = {{0, 0, 1920, 1080}};
  const std::vector<TRect> two = {{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}};
  struct Case {
    TRect rect;
    std::vector<TRect> monitors;
    TRect expected;
  };
  const Case cases[] = {
      {{1820, 100, 2020, 300}, one, {1720, 100, 1920, 300}},    // 100 pixels off the right edge
      {{-50, -20, 150, 80}, one, {0, 0, 200, 100}},             // off the left and top
      {{-10, -10, 2000, 1200}, one, {0, 0, 1920, 1080}},        // larger than the monitor: clipped
      {{1900, 100, 2100, 200}, two, {1920, 100, 2120, 200}},    // 20 to the right beats 180 to the left
      {{3100, 900, 3300, 1100}, two, {3000, 824, 3200, 1024}},  // onto the second monitor's corner
      {{5, 5, 10, 10}, {}, {5, 5, 10, 10}},                     // no monitors
  };
  for (const Case& c : cases) {
    // The fit changes its argument in place, so the const case is copied first. In the corner case
    // 3300 exceeds 3200 by 100 and 1100 exceeds 1024 by 76, which moves the rectangle to 3000, 824
    // with its size intact.
    TRect rect = c.rect;
    FitRectToMonitors(rect, c.monitors);
    EXPECT_TRUE(rect == c.expected) << rect.Left << "," << rect.Top << "," << rect.Right << "," << rect.Bottom;
  }
  TFakeDesktop desktop;
  SetDesktopServices(&desktop);
  TRect rect{1820, 100, 2020, 300};
  // This overload takes its monitors from the installed desktop, whose single monitor repeats the
  // first case.
  FitRectToMonitors(rect);
  SetDesktopServices(nullptr);
  EXPECT_EQ(rect.Left, 1720);
}

TEST(DesktopServices, TaskbarProgressIsCountedIn65536Steps) {
  TFakeDesktop desktop;
  SetDesktopServices(&desktop);
  // A fraction is multiplied by 65536: 0.5 gives 32768, and 1/3 gives 21845.33, passed on as
  // 21845. Values above 1 are held at 65536, while -1 arrives as -1 and is not raised to 0.
  for (const double progress : {0.5, 1.5, -1.0, 0.0, 1.0 / 3}) SetTaskbarProgress(1, progress);
  SetDesktopServices(nullptr);
  EXPECT_EQ(desktop.Values, (std::vector<std::int32_t>{32768, 65536, -1, 0, 21845}));
}

TEST(DesktopServices, HeadlessDesktopCancelsDialogsAndWritesLaunchers) {
  // No desktop is installed here, so the headless default answers: the dialog returns the folder
  // it was given.
  EXPECT_EQ(DesktopServices().BrowseForFolder(0, "Title", "/data"), "/data");
  EXPECT_THROW(DesktopServices().CreateShortcut("/nonexistent/folder/x.desktop", "/opt/zt/Zt6", "", 0),
               EDesktopError);
  std::string iconFile = "a.zpr";
  std::int32_t iconIndex = 0;
  DesktopServices().GetFileTypeIcon("a.zpr", iconFile, iconIndex);
  EXPECT_EQ(iconFile, "a.zpr");
  EXPECT_EQ(iconIndex, 0);
  EXPECT_TRUE(DesktopServices().FontFamilies().empty());
}

}  // namespace
}  // namespace zt
