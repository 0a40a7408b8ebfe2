#pragma once
// A window laid out as the display part of a fractal window (a bar above, the scroll box with the display panel
// below it) with a calculated document of the built-in Mandelbrot set, bound the way the fractal window binds it:
// a change of the document's size fits the window to it. For the display tests, offscreen and on X servers.

#include <QApplication>
#include <QImage>
#include <QVBoxLayout>
#include <memory>

#include "controls/widgets/AdvPanel.h"
#include "controls/widgets/AdvScrollControls.h"
#include "document/Fractal.h"
#include "document/tests/support/TestFractal.h"
#include "shell/fractal/FractalDisplay.h"
#include "shell/tests/support/ShellTestSupport.h"

namespace zt::test {

class TFractalDisplayWindow : public QWidget {
 public:
  static constexpr int kBarHeight = 30;

  TFractalDisplayWindow() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QWidget(this);
    bar->setFixedHeight(kBarHeight);
    layout->addWidget(bar);
    ScrollBox = new TAdvScrollDisplay(this);
    ScrollBox->SetAutoScroll(true);
    ScrollBox->HorzScrollBar().SetTracking(true);
    ScrollBox->VertScrollBar().SetTracking(true);
    layout->addWidget(ScrollBox);
    Panel = new TAdvPanel(ScrollBox->viewport());
    Panel->setFrameStyle(QFrame::NoFrame);
    Panel->SetPaintInterior(false);
    Display = std::make_unique<TFractalDisplay>(*this, *ScrollBox);
    Display->SetDisplay(Panel);
  }
  ~TFractalDisplayWindow() override {
    Display.reset();
    Fractal.reset();
  }

  // A document of Width x Height image pixels showing the Mandelbrot set, calculated to the end.
  void MakeFractal(int width, int height) {
    Fractal = CreateFractal<TFractal>(TCalculationPurpose::cpNormal);
    Fractal->BeginUpdate();
    Fractal->Resize(width, height);
    testing::ShowMandelbrot(*Fractal->ActiveLayer(), 40);
    Fractal->EndUpdate("New Fractal");
    Display->SetFractal(Fractal.get());
    Fractal->OnChange = [this](TObject*) { FractalChange(); };
    FractalChange();
  }
  // The document's size changed: the window follows (as the fractal window does on every change).
  void FractalChange() {
    if (Fractal->Width() == FCurWidth && Fractal->Height() == FCurHeight) return;
    FCurWidth = Fractal->Width();
    FCurHeight = Fractal->Height();
    Display->FitWindowToFractal();
  }
  // Until the document is calculated and merged into its bitmap, and the display has painted it.
  bool WaitUntilShown() {
    const bool finished = testing::WaitForFinished(*Fractal);
    const bool merged = WaitFor([this] { return Fractal->UpdateManager().UpdatesFinished(); }, 20000);
    QApplication::processEvents();
    return finished && merged;
  }
  // The display as it paints itself, in device pixels.
  QImage Grab() const { return Panel->grab().toImage().convertToFormat(QImage::Format_RGB32); }
  QRgb BitmapPixel(int x, int y) const {
    const TRGBAColor c = Fractal->Bitmap().GetPixel(x, y);
    return qRgb(c.R, c.G, c.B);
  }

  TAdvScrollDisplay* ScrollBox;
  TAdvPanel* Panel;
  std::unique_ptr<TFractal> Fractal;
  std::unique_ptr<TFractalDisplay> Display;

 private:
  int FCurWidth = 0;
  int FCurHeight = 0;
};

}  // namespace zt::test
