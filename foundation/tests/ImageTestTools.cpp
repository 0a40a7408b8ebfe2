#include "ImageTestTools.h"

#include "foundation/ZlibStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zt::test {

namespace {

// Exit code of a program that could not be started, as shells report it.
constexpr int kNotFound = 127;
constexpr int kDamagedCopies = 300;
constexpr int kMostFlippedBytes = 4;
constexpr int kCutEvery = 6;  // every so many copies is also cut short

}  // namespace

TRunResult Run(const std::vector<std::string>& argv) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);
  TRunResult result;
  char buffer[4096];
  for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) result.Output.append(buffer, n);
  close(pipeEnds[0]);
  if (spawned != 0) {
    result.ExitCode = kNotFound;
    result.Output = argv[0] + " could not be started: is it installed?";
    return result;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string ImageTool(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {"/usr/bin/python3", std::string(ZT_TEST_DATA) + "/image_tool.py"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const TRunResult result = Run(argv);
  EXPECT_EQ(result.ExitCode, 0) << "image_tool.py " << arguments.at(0) << ": " << result.Output;
  return result.Output;
}

std::vector<std::uint8_t> ReadFileBytes(const std::string& fileName) {
  std::ifstream file(fileName, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const std::string& fileName, const std::vector<std::uint8_t>& bytes) {
  std::ofstream file(fileName, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::unique_ptr<TMemoryStream> StreamOver(const std::vector<std::uint8_t>& bytes) {
  auto stream = std::make_unique<TMemoryStream>();
  stream->WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  stream->SetPosition(0);
  return stream;
}

void ReadDamagedCopies(const std::vector<std::uint8_t>& good, std::uint32_t seed, const TReaderFactory& open) {
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
  for (int round = 0; round < kDamagedCopies; ++round) {
    std::vector<std::uint8_t> bad = good;
    for (int k = 0, n = 1 + static_cast<int>(next() % kMostFlippedBytes); k < n; ++k)
      bad[next() % bad.size()] ^= static_cast<std::uint8_t>(1 + next() % 255);
    if (round % kCutEvery == 0) bad.resize(next() % bad.size());
    try {
      std::unique_ptr<TGenericImageReader> reader = open(StreamOver(bad));
      if (reader->IsValid()) ReadPicture(*reader);
    } catch (const EImageError&) {
    } catch (const EStreamError&) {
    } catch (const EZlibError&) {
    }
  }
}

TPicture ReadPicture(TGenericImageReader& reader) {
  TPicture picture{reader.Width(), reader.Height(), {}};
  std::vector<TRGBAColor> line(static_cast<std::size_t>(reader.Width()));
  for (std::int32_t y = 0; y < reader.Height(); ++y) {
    reader.ReadLine(line.data());
    for (const TRGBAColor& c : line) picture.RGBA.insert(picture.RGBA.end(), {c.R, c.G, c.B, c.A});
  }
  return picture;
}

TPicture LoadRawPicture(const std::string& fileName, std::int32_t width, std::int32_t height) {
  TPicture picture{width, height, ReadFileBytes(fileName)};
  EXPECT_EQ(picture.RGBA.size(), static_cast<std::size_t>(width) * height * 4) << fileName;
  return picture;
}

int MaxDifference(const TPicture& a, const TPicture& b) {
  EXPECT_EQ(a.Width, b.Width);
  EXPECT_EQ(a.Height, b.Height);
  if (a.RGBA.size() != b.RGBA.size()) return 256;
  int worst = 0;
  for (std::size_t i = 0; i < a.RGBA.size(); ++i) worst = std::max(worst, std::abs(a.RGBA[i] - b.RGBA[i]));
  return worst;
}

}  // namespace zt::test
