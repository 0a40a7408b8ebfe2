/*
 * Builds a frameless picture window with text labels and runs it either as a modal box or as a
 * start-up splash. ShowSplash keeps the splash in a guarded pointer that HideSplash and SplashForm
 * read. The timer's tick and the ready report each set a flag and meet in NotifyAppReady, which
 * releases the splash once both have come. InstallAboutForms offers these functions to the rest of
 * the program through a registered interface.
 */
#include "shell/AboutForm.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include "controls/settings/QtFonts.h"
#include "controls/Resources.h"
#include "controls/settings/UIConfigManager.h"
#include "foundation/ProgramVersion.h"
#include "foundation/TextConversion.h"
#include "shell/help/ProgramLinks.h"
#include "shell/ShellHooks.h"
#include "shell/WelcomeForm.h"

namespace zt {
namespace {

constexpr int kClientWidth = 560;
constexpr int kClientHeight = 280;
// Room between the labels and the picture's edges.
constexpr int kLabelMargin = 12;

// A QPointer turns null by itself when the form is destroyed, so HideSplash and SplashForm cannot
// reach a deleted splash.
QPointer<TAboutForm>& Splash() {
  static QPointer<TAboutForm> splash;
  return splash;
}

}  // namespace

TAboutForm::TAboutForm(bool splashMode) : FSplashMode(splashMode) {
  setObjectName("AboutForm");
  setWindowTitle("About Zentrovarium");
  setWindowFlags((splashMode ? Qt::SplashScreen : Qt::Dialog) | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setFixedSize(kClientWidth, kClientHeight);
  FImage = LoadBitmapResource("Splash");
  LoadPictureResource(FImage, "Splash");

  if (UIConfigManager() != nullptr) setFont(ToQFont(UIConfigManager()->General().Font()));
  QPalette black = palette();
  black.setColor(QPalette::WindowText, Qt::black);
  setPalette(black);
  const auto label = [this](const char* name, const std::string& text) {
    auto* added = new QLabel(QString::fromStdString(text), this);
    added->setObjectName(name);
    // PlaceLabels skips a hidden label, so an empty text leaves no gap in its stack.
    added->setVisible(!text.empty());
    // Clicks go to the form.
    added->setAttribute(Qt::WA_TransparentForMouseEvents);
    return added;
  };
  const TProgramInformation& information = ProgramInformation();
  FVersionLabel = label("VersionLabel", "Version " + information.Version().Text() + " (" + information.BitText() + ")");
  QFont bold = font();
  bold.setBold(true);
  FVersionLabel->setFont(bold);
  FBuildLabel = label("BuildLabel", DateToLongText(information.BuildDate()));
  FCopyrightLabel = label("CopyrightLabel", information.Copyright());
  FInternetLabel = label("InternetLabel", kProgramWebSite);
  FEMailLabel = label("EMailLabel", kProgramEMail);
  PlaceLabels();

  FCloseTimer = new QTimer(this);
  FCloseTimer->setInterval(kSplashMinimumTime);
  connect(FCloseTimer, &QTimer::timeout, this, [this] { CloseTimerTimer(); });
  FCloseTimer->start();

  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame(QPoint(), size());
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
}

void TAboutForm::PlaceLabels() {
  // Right-aligned, from the bottom up: copyright, build date, version; on the left: mail, web address.
  const auto stack = [this](std::initializer_list<QLabel*> labels, bool right) {
    // With a height of 280 the first label ends at 268; if it is 16 high its top is at 252, which
    // is where the next one ends.
    int bottom = height() - kLabelMargin;
    for (QLabel* label : labels) {
      // isHidden() rather than isVisible(): the constructor places the labels before the form is
      // shown, when isVisible() is still false for them.
      if (label->isHidden()) continue;
      label->adjustSize();
      const int left = right ? width() - kLabelMargin - label->width() : kLabelMargin;
      label->move(left, bottom - label->height());
      bottom -= label->height();
    }
  };
  stack({FCopyrightLabel, FBuildLabel, FVersionLabel}, true);
  stack({FEMailLabel, FInternetLabel}, false);
}

void TAboutForm::NotifyAppReady() {
  FAppReady = true;
  // If the report comes after 1 second, it just sets FAppReady and the tick at 1.5 seconds calls
  // here again; if it comes after 4 seconds, the splash goes at once.
  if (FSplashMode && FCloseTimerFired) {
    FCloseTimer->stop();
    // Not close(): a dialog closes through reject(), which the splash refuses.
    hide();
    // deleteLater() destroys the form once control is back in the event loop; until then
    // SplashForm() would still return it without this line.
    if (Splash() == this) Splash() = nullptr;
    deleteLater();
  }
}

void TAboutForm::CloseTimerTimer() {
  FCloseTimerFired = true;
  if (FAppReady) NotifyAppReady();
}

void TAboutForm::ImageClick() {
  if (!FSplashMode) accept();
}

void TAboutForm::reject() {
  // Esc: the splash stays until the program is ready.
  if (!FSplashMode) QDialog::reject();
}

void TAboutForm::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(rect(), FImage);
}

void TAboutForm::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) ImageClick();
}

void ShowSplash() {
  auto* splash = new TAboutForm(true);
  Splash() = splash;
  splash->show();
  // The program's event loop may not be running yet during the start-up, so the pending paint is
  // handled here.
  QCoreApplication::processEvents();
}

void HideSplash() {
  if (TAboutForm* splash = Splash()) splash->NotifyAppReady();
}

TAboutForm* SplashForm() { return Splash(); }

void ShowAbout() {
  TAboutForm about;
  about.exec();
}

namespace {

class TAboutWindows final : public IAboutWindows {
 public:
  // The zt:: prefix is needed: without it the method would call itself.
  void ShowSplash() override { zt::ShowSplash(); }
  void HideSplash() override { zt::HideSplash(); }
  void ShowAbout() override { zt::ShowAbout(); }
  void ShowWelcome() override { zt::ShowWelcome(); }
};

}  // namespace

void InstallAboutForms() {
  // Static, because the registration gets the object's address and the object must outlive this
  // call.
  static TAboutWindows windows;
  Register<IAboutWindows>(&windows);
}

}  // namespace zt
