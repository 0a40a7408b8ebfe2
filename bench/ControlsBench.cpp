// The display paths of the control library: a backing bitmap drawn through the painter canvas at 1:1, half and
// double size, plainly and smoothly, and line scrolls of a scroll display over a large image with an immediate
// repaint (offscreen), and of one holding an OpenGL panel (on a display with OpenGL).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPainter>
#include <QScrollBar>
#include <cstdlib>
#include <thread>

#include "controls/widgets/AdvPanel.h"
#include "controls/widgets/AdvScrollControls.h"
#include "controls/PainterCanvas.h"
#include "foundation/Color.h"

namespace {

using namespace zt;

TBackingBitmap MakeBitmap(int width, int height) {
  TBackingBitmap bitmap;
  bitmap.SetSize(width, height);
  for (int y = 0; y < height; ++y) {
    TRGBAColor* line = bitmap.ScanLine(y);
    for (int x = 0; x < width; ++x)
      line[x] = {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(x ^ y), 255};
  }
  return bitmap;
}

// Range(0): percent of the bitmap's size drawn; Range(1): 1 for smooth stretching.
void BM_PainterCanvas(benchmark::State& state) {
  static const TBackingBitmap bitmap = MakeBitmap(1920, 1080);
  const int percent = static_cast<int>(state.range(0));
  const TStretchMode mode = state.range(1) != 0 ? TStretchMode::smHalftone : TStretchMode::smPlain;
  QImage target(1920 * percent / 100, 1080 * percent / 100, QImage::Format_RGB32);
  for (auto _ : state) {
    QPainter painter(&target);
    TPainterCanvas canvas(painter);
    canvas.StretchDraw(bitmap, {0, 0, target.width(), target.height()}, mode);
  }
}
BENCHMARK(BM_PainterCanvas)
    ->Args({100, 0})
    ->Args({50, 0})
    ->Args({200, 0})
    ->Args({100, 1})
    ->Args({50, 1})
    ->Args({200, 1})
    ->Unit(benchmark::kMillisecond);

// One iteration: 100 line scrolls, each repainted at once, of a display showing a 3000 × 2000 image.
void BM_ScrollDisplayLines(benchmark::State& state) {
  static const TBackingBitmap image = MakeBitmap(3000, 2000);
  TAdvScrollDisplay display;
  display.resize(1024, 768);
  display.SetDisplayRect(QRect(0, 0, 3000, 2000));
  QWidget picture(display.viewport());
  picture.setGeometry(0, 0, 3000, 2000);
  picture.setAttribute(Qt::WA_OpaquePaintEvent);
  struct TPainterWidget : QObject {
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() != QEvent::Paint) return false;
      QPainter painter(static_cast<QWidget*>(watched));
      TPainterCanvas canvas(painter);
      canvas.StretchDraw(*Image, {0, 0, 3000, 2000}, TStretchMode::smPlain);
      ++Paints;
      return true;
    }
    const TBackingBitmap* Image = nullptr;
    int Paints = 0;
  } painterFilter;
  painterFilter.Image = &image;
  picture.installEventFilter(&painterFilter);
  display.show();
  picture.show();
  display.VertScrollBar().SetRange(2000);
  QApplication::processEvents();  // shown and exposed before measuring
  for (auto _ : state) {
    for (int i = 0; i < 100; ++i) {
      display.verticalScrollBar()->triggerAction(i < 50 ? QAbstractSlider::SliderSingleStepAdd
                                                        : QAbstractSlider::SliderSingleStepSub);
      display.viewport()->repaint();
    }
  }
  state.counters["paints per step"] =
      benchmark::Counter(painterFilter.Paints / (100.0 * static_cast<double>(state.iterations())));
}
BENCHMARK(BM_ScrollDisplayLines)->Unit(benchmark::kMillisecond);

// The same with the display's one child an OpenGL panel, which moves instead of window pixels scrolling; each
// step repaints at once (the panel clears and swaps). Needs a display with OpenGL (Xvfb, QT_QPA_PLATFORM=xcb).
void BM_ScrollDisplayLinesOpenGL(benchmark::State& state) {
  if (!TAdvPanel::OpenGLAvailable()) {
    state.SkipWithError("no OpenGL here");
    return;
  }
  TAdvScrollDisplay display;
  display.resize(1024, 768);
  auto* panel = new TAdvPanel(display.viewport());
  panel->setGeometry(0, 0, 3000, 2000);
  panel->SetOpenGL(true);
  int frames = 0;
  panel->OnPaint = [&](QPainter*) {
    if (!panel->ActivateOpenGLContext()) return;
    QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
    gl->glClearColor(0.2f, 0.4f, 0.6f, 1);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    panel->SwapOpenGLBuffers();
    panel->DeactivateOpenGLContext();
    ++frames;
  };
  display.show();
  panel->show();
  display.VertScrollBar().SetRange(2000);
  QApplication::processEvents();
  for (auto _ : state) {
    for (int i = 0; i < 100; ++i) {
      display.verticalScrollBar()->triggerAction(i < 50 ? QAbstractSlider::SliderSingleStepAdd
                                                        : QAbstractSlider::SliderSingleStepSub);
      panel->OnPaint(nullptr);
    }
  }
  state.counters["frames"] = frames;
}
BENCHMARK(BM_ScrollDisplayLinesOpenGL)->Unit(benchmark::kMillisecond);

// A worker uploads a 1920 × 1080 backing bitmap as a texture, draws it as one quad and swaps, on an OpenGL panel
// of that size (the accelerated display's path). Needs a display with OpenGL.
void BM_OpenGLUploadQuadSwap(benchmark::State& state) {
  if (!TAdvPanel::OpenGLAvailable()) {
    state.SkipWithError("no OpenGL here");
    return;
  }
  static const TBackingBitmap bitmap = MakeBitmap(1920, 1080);
  TAdvPanel panel;
  panel.resize(1920, 1080);
  panel.setFrameStyle(QFrame::NoFrame);
  panel.SetOpenGL(true);
  panel.show();
  QApplication::processEvents();
  std::thread worker([&] {
    if (!panel.ActivateOpenGLContext()) return state.SkipWithError("no context");
    QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
    const auto compile = [gl](GLenum kind, const char* source) {
      const GLuint shader = gl->glCreateShader(kind);
      gl->glShaderSource(shader, 1, &source, nullptr);
      gl->glCompileShader(shader);
      return shader;
    };
    const GLuint program = gl->glCreateProgram();
    gl->glAttachShader(program,
                       compile(GL_VERTEX_SHADER,
                               "#version 120\nattribute vec2 p; varying vec2 t;\n"
                               "void main() { t = vec2(p.x, 1.0 - p.y) * 0.5 + 0.5; gl_Position = vec4(p, 0, 1); }"));
    gl->glAttachShader(program, compile(GL_FRAGMENT_SHADER,
                                        "#version 120\nuniform sampler2D s; varying vec2 t;\n"
                                        "void main() { gl_FragColor = texture2D(s, t).bgra; }"));
    gl->glBindAttribLocation(program, 0, "p");
    gl->glLinkProgram(program);
    gl->glUseProgram(program);
    GLuint texture = 0;
    gl->glGenTextures(1, &texture);
    gl->glBindTexture(GL_TEXTURE_2D, texture);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    static const GLfloat corners[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    gl->glEnableVertexAttribArray(0);
    gl->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, corners);
    gl->glViewport(0, 0, 1920, 1080);
    for (auto _ : state) {
      gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1920, 1080, 0, GL_RGBA, GL_UNSIGNED_BYTE, bitmap.ScanLine(0));
      gl->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
      panel.SwapOpenGLBuffers();
    }
    gl->glDeleteTextures(1, &texture);
    gl->glDeleteProgram(program);
    panel.DeactivateOpenGLContext();
  });
  worker.join();
}
BENCHMARK(BM_OpenGLUploadQuadSwap)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // A worker draws with the panel's context, which the main thread made.
  QCoreApplication::setAttribute(Qt::AA_DontCheckOpenGLContextThreadAffinity);
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
