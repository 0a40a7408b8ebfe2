/*
 * Checks the hook through which a program supplies its OpenGL contexts: CreateOpenGLContext asks
 * the registered maker anew on each call and answers null when there is none or when it fails. The
 * fake context only fills the interface, so no display is needed.
 */
#include "foundation/desktop/OpenGLSurface.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace zt {
namespace {

class TFakeContext : public TOpenGLContext {
 public:
  bool Activate() override { return true; }
  void Deactivate() override {}
  bool IsDrawable() override { return true; }
  void SwapBuffers() override {}
  TOpenGLProc GetProcAddress(const char*) override { return nullptr; }
};

class OpenGLContextFactory : public ::testing::Test {
 protected:
  // The registration outlives a test, so it is taken back here; the first test relies on starting
  // without a maker.
  void TearDown() override { RegisterOpenGLContextFactory(nullptr); }
};

TEST_F(OpenGLContextFactory, NoneWithoutAMakerAndWhenTheMakerFails) {
  EXPECT_EQ(CreateOpenGLContext(), nullptr);
  RegisterOpenGLContextFactory([]() -> std::unique_ptr<TOpenGLContext> { throw std::runtime_error("no display"); });
  // The maker's exception must not reach the caller; it turns into null, just as an empty result
  // does below.
  EXPECT_EQ(CreateOpenGLContext(), nullptr);
  RegisterOpenGLContextFactory([] { return std::unique_ptr<TOpenGLContext>(); });
  EXPECT_EQ(CreateOpenGLContext(), nullptr);
}

TEST_F(OpenGLContextFactory, TheRegisteredMakerMakesEachContext) {
  int made = 0;
  RegisterOpenGLContextFactory([&made] {
    ++made;
    return std::make_unique<TFakeContext>();
  });
  auto first = CreateOpenGLContext();
  auto second = CreateOpenGLContext();
  EXPECT_NE(first, nullptr);
  EXPECT_NE(second, nullptr);
  EXPECT_EQ(made, 2);
  RegisterOpenGLContextFactory(nullptr);
  EXPECT_EQ(CreateOpenGLContext(), nullptr);
}

}  // namespace
}  // namespace zt
