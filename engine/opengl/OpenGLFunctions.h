#pragma once
// The OpenGL entry points the engine calls, looked up through the context they are used with: the engine links no
// GL library, so every GL call goes through a table filled while that context is current. GL/gl.h gives the types,
// constants and prototypes (only for the table's types; the prototypes themselves are never called).
//
// The engine needs OpenGL 2.0 and GL_EXT_framebuffer_object; GL_ARB_get_program_binary is used when present.
// A lookup may answer any name with a non-null address (Mesa does), so the version and the extension string are
// asked before the addresses count.

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>

#include <string>

#include "foundation/desktop/OpenGLSurface.h"

namespace zt {

// OpenGL 1.1 to 2.0 and GL_EXT_framebuffer_object.
#define ZT_OPENGL_REQUIRED_FUNCTIONS(X)                                                                             \
  X(glGetError) X(glGetString) X(glGetIntegerv) X(glEnable) X(glDisable) X(glBlendFunc) X(glViewport)             \
  X(glClearColor) X(glClear) X(glFlush) X(glFinish) X(glPixelStorei) X(glReadPixels) X(glDrawArrays)              \
  X(glGenTextures) X(glDeleteTextures) X(glBindTexture) X(glTexParameteri) X(glTexImage2D) X(glTexSubImage2D)     \
  X(glActiveTexture)                                                                                              \
  X(glGenBuffers) X(glDeleteBuffers) X(glBindBuffer) X(glBufferData)                                              \
  X(glCreateShader) X(glDeleteShader) X(glIsShader) X(glShaderSource) X(glCompileShader) X(glGetShaderiv)         \
  X(glGetShaderInfoLog) X(glGetShaderSource) X(glCreateProgram) X(glDeleteProgram) X(glIsProgram)                 \
  X(glAttachShader) X(glDetachShader) X(glLinkProgram) X(glGetProgramiv) X(glGetProgramInfoLog) X(glUseProgram)   \
  X(glGetUniformLocation) X(glUniform1i) X(glUniform1f) X(glUniform2f) X(glUniform4f) X(glGetAttribLocation)      \
  X(glBindAttribLocation) X(glVertexAttribPointer) X(glEnableVertexAttribArray) X(glDisableVertexAttribArray)     \
  X(glGenFramebuffersEXT) X(glDeleteFramebuffersEXT) X(glBindFramebufferEXT) X(glFramebufferTexture2DEXT)         \
  X(glCheckFramebufferStatusEXT) X(glGenRenderbuffersEXT) X(glDeleteRenderbuffersEXT) X(glBindRenderbufferEXT)   \
  X(glRenderbufferStorageEXT) X(glFramebufferRenderbufferEXT)

// GL_ARB_get_program_binary.
#define ZT_OPENGL_BINARY_FUNCTIONS(X) X(glGetProgramBinary) X(glProgramBinary) X(glProgramParameteri)

inline constexpr const char* kFramebufferObjectExtension = "GL_EXT_framebuffer_object";
inline constexpr const char* kProgramBinaryExtension = "GL_ARB_get_program_binary";

// Each member is named after its entry point, so GL code reads as usual: gl.glCreateShader(GL_VERTEX_SHADER).
// A table belongs to the context it was loaded in.
struct TOpenGLFunctions {
#define ZT_OPENGL_MEMBER(name) decltype(&::name) name = nullptr;
  ZT_OPENGL_REQUIRED_FUNCTIONS(ZT_OPENGL_MEMBER)
  ZT_OPENGL_BINARY_FUNCTIONS(ZT_OPENGL_MEMBER)
#undef ZT_OPENGL_MEMBER

  // What the context lacks, first found: an entry point's name, "OpenGL 2.0" or an extension's name; empty when
  // the table is usable.
  std::string Missing;
  // Whether programs can be stored and loaded as binaries (the program-binary entry points are then set).
  bool ProgramBinaries = false;

  bool Usable() const { return Missing.empty(); }
};

// Fills a table through the lookup of the context that is current on the calling thread. Only the version and
// extension strings are read; the table is unusable (and says why) when anything required is missing.
TOpenGLFunctions LoadOpenGLFunctions(const TOpenGLProcLookup& getProcAddress);

}  // namespace zt
