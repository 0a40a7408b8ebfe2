// Run on a real X server by CTest, once per screen: the colour depth the start-up checks, and the scaling of a
// 144-DPI screen.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <cstdlib>
#include <string>

#include "controls/UIUtilities.h"
#include "shell/Startup.h"

namespace zt {
namespace {

int Expected(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::stoi(value) : 0;
}

TEST(XcbStartup, ColorDepthWarningOnlyBelowFifteenBits) {
  const int depth = Expected("ZT_EXPECT_DEPTH");
  if (depth == 0) GTEST_SKIP() << "run by CTest on an X server of known depth";
  EXPECT_EQ(ScreenColorDepth(), depth);
  EXPECT_EQ(ScreenColorDepth() < kMinColorDepth, depth < 15);
}

TEST(XcbStartup, ScreenScaleFollowsTheDpi) {
  const int percent = Expected("ZT_EXPECT_SCALE_PERCENT");
  if (percent == 0) GTEST_SKIP() << "run by CTest on an X server of known DPI";
  EXPECT_EQ(static_cast<int>(QGuiApplication::primaryScreen()->devicePixelRatio() * 100 + 0.5), percent);
}

}  // namespace
}  // namespace zt
