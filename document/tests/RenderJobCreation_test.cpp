// Jobs made from the render dialog's values: tiles and portions as windows with their marks in destination and
// caption, the presets of anti-aliasing and motion blur, frame ranges of stills and animations, and a parameter
// file's checked sets with its embedded formula entries.

#include "document/RenderJobCreation.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "document/RenderManager.h"
#include "foundation/settings/ConfigManager.h"
#include "foundation/tests/TestEnvironment.h"
#include "formula/entries/EntryFiles.h"

namespace zt {
namespace {

// std::array brings the element-wise comparison and printing that EXPECT_EQ needs, so a failure
// shows all four edges at once.
std::array<std::int32_t, 4> Edges(const TRect& r) { return {r.Left, r.Top, r.Right, r.Bottom}; }

// GoogleTest builds a fresh fixture for each test, so a test may change FValues freely; the
// changes and the scratch folder do not carry over to the next one.
class RenderJobCreation : public ::testing::Test {
 protected:
  RenderJobCreation() {
    // Members are constructed before this body runs, so FFolder already exists when System() asks
    // it for a path.
    std::filesystem::create_directories(System());
    FValues.Parameters = "Spiral {\r\n}\r\n";
    FValues.Source = "Spiral.zpr";
    FValues.DestinationFile = "/out/Spiral.png";
  }
  std::string System() const { return FFolder.Path("system"); }

  test::TScratchFolder FFolder;
  TRenderDialogValues FValues;
};

TEST_F(RenderJobCreation, TilesSplitTheImageWithTheLastRowAndColumnTakingTheRest) {
  // 1000 / 3 gives columns of 333, so the edges fall at 333 and 666 and the last column runs to
  // 1000, 334 wide. The rows divide evenly at 500.
  FValues.Width = 1000;
  FValues.Height = 1000;
  FValues.TilesEnabled = true;
  FValues.HorTiles = 3;
  FValues.VerTiles = 2;
  // A portion does not count once the image is split.
  FValues.PortionEnabled = true;
  // These edges match no expected tile, so a portion that still counted would show up in a window.
  FValues.Portion = {1, 2, 3, 4};
  const auto jobs = CreateRenderJobs(FValues, System());
  // The letter is the column and the digit the row. Jobs are compared by index, so the order, row
  // by row from the top, is part of what is checked.
  const struct {
    const char* Mark;
    TRect Window;
  } expected[] = {
      {"A1", {0, 0, 333, 500}},   {"B1", {333, 0, 666, 500}},    {"C1", {666, 0, 1000, 500}},
      {"A2", {0, 500, 333, 1000}}, {"B2", {333, 500, 666, 1000}}, {"C2", {666, 500, 1000, 1000}},
  };
  // An ASSERT, because the loop uses the job index on expected; with more jobs than entries it
  // would read past the array.
  ASSERT_EQ(jobs.size(), std::size(expected));
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    SCOPED_TRACE(expected[i].Mark);
    const TRenderJobHeader& h = jobs[i]->Settings();
    EXPECT_EQ(Edges(h.Window), Edges(expected[i].Window));
    // A tile narrows only the window: the job keeps the width of the whole image, also where its
    // window is 333 wide.
    EXPECT_EQ(h.Width, 1000);
    // The mark goes between the name and the extension, after a space: "/out/Spiral.png" becomes
    // "/out/Spiral B2.png".
    EXPECT_EQ(h.Destination, std::string("/out/Spiral ") + expected[i].Mark + ".png");
    EXPECT_EQ(h.Caption, std::string("Spiral ") + expected[i].Mark);
  }
}

TEST_F(RenderJobCreation, APortionBecomesTheWindowOtherwiseTheWholeImage) {
  FValues.Width = 400;
  FValues.Height = 300;
  FValues.PortionEnabled = true;
  // Left, top, right, bottom: a window of 200 x 200 inside the 400 x 300 image. Being the only
  // job, it gets no mark in its caption or destination.
  FValues.Portion = {100, 50, 300, 250};
  auto jobs = CreateRenderJobs(FValues, System());
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(Edges(jobs[0]->Settings().Window), Edges({100, 50, 300, 250}));
  EXPECT_EQ(jobs[0]->Settings().Caption, "Spiral");
  EXPECT_EQ(jobs[0]->Settings().Destination, "/out/Spiral.png");
  // The portion's numbers stay in FValues; only the switch goes off, and the window must then fall
  // back to the full 400 x 300.
  FValues.PortionEnabled = false;
  EXPECT_EQ(Edges(CreateRenderJob(FValues, System())->Settings().Window), Edges({0, 0, 400, 300}));
}

TEST_F(RenderJobCreation, PresetsOfAntiAliasingAndMotionBlur) {
  // A still gets a motion blur of 0 whatever is chosen, so without an animation the Amount column
  // could not be checked.
  FValues.ShowAnimation = true;
  // The custom values stay set through every case. The presets must ignore them: acQuick has to
  // give a threshold of 0.3, not 0.7.
  FValues.CustomAntiAliasing = {3, TAntiAliasingSubdivisions::aa2x2, 0.7};
  FValues.CustomMotionBlur = 2.5;
  // Each row pairs one choice of anti-aliasing with one of motion blur only to save cases; neither
  // result depends on the other.
  const struct {
    TAntiAliasingChoice AntiAliasing;
    std::int32_t Depth;
    TAntiAliasingSubdivisions Subdivisions;
    double Threshold;
    TMotionBlurChoice MotionBlur;
    double Amount;
  } cases[] = {
      {TAntiAliasingChoice::acOff, 0, TAntiAliasingSubdivisions::aa2x2, 0, TMotionBlurChoice::mcOff, 0},
      {TAntiAliasingChoice::acQuick, 1, TAntiAliasingSubdivisions::aa2x2, 0.3, TMotionBlurChoice::mcMinimum, 0.25},
      {TAntiAliasingChoice::acNormal, 1, TAntiAliasingSubdivisions::aa3x3, 0.1, TMotionBlurChoice::mcNormal, 0.5},
      {TAntiAliasingChoice::acNonAdaptive, 1, TAntiAliasingSubdivisions::aa3x3, 0, TMotionBlurChoice::mcMaximum, 1},
      {TAntiAliasingChoice::acCustom, 3, TAntiAliasingSubdivisions::aa2x2, 0.7, TMotionBlurChoice::mcCustom, 2.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.AntiAliasing));
    FValues.AntiAliasing = c.AntiAliasing;
    FValues.MotionBlur = c.MotionBlur;
    const auto job = CreateRenderJob(FValues, System());
    const TAntiAliasingSettings& aa = job->Settings().AntiAliasing;
    EXPECT_EQ(aa.Depth(), c.Depth);
    EXPECT_EQ(aa.Subdivisions(), c.Subdivisions);
    // Compared exactly, without a tolerance: the threshold has to arrive as the very double that
    // the literal gives.
    EXPECT_EQ(aa.Threshold(), c.Threshold);
    EXPECT_EQ(job->Settings().MotionBlur, c.Amount);
  }
}

TEST_F(RenderJobCreation, FrameRangesOfAnimationsAndStills) {
  FValues.ShowAnimation = true;
  FValues.BeginFrame = 5;
  FValues.EndFrame = 9;
  FValues.OpenFinished = true;
  FValues.ForceLinear = true;
  const struct {
    TFrameRangeChoice Range;
    bool Single, Entire;
  } ranges[] = {{TFrameRangeChoice::frSingleFrame, true, false},
                {TFrameRangeChoice::frEntireAnimation, false, true},
                {TFrameRangeChoice::frCustom, false, false}};
  // The choice of range is told by the options alone. The requested frames stay 5 and 9 in all
  // three cases, even for a single frame; frCustom is the case with neither option.
  for (const auto& r : ranges) {
    FValues.FrameRange = r.Range;
    const auto job = CreateRenderJob(FValues, System());
    const TRenderJobHeader& h = job->Settings();
    EXPECT_EQ(h.RequestedBeginFrame, 5);
    EXPECT_EQ(h.RequestedEndFrame, 9);
    EXPECT_EQ(h.Options.Contains(TRenderOption::roSingleFrame), r.Single);
    EXPECT_EQ(h.Options.Contains(TRenderOption::roEntireAnimation), r.Entire);
    // The test sets no motion blur, so this is the default choice's amount, the same 0.5 that
    // mcNormal gives.
    EXPECT_EQ(h.MotionBlur, 0.5);
    // The first two options were switched on above; the log and the original aspect ratio are left
    // alone and come from the dialog's defaults.
    for (TRenderOption option : {TRenderOption::roOpenFinished, TRenderOption::roForceLinear,
                                 TRenderOption::roGenerateLog, TRenderOption::roOriginalAspectRatio})
      EXPECT_TRUE(h.Options.Contains(option)) << static_cast<int>(option);
  }
  // A still: frame 1, no motion blur, whatever the stored range.
  FValues.ShowAnimation = false;
  // FrameRange is still frCustom from the loop's last turn and the frames are still 5 to 9, so the
  // results below show that a still overrides all of them.
  const auto still = CreateRenderJob(FValues, System());
  const TRenderJobHeader& h = still->Settings();
  EXPECT_EQ(h.RequestedBeginFrame, 1);
  EXPECT_EQ(h.RequestedEndFrame, 1);
  EXPECT_EQ(h.MotionBlur, 0);
  EXPECT_TRUE(h.Options.Contains(TRenderOption::roSingleFrame));
  EXPECT_FALSE(h.Options.Contains(TRenderOption::roEntireAnimation));
}

TEST_F(RenderJobCreation, AParameterFileJobCarriesItsCheckedSetsThenItsEmbeddedEntries) {
  // Name and title are the same text, so the titles checked in the dialog can be compared with the
  // identifiers of the entries.
  auto set = [](const std::string& name) {
    return name + " {\r\nfractal:\r\n  title=\"" + name + "\" width=64 height=48\r\n}\r\n";
  };
  // The order is mixed on purpose: Zeta comes before Alpha, Middle stays unchecked, and the
  // formula entries stand between and after the sets, with b before a.
  const std::string file =
      FFolder.Write("Sets.zpr", set("Zeta") + "b.zfm:Second {\r\n  z = z * z\r\n}\r\n" + set("Alpha") +
                                    set("Middle") + "a.zfm:First {\r\n  z = 0\r\n}\r\n");
  FValues.Mode = TRenderMode::rmParameterFile;
  FValues.ParameterFile = file;
  FValues.DestinationFolder = FFolder.Path("out");
  FValues.CheckedTitles = {"Alpha", "Zeta"};
  FValues.FractalType = TFractalTypeChoice::ftOnlyAnimations;
  FValues.OpenFinished = true;
  const auto job = CreateRenderJob(FValues, System());
  const TRenderJobHeader& h = job->Settings();
  EXPECT_EQ(h.Mode, TRenderMode::rmParameterFile);
  EXPECT_EQ(h.Destination, FFolder.Path("out"));
  EXPECT_EQ(h.Source, file);
  EXPECT_EQ(h.Caption, "Sets.zpr");
  EXPECT_TRUE(h.Options.Contains(TRenderOption::roOnlyAnimations));
  EXPECT_FALSE(h.Options.Contains(TRenderOption::roOnlyStills));
  // Only one fractal opens the result.
  EXPECT_FALSE(h.Options.Contains(TRenderOption::roOpenFinished));
  auto entries = TEntryReader::CreateFromString(h.Parameters, elLoadContents);
  std::vector<std::string> identifiers;
  for (std::int32_t i = 0; i < entries->Count(); ++i) identifiers.push_back(entries->GetEntryData(i).Identifier());
  // Alpha now comes before Zeta, unlike in the file, while the embedded entries follow in the
  // file's own order. Middle is left out.
  EXPECT_EQ(identifiers, (std::vector<std::string>{"Alpha", "Zeta", "b.zfm:Second", "a.zfm:First"}));
  // Only the sets count as parameters, though the text holds four entries.
  EXPECT_EQ(job->ParameterCount(), 2);
}

TEST_F(RenderJobCreation, AddingToTheQueueQueuesEveryTile) {
  FValues.TilesEnabled = true;
  FValues.HorTiles = 2;
  FValues.VerTiles = 1;
  ConfigManager()->Render().SetCount(0);
  // Declared outside the inner scope, so that the guard has released the queue before the queue is
  // destroyed.
  TRenderManager queue(System());
  {
    // Held, so that no job can finish and leave before it is counted.
    TLockGuard guard(queue);
    AddToRenderQueue(FValues, queue);
    ASSERT_EQ(queue.Count(), 2);
    EXPECT_EQ(queue.Job(0)->Settings().Caption, "Spiral A1");
    EXPECT_EQ(queue.Job(1)->Settings().Caption, "Spiral B1");
  }
}

}  // namespace
}  // namespace zt
