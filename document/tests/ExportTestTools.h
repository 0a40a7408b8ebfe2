#pragma once
// Helpers of the document tests: a file size limit standing in for a full disk, running a writer over the test
// provider, the independent readers (Pillow through the foundation's image_tool.py, export_tool.py,
// fractal_file_tool.py, and the command-line tools), and pixel conversions.

#include <sys/resource.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ImageTestTools.h"
#include "document/ExportImage.h"
#include "document/tests/support/TestRowProvider.h"

namespace zt::test {

// Limits the size of files this process writes, as a disk that fills up; writes beyond the limit fail with EFBIG
// instead of raising SIGXFSZ.
class TFileSizeLimit {
 public:
  explicit TFileSizeLimit(rlim_t bytes);
  ~TFileSizeLimit();
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

 private:
  rlimit FSaved{};
  void (*FOldHandler)(int);
};

// Runs the writer of Format over Provider into FileName with the provider's size and layer count; Configure
// adjusts the writer before Start.
void ExportFile(TTestRowProvider& provider, const std::string& fileName, TExportFormat format,
                const std::function<void(TExportImage&)>& configure = {});

// Runs a tool that must be installed (a missing one fails the test) and returns its output; the test fails
// unless it exits with 0.
std::string RunTool(const std::vector<std::string>& argv);

// The output of the Python script Script of document/tests/data with Arguments (the test fails unless it ends
// with 0), and its "key=value" lines as a map.
std::string DataTool(const std::string& script, const std::vector<std::string>& arguments);
std::map<std::string, std::string> DataToolFindings(const std::string& script,
                                                    const std::vector<std::string>& arguments);
// The findings of export_tool.py COMMAND.
std::map<std::string, std::string> ExportTool(const std::vector<std::string>& arguments);

// Pillow's decode of File as RGBA bytes (image_tool.py decode); Mode receives Pillow's mode.
TPicture PillowDecode(const std::string& fileName, std::string* mode = nullptr);

// Rows of blue, green, red (and alpha) as RGBA; without alpha the alpha is 255.
std::vector<std::uint8_t> ToRGBA(const std::vector<std::uint8_t>& bgr, bool alpha);

}  // namespace zt::test
