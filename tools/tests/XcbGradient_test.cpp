// The Gradient window on a real X server, driven by xdotool as a person would: a node of the red curve dragged up
// recolours the fractal window after one undo step, a rubber band selects the nodes inside it, the eyedropper picks
// from other windows, and the fractal window's Ctrl+J and Ctrl+4 open the Adjust and Randomize dialogs. Run by CTest
// on Xvfb at 96 DPI and at 144 DPI with Qt's scaling, with and without a window manager; skipped elsewhere.
// The screenshots stay in the run's artifact folder.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QMenu>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <memory>
#include <string>

#include "controls/widgets/AdvEdit.h"
#include "controls/widgets/SmallControls.h"
#include "controls/tests/XcbInput.h"
#include "document/InteractiveFractal.h"
#include "engine/Layer.h"
#include "shell/fractal/FractalDisplay.h"
#include "shell/fractal/FractalForm.h"
#include "shell/tests/ShellFixture.h"
#include "shell/tests/support/CalculationWait.h"
#include "tools/gradient/GradientAdjustForm.h"
#include "tools/gradient/GradientRandomizeForm.h"
#include "tools/gradient/GradientToolForm.h"
#include "tools/gradient/NumberInput.h"
#include "tools/tests/FractalWindowSettings.h"

namespace zt {
namespace {

class XcbGradient : public test::ShellFixture {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real X server";
    RegisterGradientToolForm();
    ShellFixture::SetUp();
    test::UseFixedFractalWindows(160, 120);
    FWindow = CreateDocumentForm<TFractalForm>();
    FWindow->show();
    Activate(*FWindow);
    ASSERT_TRUE(test::WaitForCalculation(FWindow->Fractal()));
    TToolConfig& tool = FMain->ToolManager().ToolClasses(ToolClassName(TToolKind::tkGradient));
    tool.SetDocked(false);
    tool.Show();
    FForm = dynamic_cast<TGradientToolForm*>(tool.Form());
    ASSERT_NE(FForm, nullptr);
    ASSERT_TRUE(test::WaitFor([&] { return FForm->isVisible() && FForm->windowHandle()->isExposed(); }));
    FGradient = &FWindow->Fractal().ActiveLayer()->Gradient();
    FGradient->BeginUpdate();
    FGradient->Color().Clear();
    const TRGBAColor colors[] = {{20, 40, 60, 255}, {200, 90, 30, 255}, {40, 180, 90, 255}, {90, 20, 200, 255}};
    for (int i = 0; i < 4; ++i) FGradient->Color().GetItem(FGradient->Color().Insert(50 + 100 * i)).Color().SetValue(colors[i]);
    FGradient->Color().SetActive(true);
    FGradient->EndUpdate("Test Gradient");
    FGradient->FinishUpdate();
    ASSERT_TRUE(test::WaitForCalculation(FWindow->Fractal()));
    ASSERT_TRUE(testing::Settled(*FWindow));
    ASSERT_TRUE(testing::Settled(*FForm));
  }

  // Xdotool's words for a point of Widget, in the X server's pixels of its window.
  static std::string Inside(const QWidget& widget, QPoint p) {
    const QWidget& window = *widget.window();
    const QPoint device = widget.mapTo(&window, p) * window.devicePixelRatio();
    return "--window " + std::to_string(window.winId()) + " " + std::to_string(device.x()) + " " +
           std::to_string(device.y());
  }
  QPoint NodePoint(TGradientCurve& curve, int item) {
    const TCurvePoint p = curve.NodePoint(curve.Items()->GetItem(item));
    return {p.X, p.Y};
  }
  // Presses at From, moves to To in steps and releases there.
  static void Drag(const QWidget& widget, QPoint from, QPoint to) {
    std::string words = "mousemove --sync " + Inside(widget, from) + " mousedown 1 sleep 0.1";
    for (int step = 1; step <= 5; ++step) words += " mousemove " + Inside(widget, from + (to - from) * step / 5) + " sleep 0.05";
    Xdotool(words + " sleep 0.1 mouseup 1");
  }
  QImage Picture() const { return FWindow->Display().grab().toImage(); }
  static void Click(const QWidget& widget, QPoint p, int button = 1) {
    Xdotool("mousemove --sync " + Inside(widget, p) + " sleep 0.2 click " + std::to_string(button) + " sleep 0.2");
  }
  // Ctrl+Shift+E in the Gradient window.
  void StartEyedropper() {
    FForm->activateWindow();
    ASSERT_TRUE(test::WaitFor([&] { return FForm->isActiveWindow(); }));
    Xdotool("key --window " + std::to_string(FForm->winId()) + " ctrl+shift+e");
    ASSERT_TRUE(test::WaitFor([] { return Eyedropper().Active(); }));
  }

  TFractalForm* FWindow = nullptr;
  TGradientToolForm* FForm = nullptr;
  TGradient* FGradient = nullptr;
};

TEST_F(XcbGradient, ANodeDraggedOnTheRedCurveRecoloursTheFractalAsOneUndoStep) {
  Screenshot("gradient-window");
  TGradientCurve& red = FForm->GetCurve(TGradientCurveType::gtRed);
  const QImage before = Picture();
  THistoryList& history = FWindow->Fractal().History();
  const int steps = history.Count();
  const QPoint node = NodePoint(red, 1);
  const int redBefore = FGradient->Color().GetItem(1).GetChannel(TGradientColorChannel::gcRed);
  // Well past the drag threshold, however small the curve.
  Drag(red, node, node + QPoint(0, -std::max(red.height() / 3, 3 * QApplication::startDragDistance())));
  ASSERT_TRUE(test::WaitFor([&] { return history.Count() == steps + 1; }));
  ASSERT_TRUE(
      test::WaitForCalculation(FWindow->Fractal(), [&] { return FWindow->Fractal().Finished() && Picture() != before; }));
  // One step still, with the drag's recolouring calculated and shown.
  EXPECT_EQ(history.Count(), steps + 1);
  EXPECT_GT(FGradient->Color().GetItem(1).GetChannel(TGradientColorChannel::gcRed), redBefore + 40);
  EXPECT_EQ(FGradient->Color().GetItem(1).Position(), 150);
  EXPECT_TRUE(FGradient->Color().GetItem(1).Selected());
  Screenshot("gradient-dragged");
}

TEST_F(XcbGradient, ARubberBandSelectsTheNodesInsideIt) {
  TGradientCurve& red = FForm->GetCurve(TGradientCurveType::gtRed);
  FGradient->Color().SelectNone();
  const QPoint first = NodePoint(red, 1), second = NodePoint(red, 2);
  const QPoint from(first.x() - 8, 1), to(second.x() + 8, red.height() - 2);
  Drag(red, from, to);
  // The band selects while it is drawn; it is gone once the release arrived.
  ASSERT_TRUE(test::WaitFor([&] { return FGradient->Color().Selected() == 2 && red.SelectRect().Right == 0; }));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(FGradient->Color().GetItem(i).Selected(), i == 1 || i == 2) << i;
  Screenshot("gradient-rubber-band");
}

TEST_F(XcbGradient, TheEyedropperPicksFromAnotherFractalWindowAndAnotherCurveButNotWithTheRightButton) {
  // Another document whose gradient is one colour everywhere, beside the Gradient window.
  auto* other = CreateDocumentForm<TFractalForm>();
  TGradient& otherGradient = other->Fractal().ActiveLayer()->Gradient();
  otherGradient.BeginUpdate();
  otherGradient.Color().Clear();
  otherGradient.Color().GetItem(otherGradient.Color().Insert(0)).Color().SetValue({30, 160, 90, 255});
  otherGradient.EndUpdate("Test Gradient");
  // Side by side on the right of the screen, clear of the Gradient window.
  const QRect screen = FWindow->screen()->availableGeometry();
  FWindow->resize(screen.width() / 2 - 20, screen.height() / 3);
  FWindow->move(screen.center().x() + 10, 0);
  other->resize(FWindow->size());
  other->move(screen.center().x() + 10, screen.center().y());
  other->show();
  const auto exposed = [&] { return other->windowHandle()->isExposed() && other->Fractal().Finished(); };
  ASSERT_TRUE(test::WaitForCalculation(other->Fractal(), exposed));
  Activate(*FWindow);
  QApplication::processEvents();
  ASSERT_EQ(FForm->Gradient(), FGradient);
  FGradient->Color().BeginUpdate();
  FGradient->Color().SelectNone();
  FGradient->Color().GetItem(1).SetSelected(true);
  FGradient->Color().EndUpdate({});

  // A corner of the other document lies outside the set: the gradient's colour.
  StartEyedropper();
  Screenshot("gradient-eyedropper-other-window");
  Click(other->Display(), QPoint(3, 3));
  ASSERT_TRUE(test::WaitFor([] { return !Eyedropper().Active(); }));
  EXPECT_EQ(FGradient->Color().GetItem(1).Color().Value().Value(), TRGBAColor({30, 160, 90, 255}).Value());
  EXPECT_FALSE(FForm->MenuItem(TGradientMenuItem::miEyedropper).isChecked());
  // The window picked from may take over the tool windows once the mode has ended.
  Activate(*FWindow);
  ASSERT_TRUE(test::WaitFor([&] { return FForm->Gradient() == FGradient; }));

  // Another gradient's curve: the colour at the position under the pointer.
  TGradientRedCurve curve;
  TGradient shown(nullptr);
  shown.BeginUpdate();
  shown.Color().Clear();
  shown.Color().GetItem(shown.Color().Insert(0)).Color().SetValue({200, 10, 70, 255});
  shown.EndUpdate({});
  curve.SetGradient(&shown);
  curve.setGeometry(screen.center().x() - 320, screen.center().y() + screen.height() / 4, 300, 60);
  curve.show();
  ASSERT_TRUE(test::WaitFor([&] { return curve.windowHandle() && curve.windowHandle()->isExposed(); }));
  StartEyedropper();
  // The right button picks nothing.
  Click(curve, QPoint(150, 30), 3);
  EXPECT_TRUE(Eyedropper().Active());
  EXPECT_TRUE(FForm->MenuItem(TGradientMenuItem::miEyedropper).isChecked());
  EXPECT_EQ(FGradient->Color().GetItem(1).Color().Value().Value(), TRGBAColor({30, 160, 90, 255}).Value());
  Screenshot("gradient-eyedropper");
  Click(curve, QPoint(150, 30));
  ASSERT_TRUE(test::WaitFor([] { return !Eyedropper().Active(); }));
  EXPECT_EQ(FGradient->Color().GetItem(1).Color().Value().Value(), TRGBAColor({200, 10, 70, 255}).Value());
  curve.SetGradient(nullptr);
  delete other;
}

TEST_F(XcbGradient, TheMenuAndBothDialogsShow) {
  TGradientCurve& red = FForm->GetCurve(TGradientCurveType::gtRed);
  Click(red, QPoint(red.width() / 2, 3), 3);
  ASSERT_TRUE(test::WaitFor([&] {
    return FForm->PopupMenu().isVisible() && FForm->PopupMenu().windowHandle()->isExposed();
  }));
  Screenshot("gradient-menu");
  EXPECT_TRUE(FForm->MenuItem(TGradientMenuItem::miInsert).isVisible());
  Xdotool("key Escape");
  ASSERT_TRUE(test::WaitFor([&] { return !FForm->PopupMenu().isVisible(); }));
  const struct {
    TGradientMenuItem Item;
    const char* Shot;
  } dialogs[] = {{TGradientMenuItem::miAdjustColors, "gradient-adjust"},
                 {TGradientMenuItem::miRandomizeCustom, "gradient-randomize"}};
  for (const auto& dialog : dialogs) {
    bool shown = false;
    auto* timer = new QTimer;
    timer->setInterval(50);
    QObject::connect(timer, &QTimer::timeout, [&, timer, shot = dialog.Shot] {
      auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (modal == nullptr || !modal->windowHandle() || !modal->windowHandle()->isExposed()) return;
      timer->stop();
      timer->deleteLater();
      EXPECT_TRUE(testing::Settled(*modal));
      shown = true;
      Screenshot(shot);
      modal->reject();
    });
    timer->start();
    FForm->MenuItem(dialog.Item).trigger();
    EXPECT_TRUE(shown) << dialog.Shot;
  }
}

TEST_F(XcbGradient, CtrlJAndCtrl4InTheFractalWindowOpenTheDialogsOnItsGradient) {
  THistoryList& history = FWindow->Fractal().History();
  const struct {
    const char* Key;
    const char* Undo;
    const char* Shot;
  } keys[] = {{"ctrl+j", kAdjustColorsUndo, "fractal-adjust"}, {"ctrl+4", kRandomizeGradientUndo, "fractal-randomize"}};
  for (const auto& key : keys) {
    SCOPED_TRACE(key.Key);
    const std::string before = FGradient->SaveToParText("G");
    const int steps = history.Count();
    bool shown = false;
    // The dialog runs its own loop: the test goes on from a timer inside it.
    auto* timer = new QTimer;
    timer->setInterval(50);
    QObject::connect(timer, &QTimer::timeout, [&, timer] {
      auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (modal == nullptr || !modal->windowHandle() || !modal->windowHandle()->isExposed()) return;
      timer->stop();
      timer->deleteLater();
      shown = true;
      EXPECT_TRUE(testing::Settled(*modal));
      TAdvButton* ok = nullptr;
      if (auto* adjust = dynamic_cast<TGradientAdjustForm*>(modal)) {
        // Red +100 typed into its input previews on the gradient (red at full without the balance's shift).
        adjust->PreserveCheck().setChecked(false);
        TAdvEdit& red = adjust->Input(TGradientAdjustForm::arRed).Edit();
        Click(red, QPoint(red.width() / 2, red.height() / 2));
        Xdotool("key ctrl+a type 100");
        Xdotool("key Tab");
        EXPECT_TRUE(test::WaitFor([&] { return FGradient->Color().GetItem(0).GetChannel(TGradientColorChannel::gcRed) == 255; }));
        ok = &adjust->OkButton();
      } else if (auto* randomize = dynamic_cast<TGradientRandomizeForm*>(modal)) {
        ok = &randomize->OkButton();
      }
      Screenshot(key.Shot);
      if (ok == nullptr) return modal->reject();
      Click(*ok, QPoint(ok->width() / 2, ok->height() / 2));
    });
    timer->start();
    Activate(*FWindow);
    FWindow->Display().setFocus();
    Xdotool("key --window " + std::to_string(FWindow->winId()) + " " + key.Key);
    ASSERT_TRUE(test::WaitFor([&] { return shown && QApplication::activeModalWidget() == nullptr; }, 20000));
    EXPECT_NE(FGradient->SaveToParText("G"), before);
    if (std::string(key.Undo) == kAdjustColorsUndo) {
      for (int i = 0; i < FGradient->Color().Count(); ++i)
        EXPECT_EQ(FGradient->Color().GetItem(i).GetChannel(TGradientColorChannel::gcRed), 255) << i;
    }
    ASSERT_EQ(history.Count(), steps + 1);
    EXPECT_EQ(history.GetItem(history.Count() - 1).Caption(), key.Undo);
  }
}

}  // namespace
}  // namespace zt
