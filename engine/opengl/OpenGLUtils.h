#pragma once
// Building GLSL programs and checking for OpenGL errors, through a context's entry-point table (OpenGLFunctions.h).
// Shader texts are GLSL 1.10 without a version line; each is compiled with a header line before it (for example
// "#define PROGRAM 3"), so one text serves several programs. Shaders and programs made here belong to the caller,
// which deletes them with its other GL names. Every failure raises EOpenGLException.
//
// Off-screen contexts come from CreateOpenGLContext (foundation/desktop/OpenGLSurface.h).

#include <stdexcept>
#include <string_view>

#include "engine/opengl/OpenGLFunctions.h"
#include "foundation/desktop/OpenGLSurface.h"

namespace zt {

class EOpenGLException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raises "OpenGL error N" when the context has an error recorded.
void CheckGLError(const TOpenGLFunctions& gl);

// Compiles the header, a line break (CR LF) and the text as a shader of the given type; returns its name. A shader
// that does not compile is deleted and the driver's log raised.
GLuint CreateShader(const TOpenGLFunctions& gl, GLenum shaderType, std::string_view text, std::string_view header);
// The same with a shader text built into the program (ShaderTexts.h); an unknown name raises EReadError before
// any GL call.
GLuint CreateShaderFromResource(const TOpenGLFunctions& gl, GLenum shaderType, std::string_view resourceName,
                                std::string_view header);

GLuint CreateProgram(const TOpenGLFunctions& gl);
// Attaches both shaders and links; a program that does not link is deleted and the driver's log raised.
void LinkProgram(const TOpenGLFunctions& gl, GLuint program, GLuint vertexShader, GLuint fragmentShader);
GLuint CreateLinkedProgram(const TOpenGLFunctions& gl, GLuint vertexShader, GLuint fragmentShader);

}  // namespace zt
