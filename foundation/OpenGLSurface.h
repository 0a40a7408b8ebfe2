#pragma once
// A window surface the accelerated display draws into with OpenGL: the display update thread makes its context
// current, draws, swaps and releases it. The user interface's panel implements it; the core sees only this.

namespace zt {

class IOpenGLSurface {
 public:
  // Makes the surface's context current on the calling thread; false when there is none or it fails.
  virtual bool ActivateOpenGLContext() = 0;
  // Only after a successful activation.
  virtual void DeactivateOpenGLContext() = 0;
  virtual bool IsOpenGLSurfaceDrawable() = 0;
  virtual void SwapOpenGLBuffers() = 0;

 protected:
  ~IOpenGLSurface() = default;
};

}  // namespace zt
