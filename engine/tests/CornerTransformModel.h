#pragma once
// The Python model of the animated corners and of resampling a layer through them
// (data/corner_transform_model.py): exact doubles go in as hexadecimal floats.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/tests/TestEnvironment.h"

namespace zt::test {

inline std::string HexDouble(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%a", v);
  return text;
}

// The model's output lines for Input in Mode ("corners" or "resample"); none when it fails (a test failure).
inline std::vector<std::string> RunCornerTransformModel(const std::string& mode, const std::string& input) {
  TScratchFolder folder;
  const std::string in = folder.Write("cases.txt", input), out = folder.Path("model.txt");
  const std::string command =
      "/usr/bin/python3 '" ZT_TEST_DATA "/corner_transform_model.py' " + mode + " < '" + in + "' > '" + out + "'";
  if (std::system(command.c_str()) != 0) {
    ADD_FAILURE() << "the model failed: " << command;
    return {};
  }
  std::vector<std::string> lines;
  std::ifstream model(out);
  for (std::string line; std::getline(model, line);) lines.push_back(line);
  return lines;
}

}  // namespace zt::test
