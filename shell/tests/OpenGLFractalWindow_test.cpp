// Fractal windows drawn with OpenGL on a real X server (software Mesa held to OpenGL 2.1). The runs say what to
// expect through ZT_EXPECT_OPENGL: 1 where the display must draw with OpenGL, 0 where OpenGL is switched off and
// every picture must come the same from the plain display. Either way the screen shows the document's merged
// picture; a calculation as it goes on, a transparent layer's checkerboard, the zoom animation of a wheel turn,
// Animate mode's corners, the selection box (turned and skewed too), a double-click on the picture and in the
// selection box, switching the setting, full screen, a lost context and a window closed while it calculates are
// checked on it, and every mouse mode takes the mouse as the plain display does. Other runs skip these. With
// ZT_SCREENSHOT_FOLDER set, the states are kept as screenshots.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <xcb/xcb.h>

#include "controls/widgets/AdvPanel.h"
#include "document/InteractiveFractal.h"
#include "document/tests/support/TestFractal.h"
#include "engine/Layer.h"
#include "engine/opengl/AcceleratedUpdateManager.h"
#include "engine/merge/MergeEngine.h"
#include "layers/History.h"
#include "layers/Mapping.h"
#include "shell/fractal/FractalDisplay.h"
#include "shell/fractal/FractalForm.h"
#include "shell/fractal/FractalInteraction.h"
#include "shell/fractal/FullScreenForm.h"
#include "shell/fractal/SelectArea.h"
#include "shell/tests/FractalWindowFixture.h"
#include "shell/tests/support/CalculationWait.h"

namespace zt {
namespace {

// 1, 0, or -1 when the run does not test OpenGL.
int ExpectedOpenGL() {
  const char* expected = std::getenv("ZT_EXPECT_OPENGL");
  return expected == nullptr ? -1 : std::string(expected) == "1" ? 1 : 0;
}

// The graphics card rounds apart from the merge engine by this much per channel.
constexpr int kTolerance = 2;

int Distance(QRgb a, QRgb b) {
  return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

int Brightness(QRgb c) { return qRed(c) + qGreen(c) + qBlue(c); }

// Grabs a part of the screen (device pixels) again and again, from a thread and an X connection of its own, until
// stopped: the frames a window draws while its own thread is busy (a zoom animation plays there) are seen. Keeps
// each picture that differs from the one before.
class TScreenRecorder {
 public:
  static constexpr std::size_t kMaxFrames = 200;

  explicit TScreenRecorder(const QRect& rect) : FRect(rect), FConnection(xcb_connect(nullptr, nullptr)) {
    FThread = std::thread([this] { Record(); });
  }
  ~TScreenRecorder() {
    Stop();
    xcb_disconnect(FConnection);
  }
  TScreenRecorder(const TScreenRecorder&) = delete;
  TScreenRecorder& operator=(const TScreenRecorder&) = delete;

  std::vector<QImage> Stop() {
    FStopped = true;
    if (FThread.joinable()) FThread.join();
    return std::move(FFrames);
  }

 private:
  void Record() {
    if (xcb_connection_has_error(FConnection) != 0) return;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data->root;
    const int bytes = FRect.width() * FRect.height() * 4;
    while (!FStopped && FFrames.size() < kMaxFrames) {
      const xcb_get_image_cookie_t cookie =
          xcb_get_image(FConnection, XCB_IMAGE_FORMAT_Z_PIXMAP, root, static_cast<std::int16_t>(FRect.x()),
                        static_cast<std::int16_t>(FRect.y()), static_cast<std::uint16_t>(FRect.width()),
                        static_cast<std::uint16_t>(FRect.height()), ~0u);
      xcb_get_image_reply_t* reply = xcb_get_image_reply(FConnection, cookie, nullptr);
      if (reply == nullptr) return;
      const std::uint8_t* data = xcb_get_image_data(reply);
      if (reply->depth == 24 && xcb_get_image_data_length(reply) == bytes &&
          (FFrames.empty() || std::memcmp(FFrames.back().constBits(), data, static_cast<std::size_t>(bytes)) != 0))
        FFrames.push_back(QImage(data, FRect.width(), FRect.height(), QImage::Format_RGB32).copy());
      std::free(reply);
    }
  }

  const QRect FRect;
  xcb_connection_t* const FConnection;
  std::atomic<bool> FStopped{false};
  std::vector<QImage> FFrames;  // the recording thread's until it is joined
  std::thread FThread;
};

// The vertical move (-Range to Range) that lays Picture best onto Frame, compared on every fourth column and
// every other row that both show whatever the move.
int VerticalShift(const QImage& frame, const QImage& picture, int range) {
  int best = 0;
  long bestError = -1;
  for (int shift = -range; shift <= range; ++shift) {
    long error = 0;
    for (int y = range; y < picture.height() - range; y += 2) {
      const auto* shown = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
      const auto* moved = reinterpret_cast<const QRgb*>(picture.constScanLine(y - shift));
      for (int x = 0; x < picture.width(); x += 4) error += Distance(shown[x], moved[x]);
    }
    if (bestError < 0 || error < bestError) {
      bestError = error;
      best = shift;
    }
  }
  return best;
}

class OpenGLFractalWindow : public test::XcbSmallFractalFixture {
 protected:
  void SetUp() override {
    if (ExpectedOpenGL() < 0) GTEST_SKIP() << "not an OpenGL run";
    XcbSmallFractalFixture::SetUp();
    if (IsSkipped()) return;
    // The setting is read when the window is made. Anti-aliased documents are left out: their view averages 2 x 2
    // layer pixels, which the graphics card does not.
    UIConfigManager()->Fractal().SetOpenGL(true);
    UIConfigManager()->Fractal().SetDefaultAntiAliasing(false);
  }

  // A shown, active fractal window with its first picture (the Mandelbrot set) calculated and merged.
  TFractalForm* Window() {
    auto* form = CreateDocumentForm<TFractalForm>();
    // The first calculation stops before its formula changes under it.
    form->Fractal().Stop();
    zt::testing::ShowMandelbrot(*form->Fractal().ActiveLayer());
    form->show();
    Activate(*form);
    EXPECT_TRUE(WaitUntilDrawn(*form));
    return form;
  }
  // Until the picture is calculated and drawn, for as long as the calculation gets on (a busy machine, or the
  // sanitizers' build, calculates many times slower).
  static bool WaitUntilDrawn(TFractalForm& form) {
    TInteractiveFractal& fractal = form.Fractal();
    const bool drawn = test::WaitForCalculation(
        fractal, [&] { return fractal.Finished() && fractal.UpdateManager().UpdatesFinished(); });
    QApplication::processEvents();
    return drawn;
  }
  static bool DrawsWithOpenGL(const TFractalForm& form) { return form.DisplayPart().SurfaceManager() != nullptr; }

  // The screen where the display lies, in device pixels. An OpenGL display is grabbed from its own window: at a
  // fractional device pixel ratio its place on the screen, rounded level by level, may differ by a pixel from its
  // logical place scaled.
  static QImage OnScreen(const TFractalForm& form) {
    QApplication::processEvents();
    const TAdvPanel& display = form.Display();
    const QPoint at = display.mapToGlobal(QPoint());
    const QWindow* surface = display.OpenGLWindow();
    const QPixmap grab = surface != nullptr
                             ? display.screen()->grabWindow(surface->winId())
                             : display.screen()->grabWindow(0, at.x(), at.y(), display.width(), display.height());
    return grab.toImage().convertToFormat(QImage::Format_RGB32);
  }
  // Where the display's image lies on the screen, in device pixels.
  static QRect ImageOnScreen(const TFractalForm& form) {
    const TAdvPanel& display = form.Display();
    const double ratio = display.devicePixelRatioF();
    const QPoint at = display.mapToGlobal(QPoint());
    return {static_cast<int>(std::lround(at.x() * ratio)), static_cast<int>(std::lround(at.y() * ratio)),
            form.Fractal().UpdateManager().Width(), form.Fractal().UpdateManager().Height()};
  }
  // The document's merged picture as the plain display shows it (on the checkerboard), in image pixels.
  static QImage Merged(const TFractalForm& form) {
    TUpdateManager& updates = form.Fractal().UpdateManager();
    QImage picture(updates.Width(), updates.Height(), QImage::Format_RGB32);
    std::vector<TRGBColor> line(static_cast<std::size_t>(updates.Width()));
    for (int y = 0; y < picture.height(); ++y) {
      updates.GetImageLine(y, line.data(), TMergeBackgroundMode::mbBlocks);
      for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, qRgb(line[x].R, line[x].G, line[x].B));
    }
    return picture;
  }
  // Pixels of Shown that differ from Expected by more than the tolerance (-1 when Shown is smaller).
  static int Differences(const QImage& shown, const QImage& expected) {
    if (shown.width() < expected.width() || shown.height() < expected.height()) return -1;
    int count = 0;
    for (int y = 0; y < expected.height(); ++y)
      for (int x = 0; x < expected.width(); ++x)
        if (Distance(shown.pixel(x, y), expected.pixel(x, y)) > kTolerance) ++count;
    return count;
  }
  // Until the screen shows the merged picture (the update thread swaps in its own time).
  static bool ShowsThePicture(const TFractalForm& form) {
    const QImage expected = Merged(form);
    return test::WaitFor([&] { return Differences(OnScreen(form), expected) == 0; }, 10000);
  }
};

TEST_F(OpenGLFractalWindow, AFinishedDocumentShowsItsPicture) {
  TFractalForm* form = Window();
  EXPECT_EQ(DrawsWithOpenGL(*form), ExpectedOpenGL() == 1);
  EXPECT_EQ(form->Display().OpenGLAllocated(), ExpectedOpenGL() == 1);
  EXPECT_TRUE(ShowsThePicture(*form)) << Differences(OnScreen(*form), Merged(*form)) << " pixels differ";
  Screenshot("opengl-finished");
}

TEST_F(OpenGLFractalWindow, AnimateModesCornersShowUntilItEnds) {
  TFractalForm* form = Window();
  const QImage plain = Merged(*form);
  const int w = plain.width(), h = plain.height();
  const QPoint marks[] = {{0, 0}, {47, 1}, {1, 47}, {w - 1, 0}, {w - 48, 1}, {0, h - 1}, {w - 2, h - 48}, {w - 1, h - 1}};
  form->DisplayPart().SetRedBorder(true);
  EXPECT_TRUE(test::WaitFor(
      [&] {
        const QImage shown = OnScreen(*form);
        for (const QPoint& p : marks)
          if (shown.pixel(p) != qRgb(255, 0, 0)) return false;
        // Beside the marks the picture (the OpenGL display scales the marks to the screen's density, the painted
        // one keeps them at 48 by 2 image pixels).
        return Distance(shown.pixel(w / 2, h / 2), plain.pixel(w / 2, h / 2)) <= kTolerance &&
               Distance(shown.pixel(60, 60), plain.pixel(60, 60)) <= kTolerance;
      },
      10000));
  Screenshot("opengl-animate-corners");
  form->DisplayPart().SetRedBorder(false);
  EXPECT_TRUE(ShowsThePicture(*form));
}

TEST_F(OpenGLFractalWindow, TheSelectionBoxFadesInAndOutOverTheOpenGLDisplayAndIsAFrameOtherwise) {
  TFractalForm* form = Window();
  const QImage plain = Merged(*form);
  const int w = plain.width(), h = plain.height();
  // Brightness of the picture well outside the box (its top-left part).
  const auto outside = [&](const QImage& image) {
    long sum = 0;
    for (int y = 2; y < h / 8; ++y)
      for (int x = 2; x < w / 8; ++x) sum += Brightness(image.pixel(x, y));
    return sum;
  };
  ASSERT_EQ(SelectArea().Window(), &form->Interaction());
  SelectArea().Show();
  ASSERT_TRUE(SelectArea().Visible());
  if (ExpectedOpenGL() == 1) {
    // The overlay darkens what lies outside the box as it fades in, until it stands still darker than the picture
    // (the fade takes 0.4 s; a busy machine draws fewer of its frames, later).
    const long before = outside(plain);
    std::vector<long> grabs;
    EXPECT_TRUE(test::WaitFor(
        [&] {
          grabs.push_back(outside(OnScreen(*form)));
          if (grabs.size() < 2 || grabs.back() >= before || grabs.back() != grabs[grabs.size() - 2]) {
            test::WaitFor([] { return false; }, 100);
            return false;
          }
          return true;
        },
        10000));
    Screenshot("opengl-selection-shown");
    for (std::size_t i = 1; i < grabs.size(); ++i) EXPECT_LE(grabs[i], grabs[i - 1]) << i;
    EXPECT_LT(grabs.back(), before);
    // No frame of the plain display is painted over it: the box's middle shows the picture.
    const QImage shown = OnScreen(*form);
    EXPECT_LE(Distance(shown.pixel(w / 2, h / 2), plain.pixel(w / 2, h / 2)), kTolerance);
  } else {
    // The frame: its top edge inverted over the picture, the rest untouched.
    EXPECT_TRUE(test::WaitFor(
        [&] {
          const QImage shown = OnScreen(*form);
          const QPoint edge = SelectArea().Corners()[TSelectArea::kTopMiddleCorner].X > 0
                                  ? QPoint(SelectArea().Corners()[TSelectArea::kTopMiddleCorner].X - 6,
                                           SelectArea().Corners()[TSelectArea::kTopMiddleCorner].Y)
                                  : QPoint();
          return Distance(shown.pixel(edge), plain.pixel(edge)) > kTolerance &&
                 Differences(shown.copy(0, 0, w, h / 8), plain.copy(0, 0, w, h / 8)) == 0;
        },
        10000));
    Screenshot("plain-selection-shown");
  }
  // Escape fades it out.
  EXPECT_TRUE(SelectArea().KeyDown(Qt::Key_Escape, {}, false));
  EXPECT_FALSE(SelectArea().Visible());
  EXPECT_TRUE(ShowsThePicture(*form));
  Screenshot("selection-hidden");
}

TEST_F(OpenGLFractalWindow, TheSettingSwitchedOffAndOnChangesHowTheWindowDrawsNotWhatItShows) {
  TFractalForm* form = Window();
  UIConfigManager()->Fractal().SetOpenGL(false);
  UIConfigManager()->Notify();
  EXPECT_FALSE(DrawsWithOpenGL(*form));
  EXPECT_FALSE(form->Display().OpenGLAllocated());
  form->Fractal().UpdateManager().Redraw();
  EXPECT_TRUE(WaitUntilDrawn(*form));
  EXPECT_TRUE(ShowsThePicture(*form));
  UIConfigManager()->Fractal().SetOpenGL(true);
  UIConfigManager()->Notify();
  EXPECT_EQ(DrawsWithOpenGL(*form), ExpectedOpenGL() == 1);
  EXPECT_TRUE(WaitUntilDrawn(*form));
  EXPECT_TRUE(ShowsThePicture(*form));
}

TEST_F(OpenGLFractalWindow, FullScreenDrawsTheSameWayAndGivesTheDisplayBack) {
  TFractalForm* form = Window();
  TAdvPanel* own = &form->Display();
  bool ran = false;
  QTimer poll;
  poll.setInterval(50);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!form->FullScreenShown() || !form->Display().isVisible()) return;
    poll.stop();
    ran = true;
    EXPECT_NE(&form->Display(), own);
    EXPECT_EQ(DrawsWithOpenGL(*form), ExpectedOpenGL() == 1);
    EXPECT_TRUE(ShowsThePicture(*form));
    Screenshot("opengl-full-screen");
    form->FullScreen();  // leaves
  });
  poll.start();
  form->FullScreen();
  poll.stop();
  EXPECT_TRUE(ran);
  EXPECT_EQ(&form->Display(), own);
  EXPECT_EQ(DrawsWithOpenGL(*form), ExpectedOpenGL() == 1);
  form->Fractal().UpdateManager().Redraw();
  EXPECT_TRUE(WaitUntilDrawn(*form));
  EXPECT_TRUE(ShowsThePicture(*form));
}

TEST_F(OpenGLFractalWindow, AContextLostWithTheNativeWindowIsNoticedAndTheNextFrameIsRight) {
  TFractalForm* form = Window();
  QWindow* surface = form->Display().OpenGLWindow();
  if (ExpectedOpenGL() == 0) {
    EXPECT_EQ(surface, nullptr);
    return;
  }
  ASSERT_NE(surface, nullptr);
  const std::uint64_t generation = form->Display().OpenGLContextGeneration();
  surface->destroy();
  surface->create();
  surface->show();
  EXPECT_NE(form->Display().OpenGLContextGeneration(), generation);
  form->Fractal().UpdateManager().Redraw();
  EXPECT_TRUE(WaitUntilDrawn(*form));
  EXPECT_TRUE(DrawsWithOpenGL(*form));
  EXPECT_TRUE(ShowsThePicture(*form));
}

TEST_F(OpenGLFractalWindow, AWindowClosedWhileItCalculatesLeavesNothingInUse) {
  for (int i = 0; i < 3; ++i) {
    auto* form = CreateDocumentForm<TFractalForm>();
    form->show();
    Activate(*form);
    QPointer<TFractalForm> alive(form);
    // Closed while the first picture is calculated and drawn.
    test::WaitFor([] { return false; }, 20 * i);
    form->Fractal().SetModified(false);
    form->close();
    EXPECT_TRUE(test::WaitFor([&] { return alive == nullptr; }));
  }
}

TEST_F(OpenGLFractalWindow, TheScreenFollowsACalculationAndEndsOnItsPicture) {
  TFractalForm* form = Window();
  TInteractiveFractal& fractal = form->Fractal();
  std::vector<QImage> states{Merged(*form)};
  // Another place with many iterations: long enough to be stopped halfway, twice.
  TLayer& layer = *fractal.ActiveLayer();
  layer.BeginUpdate();
  zt::testing::ShowMandelbrot(layer, 20000);
  layer.Mapping().Center().SetValue("-0.5", "0.25");
  layer.EndUpdate();
  for (int stop = 1; stop <= 2; ++stop) {
    // Stopped once more pixels show; the screen then shows what is calculated so far.
    ASSERT_TRUE(test::WaitFor([&] { return fractal.Finished() || Differences(Merged(*form), states.back()) > 0; },
                              30000));
    fractal.Stop();
    ASSERT_FALSE(fractal.Finished()) << "calculated before it could be stopped";
    EXPECT_TRUE(ShowsThePicture(*form)) << stop;
    states.push_back(Merged(*form));
    Screenshot("calculation-stopped-" + std::to_string(stop));
    fractal.Resume();
  }
  EXPECT_TRUE(WaitUntilDrawn(*form));
  EXPECT_TRUE(ShowsThePicture(*form));
  EXPECT_GT(Differences(Merged(*form), states.back()), 0) << "the last stop already showed every pixel";
}

TEST_F(OpenGLFractalWindow, ATransparentLayerShowsTheCheckerboardIn8By8Blocks) {
  TFractalForm* form = Window();
  form->Fractal().ActiveLayer()->Opacity().SetValue(0);
  EXPECT_TRUE(WaitUntilDrawn(*form));
  EXPECT_TRUE(ShowsThePicture(*form));
  const QImage shown = OnScreen(*form);
  const QRgb light = shown.pixel(0, 0), dark = shown.pixel(8, 0);
  EXPECT_GT(Distance(light, dark), 8);
  int wrong = 0;
  const int w = form->Fractal().UpdateManager().Width(), h = form->Fractal().UpdateManager().Height();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (Distance(shown.pixel(x, y), (x / 8 + y / 8) % 2 == 0 ? light : dark) > kTolerance) ++wrong;
  EXPECT_EQ(wrong, 0);
  Screenshot("transparent-layer");
}

// The wheel moves the picture at once (no animation); Zoom In plays its animation on the window's thread, within
// the command, and the recorder sees its frames.
TEST_F(OpenGLFractalWindow, TheWheelMovesThePictureAndZoomInAnimatesToTheNewOne) {
  UIConfigManager()->Fractal().SetAnimationDuration(600);
  TFractalForm* form = Window();
  ASSERT_TRUE(ShowsThePicture(*form));
  const QImage before = Merged(*form);
  constexpr int kNotches = 2;
  constexpr int kRange = 40;
  const QPointF inside(20, 20);
  QWheelEvent wheel(inside, form->Display().mapToGlobal(inside), QPoint(), QPoint(0, kNotches * 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&form->Display(), &wheel);
  EXPECT_TRUE(WaitUntilDrawn(*form));
  EXPECT_TRUE(ShowsThePicture(*form));
  Screenshot("wheel-moved");
  const int moved = VerticalShift(OnScreen(*form), before, kRange);
  EXPECT_GT(std::abs(moved), 0);
  EXPECT_LT(std::abs(moved), kRange);

  QAction* zoomIn = nullptr;
  for (QAction* action : form->findChildren<QAction*>())
    if (action->text() == "&Zoom In") zoomIn = action;
  ASSERT_NE(zoomIn, nullptr);
  const QImage moving = OnScreen(*form);
  TScreenRecorder recorder(ImageOnScreen(*form));
  zoomIn->trigger();
  const std::vector<QImage> frames = recorder.Stop();
  ASSERT_FALSE(frames.empty());
  // Frames between the picture before and what the command left on the screen.
  int between = 0;
  for (const QImage& frame : frames)
    if (Differences(frame, moving) > 0 && Differences(frame, frames.back()) > 0) ++between;
  EXPECT_GE(between, 3) << frames.size() << " frames";
  EXPECT_TRUE(WaitUntilDrawn(*form));
  EXPECT_TRUE(ShowsThePicture(*form));
  EXPECT_GT(Differences(OnScreen(*form), moving), 0);
  Screenshot("zoomed-in");
}

// A real double-click reaches the window on either display: on the picture it zooms in by 2, inside the selection
// box it zooms into the box, as Enter does.
TEST_F(OpenGLFractalWindow, ADoubleClickZoomsInAndInsideTheSelectionBoxIntoTheBox) {
  TFractalForm* form = Window();
  EXPECT_EQ(DrawsWithOpenGL(*form), ExpectedOpenGL() == 1);
  TMapping& mapping = form->Fractal().ActiveLayer()->Mapping();
  const long double before = mapping.Magnification().Float();
  const std::string middle = At(form->Display(), form->Display().rect().center());
  Xdotool("mousemove --sync " + middle + " click --repeat 2 --delay 80 1");
  EXPECT_TRUE(test::WaitFor([&] { return std::fabs(mapping.Magnification().Float() / before - 2) < 1e-6L; }))
      << static_cast<double>(mapping.Magnification().Float());
  ASSERT_TRUE(WaitUntilDrawn(*form));

  Xdotool("key Prior");
  ASSERT_TRUE(test::WaitFor([] { return SelectArea().Visible(); }));
  const long double boxed = mapping.Magnification().Float();
  Xdotool("mousemove --sync " + middle + " click --repeat 2 --delay 80 1");
  EXPECT_TRUE(test::WaitFor([] { return !SelectArea().Visible(); }));
  EXPECT_TRUE(test::WaitFor([&] { return mapping.Magnification().Float() > boxed * 1.5L; }))
      << static_cast<double>(mapping.Magnification().Float() / boxed);
  EXPECT_EQ(TFractalForm::Status(), TAdjustStatus::adjNone);
  ASSERT_TRUE(WaitUntilDrawn(*form));
}

TEST_F(OpenGLFractalWindow, ASmallSelectionBoxShadesTheViewAroundItEvenlyAndNothingWithin) {
  TFractalForm* form = Window();
  const QImage plain = Merged(*form);
  const int w = plain.width(), h = plain.height();
  SelectArea().Show();
  // Smaller than the pieces the overlay cuts its image into, at every density.
  SelectArea().Place({w / 2, h / 2}, h / 7, 1, 0, 0);
  ASSERT_TRUE(SelectArea().Visible());
  const TRect& basic = SelectArea().BasicRect();
  const TPoint center = SelectArea().Center();
  const QRect box(QPoint(center.X + basic.Left, center.Y + basic.Top),
                  QPoint(center.X + basic.Right - 1, center.Y + basic.Bottom - 1));
  // The frame line, the handles and the smoothing of a scaled image lie within 8 pixels (at 96 per inch) of the
  // edges; the rotation handle stands above the top edge (on the plain display).
  const int margin = (8 * form->Fractal().PixelsPerInch() + 95) / 96;
  const TPoint handle = SelectArea().Corners()[TSelectArea::kRotationCorner];
  const QRect handleArea(QPoint(handle.X - margin, handle.Y - margin), QPoint(handle.X + margin, box.top()));
  // The overlay's shade halves what lies around the box (black at alpha 128); the plain display draws the frame
  // alone.
  const auto expected = [&](QPoint p) -> std::optional<QRgb> {
    const QRgb was = plain.pixel(p);
    if (box.adjusted(margin, margin, -margin, -margin).contains(p)) return was;
    if (box.adjusted(-margin, -margin, margin, margin).contains(p) || handleArea.contains(p)) return std::nullopt;
    if (ExpectedOpenGL() == 0) return was;
    const auto shade = [](int c) { return (c * 127 + 127) / 255; };
    return qRgb(shade(qRed(was)), shade(qGreen(was)), shade(qBlue(was)));
  };
  std::vector<QPoint> wrong;
  const auto check = [&] {
    const QImage shown = OnScreen(*form);
    wrong.clear();
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (const std::optional<QRgb> want = expected({x, y});
            want && Distance(shown.pixel(x, y), *want) > kTolerance + 1)
          wrong.emplace_back(x, y);
    return wrong.empty();
  };
  // Once the fade is over.
  EXPECT_TRUE(test::WaitFor(check, 10000))
      << wrong.size() << " pixels wrong, the first at " << wrong.front().x() << ", " << wrong.front().y() << " (box "
      << box.x() << ", " << box.y() << ", " << box.width() << " x " << box.height() << ")";
  Screenshot("selection-small");
  EXPECT_TRUE(SelectArea().KeyDown(Qt::Key_Escape, {}, false));
  EXPECT_TRUE(ShowsThePicture(*form));
}

TEST_F(OpenGLFractalWindow, ATurnedAndSkewedSelectionBoxIsDrawnWhereItLies) {
  TFractalForm* form = Window();
  const QImage plain = Merged(*form);
  const int w = plain.width(), h = plain.height();
  SelectArea().Show();
  SelectArea().Place({w / 2, h / 2}, h / 5, 1.2, 0.6, 0.45);
  ASSERT_TRUE(SelectArea().Visible());
  // Points of the frame line: along each edge between its corners, the handles in the middle left out.
  const auto& corners = SelectArea().Corners();
  std::vector<QPoint> line;
  for (int edge = 0; edge < 4; ++edge)
    for (int step : {2, 3, 4, 6, 7, 8}) {
      const TPoint a = corners[edge], b = corners[(edge + 1) % 4];
      line.emplace_back(static_cast<int>(std::lround(a.X + (b.X - a.X) * step / 10.0)),
                        static_cast<int>(std::lround(a.Y + (b.Y - a.Y) * step / 10.0)));
    }
  const auto drawn = [&](const QImage& shown, QPoint p) {
    // Within a pixel of the edge: the overlay's white line, or the plain display's inverted frame.
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const QRgb c = shown.pixel(p + QPoint(dx, dy));
        if (ExpectedOpenGL() == 1 ? std::min({qRed(c), qGreen(c), qBlue(c)}) >= 240
                                  : Distance(c, plain.pixel(p + QPoint(dx, dy))) > kTolerance)
          return true;
      }
    return false;
  };
  QImage shown;
  EXPECT_TRUE(test::WaitFor(
      [&] {
        shown = OnScreen(*form);
        return std::all_of(line.begin(), line.end(), [&](QPoint p) { return drawn(shown, p); });
      },
      10000));
  Screenshot("selection-turned-skewed");
  // Away from the line: inside the box the picture, outside it the overlay's shade (the plain display draws only
  // the frame). Points count as inside or outside when a circle around them is all one or the other.
  const auto clearly = [&](QPoint p, bool inside) {
    for (int i = 0; i < 16; ++i) {
      const double angle = i * 3.14159265358979 / 8;
      const TPoint q{p.x() + static_cast<int>(std::lround(10 * std::cos(angle))),
                     p.y() + static_cast<int>(std::lround(10 * std::sin(angle)))};
      if (SelectArea().Contains(q) != inside) return false;
    }
    return true;
  };
  // Where the same box upright would lie.
  const TRect& basic = SelectArea().BasicRect();
  const TPoint center = SelectArea().Center();
  const auto upright = [&](QPoint p) {
    const int x = p.x() - center.X, y = p.y() - center.Y;
    return basic.Left <= x && x < basic.Right && basic.Top <= y && y < basic.Bottom;
  };
  // The plain display's rotation handle stands out above the top edge.
  const TPoint top = corners[TSelectArea::kTopMiddleCorner], handle = corners[TSelectArea::kRotationCorner];
  const auto nearHandle = [&](QPoint p) {
    for (int step = 0; step <= 10; ++step)
      if (std::hypot(top.X + (handle.X - top.X) * step / 10.0 - p.x(), top.Y + (handle.Y - top.Y) * step / 10.0 - p.y()) <
          14)
        return true;
    return false;
  };
  int insideOnlyTurned = 0, outsideOnlyTurned = 0;
  for (int y = 12; y < h - 12; y += 6)
    for (int x = 12; x < w - 12; x += 6) {
      const QPoint p(x, y);
      if (nearHandle(p)) continue;
      const QRgb was = plain.pixel(p), now = shown.pixel(p);
      if (clearly(p, true)) {
        insideOnlyTurned += upright(p) ? 0 : 1;
        EXPECT_LE(Distance(now, was), kTolerance) << x << "," << y << " inside";
      } else if (clearly(p, false)) {
        outsideOnlyTurned += upright(p) ? 1 : 0;
        if (ExpectedOpenGL() == 0) {
          EXPECT_LE(Distance(now, was), kTolerance) << x << "," << y << " outside";
        } else if (Brightness(was) > 120) {
          EXPECT_LT(Brightness(now), Brightness(was) * 3 / 4) << x << "," << y << " outside";
        }
      }
    }
  // The turn and skew decide for some of these points.
  EXPECT_GT(insideOnlyTurned, 0);
  EXPECT_GT(outsideOnlyTurned, 0);
  EXPECT_TRUE(SelectArea().KeyDown(Qt::Key_Escape, {}, false));
  EXPECT_TRUE(ShowsThePicture(*form));
}

// Notes the latest mouse move a display got, from itself or from its OpenGL window, in logical display points.
class TMoveWatch : public QObject {
 public:
  explicit TMoveWatch(QWidget& display) : FDisplay(display) { display.installEventFilter(this); }
  ~TMoveWatch() override { FDisplay.removeEventFilter(this); }
  TMoveWatch(const TMoveWatch&) = delete;
  TMoveWatch& operator=(const TMoveWatch&) = delete;

  QPointF Last() const { return FLast; }
  void Forget() { FLast = QPointF(-1, -1); }

 protected:
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() == QEvent::MouseMove) FLast = static_cast<QMouseEvent*>(event)->position();
    return false;
  }

 private:
  QWidget& FDisplay;
  QPointF FLast{-1, -1};
};

// Every mouse mode takes a click, a double-click, a drag, a wheel turn and two clicks with a move away between them
// alike on the OpenGL display and on the plain one: afterwards the same mode, the same last step of the history, the
// same view and the same selection box. The modes: each action a left drag can have in Normal mode, Select mode with
// its box, and Switch mode. Each case starts from the same picture; the pointer's last move to a corner of the
// picture tells that the window has taken every event before it.
TEST_F(OpenGLFractalWindow, EveryMouseModeTakesClicksDragsAndTheWheelAlikeOnBothDisplays) {
  UIConfigManager()->Fractal().SetAnimation(TAnimationMode::animOff);
  UIConfigManager()->Fractal().SetSwitchOptions(0);
  // Each mode with the step a click and a drag record (none: ""); a double-click zooms in and the wheel pans in all.
  struct TMode {
    const char* Name;
    TMouseAction LeftDrag;
    TAdjustStatus Status;
    const char* ClickStep;
    const char* DragStep;
  };
  const TMode modes[] = {
      {"Normal, select", TMouseAction::maSelect, TAdjustStatus::adjNone, "", ""},
      {"Normal, pan", TMouseAction::maDrag, TAdjustStatus::adjNone, "", "Pan"},
      {"Normal, zoom", TMouseAction::maZoom, TAdjustStatus::adjNone, "", "Zoom Out"},
      {"Normal, rotate", TMouseAction::maRotate, TAdjustStatus::adjNone, "", "Rotate"},
      {"Normal, stretch", TMouseAction::maStretch, TAdjustStatus::adjNone, "", "Stretch"},
      {"Normal, skew", TMouseAction::maSkew, TAdjustStatus::adjNone, "", "Skew"},
      {"Normal, nothing", TMouseAction::maNothing, TAdjustStatus::adjNone, "", ""},
      {"Select", TMouseAction::maSelect, TAdjustStatus::adjSelect, "", ""},
      {"Switch", TMouseAction::maSelect, TAdjustStatus::adjSwitch, "Switch", "Switch"},
  };
  // The places in image pixels from the picture's centre (the selection box's too), apart from each other, so no
  // two presses of neighbouring cases make a double-click by chance.
  const QPoint click(0, 0), doubleClick(-6, 6), dragFrom(5, -5), dragTo(53, 25), wheelAt(-20, -10);
  const QPoint twoClicks(-30, 20), away(40, -40);
  // The last: two clicks at one place in the double-click time, the pointer moved away between them (a double-click
  // to a widget as well).
  const char* const actions[] = {"click", "double-click", "drag", "wheel", "two clicks"};

  // Both windows at one place: at a fractional device pixel ratio the screen's pixels under a place of the
  // picture depend on where the window lies.
  std::optional<QPoint> place;
  const auto run = [&](bool openGL) {
    UIConfigManager()->Fractal().SetOpenGL(openGL);
    UIConfigManager()->Fractal().SetMouseLeft(TMouseActionEvent::meClick, TMouseAction::maSelect);
    TFractalForm* form = Window();
    if (place) {
      form->move(*place);
      EXPECT_TRUE(test::WaitFor([&] { return form->pos() == *place; }));
    }
    place = form->pos();
    EXPECT_EQ(DrawsWithOpenGL(*form), openGL && ExpectedOpenGL() == 1);
    TMoveWatch watch(form->Display());
    TInteractiveFractal& fractal = form->Fractal();
    TLayer& layer = *fractal.All().GetLayer(0);
    TMapping& mapping = layer.Mapping();
    const double ratio = form->Display().devicePixelRatioF();
    const QPoint center(fractal.Width() / 2, fractal.Height() / 2), corner(3, 3);
    // Xdotool's place of an image pixel (device pixels on the screen).
    const auto at = [&](QPoint image) {
      const QPoint origin = form->Display().mapToGlobal(QPoint());
      return std::to_string(std::lround(origin.x() * ratio) + image.x()) + " " +
             std::to_string(std::lround(origin.y() * ratio) + image.y());
    };
    std::vector<std::string> outcomes;
    for (const TMode& mode : modes) {
      for (const char* action : actions) {
        form->SetStatus(TAdjustStatus::adjNone);
        fractal.BeginUpdate();
        layer.Formula().AttachAndAssign(ZT_SOURCE_DIR "/shell/documents/Formulas/Standard.zfm", "Mandelbrot");
        layer.Formula().MaxIter().SetValue(64);
        layer.ResetLocation();
        fractal.EndUpdate("Start");
        EXPECT_EQ(mapping.Magnification().Float(), 1) << mode.Name << ", " << action;
        EXPECT_TRUE(WaitUntilDrawn(*form));
        UIConfigManager()->Fractal().SetMouseLeft(TMouseActionEvent::meClick, mode.LeftDrag);
        form->SetStatus(mode.Status);
        const int steps = fractal.History().Count();
        watch.Forget();
        const std::string name = action;
        if (name == "click") {
          Xdotool("mousemove --sync " + at(center + click) + " click 1");
        } else if (name == "double-click") {
          Xdotool("mousemove --sync " + at(center + doubleClick) + " click --repeat 2 --delay 80 1");
        } else if (name == "drag") {
          Xdotool("mousemove --sync " + at(center + dragFrom) + " mousedown 1 mousemove --sync " +
                  at(center + (dragFrom + dragTo) / 2) + " mousemove --sync " + at(center + dragTo) + " mouseup 1");
        } else if (name == "wheel") {
          Xdotool("mousemove --sync " + at(center + wheelAt) + " click 5");
        } else {
          Xdotool("mousemove --sync " + at(center + twoClicks) + " click 1 mousemove --sync " + at(center + away) +
                  " mousemove --sync " + at(center + twoClicks) + " click 1");
        }
        Xdotool("mousemove --sync " + at(corner));
        const QPointF cornerPoint = QPointF(corner) / ratio;
        EXPECT_TRUE(test::WaitFor([&] {
          return std::abs(watch.Last().x() - cornerPoint.x()) < 1 && std::abs(watch.Last().y() - cornerPoint.y()) < 1;
        })) << mode.Name << ", " << action;
        const THistoryList& history = fractal.History();
        const std::string step = history.Count() > steps ? history.GetItem(history.ActiveIndex()).Caption() : "";
        // Two clicks in the double-click time make one on either display; on a busy machine they may come apart.
        if (name != "two clicks") {
          EXPECT_EQ(step, name == "click"          ? mode.ClickStep
                          : name == "drag"         ? mode.DragStep
                          : name == "double-click" ? "Zoom In"
                                                   : "Pan")
              << (openGL ? "OpenGL: " : "plain: ") << mode.Name << ", " << action;
        }
        std::string outcome =
            std::string(mode.Name) + ", " + action + ": mode " +
            std::to_string(static_cast<int>(TFractalForm::Status())) + ", steps " +
            std::to_string(history.Count() - steps) + " (" + history.GetItem(history.ActiveIndex()).Caption() + "), " +
            layer.Formula().Entry() + " | at " + mapping.Center().RealValue() + " " + mapping.Center().ImagValue() +
            QString::asprintf(" magnification %.10Lg angle %.10Lg stretch %.10Lg skew %.10Lg",
                              mapping.Magnification().Float(), mapping.Angle().Float(), mapping.Stretch().Float(),
                              mapping.Skew().Float())
                .toStdString();
        if (SelectArea().Visible())
          outcome += QString::asprintf(", box at %d %d size %d stretch %.6f angle %.6f skew %.6f",
                                       SelectArea().Center().X, SelectArea().Center().Y, SelectArea().Size(),
                                       SelectArea().Stretch(), SelectArea().Angle(), SelectArea().Skew())
                         .toStdString();
        outcomes.push_back(outcome);
      }
    }
    form->SetStatus(TAdjustStatus::adjNone);
    form->hide();
    return outcomes;
  };
  const std::vector<std::string> withOpenGL = run(true), plain = run(false);
  ASSERT_EQ(withOpenGL.size(), plain.size());
  // Where a logical pixel covers more than one of the screen's, the plain display gets the pointer's place in whole
  // logical pixels and the OpenGL window gets it exact (and at a fractional ratio its place on the screen is rounded
  // apart from the panel's): there the view and the box, which may lie a pixel apart, are left out.
  const bool exact = QGuiApplication::primaryScreen()->devicePixelRatio() == 1;
  for (std::size_t i = 0; i < plain.size(); ++i) {
    if (exact)
      EXPECT_EQ(withOpenGL[i], plain[i]);
    else
      EXPECT_EQ(withOpenGL[i].substr(0, withOpenGL[i].find(" | ")), plain[i].substr(0, plain[i].find(" | ")));
  }
}

}  // namespace
}  // namespace zt
