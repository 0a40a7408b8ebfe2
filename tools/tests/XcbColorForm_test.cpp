// The Select Color dialog in a real window on an X server (Xvfb with the xcb platform, with and without a window
// manager, at 96 DPI and at 144 DPI with Qt's scaling), opened for an animated colour selector and driven by real
// pointer and key input from xdotool. Skipped elsewhere.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdlib>

#include "controls/animation/AnimationColorSelector.h"
#include "controls/widgets/ColorBoxes.h"
#include "controls/widgets/TrackBar.h"
#include "controls/tests/XcbInput.h"
#include "tools/gradient/ColorForm.h"
#include "tools/gradient/ColorPicker.h"
#include "tools/gradient/NumberInput.h"

namespace zt::xcb_color_form {
namespace {

using namespace zt::testing;
using Channel = TColorForm::TChannel;

// Grabs the window from the screen by its id, so the picture shows what the X server displays.
// Without ZT_TEST_ARTIFACTS nothing is saved; a failed save marks the test failed but lets it run
// on.
void SaveScreenshot(QWidget& window, const QString& name) {
  const char* folder = std::getenv("ZT_TEST_ARTIFACTS");
  if (folder == nullptr) return;
  QDir().mkpath(folder);
  EXPECT_TRUE(window.screen()->grabWindow(window.winId()).save(QDir(folder).filePath(name + ".png")));
}

// What the test saw inside the modal dialog.
struct TSeen {
  // Tells a dialog that never appeared from one that gave wrong colours.
  bool Shown = false;
  TColor Before = 0;
  TColor Dragged = 0;
  TColor Swatch = 0;
  TColor Inputs = 0;
  TColor SelectorWhileDragged = 0;
  TColor SelectorWithoutPreview = 0;
  // Starts true, so the false expected at the end can only come from the reading after Ctrl+P.
  bool PreviewAfterCtrlP = true;
};

TEST(XcbColorForm, DraggingTheHueChangesTheSwatchAndTheInputsAndCtrlPAndEscapeRestoreTheSelector) {
  if (!OnXcb()) GTEST_SKIP() << "needs an X server";
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* selector = new TAnimationColorSelector;
  layout->addWidget(selector);
  window.setWindowTitle("Colour");
  window.setGeometry(100, 100, 200, 80);
  window.show();
  ASSERT_TRUE(Settled(window));
  const TColor original = RGB(200, 60, 60);
  selector->SetValue(original, 255);
  // Starts true, so the final check passes only if OnSelect ran and the dialog reported a cancel.
  bool accepted = true;
  selector->OnSelect = [&](TAnimationColorSelector& sender) { accepted = SelectAnimatedColor(sender, nullptr); };

  TSeen seen;
  QTimer timer;
  timer.setInterval(50);
  // Select() does not return while the modal dialog is open, so this callback drives the dialog
  // from inside its event loop and leaves its readings in seen.
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* form = dynamic_cast<TColorForm*>(QApplication::activeModalWidget());
    if (form == nullptr || !form->isVisible()) return;
    // The waits below process events; a timer still running would enter this callback again.
    timer.stop();
    seen.Shown = true;
    // Rejecting lets Select() return instead of hanging; the colours left at 0 then fail the
    // checks.
    if (!Settled(*form)) return form->reject();
    form->activateWindow();
    if (!QTest::qWaitFor([form] { return QApplication::activeWindow() == form; }, 3000)) return form->reject();
    seen.Before = form->SelectedColor();
    TAdvTrackBar& hue = form->TrackBar(Channel::chHue);
    const int y = hue.height() / 2;
    // The drag starts on the thumb itself and ends at three quarters of the bar: x = 150 for a
    // width of 200.
    Drag(ScreenPoint(hue, QPoint(hue.ThumbPos(), y)), ScreenPoint(hue, QPoint(hue.width() * 3 / 4, y)));
    QTest::qWait(200);
    seen.Dragged = form->SelectedColor();
    seen.Swatch = form->ColorBox().Color();
    seen.Inputs = RGB(form->Input(Channel::chRed).Position(), form->Input(Channel::chGreen).Position(),
                      form->Input(Channel::chBlue).Position());
    // Read before Ctrl+P, while the preview still passes the dialog's colour to the selector.
    seen.SelectorWhileDragged = selector->Color();
    SaveScreenshot(*form, "color-form-hue-dragged");
    Keys({"ctrl+p"});
    seen.PreviewAfterCtrlP = form->PreviewEnabled();
    seen.SelectorWithoutPreview = selector->Color();
    Keys({"Escape"});
  });
  // Must start before Select(), which blocks.
  timer.start();
  selector->Select();

  ASSERT_TRUE(seen.Shown);
  EXPECT_EQ(seen.Before, original);
  EXPECT_NE(seen.Dragged, original);
  EXPECT_EQ(seen.Swatch, seen.Dragged);
  EXPECT_EQ(seen.Inputs, seen.Dragged);
  EXPECT_EQ(seen.SelectorWhileDragged, seen.Dragged);
  EXPECT_FALSE(seen.PreviewAfterCtrlP);
  EXPECT_EQ(seen.SelectorWithoutPreview, original);
  EXPECT_FALSE(accepted);
  EXPECT_EQ(selector->Color(), original);
}

}  // namespace
}  // namespace zt::xcb_color_form
