// The calculation server's engine: a strip calculated from a job text equals, byte for byte, the same strip
// calculated by the client, also on a layer that strips of the same text calculated before; the job's entries are
// its own; failures leave the engine usable.

#include "network/ServerCalculateEngine.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>
#include <vector>

#include "engine/calculation/LayerEvaluator.h"
#include "engine/tests/support/StripDriver.h"
#include "formula/language/ClassCache.h"
#include "formula/entries/EntryFiles.h"
#include "formula/entries/EntryWriter.h"
#include "formula/entries/FileManager.h"
#include "formula/parameters/ParReader.h"
#include "foundation/settings/ConfigManager.h"
#include "foundation/settings/ServerConfiguration.h"
#include "foundation/streams/Stream.h"
#include "network/tests/CompressedBytes.h"
#include "network/ServerLayerCache.h"
#include "network/tests/ServerFixture.h"

namespace zt {
namespace {

using test::SavedData;

class ServerEngineThreads : public test::TServerJobTest {
 protected:
  ServerEngineThreads() { FEngine = CreateServerEngine(FOwner); }

  void Load(const std::string& text, const TRect& area) { FEngine->LoadParameters(1, 0, 0, area, text); }
  // Runs the loaded strip to its end.
  void Run(IServerCalculateEngine& engine, test::TRecordingOwner& owner) {
    const int before = owner.Finished();
    engine.Calculate();
    ASSERT_TRUE(owner.WaitFinished(before + 1));
    engine.Stop();
  }
  void Run() { Run(*FEngine, FOwner); }
  // Strip's job text for an image of 1024 x 1280 colours (and so the virtual image): 5 MiB.
  std::string FiveMebibyteJob(TCompute& strip) {
    return test::ReplaceAll(test::ReplaceAll(test::ReplaceAll(JobText(strip), "width=" + std::to_string(kWidth),
                                                              "width=1024"),
                                             "height=" + std::to_string(kHeight), "height=1280"),
                            "format=index", "format=color");
  }

  test::TRecordingOwner FOwner;
  TInterfacePtr<IServerCalculateEngine> FEngine;
};

// The "Server" settings' memory budget is 8 MiB while this lives.
class TEightMebibyteBudget {
 public:
  TEightMebibyteBudget() : FSaved(ConfigManager()->Server().MemoryBudget()) {
    ConfigManager()->Server().SetMemoryBudget(8);
  }
  ~TEightMebibyteBudget() { ConfigManager()->Server().SetMemoryBudget(FSaved); }
  TEightMebibyteBudget(const TEightMebibyteBudget&) = delete;
  TEightMebibyteBudget& operator=(const TEightMebibyteBudget&) = delete;

 private:
  const std::int32_t FSaved;
};

// A job text without one of its entries.
std::string WithoutEntry(const std::string& text, const std::string& suffix) {
  TMemoryStream bytes;
  bytes.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
  bytes.SetPosition(0);
  TEntryReader entries(bytes, elLoadContents);
  TEntryWriter kept;
  for (int i = 0; i < entries.Count(); ++i) {
    TEntryData& entry = entries.GetEntryData(i);
    if (!entry.Identifier().ends_with(suffix))
      kept.SaveEntry(entry, entry.Identifier(), TEntryCopyCompression::ecKeepCompression);
  }
  return kept.GetAsText();
}

TEST_F(ServerEngineThreads, StripsEqualTheClientsBitForBit) {
  Prepare();
  const TRect area{16, 0, 40, kHeight};
  for (TMethod method : {fmLinear, fmMultiPass, fmGuessing}) {
    SCOPED_TRACE(static_cast<int>(method));
    FImage.Clear();
    const auto strip = LocalStrip(method, area);
    const std::string text = JobText(*strip);
    strip->Compute();
    strip->SetStatus(TComputeStatus::csFinished);

    Load(text, area);
    EXPECT_EQ(FEngine->GetStatus(), TServerEngineStatus::esReady);
    // Before the start: the empty state, and it does not start.
    const std::vector<std::uint8_t> before = SavedData(*FEngine);
    EXPECT_EQ(FEngine->GetStatus(), TServerEngineStatus::esReady);
    EXPECT_NE(before, StripData(*strip));
    Run();
    EXPECT_EQ(FEngine->GetStatus(), TServerEngineStatus::esFinished);
    EXPECT_EQ(SavedData(*FEngine), StripData(*strip));
    // Data of a finished strip leaves it finished.
    EXPECT_EQ(FEngine->GetStatus(), TServerEngineStatus::esFinished);
    EXPECT_GT(FEngine->GetPixelsPerSec(), 0);
  }
  EXPECT_TRUE(FOwner.LogLines().empty());
}

TEST_F(ServerEngineThreads, StripsOfOneJobTextCalculateOnTheLayersOfTheStripsBefore) {
  Prepare();
  // A layer in strips as a client sends them (the last one across others), each calculated here on an image
  // that holds nothing else.
  const TRect areas[] = {{0, 0, kWidth, 12}, {0, 12, kWidth, 24}, {0, 24, kWidth, 36}, {0, 36, kWidth, kHeight},
                         {8, 4, 40, 30}};
  std::string text;
  std::vector<std::vector<std::uint8_t>> expected;
  for (const TRect& area : areas) {
    FImage.Clear();
    const auto strip = LocalStrip(fmGuessing, area);
    if (text.empty()) text = JobText(*strip);
    ASSERT_EQ(JobText(*strip), text);
    strip->Compute();
    strip->SetStatus(TComputeStatus::csFinished);
    expected.push_back(StripData(*strip));
  }

  // Two strips on the server at once, one calculating and one loaded behind it: from the third strip on, each
  // takes the layer of the strip before the last.
  TServerLayerCache layers;
  TInterfacePtr<IServerCalculateEngine> before;
  for (std::size_t i = 0; i <= std::size(areas); ++i) {
    SCOPED_TRACE(i);
    TInterfacePtr<IServerCalculateEngine> engine;
    if (i < std::size(areas)) {
      engine = CreateServerEngine(FOwner, &layers);
      engine->LoadParameters(1, 0, 0, areas[i], text);
      EXPECT_EQ(layers.IdleCount(), 0u);
    }
    if (before) {
      Run(*before, FOwner);
      EXPECT_EQ(SavedData(*before), expected[i - 1]);
      before = nullptr;
      // After the last strip both layers wait.
      EXPECT_EQ(layers.IdleCount(), engine ? 1u : 2u);
    }
    before = engine;
  }
  // Another text releases the layers of this one.
  const TInterfacePtr<IServerCalculateEngine> other = CreateServerEngine(FOwner, &layers);
  other->LoadParameters(1, 0, 0, areas[0], test::ReplaceAll(text, "maxiter=150", "maxiter=151"));
  EXPECT_EQ(layers.IdleCount(), 0u);
  EXPECT_TRUE(FOwner.LogLines().empty());
}

// A job text without the settings given as they stand in it ("key=value").
std::string WithoutSettings(std::string text, const std::vector<std::string>& settings) {
  for (const std::string& setting : settings)
    text = std::regex_replace(text, std::regex("(^|\\s)" + setting + "(?=\\s|$)"), "$1");
  return text;
}

TEST_F(ServerEngineThreads, WhatAnotherTextLeavesOutStaysAsTheConnectionsLastJobSetIt) {
  Prepare();
  const TRect area{0, 0, kWidth, kHeight};
  const std::string first = JobText(*LocalStrip(fmLinear, area));
  // The second job differs in its iterations; an engine of its own, told everything, calculates this.
  const std::string second = test::ReplaceAll(first, "maxiter=150", "maxiter=151");
  ASSERT_NE(second, first);
  const auto alone = [&](const std::string& text) {
    test::TRecordingOwner owner;
    const TInterfacePtr<IServerCalculateEngine> engine = CreateServerEngine(owner);
    try {
      engine->LoadParameters(1, 0, 0, area, text);
    } catch (const EServerEngineError&) {
      return std::vector<std::uint8_t>();
    }
    Run(*engine, owner);
    return SavedData(*engine);
  };
  const std::vector<std::uint8_t> expected = alone(second);
  ASSERT_FALSE(expected.empty());

  const std::vector<std::string> omissions[] = {{"virtualwidth=64", "virtualheight=48"}, {"width=64", "height=48"}};
  for (const std::vector<std::string>& omitted : omissions) {
    SCOPED_TRACE(omitted.front());
    const std::string partial = WithoutSettings(second, omitted);
    ASSERT_NE(partial, second);
    // Left out, the setting takes the objects' default, which is not the first job's.
    ASSERT_NE(alone(partial), expected);

    // Where the second text is loaded: onto the engine's own layer (no cache), onto the layer the same engine
    // gives back to its connection, and by the connection's next engine.
    for (const int place : {0, 1, 2}) {
      SCOPED_TRACE(place);
      TServerLayerCache layers;
      TInterfacePtr<IServerCalculateEngine> engine = CreateServerEngine(FOwner, place == 0 ? nullptr : &layers);
      engine->LoadParameters(1, 0, 0, area, first);
      Run(*engine, FOwner);
      if (place == 2) engine = CreateServerEngine(FOwner, &layers);
      engine->LoadParameters(1, 0, 0, area, partial);
      Run(*engine, FOwner);
      EXPECT_EQ(SavedData(*engine), expected);
      EXPECT_EQ(layers.IdleCount(), 0u);
    }
  }
  EXPECT_TRUE(FOwner.LogLines().empty());
}

TEST_F(ServerEngineThreads, ALayerTakenAgainCalculatesAtTheNextStripsPlace) {
  Prepare();
  const TRect area{0, 0, kWidth, kHeight};
  const std::string doubles = JobText(*LocalStrip(fmLinear, area));
  // In arbitrary precision as well, whose floats the formula prepares for each calculation.
  for (const std::string& text :
       {doubles, test::ReplaceAll(test::ReplaceAll(doubles, "precision=double", "precision=arbitrary"), "decimals=0",
                                  "decimals=30")}) {
    SCOPED_TRACE(text.substr(text.find("precision="), 20));
    // Places in the virtual image; what an engine of their own calculates there.
    const TPoint places[] = {{0, 0}, {24, 16}, {0, 0}};
    std::vector<std::uint8_t> alone[std::size(places)];
    for (std::size_t i = 0; i < std::size(places); ++i) {
      test::TRecordingOwner owner;
      const TInterfacePtr<IServerCalculateEngine> engine = CreateServerEngine(owner);
      engine->LoadParameters(1, places[i].X, places[i].Y, area, text);
      Run(*engine, owner);
      alone[i] = SavedData(*engine);
    }
    ASSERT_NE(alone[0], alone[1]);

    TServerLayerCache layers;
    for (std::size_t i = 0; i < std::size(places); ++i) {
      SCOPED_TRACE(i);
      TInterfacePtr<IServerCalculateEngine> engine = CreateServerEngine(FOwner, &layers);
      engine->LoadParameters(1, places[i].X, places[i].Y, area, text);
      EXPECT_EQ(layers.IdleCount(), 0u);
      Run(*engine, FOwner);
      EXPECT_EQ(SavedData(*engine), alone[i]);
      engine = nullptr;
      EXPECT_EQ(layers.IdleCount(), 1u);
    }
  }
  EXPECT_TRUE(FOwner.LogLines().empty());
}

TEST_F(ServerEngineThreads, StripsTakeTheClientsCodeWhateverTheServersSettingSays) {
  TGeneralConfiguration& general = ConfigManager()->General();
  const bool saved = general.GenerateSSE2Code();
  // Close to the set's boundary, iterated far: rounding differences of the two codes grow into other counts.
  FFormula.MaxIter().SetValue(5000);
  FMapping.Center().SetValue("-1.7453", "0.1127");  // -0.7453 behind the transformation
  FMapping.Magnification().SetValue("300");
  const TRect area{0, 0, kWidth, kHeight};
  std::vector<std::uint8_t> pictures[2];
  for (const bool sse2 : {true, false}) {
    SCOPED_TRACE(sse2 ? "SSE2" : "x87");
    Prepare(TLayerImageFormat::lfIndex, sse2 ? fcSSE2 : fcX87);
    FImage.Clear();
    const auto strip = LocalStrip(fmLinear, area);
    const std::string text = JobText(*strip);
    EXPECT_NE(text.find(sse2 ? "sse2=yes" : "sse2=no"), std::string::npos);
    strip->Compute();
    strip->SetStatus(TComputeStatus::csFinished);
    pictures[sse2] = StripData(*strip);
    // The server's own setting says the other code.
    general.SetGenerateSSE2Code(!sse2);
    Load(text, area);
    Run();
    EXPECT_EQ(SavedData(*FEngine), pictures[sse2]);
  }
  general.SetGenerateSSE2Code(saved);
  EXPECT_NE(pictures[0], pictures[1]) << "the view does not tell the two codes apart";
}

TEST_F(ServerEngineThreads, AStripResumesFromItsStartDataAndCountsOn) {
  Prepare();
  const TRect area{8, 4, 56, 44};
  LocalStrip(fmGuessing, area);
  testing::TStripDriver driver;
  // The local strip through a driver that interrupts it, as a client's stopped strip.
  auto evaluator = std::make_unique<TLayerEvaluator>(FMapping, FFormula, FInside, FOutside);
  auto counted = CreateCompute(fmGuessing, driver.Wrap(std::move(evaluator)), FImage, FList, FStatistics);
  counted->SetArea(area);
  ASSERT_TRUE(driver.ComputeOnce(*counted, 200));
  const std::string text = JobText(*counted);
  EXPECT_NE(text.find("resumable=yes"), std::string::npos);
  const std::vector<std::uint8_t> start = StartData(*counted);
  const std::int32_t processed = counted->Statistics().Processed();

  Load(text, area);
  TMemoryStream data;
  data.WriteBuffer(start.data(), static_cast<std::int64_t>(start.size()));
  data.SetPosition(0);
  FEngine->LoadCalculateData(data);
  // Loaded, not started: the stored position and counts.
  std::vector<std::uint8_t> loaded = SavedData(*FEngine);
  EXPECT_EQ(loaded, StripData(*counted));

  driver.ComputeOnce(*counted, 0);
  ASSERT_EQ(counted->Status(), TComputeStatus::csFinished);
  Run();
  EXPECT_EQ(SavedData(*FEngine), StripData(*counted));
  EXPECT_GT(counted->Statistics().Processed(), processed);
}

TEST_F(ServerEngineThreads, AnAntiAliasingStripCalculatesFromTheImageAroundIt) {
  Prepare(TLayerImageFormat::lfFloatColor);
  // The whole image first, then anti-aliasing of a strip over it.
  LocalStrip(fmLinear, {0, 0, kWidth, kHeight})->Compute();
  FImage.CreatePostProcessingBuffer();
  const TRect area{20, 10, 44, 30};
  const auto strip = LocalStrip(fmLinear, area);
  strip->AntiAliasing().SetEnabled(true);
  strip->AntiAliasing().SetDepth(2);
  strip->AntiAliasing().SetThreshold(0.05);
  FStatistics.SetAntiAliasing(true);
  const std::string text = JobText(*strip);
  const std::vector<std::uint8_t> start = StartData(*strip);
  strip->Compute();
  strip->SetStatus(TComputeStatus::csFinished);

  Load(text, area);
  TMemoryStream data;
  data.WriteBuffer(start.data(), static_cast<std::int64_t>(start.size()));
  data.SetPosition(0);
  FEngine->LoadCalculateData(data);
  Run();
  const std::vector<std::uint8_t> expected = StripData(*strip), saved = SavedData(*FEngine);
  ASSERT_EQ(saved.size(), expected.size());
  for (std::size_t i = 0; i < saved.size(); ++i) ASSERT_EQ(saved[i], expected[i]) << i;
  EXPECT_GT(strip->Statistics().Processed(), 0);
}

TEST_F(ServerEngineThreads, DataRequestedWhileRunningIsPartialAndTheStripGoesOn) {
  FFormula.MaxIter().SetValue(20000);
  // Periodicity checking carries state from one pixel to the next, which a resumed strip starts afresh: without
  // it every pixel is the same however often the strip is interrupted.
  FFormula.PerCheck().SetValue(pcNone);
  Prepare();
  const TRect area{0, 0, kWidth, kHeight};
  const auto strip = LocalStrip(fmLinear, area);
  const std::string text = JobText(*strip);
  strip->Compute();
  strip->SetStatus(TComputeStatus::csFinished);

  Load(text, area);
  FEngine->Calculate();
  int requests = 0;
  while (FEngine->GetStatus() != TServerEngineStatus::esFinished) {
    const std::vector<std::uint8_t> partial = SavedData(*FEngine);
    ASSERT_EQ(partial.size(), StripData(*strip).size());
    ++requests;
  }
  ASSERT_TRUE(FOwner.WaitFinished(1));
  EXPECT_EQ(FOwner.Finished(), 1);
  FEngine->Stop();
  EXPECT_GE(requests, 1);
  // The rows are the client's. The statistics may count a pixel twice that was done just as the strip was
  // interrupted (the drawing passes calculate again the pixel they stopped at), and the record keeps the last
  // resume position, as any strip of the client's that was stopped and resumed.
  const std::vector<std::uint8_t> expected = StripData(*strip), saved = SavedData(*FEngine);
  const std::size_t rows = static_cast<std::size_t>(kWidth * kHeight * 2);
  ASSERT_EQ(saved.size(), expected.size());
  EXPECT_EQ(std::vector<std::uint8_t>(saved.end() - rows, saved.end()),
            std::vector<std::uint8_t>(expected.end() - rows, expected.end()));
}

TEST_F(ServerEngineThreads, TheEnginesOfAllConnectionsShareOneMemoryBudget) {
  const TEightMebibyteBudget budget;
  Prepare();
  const TRect area{0, 0, 16, 16};
  const auto strip = LocalStrip(fmLinear, area);
  // Two do not fit.
  const std::string text = FiveMebibyteJob(*strip);
  Load(text, area);
  test::TRecordingOwner otherOwner;
  auto other = CreateServerEngine(otherOwner);
  try {
    other->LoadParameters(1, 0, 0, area, text);
    ADD_FAILURE() << "the second image was taken";
  } catch (const EServerEngineError& e) {
    EXPECT_STREQ(e.what(), "The strip's image needs 5 MiB, more than the memory budget of 8 MiB leaves with 5 MiB in use");
  }
  // The first engine's next job is small: the second fits now.
  Load(JobText(*strip), area);
  other->LoadParameters(1, 0, 0, area, text);
  Run(*other, otherOwner);
  EXPECT_EQ(other->GetStatus(), TServerEngineStatus::esFinished);
  FEngine = nullptr;
  other = nullptr;
}

TEST_F(ServerEngineThreads, KeptLayersGiveWayToAStripTheBudgetWouldRefuse) {
  const TEightMebibyteBudget budget;
  Prepare();
  const TRect area{0, 0, 16, 16};
  // Two do not fit.
  const std::string text = FiveMebibyteJob(*LocalStrip(fmLinear, area));
  TServerLayerCache idle, busy;
  CreateServerEngine(FOwner, &idle)->LoadParameters(1, 0, 0, area, text);
  ASSERT_EQ(idle.IdleCount(), 1u);
  const TInterfacePtr<IServerCalculateEngine> engine = CreateServerEngine(FOwner, &busy);
  EXPECT_NO_THROW(engine->LoadParameters(1, 0, 0, area, text));
  EXPECT_EQ(idle.IdleCount(), 0u);
}

TEST_F(ServerEngineThreads, RefusesWhatItCannotDoAndStaysUsable) {
  Prepare();
  const TRect area{0, 0, 16, 16};
  const auto strip = LocalStrip(fmLinear, area);
  const std::string text = JobText(*strip);
  TMemoryStream empty;
  const auto message = [](auto&& action) {
    try {
      action();
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(message([&] { FEngine->Calculate(); }), "Cannot start calculation");
  EXPECT_EQ(message([&] { FEngine->LoadParameters(1, 1 << 30, 0, area, text); }),
            "The strip does not lie inside the virtual image");
  EXPECT_EQ(message([&] { FEngine->LoadParameters(1, 0, -(1 << 30), area, text); }),
            "The strip does not lie inside the virtual image");
  EXPECT_EQ(message([&] { FEngine->LoadCalculateData(empty); }), "Cannot load calculate data");
  TMemoryStream nothing;
  FEngine->SaveData(nothing);
  EXPECT_EQ(nothing.Size(), 0);

  Load(text, area);
  Run(*FEngine, FOwner);
  // Ended but not stopped: the thread object stays until Stop.
  Load(text, area);
  FEngine->Calculate();
  ASSERT_TRUE(FOwner.WaitFinished(2));
  EXPECT_EQ(message([&] { FEngine->Calculate(); }), "Calculation already started");
  EXPECT_EQ(message([&] { Load(text, area); }), "Cannot load parameters");
  FEngine->Stop();

  // Areas and settings the image cannot hold, and texts that are no job.
  const std::string imageSize = "width=" + std::to_string(kWidth);
  struct TCase {
    std::string Text;
    TRect Area;
    std::string Error;
  };
  const TCase cases[] = {
      {text, {0, 0, kWidth + 1, 16}, "The strip does not lie inside the image"},
      {text, {-1, 0, 16, 16}, "The strip does not lie inside the image"},
      {text, {16, 0, 8, 16}, "The strip does not lie inside the image"},
      {text, {0, 0, 16, INT32_MAX}, "The strip does not lie inside the image"},
      {test::ReplaceAll(text, imageSize, "width=65537"), area, "Invalid parameter set."},
      {test::ReplaceAll(test::ReplaceAll(text, imageSize, "width=65536"), "height=48", "height=65536"), area,
       "The image is too large"},
      {test::ReplaceAll(text, "decimals=0", "decimals=40000"), area, "Invalid parameter set."},
      {test::ReplaceAll(text, "virtualwidth=64", "virtualwidth=536870912"), area, "Invalid parameter set."},
      {test::ReplaceAll(text, "frames=100", "frames=2000000000"), area, "Invalid parameter set."},
      {test::ReplaceAll(text, "aa_enabled=no", "aa_enabled=maybe"), area, "Invalid parameter set."},
      {test::ReplaceAll(text, "network:", "mapping:"), area, "Invalid parameter set."},
      {"no entries here", area, "The job text holds no parameters."},
      {std::string(5000, '{'), area, "The job text holds too many entries."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Error);
    EXPECT_EQ(message([&] { Load(c.Text, c.Area); }).substr(0, c.Error.size()), c.Error);
    EXPECT_EQ(FEngine->GetStatus(), TServerEngineStatus::esNoStrip);
  }
  // Unknown identifiers choose the defaults; the engine still calculates.
  Load(test::ReplaceAll(test::ReplaceAll(text, "method=linear", "method=spiral"), "precision=double", "precision=odd"),
       area);
  Run(*FEngine, FOwner);
  EXPECT_EQ(FEngine->GetStatus(), TServerEngineStatus::esFinished);
  EXPECT_EQ(FileManager().VirtualAccountCount(), 0u);
}

TEST_F(ServerEngineThreads, NamesResolveOnlyWithinTheLentEntries) {
  Prepare();
  const TRect area{0, 0, 16, 16};
  const std::string text = JobText(*LocalStrip(fmLinear, area));
  // The library is in the search folders, but a job that does not lend it cannot use it.
  ASSERT_NE(text.find("lib.zlb::class::Base"), std::string::npos);
  try {
    Load(WithoutEntry(text, "lib.zlb::class::Base"), area);
    ADD_FAILURE() << "loaded";
  } catch (const ENetworkError& e) {
    EXPECT_EQ(std::string(e.what()), "The formula entry 'Mandel' does not compile");
  }
  EXPECT_THROW(Load(WithoutEntry(text, "::Mandel"), area), std::exception);
  EXPECT_EQ(FEngine->GetStatus(), TServerEngineStatus::esNoStrip);

  // A picture is a file of the client's.
  FFormula.AssignFormula(nullptr, "Server Formulas.zfm", "With_Picture", nullptr,
                         TFormulaAssignContext::facFormulaParameters);
  ASSERT_TRUE(FFormula.HasImageParams());
  Prepare();
  EXPECT_THROW(Load(JobText(*LocalStrip(fmLinear, area)), area), std::exception);
  EXPECT_EQ(FileManager().VirtualAccountCount(), 0u);
}

TEST_F(ServerEngineThreads, AnErrorInsideAStripIsLoggedOnceAndTheStripFinishes) {
  FFormula.AssignFormula(nullptr, "Server Formulas.zfm", "Recurse_Forever", nullptr,
                         TFormulaAssignContext::facFormulaParameters);
  Prepare();
  const TRect area{0, 0, 16, 16};
  Load(JobText(*LocalStrip(fmLinear, area)), area);
  Run();
  EXPECT_EQ(FEngine->GetStatus(), TServerEngineStatus::esFinished);
  EXPECT_EQ(FOwner.LogLines(), std::vector<std::string>{"Stack overflow"});
}

TEST_F(ServerEngineThreads, ALayerWhoseStripFailedIsNotKept) {
  const TRect area{0, 0, 16, 16};
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "failing" : "sound");
    if (fails)
      FFormula.AssignFormula(nullptr, "Server Formulas.zfm", "Recurse_Forever", nullptr,
                             TFormulaAssignContext::facFormulaParameters);
    Prepare();
    TServerLayerCache layers;
    TInterfacePtr<IServerCalculateEngine> engine = CreateServerEngine(FOwner, &layers);
    engine->LoadParameters(1, 0, 0, area, JobText(*LocalStrip(fmLinear, area)));
    Run(*engine, FOwner);
    engine = nullptr;
    EXPECT_EQ(layers.IdleCount(), fails ? 0u : 1u);
  }
}

// Two jobs lend entries of the same file and entry name with different texts (a square and a cubic Mandel).
class ServerJobEntriesThreads : public ServerEngineThreads {
 protected:
  ServerJobEntriesThreads() {
    Prepare();
    FSquare = JobText(*LocalStrip(fmLinear, kArea));
    FFormula.AssignFormula(nullptr, ZT_TEST_DATA "/other/My Job Formulas.zfm", "Mandel", nullptr,
                           TFormulaAssignContext::facFormulaParameters);
    Prepare();
    FCubic = test::ReplaceAll(JobText(*LocalStrip(fmLinear, kArea)), "/data/other/", "/data/");
    // The server looks nowhere else.
    ConfigManager()->Folder().SetSearchPaths("");
    FSquareData = Alone(FSquare);
    FCubicData = Alone(FCubic);
  }

  std::vector<std::uint8_t> Alone(const std::string& text) {
    test::TRecordingOwner owner;
    const TInterfacePtr<IServerCalculateEngine> engine = CreateServerEngine(owner);
    engine->LoadParameters(1, 0, 0, kArea, text);
    Run(*engine, owner);
    return SavedData(*engine);
  }

  static constexpr TRect kArea{0, 0, kWidth, kHeight};
  std::string FSquare, FCubic;
  std::vector<std::uint8_t> FSquareData, FCubicData;
};

TEST_F(ServerJobEntriesThreads, TwoJobsWithSameNamedEntriesEachSeeTheirOwn) {
  ASSERT_NE(FSquareData, FCubicData);
  for (int round = 0; round < 4; ++round) {
    std::vector<std::uint8_t> square, cubic;
    std::thread other([&] { cubic = Alone(FCubic); });
    square = Alone(FSquare);
    other.join();
    EXPECT_EQ(square, FSquareData);
    EXPECT_EQ(cubic, FCubicData);
  }
  // One engine, the next job under the same names: compiled anew.
  for (const std::string* text : {&FSquare, &FCubic, &FSquare}) {
    FEngine->LoadParameters(1, 0, 0, kArea, *text);
    Run();
    EXPECT_EQ(SavedData(*FEngine), text == &FSquare ? FSquareData : FCubicData);
  }
}

TEST_F(ServerJobEntriesThreads, AThousandJobsLeaveNoAccountsAndNoClasses) {
  const std::size_t accounts = FileManager().VirtualAccountCount();
  const int classes = ClassCompilerCache().Count();
  for (int i = 0; i < 1000; ++i) FEngine->LoadParameters(1, 0, 0, kArea, i % 2 == 0 ? FSquare : FCubic);
  FEngine = nullptr;
  EXPECT_EQ(FileManager().VirtualAccountCount(), accounts);
  EXPECT_EQ(ClassCompilerCache().Count(), classes);
}

}  // namespace
}  // namespace zt
