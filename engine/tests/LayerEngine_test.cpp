// The layer engine: how edits become one update and one restart, the precision it calculates in, when it mirrors,
// stopping and resuming, and its resume state. The suites that start layers end in "Threads": they run under
// ThreadSanitizer too.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "engine/calculation/CalculateManager.h"
#include "engine/calculation/ResumeState.h"
#include "engine/tests/LayerTestLayer.h"
#include "foundation/settings/ConfigManager.h"
#include "foundation/settings/Configuration.h"
#include "formula/tests/support/TestCorpus.h"
#include "foundation/tests/TestEnvironment.h"

namespace zt {
namespace {

// Drives whole layers through edits, stops, saves and loads, and compares their start, stop and
// resume counters, recorded updates, status and pixels with what each step should cause.
// Calculation runs on other threads, so a test either calls WaitIdle before it reads results or
// stops the layer in the middle of a run. High iteration limits keep a layer busy long enough to
// be interrupted. Image comparisons use a second layer with the same settings that ran without the
// interruption, the late edit or the mirroring.
constexpr std::int32_t kNoRecalculation = 1 << static_cast<int>(TLayerHistoryFlag::lhAddAlways);
// The enumerators are bit positions, hence the shifts. An edit that restarts the layer carries
// both bits.
constexpr std::int32_t kRecalculation =
    kNoRecalculation | 1 << static_cast<int>(TLayerHistoryFlag::lhRecalculating);

// Builds the text form in which the test layer records an update: the flags as a decimal number, a
// space, then the description.
std::string Update(std::int32_t flags, const std::string& description) {
  return std::to_string(flags) + " " + description;
}

class LayerEngineThreads : public test::TLayerTestBase {};

TEST_F(LayerEngineThreads, EachEditGivesOneUndoableUpdateAndOneRestartACaptionChangeRestartsNothing) {
  auto layer = NewLayer();
  // The new layer calculated its empty image once.
  EXPECT_EQ(layer->Starts, 1);
  // The size, view and iteration limit set here cost one start together, so the count goes from 1
  // to 2.
  SetView(**layer, 64, 48, 100);
  ASSERT_TRUE(layer->WaitIdle());
  EXPECT_EQ(layer->Starts, 2);
  EXPECT_EQ(layer->Stops, 2);
  // Empties the record, so that each later call returns just the updates of the edit before it.
  layer->TakeUpdates();

  struct TEdit {
    const char* Description;
    std::function<void(TLayer&)> Edit;
  } edits[] = {
      {"Drawing Method", [](TLayer& l) { l.Method().SetValue(fmLinear); }},
      {"Precision", [](TLayer& l) { l.ExtraDecimals().SetValue(1); }},
      {"Resize", [](TLayer& l) { l.Resize(48, 64); }},
      {"Maximum Iterations", [](TLayer& l) { l.Formula().MaxIter().SetValue(150); }},
  };
  int starts = 2;
  for (const TEdit& edit : edits) {
    SCOPED_TRACE(edit.Description);
    edit.Edit(**layer);
    // The stop counter catches up with the start counter only when the run has ended; waiting also
    // means that the next edit meets an idle layer.
    ASSERT_TRUE(layer->WaitIdle());
    ++starts;
    EXPECT_EQ(layer->Starts, starts);
    EXPECT_EQ(layer->Stops, starts);
    // Comparing the whole list catches a second update as well as a wrong description or missing
    // flag.
    EXPECT_EQ(layer->TakeUpdates(), std::vector<std::string>{Update(kRecalculation, edit.Description)});
  }
  (*layer)->SetCaption("Background");
  // Read without waiting, because a caption change must not start anything.
  EXPECT_EQ(layer->Starts, starts);
  const std::vector<std::string> updates = layer->TakeUpdates();
  ASSERT_EQ(updates.size(), 1u);
  // Flags of zero: the update is reported, but it neither recalculates nor asks to be added
  // always.
  EXPECT_EQ(updates[0].substr(0, 2), "0 ");
  EXPECT_EQ((*layer)->Status(), TLayerStatus::lsIdle);
}

TEST_F(LayerEngineThreads, StartOnAComputingLayerAndResumeOnAnIdleOneDoNothing) {
  auto layer = NewLayer();
  // At 20000 iterations the layer is still computing when Start is called on it, which is the case
  // under test.
  SetView(**layer, 256, 192, 20000);
  const int starts = layer->Starts;
  (*layer)->Start();
  (*layer)->Stop();
  EXPECT_EQ(layer->Starts, starts);
  EXPECT_EQ((*layer)->Status(), TLayerStatus::lsResumable);
  (*layer)->Resume();
  EXPECT_EQ(layer->Resumes, 1);
  ASSERT_TRUE(layer->WaitIdle());
  EXPECT_EQ((*layer)->Status(), TLayerStatus::lsIdle);
  (*layer)->Resume();
  // One more than before: the first Resume counts as a start as well as a resume, and the second
  // one, on an idle layer, adds nothing.
  EXPECT_EQ(layer->Starts, starts + 1);
}

TEST_F(LayerEngineThreads, StoppingALayerWhoseStripsAreDoneWaitsForFinishedAndEndsIdle) {
  auto layer = NewLayer();
  // Atomic because the handler sets them on the thread that finishes the run while the test's
  // thread reads them.
  std::atomic<bool> entered{false}, left{false};
  (*layer)->OnStop = [&](TObject*) {
    entered = true;
    // Holds the layer between its last strip and its idle state long enough for Stop to arrive in
    // that gap.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    left = true;
  };
  SetView(**layer, 32, 32, 50);
  while (!entered) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  (*layer)->Stop();
  // True as soon as Stop returns, so Stop waited for the handler to end. No work was left, which
  // is why the layer is idle and not resumable.
  EXPECT_TRUE(left);
  EXPECT_FALSE((*layer)->IsCalculating());
  EXPECT_EQ((*layer)->Status(), TLayerStatus::lsIdle);
}

TEST_F(LayerEngineThreads, AnOnStopHandlerOnTheFinishingThreadMayStopTheLayer) {
  auto layer = NewLayer();
  std::atomic<int> stops{0};
  TLayer* raw = layer->Layer.get();
  (*layer)->OnStop = [&](TObject*) {
    // Called on the very thread that is finishing the run. If Stop waited here for that run to
    // end, the thread would wait for itself and WaitIdle would fail.
    raw->Stop();
    ++stops;
  };
  SetView(**layer, 32, 32, 50);
  ASSERT_TRUE(layer->WaitIdle());
  // The Stop inside the handler must not raise the event again.
  EXPECT_EQ(stops, 1);
}

// The compiled formula's parameters are constants of its code: an edit relinks, which stops the strips first.
TEST_F(LayerEngineThreads, AParameterEditedWhileStripsRunRelinksAfterTheyStoppedAndRestarts) {
  // NewLayer(false) leaves the update bracket open, so formula, periodicity checking and method
  // are all set before EndUpdate lets the layer act on them.
  auto compiled = [&] {
    auto layer = NewLayer(false);
    (*layer)->Formula().AssignFormula(nullptr, testing::CorpusFolder() + "/Fractals.zfm", "Mandelbrot", nullptr,
                                      TFormulaAssignContext::facFormulaParameters);
    (*layer)->Formula().PerCheck().SetValue(pcNone);
    // Guessing fills a block by its corners, and where a strip was split decides which corners it has: only the
    // linear method gives every pixel as the reference has it, however the threads split the strips.
    (*layer)->Method().SetValue(fmLinear);
    (*layer)->EndUpdate();
    return layer;
  };
  auto layer = compiled();
  SetView(**layer, 256, 192, 5000);
  ASSERT_EQ((*layer)->Status(), TLayerStatus::lsComputing);
  // Taken while the strips run; the assertion before it makes sure the edit below really
  // interrupts a calculation.
  const int starts = layer->Starts, stops = layer->Stops;
  auto& bailout = static_cast<TFloatParam&>(*(*layer)->Formula().GetParamFromId("bailout"));
  bailout.Value().SetValue("16");
  // Checked directly after the edit, without waiting: the strips are stopped and the layer
  // restarted before SetValue returns.
  EXPECT_EQ(layer->Stops, stops + 1);
  EXPECT_EQ(layer->Starts, starts + 1);
  ASSERT_TRUE(layer->WaitIdle());

  auto reference = compiled();
  // Here the value is set before the view, so no pixel of the reference's view was ever calculated
  // with the old bailout.
  static_cast<TFloatParam&>(*(*reference)->Formula().GetParamFromId("bailout")).Value().SetValue("16");
  SetView(**reference, 256, 192, 5000);
  ASSERT_TRUE(reference->WaitIdle());
  EXPECT_EQ(Pixels(**layer), Pixels(**reference));
}

TEST_F(LayerEngineThreads, SymmetryOnlyForAnUnrotatedUnskewedWholeImageWithoutTransformationsOrZColorings) {
  struct TCase {
    const char* Name;
    std::function<void(TLayer&)> Change;
    TSymmetry Expected;
  } cases[] = {
      {"plain", [](TLayer&) {}, syXAxis},
      {"rotated", [](TLayer& l) { l.Mapping().Angle().SetValue("0.01"); }, syNone},
      {"rotated a little", [](TLayer& l) { l.Mapping().Angle().SetValue("0.0005"); }, syXAxis},
      {"stretched", [](TLayer& l) { l.Mapping().Stretch().SetValue("1.5"); }, syXAxis},
      {"skewed", [](TLayer& l) { l.Mapping().Skew().SetValue("3"); }, syNone},
      {"stretched and skewed",
       [](TLayer& l) {
         // Stretch alone keeps the mirroring, as the case above shows, so it is the skew that
         // turns it off here.
         l.Mapping().Stretch().SetValue("1.5");
         l.Mapping().Skew().SetValue("3");
       },
       syNone},
      {"transformed",
       [](TLayer& l) { l.Mapping().AddTransform(testing::CorpusFolder() + "/Transforms.zxf", "Shift"); }, syNone},
      {"part of an image", [](TLayer& l) { l.Mapping().SetVirtualWidth(128); }, syNone},
      {"z coloring",
       [](TLayer& l) { l.Outside().AssignFormula(nullptr, testing::CorpusFolder() + "/Colorings.zcl", "Loop_Sum",
                                                 nullptr, TFormulaAssignContext::facFormulaParameters); },
       syNone},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A fresh layer for every case, since transformations, formulas and angles would otherwise
    // carry over to the next one.
    auto layer = NewLayer(true, "Native_Mandelbrot");
    SetView(**layer, 64, 48, 50);
    ASSERT_TRUE(layer->WaitIdle());
    (*layer)->BeginUpdate();
    // Made inside a bracket, so a case with two changes is taken as one edit. The explicit Start
    // afterwards gives every case a run with its final settings, including the plain one, which
    // changes nothing.
    c.Change(**layer);
    (*layer)->EndUpdate();
    ASSERT_TRUE(layer->WaitIdle());
    (*layer)->Start();
    ASSERT_TRUE(layer->WaitIdle());
    EXPECT_EQ((*layer)->Symmetry().Symmetry(), c.Expected);
  }
}

// A stretched view mirrors about rows (the stretch leaves them alone) and about columns (it widens them) and gives
// the pixels of the same view calculated whole: the 16:9 view of the whole set, and a Julia set mirrored about the
// origin stretched both ways (stretches whose reciprocals are exact, so mirrored columns meet the same points).
TEST_F(LayerEngineThreads, AStretchedViewMirrorsAndGivesThePixelsOfTheWholeCalculation) {
  test::TScratchFolder folder;
  // Two pairs of formulas with the same built-in type, where only the symmetry named in
  // parentheses differs. A difference between the images of a pair can therefore come only from
  // the mirroring.
  const std::string file = folder.Write("stretched.zfm",
                                        "Mirrored_M(XAXIS_NOPARM) {\nbuiltin:\n  type = 1\n}\n"
                                        "Whole_M {\nbuiltin:\n  type = 1\n}\n"
                                        "Mirrored_J(ORIGIN) {\nbuiltin:\n  type = 2\n}\n"
                                        "Whole_J {\nbuiltin:\n  type = 2\n}\n");
  struct TCase {
    const char* Name;
    bool Julia;
    const char* Center;
    const char* Stretch;
    std::int32_t Width, Height;
    TSymmetry Expected;
  } cases[] = {
      {"whole set, 16:9", false, "-0.75", "0.7875", 192, 108, syXAxis},
      {"Julia set, twice as wide", true, "0", "2", 160, 120, syOrigin},
      {"Julia set, half as wide", true, "0", "0.5", 161, 121, syOrigin},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Calculates one image from scratch; the prefix chooses the mirrored or the whole entry, and
    // the case adds M or J to it.
    const auto calculate = [&](const char* prefix) {
      auto layer = NewLayer(false);
      TLayer& l = **layer;
      l.Formula().AssignFormula(nullptr, file, std::string(prefix) + (c.Julia ? "J" : "M"), nullptr,
                                TFormulaAssignContext::facFormulaParameters);
      // The seed is looked up for the Julia entries alone and set before EndUpdate, so the first
      // run already uses it.
      if (c.Julia) static_cast<TComplexParam*>(l.Formula().GetParamFromId("seed"))->Value().SetValue("-0.8", "0.156");
      l.Formula().PerCheck().SetValue(pcNone);
      l.Method().SetValue(fmLinear);
      l.Mapping().Center().SetValue(c.Center, "0");
      l.Mapping().Magnification().SetValue("1.2");
      l.Mapping().Stretch().SetValue(c.Stretch);
      l.Formula().MaxIter().SetValue(200);
      l.Resize(c.Width, c.Height);
      l.EndUpdate();
      EXPECT_TRUE(layer->WaitIdle());
      // The layer ends with the lambda, so the symmetry and the pixels are handed out as values.
      return std::pair(l.Symmetry().Symmetry(), Pixels(l));
    };
    const auto [mirroredSymmetry, mirrored] = calculate("Mirrored_");
    const auto [wholeSymmetry, whole] = calculate("Whole_");
    EXPECT_EQ(mirroredSymmetry, c.Expected);
    // Makes sure the reference was not mirrored too; otherwise equal pixels would prove nothing.
    EXPECT_EQ(wholeSymmetry, syNone);
    EXPECT_TRUE(mirrored == whole);
  }
}

// ---- options of a start ----

TEST_F(LayerEngineThreads, AFormulaThatMayNotRenderCalculatesOnOneThreadImageParametersOnLocalThreads) {
  auto layer = NewLayer();
  EXPECT_EQ((*layer)->CalculateOptions(), 0);
  (*layer)->Inside().AssignFormula(nullptr, testing::CorpusFolder() + "/Colorings.zcl", "Scaled_Count", nullptr,
                                   TFormulaAssignContext::facFormulaParameters);
  // Confirms the property that the option depends on, so that a changed test formula fails here
  // and not in the next line with a misleading result.
  ASSERT_FALSE((*layer)->Inside().RenderAllowed());
  EXPECT_EQ((*layer)->CalculateOptions(), static_cast<TCalculateOptions>(TCalculateOption::coForceSingleThreaded));
  (*layer)->Inside().LoadDefault();
  (*layer)->Outside().AssignFormula(nullptr, ZT_TEST_DATA "/Layer.zcl", "Picture_Index", nullptr,
                                    TFormulaAssignContext::facFormulaParameters);
  ASSERT_FALSE((*layer)->Outside().ContainsErrors());
  ASSERT_TRUE((*layer)->Outside().HasImageParams());
  // Compared for equality and not as a bit: the single-threaded option must be gone after the
  // inside formula went back to its default.
  EXPECT_EQ((*layer)->CalculateOptions(), static_cast<TCalculateOptions>(TCalculateOption::coForceLocalThreads));
}

// ---- precision ----

class LayerEngine : public test::TLayerTestBase {};

TEST_F(LayerEngine, ThePrecisionFollowsTheDecimalsNeededAndTheArbitraryPrecisionSetting) {
  // The bracket is never closed, so the edits below start no calculation and UpdatePrecision is
  // called by hand.
  auto layer = NewLayer(false);
  TFractalConfiguration& settings = ConfigManager()->Fractal();
  // The setting belongs to the global configuration and is put back at the end, because later
  // tests in the same process read it.
  const TArbitraryPrecision saved = settings.ArbitraryPrecision();
  // The decimals the mapping asks for by itself. Each case adds the difference to its wanted
  // number through the layer's extra decimals, so with a base of b a case of 17 sets 17 - b, which
  // may be negative.
  const std::int32_t base = (*layer)->Mapping().DefaultDecimals() + (*layer)->Mapping().ExtraDecimals();
  // Both sides of each limit: 16 still fits a double, 17 and 20 need extended and 21 goes to huge.
  // With apUseNever even 400 decimals stay extended, and with apUseAlways 5 are enough for huge.
  struct {
    std::int32_t Decimals;
    TArbitraryPrecision Setting;
    TFloatPrecision Expected;
  } cases[] = {
      {16, TArbitraryPrecision::apUseWhenNecessary, fpDouble},
      {17, TArbitraryPrecision::apUseWhenNecessary, fpExtended},
      {20, TArbitraryPrecision::apUseWhenNecessary, fpExtended},
      {21, TArbitraryPrecision::apUseWhenNecessary, fpHuge},
      {21, TArbitraryPrecision::apUseNever, fpExtended},
      {400, TArbitraryPrecision::apUseNever, fpExtended},
      {5, TArbitraryPrecision::apUseAlways, fpHuge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Decimals);
    settings.SetArbitraryPrecision(c.Setting);
    (*layer)->ExtraDecimals().SetValue(c.Decimals - base);
    (*layer)->UpdatePrecision();
    EXPECT_EQ((*layer)->FloatConfig().Precision(), c.Expected);
  }
  settings.SetArbitraryPrecision(saved);
}

TEST_F(LayerEngineThreads, AFormulaThatDoesNotLinkInTheChosenPrecisionReportsItsErrorAndRunsEmpty) {
  test::TScratchFolder folder;
  // The default fits a double (as an infinity) but no extended float.
  const std::string file = folder.Write("wide.zfm",
                                        "Wide {\ninit:\n  z = @c\nloop:\n  z = sqr(z) + #pixel\nbailout:\n"
                                        "  |z| <= 4\ndefault:\n  complex param c\n    default = (-6.1e5745, 0.113)\n"
                                        "  endparam\n}\n");
  auto layer = NewLayer(false);
  (*layer)->Formula().AssignFormula(nullptr, file, "Wide", nullptr, TFormulaAssignContext::facFormulaParameters);
  ASSERT_FALSE((*layer)->Formula().ContainsErrors());
  (*layer)->EndUpdate();
  SetView(**layer, 32, 24, 50);
  ASSERT_TRUE(layer->WaitIdle());
  // The formula has to link and run once in double, or the error checked below could not be put
  // down to the change of precision.
  ASSERT_EQ((*layer)->FloatConfig().Precision(), fpDouble);
  const std::int32_t base = (*layer)->Mapping().DefaultDecimals() + (*layer)->Mapping().ExtraDecimals();
  // Brings the sum to 18 decimals, inside the range from 17 to 20 that selects extended. The link
  // error must end up in the formula and not leave the setter as an exception.
  EXPECT_NO_THROW((*layer)->ExtraDecimals().SetValue(18 - base));
  ASSERT_TRUE(layer->WaitIdle());
  EXPECT_EQ((*layer)->FloatConfig().Precision(), fpExtended);
  EXPECT_TRUE((*layer)->Formula().ContainsErrors());
  // No loop code is left from the double version, so the run that follows has nothing stale to
  // execute and still ends idle.
  EXPECT_EQ((*layer)->Formula().BackEnd().GetCompiledSection("LOOP"), nullptr);
  EXPECT_EQ((*layer)->Status(), TLayerStatus::lsIdle);
}

// ---- resume states ----

std::vector<std::uint8_t> LegacyState(std::uint32_t word) {
  // The first four bytes are the word under test; the block after them is filler, since an older
  // state's contents are skipped and not interpreted.
  std::vector<std::uint8_t> bytes(4 + TLayerEngine::kLegacyStateSize, 0xAB);
  std::memcpy(bytes.data(), &word, 4);
  return bytes;
}

TEST_F(LayerEngineThreads, AnOlderStateSkipsItsBlockAndRecalculatesOnlyWhenItSaysSoANewerOneIsRefused) {
  auto layer = NewLayer();
  SetView(**layer, 32, 24, 50);
  ASSERT_TRUE(layer->WaitIdle());
  // Of these three only 2 asks for a new calculation. They all lie below 256, the version the
  // layer itself writes, and 257 below is the first one too new.
  for (std::uint32_t word : {2u, 1u, 255u}) {
    SCOPED_TRACE(word);
    const int starts = layer->Starts;
    std::vector<std::uint8_t> bytes = LegacyState(word);
    // One byte beyond the block: a reader that takes too much moves past the position expected
    // below, where the data of whatever follows in a stream would begin.
    bytes.push_back(0x5A);
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    stream.Seek(0, TSeekOrigin::soBeginning);
    (*layer)->LoadResumeState(stream);
    EXPECT_EQ(stream.Position(), 4 + TLayerEngine::kLegacyStateSize);
    ASSERT_TRUE(layer->WaitIdle());
    // An older state can cause a start but never a resume, as it holds no strips to continue.
    EXPECT_EQ(layer->Starts, starts + (word == 2 ? 1 : 0));
    EXPECT_EQ(layer->Resumes, 0);
  }
  try {
    Load(LegacyState(257), [&](TStream& s) { (*layer)->LoadResumeState(s); });
    ADD_FAILURE() << "257 was read";
  } catch (const ELayerError& e) {
    EXPECT_STREQ(e.what(), "Unsupported resume state");
  }
  // The bracket was closed: the next edit restarts the layer at once.
  const int starts = layer->Starts;
  (*layer)->Method().SetValue(fmLinear);
  EXPECT_EQ(layer->Starts, starts + 1);
  ASSERT_TRUE(layer->WaitIdle());
}

// The layer's record as the Python struct module reads it.
TEST_F(LayerEngineThreads, TheResumeStateOfAStoppedLayerReadsWithPythonStruct) {
  auto layer = NewLayer();
  // 200 x 120 gives the total of 24000 that the script's output is compared with.
  SetView(**layer, 200, 120, 20000);
  (*layer)->Stop();
  ASSERT_EQ((*layer)->Status(), TLayerStatus::lsResumable);
  const std::vector<std::uint8_t> state = Bytes([&](TStream& s) { (*layer)->SaveResumeState(s); });
  // The process id keeps test processes that run at the same time from writing to the same file.
  const auto file = std::filesystem::temp_directory_path() / ("zt_layer_state_" + std::to_string(::getpid()));
  // The stream is a temporary that is destroyed at the end of this statement, so the file is
  // flushed and closed before the script opens it.
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(state.data()),
                                              static_cast<std::streamsize>(state.size()));
  const std::string command = "/usr/bin/python3 '" ZT_TEST_DATA "/layer_resume_state.py' '" + file.string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[512] = {};
  std::string output;
  while (std::fgets(line, sizeof line, pipe)) output += line;
  // Waits for the script and returns its exit status. What it printed is added to the failure
  // message.
  EXPECT_EQ(::pclose(pipe), 0) << output;
  std::filesystem::remove(file);
  // Read from the stopped engine, so the counts expected from the script are those that were
  // saved.
  const auto strips = dynamic_cast<TCalculateEngine&>((*layer)->Engine()).Strips();
  EXPECT_EQ(output, "version 256 status 2 total 24000 processed " +
                        std::to_string((*layer)->Statistics().Processed()) + " strips " +
                        std::to_string(strips.size()) + " unfinished " +
                        std::to_string(std::count_if(strips.begin(), strips.end(), [](const auto& s) {
                          return s.Status != TComputeStatus::csFinished;
                        })) +
                        " rest 0\n");
}

TEST_F(LayerEngineThreads, ALayerStoppedSavedAndLoadedIntoAnotherEndsWithTheUninterruptedImage) {
  // Linear strips without periodicity checking: every pixel's value is its own.
  for (TMethod method : {fmLinear}) {
    auto layer = NewLayer(false);
    (*layer)->Method().SetValue(method);
    (*layer)->EndUpdate();
    SetView(**layer, 200, 120, 20000);
    // Gives the strips time to do part of the image, so that the saved state mixes calculated and
    // pending pixels.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    (*layer)->Stop();
    ASSERT_EQ((*layer)->Status(), TLayerStatus::lsResumable);
    const std::vector<std::uint8_t> data = Bytes([&](TStream& s) { (*layer)->SaveDataToStream(s); });
    // Saving only reads the layer: it can still be resumed afterwards.
    EXPECT_EQ((*layer)->Status(), TLayerStatus::lsResumable);

    auto copy = NewLayer(false);
    (*copy)->Method().SetValue(method);
    (*copy)->EndUpdate();
    SetView(**copy, 200, 120, 20000);
    (*copy)->Stop();
    // Taken after the copy's own run was stopped, so the counts below belong to the load alone.
    const int starts = copy->Starts;
    Load(data, [&](TStream& s) { (*copy)->LoadDataFromStream(s); });
    // Loading continues the calculation without a call to Resume, and that single run is counted
    // both as a start and as a resume.
    EXPECT_EQ(copy->Starts, starts + 1);
    EXPECT_EQ(copy->Resumes, 1);
    ASSERT_TRUE(copy->WaitIdle());

    auto reference = NewLayer(false);
    (*reference)->Method().SetValue(method);
    (*reference)->EndUpdate();
    SetView(**reference, 200, 120, 20000);
    ASSERT_TRUE(reference->WaitIdle());
    EXPECT_EQ(Pixels(**copy), Pixels(**reference));
    // Pixels counted before the save are restored and not counted again, so both sums end at the
    // same number.
    EXPECT_EQ((*copy)->Statistics().Processed(), (*reference)->Statistics().Processed());
  }
}

// A crafted state must not let strips write outside the layer's image.
TEST_F(LayerEngineThreads, AStateWhoseCountsOrStripsDoNotFitTheCalculateRectangleIsRefusedAndNothingResumes) {
  auto layer = NewLayer();
  SetView(**layer, 64, 48, 20000);
  (*layer)->Stop();
  ASSERT_EQ((*layer)->Status(), TLayerStatus::lsResumable);
  const std::vector<std::uint8_t> state = Bytes([&](TStream& s) { (*layer)->SaveResumeState(s); });
  // The number of records is needed to find where they begin, counted back from the end of the
  // state.
  const std::size_t strips = dynamic_cast<TCalculateEngine&>((*layer)->Engine()).Strips().size();
  ASSERT_GT(strips, 0u);
  // After the 9 bytes of the layer's header: the statistics' version and total.
  std::vector<std::uint8_t> total = state;
  // 3073 where the image has 3072 pixels, the smallest total that is too large. It goes to offset
  // 13: 9 bytes of header and 4 of the statistics' version.
  const std::int32_t tooMany = 64 * 48 + 1;
  std::memcpy(total.data() + 13, &tooMany, 4);
  // The strip records close the state, 33 bytes each: version, left, top, right, bottom, ...
  std::vector<std::uint8_t> outside = state;
  const std::size_t first = state.size() - 33 * strips;
  // Sixteen columns that begin just past the right edge of an image 64 wide. Within a record left
  // is at offset 4 and right at 12; top and bottom keep their valid values.
  const std::int32_t left = 64, right = 80;
  std::memcpy(outside.data() + first + 4, &left, 4);
  std::memcpy(outside.data() + first + 12, &right, 4);
  for (const auto* bytes : {&total, &outside}) {
    const int starts = layer->Starts;
    try {
      Load(*bytes, [&](TStream& s) { (*layer)->LoadResumeState(s); });
      ADD_FAILURE() << "the state was taken";
    } catch (const EResumeStateError& e) {
      EXPECT_STREQ(e.what(), "Invalid resume state");
    }
    // The layer could be resumed before the load. A refused state takes that away, so the Resume
    // that follows cannot continue with strips that were only partly replaced.
    EXPECT_EQ((*layer)->Status(), TLayerStatus::lsIdle);
    (*layer)->Resume();
    EXPECT_EQ(layer->Starts, starts);
  }
  // A state that claims work left although every strip is finished ends its run at once instead of waiting for
  // a strip no thread would take.
  std::vector<std::uint8_t> finished = state;
  // Offset 20 holds a strip's status, after its 4-byte version and four 4-byte coordinates.
  for (std::size_t i = 0; i < strips; ++i) finished[first + 33 * i + 20] = static_cast<std::uint8_t>(TComputeStatus::csFinished);
  Load(finished, [&](TStream& s) { (*layer)->LoadResumeState(s); });
  ASSERT_TRUE(layer->WaitIdle());
  EXPECT_EQ((*layer)->Status(), TLayerStatus::lsIdle);
  (*layer)->Stop();
  // The state as it was resumes, also when it says the layer was computing (no run holds it once loaded).
  std::vector<std::uint8_t> computing = state;
  // The layer's status follows the 4-byte version at the start of the state.
  computing[4] = static_cast<std::uint8_t>(TLayerStatus::lsComputing);
  const int resumes = layer->Resumes;
  Load(computing, [&](TStream& s) { (*layer)->LoadResumeState(s); });
  // The loaded status counts as resumable although it says computing, so loading continues the run
  // by itself.
  EXPECT_EQ(layer->Resumes, resumes + 1);
  ASSERT_TRUE(layer->WaitIdle());
  EXPECT_EQ((*layer)->Status(), TLayerStatus::lsIdle);
}

TEST_F(LayerEngineThreads, CopyDataFromContinuesAnInterruptedCalculationAndIgnoresAnotherSize) {
  auto source = NewLayer();
  SetView(**source, 160, 100, 20000);
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  (*source)->Stop();
  // Same size as the source, and stopped, so the only resume counted below is the one the copying
  // causes.
  auto copy = NewLayer();
  SetView(**copy, 160, 100, 20000);
  (*copy)->Stop();
  auto other = NewLayer();
  SetView(**other, 100, 100, 20000);
  (*other)->Stop();
  // The other layer is 100 columns wide and the source 160. Strips laid out for one do not fit the
  // other, so copying must change nothing and start nothing.
  const int otherStarts = other->Starts;
  (*other)->CopyDataFrom(**source);
  EXPECT_EQ(other->Starts, otherStarts);
  EXPECT_EQ((*source)->Status(), TLayerStatus::lsResumable);

  (*copy)->CopyDataFrom(**source);
  EXPECT_EQ(copy->Resumes, 1);
  ASSERT_TRUE(copy->WaitIdle());
  (*source)->Resume();
  // The source goes on from the same point independently: copying took nothing away from it, and
  // both reach the same image.
  ASSERT_TRUE(source->WaitIdle());
  EXPECT_EQ(Pixels(**copy), Pixels(**source));
}

// With one thread for the document, a layer that waits for it has no strip laid out yet; stopping it must not
// wait for a thread it will never get.
TEST_F(LayerEngineThreads, ALayerStoppedBeforeAnyThreadTookItsStripsStopsAndResumesLater) {
  // Leaves a single thread for all layers of the document; the busy layer, with the higher
  // priority, holds it.
  FPolicy->SetConcurrency(TCalculateConcurrency::ccSingleThreaded);
  auto busy = NewLayer();
  (*busy)->SetPriority(1000);
  SetView(**busy, 256, 192, 20000);
  auto waiting = NewLayer();
  (*waiting)->SetPriority(0);
  SetView(**waiting, 64, 48, 20000);
  const auto start = std::chrono::steady_clock::now();
  (*waiting)->Stop();
  // The limit is wide so that a slow machine still passes; a Stop that waited for the busy layer
  // to give up its thread would take far longer.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ((*waiting)->Status(), TLayerStatus::lsResumable);
  (*busy)->Stop();
  (*waiting)->Resume();
  ASSERT_TRUE(waiting->WaitIdle());
  EXPECT_EQ((*waiting)->Status(), TLayerStatus::lsIdle);
  // All 3072 pixels are counted, so stopping before any strip was laid out lost no part of the
  // image.
  EXPECT_EQ((*waiting)->Statistics().Processed(), 64 * 48);
}

// The statistics count every pixel of a run once, however often the strips are laid out again while it runs: the
// document shares its threads out anew after every edit (here every millisecond), and a share-out just after the
// start lays the strips out afresh. The checks hold for any timing; how often the layout changes depends on it.
class TLayerStatisticsTest : public test::TLayerTestBase {
 protected:
  // Twenty runs of Method with one thread, then with eight.
  void ExpectStatisticsOfTheImage(TMethod method) {
    // Atomic because the manager's callback reads it, possibly on another thread than the one that
    // stores it here.
    std::atomic<std::int32_t> threads{1};
    auto manager = MakeInterfaced<TCalculateManager>(*FPolicy, [&threads] {
      // Loaded once, so that both limits are the same number even if the value changes between two
      // calls.
      const std::int32_t n = threads.load();
      return TThreadLimits{n, n};
    });
    FPolicy->SetPolicyManager(TInterfacePtr<ICalculatePolicyManager>(manager));
    for (const std::int32_t count : {1, 8}) {
      // Stored before the layer is made, so that its first run already gets this number of
      // threads.
      threads.store(count);
      auto layer = NewLayer();
      (*layer)->Method().SetValue(method);
      SetView(**layer, 160, 120, 300);
      ASSERT_TRUE(layer->WaitIdle());
      for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE(std::to_string(count) + " threads, run " + std::to_string(run));
        RunAndCheck(**layer, *manager);
      }
    }
  }

 private:
  static void RunAndCheck(TLayer& layer, TCalculateManager& manager) {
    auto& engine = dynamic_cast<TCalculateEngine&>(layer.Engine());
    TLayerStatistics& statistics = layer.Statistics();
    layer.Recalculate();
    while (layer.IsCalculating()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      // Has the threads shared out again while strips are running, which is what could lose pixels
      // or count them twice.
      manager.PolicyChanged();
      // Both numbers are read under the lock so that they belong to the same moment. It is
      // released before the strips are looked at.
      statistics.Lock();
      const bool complete = statistics.Processed() >= statistics.Total();
      statistics.Unlock();
      if (!complete) continue;
      // Every pixel counted: no strip may still wait for its pixels (or for some of them).
      for (const auto& strip : engine.Strips()) {
        // Computing is accepted besides finished, because a strip may have counted its last pixel
        // without having marked itself as done yet.
        ASSERT_TRUE(strip.Status == TComputeStatus::csComputing || strip.Status == TComputeStatus::csFinished)
            << "Processed reached Total before the end";
      }
    }
    ASSERT_EQ(layer.Status(), TLayerStatus::lsIdle);
    const TLayerImage& image = layer.Image();
    // Counted from the image itself, as a figure that does not depend on the statistics being
    // checked.
    std::int32_t inside = 0;
    for (std::int32_t y = 0; y < image.Height(); ++y)
      for (std::int32_t x = 0; x < image.Width(); ++x) inside += image.GetIndex(x, y) == kInsideSolidIndex;
    std::int64_t histogram = 0;
    for (std::int32_t i = 0; i < statistics.HistogramCount(); ++i) histogram += statistics.Histogram(i);
    EXPECT_EQ(statistics.Processed(), statistics.Total());
    // Every evaluated pixel falls either inside or into one histogram entry, so the two must add
    // up to Calculated whatever the method.
    EXPECT_EQ(statistics.Inside() + histogram, statistics.Calculated());
    if (layer.Method().Value() == fmGuessing) {
      // Guessed pixels are processed, not iterated: the calculated ones are some of the image's.
      EXPECT_LE(statistics.Inside(), inside);
      // Strictly fewer: at least one pixel has to be guessed, or the run would not have tested
      // guessing at all.
      EXPECT_LT(statistics.Calculated(), statistics.Total());
    } else {
      // Linear and multi-pass evaluate every pixel, so the inside count must match the image
      // exactly; a pixel done twice would show up here or in Calculated.
      EXPECT_EQ(statistics.Inside(), inside);
      EXPECT_EQ(statistics.Calculated(), statistics.Total());
    }
  }
};

// Adds nothing but a suite name that ends in Threads, which places these tests in the
// ThreadSanitizer run.
class LayerStatisticsThreads : public TLayerStatisticsTest {};

TEST_F(LayerStatisticsThreads, CountEveryPixelOnceWithOneAndEightThreadsLinearAndMultiPass) {
  ExpectStatisticsOfTheImage(fmLinear);
  ExpectStatisticsOfTheImage(fmMultiPass);
}

// Guessing reads the pixels beside a block, also across the edge of a strip that another thread writes: it stays
// out of the ThreadSanitizer run.
class LayerStatisticsGuessing : public TLayerStatisticsTest {};

TEST_F(LayerStatisticsGuessing, CountEveryPixelOnceWithOneAndEightThreads) { ExpectStatisticsOfTheImage(fmGuessing); }

}  // namespace
}  // namespace zt
