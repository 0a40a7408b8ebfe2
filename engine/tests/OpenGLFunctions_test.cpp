/*
 * Loads the table of OpenGL entry points through a test context's lookup and checks what comes
 * back: a usable table, a table without the optional program binaries, or the name of the
 * requirement that failed. The fixture supplies an activated context. Tests that need a
 * misbehaving one put a new context in its place, set up the refusal, activate it and only then
 * load, because Load asks whichever context is held at that moment. The last test drives the
 * context through its surface interface.
 */
#include "engine/opengl/OpenGLFunctions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/tests/OpenGLTestFixture.h"

namespace zt::testing {
namespace {

using OpenGLFunctions = OpenGLTest;

TEST_F(OpenGLFunctions, ARealContextHasEverythingIncludingProgramBinaries) {
  TOpenGLFunctions gl = Load();
  EXPECT_TRUE(gl.Usable()) << gl.Missing;
  EXPECT_TRUE(gl.ProgramBinaries);
  EXPECT_NE(gl.glGenFramebuffersEXT, nullptr);
  EXPECT_NE(gl.glProgramBinary, nullptr);
}

TEST_F(OpenGLFunctions, TheFirstMissingRequirementIsNamed) {
  struct TCase {
    const char* Label;
    std::function<void(TEglTestContext&)> Break;
    std::string Missing;
  };
  const TCase cases[] = {
      {"entry point refused", [](TEglTestContext& c) { c.Refuse("glUseProgram"); }, "glUseProgram"},
      {"extension refused", [](TEglTestContext& c) { c.Refuse("glCheckFramebufferStatusEXT"); },
       "glCheckFramebufferStatusEXT"},
      {"framebuffer objects hidden", [](TEglTestContext& c) { c.HideExtension("GL_EXT_framebuffer_object"); },
       "GL_EXT_framebuffer_object"},
      // Before any address: a lookup answers every name.
      {"version 1.4",
       [](TEglTestContext& c) {
         // Two faults at once pin the order of the checks: the version must be the one reported
         // although glUseProgram is refused too.
         c.ReportVersion("1.4 Mesa");
         c.Refuse("glUseProgram");
       },
       "OpenGL 2.0"},
      {"no version string", [](TEglTestContext& c) { c.Refuse("glGetString"); }, "glGetString"},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Label);
    // A new context for each case keeps the refusals of earlier cases from adding up.
    Context = std::make_unique<TEglTestContext>(8, 8);
    test.Break(*Context);
    // Version and extension strings can only be queried from a current context, so activation has
    // to come before Load.
    ASSERT_TRUE(Context->Activate());
    TOpenGLFunctions gl = Load();
    EXPECT_FALSE(gl.Usable());
    EXPECT_EQ(gl.Missing, test.Missing);
  }
}

TEST_F(OpenGLFunctions, WithoutProgramBinariesTheTableIsUsableAndSaysSo) {
  // Each name is refused alone, yet all three pointers must be null: the group is present as a
  // whole or not at all.
  for (const char* name : {"glGetProgramBinary", "glProgramBinary", "glProgramParameteri"}) {
    SCOPED_TRACE(name);
    Context = std::make_unique<TEglTestContext>(8, 8);
    Context->Refuse(name);
    ASSERT_TRUE(Context->Activate());
    TOpenGLFunctions gl = Load();
    EXPECT_TRUE(gl.Usable()) << gl.Missing;
    EXPECT_FALSE(gl.ProgramBinaries);
    EXPECT_EQ(gl.glGetProgramBinary, nullptr);
    EXPECT_EQ(gl.glProgramBinary, nullptr);
    EXPECT_EQ(gl.glProgramParameteri, nullptr);
  }
  Context->HideExtension("GL_ARB_get_program_binary");
  TOpenGLFunctions gl = Load();
  EXPECT_TRUE(gl.Usable()) << gl.Missing;
  EXPECT_FALSE(gl.ProgramBinaries);
}

// The double itself, as the display's users will meet it.
TEST_F(OpenGLFunctions, TheTestContextServesAsASurface) {
  IOpenGLSurface& surface = *Context;
  EXPECT_TRUE(surface.IsOpenGLSurfaceDrawable());
  surface.SwapOpenGLBuffers();
  surface.SwapOpenGLBuffers();
  EXPECT_EQ(Context->Swaps(), 2);
  std::uint64_t generation = surface.OpenGLContextGeneration();
  Context->BumpGeneration();
  EXPECT_NE(surface.OpenGLContextGeneration(), generation);
  EXPECT_NE(surface.GetOpenGLProcAddress("glGenFramebuffersEXT"), nullptr);
  surface.DeactivateOpenGLContext();
  Context->SetNotDrawable(true);
  Context->SetActivationFails(true);
  EXPECT_FALSE(surface.IsOpenGLSurfaceDrawable());
  EXPECT_FALSE(surface.ActivateOpenGLContext());
  // Only the activation failure is lifted. The surface is still set as not drawable, so activating
  // must not depend on that.
  Context->SetActivationFails(false);
  EXPECT_TRUE(surface.ActivateOpenGLContext());
}

}  // namespace
}  // namespace zt::testing
