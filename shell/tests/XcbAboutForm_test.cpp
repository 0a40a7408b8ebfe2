// The splash, the About box and the Welcome dialog on a real X server, driven by xdotool: their size on the screen
// (560 x 280 design pixels, 1.5 times that at 144 DPI), real clicks and Esc that leave the splash alone and close
// the About box, and the Welcome dialog answered with the keyboard. Run by CTest on Xvfb (with and without a
// window manager, at 96 and 144 DPI); skipped on other platforms. Screenshots of the forms go to
// ZT_SCREENSHOT_FOLDER when it is set.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <string>

#include "shell/AboutForm.h"
#include "shell/WelcomeForm.h"
#include "shell/tests/ShellFixture.h"

namespace zt {
namespace {

using test::WaitFor;

class XcbAboutForm : public test::ShellFixture {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real X server";
    ShellFixture::SetUp();
    // The program does not end while the dialogs run their loops.
    Document();
  }
  // The window's size on the X server, as xdotool reports it.
  static QSize ServerSize(const QWidget& window) {
    const std::string command = "xdotool getwindowgeometry --shell " + std::to_string(window.winId());
    FILE* output = ::popen(command.c_str(), "r");
    int width = 0, height = 0;
    char line[128];
    while (output != nullptr && std::fgets(line, sizeof line, output) != nullptr) {
      std::sscanf(line, "WIDTH=%d", &width);
      std::sscanf(line, "HEIGHT=%d", &height);
    }
    if (output != nullptr) ::pclose(output);
    return {width, height};
  }
  // A real click at P of Window (in its own pixels), wherever a window manager put it.
  static void ClickAt(const QWidget& window, QPoint p) {
    const QPoint device = p * window.devicePixelRatio();
    Xdotool("mousemove --sync --window " + std::to_string(window.winId()) + " " + std::to_string(device.x()) + " " +
            std::to_string(device.y()) + " click 1");
  }
  static void Focus(const QWidget& window) {
    const std::string id = std::to_string(window.winId());
    if (std::system(("xdotool windowactivate --sync " + id + " >/dev/null 2>&1").c_str()) != 0)
      Xdotool("windowfocus --sync " + id);
  }
};

TEST_F(XcbAboutForm, TheSplashIgnoresClicksAndEscTheAboutBoxClosesOnThem) {
  ShowSplash();
  QPointer<TAboutForm> splash = SplashForm();
  ASSERT_FALSE(splash.isNull());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(splash));
  const qreal ratio = splash->devicePixelRatio();
  EXPECT_EQ(ServerSize(*splash), QSize(560, 280) * ratio);
  EXPECT_EQ(splash->Image().width(), ratio >= 1.5 ? 1120 : 560);
  Screenshot("splash");
  ClickAt(*splash, splash->VersionLabel().geometry().center());
  Focus(*splash);
  Xdotool("key Escape");
  QTest::qWait(200);
  ASSERT_FALSE(splash.isNull());
  EXPECT_TRUE(splash->isVisible());
  HideSplash();
  EXPECT_TRUE(WaitFor([&] { return splash.isNull() || !splash->isVisible(); }));

  // The About box closes on a click on a label, and on Esc.
  for (const bool click : {true, false}) {
    bool stayed = false;
    const bool shown = test::AnswerModal<TAboutForm>(ShowAbout, [&](TAboutForm& about) {
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
      EXPECT_EQ(ServerSize(about), QSize(560, 280) * ratio);
      if (click) {
        Screenshot("about");
        ClickAt(about, about.CopyrightLabel().geometry().center());
      } else {
        Focus(about);
        Xdotool("key Escape");
      }
      // Should the box stay, the test still ends (and fails below).
      QTimer::singleShot(5000, &about, [&about, &stayed] {
        stayed = true;
        about.close();
      });
    });
    EXPECT_TRUE(shown);
    EXPECT_FALSE(stayed) << click;
  }
}

TEST_F(XcbAboutForm, TheWelcomeDialogAnsweredWithTheKeyboard) {
  FHooks.Calls.clear();
  EXPECT_TRUE(test::AnswerModal<TWelcomeForm>(ShowWelcome, [](TWelcomeForm& form) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    Screenshot("welcome");
    Focus(form);
    // Alt+W: "See &what's new" shares its letter with "Learn more about the &workspace", so it only takes the focus;
    // Space chooses it, and Return is OK, the default button.
    Xdotool("key alt+w");
    EXPECT_TRUE(WaitFor([&form] { return form.WhatsNewRadio().hasFocus(); }));
    Xdotool("key space");
    EXPECT_TRUE(WaitFor([&form] { return form.WhatsNewRadio().isChecked(); }));
    Xdotool("key Return");
  }));
  ASSERT_FALSE(FHooks.Calls.empty());
  EXPECT_EQ(FHooks.Calls.back(), "help Html/whatsnew/newfeatures.html");
}

}  // namespace
}  // namespace zt
