/*
 * Keeps a fixed table of shader names and texts and searches it from the start for a name. The
 * returned view points at constant data, so it stays valid for the whole run and the caller frees
 * nothing.
 */
#include "engine/opengl/ShaderTexts.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "engine/DefaultFragmentShader.h"
#include "engine/opengl/DisplayShaderTexts.h"
#include "foundation/streams/Stream.h"

namespace zt {

namespace {

struct TShaderText {
  std::string_view Name;
  std::string_view Text;
};

// The vertex shader of calculations on the graphics card: one quad over the whole viewport, each fragment told
// its position in it.
constexpr std::string_view kComputeVertexShader = R"(attribute vec4 aPosition;
varying vec2 vPosition;

void main() {
  vPosition = aPosition.xy;
  gl_Position = aPosition;
}
)";

constexpr TShaderText kShaderTexts[] = {
    {"FracComputeOpenGL_vsh", kComputeVertexShader},
    {"FracComputeOpenGL_fsh", kDefaultFragmentShader},
    {"FracUpdateOpenGL_vsh", kDisplayVertexShader},
    {"FracUpdateOpenGL_fsh", kDisplayFragmentShader},
};

// Names of different length are unequal, as both ends are given to std::equal. The casts matter
// because std::tolower is undefined for negative values, which a plain char above 127 may have.
bool ShaderTextsSameName(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

std::string_view FindShaderText(std::string_view name) {
  for (const TShaderText& shader : kShaderTexts) {
    if (ShaderTextsSameName(shader.Name, name)) return shader.Text;
  }
  // An unknown name raises rather than giving an empty text, which would only fail later, in the
  // compiler.
  throw EReadError("Resource " + std::string(name) + " not found");
}

}  // namespace zt
