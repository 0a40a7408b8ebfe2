#pragma once
// A main form over fresh settings (ShellFixture) with helpers for the tests of fractal windows.

#include <QApplication>
#include <QGuiApplication>
#include <cmath>
#include <string>

#include "controls/settings/UIConfigManager.h"
#include "document/InteractiveFractal.h"
#include "shell/fractal/FractalForm.h"
#include "shell/tests/ShellFixture.h"

namespace zt::test {

class FractalWindowFixture : public ShellFixture {
 protected:
  static TFractalUIConfiguration& Settings() { return UIConfigManager()->Fractal(); }

  // A shown, active fractal window whose history reset has run.
  template <class... TArgs>
  TFractalForm* Window(TArgs&&... args) {
    auto* form = CreateDocumentForm<TFractalForm>(std::forward<TArgs>(args)...);
    form->show();
    Activate(*form);
    QApplication::processEvents();
    return form;
  }
  // A recorded change of the document.
  static void Modify(TFractalForm& form) {
    form.Fractal().Resize(form.Fractal().Width() + 2, form.Fractal().Height());
    ASSERT_TRUE(form.Fractal().Modified());
  }
};

// For the tests on a real X server: new fractals are small, keep their size and open without the animation bar.
class XcbSmallFractalFixture : public ShellFixture {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real X server";
    ShellFixture::SetUp();
    UIConfigManager()->Fractal().SetDefaultWidth(240);
    UIConfigManager()->Fractal().SetDefaultHeight(180);
    UIConfigManager()->Fractal().SetResizeWithWindow(false);
    UIConfigManager()->Fractal().SetShowAnimationBar(false);
  }
  // Xdotool's place of a widget's point (device pixels from the screen's origin).
  static std::string At(const QWidget& widget, QPoint point) {
    const double ratio = widget.devicePixelRatioF();
    const QPoint global = widget.mapToGlobal(point);
    return std::to_string(std::lround(global.x() * ratio)) + " " + std::to_string(std::lround(global.y() * ratio));
  }
};

}  // namespace zt::test
