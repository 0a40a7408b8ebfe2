#pragma once
// The fractalnow program as an outside yardstick: drawn once per benchmark iteration, one thread, every pixel
// computed (no interpolation), coloured by the plain iteration count; the time includes its start and the picture
// file it writes. A benchmark without the program (package fractalnow) is skipped with an error.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace zt::testing {

// Fractal: the text of its fractal file (view and iterations); FloatOptions: its float type options.
inline void RunFractalNow(benchmark::State& state, const std::string& fractal,
                          const std::vector<std::string>& floatOptions, int width, int height) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("zt_fractalnow_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string fractalFile = (folder / "fractal.txt").string(), rendering = (folder / "plain.txt").string(),
                    picture = (folder / "picture.ppm").string();
  std::ofstream(fractalFile) << fractal;
  std::ofstream(rendering) << "R075\n1 0x0\nITERATIONCOUNT\nDISCRETE\nIDENTITY\n0.01 0\n0 0x0 1 0xFFFFFF\n";
  std::vector<std::string> args = {"fractalnow", "-j", "1", "-i", "1"};
  args.insert(args.end(), floatOptions.begin(), floatOptions.end());
  for (const std::string& arg : {std::string("-f"), fractalFile, std::string("-r"), rendering, std::string("-x"),
                                 std::to_string(width), std::string("-y"), std::to_string(height), std::string("-o"),
                                 picture})
    args.push_back(arg);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // Its progress messages go nowhere.
  posix_spawn_file_actions_t quiet;
  ::posix_spawn_file_actions_init(&quiet);
  ::posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  for (auto _ : state) {
    pid_t pid = 0;
    int status = -1;
    if (::posix_spawnp(&pid, "fractalnow", &quiet, nullptr, argv.data(), environ) != 0 ||
        ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("fractalnow did not run (package fractalnow)");
      break;
    }
  }
  ::posix_spawn_file_actions_destroy(&quiet);
  std::filesystem::remove_all(folder);
}

}  // namespace zt::testing
