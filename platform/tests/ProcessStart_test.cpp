#include "platform/ProcessStart.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <cstdlib>
#include <thread>
#include <unistd.h>

#include "foundation/tests/TestEnvironment.h"

namespace zt::platform {
namespace {

namespace fs = std::filesystem;

// Children of this process, running or ended and not waited for (zombies).
int ChildProcesses() {
  int count = 0;
  const std::string self = std::to_string(::getpid());
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid ...; comm may hold blanks, so read after its closing parenthesis.
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    std::string state, parent;
    rest >> state >> parent;  // the state does not matter: a zombie counts too
    if (parent == self) ++count;
  }
  return count;
}

std::string ReadWhenWritten(const fs::path& file) {
  for (int i = 0; i < 500; ++i) {
    std::ifstream in(file);
    std::string text;
    if (std::getline(in, text) && !text.empty()) return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return {};
}

TEST(ProcessStart, RunsTheProgramInItsFolderAndLeavesNoZombieBehind) {
  const fs::path folder = fs::temp_directory_path() / ("zt_processstart_" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  {
    std::ofstream script(folder / "where.sh");
    script << "pwd > where.txt\n";
  }
  ASSERT_EQ(StartProcess("sh", "where.sh", folder.string(), true), 0);
  EXPECT_EQ(fs::path(ReadWhenWritten(folder / "where.txt")), fs::canonical(folder));

  // Once the script has ended nothing of it may remain.
  int children = ChildProcesses();
  for (int i = 0; i < 500 && children > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    children = ChildProcesses();
  }
  EXPECT_EQ(children, 0);
  fs::remove_all(folder);
}

TEST(ProcessStart, AMissingProgramGivesTheSystemsErrorNumber) {
  EXPECT_EQ(StartProcess("/nonexistent/zt-no-such-program", {}, {}, false), ENOENT);
  EXPECT_EQ(StartProcess("zt-no-such-program-on-path", {}, {}, true), ENOENT);
}

TEST(ProcessStart, TheFirstSoundPlayerOnThePathPlaysTheFileQuietly) {
  const fs::path folder = fs::temp_directory_path() / ("zt_sound_" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder / "first");
  fs::create_directories(folder / "second");
  // Each fake player notes its name and argument; the one found later on PATH, or later in the order, must not run.
  const auto player = [&](const fs::path& file, const std::string& name) {
    std::ofstream script(file);
    script << "#!/bin/sh\necho " << name << " \"$1\" >> " << (folder / "played.txt").string()
           << "\necho noise\necho noise >&2\n";
    script.close();
    fs::permissions(file, fs::perms::owner_all);
  };
  player(folder / "first" / "paplay", "paplay");
  player(folder / "second" / "pw-play", "pw-play");
  player(folder / "second" / "aplay", "aplay");
  {
    test::TScopedEnvironment path;
    path.Set("PATH", (folder / "first").string() + ":" + (folder / "second").string());
    EXPECT_TRUE(PlaySoundFile("/sounds/it's done.wav"));
  }
  EXPECT_EQ(ReadWhenWritten(folder / "played.txt"), "pw-play /sounds/it's done.wav");
  {
    test::TScopedEnvironment path;
    path.Set("PATH", (folder / "empty").string());
    EXPECT_FALSE(PlaySoundFile("done.wav"));
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace zt::platform
