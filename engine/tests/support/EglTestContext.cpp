/*
 * Creates an off-screen EGL context and puts counting or misbehaving wrappers between the code
 * under test and the real OpenGL entry points. GetProcAddress hands out either null, a wrapper or
 * the real address. A wrapper finds its context through the thread-local GCurrent, records the
 * call there and usually forwards it through FReal. Activate sets GCurrent and fills FReal, so it
 * must have succeeded on the calling thread before a wrapper is called.
 */
#include "engine/tests/support/EglTestContext.h"

#include <EGL/eglext.h>

#include <cstring>
#include <sstream>
#include <stdexcept>

namespace zt::testing {

namespace {

// OpenGL signatures have no room for a context argument, so the static wrappers read it from here.
// Activate sets it and Deactivate clears it, separately for each thread.
thread_local TEglTestContext* GCurrent = nullptr;

}  // namespace

// The entry points the lookup hands out in place of the real ones; they act on the thread's current context.
struct TEglWrappers {
  static GLuint APIENTRY CreateShader(GLenum type) {
    TEglTestContext& context = *GCurrent;
    ++context.FCalls["glCreateShader"];
    // When told to fail, the wrapper answers 0 without calling the driver, so no real shader is
    // made. The 0 is also stored as the name made last.
    GLuint shader = context.FFailing.count("glCreateShader") ? 0 : context.FReal.glCreateShader(type);
    return context.FLastMade["glCreateShader"] = shader;
  }
  static GLuint APIENTRY CreateProgram() {
    TEglTestContext& context = *GCurrent;
    ++context.FCalls["glCreateProgram"];
    GLuint program = context.FFailing.count("glCreateProgram") ? 0 : context.FReal.glCreateProgram();
    return context.FLastMade["glCreateProgram"] = program;
  }
  static void APIENTRY ShaderSource(GLuint shader, GLsizei count, const GLchar* const* strings, const GLint* lengths) {
    TEglTestContext& context = *GCurrent;
    ++context.FCalls["glShaderSource"];
    if (!context.FFailing.count("glShaderSource")) {
      context.FReal.glShaderSource(shader, count, strings, lengths);
      return;
    }
    // The driver still gets a source, but one whose #error directive makes the later compilation
    // fail with a genuine status and log. Null lengths mean that the string is null-terminated.
    const GLchar* broken[] = {"#error broken by the test double\n"};
    context.FReal.glShaderSource(shader, 1, broken, nullptr);
  }
  static void APIENTRY LinkProgram(GLuint program) {
    TEglTestContext& context = *GCurrent;
    ++context.FCalls["glLinkProgram"];
    context.FReal.glLinkProgram(program);
  }
  static void APIENTRY ProgramBinary(GLuint program, GLenum format, const void* binary, GLsizei length) {
    TEglTestContext& context = *GCurrent;
    ++context.FCalls["glProgramBinary"];
    // A length of zero or less leaves nothing to corrupt and could not size the copy below, so the
    // call goes through unchanged.
    if (!context.FFailing.count("glProgramBinary") || length <= 0) {
      context.FReal.glProgramBinary(program, format, binary, length);
      return;
    }
    // The caller's binary is const, so the damage is done to a copy.
    std::vector<std::uint8_t> corrupt(static_cast<const std::uint8_t*>(binary),
                                      static_cast<const std::uint8_t*>(binary) + length);
    // Flips bits in every seventh byte, starting with the first: a 20-byte binary changes at 0, 7
    // and 14. XOR with a nonzero value guarantees that each touched byte differs.
    for (std::size_t i = 0; i < corrupt.size(); i += 7) corrupt[i] ^= 0x5A;
    context.FReal.glProgramBinary(program, format, corrupt.data(), length);
  }
  static void APIENTRY GenFramebuffers(GLsizei n, GLuint* framebuffers) {
    TEglTestContext& context = *GCurrent;
    // Counts names rather than calls: one call with n = 3 adds 3.
    context.FCalls["glGenFramebuffersEXT"] += n;
    context.FReal.glGenFramebuffersEXT(n, framebuffers);
  }
  static void APIENTRY DeleteTextures(GLsizei n, const GLuint* textures) {
    TEglTestContext& context = *GCurrent;
    context.FCalls["glDeleteTextures"] += n;
    context.FReal.glDeleteTextures(n, textures);
  }
  static void APIENTRY TexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                                  GLint border, GLenum format, GLenum type, const void* pixels) {
    TEglTestContext& context = *GCurrent;
    ++context.FCalls["glTexImage2D"];
    // A null pointer only allocates storage, so such a call raises the count but leaves no entry
    // among the uploads.
    if (pixels) context.FUploads["glTexImage2D"].push_back({width, height});
    context.FReal.glTexImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
  }
  static void APIENTRY TexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height,
                                     GLenum format, GLenum type, const void* pixels) {
    TEglTestContext& context = *GCurrent;
    ++context.FCalls["glTexSubImage2D"];
    if (pixels) context.FUploads["glTexSubImage2D"].push_back({width, height});
    context.FReal.glTexSubImage2D(target, level, x, y, width, height, format, type, pixels);
  }
  static GLenum APIENTRY GetError() {
    TEglTestContext& context = *GCurrent;
    // The real error is fetched first even when a chosen code is pending. That fetch clears the
    // driver's flag, and the chosen code then replaces the result for this one call.
    GLenum real = context.FReal.glGetError();
    if (context.FPendingError == GL_NO_ERROR) return real;
    GLenum chosen = context.FPendingError;
    context.FPendingError = GL_NO_ERROR;
    return chosen;
  }
  static const GLubyte* APIENTRY GetString(GLenum name) {
    TEglTestContext& context = *GCurrent;
    if (name == GL_VERSION && !context.FVersion.empty())
      return reinterpret_cast<const GLubyte*>(context.FVersion.c_str());
    const GLubyte* real = context.FReal.glGetString(name);
    // The string is filtered only for GL_EXTENSIONS with something hidden; a null from the driver
    // is passed on as it is.
    if (name != GL_EXTENSIONS || !real || context.FHidden.empty()) return real;
    std::istringstream words(reinterpret_cast<const char*>(real));
    std::string word;
    // The result lives in a member because the caller receives a bare pointer. The next filtered
    // query rewrites it, so an earlier pointer must not be used after that.
    context.FExtensions.clear();
    while (words >> word) {
      // Names are compared as whole words, so hiding one leaves longer names that begin with it.
      // Each kept name is followed by a space, including the last.
      if (!context.FHidden.count(word)) context.FExtensions += word + " ";
    }
    return reinterpret_cast<const GLubyte*>(context.FExtensions.c_str());
  }
};

TEglTestContext::TEglTestContext(int width, int height) {
  FDisplay = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (FDisplay == EGL_NO_DISPLAY || !eglInitialize(FDisplay, nullptr, nullptr))
    throw std::runtime_error("EGL: no surfaceless display");
  // The bound API is per-thread state and decides which kind of context eglCreateContext makes;
  // without this call it would be OpenGL ES.
  if (!eglBindAPI(EGL_OPENGL_API)) throw std::runtime_error("EGL: no desktop OpenGL");
  const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                     EGL_RED_SIZE,     8,               EGL_GREEN_SIZE,      8,
                                     EGL_BLUE_SIZE,    8,               EGL_ALPHA_SIZE,      8,
                                     EGL_NONE};
  EGLConfig config = nullptr;
  EGLint configs = 0;
  // eglChooseConfig can succeed with no match, so the number of configurations is checked as well.
  if (!eglChooseConfig(FDisplay, configAttributes, &config, 1, &configs) || configs < 1)
    throw std::runtime_error("EGL: no RGBA pbuffer configuration");
  const EGLint surfaceAttributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
  FSurface = eglCreatePbufferSurface(FDisplay, config, surfaceAttributes);
  if (FSurface == EGL_NO_SURFACE) throw std::runtime_error("EGL: no pbuffer");
  FContext = eglCreateContext(FDisplay, config, EGL_NO_CONTEXT, nullptr);
  if (FContext == EGL_NO_CONTEXT) {
    // A throwing constructor never runs its destructor, so the surface has to be released here.
    eglDestroySurface(FDisplay, FSurface);
    throw std::runtime_error("EGL: no OpenGL context");
  }
}

// The display stays initialized: other contexts of the process share it.
TEglTestContext::~TEglTestContext() {
  // EGL puts off destroying a context that is still current, and GCurrent would be left pointing
  // at a dead object.
  if (GCurrent == this) Deactivate();
  eglDestroyContext(FDisplay, FContext);
  eglDestroySurface(FDisplay, FSurface);
}

bool TEglTestContext::Activate() {
  // A requested failure returns before EGL is touched, so whatever was current on the thread stays
  // current.
  if (FActivationFails || !eglMakeCurrent(FDisplay, FSurface, FSurface, FContext)) return false;
  GCurrent = this;
  // glGetString doubles as the mark that the table is filled, so later activations skip the
  // lookups.
  if (!FReal.glGetString) {
    FReal.glCreateShader = reinterpret_cast<decltype(FReal.glCreateShader)>(RealProcAddress("glCreateShader"));
    FReal.glCreateProgram = reinterpret_cast<decltype(FReal.glCreateProgram)>(RealProcAddress("glCreateProgram"));
    FReal.glGetError = reinterpret_cast<decltype(FReal.glGetError)>(RealProcAddress("glGetError"));
    FReal.glGetString = reinterpret_cast<decltype(FReal.glGetString)>(RealProcAddress("glGetString"));
// Pastes one name as both field and lookup string, which keeps the two from drifting apart.
#define ZT_EGL_REAL(name) FReal.name = reinterpret_cast<decltype(FReal.name)>(RealProcAddress(#name));
    ZT_EGL_REAL(glShaderSource)
    ZT_EGL_REAL(glLinkProgram)
    ZT_EGL_REAL(glProgramBinary)
    ZT_EGL_REAL(glGenFramebuffersEXT)
    ZT_EGL_REAL(glTexImage2D)
    ZT_EGL_REAL(glDeleteTextures)
    ZT_EGL_REAL(glTexSubImage2D)
#undef ZT_EGL_REAL
  }
  return true;
}

void TEglTestContext::Deactivate() {
  eglMakeCurrent(FDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (GCurrent == this) GCurrent = nullptr;
}

void TEglTestContext::SwapBuffers() {
  // Swapping has no visible effect on a pbuffer, so the counter is what a test can check.
  ++FSwaps;
  eglSwapBuffers(FDisplay, FSurface);
}

TOpenGLProc TEglTestContext::RealProcAddress(const char* name) const { return eglGetProcAddress(name); }

TOpenGLProc TEglTestContext::GetProcAddress(const char* name) {
  // Refusal comes first, so it also covers wrapped names. Pointers handed out earlier keep
  // working.
  if (FRefused.count(name)) return nullptr;
  // One table serves all contexts, since the wrappers hold no state of their own.
  static const std::map<std::string, TOpenGLProc> kCounted = {
      {"glShaderSource", reinterpret_cast<TOpenGLProc>(&TEglWrappers::ShaderSource)},
      {"glLinkProgram", reinterpret_cast<TOpenGLProc>(&TEglWrappers::LinkProgram)},
      {"glProgramBinary", reinterpret_cast<TOpenGLProc>(&TEglWrappers::ProgramBinary)},
      {"glGenFramebuffersEXT", reinterpret_cast<TOpenGLProc>(&TEglWrappers::GenFramebuffers)},
      {"glTexImage2D", reinterpret_cast<TOpenGLProc>(&TEglWrappers::TexImage2D)},
      {"glDeleteTextures", reinterpret_cast<TOpenGLProc>(&TEglWrappers::DeleteTextures)},
      {"glTexSubImage2D", reinterpret_cast<TOpenGLProc>(&TEglWrappers::TexSubImage2D)},
  };
  if (auto counted = kCounted.find(name); counted != kCounted.end()) return counted->second;
  if (std::strcmp(name, "glCreateShader") == 0) return reinterpret_cast<TOpenGLProc>(&TEglWrappers::CreateShader);
  if (std::strcmp(name, "glCreateProgram") == 0)
    return reinterpret_cast<TOpenGLProc>(&TEglWrappers::CreateProgram);
  if (std::strcmp(name, "glGetError") == 0) return reinterpret_cast<TOpenGLProc>(&TEglWrappers::GetError);
  if (std::strcmp(name, "glGetString") == 0) return reinterpret_cast<TOpenGLProc>(&TEglWrappers::GetString);
  return RealProcAddress(name);
}

int TEglTestContext::Calls(const std::string& name) const {
  auto found = FCalls.find(name);
  return found == FCalls.end() ? 0 : found->second;
}

const std::vector<TEglTestContext::TUpload>& TEglTestContext::Uploads(const std::string& name) {
  // Indexing creates an empty list for a name without uploads, which is why this method is not
  // const. The reference stays valid, and grows with new uploads, until ResetCounts.
  return FUploads[name];
}

// Leaves the names made last and all requested failures, refusals and hidden extensions in place.
void TEglTestContext::ResetCounts() {
  FCalls.clear();
  FUploads.clear();
  FSwaps = 0;
}

GLuint TEglTestContext::LastMade(const std::string& name) const {
  auto found = FLastMade.find(name);
  return found == FLastMade.end() ? 0 : found->second;
}

}  // namespace zt::testing
