// The full-screen view of a fractal window, offscreen: its display takes the window's place and gives it back; the
// image follows the monitor with "ResizeWithWindow" and gets its size back; the keys (Ctrl+Z, Page Up, Esc,
// Ctrl+F) and the black margin's popup menu.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <functional>

#include "controls/widgets/AdvPanel.h"
#include "document/InteractiveFractal.h"
#include "layers/History.h"
#include "shell/fractal/FractalCommands.h"
#include "shell/fractal/FractalDisplay.h"
#include "shell/fractal/FractalForm.h"
#include "shell/fractal/FullScreenForm.h"
#include "shell/fractal/SelectArea.h"
#include "shell/tests/FractalWindowFixture.h"

namespace zt::full_screen_form {
namespace {

using C = TFractalCommand;

class FullScreen : public test::FractalWindowFixture {
 protected:
  void SetUp() override {
    FractalWindowFixture::SetUp();
    // Large enough for a selection box above its smallest size.
    Settings().SetDefaultWidth(200);
    Settings().SetDefaultHeight(150);
    Settings().SetResizeWithWindow(false);
    Settings().SetShowAnimationBar(false);
  }
  void TearDown() override {
    if (TFractalForm::Status() != TAdjustStatus::adjNone && !DocumentList().empty())
      static_cast<TFractalForm*>(DocumentList().front())->SetStatus(TAdjustStatus::adjNone);
    FractalWindowFixture::TearDown();
  }
  static TFullScreenForm* View() {
    for (QWidget* window : QApplication::topLevelWidgets())
      if (auto* view = dynamic_cast<TFullScreenForm*>(window); view != nullptr && view->isVisible()) return view;
    return nullptr;
  }
  // Runs the Full Screen command; Inside runs in the view's loop and must close the view.
  static void ShowFullScreen(TFractalForm& form, std::function<void(TFullScreenForm& view)> inside) {
    bool ran = false;
    QTimer::singleShot(0, &form, [&] {
      TFullScreenForm* view = View();
      ASSERT_NE(view, nullptr);
      ran = true;
      inside(*view);
      if (View() != nullptr) {
        ADD_FAILURE() << "the view is still open";
        view->close();
      }
    });
    ASSERT_TRUE(form.Commands().Execute(C::fcFullScreen));
    EXPECT_TRUE(ran);
    EXPECT_FALSE(form.FullScreenShown());
  }
};

TEST_F(FullScreen, TheViewTakesTheDisplayAndItsKeysRunTheWindowsCommands) {
  TFractalForm* form = Window();
  TAdvPanel* display = &form->Display();
  for (int width : {202, 204}) {
    form->Fractal().BeginUpdate();
    form->Fractal().Resize(width, 150);
    form->Fractal().EndUpdate("Resize");
  }
  THistoryList& history = form->Fractal().History();
  ShowFullScreen(*form, [&](TFullScreenForm& view) {
    EXPECT_TRUE(form->FullScreenShown());
    EXPECT_TRUE(form->Commands().Action(C::fcFullScreen).isChecked());
    EXPECT_FALSE(form->Commands().Action(C::fcPopupDuplicate).isEnabled());
    EXPECT_EQ(view.geometry(), form->screen()->geometry());
    EXPECT_EQ(&form->Display(), &view.Display());
    // The image keeps its size, centred on the black.
    const double ratio = view.devicePixelRatioF();
    EXPECT_NEAR(view.Display().width() * ratio, 204, 1);
    EXPECT_NEAR(view.Display().x(), (view.width() - view.Display().width()) / 2, 1);
    // Ctrl+Z undoes one step, once.
    const int active = history.ActiveIndex();
    QTest::keyClick(&view.Display(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(history.ActiveIndex(), active - 1);
    // Page Up enters Select mode, the next one is the box's and shrinks it.
    QTest::keyClick(&view.Display(), Qt::Key_PageUp);
    ASSERT_EQ(TFractalForm::Status(), TAdjustStatus::adjSelect);
    ASSERT_TRUE(SelectArea().Visible());
    const double magnification = SelectArea().Magnification();
    QTest::keyClick(&view.Display(), Qt::Key_PageUp);
    EXPECT_GT(SelectArea().Magnification(), magnification);
    // The first Esc hides the box, the second leaves.
    QTest::keyClick(&view.Display(), Qt::Key_Escape);
    EXPECT_FALSE(SelectArea().Visible());
    EXPECT_EQ(TFractalForm::Status(), TAdjustStatus::adjNone);
    EXPECT_NE(View(), nullptr);
    QTest::keyClick(&view.Display(), Qt::Key_Escape);
  });
  EXPECT_EQ(&form->Display(), display);
  EXPECT_TRUE(form->Commands().Action(C::fcPopupDuplicate).isEnabled());
  EXPECT_FALSE(form->Commands().Action(C::fcFullScreen).isChecked());
}

TEST_F(FullScreen, WithResizeWithWindowTheImageTakesTheMonitorsSizeAndGetsItsSizeBack) {
  Settings().SetResizeWithWindow(true);
  // The window settled, or resized by the user just before (its image still to follow).
  for (const bool resizedJustBefore : {false, true}) {
    SCOPED_TRACE(resizedJustBefore ? "resized just before" : "settled");
    TFractalForm* form = Window();
    if (resizedJustBefore) form->resize(form->width() - 40, form->height() - 30);
    ShowFullScreen(*form, [&](TFullScreenForm& view) {
      const double ratio = view.devicePixelRatioF();
      // Still the monitor's size once the window's pending work has run.
      QTest::qWait(700);
      EXPECT_NEAR(form->Fractal().Width(), view.width() * ratio, 1);
      EXPECT_NEAR(form->Fractal().Height(), view.height() * ratio, 1);
      // Exactly as tall as the screen: one pixel taller, centred.
      EXPECT_EQ(view.Display().height(), view.height() + 1);
      EXPECT_EQ(view.Display().y(), 0);
      EXPECT_NEAR(view.Display().x(), (view.width() - view.Display().width()) / 2, 1);
      QTest::keyClick(&view.Display(), Qt::Key_F, Qt::ControlModifier);
    });
    // The image fills the window again.
    const auto fills = [form] {
      return QSize(form->Fractal().Width(), form->Fractal().Height()) == form->DisplayPart().AvailableDisplaySize();
    };
    EXPECT_TRUE(test::WaitFor(fills));
    delete form;
  }
}

TEST_F(FullScreen, ARightClickOnTheMarginOpensTheGeneralMenu) {
  TFractalForm* form = Window();
  ShowFullScreen(*form, [&](TFullScreenForm& view) {
    QTest::mouseClick(&view, Qt::RightButton, {}, QPoint(2, 2));
    QMenu& menu = form->Commands().GeneralMenu();
    EXPECT_TRUE(test::WaitFor([&] { return menu.isVisible(); }));
    menu.close();
    // The menu's Full Screen item leaves.
    form->Commands().Action(C::fcFullScreen).trigger();
  });
}

}  // namespace
}  // namespace zt::full_screen_form
