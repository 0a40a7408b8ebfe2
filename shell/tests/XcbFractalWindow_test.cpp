// Fractal windows on a real X server, driven by xdotool as a person would: Ctrl+D duplicates the active window into
// "Copy of ..." with the source's calculated picture, the copy becomes the active window of the fractal manager,
// Ctrl+F4 closes it (asking first when the document changed and the settings say so) and the manager forgets it.
// Run by CTest on Xvfb with the other Xcb tests; skipped on other platforms.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <cstdlib>
#include <string>

#include "document/InteractiveFractal.h"
#include "shell/FractalForm.h"
#include "shell/FractalManager.h"
#include "shell/tests/ShellFixture.h"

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
  ASSERT_TRUE(test::WaitFor([&] { return source->Fractal().Finished(); }, 60000));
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
  test::WaitFor([&] { return false; }, 100);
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

}  // namespace
}  // namespace zt
