/*
 * Turns shader texts into linked programs and GL failures into EOpenGLException. Each step creates
 * an object, asks GL for its status and, on failure, copies the driver's log before deleting the
 * object, because the log goes with it. A failed link deletes the program but leaves both shaders
 * to the caller.
 */
#include "engine/opengl/OpenGLUtils.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/opengl/ShaderTexts.h"

namespace zt {

namespace {

// Serves shaders and programs alike, the two GL functions being passed in. GL_INFO_LOG_LENGTH
// counts the closing null and written does not: a log of 20 characters gives length 21 and written
// 20, so the string ends without a stray null.
template <typename GetLength, typename GetLog>
std::string InfoLog(GLuint name, GetLength getLength, GetLog getLog) {
  GLint length = 0;
  getLength(name, GL_INFO_LOG_LENGTH, &length);
  if (length <= 0) return {};
  std::vector<GLchar> log(static_cast<std::size_t>(length));
  GLsizei written = 0;
  getLog(name, length, &written, log.data());
  return std::string(log.data(), static_cast<std::size_t>(std::max<GLsizei>(written, 0)));
}

}  // namespace

void CheckGLError(const TOpenGLFunctions& gl) {
  GLenum error = gl.glGetError();
  // The code is printed in decimal: GL_INVALID_OPERATION, 0x0502, appears as 1282.
  if (error != GL_NO_ERROR) throw EOpenGLException("OpenGL error " + std::to_string(error));
}

GLuint CreateShader(const TOpenGLFunctions& gl, GLenum shaderType, std::string_view text, std::string_view header) {
  GLuint shader = gl.glCreateShader(shaderType);
  if (shader == 0) throw EOpenGLException("Error creating OpenGL shader");
  // The line break ends the header's directive; without it the first line of the text would become
  // part of the #define.
  std::string firstLine = std::string(header) + "\r\n";
  const GLchar* sources[] = {firstLine.data(), text.data()};
  // Explicit lengths are needed because a string_view need not end in a null.
  const GLint lengths[] = {static_cast<GLint>(firstLine.size()), static_cast<GLint>(text.size())};
  gl.glShaderSource(shader, 2, sources, lengths);
  gl.glCompileShader(shader);
  GLint compiled = GL_FALSE;
  gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  if (compiled == GL_TRUE) return shader;
  std::string log = InfoLog(shader, gl.glGetShaderiv, gl.glGetShaderInfoLog);
  gl.glDeleteShader(shader);
  throw EOpenGLException("Error compiling OpenGL shader " + log);
}

GLuint CreateShaderFromResource(const TOpenGLFunctions& gl, GLenum shaderType, std::string_view resourceName,
                                std::string_view header) {
  return CreateShader(gl, shaderType, FindShaderText(resourceName), header);
}

GLuint CreateProgram(const TOpenGLFunctions& gl) {
  GLuint program = gl.glCreateProgram();
  if (program == 0) throw EOpenGLException("Error creating OpenGL program");
  return program;
}

void LinkProgram(const TOpenGLFunctions& gl, GLuint program, GLuint vertexShader, GLuint fragmentShader) {
  gl.glAttachShader(program, vertexShader);
  gl.glAttachShader(program, fragmentShader);
  gl.glLinkProgram(program);
  GLint linked = GL_FALSE;
  gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (linked == GL_TRUE) return;
  std::string log = InfoLog(program, gl.glGetProgramiv, gl.glGetProgramInfoLog);
  gl.glDeleteProgram(program);
  // A line feed: message boxes break lines there, not at a bare carriage return.
  throw EOpenGLException("Error linking OpenGL program \n" + log);
}

// No cleanup is needed here when linking fails: LinkProgram has deleted the program before it
// raises.
GLuint CreateLinkedProgram(const TOpenGLFunctions& gl, GLuint vertexShader, GLuint fragmentShader) {
  GLuint program = CreateProgram(gl);
  LinkProgram(gl, program, vertexShader, fragmentShader);
  return program;
}

}  // namespace zt
