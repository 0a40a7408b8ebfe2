#pragma once
// A shown, active window with the controls under test, for tests of focus and typing.

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

namespace zt::testing {

class TActiveWindow {
 public:
  TActiveWindow() : FLayout(new QVBoxLayout(&Window)) {}

  template <typename T>
  T& Add(T* control) {
    FLayout->addWidget(control);
    return *control;
  }

  // Shows and activates the window and gives Control the focus.
  void Activate(QWidget& control) {
    Window.show();
    Window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&Window));
    control.setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    EXPECT_TRUE(control.hasFocus());
  }

  QWidget Window;

 private:
  QVBoxLayout* FLayout;
};

}  // namespace zt::testing
