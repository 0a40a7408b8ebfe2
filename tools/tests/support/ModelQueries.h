#pragma once
// Asks an independent Python model of our own (in tools/tests/data) about cases of the code under test: one
// query a line in, one answer a line out.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/tests/TestEnvironment.h"

namespace zt::test {

// Runs Script with Debian's interpreter over Queries and returns one answer a query.
inline std::vector<std::string> AskPythonModel(const std::string& script, const std::vector<std::string>& queries) {
  const TScratchFolder folder;
  const std::string in = folder.Path("queries.txt"), out = folder.Path("answers.txt");
  {
    std::ofstream file(in);
    for (const std::string& query : queries) file << query << '\n';
  }
  const std::string command = "/usr/bin/python3 '" + script + "' < '" + in + "' > '" + out + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::vector<std::string> answers;
  std::ifstream file(out);
  for (std::string line; std::getline(file, line);) answers.push_back(line);
  EXPECT_EQ(answers.size(), queries.size());
  answers.resize(queries.size());
  return answers;
}

}  // namespace zt::test
