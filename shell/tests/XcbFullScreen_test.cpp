// The full-screen view of a fractal window on a real X server, driven by xdotool: Ctrl+F shows the image alone on
// the whole monitor (centred on black, or with "ResizeWithWindow" calculated at the monitor's size), a right click
// on the black margin opens the general menu, Esc and Ctrl+F leave, and the window has its display and its image
// its size back. The views are kept as screenshots. Run by CTest on Xvfb with the other Xcb tests.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <cmath>
#include <functional>
#include <string>

#include "controls/widgets/AdvPanel.h"
#include "controls/tests/XcbInput.h"
#include "document/InteractiveFractal.h"
#include "shell/fractal/FractalCommands.h"
#include "shell/fractal/FractalForm.h"
#include "shell/fractal/FullScreenForm.h"
#include "shell/tests/FractalWindowFixture.h"
#include "shell/tests/support/CalculationWait.h"

namespace zt {
namespace {

class XcbFullScreen : public test::XcbSmallFractalFixture {
 protected:
  // A shown fractal window with its first image finished.
  TFractalForm* Window() {
    auto* form = CreateDocumentForm<TFractalForm>();
    form->show();
    Activate(*form);
    EXPECT_TRUE(test::WaitForCalculation(form->Fractal()));
    EXPECT_TRUE(testing::Settled(*form));
    return form;
  }
  static TFullScreenForm* View() {
    for (QWidget* window : QApplication::topLevelWidgets())
      if (auto* view = dynamic_cast<TFullScreenForm*>(window); view != nullptr && view->isVisible()) return view;
    return nullptr;
  }
  // Ctrl+F typed into the window; Inside runs in the view's own loop once the view is shown, active and fills the
  // monitor, and leaves it by real input.
  static void InFullScreen(TFractalForm& form, const std::function<void(TFullScreenForm& view)>& inside) {
    bool ran = false;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      TFullScreenForm* view = View();
      if (view == nullptr || QGuiApplication::focusWindow() != view->windowHandle()) return;
      if (view->geometry() != view->screen()->geometry()) return;
      poll.stop();
      ran = true;
      inside(*view);
    });
    poll.start();
    Xdotool("key ctrl+f");
    EXPECT_TRUE(test::WaitFor([&] { return ran && !form.FullScreenShown(); }, 20000));
    poll.stop();
  }
};

TEST_F(XcbFullScreen, TheImageShowsAloneOnTheMonitorUntilEscOrCtrlF) {
  TFractalForm* form = Window();
  TAdvPanel* display = &form->Display();
  const QSize size(form->Fractal().Width(), form->Fractal().Height());
  // Centred on black; a right click on the margin opens the general menu; Esc leaves.
  InFullScreen(*form, [&](TFullScreenForm& view) {
    EXPECT_EQ(&form->Display(), &view.Display());
    EXPECT_NEAR(view.Display().x(), (view.width() - view.Display().width()) / 2, 1);
    EXPECT_NEAR(view.Display().y(), (view.height() - view.Display().height()) / 2, 1);
    Screenshot("full-screen");
    QMenu& menu = form->Commands().GeneralMenu();
    Xdotool("mousemove --sync " + At(view, {4, 4}) + " click 3");
    ASSERT_TRUE(test::WaitFor([&] { return menu.isVisible(); }));
    EXPECT_TRUE(form->Commands().Action(TFractalCommand::fcFullScreen).isChecked());
    Screenshot("full-screen-menu");
    Xdotool("key Escape");
    ASSERT_TRUE(test::WaitFor([&] { return !menu.isVisible(); }));
    test::WaitFor([&] { return QGuiApplication::focusWindow() == view.windowHandle(); }, 2000);
    Xdotool("key Escape");
  });
  EXPECT_EQ(&form->Display(), display);
  EXPECT_EQ(QSize(form->Fractal().Width(), form->Fractal().Height()), size);

  // With ResizeWithWindow the image is calculated at the monitor's size; Ctrl+F leaves.
  form->SetResizeWithWindow(true);
  ASSERT_TRUE(test::WaitForCalculation(form->Fractal()));
  const QSize own(form->Fractal().Width(), form->Fractal().Height());
  InFullScreen(*form, [&](TFullScreenForm& view) {
    const QSize monitor = view.screen()->geometry().size() * view.devicePixelRatioF();
    EXPECT_NEAR(form->Fractal().Width(), monitor.width(), 1);
    EXPECT_NEAR(form->Fractal().Height(), monitor.height(), 1);
    EXPECT_TRUE(test::WaitForCalculation(form->Fractal()));
    Screenshot("full-screen-resized");
    Xdotool("key ctrl+f");
  });
  EXPECT_EQ(QSize(form->Fractal().Width(), form->Fractal().Height()), own);
  EXPECT_FALSE(Terminated());
}

}  // namespace
}  // namespace zt
