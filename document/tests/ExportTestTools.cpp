/*
 * Helpers that run an export from start to end and read the result back with separate programs. An
 * image goes from ExportFile to disk, then through PillowDecode, which has a Python script turn it
 * into raw RGBA bytes; ToRGBA brings the provider's rows into the same layout for comparison. The
 * script helpers build on RunTool, which reports a failed program as a test failure.
 */
#include "ExportTestTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <sstream>

namespace zt::test {

// The signal is ignored before the limit drops, because SIGXFSZ ends the process by default; once
// ignored, the write just fails. Only the soft limit is lowered, so the destructor can raise it
// again without privileges.
TFileSizeLimit::TFileSizeLimit(rlim_t bytes) {
  getrlimit(RLIMIT_FSIZE, &FSaved);
  FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit = FSaved;
  limit.rlim_cur = bytes;
  setrlimit(RLIMIT_FSIZE, &limit);
}

// The limit goes back first, so no write can run into it once the old handler is in place.
TFileSizeLimit::~TFileSizeLimit() {
  setrlimit(RLIMIT_FSIZE, &FSaved);
  std::signal(SIGXFSZ, FOldHandler);
}

void ExportFile(TTestRowProvider& provider, const std::string& fileName, TExportFormat format,
                const std::function<void(TExportImage&)>& configure) {
  std::unique_ptr<TExportImage> writer = CreateExportImage(provider, fileName, format);
  writer->SetWidth(provider.Width());
  writer->SetHeight(provider.Height());
  writer->SetLayerCount(static_cast<std::int32_t>(provider.Layers().size()));
  // Runs after the defaults are set, so a test can override the size or layer count as well as the
  // frame range.
  if (configure) configure(*writer);
  writer->Start();
  EXPECT_EQ(writer->Progress(), 1);
}

std::string RunTool(const std::vector<std::string>& argv) {
  const TRunResult result = Run(argv);
  // These checks do not end the function, so the output is returned even after a failed run.
  EXPECT_NE(result.ExitCode, kProgramNotFound) << argv.at(0) << " is not installed: " << result.Output;
  EXPECT_EQ(result.ExitCode, 0) << argv.at(0) << ": " << result.Output;
  return result.Output;
}

std::map<std::string, std::string> ExportTool(const std::vector<std::string>& arguments) {
  return DataToolFindings("export_tool.py", arguments);
}

std::string DataTool(const std::string& script, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {"/usr/bin/python3", std::string(ZT_SOURCE_DIR) + "/document/tests/data/" + script};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return RunTool(argv);
}

std::map<std::string, std::string> DataToolFindings(const std::string& script,
                                                    const std::vector<std::string>& arguments) {
  std::istringstream lines(DataTool(script, arguments));
  std::map<std::string, std::string> findings;
  for (std::string line; std::getline(lines, line);) {
    // Splits at the first equals sign, so a value may contain more of them: a=b=c gives key a and
    // value b=c. Lines without one are skipped, and a repeated key keeps its last value.
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos) findings[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return findings;
}

TPicture PillowDecode(const std::string& fileName, std::string* mode) {
  // The raw pixels travel through a file beside the image, which is not deleted here; the tool's
  // output carries only width, height and mode.
  const std::string raw = fileName + ".rgba";
  std::istringstream output(ImageTool({"decode", fileName, raw}));
  TPicture picture;
  std::string pillowMode;
  output >> picture.Width >> picture.Height >> pillowMode;
  if (mode) *mode = pillowMode;
  picture.RGBA = ReadFileBytes(raw);
  return picture;
}

// Expects pixels packed without row padding, and drops an incomplete pixel at the end. Without
// alpha, the bytes 10, 20, 30 become 30, 20, 10, 255.
std::vector<std::uint8_t> ToRGBA(const std::vector<std::uint8_t>& bgr, bool alpha) {
  const std::size_t size = alpha ? 4 : 3;
  std::vector<std::uint8_t> rgba;
  rgba.reserve(bgr.size() / size * 4);
  for (std::size_t i = 0; i + size <= bgr.size(); i += size)
    rgba.insert(rgba.end(), {bgr[i + 2], bgr[i + 1], bgr[i], alpha ? bgr[i + 3] : std::uint8_t{255}});
  return rgba;
}

}  // namespace zt::test
