/*
 * Fills a table of OpenGL entry points through a context's lookup. glGetString comes first because
 * the version and extension checks read their strings through it; the other addresses are looked
 * up only after both checks pass. The first lack found is named in Missing and ends the work, so
 * members not yet reached stay null.
 */
#include "engine/opengl/OpenGLFunctions.h"

#include <cstdio>
#include <sstream>

namespace zt {

namespace {

// "1.5 Mesa" reads as 1 and 5 and is refused; so is a null string or one that does not begin with
// two numbers.
bool HasVersion2(const char* version) {
  int major = 0;
  int minor = 0;
  return version && std::sscanf(version, "%d.%d", &major, &minor) == 2 && major >= 2;
}

// Whole words are compared, since a substring search would also accept a longer name that contains
// this one.
bool HasExtension(const char* extensions, const std::string& name) {
  if (!extensions) return false;
  std::istringstream words(extensions);
  std::string word;
  while (words >> word) {
    if (word == name) return true;
  }
  return false;
}

template <typename T>
bool Look(const TOpenGLProcLookup& getProcAddress, const char* name, T& entry) {
  entry = reinterpret_cast<T>(getProcAddress(name));
  return entry != nullptr;
}

}  // namespace

TOpenGLFunctions LoadOpenGLFunctions(const TOpenGLProcLookup& getProcAddress) {
  TOpenGLFunctions gl;
  if (!Look(getProcAddress, "glGetString", gl.glGetString)) {
    gl.Missing = "glGetString";
    return gl;
  }
  if (!HasVersion2(reinterpret_cast<const char*>(gl.glGetString(GL_VERSION)))) {
    gl.Missing = "OpenGL 2.0";
    return gl;
  }
  const char* extensions = reinterpret_cast<const char*>(gl.glGetString(GL_EXTENSIONS));
  if (!HasExtension(extensions, kFramebufferObjectExtension)) {
    gl.Missing = kFramebufferObjectExtension;
    return gl;
  }
#define ZT_OPENGL_LOOK_REQUIRED(name)            \
  if (!Look(getProcAddress, #name, gl.name)) { \
    gl.Missing = #name;                          \
    return gl;                                   \
  }
  ZT_OPENGL_REQUIRED_FUNCTIONS(ZT_OPENGL_LOOK_REQUIRED)
#undef ZT_OPENGL_LOOK_REQUIRED

  bool binaries = HasExtension(extensions, kProgramBinaryExtension);
// Look stands before the && so that each address is still looked up once binaries is false.
#define ZT_OPENGL_LOOK_OPTIONAL(name) binaries = Look(getProcAddress, #name, gl.name) && binaries;
  ZT_OPENGL_BINARY_FUNCTIONS(ZT_OPENGL_LOOK_OPTIONAL)
#undef ZT_OPENGL_LOOK_OPTIONAL
  gl.ProgramBinaries = binaries;
  // All or none: a partly found set is cleared, so these members are non-null only with
  // ProgramBinaries.
  if (!binaries) {
#define ZT_OPENGL_CLEAR(name) gl.name = nullptr;
    ZT_OPENGL_BINARY_FUNCTIONS(ZT_OPENGL_CLEAR)
#undef ZT_OPENGL_CLEAR
  }
  return gl;
}

}  // namespace zt
