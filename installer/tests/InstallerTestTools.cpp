/*
 * Prepares folder trees and bundles for the installer tests and runs commands or test code in
 * child processes. The diff, listing and Python helpers build an argument list and leave the run
 * to RunProgram, which merges both output streams and folds the way the child ended into one
 * integer. RunContained forks instead of starting a program, so a crash or a hang in the tested
 * function ends the child and not the test process.
 */
#include "installer/tests/InstallerTestTools.h"

#include <fcntl.h>
#include <filesystem>
#include <random>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/TextConversion.h"
#include "installer/tools/BundleWriter.h"

extern char** environ;

namespace zt::test {

// The time is a fraction of a day: 13:45:30 is 49530 seconds, about 0.573 of 86400.
double TestBundleDate() { return EncodeDate(2024, 5, 17) + (13 * 3600 + 45 * 60 + 30) / 86400.0; }

int RunProgram(const std::vector<std::string>& arguments, std::string* output) {
  std::vector<char*> argv;
  // The pointers borrow the strings of the arguments, which must stay unchanged until the spawn.
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  pid_t child = 0;
  const int spawned = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[1]);
  std::string text;
  char buffer[4096];
  // Reading to the end comes before waiting: a child that fills the pipe would block and never
  // exit.
  for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, got);
  ::close(pipeEnds[0]);
  if (output != nullptr) *output = text;
  // Tested this late so that a failed spawn still closes the pipe and sets the output; there is no
  // child to wait for.
  if (spawned != 0) return -1;
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int RunReference(const std::vector<std::string>& arguments, std::string* output) {
  std::vector<std::string> command{"/usr/bin/python3", std::string(ZT_SOURCE_DIR) + "/installer/tests/bundle_reference.py"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return RunProgram(command, output);
}

void MakeSmallTree(const std::string& folder) {
  std::filesystem::create_directories(folder + "/Docs/Inner");
  std::filesystem::create_directories(folder + "/Empty");
  std::ofstream(folder + "/Setup.ini") << "[Setup]\r\nProductName=Test\r\n";
  std::ofstream(folder + "/Docs/Read me.txt") << "Hello, world.\n";
  std::ofstream(folder + "/Docs/Inner/deep.txt") << "deep";
}

void MakeFixtureTree(const std::string& folder) {
  MakeSmallTree(folder);
  std::filesystem::create_directories(folder + "/Docs/Inner/Empty too");
  std::ofstream(folder + "/Docs/empty.dat");
  // The fixed seed gives the same bytes in every run.
  std::mt19937 random(1234);
  std::string noise(1 << 20, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  std::ofstream(folder + "/Docs/noise.bin", std::ios::binary) << noise;
  std::ofstream(folder + "/Docs/Café.txt") << "café au lait";
  std::filesystem::create_directories(folder + "/Program");
  // The literal is split because "E" would otherwise be read as a further hex digit of "\x7f".
  std::ofstream(folder + "/Program/tool", std::ios::binary) << std::string("\x7f" "ELF\x02\x01\x01", 7) << noise.substr(0, 300);
  std::ofstream(folder + "/Program/run.sh") << "#!/bin/sh\necho hello\n";
}

void WriteTestBundle(const std::string& out, const std::string& tree, const TProgramVersion& version) {
  WriteBundle(out, tree, version, TestBundleDate());
}

int RunContained(const std::function<int()>& body, unsigned seconds) {
  // Text still buffered at the fork would be written twice, by parent and child.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
#ifndef ZT_SANITIZED_BUILD
    const rlimit memory{rlim_t{512} << 20, rlim_t{512} << 20};
    ::setrlimit(RLIMIT_AS, &memory);
#endif
    ::alarm(seconds);
    // Stays 99 when the body throws, unless the body itself returns another value.
    int result = 99;
    try {
      result = body();
    } catch (const std::exception& error) {
      std::fprintf(stderr, "unexpected: %s\n", error.what());
    }
    // _exit does not flush the C streams, so the message above could be lost.
    std::fflush(nullptr);
    ::_exit(result);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string DiffTrees(const std::string& a, const std::string& b) {
  std::string output;
  const int status = RunProgram({"diff", "-r", a, b}, &output);
  // The status keeps the result non-empty even when diff fails without output.
  return status == 0 ? std::string() : output + "(status " + std::to_string(status) + ")";
}

std::string TreeListing(const std::string& folder) {
  std::string output;
  // The folder travels as $0, so the shell does not interpret spaces or quotes in it.
  RunProgram({"sh", "-c", "cd \"$0\" && find . -printf '%p %y %m\\n' | LC_ALL=C sort", folder}, &output);
  return output;
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  const std::string text = ReadFile(path);
  return {text.begin(), text.end()};
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

}  // namespace zt::test
