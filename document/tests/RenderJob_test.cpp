// Render jobs: a parameter set rendered in blocks to an image file gives the same pixels whatever the block
// height; a job stopped anywhere and taken up again from its files, in a new job object, writes the same files as
// one that ran through; parameter files, the log and the window cases.

#include "document/RenderJob.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "document/tests/ExportTestTools.h"
#include "document/tests/support/ProgressWait.h"
#include "engine/Layer.h"
#include "formula/tests/support/TestCorpus.h"

namespace zt::render_job {
namespace {

// A set of the corpus's Mandelbrot; Layers 2 adds a half-opaque layer of another view above it.
std::string ParameterSet(const std::string& name, std::int32_t width, std::int32_t height, int layers = 1,
                         const std::string& title = {}) {
  const std::string formula = "formula:\r\n  maxiter=60 percheck=off filename=\"" + testing::CorpusFolder() +
                              "/Fractals.zfm\" entry=\"Mandelbrot\"\r\n";
  std::string text = name + " {\r\nfractal:\r\n  title=\"" + (title.empty() ? name : title) +
                     "\" width=" + std::to_string(width) + " height=" + std::to_string(height) +
                     " layers=" + std::to_string(layers) + "\r\n";
  if (layers == 2)
    text += "layer:\r\n  caption=\"Glow\" opacity=50 method=linear transparent=yes\r\nmapping:\r\n"
            "  center=-0.5/0.2 magn=2\r\n" + formula + "outside:\r\n  transfer=sqrt\r\n";
  text += "layer:\r\n  caption=\"Set\" method=linear\r\nmapping:\r\n  center=-0.75/0 magn=1.2\r\n" + formula +
          "outside:\r\n  transfer=linear\r\n}\r\n";
  return text;
}

// The corpus's Mandelbrot under another name, with "render = false" when Whole: its layers cannot be calculated
// in parts.
std::string MandelbrotEntry(const std::string& name, bool whole) {
  return name + " {\r\ninit:\r\n  z = @start\r\n  complex c = #pixel\r\nloop:\r\n  z = sqr(z) + c\r\nbailout:\r\n"
                "  |z| <= @bailout\r\ndefault:\r\n  title = \"Mandelbrot\"\r\n" +
         std::string(whole ? "  render = false\r\n" : "") +
         "  complex param start\r\n    default = (0, 0)\r\n  endparam\r\n  float param bailout\r\n"
         "    default = 4.0\r\n  endparam\r\n}\r\n";
}

// One layer of an animated set: its mapping keys (the value text of "center"), its opacity keys, and whether its
// formula is calculated whole.
struct TAnimatedLayer {
  std::string Caption;
  std::string Center;
  std::string Opacity = "100";
  bool Whole = false;
  bool Transparent = false;
};

// A set of Frames frames (keys every 160 positions are frames 1, 2, ...) whose formulas come from File.
std::string AnimatedSet(const std::string& file, std::int32_t frames, const std::vector<TAnimatedLayer>& layers) {
  std::string text = "Moving {\r\nfractal:\r\n  title=\"Moving\" width=64 height=48 layers=" +
                     std::to_string(layers.size()) + " frames=" + std::to_string(frames) + "\r\n";
  for (const TAnimatedLayer& l : layers)
    text += "layer:\r\n  caption=\"" + l.Caption + "\" opacity=" + l.Opacity + " method=linear" +
            (l.Transparent ? " transparent=yes" : "") + "\r\nmapping:\r\n  center=" + l.Center +
            " magn=1.5\r\nformula:\r\n  maxiter=60 percheck=off filename=\"" + file + "\" entry=\"" +
            (l.Whole ? "Whole" : "Parts") + "\"\r\noutside:\r\n  transfer=linear\r\n";
  return text + "}\r\n";
}

std::vector<std::uint8_t> Bytes(const std::string& name) {
  std::ifstream file(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string Text(const std::string& name) {
  std::ifstream file(name);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

class RenderJobThreads : public ::testing::Test {
 protected:
  struct TOptions {
    TExportFormat Format = TExportFormat::efPNG;
    std::int32_t Width = 37, Height = 23;
    std::int32_t BlockHeight = 0;  // 0: the whole window
    int Layers = 1;
    bool Transparency = false;
    bool SaveLayers = false;
    std::int32_t AntiAliasingDepth = 0;
    std::int32_t Frames = 1;  // more: a sequence from frame 2 on (a range that does not start at 1)
    double MotionBlur = 0;
    std::int32_t BeginFrame = 0;  // not 0: the frames from BeginFrame on
  };

  // The formula file of the animated sets: "Parts" and "Whole", the same formula.
  std::string FormulaFile() {
    const std::string file = FFolder.Path("Render.zfm");
    if (!std::filesystem::exists(file))
      std::ofstream(file, std::ios::binary) << MandelbrotEntry("Parts", false) << MandelbrotEntry("Whole", true);
    return file;
  }

  std::unique_ptr<TRenderJob> NewJob(const std::string& parameters, const std::string& destination,
                                     const TOptions& o) {
    auto job = std::make_unique<TRenderJob>(FFolder.Path("system"));
    TRenderJobHeader& h = job->Settings();
    h.Caption = "Test job";
    h.Source = "Tests.zpr";
    h.Destination = destination;
    h.Parameters = parameters;
    h.Format = o.Format;
    h.Width = o.Width;
    h.Height = o.Height;
    h.Window = {0, 0, o.Width, o.Height};
    h.Options = {TRenderOption::roGenerateLog};
    h.Settings.SetSaveTransparency(o.Transparency);
    h.Settings.SetSaveLayers(o.SaveLayers);
    h.AntiAliasing.SetDepth(o.AntiAliasingDepth);
    h.RequestedBeginFrame = o.BeginFrame > 0 ? o.BeginFrame : o.Frames > 1 ? 2 : 1;
    h.RequestedEndFrame = h.RequestedBeginFrame + o.Frames - 1;
    h.MotionBlur = o.MotionBlur;
    const std::int32_t rows = o.BlockHeight > 0 ? o.BlockHeight : o.Height;
    job->SetMemoryBudget(std::int64_t{rows} * (o.Layers + 1) * TRenderJob::kBytesPerLayerPixel * o.Width);
    return job;
  }

  // Waits until the job reaches Status (finished, or idle after a pause), for as long as its progress moves.
  static void WaitForJob(TRenderJob& job, TRenderStatus status = TRenderStatus::rsFinished) {
    if (!zt::testing::WaitWhileProgressing([&] { return job.Status() == status; },
                                           [&] { return static_cast<double>(job.Progress()); }))
      ADD_FAILURE() << "the job did not reach status " << static_cast<int>(status);
  }

  // Renders Parameters uninterrupted into Destination; the job's last error then begins with Error.
  void Render(const std::string& parameters, const std::string& destination, const TOptions& o,
              const std::string& error = {}) {
    auto job = NewJob(parameters, destination, o);
    job->SaveToDisk(1);
    job->Start();
    WaitForJob(*job);
    EXPECT_EQ(job->LastError().substr(0, error.size()), error) << job->LastError();
    if (!error.empty()) {
      EXPECT_GT(job->LastError().size(), error.size());
    }
  }

  RenderJobThreads() { std::filesystem::create_directories(FFolder.Path("system")); }

  test::TScratchFolder FFolder;
};

TEST_F(RenderJobThreads, BlocksOfAnyHeightGiveTheSamePixels) {
  struct TCase {
    const char* Name;
    TOptions Options;
    const char* Extension;
  } cases[] = {
      {"png", {}, ".png"},
      {"png with alpha, two layers", {TExportFormat::efPNG, 37, 23, 0, 2, true, false}, ".png"},
      {"layered psd", {TExportFormat::efPhotoshop, 37, 23, 0, 2, true, true}, ".psd"},
      {"anti-aliased 2 x 2", {TExportFormat::efPNG, 37, 23, 0, 2, false, false, 2}, ".png"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::uint8_t> first;
    for (std::int32_t blockHeight : {0, 1, 7}) {
      SCOPED_TRACE("block height " + std::to_string(blockHeight));
      TOptions o = c.Options;
      o.BlockHeight = blockHeight;
      const std::string out = FFolder.Path("out" + std::to_string(blockHeight) + c.Extension);
      Render(ParameterSet("Spiral", 64, 48, o.Layers), out, o);
      const test::TPicture picture = test::PillowDecode(out);
      ASSERT_EQ(picture.Width, 37);
      ASSERT_EQ(picture.Height, 23);
      if (first.empty()) {
        first = picture.RGBA;
        // Not one colour: the set and its outside shades.
        EXPECT_GT(std::set<std::uint32_t>(reinterpret_cast<const std::uint32_t*>(first.data()),
                                          reinterpret_cast<const std::uint32_t*>(first.data()) + 37 * 23)
                      .size(),
                  10u);
      } else {
        EXPECT_TRUE(picture.RGBA == first);
      }
    }
  }
  // The job's files are gone once it finished.
  EXPECT_TRUE(std::filesystem::is_empty(FFolder.Path("system")));
}

TEST_F(RenderJobThreads, WindowsOfManyCompressionPiecesGiveTheSamePictureKeptOrReadBack) {
  // The merged rows fill several pieces of the stored zlib streams, and the rows of a block are merged by several
  // threads. In blocks of 7 rows only the first blocks' images fit into their share of the job's memory: the
  // export reads the others back from their files.
  struct TCase {
    const char* Name;
    TOptions Options;
    const char* Extension;
  } cases[] = {
      {"png with alpha, two layers", {TExportFormat::efPNG, 400, 120, 0, 2, true, false}, ".png"},
      {"layered psd", {TExportFormat::efPhotoshop, 400, 120, 0, 2, true, true}, ".psd"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::uint8_t> wholeFile;
    test::TPicture whole;
    for (std::int32_t blockHeight : {0, 7}) {
      SCOPED_TRACE("block height " + std::to_string(blockHeight));
      TOptions o = c.Options;
      o.BlockHeight = blockHeight;
      const std::string out = FFolder.Path("large" + std::to_string(blockHeight) + c.Extension);
      Render(ParameterSet("Spiral", 400, 120, o.Layers), out, o);
      const test::TPicture picture = test::PillowDecode(out);
      ASSERT_EQ(picture.Width, 400);
      ASSERT_EQ(picture.Height, 120);
      if (blockHeight == 0) {
        whole = picture;
        wholeFile = Bytes(out);
        continue;
      }
      EXPECT_TRUE(picture.RGBA == whole.RGBA);
      // The layered file has no time in it: its layers' bytes must match too.
      if (o.Format == TExportFormat::efPhotoshop) {
        EXPECT_TRUE(Bytes(out) == wholeFile);
      }
    }
  }
}

// The files a job writes to Destination: the file itself, or the numbered files of a sequence (from frame 2 on
// unless Begin says otherwise).
std::vector<std::vector<std::uint8_t>> OutputFiles(const std::string& destination, std::int32_t frames,
                                                   std::int32_t begin = 2) {
  std::vector<std::vector<std::uint8_t>> files;
  if (frames == 1) {
    files.push_back(Bytes(destination));
  } else {
    TExportSettings settings;
    for (std::int32_t frame = begin; frame < begin + frames; ++frame)
      files.push_back(Bytes(settings.FormatFileName(destination, frame)));
  }
  return files;
}

TEST_F(RenderJobThreads, AJobStoppedAnywhereAndResumedFromItsFilesWritesTheSameFiles) {
  struct TCase {
    const char* Name;
    TOptions Options;
  } cases[] = {
      {"two layers anti-aliased", {TExportFormat::efPNG, 37, 23, 3, 2, false, false, 1, 1}},
      {"a sequence of three frames", {TExportFormat::efPNG, 37, 23, 4, 2, false, false, 0, 3}},
  };
  const std::string parameters = ParameterSet("Spiral", 64, 48, 2);
  const std::string header = FFolder.Path("system/0002-FFFFF.zdr");
  std::mt19937 random(1234);
  int stops = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TOptions& o = c.Options;
    Render(parameters, FFolder.Path("whole.png"), o);
    const auto whole = OutputFiles(FFolder.Path("whole.png"), o.Frames);
    for (const auto& file : whole) ASSERT_FALSE(file.empty());
    for (int run = 0; run < 3; ++run) {
      SCOPED_TRACE("run " + std::to_string(run));
      const std::string out = FFolder.Path("resumed" + std::to_string(run) + ".png");
      {
        auto job = NewJob(parameters, out, o);
        job->SaveToDisk(2);
        job->Start();
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 8000));
        job->Stop();
      }
      for (int attempt = 0; attempt < 40 && std::filesystem::exists(header); ++attempt) {
        auto job = std::make_unique<TRenderJob>(FFolder.Path("system"));
        job->LoadFromDisk(2);
        job->SetMemoryBudget(std::int64_t{1} << 40);  // the stored block height holds
        job->Start();
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 8000));
        job->Stop();
        ++stops;
        // A job stopped after its last export has nothing left to store.
        if (job->Status() == TRenderStatus::rsFinished || !std::filesystem::exists(header)) break;
      }
      // Whatever is left, a last resume without a stop finishes it.
      if (std::filesystem::exists(header)) {
        auto job = std::make_unique<TRenderJob>(FFolder.Path("system"));
        job->LoadFromDisk(2);
        job->Start();
        WaitForJob(*job);
      }
      EXPECT_TRUE(OutputFiles(out, o.Frames) == whole) << Text(FFolder.Path("resumed" + std::to_string(run) + ".log"));
    }
  }
  EXPECT_GT(stops, 6);
}

// The render job program makes a settings folder in the temporary folder and removes it at its exit, which a killed
// one never reaches: its temporary folder is the test's own (the parent of the job's system folder), removed with it.
class THelperEnvironment {
 public:
  explicit THelperEnvironment(const std::string& system)
      : FVariables{"TMPDIR=" + std::filesystem::path(system).parent_path().string()} {
    for (char** e = environ; *e; ++e)
      if (std::string_view(*e).rfind("TMPDIR=", 0) != 0) FVariables.emplace_back(*e);
    for (std::string& variable : FVariables) FPointers.push_back(variable.data());
    FPointers.push_back(nullptr);
  }
  THelperEnvironment(const THelperEnvironment&) = delete;
  THelperEnvironment& operator=(const THelperEnvironment&) = delete;
  char** Get() { return FPointers.data(); }

 private:
  std::vector<std::string> FVariables;
  std::vector<char*> FPointers;  // into FVariables, which no longer change
};

// The rendering process killed at random moments, the job taken up by the next process each time.
TEST_F(RenderJobThreads, AJobWhoseProcessIsKilledAtRandomMomentsWritesTheSameFiles) {
  struct TCase {
    const char* Name;
    TOptions Options;
    std::string Parameters;
  } cases[] = {
      {"two layers anti-aliased", {TExportFormat::efPNG, 160, 120, 4, 2, false, false, 1, 1},
       ParameterSet("Spiral", 64, 48, 2)},
      {"an animation with motion blur, a layer calculated whole and an unchanged one",
       {TExportFormat::efPNG, 96, 72, 8, 3, false, false, 1, 3, 1, 1},
       AnimatedSet(FormulaFile(), 3, {{"Glow", "-0.5/0.2@#0LL-0.45/0.22@#320", "60", false, true},
                                      {"Still", "-1.2/0.1", "50", false, true},
                                      {"Set", "-0.75/0", "100", true}})},
  };
  const std::string system = FFolder.Path("system");
  std::mt19937 random(99);
  for (TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TOptions& o = c.Options;
    const std::int32_t begin = o.BeginFrame > 0 ? o.BeginFrame : 2;
    const auto start = std::chrono::steady_clock::now();
    Render(c.Parameters, FFolder.Path("whole.png"), o);
    const auto renderTime =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    const auto whole = OutputFiles(FFolder.Path("whole.png"), o.Frames, begin);
    for (const auto& file : whole) ASSERT_FALSE(file.empty());

    const std::string out = FFolder.Path("killed.png");
    NewJob(c.Parameters, out, o)->SaveToDisk(5);
    const std::string header = FFolder.Path("system/0005-FFFFF.zdr");
    ASSERT_TRUE(std::filesystem::exists(header));
    // The children make blocks of the test's height too.
    std::string budget =
        std::to_string(std::int64_t{o.BlockHeight} * (o.Layers + 1) * TRenderJob::kBytesPerLayerPixel * o.Width);
    int kills = 0;
    for (int attempt = 0; attempt < 60 && std::filesystem::exists(header); ++attempt) {
      std::vector<char*> argv = {const_cast<char*>(ZT_RENDER_JOB_PROGRAM), const_cast<char*>(system.c_str()),
                                 const_cast<char*>("5"), budget.data(), nullptr};
      pid_t pid = 0;
      THelperEnvironment environment(system);
      ASSERT_EQ(::posix_spawn(&pid, ZT_RENDER_JOB_PROGRAM, nullptr, nullptr, argv.data(), environment.Get()), 0);
      // The program needs some time to start; the kill then falls within the first blocks' time.
      std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 38000));
      ::kill(pid, SIGKILL);
      int status = 0;
      ::waitpid(pid, &status, 0);
      kills += WIFSIGNALED(status);
    }
    if (std::filesystem::exists(header)) {
      auto job = std::make_unique<TRenderJob>(system);
      job->LoadFromDisk(5);
      job->Start();
      WaitForJob(*job);
    }
    EXPECT_GT(kills, 3) << renderTime.count() << " us a render\n" << Text(FFolder.Path("killed.log"));
    EXPECT_TRUE(OutputFiles(out, o.Frames, begin) == whole) << Text(FFolder.Path("killed.log"));
  }
}

// The file operations a kill is aimed at.
constexpr const char* kWrites = "write,pwrite64,writev,pwritev,pwritev2,ftruncate";
constexpr const char* kRenames = "rename,renameat,renameat2";
constexpr const char* kUnlinks = "unlink,unlinkat";
constexpr const char* kStrace = "/usr/bin/strace";

// Runs Args on the job System to its end, within two minutes (it is killed after them); the wait status.
int RunProcess(std::vector<std::string> args, const std::string& system) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  THelperEnvironment environment(system);
  if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environment.Get()) != 0) {
    ADD_FAILURE() << "cannot start " << args[0];
    return -1;
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ADD_FAILURE() << args[0] << " did not end";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return status;
}

// The render job program on job Id of System, killed at the When-th of Operations on one of Paths made by the
// thread that gets there first (strace counts per thread).
int RunKilledJobProgram(const std::string& system, std::int32_t id, const std::string& budget,
                        const std::string& operations, const std::vector<std::string>& paths, int when) {
  std::vector<std::string> args = {kStrace, "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + operations, "-e",
                                   "inject=" + operations + ":signal=KILL:when=" + std::to_string(when)};
  for (const std::string& path : paths) {
    args.push_back("-P");
    args.push_back(path);
  }
  for (const std::string& arg : {std::string(ZT_RENDER_JOB_PROGRAM), system, std::to_string(id), budget})
    args.push_back(arg);
  return RunProcess(args, system);
}

std::string FolderListing(const std::string& folder) {
  std::string names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names += entry.path().filename().string() + " ";
  return names;
}

// The rendering process killed at every write, truncation, rename and deletion of a file of the job's last steps
// (the final export and the end of the job's files), and at random moments of its post-processing; the job is
// taken up by the next process after each kill.
TEST_F(RenderJobThreads, AJobKilledAtEveryFileOperationOfItsLastStepsEndsWithTheSameOutputAndNoFiles) {
#if defined(ZT_SANITIZED_BUILD)
  // The kills are aimed with strace, and the AddressSanitizer runtime of the traced helper programs does not finish
  // under it in time (its leak check cannot run in a traced process); the normal and ThreadSanitizer builds run it.
  GTEST_SKIP() << "not in the AddressSanitizer build";
#endif
  ASSERT_TRUE(std::filesystem::exists(kStrace));
  struct TCase {
    const char* Name;
    TOptions Options;
    std::string Parameters;
    const char* Extension;
  } cases[] = {
      {"a still", {TExportFormat::efPNG, 24, 16, 5, 2}, ParameterSet("Spiral", 64, 48, 2), ".png"},
      {"a sequence of three frames", {TExportFormat::efPNG, 24, 16, 8, 2, false, false, 0, 3, 0, 1},
       AnimatedSet(FormulaFile(), 3, {{"Glow", "-0.5/0.2@#0LL-0.45/0.22@#320", "60", false, true},
                                      {"Set", "-0.75/0", "100"}}),
       ".png"},
      {"a movie with motion blur", {TExportFormat::efMovie, 24, 16, 8, 3, false, false, 0, 3, 1, 1},
       AnimatedSet(FormulaFile(), 3, {{"Glow", "-0.5/0.2@#0LL-0.45/0.22@#320", "60", false, true},
                                      {"Still", "-1.2/0.1", "50", false, true},
                                      {"Set", "-0.75/0", "100", true}}),
       ".avi"},
  };
  const std::string system = FFolder.Path("system"), snapshot = FFolder.Path("snapshot");
  constexpr std::int32_t kId = 8;
  const std::string header = system + "/0008-FFFFF.zdr";
  std::mt19937 random(125);
  // Every output comes from a process of its own, as the program's would: the job taken up by the next process
  // (a job found done only deletes its files), and the uninterrupted run the outputs are compared with.
  const auto runToTheEnd = [&](const std::string& budget) {
    const int status = RunProcess({ZT_RENDER_JOB_PROGRAM, system, std::to_string(kId), budget}, system);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TOptions& o = c.Options;
    const bool movie = o.Format == TExportFormat::efMovie;
    const std::int32_t begin = o.BeginFrame > 0 ? o.BeginFrame : o.Frames > 1 ? 2 : 1;
    const std::int32_t files = movie ? 1 : o.Frames;
    const std::string budget =
        std::to_string(std::int64_t{o.BlockHeight} * (o.Layers + 1) * TRenderJob::kBytesPerLayerPixel * o.Width);
    const auto takeUp = [&] {
      if (std::filesystem::exists(header)) runToTheEnd(budget);
    };
    NewJob(c.Parameters, FFolder.Path(std::string("whole") + c.Extension), o)->SaveToDisk(kId);
    runToTheEnd(budget);
    const auto whole = OutputFiles(FFolder.Path(std::string("whole") + c.Extension), files, begin);
    for (const auto& file : whole) ASSERT_FALSE(file.empty());
    const std::string out = FFolder.Path(std::string("killed") + c.Extension);
    const std::string last = files == 1 ? out : TExportSettings().FormatFileName(out, begin + files - 1);

    if (o.MotionBlur > 0) {
      SCOPED_TRACE("post-processing");
      // Kills at random among the writes of the phase's files and the layer blocks it reads.
      NewJob(c.Parameters, out, o)->SaveToDisk(kId);
      std::vector<std::string> phase;
      const TRenderJobHeader none;
      const TRenderJobFiles names(system, kId, none);
      for (std::uint32_t block = 0; block < 2; ++block)
        for (std::uint32_t base : {TRenderJobFiles::kLayerBlockFileBase, TRenderJobFiles::kPostProcessBlockFileBase})
          phase.push_back(names.JobFileName(base + block));
      for (std::uint32_t item = 0; item < 3; ++item)
        phase.push_back(names.JobFileName(TRenderJobFiles::kPostProcessLayerFileBase + item));
      const std::string operations = std::string(kWrites) + "," + kRenames;
      int kills = 0;
      for (int run = 0; run < 10 && std::filesystem::exists(header); ++run)
        kills += WIFSIGNALED(
            RunKilledJobProgram(system, kId, budget, operations, phase, 1 + static_cast<int>(random() % 12)));
      takeUp();
      EXPECT_GT(kills, 3);
      EXPECT_TRUE(OutputFiles(out, files, begin) == whole);
      EXPECT_TRUE(std::filesystem::is_empty(system)) << FolderListing(system);
      std::filesystem::remove(out);
    }

    // The job as its last steps find it: killed at its first write of the last output file.
    NewJob(c.Parameters, out, o)->SaveToDisk(kId);
    ASSERT_TRUE(WIFSIGNALED(RunKilledJobProgram(system, kId, budget, kWrites, {last}, 1)));
    std::filesystem::remove_all(snapshot);
    std::filesystem::copy(system, snapshot);
    // Each kind of operation on the files that only the last steps' thread touches in that way: the writes of
    // the output, the renames of the header, the deletion of every file of the job (the post-processing block
    // files, which the phase deletes itself, aside).
    std::vector<std::string> outputs, jobFiles = {header};
    for (std::int32_t i = 0; i < files; ++i)
      outputs.push_back(files == 1 ? out : TExportSettings().FormatFileName(out, begin + i));
    for (const auto& entry : std::filesystem::directory_iterator(snapshot))
      if (entry.path().filename().string().substr(5, 1) != "C") jobFiles.push_back(system + "/" + entry.path().filename().string());
    const struct {
      const char* Operations;
      std::vector<std::string> Paths;
    } passes[] = {{kWrites, outputs}, {kRenames, {header}}, {kUnlinks, jobFiles}};
    int points = 0;
    for (const auto& pass : passes) {
      SCOPED_TRACE(pass.Operations);
      for (int when = 1;; ++when) {
        ASSERT_LT(when, 1000);
        std::filesystem::remove_all(system);
        std::filesystem::copy(snapshot, system);
        std::filesystem::remove(last);
        const int status = RunKilledJobProgram(system, kId, budget, pass.Operations, pass.Paths, when);
        if (!WIFSIGNALED(status)) {
          // No such operation any more: the job went through to its end.
          EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
          EXPECT_TRUE(std::filesystem::is_empty(system)) << FolderListing(system);
          EXPECT_GT(when, 1);
          break;
        }
        ++points;
        takeUp();
        EXPECT_TRUE(OutputFiles(out, files, begin) == whole) << "killed at operation " << when;
        EXPECT_TRUE(std::filesystem::is_empty(system)) << "killed at operation " << when << ": " << FolderListing(system);
      }
    }
    EXPECT_GT(points, 5);
    EXPECT_TRUE(OutputFiles(out, files, begin) == whole);
  }
}

// A layer-block file whose directory names rows it never got (the program ended while writing it): the phase
// that reads it calculates the block again instead of failing the job.
TEST_F(RenderJobThreads, ALayerBlockFileWithoutItsRowsIsCalculatedAgain) {
  TOptions o;
  o.Width = 24;
  o.Height = 16;
  o.BlockHeight = 5;
  o.Layers = 2;
  const std::string parameters =
      AnimatedSet(FormulaFile(), 1, {{"Glow", "-0.5/0.2", "60", false, true}, {"Set", "-0.75/0", "100", true}});
  Render(parameters, FFolder.Path("whole.png"), o);
  const std::string system = FFolder.Path("system"), out = FFolder.Path("cut.png");
  const std::string budget =
      std::to_string(std::int64_t{o.BlockHeight} * (o.Layers + 1) * TRenderJob::kBytesPerLayerPixel * o.Width);
  NewJob(parameters, out, o)->SaveToDisk(9);
  const TRenderJobHeader none;
  const TRenderJobFiles names(system, 9, none);
  // Killed as the phase stores its first rows: every block and its layers are stored.
  ASSERT_TRUE(WIFSIGNALED(RunKilledJobProgram(system, 9, budget, kWrites,
                                              {names.JobFileName(TRenderJobFiles::kPostProcessBlockFileBase)}, 1)));
  // Block 1's layers: the header and directory of two items, entry 0 pointing at the end of the file.
  std::vector<std::uint8_t> cut = {'Z', 0, 'T', 0, 'R', 0, 'L', 0, 1, 0, 0, 0, 2, 0, 0, 0, 32};
  cut.resize(32);
  std::ofstream(names.JobFileName(TRenderJobFiles::kLayerBlockFileBase + 1), std::ios::binary)
      .write(reinterpret_cast<const char*>(cut.data()), static_cast<std::streamsize>(cut.size()));
  auto job = std::make_unique<TRenderJob>(system);
  job->LoadFromDisk(9);
  job->Start();
  WaitForJob(*job);
  EXPECT_EQ(job->LastError(), "");
  EXPECT_NE(Text(FFolder.Path("cut.log")).find("The stored layers of block 1 of frame 1 cannot be read ("),
            std::string::npos)
      << Text(FFolder.Path("cut.log"));
  EXPECT_TRUE(Bytes(out) == Bytes(FFolder.Path("whole.png")));
  EXPECT_TRUE(std::filesystem::is_empty(system)) << FolderListing(system);
}

TEST_F(RenderJobThreads, AParameterFileRendersItsSetsToAFolderAndLogsWhatHappened) {
  const std::string folder = FFolder.Path("out");
  std::filesystem::create_directories(folder);
  // Two sets, an embedded formula entry (not counted), one set that cannot be read and one without a caption.
  const std::string parameters = ParameterSet("First", 16, 12) +
                                 "Fractals.zfm:Mandelbrot {\r\n}\r\nBroken {\r\nfractal:\r\n  width=nonsense\r\n}\r\n" +
                                 ParameterSet("Odd", 16, 12, 1, "a/b:c");
  TOptions o;
  o.Width = 8;
  o.Height = 6;
  auto job = NewJob(parameters, folder, o);
  job->Settings().Mode = TRenderMode::rmParameterFile;
  EXPECT_EQ(job->ParameterCount(), 3);
  job->SaveToDisk(3);
  job->Start();
  WaitForJob(*job);
  EXPECT_TRUE(std::filesystem::exists(folder + "/First.png"));
  EXPECT_TRUE(std::filesystem::exists(folder + "/a b c.png"));
  const std::string log = Text(folder + "/Tests.log");
  for (const char* line : {"Starting job Test job.", "Anti-aliasing off.", "Motion blur off.",
                           "Rendering in PNG format.", "Calculating First in Tests.zpr.", "Saving to ",
                           "Error loading Broken in Tests.zpr", "Finished calculation. Time: ", "Job finished."})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

// A block that cannot be stored pauses the job with its files kept; the job then resumes to the same file.
TEST_F(RenderJobThreads, ABlockThatCannotBeStoredPausesTheJobWithItsFilesKept) {
  TOptions o;
  o.BlockHeight = 4;
  const std::string parameters = ParameterSet("Spiral", 64, 48);
  Render(parameters, FFolder.Path("whole.png"), o);
  // A folder where block 3's file belongs.
  const std::string blocker = FFolder.Path("system/0006-00003.zdr");
  std::filesystem::create_directory(blocker);
  auto job = NewJob(parameters, FFolder.Path("paused.png"), o);
  job->SaveToDisk(6);
  job->Start();
  WaitForJob(*job, TRenderStatus::rsIdle);
  EXPECT_EQ(job->ResumeStatus(), TRenderResumeStatus::rrResumable);
  EXPECT_EQ(job->LastError().rfind("Error saving block 3 of 6 (", 0), 0u) << job->LastError();
  EXPECT_NE(Text(FFolder.Path("paused.log")).find(job->LastError()), std::string::npos);
  for (const char* name : {"0006-FFFFF.zdr", "0006-00000.zdr", "0006-00001.zdr", "0006-00002.zdr"})
    EXPECT_TRUE(std::filesystem::is_regular_file(FFolder.Path(std::string("system/") + name))) << name;
  EXPECT_FALSE(std::filesystem::exists(FFolder.Path("paused.png")));

  std::filesystem::remove(blocker);
  job = std::make_unique<TRenderJob>(FFolder.Path("system"));
  job->LoadFromDisk(6);
  job->Start();
  WaitForJob(*job);
  EXPECT_EQ(job->LastError(), "");
  EXPECT_TRUE(Bytes(FFolder.Path("paused.png")) == Bytes(FFolder.Path("whole.png")));

  // A failed export is logged and kept as the job's last error.
  Render(parameters, FFolder.Path("missing/folder.png"), o, "Error saving image (");
}

// Resume data that does not fit the block (here: stored by a narrower window) is read as nothing stored.
TEST_F(RenderJobThreads, AStoredBlockStateThatDoesNotFitTheBlockIsNotUsed) {
  TOptions narrow;
  narrow.Width = 120;
  narrow.Height = 90;
  narrow.Layers = 2;
  TOptions wide = narrow;
  wide.Width = 130;
  const std::string parameters = ParameterSet("Spiral", 64, 48, 2);
  Render(parameters, FFolder.Path("wide.png"), wide);
  const std::string out = FFolder.Path("resumed.png");
  std::mt19937 random(7);
  // A narrow job stopped while its only block holds resume data.
  TRenderJobHeader header;
  TRenderJobFiles files(FFolder.Path("system"), 7, header);
  TRenderBlockRecord record;
  bool stored = false;
  for (int attempt = 0; attempt < 50 && !stored; ++attempt) {
    files.DeleteJobFiles();
    auto job = NewJob(parameters, out, narrow);
    job->SaveToDisk(7);
    job->Start();
    // Later attempts wait longer: a slow (sanitizer) build may not have stored anything within the first window.
    std::this_thread::sleep_for(std::chrono::microseconds((2000 + random() % 20000) * (1 + attempt / 10)));
    job->Stop();
    TRenderJobFiles::LoadHeader(files.JobFileName(TRenderJobFiles::kHeaderFileNumber), header);
    stored = header.BlockCount == 1 && files.OpenBlockState(0, 1, record) != nullptr;
  }
  ASSERT_TRUE(stored);
  // The job becomes the wide one; its block file still holds the narrow window's layers.
  header.Width = header.WindowWidth = header.Window.Right = wide.Width;
  files.SaveHeader();
  auto job = std::make_unique<TRenderJob>(FFolder.Path("system"));
  job->LoadFromDisk(7);
  job->Start();
  WaitForJob(*job);
  EXPECT_EQ(job->LastError(), "");
  EXPECT_TRUE(Bytes(out) == Bytes(FFolder.Path("wide.png")));
}

TEST_F(RenderJobThreads, WindowsOfOnePixelAndTheOriginalAspectRatio) {
  TOptions o;
  o.Width = 1;
  o.Height = 1;
  Render(ParameterSet("Dot", 16, 12), FFolder.Path("dot.png"), o);
  EXPECT_EQ(test::PillowDecode(FFolder.Path("dot.png")).Width, 1);

  o.Width = 80;
  o.Height = 80;
  auto job = NewJob(ParameterSet("Wide", 64, 48), FFolder.Path("wide.png"), o);
  job->Settings().Options.Include(TRenderOption::roOriginalAspectRatio);
  job->SaveToDisk(4);
  job->Start();
  WaitForJob(*job);
  const test::TPicture picture = test::PillowDecode(FFolder.Path("wide.png"));
  EXPECT_EQ(picture.Width, 80);
  EXPECT_EQ(picture.Height, 60);
}

TEST_F(RenderJobThreads, ForceLinearCalculatesEveryLayerLinearly) {
  std::string parameters = ParameterSet("Guessed", 16, 12, 2);
  for (std::size_t at; (at = parameters.find("method=linear")) != std::string::npos;)
    parameters.replace(at, 13, "method=guessing");
  auto job = NewJob(parameters, FFolder.Path("guessed.png"), TOptions{});
  job->Settings().Options.Include(TRenderOption::roForceLinear);
  job->SaveToDisk(5);
  job->Start();
  WaitForJob(*job);
  TRenderFractal& fractal = job->Fractal();
  ASSERT_EQ(fractal.All().Count(), 2);
  for (std::int32_t i = 0; i < 2; ++i) EXPECT_EQ(fractal.All().GetLayer(i)->Method().Value(), std::int32_t{fmLinear});
}

TEST_F(RenderJobThreads, LayersCalculatedWholeGiveThePixelsOfLayersCalculatedInBlocks) {
  const std::string file = FormulaFile();
  const std::string top = "-0.5/0.2", bottom = "-0.75/0";
  struct TCase {
    const char* Name;
    std::vector<TAnimatedLayer> Whole;
    std::vector<TAnimatedLayer> Parts;
    double MotionBlur;
  } cases[] = {
      {"only a layer calculated whole",
       {{"Set", bottom, "100", true}},
       {{"Set", bottom}},
       0},
      {"a half-opaque layer calculated whole over one in blocks",
       {{"Glow", top, "50", true, true}, {"Set", bottom}},
       {{"Glow", top, "50", false, true}, {"Set", bottom}},
       0},
      {"a still with motion blur: none",
       {{"Glow", top, "50", false, true}, {"Set", bottom}},
       {{"Glow", top, "50", false, true}, {"Set", bottom}},
       1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TOptions o;
    o.Layers = static_cast<int>(c.Parts.size());
    o.BlockHeight = 7;
    Render(AnimatedSet(file, 1, c.Parts), FFolder.Path("parts.png"), o);
    o.MotionBlur = c.MotionBlur;
    Render(AnimatedSet(file, 1, c.Whole), FFolder.Path("whole.png"), o);
    const std::vector<std::uint8_t> parts = Bytes(FFolder.Path("parts.png"));
    ASSERT_FALSE(parts.empty());
    EXPECT_TRUE(Bytes(FFolder.Path("whole.png")) == parts);
  }
}

// Counts, per layer of a job's document, the calculations that ended and the pixels they calculated.
struct TCalculationCounter {
  explicit TCalculationCounter(TRenderJob& job) : Job(job), Previous(job.Fractal().OnLayerStop) {
    job.Fractal().OnLayerStop = [this](TObject* sender) {
      auto* layer = static_cast<TLayer*>(sender);
      {
        std::lock_guard lock(Section);
        ++Runs[layer->Caption()];
        Pixels[layer->Caption()] += layer->Statistics().Calculated();
      }
      Previous(sender);
    };
  }
  TRenderJob& Job;
  std::function<void(TObject*)> Previous;
  std::mutex Section;
  std::map<std::string, int> Runs;
  std::map<std::string, std::int64_t> Pixels;
};

TEST_F(RenderJobThreads, UnchangedLayersAreReusedAndEveryFrameEqualsTheFrameRenderedAlone) {
  const std::string file = FormulaFile();
  // Glow moves in every frame, Set stands still, Late is transparent until frame 5.
  const std::string moving = "-0.5/0.2@#0LL-0.3/0.25@#640";
  for (bool whole : {false, true}) {
    SCOPED_TRACE(whole ? "the still layer calculated whole" : "every layer in blocks");
    const std::vector<TAnimatedLayer> layers = {{"Glow", moving, "50", false, true},
                                                {"Set", "-0.75/0", "100", whole},
                                                {"Late", "-1.2/0.1", "0@#0LL0@#480LL60@#640", false, true}};
    const std::string parameters = AnimatedSet(file, 5, layers);
    TOptions o;
    o.Layers = 3;
    o.BlockHeight = 9;
    o.Frames = 5;
    o.BeginFrame = 1;
    auto job = NewJob(parameters, FFolder.Path("sequence.png"), o);
    TCalculationCounter counter(*job);
    job->SaveToDisk(8);
    job->Start();
    // The progress figures, read while the job runs, as the queue window reads them.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (job->Status() != TRenderStatus::rsFinished && std::chrono::steady_clock::now() < end) {
      const std::int32_t percent = job->Progress();
      EXPECT_TRUE(percent >= 0 && percent <= 100) << percent;
      const std::string text = job->FrameProgressText();
      EXPECT_TRUE(text.empty() || text.rfind("Frame ", 0) == 0) << text;
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    WaitForJob(*job);
    EXPECT_EQ(job->Timer().Percent(), 100);
    EXPECT_EQ(job->LastError(), "");
    const auto sequence = OutputFiles(FFolder.Path("sequence.png"), 5, 1);
    // The blocks of 23 rows: 3; the still layer in frame 1 only, the late one in frame 5 only.
    EXPECT_EQ(counter.Runs["Glow"], 5 * 3);
    EXPECT_EQ(counter.Runs["Set"], whole ? 1 : 3);
    EXPECT_EQ(counter.Runs["Late"], 3);
    EXPECT_EQ(counter.Pixels["Set"], whole ? 37 * 23 : 38 * (10 + 10 + 6));
    for (std::int32_t frame = 1; frame <= 5; ++frame) {
      SCOPED_TRACE("frame " + std::to_string(frame));
      TOptions one = o;
      one.Frames = 1;
      one.BeginFrame = frame;
      Render(parameters, FFolder.Path("alone.png"), one);
      // A frame of an animation is numbered, also alone.
      const auto alone = Bytes(TExportSettings().FormatFileName(FFolder.Path("alone.png"), frame));
      ASSERT_FALSE(sequence[static_cast<std::size_t>(frame - 1)].empty());
      EXPECT_TRUE(sequence[static_cast<std::size_t>(frame - 1)] == alone);
    }
  }
}

TEST_F(RenderJobThreads, EveryFrameOfAMovieIsTheFrameRenderedAlone) {
  // The movie is written after its last frame: the images of that frame's blocks are still in memory, the other
  // frames' are read back from the block files, and no frame may take another's.
  const std::string parameters = AnimatedSet(FormulaFile(), 3, {{"Glow", "-0.5/0.2@#0LL-0.3/0.25@#320", "100"}});
  TOptions o;
  o.Format = TExportFormat::efMovie;
  o.BlockHeight = 9;
  o.Frames = 3;
  o.BeginFrame = 1;
  Render(parameters, FFolder.Path("movie.avi"), o);
  const std::vector<std::uint8_t> movie = Bytes(FFolder.Path("movie.avi"));
  auto avi = test::ExportTool({"avi", FFolder.Path("movie.avi")});
  ASSERT_EQ(avi["frames.count"], "3");
  ASSERT_EQ(avi["strf.compression"], "0");
  for (std::int32_t frame = 1; frame <= 3; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    TOptions one = o;
    one.Format = TExportFormat::efBitmap;
    one.Frames = 1;
    one.BeginFrame = frame;
    Render(parameters, FFolder.Path("alone.bmp"), one);
    // The bitmap's rows, bottom up and padded, as the movie stores a frame.
    const std::vector<std::uint8_t> alone = Bytes(TExportSettings().FormatFileName(FFolder.Path("alone.bmp"), frame));
    ASSERT_GT(alone.size(), 54u);
    const std::string index = "frames." + std::to_string(frame - 1) + ".";
    const std::size_t at = std::stoul(avi[index + "0"]), size = std::stoul(avi[index + "1"]);
    ASSERT_EQ(size, alone.size() - 54);
    ASSERT_LE(at + size, movie.size());
    EXPECT_TRUE(std::equal(alone.begin() + 54, alone.end(), movie.begin() + static_cast<std::ptrdiff_t>(at)));
  }
}

// Stops at chosen points of the second frame (by its progress): in the first and the anti-aliasing pass of a
// block, inside the post-processing phase and its blur; each job taken up by a new job object.
TEST_F(RenderJobThreads, AnAnimationStoppedAtChosenPointsOfAFrameWritesTheSameFiles) {
  TOptions o{TExportFormat::efPNG, 64, 48, 9, 2, false, false, 1, 3, 0.8, 1};
  const std::string animated = AnimatedSet(FormulaFile(), 3, {{"Glow", "-0.5/0.2@#0LL-0.4/0.3@#320", "60", false, true},
                                                              {"Set", "-0.75/0@#0LL-0.45/0.1@#320", "100", true}});
  Render(animated, FFolder.Path("whole.png"), o);
  const auto whole = OutputFiles(FFolder.Path("whole.png"), 3, 1);
  for (double at : {0.04, 0.15, 0.3, 0.5, 0.8, 0.95}) {
    SCOPED_TRACE("at " + std::to_string(at));
    const std::string out = FFolder.Path("stopped.png");
    auto job = NewJob(animated, out, o);
    job->SaveToDisk(2);
    job->Start();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (job->Status() != TRenderStatus::rsFinished && std::chrono::steady_clock::now() < end) {
      const std::string text = job->FrameProgressText();
      if (text.rfind("Frame 3/3", 0) == 0) break;
      if (text.rfind("Frame 2/3 (", 0) == 0 && text.find("Saving") == std::string::npos &&
          std::stod(text.substr(11)) >= at * 100)
        break;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    job->Stop();
    job = std::make_unique<TRenderJob>(FFolder.Path("system"));
    job->LoadFromDisk(2);
    job->Start();
    WaitForJob(*job);
    EXPECT_TRUE(OutputFiles(out, 3, 1) == whole);
  }
}

}  // namespace
}  // namespace zt::render_job
