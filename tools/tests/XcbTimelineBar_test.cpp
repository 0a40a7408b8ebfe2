// The Timeline's bar on a real X server, driven by xdotool as a person would: a frame typed into the bar moves every
// selected key to it, and a click on the up-down's upper button moves them one frame on; each is one undo step. The
// labels of every editor show their whole texts in the fonts of the screen.
// Run by CTest on Xvfb at 96 DPI and at 144 DPI with Qt's scaling, with and without a window manager; skipped
// elsewhere. The bar's pictures stay in the run's artifact folder.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QToolButton>
#include <QWindow>
#include <filesystem>
#include <string>

#include "controls/animation/AnimationEdit.h"
#include "controls/widgets/SmallControls.h"
#include "tools/tests/TimelineBarFixture.h"

namespace zt {
namespace {

using namespace test::timeline;

class XcbTimelineBar : public TimelineBarFixture {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real X server";
    TimelineBarFixture::SetUp();
    if (HasFatalFailure()) return;
    FForm->move(0, 300);
    bar.setWindowTitle("Timeline bar");
    bar.move(0, 0);
    bar.show();
    ASSERT_TRUE(test::WaitFor([&] { return bar.windowHandle()->isExposed(); }));
  }

  // Xdotool's words for a point of Widget, in the X server's pixels of its window.
  static std::string Inside(const QWidget& widget, QPoint p) {
    const QWidget& window = *widget.window();
    const QPoint device = widget.mapTo(&window, p) * window.devicePixelRatio();
    return "--window " + std::to_string(window.winId()) + " " + std::to_string(device.x()) + " " +
           std::to_string(device.y());
  }
  static std::string Centre(const QWidget& widget) { return Inside(widget, widget.rect().center()); }

  // Every label on the bar has room for its text before the controls right of it.
  void ExpectLabelsUncut() {
    const QList<QWidget*> controls = bar.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    int labels = 0;
    for (const QWidget* control : controls) {
      const auto* label = dynamic_cast<const TAdvLabel*>(control);
      if (label == nullptr || !label->isVisible()) continue;
      ++labels;
      EXPECT_GE(label->width(), label->sizeHint().width()) << label->Caption().toStdString();
      for (const QWidget* other : controls) {
        if (other == label || !other->isVisible() || other->x() <= label->x()) continue;
        EXPECT_LE(label->x() + label->sizeHint().width(), other->x())
            << label->Caption().toStdString() << " before " << other->metaObject()->className();
      }
    }
    EXPECT_GT(labels, 0);
  }
  // The bar as Name.png in the run's artifact folder.
  void Keep(const std::string& name) {
    const char* folder = std::getenv("ZT_TEST_ARTIFACTS");
    if (folder == nullptr) return;
    QApplication::processEvents();
    std::filesystem::create_directories(folder);
    bar.grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
  }
};

TEST_F(XcbTimelineBar, AFrameTypedIntoTheBarMovesTheSelectedKeys) {
  SelectKey(Row(kScale), 6);
  SelectKey(Row(kMagnification), 11);
  Show({&At(kMagnification), &At(kScale)});
  auto& editor = Editor<TTimelineFloatEditor>();
  Keep("timeline-bar-keys");
  ExpectLabelsUncut();

  TAnimationEdit& frame = editor.FrameEdit();
  Xdotool("mousemove --sync " + Centre(frame) + " click 1");
  ASSERT_TRUE(test::WaitFor([&] { return frame.hasFocus(); }));
  Xdotool("key --clearmodifiers ctrl+a");
  Xdotool("type --delay 20 30");
  Xdotool("key Return");
  EXPECT_TRUE(test::WaitFor([&] { return KeyFrames(Row(kScale)) == Frames{1, 30}; }));
  EXPECT_EQ(KeyFrames(Row(kMagnification)), (Frames{1, 21, 30, 31, 41}));
  EXPECT_FALSE(Fractal().Updating());
  EXPECT_EQ(FSteps->Take().size(), 1u);

  // As the window does after every change: the tree and the bar follow the document.
  root.Update(&Fractal());
  Show({&At(kMagnification), &At(kScale)});
  Keep("timeline-bar-moved");
  EXPECT_EQ(frame.text(), "30");
  QToolButton& up = editor.FrameUpDown().UpButton();
  Xdotool("mousemove --sync " + Centre(up) + " click 1");
  EXPECT_TRUE(test::WaitFor([&] { return KeyFrames(Row(kScale)) == Frames{1, 31}; }));
  EXPECT_EQ(KeyFrames(Row(kMagnification)), (Frames{1, 21, 31, 31, 41}));
  EXPECT_EQ(FSteps->Take().size(), 1u);
}

TEST_F(XcbTimelineBar, TheRangeEditorsLabelsShowTheirWholeTexts) {
  At(kOpacity).SetSelected(Selected::tsRange);
  Show({&At(kOpacity)});
  ASSERT_NO_THROW(Editor<TTimelineRangeEditor>());
  Keep("timeline-bar-range");
  ExpectLabelsUncut();
}

}  // namespace
}  // namespace zt
