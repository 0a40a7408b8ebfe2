// The browser's preview threads: parameter sets and formula entries calculated in small documents on threads of
// their own, found again in the preview cache, a newer request replacing the one in progress, update notices
// coalesced, errors shown, and the threads ended with the preview manager. Every suite here starts threads.

#include "document/PreviewThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "document/PreviewCache.h"
#include "document/tests/DocumentTestFixture.h"
#include "foundation/settings/ConfigManager.h"
#include "foundation/InitializationManager.h"

namespace zt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// "Plain" and "Cubic" compile, while the loop of "Broken" ends in an operator without its right
// side. The file is written in binary mode, so the line ends stay as given here.
const std::string kFormulas =
    "Plain {\r\ninit:\r\n  z = 0\r\n  complex c = #pixel\r\nloop:\r\n  z = sqr(z) + c\r\nbailout:\r\n  |z| <= 4\r\n"
    "default:\r\n  title = \"Plain\"\r\n}\r\n\r\n"
    "Cubic {\r\ninit:\r\n  z = 0\r\n  complex c = #pixel\r\nloop:\r\n  z = z * z * z + c\r\nbailout:\r\n"
    "  |z| <= 4\r\ndefault:\r\n  title = \"Cubic\"\r\n}\r\n\r\n"
    "Broken {\r\nloop:\r\n  z = sqr(z) +\r\n}\r\n";

// A parameter set of Width x Height with one layer on the formula Entry.
std::string ParameterSet(const std::string& name, int width, int height, const std::string& entry = "Plain") {
  // The size matters only through its aspect ratio, because a preview is fitted into the box from
  // the browser settings. Few iterations keep the calculation short.
  return name + " {\r\nfractal:\r\n  width=" + std::to_string(width) + " height=" + std::to_string(height) +
         " layers=1\r\nlayer:\r\n  caption=\"Only\" method=linear\r\nmapping:\r\n  center=-0.5/0 magn=1\r\n"
         "formula:\r\n  maxiter=40 percheck=off filename=\"Preview.zfm\" entry=\"" + entry + "\"\r\n}\r\n";
}

const TFileType* Kind(TFileTypeId id) { return &FileTypeList().FileTypes(id); }

// Sets up a formula file, two base parameter sets and caches in a folder of the test. Threads get
// these caches through NewThread, and tests learn about results by polling what the thread shows.
class PreviewThreads : public test::TDocumentTest {
 protected:
  PreviewThreads() {
    const std::string formulas = FFolder.Path("formulas");
    std::ofstream(formulas + "/Preview.zfm", std::ios::binary) << kFormulas;
    // The two bases have the ratios 2 : 1 and 1 : 2, so the size of a formula's preview tells
    // which of them it was calculated in.
    std::ofstream(FBases, std::ios::binary) << ParameterSet("Wide", 80, 40) << "\r\n" << ParameterSet("Tall", 40, 80);
    TBrowserConfiguration& browser = ConfigManager()->Browser();
    // Saved before the test values are set, in the order in which the destructor puts them back.
    FSaved = {browser.PreviewWidth(), browser.PreviewHeight(), browser.PreviewCacheSize()};
    FSavedUsage = browser.PreviewCacheUsage();
    // Previews are fitted into 40 x 30. A set of 80 x 40 becomes 40 x 20, and one of 40 x 80
    // becomes 15 x 30.
    browser.SetPreviewWidth(40);
    browser.SetPreviewHeight(30);
    browser.SetPreviewCacheSize(16);
    browser.SetPreviewCacheUsage(TPreviewCacheUsage::pcFractalsAndFormulas);
    UseBase("Wide");
    // The folder has to exist before the caches are initialized, as they create their files in it.
    fs::create_directories(FFolder.Path("system"));
    FPreviews = std::make_unique<TMultiPreviewManager>(FFolder.Path("system") + "/", nullptr);
    // Without a start-up manager no job opens the caches, so each density is initialized here.
    for (const int density : TMultiPreviewManager::kDensities) FPreviews->Manager(density).Initialize();
  }
  ~PreviewThreads() override {
    // Comes first, because ending the caches also ends the threads that use them, and those should
    // not see the settings change.
    FPreviews.reset();
    TBrowserConfiguration& browser = ConfigManager()->Browser();
    browser.SetPreviewWidth(FSaved[0]);
    browser.SetPreviewHeight(FSaved[1]);
    browser.SetPreviewCacheSize(FSaved[2]);
    browser.SetPreviewCacheUsage(FSavedUsage);
  }

  // Sets the base for formulas only. A thread that has already built its base goes on using it
  // until the configuration is notified.
  void UseBase(const std::string& entry) {
    TBrowserConfiguration& browser = ConfigManager()->Browser();
    browser.SetPreviewFileNames(*Kind(TFileTypeId::fiFormula), FBases);
    browser.SetPreviewEntries(*Kind(TFileTypeId::fiFormula), entry);
  }

  // Without a context the thread previews in the base set, as the browser does. With one it
  // previews in the layer of a panel.
  TThreadPtr<TPreviewThread> NewThread(std::shared_ptr<const IPreviewContext> context = nullptr) {
    return CreateThread<TPreviewThread>(std::move(context), FPreviews.get());
  }

  struct TShown {
    std::int32_t Width = 0, Height = 0;
    std::string Caption, Hint;
    TPreviewState State = TPreviewState::psInvalid;
  };
  // Takes all values in one call, so size, texts and state belong together.
  static TShown Shown(TPreviewThread& thread) {
    TShown shown;
    thread.GetDisplaySettings(shown.Width, shown.Height, shown.Caption, shown.Hint, shown.State);
    return shown;
  }
  // Waits until the thread shows a final state (finished or an error) and returns what it shows.
  static TShown WaitForResult(TPreviewThread& thread, std::chrono::milliseconds limit = 60s) {
    // If the time runs out, the last state seen is returned. The caller's check of the state then
    // fails and the test does not hang.
    const auto end = std::chrono::steady_clock::now() + limit;
    TShown shown = Shown(thread);
    while ((shown.State != TPreviewState::psFinished && shown.State != TPreviewState::psError) &&
           std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(10ms);
      shown = Shown(thread);
    }
    return shown;
  }
  // Whether the thread shows a bitmap (a calculated fractal's or one from the cache) rather than an empty box.
  static bool ShowsBitmap(TPreviewThread& thread) {
    // Stays false when the callback gets no bitmap.
    bool bitmap = false;
    thread.Draw([&](const TDirectBitmap* b, std::int32_t, std::int32_t) { bitmap = b != nullptr; });
    return bitmap;
  }
  // Counts the cache for density 96 only, which is where the previews of these tests are stored.
  std::int32_t Cached() { return FPreviews->Manager(96).Count(); }

  // Initialized before the constructor body runs, which writes the file under this name.
  const std::string FBases = FFolder.Path("Bases.zpr");
  std::array<int, 3> FSaved{};
  TPreviewCacheUsage FSavedUsage{};
  std::unique_ptr<TMultiPreviewManager> FPreviews;
};

TEST_F(PreviewThreads, AFinishedParameterSetIsFoundInTheCacheByAnotherThread) {
  auto first = NewThread();
  // 80 x 60 has the ratio of the preview box and fills it completely.
  first->AssignText(ParameterSet("Set", 80, 60), Kind(TFileTypeId::fiParameters));
  const TShown shown = WaitForResult(*first);
  EXPECT_EQ(shown.State, TPreviewState::psFinished);
  EXPECT_EQ((std::pair{shown.Width, shown.Height}), (std::pair{40, 30}));
  EXPECT_EQ(Cached(), 1);
  // Another browser window at the same density: straight from the cache, without a document.
  auto second = NewThread();
  second->AssignText(ParameterSet("Set", 80, 60), Kind(TFileTypeId::fiParameters));
  // The short limit is enough because nothing has to be calculated.
  const TShown cached = WaitForResult(*second, 5s);
  EXPECT_EQ(cached.State, TPreviewState::psFinished);
  EXPECT_EQ((std::pair{cached.Width, cached.Height}), (std::pair{40, 30}));
  EXPECT_TRUE(ShowsBitmap(*second));
  // Still one entry: showing the cached picture does not store it again.
  EXPECT_EQ(Cached(), 1);
}

TEST_F(PreviewThreads, ANewRequestReplacesTheOneInProgress) {
  auto thread = NewThread();
  thread->AssignText(ParameterSet("Old", 80, 60, "Cubic"), Kind(TFileTypeId::fiParameters));
  // Follows without waiting, so the first request is still pending or being calculated.
  thread->AssignText(ParameterSet("New", 40, 80), Kind(TFileTypeId::fiParameters));
  const TShown shown = WaitForResult(*thread);
  EXPECT_EQ(shown.State, TPreviewState::psFinished);
  // The new set's aspect ratio, not the old one's.
  EXPECT_EQ((std::pair{shown.Width, shown.Height}), (std::pair{15, 30}));
  // Only the new set went into the cache.
  EXPECT_EQ(Cached(), 1);
}

TEST_F(PreviewThreads, NoticesAreCoalescedUntilThePreviewIsRead) {
  auto thread = NewThread();
  // The callback may run on another thread, hence the atomic counter.
  std::atomic<int> notices{0};
  thread->SetOnUpdate([&](TPreviewThread*) { ++notices; });
  // The first call sends a notice and marks it as pending. The other nine find it pending and send
  // nothing.
  for (int i = 0; i < 10; ++i) thread->NotifyUpdate();
  EXPECT_EQ(notices.load(), 1);
  // Drawing counts as reading the preview and lets the next notice through.
  thread->Draw([](const TDirectBitmap*, std::int32_t, std::int32_t) {});
  thread->NotifyUpdate();
  thread->NotifyUpdate();
  EXPECT_EQ(notices.load(), 2);
  // The callback refers to the local counter, which is destroyed before the thread, so it must be
  // removed while the counter still exists.
  thread->SetOnUpdate(nullptr);
}

TEST_F(PreviewThreads, FormulasArePreviewedInTheBaseSetAndCachedAsTheSettingsAllow) {
  const std::string formulas = FFolder.Path("formulas") + "/Preview.zfm";
  auto thread = NewThread();
  thread->Assign(formulas, "Cubic", Kind(TFileTypeId::fiFormula));
  TShown shown = WaitForResult(*thread);
  EXPECT_EQ(shown.State, TPreviewState::psFinished);
  // The formula has no size of its own and takes the 80 x 40 of the base set, fitted to 40 x 20.
  EXPECT_EQ((std::pair{shown.Width, shown.Height}), (std::pair{40, 20}));  // the "Wide" base
  EXPECT_EQ(Cached(), 1);
  auto other = NewThread();
  other->Assign(formulas, "Cubic", Kind(TFileTypeId::fiFormula));
  // The second thread finds the formula under the same key, and the number of entries stays at
  // one.
  EXPECT_EQ(WaitForResult(*other, 5s).State, TPreviewState::psFinished);
  EXPECT_EQ(Cached(), 1);
  // One thread from here on: compilers of one entry on two threads race in the shared front-end list.
  other.reset();

  // Fractals only: formulas are calculated every time and never cached.
  ConfigManager()->Browser().SetPreviewCacheUsage(TPreviewCacheUsage::pcFractalsOnly);
  // "Plain" has not been previewed before, so storing it would raise the count to two.
  thread->Assign(formulas, "Plain", Kind(TFileTypeId::fiFormula));
  EXPECT_EQ(WaitForResult(*thread).State, TPreviewState::psFinished);
  EXPECT_EQ(Cached(), 1);

  // Changed settings: the next preview is built on a new base.
  UseBase("Tall");
  // The notice makes the thread give up the base built from "Wide". Without it the next preview
  // would still be 40 x 20.
  ConfigManager()->Notify();
  thread->Assign(formulas, "Cubic", Kind(TFileTypeId::fiFormula));
  shown = WaitForResult(*thread);
  EXPECT_EQ(shown.State, TPreviewState::psFinished);
  EXPECT_EQ((std::pair{shown.Width, shown.Height}), (std::pair{15, 30}));
}

TEST_F(PreviewThreads, ColoringsTransformationsAndPalettesArePreviewed) {
  for (const char* name : {"Colorings.zcl", "Transforms.zxf"})
    fs::copy_file(std::string(ZT_CORPUS_DIR) + "/" + name, FFolder.Path("formulas") + "/" + name);
  TBrowserConfiguration& browser = ConfigManager()->Browser();
  // Transformations and inside colorings are previewed in a parameter set as formulas are, and
  // each kind has its own setting for it.
  for (const TFileTypeId kind : {TFileTypeId::fiTransform, TFileTypeId::fiInside}) {
    browser.SetPreviewFileNames(*Kind(kind), FBases);
    browser.SetPreviewEntries(*Kind(kind), "Wide");
  }
  std::ofstream palette(FFolder.Path("Warm.map"));
  // The colours run from blue in the first line, 0 0 255, to red in the last, 255 0 0.
  for (int i = 0; i < 256; ++i) palette << i << " 0 " << 255 - i << "\n";
  // Closing writes out the buffered lines, so the preview thread reads a complete file.
  palette.close();
  const std::string formulas = FFolder.Path("formulas") + "/";
  struct TCase {
    std::string FileName, Entry;
    TFileTypeId Kind;
  };
  // One thread takes all cases in turn, which also shows that it can change from one kind of file
  // to another.
  auto thread = NewThread();
  for (const TCase& c : {TCase{formulas + "Transforms.zxf", "Shift", TFileTypeId::fiTransform},
                         TCase{formulas + "Colorings.zcl", "Scaled_Count", TFileTypeId::fiInside},
                         TCase{formulas + "Colorings.zcl", "Direct_Red", TFileTypeId::fiOutside},
                         TCase{FFolder.Path("Warm.map"), "", TFileTypeId::fiGradient}}) {
    SCOPED_TRACE(c.Entry + " " + Kind(c.Kind)->Caption());
    // The wait that follows relies on Assign leaving the finished state before it returns.
    // Otherwise the result of the previous case would be taken for this one.
    thread->Assign(c.FileName, c.Entry, Kind(c.Kind));
    const TShown shown = WaitForResult(*thread);
    EXPECT_EQ(shown.State, TPreviewState::psFinished) << shown.Hint;
    EXPECT_TRUE(ShowsBitmap(*thread));
  }
}

TEST_F(PreviewThreads, AFormulaThatDoesNotCompileShowsItsErrors) {
  auto thread = NewThread();
  thread->Assign(FFolder.Path("formulas") + "/Preview.zfm", "Broken", Kind(TFileTypeId::fiFormula));
  const TShown shown = WaitForResult(*thread);
  EXPECT_EQ(shown.State, TPreviewState::psError);
  EXPECT_EQ(shown.Caption, "Contains errors.");
  // For a formula that fails to compile only the caption reports the error. The unreadable
  // parameter set below also fills the hint.
  EXPECT_EQ(shown.Hint, "");
  EXPECT_FALSE(ShowsBitmap(*thread));
  // A parameter set that cannot be read says why.
  thread->AssignText("Bad {\r\nfractal:\r\n  layers=0\r\n}\r\n", Kind(TFileTypeId::fiParameters));
  const TShown bad = WaitForResult(*thread);
  EXPECT_EQ(bad.State, TPreviewState::psError);
  EXPECT_EQ(bad.Caption, "Contains errors.");
  EXPECT_FALSE(bad.Hint.empty());
  EXPECT_EQ(bad.Hint.back(), '.');
}

TEST_F(PreviewThreads, PreviewsInAPanelsLayerAreNeverCached) {
  auto fractal = NewFractal(60, 30);
  Load(*fractal, ParameterSet("Panel", 60, 30));
  // The context takes the place of the base set: the entry is shown in this layer, whose fractal
  // is 60 x 30.
  auto context = std::make_shared<TPreviewContext>(*fractal->All().GetLayer(0), Kind(TFileTypeId::fiFormula));
  auto thread = NewThread(context);
  thread->Assign(FFolder.Path("formulas") + "/Preview.zfm", "Cubic", Kind(TFileTypeId::fiFormula));
  const TShown shown = WaitForResult(*thread);
  EXPECT_EQ(shown.State, TPreviewState::psFinished);
  EXPECT_EQ((std::pair{shown.Width, shown.Height}), (std::pair{40, 20}));  // the panel layer's 2 : 1
  // The settings allow formulas to be cached, so it is the context that keeps this preview out.
  // Its picture depends on the panel's layer and would be wrong for another request.
  EXPECT_EQ(Cached(), 0);
}

TEST_F(PreviewThreads, AClassEntryWithoutAPanelShowsNothing) {
  auto thread = NewThread();
  thread->Assign(FFolder.Path("formulas") + "/Shapes.zlb", "Dot", Kind(TFileTypeId::fiClass));
  // No final state is expected, so WaitForResult would run to its limit of a minute. A fixed pause
  // gives the thread time to do something wrong.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(Shown(*thread).State, TPreviewState::psAssigned);
  EXPECT_FALSE(ShowsBitmap(*thread));
}

TEST_F(PreviewThreads, AClassEntryIsShownInThePanelsPlugInParameter) {
  for (const char* name : {"Fractals.zfm", "Shapes.zlb"})
    fs::copy_file(std::string(ZT_CORPUS_DIR) + "/" + name, FFolder.Path("formulas") + "/" + name);
  auto fractal = NewFractal(40, 40);
  // The formula has a plug-in parameter named shape, into which the classes of the library are
  // put.
  Load(*fractal, "Trap {\r\nfractal:\r\n  width=40 height=40 layers=1\r\nlayer:\r\n  method=linear\r\n"
                 "formula:\r\n  maxiter=30 filename=\"Fractals.zfm\" entry=\"Shape_Trap\"\r\n}\r\n");
  // The context is built in two steps: first for the formula of the layer, then from that one for
  // its parameter.
  const TPreviewContext panel(*fractal->All().GetLayer(0), Kind(TFileTypeId::fiFormula));
  auto thread = NewThread(std::make_shared<TPreviewContext>(panel, "shape"));
  const std::string library = FFolder.Path("formulas") + "/Shapes.zlb";
  thread->Assign(library, "Disc", Kind(TFileTypeId::fiClass));
  const TShown shown = WaitForResult(*thread);
  EXPECT_EQ(shown.State, TPreviewState::psFinished);
  // The square fractal is limited by the box height of 30.
  EXPECT_EQ((std::pair{shown.Width, shown.Height}), (std::pair{30, 30}));
  // An entry missing from the library ends in the error state and not in a preview left over from
  // "Disc".
  thread->Assign(library, "Nowhere", Kind(TFileTypeId::fiClass));
  EXPECT_EQ(WaitForResult(*thread).State, TPreviewState::psError);
  EXPECT_EQ(Cached(), 0);
}

TEST_F(PreviewThreads, ThreadsEndWithThePreviewManager) {
  auto thread = NewThread();
  thread->AssignText(ParameterSet("Set", 80, 60, "Cubic"), Kind(TFileTypeId::fiParameters));
  // The smart pointer gives up the thread first, so it is not released a second time at the end of
  // the scope. After this line the pointer must not be used.
  thread.release()->Release();  // the thread frees itself
  auto busy = NewThread();
  busy->AssignText(ParameterSet("Other", 60, 80, "Cubic"), Kind(TFileTypeId::fiParameters));
  busy.release()->Release();
  const auto start = std::chrono::steady_clock::now();
  // Destroying the manager ends both threads, although they may still be calculating.
  FPreviews.reset();
  // The product is the longest time the manager waits for its threads. Staying below it shows that
  // they ended by themselves and the wait did not run out.
  EXPECT_LT(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(TMultiPreviewManager::kTerminateWaits * TMultiPreviewManager::kTerminateWaitMs));
}

// The program's own caches: released threads that are still calculating free themselves while the caches go, when
// the program no longer hands them out.
TEST_F(PreviewThreads, ReleasedThreadsEndWithTheProgramsCaches) {
  InitializePreviewManager();
  for (const char* name : {"One", "Two"}) {
    // Without arguments the thread uses the program's own caches and not those of the fixture.
    auto thread = CreateThread<TPreviewThread>();
    thread->AssignText(ParameterSet(name, 80, 60, "Cubic"), Kind(TFileTypeId::fiParameters));
    thread.release()->Release();
  }
  // Runs while the released threads may still be busy, so they have to cope with caches that are
  // already on their way out.
  FreePreviewManager();
  InitializationManager().Clear();
}

}  // namespace
}  // namespace zt
