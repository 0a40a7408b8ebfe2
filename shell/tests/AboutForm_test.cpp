// The About box and splash, and the Welcome dialog, offscreen (also on screens of device pixel ratio 1.5 and 2,
// where the double-size pictures are used).

#include "shell/AboutForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QCheckBox>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "controls/settings/UIConfigManager.h"
#include "foundation/ProgramVersion.h"
#include "foundation/TextConversion.h"
#include "shell/WelcomeForm.h"
#include "shell/tests/ShellFixture.h"

namespace zt {
namespace {

using test::WaitFor;

// With a document window open: the program does not end while the dialogs run their loops.
class AboutForm : public test::ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    Document();
  }
};

bool DenseScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen->logicalDotsPerInch() * screen->devicePixelRatio() >= 144;
}

TEST_F(AboutForm, ThePictureCarriesVersionBuildDateAndCopyright) {
  TAboutForm about;
  const TProgramInformation& information = ProgramInformation();
  EXPECT_EQ(about.size(), QSize(560, 280));
  // The double-size picture from 144 DPI on.
  EXPECT_EQ(about.Image().size(), DenseScreen() ? QSize(1120, 560) : QSize(560, 280));
  EXPECT_EQ(about.VersionLabel().text().toStdString(), "Version " + information.Version().Text() + " (64-bit)");
  EXPECT_TRUE(about.VersionLabel().font().bold());
  EXPECT_EQ(about.BuildLabel().text().toStdString(), DateToLongText(information.BuildDate()));
  EXPECT_FALSE(about.CopyrightLabel().text().isEmpty());
  EXPECT_EQ(about.CopyrightLabel().text().toStdString(), information.Copyright());
  // Without addresses their labels are hidden.
  EXPECT_TRUE(about.InternetLabel().isHidden());
  EXPECT_TRUE(about.EMailLabel().isHidden());
  // Right-aligned at the lower right, version above build date above copyright, inside the picture.
  const QRect version = about.VersionLabel().geometry(), build = about.BuildLabel().geometry(),
              copyright = about.CopyrightLabel().geometry();
  EXPECT_EQ(version.right(), copyright.right());
  EXPECT_EQ(build.right(), copyright.right());
  EXPECT_LT(version.bottom(), build.top() + 1);
  EXPECT_LT(build.bottom(), copyright.top() + 1);
  EXPECT_TRUE(about.rect().contains(version.united(copyright)));
  EXPECT_GT(version.left(), about.width() / 2);
  EXPECT_EQ(about.VersionLabel().palette().color(QPalette::WindowText), QColor(Qt::black));
  EXPECT_TRUE(about.windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(about.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST_F(AboutForm, EscAndClicksCloseTheAboutBoxButNeverTheSplash) {
  for (const bool splashMode : {false, true}) {
    for (const bool click : {false, true}) {
      TAboutForm form(splashMode);
      form.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
      if (click)
        QTest::mouseClick(&form, Qt::LeftButton, {}, form.VersionLabel().geometry().center());
      else
        QTest::keyClick(&form, Qt::Key_Escape);
      QApplication::processEvents();
      EXPECT_EQ(form.isVisible(), splashMode) << splashMode << click;
    }
  }
  // The About box as Help > About shows it: modal, closed with Esc.
  EXPECT_TRUE(test::AnswerModal<TAboutForm>(ShowAbout, [](TAboutForm& about) { QTest::keyClick(&about, Qt::Key_Escape); }));
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// Timings are checked within a window: timers of a busy machine fire late.
TEST_F(AboutForm, TheSplashStaysItsTimeAndUntilTheProgramIsReady) {
  QElapsedTimer clock;
  clock.start();
  ShowSplash();
  QPointer<TAboutForm> splash = SplashForm();
  ASSERT_FALSE(splash.isNull());
  EXPECT_TRUE(splash->isVisible());
  EXPECT_TRUE(splash->SplashMode());
  HideSplash();  // a fast start: ready at once
  // A slow machine only delays the moment it goes, so its time is measured when it went.
  const auto gone = [&] { return splash.isNull() || !splash->isVisible(); };
  EXPECT_TRUE(WaitFor(gone, 10000));
  EXPECT_GE(clock.elapsed(), kSplashMinimumTime - 100);
  EXPECT_EQ(SplashForm(), nullptr);

  // A main form that answers after three seconds.
  clock.restart();
  ShowSplash();
  splash = SplashForm();
  QTimer::singleShot(3000, Qt::PreciseTimer, [] { HideSplash(); });
  ASSERT_FALSE(splash.isNull());
  EXPECT_TRUE(WaitFor(gone, 10000));
  EXPECT_GE(clock.elapsed(), 2900);
  EXPECT_EQ(SplashForm(), nullptr);
  HideSplash();  // none shown: nothing happens
}

class WelcomeForm : public AboutForm {
 protected:
  // Shows the Welcome dialog and lets Act answer it.
  static void Answer(const std::function<void(TWelcomeForm&)>& act) {
    EXPECT_TRUE(test::AnswerModal<TWelcomeForm>(ShowWelcome, act));
  }
  static void Ok(TWelcomeForm& form) {
    form.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  }
  std::vector<std::string> HelpCalls() {
    std::vector<std::string> calls;
    for (const std::string& call : FHooks.Calls)
      if (call.rfind("help ", 0) == 0) calls.push_back(call);
    FHooks.Calls.clear();
    return calls;
  }
};

TEST_F(WelcomeForm, TextsCarryTheMajorVersion) {
  TWelcomeForm form;
  const std::string major = std::to_string(ProgramInformation().Version().Major());
  EXPECT_EQ(form.windowTitle(), "Welcome");
  EXPECT_EQ(form.WelcomeLabel().text().toStdString(), "Welcome to Zentrovarium " + major);
  EXPECT_EQ(form.WhatsNewLabel().text().toStdString(), "Shows an overview of the new features in Zentrovarium " + major + ".");
  EXPECT_TRUE(form.WelcomeLabel().font().bold());
  EXPECT_TRUE(form.WhatsNewRadio().font().bold());
  EXPECT_EQ(form.WhatsNewRadio().text(), "See &what's new");
  EXPECT_TRUE(form.StartRadio().isChecked());
  EXPECT_TRUE(form.ShowCheck().isChecked());
  EXPECT_EQ(form.ShowCheck().text(), "&Show this window on startup");
  EXPECT_EQ(form.Image().size(), DenseScreen() ? QSize(300, 600) : QSize(150, 300));
}

TEST_F(WelcomeForm, TheCheckBoxDecidesTheNextStartAndOkRunsTheChosenHelpItem) {
  TGeneralUIConfiguration& general = UIConfigManager()->General();
  general.SetStartupWelcome(true);
  HelpCalls();
  // Cancel with the box cleared: no help, but no Welcome at the next start either.
  Answer([](TWelcomeForm& form) {
    form.WhatsNewRadio().setChecked(true);
    form.ShowCheck().setChecked(false);
    form.reject();
  });
  EXPECT_FALSE(general.StartupWelcome());
  EXPECT_TRUE(HelpCalls().empty());

  struct Case {
    QRadioButton& (TWelcomeForm::*Radio)() const;
    std::vector<std::string> Help;
  };
  const Case cases[] = {
      {&TWelcomeForm::StartRadio, {}},
      {&TWelcomeForm::WhatsNewRadio, {"help Html/whatsnew/newfeatures.html"}},
      {&TWelcomeForm::TutorialsRadio, {"help Html/tutorials/tutorials.html"}},
      {&TWelcomeForm::WorkspaceRadio, {"help Html/workspace/workspace.html"}},
  };
  for (const Case& c : cases) {
    Answer([&](TWelcomeForm& form) {
      (form.*c.Radio)().click();
      Ok(form);
    });
    EXPECT_EQ(HelpCalls(), c.Help);
    EXPECT_TRUE(general.StartupWelcome());  // the box was left checked
  }
}

}  // namespace
}  // namespace zt
