// Fractal windows on a real X server, driven by xdotool as a person would: Ctrl+D duplicates the active window into
// "Copy of ..." with the source's calculated picture, the copy becomes the active window of the fractal manager,
// Ctrl+F4 closes it (asking first when the document changed and the settings say so) and the manager forgets it.
// The tool bar's buttons show, on the screen, their pictures as the image lists draw them and nothing else, in both
// styles. A new window shows its whole tool bar within the screen. Run by CTest on Xvfb with the other Xcb tests
// (96 and 144 DPI); skipped on other platforms.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "controls/widgets/AdvScrollControls.h"
#include "controls/widgets/AdvSpeedButton.h"
#include "controls/widgets/AdvToolBar.h"
#include "document/InteractiveFractal.h"
#include "shell/fractal/FractalDisplay.h"
#include "shell/fractal/FractalForm.h"
#include "shell/fractal/FractalManager.h"
#include "shell/tests/ShellFixture.h"
#include "shell/tests/support/CalculationWait.h"

namespace zt {
namespace {

class XcbFractalWindow : public test::ShellFixture {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real X server";
    ShellFixture::SetUp();
    UIConfigManager()->Fractal().SetDefaultWidth(160);
    UIConfigManager()->Fractal().SetDefaultHeight(120);
  }
};

TEST_F(XcbFractalWindow, DuplicateAndCloseWithTheKeyboard) {
  auto* source = CreateDocumentForm<TFractalForm>();
  source->show();
  Activate(*source);
  ASSERT_TRUE(test::WaitForCalculation(source->Fractal()));
  EXPECT_EQ(FractalManager().FractalForm(), source);
  Screenshot("fractal-window");

  Xdotool("key ctrl+d");
  ASSERT_TRUE(test::WaitFor([] { return DocumentList().size() == 2; }));
  auto* copy = dynamic_cast<TFractalForm*>(DocumentList().back());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->windowTitle(), "Copy of Fractal1");
  ASSERT_TRUE(test::WaitFor([&] { return FractalManager().FractalForm() == copy; }));
  EXPECT_TRUE(copy->Fractal().Finished());
  Screenshot("duplicate");

  // A changed copy asks before it goes; Cancel keeps it.
  UIConfigManager()->Fractal().SetSaveWhenClosing(true);
  // Ctrl+F4 goes to the copy once the window system has given it the focus.
  Activate(*copy);
  copy->Fractal().Resize(copy->Fractal().Width() - 2, copy->Fractal().Height());
  FWatcher.PressCancel = true;
  Xdotool("key ctrl+F4");
  ASSERT_TRUE(test::WaitFor([&] { return FWatcher.Texts.size() == 1; }));
  EXPECT_EQ(FWatcher.Texts[0], "Save changes to 'Copy of Fractal1'?");
  EXPECT_EQ(DocumentList().size(), 2u);

  UIConfigManager()->Fractal().SetSaveWhenClosing(false);
  Activate(*copy);
  QPointer<TFractalForm> watch(copy);
  Xdotool("key ctrl+F4");
  ASSERT_TRUE(test::WaitFor([&] { return watch.isNull(); }));
  EXPECT_EQ(DocumentList().size(), 1u);
  // The manager forgot the copy; the source is active again once the window system gives it the focus.
  EXPECT_NE(FractalManager().FractalForm(), copy);
  Activate(*source);
  EXPECT_EQ(FractalManager().FractalForm(), source);
  EXPECT_FALSE(Terminated());
}

// A new window on fresh settings, as the first start opens it, is wide enough for every group of its tool bar and
// lies within the screen's work area: also on a small screen scaled by 1.5 (a run of its own), whose few logical
// pixels make 4:3 of its height narrower than the bar.
TEST_F(XcbFractalWindow, ANewWindowShowsItsWholeToolBarWithinTheScreen) {
  auto* form = CreateDocumentForm<TFractalForm>();
  form->show();
  Activate(*form);
  ASSERT_TRUE(test::WaitForCalculation(form->Fractal()));
  Screenshot("new-window");
  const TAdvToolBar& bar = *form->ToolBar();
  EXPECT_TRUE(bar.isVisible());
  EXPECT_EQ(bar.width(), form->width());
  for (const QWidget* control : bar.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (control->isVisible()) {
      EXPECT_LE(control->geometry().right(), bar.width() - 1)
          << control->objectName().toStdString() << " of a bar " << bar.width() << " wide";
    }
  }
  const QRect work = form->screen()->availableGeometry();
  EXPECT_TRUE(work.contains(form->geometry())) << form->width() << " x " << form->height();
}

// The screen's pixels of a widget (its device pixels, as xdotool counts them).
QImage OnScreen(const QImage& screen, const QWidget& widget) {
  const double ratio = widget.devicePixelRatioF();
  const QPoint global = widget.mapToGlobal(QPoint(0, 0));
  return screen
      .copy(static_cast<int>(std::lround(global.x() * ratio)), static_cast<int>(std::lround(global.y() * ratio)),
            static_cast<int>(std::lround(widget.width() * ratio)), static_cast<int>(std::lround(widget.height() * ratio)))
      .convertToFormat(QImage::Format_RGB32);
}

// A button at rest as it should look: its face, which the bar shows through it, and its picture in the middle
// (pressed one pixel down and right).
QImage ButtonAtRest(const TAdvSpeedButton& button, QRgb face) {
  const double ratio = button.devicePixelRatioF();
  QImage canvas(button.size() * ratio, QImage::Format_ARGB32_Premultiplied);
  canvas.setDevicePixelRatio(ratio);
  canvas.fill(face);
  QPainter painter(&canvas);
  const TAdvImageList& images = *button.Images();
  images.Draw(painter, (button.width() - images.Width()) / 2, (button.height() - images.Height()) / 2,
              button.ImageIndex(), button.isEnabled() ? TAdvImageState::bisNormal : TAdvImageState::bisDisabled);
  painter.end();
  return canvas.convertToFormat(QImage::Format_RGB32);
}

// How many pixels of two images of one size differ by more than a rounding step in a channel.
int DifferentPixels(const QImage& a, const QImage& b) {
  int count = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      if (std::abs(qRed(p) - qRed(q)) > 2 || std::abs(qGreen(p) - qGreen(q)) > 2 || std::abs(qBlue(p) - qBlue(q)) > 2)
        ++count;
    }
  return count;
}

// What is wrong with a button at rest on the screen: nothing (empty) when it shows its picture and no text.
std::string FaultAtRest(const QImage& screen, const TAdvSpeedButton& button) {
  if (button.Images() == nullptr || button.ImageIndex() < 0 || button.ImageIndex() >= button.Images()->Count())
    return "has no picture";
  const QImage shown = OnScreen(screen, button);
  if (shown.isNull()) return "is not on the screen";
  const QImage expected = ButtonAtRest(button, shown.pixel(0, 0));
  if (shown.size() != expected.size()) return "is shown at another size";
  QImage bare(shown.size(), QImage::Format_RGB32);
  bare.fill(shown.pixel(0, 0));
  if (DifferentPixels(shown, bare) == 0) return "shows nothing";
  if (const int different = DifferentPixels(shown, expected); different != 0)
    return "differs from its picture alone in " + std::to_string(different) + " pixels";
  return {};
}

TEST_F(XcbFractalWindow, TheToolBarButtonsShowTheirPicturesAndNoText) {
  auto* form = CreateDocumentForm<TFractalForm>();
  form->show();
  Activate(*form);
  TAdvToolBar& bar = *form->ToolBar();
  // The pointer away from the buttons, which it would light.
  Xdotool("mousemove 10000 10000");
  // The mode buttons in turn, so that each is checked once at rest (the one down shows a frame).
  for (TAdjustStatus mode : {TAdjustStatus::adjNone, TAdjustStatus::adjSelect}) {
    form->SetStatus(mode);
    for (TAdvToolBarStyle style : {TAdvToolBarStyle::tbsLargeIconsWithText, TAdvToolBarStyle::tbsSmallIcons}) {
      bar.SetStyle(style);
      std::vector<std::string> faults;
      const auto atRest = [&] {
        faults.clear();
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        for (int i = 0; i < bar.Count(); ++i)
          for (QWidget* control : bar.Items(i).Controls()) {
            const auto& button = dynamic_cast<const TAdvSpeedButton&>(*control);
            if (button.Down()) continue;
            if (const std::string fault = FaultAtRest(screen, button); !fault.empty())
              faults.push_back(button.objectName().toStdString() + " " + fault);
          }
        return faults.empty();
      };
      // Once the bar has laid itself out and painted in its new style.
      test::WaitFor(atRest, 10000);
      Screenshot(style == TAdvToolBarStyle::tbsSmallIcons ? "tool-bar-small-icons" : "tool-bar-large-icons");
      for (const std::string& fault : faults) ADD_FAILURE() << fault << " in style " << static_cast<int>(style);
    }
  }
  form->SetStatus(TAdjustStatus::adjNone);
}

// View > Hide Toolbar and Show Toolbar: the window shrinks or grows by the bar's height and the picture keeps its
// area, whether the document follows the window or not. No scroll bar shows, as none shows in a window made at the
// new size.
TEST_F(XcbFractalWindow, HidingAndShowingTheToolBarKeepsTheDocumentArea) {
  for (const bool follow : {false, true}) {
    SCOPED_TRACE(follow ? "the document follows the window" : "the document keeps its size");
    UIConfigManager()->Fractal().SetResizeWithWindow(follow);
    auto* form = CreateDocumentForm<TFractalForm>();
    form->show();
    Activate(*form);
    ASSERT_TRUE(test::WaitFor([&] { return form->Fractal().Finished(); }, 60000));
    TAdvScrollDisplay& box = form->ScrollBox();
    const auto scrollBars = [&] {
      return box.HorzScrollBar().IsScrollBarVisible() || box.VertScrollBar().IsScrollBarVisible();
    };
    const QSize area = box.viewport()->size(), image(form->Fractal().Width(), form->Fractal().Height());
    const int height = form->height(), bar = form->ToolBar()->height();
    ASSERT_FALSE(scrollBars());
    for (const bool show : {false, true}) {
      FMain->ToolbarAction().trigger();
      ASSERT_EQ(form->ToolBar()->isHidden(), !show);
      // Once the window has its new height (a window manager may pass sizes asked for earlier on the way) and the
      // display no longer takes it for a resize in progress: the area as before, no scroll bar, the same picture.
      const auto settled = [&] {
        return form->height() == (show ? height : height - bar) && !form->DisplayPart().InLiveResize() &&
               box.viewport()->size() == area && !scrollBars() &&
               QSize(form->Fractal().Width(), form->Fractal().Height()) == image;
      };
      EXPECT_TRUE(test::WaitFor(settled, 10000))
          << "window height " << form->height() << ", area " << box.viewport()->width() << " x "
          << box.viewport()->height() << " (was " << area.width() << " x " << area.height() << "), image "
          << form->Fractal().Width() << " x " << form->Fractal().Height() << ", scroll bars " << scrollBars();
      Screenshot(show ? "tool-bar-shown-again" : "tool-bar-hidden");
    }
    delete form;
  }
}

}  // namespace
}  // namespace zt
