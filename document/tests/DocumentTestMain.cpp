// The document tests' main: the settings and the compiler are set up before the first document makes its layers.

#include <gtest/gtest.h>

#include "layers/tests/support/TestEnvironment.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!zt::testing::PrepareLayerTestEnvironment()) return 2;
  return RUN_ALL_TESTS();
}
