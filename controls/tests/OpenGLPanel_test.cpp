// Runs only where ZT_EXPECT_OPENGL says what to expect: 1 under a real X server with OpenGL (a missing context
// fails), 0 where OpenGL is switched off (the panel must fall back). The offscreen runs skip these.

#include <gtest/gtest.h>

#include <QApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "controls/widgets/AdvPanel.h"
#include "controls/widgets/AdvScrollControls.h"

namespace zt::open_gl_panel {
namespace {

// 1, 0, or -1 when the run does not test OpenGL.
int ExpectedOpenGL() {
  const char* expected = std::getenv("ZT_EXPECT_OPENGL");
  return expected == nullptr ? -1 : std::string(expected) == "1" ? 1 : 0;
}

class OpenGLPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (ExpectedOpenGL() < 0) GTEST_SKIP() << "not an OpenGL run";
    FPanel.resize(64, 64);
    FPanel.setFrameStyle(QFrame::NoFrame);
    FPanel.SetOpenGL(true);
    FPanel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&FPanel));
    QApplication::processEvents();
  }

  // Clears the surface to Colour on the calling thread and reads the pixel at (X, Y) back (GL's origin is the
  // bottom left); a Scissor quadrant is cleared to Second.
  QRgb ClearAndRead(QColor colour, int x, int y, const QRect& scissor = {}, QColor second = {}) {
    if (!FPanel.ActivateOpenGLContext()) return 0;
    QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
    gl->glViewport(0, 0, 64, 64);
    gl->glClearColor(colour.redF(), colour.greenF(), colour.blueF(), 1);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    if (scissor.isValid()) {
      gl->glEnable(GL_SCISSOR_TEST);
      gl->glScissor(scissor.x(), scissor.y(), scissor.width(), scissor.height());
      gl->glClearColor(second.redF(), second.greenF(), second.blueF(), 1);
      gl->glClear(GL_COLOR_BUFFER_BIT);
      gl->glDisable(GL_SCISSOR_TEST);
    }
    unsigned char rgba[4] = {};
    gl->glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    FPanel.SwapOpenGLBuffers();
    FPanel.DeactivateOpenGLContext();
    return qRgb(rgba[0], rgba[1], rgba[2]);
  }

  QRgb Grabbed(int x, int y) {
    QApplication::processEvents();
    const QPoint at = FPanel.mapToGlobal(QPoint(x, y));
    return FPanel.screen()->grabWindow(0, at.x(), at.y(), 1, 1).toImage().pixel(0, 0);
  }

  TAdvPanel FPanel;
};

bool Near(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) <= 1 && std::abs(qGreen(a) - qGreen(b)) <= 1 && std::abs(qBlue(a) - qBlue(b)) <= 1;
}

TEST_F(OpenGLPanelTest, OpenGLWorkerDrawsAndTheScreenShowsIt) {
  ASSERT_EQ(FPanel.OpenGLAllocated(), ExpectedOpenGL() == 1);
  if (ExpectedOpenGL() == 0) {
    EXPECT_FALSE(FPanel.IsOpenGLSurfaceDrawable());
    EXPECT_FALSE(FPanel.ActivateOpenGLContext());
    return;
  }
  EXPECT_TRUE(FPanel.IsOpenGLSurfaceDrawable());
  QRgb read = 0;
  std::thread worker([&] { read = ClearAndRead(QColor(10, 200, 30), 5, 5); });
  worker.join();
  EXPECT_EQ(read, qRgb(10, 200, 30));
  EXPECT_TRUE(Near(Grabbed(30, 30), qRgb(10, 200, 30)));
  // The main thread takes the context after the worker.
  EXPECT_EQ(ClearAndRead(QColor(200, 20, 20), 1, 1), qRgb(200, 20, 20));
}

TEST_F(OpenGLPanelTest, OpenGLQuadrantsLandWhereExpected) {
  if (ExpectedOpenGL() == 0) GTEST_SKIP() << "no OpenGL";
  // The bottom-left quadrant in GL coordinates is the lower left of the widget.
  EXPECT_EQ(ClearAndRead(Qt::red, 5, 5, QRect(0, 0, 32, 32), Qt::green), qRgb(0, 255, 0));
  EXPECT_TRUE(Near(Grabbed(5, 60), qRgb(0, 255, 0)));
  EXPECT_TRUE(Near(Grabbed(60, 5), qRgb(255, 0, 0)));
}

TEST_F(OpenGLPanelTest, OpenGLSwitchedOffFreesTheContextAndOnMakesANewOne) {
  if (ExpectedOpenGL() == 0) GTEST_SKIP() << "no OpenGL";
  ASSERT_NE(FPanel.OpenGLContext(), nullptr);
  FPanel.SetOpenGL(false);
  EXPECT_EQ(FPanel.OpenGLContext(), nullptr);
  EXPECT_FALSE(FPanel.OpenGLAllocated());
  FPanel.SetOpenGL(true);
  ASSERT_TRUE(FPanel.OpenGLAllocated());
  QApplication::processEvents();
  EXPECT_EQ(ClearAndRead(QColor(1, 2, 250), 3, 3), qRgb(1, 2, 250));
}

// Every new context of the panel has a new generation number: switched off and on, and its window destroyed and
// created again (which takes the context with it).
TEST_F(OpenGLPanelTest, OpenGLEntryPointsAndGenerationFollowTheContext) {
  if (ExpectedOpenGL() == 0) {
    EXPECT_EQ(FPanel.GetOpenGLProcAddress("glGenFramebuffers"), nullptr);
    EXPECT_EQ(FPanel.OpenGLContextGeneration(), 0u);
    return;
  }
  ASSERT_TRUE(FPanel.ActivateOpenGLContext());
  EXPECT_NE(FPanel.GetOpenGLProcAddress("glGenFramebuffers"), nullptr);
  FPanel.DeactivateOpenGLContext();
  const std::uint64_t first = FPanel.OpenGLContextGeneration();
  EXPECT_NE(first, 0u);
  FPanel.SetOpenGL(false);
  FPanel.SetOpenGL(true);
  ASSERT_TRUE(FPanel.OpenGLAllocated());
  const std::uint64_t second = FPanel.OpenGLContextGeneration();
  EXPECT_NE(second, first);
  FPanel.OpenGLWindow()->destroy();
  FPanel.OpenGLWindow()->create();
  ASSERT_NE(FPanel.OpenGLContext(), nullptr);
  EXPECT_NE(FPanel.OpenGLContextGeneration(), second);
  EXPECT_NE(FPanel.OpenGLContextGeneration(), first);
  QApplication::processEvents();
  EXPECT_EQ(ClearAndRead(QColor(40, 50, 60), 2, 2), qRgb(40, 50, 60));
}

// A real click of the X server (xdotool) on the embedded window reaches the panel at the same coordinates.
TEST_F(OpenGLPanelTest, OpenGLClicksOnTheSurfaceReachThePanel) {
  if (ExpectedOpenGL() == 0) GTEST_SKIP() << "no OpenGL";
  QPoint pressed(-1, -1);
  FPanel.OnMouseDown = [&](TMouseButton, TShiftState, QPoint at) { pressed = at; };
  ASSERT_NE(FPanel.OpenGLWindow(), nullptr);
  const QPoint at = FPanel.mapToGlobal(QPoint(12, 34));
  const std::string click = "xdotool mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " click 1";
  ASSERT_EQ(std::system(click.c_str()), 0);
  for (int i = 0; i < 50 && pressed.x() < 0; ++i) QTest::qWait(20);
  EXPECT_EQ(pressed, QPoint(12, 34));
}

// A display holding one OpenGL panel, red with a green band along its top 37 rows, scrolled 37 pixels down.
TEST(OpenGLScrollDisplay, OpenGLPanelMovesInsteadOfScrolling) {
  if (ExpectedOpenGL() < 0) GTEST_SKIP() << "not an OpenGL run";
  TAdvScrollDisplay display;
  display.resize(200, 200);
  auto* panel = new TAdvPanel(display.viewport());
  panel->setGeometry(0, 0, 400, 300);
  panel->setFrameStyle(QFrame::NoFrame);
  panel->SetOpenGL(true);
  panel->OnPaint = [panel](QPainter* painter) {
    if (painter != nullptr) return painter->fillRect(panel->rect(), Qt::green);  // a plain panel
    if (!panel->ActivateOpenGLContext()) return;
    QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
    gl->glViewport(0, 0, 400, 300);
    gl->glClearColor(1, 0, 0, 1);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    gl->glEnable(GL_SCISSOR_TEST);
    gl->glScissor(0, 300 - 37, 400, 37);  // GL counts rows from the bottom
    gl->glClearColor(0, 1, 0, 1);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    gl->glDisable(GL_SCISSOR_TEST);
    panel->SwapOpenGLBuffers();
    panel->DeactivateOpenGLContext();
  };
  display.show();
  panel->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&display));
  const auto grabbed = [&display](int x, int y) {
    QApplication::processEvents();
    const QPoint at = display.viewport()->mapToGlobal(QPoint(x, y));
    return display.screen()->grabWindow(0, at.x(), at.y(), 1, 1).toImage().pixel(0, 0);
  };
  if (ExpectedOpenGL() == 1) {
    panel->OnPaint(nullptr);
    EXPECT_TRUE(Near(grabbed(100, 36), qRgb(0, 255, 0)));
  }
  display.VertScrollBar().SetRange(300);
  display.VertScrollBar().SetPosition(37);
  // With a context the panel itself moves at its size (without one the window contents scroll, which moves it too).
  EXPECT_EQ(panel->geometry(), QRect(0, -37, 400, 300));
  EXPECT_EQ(panel->OpenGLAllocated(), ExpectedOpenGL() == 1);
  if (ExpectedOpenGL() == 0) return;
  panel->OnPaint(nullptr);
  EXPECT_TRUE(Near(grabbed(100, 0), qRgb(255, 0, 0)));  // the green band moved up out of view
  EXPECT_TRUE(Near(grabbed(100, 36), qRgb(255, 0, 0)));

  // With a second child the window contents scroll: both children move.
  QWidget second(display.viewport());
  second.setGeometry(0, 400, 20, 20);
  second.show();
  display.VertScrollBar().SetPosition(47);
  EXPECT_EQ(panel->y(), -47);
  EXPECT_EQ(second.y(), 390);
}

}  // namespace
}  // namespace zt::open_gl_panel
