/*
 * Runs a fragment shader once over a quad to fill a layer's 16-bit index image, and loads that
 * shader's text from disk under strict checks. DrawingPass activates the context, drops old
 * errors, sets up an off-screen framebuffer, builds the program, hands over the mapping as
 * uniforms, draws, and reads the pixels into the image. Two scope guards undo the setup in reverse
 * order, on an early return as on an exception. The evaluator that TCompute is constructed with
 * merely starts the pass.
 */
#include "engine/opengl/AcceleratedCompute.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "engine/LayerImage.h"
#include "engine/opengl/OpenGLUtils.h"
#include "foundation/files/Paths.h"
#include "foundation/streams/Stream.h"
#include "layers/Formula.h"
#include "layers/Mapping.h"

namespace zt {

namespace {

constexpr const char* kVertexShaderName = "FracComputeOpenGL_vsh";
constexpr long double kRadiansPerDegree = 0.017453292519943295L;
// The quad over the whole viewport, as a triangle strip.
constexpr GLfloat kQuad[] = {-1, 1, 1, 1, -1, -1, 1, -1};
// Errors an earlier user of the context left behind are not this pass's; glGetError reports one at a time.
constexpr int kMaxPendingErrors = 16;

// ---- the shader file ----

[[noreturn]] void RefuseShaderFile(const std::string& fileName, const std::string& reason) {
  throw EFOpenError("Cannot open file \"" + fileName + "\". " + reason);
}

// Closes the descriptor on every way out of ReadFragmentShader, including the exceptions thrown
// while checking and reading. The handle must be valid: the caller rules out a negative one first.
class TFileHandle {
 public:
  explicit TFileHandle(int handle) : FHandle(handle) {}
  ~TFileHandle() { ::close(FHandle); }
  TFileHandle(const TFileHandle&) = delete;
  TFileHandle& operator=(const TFileHandle&) = delete;
  int Get() const { return FHandle; }

 private:
  int FHandle;
};

// Applied twice, to the path before opening and to the descriptor afterwards. A file of exactly
// 1048576 bytes still passes.
bool Acceptable(const struct stat& info) {
  return S_ISREG(info.st_mode) && info.st_size <= kMaxFragmentShaderSize;
}

// Call only after Acceptable has said no: a regular file can then have failed only on its size.
std::string RefusalReason(const struct stat& info) {
  return S_ISREG(info.st_mode) ? std::strerror(EFBIG) : "Not a regular file";
}

// ---- the pass ----

// The shader computes every pixel: the strip only runs its pass.
class TShaderEvaluator final : public TStripEvaluator {
 public:
  void Run(TCompute& strip, void (*pass)(TCompute& strip)) override { pass(strip); }
  void ComputePixel(std::int32_t, std::int32_t) override { Unused(); }
  TFloatColor ComputeSample(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override { Unused(); }
  void Terminate() override {}

 private:
  [[noreturn]] static void Unused() { throw std::logic_error("A strip on the graphics card evaluates no pixel"); }
};

// The GL names of one pass, deleted while the context is still current, however the pass ends.
struct TPassNames {
  explicit TPassNames(const TOpenGLFunctions& functions) : gl(functions) {}
  ~TPassNames() {
    // The program is taken out of use before it is deleted, because OpenGL only marks a program in
    // use for deletion. Names that are still 0 were never created, as after an early return.
    gl.glUseProgram(0);
    gl.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    gl.glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, 0);
    if (Program) gl.glDeleteProgram(Program);
    if (FragmentShader) gl.glDeleteShader(FragmentShader);
    if (VertexShader) gl.glDeleteShader(VertexShader);
    if (Renderbuffer) gl.glDeleteRenderbuffersEXT(1, &Renderbuffer);
    if (Framebuffer) gl.glDeleteFramebuffersEXT(1, &Framebuffer);
  }
  TPassNames(const TPassNames&) = delete;
  TPassNames& operator=(const TPassNames&) = delete;

  // Held by reference, so the function table must outlive this object; DrawingPass declares it
  // earlier.
  const TOpenGLFunctions& gl;
  GLuint Framebuffer = 0;
  GLuint Renderbuffer = 0;
  GLuint VertexShader = 0;
  GLuint FragmentShader = 0;
  GLuint Program = 0;
};

// Releases the context when the pass ends, after its names are gone.
class TCurrentContext {
 public:
  explicit TCurrentContext(TOpenGLContext& context) : FContext(context) {}
  ~TCurrentContext() { FContext.Deactivate(); }
  TCurrentContext(const TCurrentContext&) = delete;
  TCurrentContext& operator=(const TCurrentContext&) = delete;

 private:
  TOpenGLContext& FContext;
};

}  // namespace

std::string ReadFragmentShader(const std::string& folder) {
  const std::string fileName = JoinPath(folder, kFragmentShaderFileName);
  // A relative folder would be the working folder, which is not the program's.
  if (folder.empty() || folder.front() != kPathDelimiter) RefuseShaderFile(fileName, std::strerror(ENOENT));
  struct stat named {};
  // lstat describes the link itself, so a symbolic link fails the regular-file test below.
  if (::lstat(fileName.c_str(), &named) != 0) RefuseShaderFile(fileName, std::strerror(errno));
  if (!Acceptable(named)) RefuseShaderFile(fileName, RefusalReason(named));
  // The file may have been replaced since: open without following a link and without waiting for a writer, and
  // check what was opened.
  const int handle = ::open(fileName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (handle < 0) RefuseShaderFile(fileName, std::strerror(errno));
  TFileHandle file(handle);
  struct stat opened {};
  if (::fstat(file.Get(), &opened) != 0) RefuseShaderFile(fileName, std::strerror(errno));
  if (!Acceptable(opened)) RefuseShaderFile(fileName, RefusalReason(opened));

  // One byte more than the limit: if that extra byte gets filled, the file is too large, whatever
  // fstat reported.
  std::string text(static_cast<std::size_t>(kMaxFragmentShaderSize) + 1, '\0');
  std::size_t size = 0;
  // read may deliver less than asked, so the loop goes on until the end of the file or a full
  // buffer; a call interrupted by a signal is repeated.
  while (size < text.size()) {
    const ssize_t n = ::read(file.Get(), text.data() + size, text.size() - size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EReadError("Cannot read file \"" + fileName + "\": " + std::strerror(errno));
    if (n == 0) break;
    size += static_cast<std::size_t>(n);
  }
  // It grew while it was read.
  if (size > static_cast<std::size_t>(kMaxFragmentShaderSize)) RefuseShaderFile(fileName, std::strerror(EFBIG));
  text.resize(size);
  return text;
}

// Mapping and formula are kept as references and must outlive the strip. FContext starts as null,
// so the pass does nothing until SetContext is called.
TAcceleratedCompute::TAcceleratedCompute(TMapping& mapping, TFormula& formula, TLayerImage& image,
                                         TUpdateRectList& updateRectList, TLayerStatistics& statistics,
                                         std::string shaderFolder)
    : TCompute(fmLinear, std::make_unique<TShaderEvaluator>(), image, updateRectList, statistics),
      FFormula(formula),
      FMapping(mapping),
      FShaderFolder(std::move(shaderFolder)) {}

void TAcceleratedCompute::DrawingPass() {
  TLayerImage& image = Image();
  // The read-back writes 16-bit pixels.
  if (!FContext || image.Format() != TLayerImageFormat::lfIndex || !FContext->Activate()) return;
  // Created only once Activate has succeeded, and declared before the names: locals are destroyed
  // in reverse order, so the names are deleted while the context is still current.
  TCurrentContext current(*FContext);
  const TOpenGLFunctions gl =
      LoadOpenGLFunctions([this](const char* name) { return FContext->GetProcAddress(name); });
  if (!gl.Usable()) return;
  for (int i = 0; i < kMaxPendingErrors && gl.glGetError() != GL_NO_ERROR; ++i) {
  }
  const GLsizei width = image.Width();
  const GLsizei height = image.Height();

  TPassNames names(gl);
  gl.glGenFramebuffersEXT(1, &names.Framebuffer);
  gl.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, names.Framebuffer);
  gl.glGenRenderbuffersEXT(1, &names.Renderbuffer);
  gl.glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, names.Renderbuffer);
  // Each channel carries four bits of the index, red the highest. Index 0x1234 needs the channels
  // 1/15, 2/15, 3/15 and 4/15, stored here as 17, 34, 51 and 68 and read back as the digits 1, 2,
  // 3, 4.
  gl.glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_RGBA8, width, height);
  gl.glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT,
                                  names.Renderbuffer);
  if (gl.glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) != GL_FRAMEBUFFER_COMPLETE_EXT) return;

  // Each shader is stored in names as soon as it exists, so it is still deleted when a later step
  // throws. The fragment shader file is read anew in each pass.
  names.VertexShader = CreateShaderFromResource(gl, GL_VERTEX_SHADER, kVertexShaderName, "");
  names.FragmentShader = CreateShader(gl, GL_FRAGMENT_SHADER, ReadFragmentShader(FShaderFolder), "");
  names.Program = CreateLinkedProgram(gl, names.VertexShader, names.FragmentShader);
  gl.glUseProgram(names.Program);
  CheckGLError(gl);

  // A uniform the shader does not use has no location, and setting it does nothing.
  auto location = [&](const char* name) { return gl.glGetUniformLocation(names.Program, name); };
  // The uniforms are single floats, so about seven significant digits of each value reach the
  // shader.
  auto single = [](long double value) { return static_cast<GLfloat>(value); };
  gl.glUniform2f(location("uScreenOrigin"), single(FMapping.VirtualLeft()), single(FMapping.VirtualTop()));
  gl.glUniform2f(location("uScreenMax"), single(FMapping.VirtualWidth()), single(FMapping.VirtualHeight()));
  gl.glUniform2f(location("uCenter"), single(FMapping.Center().RealFloat()), single(FMapping.Center().ImagFloat()));
  gl.glUniform1f(location("uMagnification"), single(FMapping.Magnification().Float()));
  // Degrees become radians, 90 giving about 1.5708; the skew is converted alike.
  gl.glUniform1f(location("uAngle"), single(FMapping.Angle().Float() * kRadiansPerDegree));
  gl.glUniform1f(location("uStretch"), single(FMapping.Stretch().Float()));
  gl.glUniform1f(location("uSkew"), single(FMapping.Skew().Float() * kRadiansPerDegree));
  gl.glUniform1i(location("uMaxIter"), FFormula.MaxIter().Value());

  gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Rows must be read back without padding. At a width of 5 a row takes 10 bytes, which the
  // default alignment of 4 would stretch to 12, shifting each following row.
  gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
  gl.glClear(GL_COLOR_BUFFER_BIT);
  gl.glViewport(0, 0, width, height);
  const auto position = static_cast<GLuint>(gl.glGetAttribLocation(names.Program, "aPosition"));
  // With no buffer bound, the last argument is the address of kQuad itself, read when drawing;
  // stride 0 means tightly packed pairs.
  gl.glVertexAttribPointer(position, 2, GL_FLOAT, GL_FALSE, 0, kQuad);
  gl.glEnableVertexAttribArray(position);
  gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  gl.glDisableVertexAttribArray(position);
  // Checked before the read-back, so a failed draw throws while the image is still untouched.
  CheckGLError(gl);

  // Framebuffer row 0 comes first: the shader made it the top row of the image.
  gl.glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, image.Data());
  CheckGLError(gl);
  // Reached only after a read-back without errors; the whole image is reported as changed at once.
  UpdateRect().Invalidate({0, 0, width, height});
}

}  // namespace zt
