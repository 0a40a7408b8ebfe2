#pragma once
// Helpers of the image codec tests: running the independent reference tools (Pillow through
// tests/data/image_tool.py, pngcheck, djpeg), damaged-file runs and whole-image comparisons.

#include "TestEnvironment.h"
#include "foundation/Color.h"
#include "foundation/images/GenericImageReader.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zt::test {

struct TRunResult {
  int ExitCode = -1;
  std::string Output;  // standard output and standard error together
};

// Exit code of a program that could not be started, as shells report it.
constexpr int kProgramNotFound = 127;

// Runs a program found on the PATH (argv[0]) without a shell. A program that is missing gives kProgramNotFound.
TRunResult Run(const std::vector<std::string>& argv);

// Runs image_tool.py with Debian's Python; the test fails when it does not succeed (e.g. Pillow missing).
std::string ImageTool(const std::vector<std::string>& arguments);

std::vector<std::uint8_t> ReadFileBytes(const std::string& fileName);
void WriteFileBytes(const std::string& fileName, const std::vector<std::uint8_t>& bytes);

// A memory stream holding bytes, positioned at the start.
std::unique_ptr<TMemoryStream> StreamOver(const std::vector<std::uint8_t>& bytes);

using TReaderFactory = std::function<std::unique_ptr<TGenericImageReader>(std::unique_ptr<TStream> stream)>;

// Runs Read(0) .. Read(Count - 1) in a child process, each under a time limit and all under a limit of peak
// memory (and a cap on address space, except under AddressSanitizer, whose shadow memory needs terabytes of
// it). Read may raise the readers' own errors (image, stream and decompression errors). Returns "" when all
// went well, otherwise which input failed and how: another exception, a crash, too much time or memory.
std::string ReadWithinLimits(std::size_t count, const std::function<void(std::size_t index)>& read);

// Reads a file through open and every line of a valid reader; only the readers' own errors may come out.
void ReadWhole(const std::vector<std::uint8_t>& bytes, const TReaderFactory& open);

// Reads many damaged copies of a good file (bytes flipped, some cut short) with ReadWhole, within the limits of
// ReadWithinLimits; the test fails on anything else.
void ReadDamagedCopies(const std::vector<std::uint8_t>& good, std::uint32_t seed, const TReaderFactory& open);

// A decoded picture: RGBA bytes row by row, as image_tool.py writes them.
struct TPicture {
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::vector<std::uint8_t> RGBA;
};

// Reads every line of a valid reader.
TPicture ReadPicture(TGenericImageReader& reader);
// Pixels written by image_tool.py for a picture of the given size.
TPicture LoadRawPicture(const std::string& fileName, std::int32_t width, std::int32_t height);
// The largest difference of any channel; the pictures must have the same size.
int MaxDifference(const TPicture& a, const TPicture& b);

}  // namespace zt::test
