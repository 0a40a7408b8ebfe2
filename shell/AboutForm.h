#pragma once
// One form is both the About box (Help > About) and the splash that covers the start-up: a borderless picture of
// 560 x 280 pixels at 96 DPI (its double-size picture from 144 DPI on), staying on top, centred on the screen,
// with the version, build date and copyright at its lower right and the web and mail addresses at its lower left
// (hidden while the program has none).
//
// The About box closes on Esc or a click; the splash ignores both and goes at the later of two moments: 1.5
// seconds after it was made, and the main form's report that the program is ready (HideSplash).
//
// Main thread only.

#include <QDialog>
#include <QImage>

class QLabel;
class QTimer;

namespace zt {

class TAboutForm : public QDialog {
 public:
  // Without an owner; a splash lives until it releases itself.
  explicit TAboutForm(bool splashMode = false);

  bool SplashMode() const { return FSplashMode; }
  // The program is ready: a splash goes now, or when its time is up.
  void NotifyAppReady();

  QLabel& VersionLabel() const { return *FVersionLabel; }
  QLabel& BuildLabel() const { return *FBuildLabel; }
  QLabel& CopyrightLabel() const { return *FCopyrightLabel; }
  QLabel& InternetLabel() const { return *FInternetLabel; }
  QLabel& EMailLabel() const { return *FEMailLabel; }
  const QImage& Image() const { return FImage; }

  void reject() override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void ImageClick();
  void CloseTimerTimer();
  void PlaceLabels();

  QImage FImage;
  QLabel* FVersionLabel;  // the labels and the timer are children
  QLabel* FBuildLabel;
  QLabel* FCopyrightLabel;
  QLabel* FInternetLabel;
  QLabel* FEMailLabel;
  QTimer* FCloseTimer;
  bool FAppReady = false;
  bool FCloseTimerFired = false;
  bool FSplashMode;
};

// The splash's least time on the screen.
inline constexpr int kSplashMinimumTime = 1500;

// Shows the splash (without modality) and paints it at once.
void ShowSplash();
// Tells the splash shown by ShowSplash that the program is ready; nothing when none is shown.
void HideSplash();
// The splash ShowSplash made until it is released, else nullptr.
TAboutForm* SplashForm();
// The About box, modally.
void ShowAbout();

// Registers the splash, the About box and the Welcome dialog as the program's windows about itself.
void InstallAboutForms();

}  // namespace zt
