#pragma once
// OpenGL without a GL library in the core: a window surface the accelerated display draws into, off-screen contexts
// for calculations, and the lookup of entry points through whichever context is current. The user interface's panel
// implements IOpenGLSurface and registers the maker of off-screen contexts; the core sees only these interfaces.

#include <cstdint>
#include <functional>
#include <memory>

namespace zt {

// An OpenGL entry point as a context's lookup answers it; the caller casts it to the entry point's own type.
using TOpenGLProc = void (*)();
// Looks an entry point up by name in the current context; nullptr when there is none of that name.
using TOpenGLProcLookup = std::function<TOpenGLProc(const char* name)>;

class IOpenGLSurface {
 public:
  // Makes the surface's context current on the calling thread; false when there is none or it fails.
  virtual bool ActivateOpenGLContext() = 0;
  // Only after a successful activation.
  virtual void DeactivateOpenGLContext() = 0;
  virtual bool IsOpenGLSurfaceDrawable() = 0;
  virtual void SwapOpenGLBuffers() = 0;
  // Valid only while the surface's context is current.
  virtual TOpenGLProc GetOpenGLProcAddress(const char* name) = 0;
  // Changes whenever the surface makes a new context (its window was created again): every GL name (textures,
  // programs, framebuffers) made in an earlier one is gone.
  virtual std::uint64_t OpenGLContextGeneration() = 0;

 protected:
  ~IOpenGLSurface() = default;
};

// An off-screen OpenGL context with a small drawable of its own, for work that renders into framebuffer objects.
// Made on the main thread; afterwards current on one thread at a time, any thread.
class TOpenGLContext {
 public:
  TOpenGLContext() = default;
  TOpenGLContext(const TOpenGLContext&) = delete;
  TOpenGLContext& operator=(const TOpenGLContext&) = delete;
  virtual ~TOpenGLContext() = default;

  // Makes the context current on the calling thread; false when that fails.
  virtual bool Activate() = 0;
  // Only after a successful activation.
  virtual void Deactivate() = 0;
  virtual bool IsDrawable() = 0;
  virtual void SwapBuffers() = 0;
  // Valid only while the context is current.
  virtual TOpenGLProc GetProcAddress(const char* name) = 0;
};

// Makes an off-screen context or throws. The user interface registers its maker at start-up (before any thread
// asks for a context); nullptr unregisters.
using TOpenGLContextFactory = std::function<std::unique_ptr<TOpenGLContext>()>;
void RegisterOpenGLContextFactory(TOpenGLContextFactory factory);

// A new off-screen context from the registered maker; nullptr while none is registered (headless, the server) and
// whenever making one fails, so a caller without OpenGL simply gets no context.
std::unique_ptr<TOpenGLContext> CreateOpenGLContext();

}  // namespace zt
