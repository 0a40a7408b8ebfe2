/*
 * Runs the shader and program helpers on a live OpenGL context, from source text to drawn pixels.
 * The first tests read back the source handed to OpenGL and check where the header goes and when a
 * missing resource is noticed. A table of failures then checks the exception messages, that no
 * shader or program name is left behind and that no OpenGL error stays pending. The last test
 * links a program, draws with it into a texture and compares single pixels.
 */
#include "engine/opengl/OpenGLUtils.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/opengl/ShaderTexts.h"
#include "engine/tests/OpenGLTestFixture.h"
#include "foundation/streams/Stream.h"

namespace zt::testing {
namespace {

// The drawing test also relies on this shader for the aPosition attribute and the vPosition
// varying that its own fragment shader reads.
constexpr const char* kVertexShader = "FracComputeOpenGL_vsh";

class OpenGLShaders : public OpenGLTest {
 protected:
  void SetUp() override {
    // The base class creates and activates the context that Load looks names up in, so it has to
    // run first.
    OpenGLTest::SetUp();
    gl = Load();
    ASSERT_TRUE(gl.Usable()) << gl.Missing;
  }

  // Returns the source as OpenGL holds it. The reported length counts the terminating null, or is
  // 0 without a source, and the extra element keeps the buffer from being empty in that case. The
  // written count leaves the null out, so the string is exactly the source.
  std::string SourceOf(GLuint shader) {
    GLint length = 0;
    gl.glGetShaderiv(shader, GL_SHADER_SOURCE_LENGTH, &length);
    std::vector<GLchar> source(static_cast<std::size_t>(length) + 1);
    GLsizei written = 0;
    gl.glGetShaderSource(shader, length + 1, &written, source.data());
    return std::string(source.data(), static_cast<std::size_t>(written));
  }

  TOpenGLFunctions gl;
};

TEST_F(OpenGLShaders, TheHeaderIsTheFirstLineBeforeTheText) {
  GLuint shader = CreateShaderFromResource(gl, GL_VERTEX_SHADER, kVertexShader, "#define PROGRAM 3");
  EXPECT_EQ(SourceOf(shader), "#define PROGRAM 3\r\n" + std::string(FindShaderText(kVertexShader)));
  gl.glDeleteShader(shader);
  // Without a header the text starts on the second line; resource names ignore case.
  shader = CreateShaderFromResource(gl, GL_VERTEX_SHADER, "FRACCOMPUTEOPENGL_VSH", "");
  EXPECT_EQ(SourceOf(shader), "\r\n" + std::string(FindShaderText(kVertexShader)));
  gl.glDeleteShader(shader);
  CheckGLError(gl);
}

TEST_F(OpenGLShaders, AnUnknownResourceRaisesBeforeAnyShaderIsMade) {
  try {
    CreateShaderFromResource(gl, GL_VERTEX_SHADER, "Missing_vsh", "");
    FAIL() << "no exception";
  } catch (const EReadError& error) {
    EXPECT_STREQ(error.what(), "Resource Missing_vsh not found");
  }
  // The count shows that the text is looked up before a shader name is requested, so this failure
  // has nothing to release.
  EXPECT_EQ(Context->Calls("glCreateShader"), 0);
}

TEST_F(OpenGLShaders, FailuresRaiseTheirMessageAndLeaveNoNames) {
  struct TCase {
    const char* Label;
    std::function<void()> Act;
    std::string Message;  // the start of the message; a log follows it where the message ends in a space or a line
    std::function<bool()> NameLeft;
  };
  // These run after the exception, when the caller no longer has the name; the context remembers
  // the last one it handed out.
  auto lastShaderLeft = [this] { return gl.glIsShader(Context->LastMade("glCreateShader")) == GL_TRUE; };
  auto lastProgramLeft = [this] { return gl.glIsProgram(Context->LastMade("glCreateProgram")) == GL_TRUE; };
  auto none = [] { return false; };
  const TCase cases[] = {
      {"syntax error",
       [this] { CreateShader(gl, GL_FRAGMENT_SHADER, "void main() { gl_FragColor = vec4(1.0) }\n", ""); },
       "Error compiling OpenGL shader ", lastShaderLeft},
      {"varyings that do not match",
       [this] {
         // Both shaders compile on their own. The vec2 against vec3 clash only shows when they are
         // linked, which brings the failure to the program.
         GLuint vertex = CreateShader(gl, GL_VERTEX_SHADER,
                                      "varying vec2 vValue;\n"
                                      "void main() { vValue = vec2(0.5); gl_Position = vec4(0.0); }\n",
                                      "");
         GLuint fragment = CreateShader(gl, GL_FRAGMENT_SHADER,
                                        "varying vec3 vValue;\n"
                                        "void main() { gl_FragColor = vec4(vValue, 1.0); }\n",
                                        "");
         CreateLinkedProgram(gl, vertex, fragment);
       },
       "Error linking OpenGL program \n", lastProgramLeft},
      {"no shader made",
       [this] {
         // The cases share one context, and those from here on need no shader, so a glCreateShader
         // that went on failing would not disturb them.
         Context->FailCalls("glCreateShader");
         CreateShader(gl, GL_VERTEX_SHADER, "void main() {}\n", "");
       },
       "Error creating OpenGL shader", none},
      {"no program made",
       [this] {
         Context->FailCalls("glCreateProgram");
         CreateProgram(gl);
       },
       "Error creating OpenGL program", none},
      {"invalid enum",
       [this] {
         // 0x7FFF is no capability, so glEnable records GL_INVALID_ENUM, which is 0x0500 or 1280
         // in the message.
         gl.glEnable(0x7FFF);
         CheckGLError(gl);
       },
       "OpenGL error 1280", none},
      {"error reported once",
       [this] {
         Context->ReportErrorOnce(GL_OUT_OF_MEMORY);
         CheckGLError(gl);
       },
       "OpenGL error 1285", none},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Label);
    try {
      test.Act();
      // Records the failure without leaving the test, so the remaining cases still run.
      ADD_FAILURE() << "no exception";
    } catch (const EOpenGLException& error) {
      std::string message = error.what();
      EXPECT_EQ(message.substr(0, test.Message.size()), test.Message);
      if (test.Message.back() == ' ' || test.Message.back() == '\n')
        EXPECT_GT(message.size(), test.Message.size()) << "no log";
      else
        EXPECT_EQ(message, test.Message);
    }
    EXPECT_FALSE(test.NameLeft());
    // A pending error would be blamed on the next case. Asking glIsShader or glIsProgram about a
    // deleted name raises none itself.
    EXPECT_NO_THROW(CheckGLError(gl));
  }
}

// A program built with the utilities draws into a framebuffer object: the left half and the right half of the quad
// in the colours the header's program number chooses.
TEST_F(OpenGLShaders, ALinkedProgramDrawsIntoAFramebufferObject) {
  constexpr GLsizei kWidth = 16;
  constexpr GLsizei kHeight = 8;
  GLuint texture = 0;
  gl.glGenTextures(1, &texture);
  gl.glBindTexture(GL_TEXTURE_2D, texture);
  // The default minifying filter expects mipmaps, and this texture has level 0 only.
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  GLuint framebuffer = 0;
  gl.glGenFramebuffersEXT(1, &framebuffer);
  gl.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
  gl.glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, texture, 0);
  ASSERT_EQ(gl.glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE_EXT));

  GLuint vertex = CreateShaderFromResource(gl, GL_VERTEX_SHADER, kVertexShader, "");
  // The header defines PROGRAM as 2 and so selects the red and blue branch. The other branch
  // writes transparent black, which matches none of the expected pixels.
  GLuint fragment = CreateShader(gl, GL_FRAGMENT_SHADER,
                                 "varying vec2 vPosition;\n"
                                 "void main() {\n"
                                 "#if PROGRAM == 2\n"
                                 "  gl_FragColor = vPosition.x < 0.0 ? vec4(1.0, 0.0, 0.0, 1.0) : vec4(0.0, 0.0, 1.0, 1.0);\n"
                                 "#else\n"
                                 "  gl_FragColor = vec4(0.0);\n"
                                 "#endif\n"
                                 "}\n",
                                 "#define PROGRAM 2");
  GLuint program = CreateLinkedProgram(gl, vertex, fragment);
  gl.glUseProgram(program);
  CheckGLError(gl);

  // Strip order: bottom left, bottom right, top left, top right. The two triangles cover the whole
  // of clip space.
  const std::array<GLfloat, 8> quad = {-1, -1, 1, -1, -1, 1, 1, 1};
  GLuint buffer = 0;
  gl.glGenBuffers(1, &buffer);
  gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
  gl.glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad.data(), GL_STATIC_DRAW);
  GLint position = gl.glGetAttribLocation(program, "aPosition");
  // The location is -1 when the program has no such active attribute, which must be caught before
  // the casts to unsigned.
  ASSERT_GE(position, 0);
  // With a buffer bound, the null pointer means offset 0 in it, and stride 0 means tightly packed
  // pairs.
  gl.glVertexAttribPointer(static_cast<GLuint>(position), 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  gl.glEnableVertexAttribArray(static_cast<GLuint>(position));
  // The viewport would otherwise keep the context's initial size. At 64 pixels wide, columns 0 to
  // 15 would all lie in the left half and come out red.
  gl.glViewport(0, 0, kWidth, kHeight);
  gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  std::vector<std::uint8_t> pixels(kWidth * kHeight * 4);
  gl.glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  CheckGLError(gl);
  // Rows start at the bottom and have no padding, as 16 x 4 bytes already meet the default
  // alignment of 4. Pixel (15, 7) starts at (7 x 16 + 15) x 4 = 508, the last four of 512 bytes.
  auto pixel = [&](int x, int y) {
    const std::uint8_t* p = &pixels[static_cast<std::size_t>((y * kWidth + x) * 4)];
    return std::array<int, 4>{p[0], p[1], p[2], p[3]};
  };
  // The centre of column x lies at (x + 0.5) / 8 - 1, so column 7 is at -0.0625 and column 8 at
  // 0.0625. The colours change exactly between them, and no centre falls on 0.
  EXPECT_EQ(pixel(0, 0), (std::array<int, 4>{255, 0, 0, 255}));
  EXPECT_EQ(pixel(7, 7), (std::array<int, 4>{255, 0, 0, 255}));
  EXPECT_EQ(pixel(8, 0), (std::array<int, 4>{0, 0, 255, 255}));
  EXPECT_EQ(pixel(15, 7), (std::array<int, 4>{0, 0, 255, 255}));

  gl.glDeleteBuffers(1, &buffer);
  // The program is still current, so OpenGL only marks it here and frees it once it is no longer
  // in use.
  gl.glDeleteProgram(program);
  gl.glDeleteShader(fragment);
  gl.glDeleteShader(vertex);
  gl.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  gl.glDeleteFramebuffersEXT(1, &framebuffer);
  gl.glDeleteTextures(1, &texture);
  CheckGLError(gl);
}

}  // namespace
}  // namespace zt::testing
