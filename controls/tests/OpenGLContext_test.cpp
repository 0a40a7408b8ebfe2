// Off-screen contexts made by the control library. Offscreen (no ZT_EXPECT_OPENGL) there is no OpenGL; under a
// real X server ZT_EXPECT_OPENGL says whether a context must be made (1) or OpenGL is switched off (0).

#include <gtest/gtest.h>

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QCoreApplication>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "foundation/desktop/OpenGLSurface.h"

namespace zt {
namespace {

// 1 with OpenGL, 0 without (switched off, or Qt's offscreen platform).
int ExpectedOpenGL() {
  const char* expected = std::getenv("ZT_EXPECT_OPENGL");
  return expected != nullptr && std::string(expected) == "1" ? 1 : 0;
}

TEST(OpenGLOffscreenContext, MadeWhereOpenGLIsAndNoneElsewhere) {
  std::unique_ptr<TOpenGLContext> context;
  ASSERT_NO_THROW(context = CreateOpenGLContext());
  EXPECT_EQ(context != nullptr, ExpectedOpenGL() == 1);
}

// Made on the main thread, the context renders into a framebuffer object on a worker and reads it back; the
// worker also has a second context made (on the main thread) and throws it away.
TEST(OpenGLOffscreenContext, AWorkerRendersIntoAFramebufferObject) {
  if (ExpectedOpenGL() == 0) GTEST_SKIP() << "no OpenGL";
  std::unique_ptr<TOpenGLContext> context = CreateOpenGLContext();
  ASSERT_NE(context, nullptr);
  unsigned char rgba[4] = {};
  bool framebufferComplete = false;
  bool found = false;
  std::atomic<bool> done = false;
  std::atomic<bool> workerMade = false;
  std::thread worker([&] {
    std::unique_ptr<TOpenGLContext> own = CreateOpenGLContext();
    workerMade = own != nullptr;
    own.reset();  // freed on the main thread
    if (!context->Activate()) return;
    found = context->GetProcAddress("glGenFramebuffers") != nullptr;
    QOpenGLExtraFunctions* gl = QOpenGLContext::currentContext()->extraFunctions();
    GLuint renderbuffer = 0;
    GLuint framebuffer = 0;
    gl->glGenRenderbuffers(1, &renderbuffer);
    gl->glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    gl->glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 4, 4);
    gl->glGenFramebuffers(1, &framebuffer);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    framebufferComplete = gl->glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    gl->glViewport(0, 0, 4, 4);
    gl->glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    gl->glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl->glDeleteFramebuffers(1, &framebuffer);
    gl->glDeleteRenderbuffers(1, &renderbuffer);
    context->Deactivate();
    done = true;
  });
  // The worker's request for a context is served by the main thread's event loop.
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  worker.join();
  QCoreApplication::processEvents();
  EXPECT_TRUE(workerMade);
  EXPECT_TRUE(found);
  EXPECT_TRUE(framebufferComplete);
  EXPECT_EQ(rgba[0], 51);
  EXPECT_EQ(rgba[1], 102);
  EXPECT_EQ(rgba[2], 153);
  EXPECT_EQ(rgba[3], 255);
  EXPECT_TRUE(context->IsDrawable());
}

}  // namespace
}  // namespace zt
