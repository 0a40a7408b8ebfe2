#pragma once
// A main form with the animation tools installed (the animation bar under every fractal window, the Color Cycling
// window, the fractal window's animation commands) and fractal windows on the animated test document.

#include <QApplication>
#include <QTest>
#include <string>

#include "controls/widgets/AdvEdit.h"
#include "controls/toolwindows/ToolManager.h"
#include "controls/settings/UIConfigManager.h"
#include "document/InteractiveFractal.h"
#include "shell/fractal/FractalForm.h"
#include "shell/ToolWindowServices.h"
#include "shell/tests/ShellFixture.h"
#include "tools/ToolServices.h"
#include "tools/animation/AnimationFrame.h"
#include "tools/animation/AnimationManager.h"
#include "tools/animation/CyclingToolForm.h"
#include "tools/tests/support/ToolTestDocument.h"

namespace zt::test {

class AnimationToolsFixture : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    InstallToolWindowServices();
    // The main form registers the tool window classes it finds when it is made.
    FMain.reset();
    MakeMainForm();
    TFractalUIConfiguration& settings = UIConfigManager()->Fractal();
    settings.SetDefaultWidth(48);
    settings.SetDefaultHeight(36);
    settings.SetResizeWithWindow(false);
    settings.SetShowAnimationBar(true);
    settings.SetPreviewFramesPerSecond(10);
    settings.SetColorCyclingSpeed(2);
  }
  void TearDown() override {
    AnimationManager().Stop();
    ShellFixture::TearDown();
  }

  // A shown, active fractal window on the animated test document.
  TFractalForm* Window() {
    auto* form = CreateDocumentForm<TFractalForm>();
    MakeAnimatedDocument(form->Fractal());
    form->show();
    Activate(*form);
    QApplication::processEvents();
    return form;
  }
  static TAnimationFrame& Bar(TFractalForm& window) {
    auto* bar = dynamic_cast<TAnimationFrame*>(window.AnimationBar());
    if (bar == nullptr) throw std::logic_error("the window has no animation bar");
    return *bar;
  }
  static TAnimationController& Controller(TFractalForm& window) { return window.Fractal().AnimationController(); }
  // Typed text is taken only from the focused edit.
  static void Type(TAdvEdit& edit, const QString& text) {
    if (!edit.hasFocus()) {
      edit.window()->show();
      Activate(*edit.window());
      edit.setFocus();
      ASSERT_TRUE(test::WaitFor([&] { return edit.hasFocus(); }));
    }
    edit.selectAll();
    QTest::keyClicks(&edit, text);
    edit.CommitPendingInput();
  }
  // The floating Color Cycling window.
  TCyclingToolForm& CyclingWindow() {
    TToolConfig& tool = FMain->ToolManager().ToolClasses(ToolClassName(TToolKind::tkCycling));
    tool.SetDocked(false);
    tool.Show();
    auto* form = dynamic_cast<TCyclingToolForm*>(tool.Form());
    if (form == nullptr) throw std::logic_error("no Color Cycling window");
    QApplication::processEvents();
    return *form;
  }
};

}  // namespace zt::test
