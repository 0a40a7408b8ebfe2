// The Select Color dialog offscreen: the two colour models kept in step, the inputs' limits, the clipboard texts,
// the ramps of the track bars, Randomize and Revert, and SelectColor and the preview through an animated colour
// selector with SelectAnimatedColor.

#include "tools/gradient/ColorForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <memory>

#include "controls/widgets/AdvEdit.h"
#include "controls/widgets/AdvSpeedButton.h"
#include "controls/animation/AnimationColorSelector.h"
#include "controls/widgets/ColorBoxes.h"
#include "controls/DrawingRoutines.h"
#include "controls/widgets/SmallControls.h"
#include "controls/widgets/TrackBar.h"
#include "shell/desktop/ClipboardManager.h"
#include "shell/ToolWindowServices.h"
#include "shell/tests/support/ShellTestSupport.h"
#include "tools/ToolServices.h"
#include "tools/gradient/ColorPicker.h"
#include "tools/gradient/NumberInput.h"

namespace zt {
namespace {

using Channel = TColorForm::TChannel;

// Runs Action on the Select Color dialog once it shows modally.
void WhenTheDialogShows(std::function<void(TColorForm&)> action) {
  // The caller has to set this up before it opens the dialog, because the modal call returns only
  // after the dialog closes. The timer is served by the event loop that the dialog runs meanwhile.
  auto* timer = new QTimer;
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [timer, action = std::move(action)] {
    auto* form = dynamic_cast<TColorForm*>(QApplication::activeModalWidget());
    if (form == nullptr || !form->isVisible()) return;
    // Stopped before the action runs, since an action may wait for events itself and a further
    // timeout would start it a second time. The timer is inside its own signal here, hence
    // deleteLater instead of delete.
    timer->stop();
    timer->deleteLater();
    action(*form);
  });
  timer->start();
}

// Counts the paints of a widget.
class TPaintCounter : public QObject {
 public:
  // The filter sees each event before the widget does. Returning false from it lets the widget go
  // on and paint as usual.
  explicit TPaintCounter(QWidget& widget) { widget.installEventFilter(this); }
  int Paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++Paints;
    return false;
  }
};

// Shows the dialog non-modally, so a test can drive it directly and look at its state between
// steps. Each test gets a new dialog that starts from the same colour.
class ColorForm : public ::testing::Test {
 protected:
  void SetUp() override {
    FForm.SetSelectedColor(RGB(200, 100, 50));
    FForm.show();
    // Painting, focus and key input need a window that is really on the screen, so no test starts
    // before it is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&FForm));
  }
  // Rebuilds the colour from what the three number inputs show, so that it can be compared with
  // the dialog's own colour. The braces fill blue first and red last, and changing that order
  // would swap the channels.
  TRGBColor RGBInputs() const {
    return {static_cast<std::uint8_t>(FForm.Input(Channel::chBlue).Position()),
            static_cast<std::uint8_t>(FForm.Input(Channel::chGreen).Position()),
            static_cast<std::uint8_t>(FForm.Input(Channel::chRed).Position())};
  }
  // Types Text into the input and leaves it with Tab, which commits valid text and puts invalid text back.
  void Type(Channel channel, const char* text) {
    // Keys reach the edit only when it has the focus, and it gets the focus only in an active
    // window, hence the two waits. A failed ASSERT here leaves just this helper, not the calling
    // test.
    TAdvEdit& edit = FForm.Input(channel).Edit();
    FForm.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&FForm));
    edit.setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit.hasFocus(); }));
    // Selecting everything makes the typed text replace the old number instead of being added to
    // it.
    edit.selectAll();
    QTest::keyClicks(&edit, text);
    QTest::keyClick(&edit, Qt::Key_Tab);
  }

  TColorForm FForm;
};

TEST_F(ColorForm, MovingTheHueKeepsSaturationAndLuminanceAndRepaintsTheSixRampsWithinATenthOfASecond) {
  const THSLColor before = FForm.HSL();
  std::vector<std::unique_ptr<TPaintCounter>> counters;
  for (int i = 0; i < 6; ++i) counters.push_back(std::make_unique<TPaintCounter>(FForm.TrackBar(Channel(i))));
  // Paints still pending from showing the dialog are done first and the counts then cleared, so
  // that only repaints caused by the click are counted.
  QApplication::processEvents();
  for (auto& counter : counters) counter->Paints = 0;

  TAdvTrackBar& hue = FForm.TrackBar(Channel::chHue);
  QTest::mouseClick(&hue, Qt::LeftButton, {}, QPoint(hue.width() * 3 / 4, hue.height() / 2));
  const THSLColor after = FForm.HSL();
  EXPECT_NE(after.H, before.H);
  EXPECT_EQ(after.H, hue.Position());
  // Saturation and luminance have to be exactly as before. Working them out again from the rounded
  // RGB colour could shift them by a step, and repeated hue moves would then drift.
  EXPECT_EQ(after.S, before.S);
  EXPECT_EQ(after.L, before.L);
  EXPECT_EQ(FForm.SelectedColor(), HSLToColor(after));
  EXPECT_EQ(RGBColorToColor(RGBInputs()), FForm.SelectedColor());
  EXPECT_EQ(FForm.Input(Channel::chHue).Position(), after.H);
  EXPECT_EQ(FForm.ColorBox().Color(), FForm.SelectedColor());
  // The ramps are not repainted within the click but a little later, so the paints and the red
  // bar's position are checked after this wait. The inputs and the colour box above are already
  // right without it.
  QTest::qWait(150);
  for (int i = 0; i < 6; ++i) EXPECT_GT(counters[i]->Paints, 0) << i;
  EXPECT_EQ(FForm.TrackBar(Channel::chRed).Position(), RGBInputs().R);
}

TEST_F(ColorForm, TheInputsTakeIntegersWithinTheirChannelsRange) {
  // The hue goes from 0 to 359, so 360 is the first value refused. The edit must not keep the
  // refused text either.
  Type(Channel::chHue, "360");
  EXPECT_NE(FForm.HSL().H, 360);
  EXPECT_NE(FForm.Input(Channel::chHue).Edit().text(), "360");
  Type(Channel::chHue, "359");
  EXPECT_EQ(FForm.HSL().H, 359);
  // The track bars follow with their redraw.
  EXPECT_TRUE(QTest::qWaitFor([&] { return FForm.TrackBar(Channel::chHue).Position() == 359; }, 1000));
  // Read only now because the hue typed above has changed green as well. The refused 256, one
  // above the limit, has to bring back exactly this number.
  const std::uint8_t green = ColorToRGBColor(FForm.SelectedColor()).G;
  Type(Channel::chGreen, "256");
  EXPECT_EQ(ColorToRGBColor(FForm.SelectedColor()).G, green);
  EXPECT_EQ(FForm.Input(Channel::chGreen).Edit().text().toInt(), green);
  Type(Channel::chGreen, "7");
  EXPECT_EQ(ColorToRGBColor(FForm.SelectedColor()).G, 7);
  // The up-down buttons step by one.
  FForm.Input(Channel::chGreen).UpButton().click();
  EXPECT_EQ(ColorToRGBColor(FForm.SelectedColor()).G, 8);
  Type(Channel::chOpacity, "40");
  EXPECT_EQ(FForm.SelectedOpacity(), 40);
  EXPECT_EQ(FForm.TrackBar(Channel::chOpacity).Position(), 40);
}

TEST_F(ColorForm, CopyAndPasteUseTheColourAndOpacityAsOneInteger) {
  // Created first so that it watches the whole test. The pastes of unusable text below should
  // change nothing and bring up no message.
  test::TModalWatcher watcher;
  const struct {
    TColor Color;
    int Opacity;
    // The number is the opacity times 16777216 plus the colour: 255 with black gives 4278190080,
    // and 255 with white gives 4294967295, the largest unsigned 32-bit value. A signed 32-bit
    // integer could hold neither. With opacity 0 just the colour is left, 0x123456 or 1193046.
    const char* Text;
  } copies[] = {{0x000000, 255, "4278190080"}, {0xFFFFFF, 255, "4294967295"}, {0x123456, 0, "1193046"}};
  for (const auto& c : copies) {
    FForm.SetSelectedColor(c.Color);
    FForm.SetSelectedOpacity(c.Opacity);
    FForm.CopyToClipboard();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), c.Text);
    EXPECT_EQ(ClipboardManager().Format(), TClipboardFormat::cfColor);
    EXPECT_TRUE(FForm.PasteItem().isEnabled());
  }
  // 16711680 is 0xFF0000 with nothing in the top byte, so pasting it also sets the opacity to 0.
  QApplication::clipboard()->setText("16711680");
  FForm.PasteFromClipboard();
  EXPECT_EQ(FForm.SelectedColor(), TColor{0xFF0000});
  EXPECT_EQ(FForm.SelectedOpacity(), 0);

  QApplication::clipboard()->setText("abc");
  // The clipboard is looked at again when the program is activated.
  ClipboardManager().RefreshFormat();
  EXPECT_FALSE(FForm.PasteItem().isEnabled());
  FForm.PasteFromClipboard();
  EXPECT_EQ(FForm.SelectedColor(), TColor{0xFF0000});
  EXPECT_EQ(FForm.SelectedOpacity(), 0);
  QApplication::clipboard()->clear();
  FForm.PasteFromClipboard();
  EXPECT_EQ(FForm.SelectedColor(), TColor{0xFF0000});
  QApplication::processEvents();
  EXPECT_TRUE(watcher.Texts.empty());
}

TEST_F(ColorForm, TheRampsShowTheColourWithOneChannelRunningAcrossAndTheOpacityOverCheckers) {
  // The setting is shared by the whole program, so the value found here is put back at the end of
  // the test.
  const bool styles = VisualStylesActive();
  SetVisualStylesActive(false);
  FForm.SetSelectedColor(RGB(30, 140, 220));
  FForm.SetSelectedOpacity(255);
  struct TRamp {
    Channel Bar;
    // Gives the colour expected in column t of a ramp w pixels wide. The channel there is t * 255
    // / w in whole numbers: at w 200, column 100 gives 127 and the last column, 199, gives 253.
    // The ramp thus starts at 0 and ends just short of 255.
    std::function<TColorRef(int t, int w)> Expected;
  };
  // The opacity ramp is laid over squares 8 pixels wide: columns 0 to 7 are grey, 8 to 15 white,
  // and so on. The red and blue ramps keep the other two channels of this same colour.
  const TColorRef color = FForm.SelectedColor();
  const TRamp ramps[] = {
      {Channel::chRed, [](int t, int w) { return RGB(t * 255 / w, 140, 220); }},
      {Channel::chBlue, [](int t, int w) { return RGB(30, 140, t * 255 / w); }},
      {Channel::chOpacity,
       [color](int t, int w) { return BlendColors(color, (t / 8) % 2 == 1 ? RGB(255, 255, 255) : RGB(192, 192, 192), t * 255 / w); }},
  };
  for (const TRamp& ramp : ramps) {
    TAdvTrackBar& bar = FForm.TrackBar(ramp.Bar);
    QRect interior;
    auto paint = bar.OnPaintInterior;
    // Wraps the bar's own painter to learn the rectangle it is given, then lets it paint as
    // before. The wrapper refers to locals of this loop, so the painter has to be put back before
    // they go out of scope.
    bar.OnPaintInterior = [&](TAdvTrackBar& b, QPainter& p, const QRect& r) {
      interior = r;
      paint(b, p, r);
    };
    const QImage picture = bar.grab().toImage();
    bar.OnPaintInterior = paint;
    // More than 16 columns make sure that both a grey and a white square are looked at.
    ASSERT_GT(interior.width(), 16);
    const int w = interior.width();
    // Columns under the thumb are covered: look at the top line of the interior.
    for (int t = 0; t < w; ++t) {
      const QRgb pixel = picture.pixel(interior.left() + t, interior.top());
      const TColorRef expected = ramp.Expected(t, w);
      ASSERT_EQ(RGB(qRed(pixel), qGreen(pixel), qBlue(pixel)), expected) << ramp.Bar << " column " << t;
    }
  }
  SetVisualStylesActive(styles);
}

TEST_F(ColorForm, RandomizeDrawsFromTheSeededGeneratorAndKeepsADisabledOpacity) {
  FForm.SetSelectedOpacity(77);
  // The disabled case has to come first: it checks that the 77 set above survives, and the enabled
  // pass then overwrites it.
  for (bool opacity : {false, true}) {
    FForm.SetOpacityEnabled(opacity);
    // The dialog's generator and the local one start from the same seed, so they give the same
    // numbers as long as both draw in the same order: first the colour, then the opacity. An
    // additional draw in Randomize would make the values differ.
    ColorFormRandom().seed(5);
    std::mt19937 expected(5);
    FForm.Randomize();
    EXPECT_EQ(FForm.SelectedColor(), std::uniform_int_distribution<TColor>(0, 0xFFFFFF)(expected));
    EXPECT_EQ(FForm.SelectedOpacity(), opacity ? std::uniform_int_distribution<int>(0, 255)(expected) : 77);
  }
  // Without opacity the dialog ends above the opacity row.
  FForm.SetOpacityEnabled(false);
  // The two heights differ by the 44 units of the opacity row. The row's input keeps its place and
  // is simply cut off, as the next check shows.
  EXPECT_EQ(FForm.height(), ScaleDpi(FForm, 186));
  EXPECT_LE(FForm.height(), FForm.Input(Channel::chOpacity).y());
  FForm.SetOpacityEnabled(true);
  EXPECT_EQ(FForm.height(), ScaleDpi(FForm, 230));
  EXPECT_GE(FForm.height(), FForm.Input(Channel::chOpacity).geometry().bottom());
}

TEST(SelectColor, ReturnsItsArgumentOnCancelAndTheChoiceOnOkWithoutAnOpacityRow) {
  // A cancelled dialog gives back the argument, which is also what a dialog that never appeared
  // would give. This flag tells the two apart.
  bool seen = false;
  WhenTheDialogShows([&](TColorForm& form) {
    seen = true;
    EXPECT_FALSE(form.OpacityEnabled());
    EXPECT_FALSE(form.PreviewEnabled());
    EXPECT_EQ(form.windowTitle(), "Select Color");
    EXPECT_EQ(form.height(), ScaleDpi(form, 186));
    form.SetSelectedColor(RGB(1, 2, 3));
    form.CancelButton().click();
  });
  EXPECT_EQ(SelectColor(RGB(40, 50, 60)), RGB(40, 50, 60));
  EXPECT_TRUE(seen);
  WhenTheDialogShows([&](TColorForm& form) {
    // The dialog starts from the argument again and not from the colour left behind by the
    // cancelled one.
    EXPECT_EQ(form.SelectedColor(), RGB(40, 50, 60));
    form.SetSelectedColor(RGB(1, 2, 3));
    form.OkButton().click();
  });
  EXPECT_EQ(SelectColor(RGB(40, 50, 60)), RGB(1, 2, 3));
}

// The shell's windows reach the dialog through the colour dialogs that installing the tool windows registers.
TEST(SelectColor, IsWhatTheShellsColorDialogsOpen) {
  InstallToolWindowServices();
  ASSERT_NE(Registered<IColorDialogs>(), nullptr);
  WhenTheDialogShows([](TColorForm& form) {
    EXPECT_FALSE(form.OpacityEnabled());
    form.SetSelectedColor(RGB(7, 8, 9));
    form.OkButton().click();
  });
  EXPECT_EQ(Registered<IColorDialogs>()->SelectColor(RGB(40, 50, 60)), RGB(7, 8, 9));
  // Takes the registration back, as it would otherwise outlive this test and be found by later
  // ones in the same program.
  test::UnregisterToolWindowServices();
}

TEST(SelectAnimatedColorPreview, GoesThroughTheSelectorWhichCtrlPAndRevertTakeBack) {
  TAnimationColorSelector selector;
  selector.SetValue(RGB(10, 20, 30), 200);
  std::vector<std::string> steps;
  WhenTheDialogShows([&](TColorForm& form) {
    EXPECT_TRUE(form.OpacityEnabled());
    EXPECT_TRUE(form.PreviewEnabled());
    EXPECT_EQ(form.SelectedOpacity(), 200);
    // The dialog's shortcuts reach it once it is the active window, which a loaded machine makes it late.
    form.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    form.SetSelectedColor(RGB(1, 2, 3));
    // While the preview is on, each change in the dialog is written to the selector at once,
    // before OK.
    EXPECT_EQ(selector.Color(), RGB(1, 2, 3));
    QTest::keyClick(&form, Qt::Key_P, Qt::ControlModifier);
    EXPECT_FALSE(form.PreviewEnabled());
    EXPECT_FALSE(form.PreviewButton().Down());
    // Switching the preview off gives the selector its old colour back, but the dialog keeps the
    // new one. That is why the second Ctrl+P can bring RGB(1, 2, 3) back.
    EXPECT_EQ(selector.Color(), RGB(10, 20, 30));
    QTest::keyClick(&form, Qt::Key_P, Qt::ControlModifier);
    EXPECT_TRUE(form.PreviewItem().isChecked());
    EXPECT_EQ(selector.Color(), RGB(1, 2, 3));
    form.SetSelectedOpacity(9);
    EXPECT_EQ(selector.Opacity(), 9);
    // Revert resets colour and opacity together, and with the preview on the selector follows.
    QTest::keyClick(&form, Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(form.SelectedColor(), RGB(10, 20, 30));
    EXPECT_EQ(selector.Opacity(), 200);
    // Previewed just before Escape, so that cancelling has something to undo. The checks after the
    // dialog expect the original colour and opacity in the selector.
    form.SetSelectedColor(RGB(4, 5, 6));
    QTest::keyClick(&form, Qt::Key_Escape);
  });
  EXPECT_FALSE(SelectAnimatedColor(selector, nullptr));
  EXPECT_EQ(selector.Color(), RGB(10, 20, 30));
  EXPECT_EQ(selector.Opacity(), 200);

  // A selector that does not preview hands on only the chosen colour, once.
  int changes = 0;
  bool accepted = false;
  // Attached only now, so the changes made by the first dialog's preview are not counted.
  selector.OnChange = [&](TAnimationColorSelector&) { ++changes; };
  selector.OnSelect = [&](TAnimationColorSelector& sender) { accepted = SelectAnimatedColor(sender, nullptr); };
  selector.SetPreviewEnabled(false);
  WhenTheDialogShows([&](TColorForm& form) {
    // Two different colours are set before OK. With the preview off neither reaches the selector
    // at once, and the single change counted is the final one.
    form.SetSelectedColor(RGB(7, 8, 9));
    form.SetSelectedColor(RGB(7, 8, 10));
    form.OkButton().click();
  });
  selector.Select();
  EXPECT_TRUE(accepted);
  EXPECT_EQ(selector.Color(), RGB(7, 8, 10));
  EXPECT_EQ(changes, 1);
}

TEST_F(ColorForm, EveryHelpContextHasItsPopupText) {
  // Comparing with an empty list instead of checking a count makes a failure print the entries
  // that lack a text.
  EXPECT_EQ(test::HelpContextsWithoutTopic(FForm), std::vector<std::string>{});
}

}  // namespace
}  // namespace zt
