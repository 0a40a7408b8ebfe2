#include "foundation/BuildInfo.h"

#include <gtest/gtest.h>

#include <cstring>

namespace zt {
namespace {

TEST(BuildInfo, CarriesTheVersionOfTheBuild) {
  EXPECT_EQ(build::kVersionMajor, 6);
  EXPECT_GE(build::kBuildNumber, 1);
  EXPECT_EQ(std::strlen(build::kBuildDate), 10u);  // YYYY-MM-DD
  EXPECT_NE(std::strstr(build::kCopyright, "Zentrovarium"), nullptr);
}

}  // namespace
}  // namespace zt
