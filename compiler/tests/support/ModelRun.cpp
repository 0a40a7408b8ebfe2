/*
 * Hands the cases to a Python script through a temporary file and collects the integers it prints
 * from a pipe.
 */
#include "compiler/tests/support/ModelRun.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace zt::testing {

std::vector<std::int32_t> RunCountModel(const std::string& script, const std::string& input) {
  const auto file = std::filesystem::temp_directory_path() / ("zt_model_input_" + std::to_string(::getpid()));
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the script reads it.
  std::ofstream(file) << input;
  const std::string command = "/usr/bin/python3 " + script + " < " + file.string();
  std::vector<std::int32_t> counts;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    int n = 0;
    while (std::fscanf(pipe, "%d", &n) == 1) counts.push_back(n);
    ::pclose(pipe);
  }
  std::filesystem::remove(file);
  return counts;
}

}  // namespace zt::testing
