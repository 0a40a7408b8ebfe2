#pragma once
// TAcceleratedCompute: the strip of a layer calculated on the graphics card. One pass draws a quad over an
// off-screen framebuffer of the image's size with the built-in vertex shader and the fragment shader of the file
// "FragmentShader.fsh" beside the program; every fragment writes its pixel's colour table index, and the
// framebuffer is read back straight into the layer's index image. The shader, not the formula, decides what is
// drawn: the mapping and the formula only give it their location and maximum iteration count (uniforms).
//
// The strip covers the whole image (a layer with a context calculates on one thread) and counts no pixels in the
// statistics. Anti-aliasing is not available: its pass does nothing. The context belongs to the layer; the pass
// makes it current on its thread and always releases it again.
//
// A missing context or framebuffer-object support, an incomplete framebuffer or an image without index pixels
// end the pass with the image unchanged. A missing or refused shader file raises EFOpenError, a shader that does
// not compile or link, and any OpenGL error, EOpenGLException.

#include <cstdint>
#include <string>

#include "engine/calculation/Compute.h"

namespace zt {

class TFormula;
class TMapping;
class TOpenGLContext;

inline constexpr const char* kFragmentShaderFileName = "FragmentShader.fsh";
inline constexpr std::int64_t kMaxFragmentShaderSize = std::int64_t{1} << 20;

// The text of "FragmentShader.fsh" in Folder, an absolute path. The file holds code from outside the program:
// only a regular file of at most kMaxFragmentShaderSize bytes is read, never through a link; anything else (and a
// relative folder) raises EFOpenError "Cannot open file "<path>". <reason>".
std::string ReadFragmentShader(const std::string& folder);

class TAcceleratedCompute : public TCompute {
 public:
  // ShaderFolder is where the fragment shader is read: the layer gives the folder of the executable.
  TAcceleratedCompute(TMapping& mapping, TFormula& formula, TLayerImage& image, TUpdateRectList& updateRectList,
                      TLayerStatistics& statistics, std::string shaderFolder);

  // Not owned; set by the layer before the strip is computed.
  TOpenGLContext* Context() const { return FContext; }
  void SetContext(TOpenGLContext* value) { FContext = value; }

 protected:
  void AntiAliasingPass() override {}
  void DrawingPass() override;

 private:
  TOpenGLContext* FContext = nullptr;
  TFormula& FFormula;
  TMapping& FMapping;
  std::string FShaderFolder;
};

}  // namespace zt
