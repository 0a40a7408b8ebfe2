#include "controls/OpenGLContext.h"

#include <QCoreApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QThread>
#include <memory>
#include <stdexcept>

#include "controls/widgets/AdvPanel.h"
#include "foundation/desktop/OpenGLSurface.h"

namespace zt {

namespace {

bool OnMainThread() {
  QCoreApplication* application = QCoreApplication::instance();
  return application != nullptr && QThread::currentThread() == application->thread();
}

class TQtOpenGLContext : public TOpenGLContext {
 public:
  // Main thread only.
  TQtOpenGLContext() : FSurface(new QOffscreenSurface), FContext(new QOpenGLContext) {
    FSurface->setFormat(TAdvPanel::OpenGLSurfaceFormat());
    FSurface->create();
    FContext->setFormat(TAdvPanel::OpenGLSurfaceFormat());
    if (!FSurface->isValid() || !FContext->create()) {
      Free(FSurface, FContext);
      throw std::runtime_error("Could not create OpenGL context");
    }
  }
  // From any thread: the surface and context go on the main thread, where they were made.
  ~TQtOpenGLContext() override {
    if (QOpenGLContext::currentContext() == FContext) FContext->doneCurrent();
    if (OnMainThread() || QCoreApplication::instance() == nullptr)
      Free(FSurface, FContext);
    else
      QMetaObject::invokeMethod(QCoreApplication::instance(), [surface = FSurface, context = FContext] {
        Free(surface, context);
      });
  }

  bool Activate() override { return FContext->makeCurrent(FSurface); }
  void Deactivate() override { FContext->doneCurrent(); }
  bool IsDrawable() override { return true; }
  // An off-screen surface shows nothing.
  void SwapBuffers() override {}
  TOpenGLProc GetProcAddress(const char* name) override { return FContext->getProcAddress(name); }

 private:
  static void Free(QOffscreenSurface* surface, QOpenGLContext* context) {
    delete context;
    delete surface;
  }

  // Owned; deleted on the main thread.
  QOffscreenSurface* FSurface;
  QOpenGLContext* FContext;
};

// Off the main thread the caller waits while the main thread makes the context.
std::unique_ptr<TOpenGLContext> MakeContext() {
  if (QCoreApplication::instance() == nullptr) return nullptr;
  if (OnMainThread()) return std::make_unique<TQtOpenGLContext>();
  std::unique_ptr<TOpenGLContext> context;
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [&context] {
        try {
          context = std::make_unique<TQtOpenGLContext>();
        } catch (const std::exception&) {
        }
      },
      Qt::BlockingQueuedConnection);
  return context;
}

}  // namespace

void InstallOpenGLContexts() { RegisterOpenGLContextFactory(MakeContext); }

}  // namespace zt
