#pragma once
// A real OpenGL context for tests without any X server: EGL on Mesa's surfaceless platform with a pbuffer of a
// given size. It serves as an off-screen TOpenGLContext and as a window's IOpenGLSurface, and it can misbehave on
// request: activation failing, the surface not drawable, a new context generation, entry points refused by its
// lookup, calls counted (glCreateShader and glCreateProgram, answered with 0 when failing; glShaderSource, whose
// source is broken when failing; glLinkProgram; glProgramBinary, whose binary is corrupted when failing;
// glGenFramebuffersEXT; glDeleteTextures, by the names deleted; and the texture uploads with pixels, glTexImage2D and glTexSubImage2D, with their sizes),
// swaps counted, an extension hidden from GL_EXTENSIONS, another GL_VERSION reported, and glGetError reporting a
// chosen code once.
//
// Only the lookup's own answers misbehave: code that loads its entry points through GetProcAddress sees the
// doubles. One context per thread is current at a time (the wrappers find their context through the thread).

#include <EGL/egl.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/opengl/OpenGLFunctions.h"
#include "foundation/desktop/OpenGLSurface.h"

namespace zt::testing {

class TEglTestContext : public TOpenGLContext, public IOpenGLSurface {
 public:
  // Throws std::runtime_error when EGL cannot make the context.
  TEglTestContext(int width, int height);
  ~TEglTestContext() override;

  bool Activate() override;
  void Deactivate() override;
  bool IsDrawable() override { return !FNotDrawable; }
  void SwapBuffers() override;
  TOpenGLProc GetProcAddress(const char* name) override;

  bool ActivateOpenGLContext() override { return Activate(); }
  void DeactivateOpenGLContext() override { Deactivate(); }
  bool IsOpenGLSurfaceDrawable() override { return IsDrawable(); }
  void SwapOpenGLBuffers() override { SwapBuffers(); }
  TOpenGLProc GetOpenGLProcAddress(const char* name) override { return GetProcAddress(name); }
  std::uint64_t OpenGLContextGeneration() override { return FGeneration; }

  // The context's own lookup, free of every double.
  TOpenGLProc RealProcAddress(const char* name) const;

  int Swaps() const { return FSwaps; }
  void SetActivationFails(bool fails) { FActivationFails = fails; }
  void SetNotDrawable(bool notDrawable) { FNotDrawable = notDrawable; }
  void BumpGeneration() { ++FGeneration; }

  void Refuse(const std::string& name) { FRefused.insert(name); }
  // How often a counted entry point was called; for glCreateShader and glCreateProgram the name made last.
  int Calls(const std::string& name) const;
  GLuint LastMade(const std::string& name) const;
  // The sizes of the uploads with pixels by glTexImage2D or glTexSubImage2D, in order.
  struct TUpload {
    int Width;
    int Height;
  };
  const std::vector<TUpload>& Uploads(const std::string& name);
  // Counts and uploads start again from zero.
  void ResetCounts();
  void FailCalls(const std::string& name) { FFailing.insert(name); }
  void HideExtension(const std::string& name) { FHidden.insert(name); }
  void ReportVersion(const std::string& version) { FVersion = version; }
  void ReportErrorOnce(GLenum error) { FPendingError = error; }

 private:
  friend struct TEglWrappers;

  EGLDisplay FDisplay = EGL_NO_DISPLAY;
  EGLSurface FSurface = EGL_NO_SURFACE;
  EGLContext FContext = EGL_NO_CONTEXT;
  TOpenGLFunctions FReal;  // the wrapped entry points, looked up at the first activation
  bool FActivationFails = false;
  bool FNotDrawable = false;
  std::uint64_t FGeneration = 1;
  int FSwaps = 0;
  std::set<std::string> FRefused;
  std::set<std::string> FFailing;
  std::set<std::string> FHidden;
  std::map<std::string, int> FCalls;
  std::map<std::string, GLuint> FLastMade;
  std::map<std::string, std::vector<TUpload>> FUploads;
  std::string FVersion;
  std::string FExtensions;  // the filtered string last handed out
  GLenum FPendingError = GL_NO_ERROR;
};

}  // namespace zt::testing
