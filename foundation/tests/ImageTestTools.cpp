/*
 * Runs outside programs and image readers for the codec tests and turns what happens into values a
 * test can compare. Run captures a program's output and exit code, and ImageTool builds on it.
 * ReadDamagedCopies makes broken variants of a good file and passes each through ReadWhole inside
 * ReadWithinLimits, which forks so that a crash, hang or huge allocation ends the child and not
 * the test program. Pictures are compared as RGBA bytes through TPicture.
 */
#include "ImageTestTools.h"

#include "foundation/streams/ZlibStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <csignal>
#include <cstdio>
#include <new>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zt::test {

namespace {

constexpr int kDamagedCopies = 300;
constexpr int kMostFlippedBytes = 4;
constexpr int kCutEvery = 6;  // every so many copies is also cut short
// Reading a file of a few kilobytes, damaged or crafted, must stay far below these.
constexpr std::int64_t kPeakMemoryLimit = std::int64_t{512} << 20;
// Higher than the peak limit: an input between the two is measured and reported by size, while a
// larger request fails at once instead of draining the machine.
constexpr rlim_t kAddressSpaceCap = rlim_t{2} << 30;
constexpr unsigned kSecondsPerInput = 20;  // generous for the sanitizer build on a busy machine

}  // namespace

TRunResult Run(const std::vector<std::string>& argv) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
  // The child has no use for the read end; only the parent reads.
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its own write end before reading, or read would never see the end of
  // the output and would wait forever.
  close(pipeEnds[1]);
  TRunResult result;
  char buffer[4096];
  // The output is drained before waitpid. A child that fills the pipe blocks until someone reads,
  // so waiting for it first could hang both.
  for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) result.Output.append(buffer, n);
  close(pipeEnds[0]);
  if (spawned != 0) {
    result.ExitCode = kProgramNotFound;
    result.Output = argv[0] + " could not be started: is it installed?";
    return result;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A program ended by a signal has no exit code and is reported as -1.
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string ImageTool(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {"/usr/bin/python3", std::string(ZT_SOURCE_DIR) + "/foundation/tests/data/image_tool.py"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const TRunResult result = Run(argv);
  EXPECT_EQ(result.ExitCode, 0) << "image_tool.py " << arguments.at(0) << ": " << result.Output;
  return result.Output;
}

std::vector<std::uint8_t> ReadFileBytes(const std::string& fileName) {
  // A file that cannot be opened gives an empty vector and no error, so callers check the size
  // where it matters.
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
  // Writing leaves the position at the end; a reader would find nothing without this.
  stream->SetPosition(0);
  return stream;
}

void ReadWhole(const std::vector<std::uint8_t>& bytes, const TReaderFactory& open) {
  try {
    std::unique_ptr<TGenericImageReader> reader = open(StreamOver(bytes));
    // A reader may report invalid data without raising, and then no lines are asked for.
    if (reader->IsValid()) ReadPicture(*reader);
  } catch (const EImageError&) {
  } catch (const EStreamError&) {
  } catch (const EZlibError&) {
  }
}

std::string ReadWithinLimits(std::size_t count, const std::function<void(std::size_t index)>& read) {
  // What the child reports back: the input it is at, and what went wrong.
  struct TReport {
    std::size_t Current;
    char Problem[512];
  };
  // Shared memory survives the child: what it writes here is still readable after it has crashed
  // or been killed. An ordinary variable would be copied by the fork and its changes lost.
  void* shared = ::mmap(nullptr, sizeof(TReport), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) return "no shared memory for the child's report";
  auto* report = new (shared) TReport{};
  const pid_t child = ::fork();
  if (child == 0) {
#ifndef ZT_SANITIZED_BUILD
    const rlimit cap{kAddressSpaceCap, kAddressSpaceCap};
    ::setrlimit(RLIMIT_AS, &cap);
#endif
    for (std::size_t i = 0; i < count; ++i) {
      // Noted before the read, since a crash leaves no chance to say afterwards which input caused
      // it.
      report->Current = i;
      ::alarm(kSecondsPerInput);
      try {
        read(i);
      } catch (const std::exception& e) {
        std::snprintf(report->Problem, sizeof report->Problem, "%s", e.what());
        ::_exit(1);
      } catch (...) {
        std::snprintf(report->Problem, sizeof report->Problem, "an unknown exception");
        ::_exit(1);
      }
      ::alarm(0);
      rusage usage{};
      ::getrusage(RUSAGE_SELF, &usage);
      // Linux reports ru_maxrss in KiB. It is a high-water mark for the whole child, so it never
      // falls, and the first input to push it over the limit is the one named.
      if (const std::int64_t peak = std::int64_t{usage.ru_maxrss} * 1024; peak > kPeakMemoryLimit) {
        std::snprintf(report->Problem, sizeof report->Problem, "took %lld MiB", static_cast<long long>(peak >> 20));
        ::_exit(1);
      }
    }
    ::_exit(0);
  }
  int status = 0;
  std::string problem;
  if (child < 0 || ::waitpid(child, &status, 0) != child) {
    problem = "the child could not be run";
  } else if (WIFSIGNALED(status)) {
    // Nothing here handles SIGALRM, so a timeout kills the child and shows up as a signal.
    problem = WTERMSIG(status) == SIGALRM ? "took more than " + std::to_string(kSecondsPerInput) + " s"
                                          : "ended by signal " + std::to_string(WTERMSIG(status));
  } else if (WEXITSTATUS(status) != 0) {
    problem = report->Problem;
  }
  if (!problem.empty()) problem = "input " + std::to_string(report->Current) + ": " + problem;
  ::munmap(shared, sizeof(TReport));
  return problem;
}

void ReadDamagedCopies(const std::vector<std::uint8_t>& good, std::uint32_t seed, const TReaderFactory& open) {
  // Steps the generator and returns the value without its low 8 bits, which vary least in such a
  // generator. The same seed gives the same copies, so a reported input number can be reproduced.
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
  std::vector<std::vector<std::uint8_t>> copies;
  for (int round = 0; round < kDamagedCopies; ++round) {
    std::vector<std::uint8_t> bad = good;
    // Flips 1 to 4 bytes. The XOR value is 1 to 255 and never 0, so each flip changes its byte.
    // The good file must not be empty, as its size is the divisor.
    for (int k = 0, n = 1 + static_cast<int>(next() % kMostFlippedBytes); k < n; ++k)
      bad[next() % bad.size()] ^= static_cast<std::uint8_t>(1 + next() % 255);
    // Rounds 0, 6, 12 up to 294 are cut, 50 of the 300. The new length is below the old one and
    // may be 0.
    if (round % kCutEvery == 0) bad.resize(next() % bad.size());
    copies.push_back(std::move(bad));
  }
  EXPECT_EQ(ReadWithinLimits(copies.size(), [&](std::size_t i) { ReadWhole(copies[i], open); }), "");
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
  // One more than two bytes can differ, so pictures of unequal size fail any tolerance.
  if (a.RGBA.size() != b.RGBA.size()) return 256;
  int worst = 0;
  for (std::size_t i = 0; i < a.RGBA.size(); ++i) worst = std::max(worst, std::abs(a.RGBA[i] - b.RGBA[i]));
  return worst;
}

}  // namespace zt::test
