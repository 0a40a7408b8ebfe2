#pragma once
// A current EGL test context with the engine's entry points loaded through its lookup.

#include <gtest/gtest.h>

#include <memory>

#include "engine/opengl/OpenGLFunctions.h"
#include "engine/tests/support/EglTestContext.h"

namespace zt::testing {

class OpenGLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Context = std::make_unique<TEglTestContext>(64, 64);
    ASSERT_TRUE(Context->Activate());
  }
  void TearDown() override { Context.reset(); }

  // Loads the table after the test has set up the double's misbehaviour.
  TOpenGLFunctions Load() {
    return LoadOpenGLFunctions([this](const char* name) { return Context->GetProcAddress(name); });
  }

  std::unique_ptr<TEglTestContext> Context;
};

}  // namespace zt::testing
