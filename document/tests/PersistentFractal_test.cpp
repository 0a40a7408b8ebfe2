// The persistent fractal: every edit one undo step whose layer data is kept, so that undo and redo restore images
// without calculating them; resets of the history; the formula entries a document embeds.

#include "document/PersistentFractal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <set>

#include "document/tests/FractalTestDocuments.h"
#include "engine/display/AnimatedCorners.h"
#include "formula/entries/EntryWriter.h"
#include "formula/parameters/ParWriter.h"
#include "foundation/settings/ConfigManager.h"
#include "foundation/tests/TestEnvironment.h"
#include "formula/tests/support/TestCorpus.h"
#include "layers/Transform.h"

namespace zt::persistent_fractal {
namespace {

using test::ImageBytes;
using test::LayerAt;
using test::MakeFractal;
using test::ShowView;
using test::WaitUntilFinished;

// The view that edits move a layer to. Its image has to differ from the one MakeFractal starts
// with, which the first test asserts before it relies on the difference.
constexpr test::TMandelbrotView kElsewhere{"-0.1", "0.8", "4", 150};

// Lists the captions from the first step to the last. Steps that were undone but can still be
// redone are included, because an undo moves the active step and leaves the count as it is.
std::vector<std::string> Captions(const THistoryList& history) {
  std::vector<std::string> captions;
  for (std::int32_t i = 0; i < history.Count(); ++i) captions.push_back(history.GetItem(i).Caption());
  return captions;
}

TEST(PersistentFractal, UndoAndRedoRestoreAnEditsImagesWithoutCalculating) {
  auto fractal = CreateFractal<TPersistentFractal>();
  // A new fractal already holds one step, so the counts in these tests are one more than the
  // number of edits.
  EXPECT_EQ(fractal->History().Count(), 1);

  fractal = MakeFractal(48, 32);
  TLayer& layer = LayerAt(*fractal, 0);
  const auto before = ImageBytes(layer);
  ShowView(*fractal, layer, kElsewhere, "Move");
  // The image may only be read once the calculation has ended; otherwise the bytes kept for
  // comparison could be those of a half-finished picture.
  WaitUntilFinished(*fractal);
  const auto after = ImageBytes(layer);
  // If both views gave the same bytes, the comparisons after undo and redo would pass with nothing
  // restored.
  ASSERT_NE(before, after);
  EXPECT_EQ(Captions(fractal->History()), (std::vector<std::string>{"Location", "Move"}));
  EXPECT_TRUE(fractal->Modified());

  // Created after both calculations have finished, so the starts it reports can only come from the
  // undo and redo steps below.
  test::TStartCounter counter(*fractal);
  fractal->History().Undo();
  // Checked without waiting: the kept data must be back in place when Undo returns, with no
  // calculation running.
  EXPECT_FALSE(fractal->Computing());
  EXPECT_EQ(ImageBytes(LayerAt(*fractal, 0)), before);
  // The parameters go back with the pixels: the centre's real part returns from -0.1 to -0.75.
  EXPECT_EQ(LayerAt(*fractal, 0).Mapping().Center().RealValue(), "-0.75");
  fractal->History().Redo();
  EXPECT_FALSE(fractal->Computing());
  EXPECT_EQ(ImageBytes(LayerAt(*fractal, 0)), after);
  fractal->History().Undo();
  EXPECT_EQ(ImageBytes(LayerAt(*fractal, 0)), before);
  EXPECT_EQ(counter.Starts(), 0);
  // Replaying adds no step.
  EXPECT_EQ(fractal->History().Count(), 2);
}

TEST(PersistentFractal, AStepWhoseDataWasDiscardedIsCalculatedAgain) {
  auto fractal = MakeFractal(40, 30);
  const auto before = ImageBytes(LayerAt(*fractal, 0));
  // No memory for steps other than the present one: their data goes as soon as they are left.
  THistoryDataManager& manager = HistoryDataManager();
  // The manager is shared, so its budget is remembered here and put back below; a budget left at
  // zero would make later tests lose the data of their steps.
  const std::int64_t budget = manager.MaxMemorySpace();
  manager.SetMaxMemorySpace(0);
  ShowView(*fractal, LayerAt(*fractal, 0), kElsewhere, "Move");
  WaitUntilFinished(*fractal);
  // A second edit gives the steps 0, 1 and 2, so that the jump back to 0 passes over a step in
  // between.
  ShowView(*fractal, LayerAt(*fractal, 0), {"0.3", "0"}, "Move Again");
  WaitUntilFinished(*fractal);
  test::TStartCounter counter(*fractal);
  // The layer data of step 0 is gone by now, so activating it restores the parameters and has to
  // calculate the image. That is why this test waits before comparing, unlike the undo tests.
  fractal->History().SetActiveIndex(0);
  manager.SetMaxMemorySpace(budget);
  WaitUntilFinished(*fractal);
  // Exactly one start: the step that was jumped over is not calculated on the way.
  EXPECT_EQ(counter.Starts(), 1);
  EXPECT_EQ(ImageBytes(LayerAt(*fractal, 0)), before);
}

TEST(PersistentFractal, UndoingAResizeRestoresTheFormerImage) {
  auto fractal = MakeFractal(40, 30);
  const auto before = ImageBytes(LayerAt(*fractal, 0));
  fractal->Resize(56, 42);
  WaitUntilFinished(*fractal);
  // Resize opens and names its step itself; the test passes no caption.
  EXPECT_EQ(Captions(fractal->History()), (std::vector<std::string>{"Location", "Image Size"}));
  test::TStartCounter counter(*fractal);
  fractal->History().Undo();
  EXPECT_EQ(fractal->Width(), 40);
  EXPECT_EQ(LayerAt(*fractal, 0).Image().Width(), 40);
  EXPECT_EQ(ImageBytes(LayerAt(*fractal, 0)), before);
  EXPECT_EQ(counter.Starts(), 0);
}

TEST(PersistentFractal, PixelsThatAZoomMovesIntoTheNewViewAreKeptForUndo) {
  auto fractal = MakeFractal(48, 32);
  const auto before = ImageBytes(LayerAt(*fractal, 0));
  // The bracket is opened before the pixels are moved, so that the moved pixels and the new
  // magnification belong to one step, "Zoom".
  fractal->BeginUpdate();
  // The corners take the aspect ratio of the image, 48 / 32 = 1.5. The magnification below happens
  // to be the same number but is independent of it.
  TAnimatedCorners target(48.0 / 32);
  target.Magnify(1.5);
  // This changes the layer's image at once, before EndUpdate. Layer data taken only when the
  // bracket closes would already hold the moved pixels, and the undo below could not bring back
  // the former ones.
  fractal->UpdateManager().Animate(target, false);
  ASSERT_NE(ImageBytes(LayerAt(*fractal, 0)), before);
  // The same factor the corners were magnified by, so that the parameters describe the view the
  // pixels were moved to.
  LayerAt(*fractal, 0).Mapping().Magnification().SetValue("1.5");
  fractal->EndUpdate("Zoom");
  WaitUntilFinished(*fractal);
  test::TStartCounter counter(*fractal);
  fractal->History().Undo();
  EXPECT_EQ(ImageBytes(LayerAt(*fractal, 0)), before);
  EXPECT_EQ(counter.Starts(), 0);
}

TEST(PersistentFractal, ADeletedLayerComesBackWithItsImage) {
  auto fractal = MakeFractal(40, 30);
  // The new layer goes in at index 0 and pushes the background to index 1.
  TLayer& top = fractal->AddNewLayer("Top");
  ShowView(*fractal, top, kElsewhere);
  WaitUntilFinished(*fractal);
  // Makes the finished two-layer state the only step, so that the deletion is the second one and a
  // single undo leads back to it.
  fractal->ResetHistory();
  const auto topImage = ImageBytes(top);
  const auto backgroundImage = ImageBytes(LayerAt(*fractal, 1));

  // DeleteSelected works on the selection, so the background is taken out of it first; only "Top"
  // is to go.
  fractal->All().GetItem(1).SetSelected(false);
  fractal->SetActiveIndex(0);
  fractal->DeleteSelected();
  ASSERT_EQ(fractal->All().Count(), 1);
  EXPECT_EQ(Captions(fractal->History()), (std::vector<std::string>{"Location", "Delete Layer"}));

  test::TStartCounter counter(*fractal);
  fractal->History().Undo();
  // Fatal on failure, because the checks that follow access both indices.
  ASSERT_EQ(fractal->All().Count(), 2);
  EXPECT_EQ(fractal->All().GetItem(0).Caption(), "Top");
  EXPECT_EQ(ImageBytes(LayerAt(*fractal, 0)), topImage);
  EXPECT_EQ(ImageBytes(LayerAt(*fractal, 1)), backgroundImage);
  EXPECT_EQ(counter.Starts(), 0);
}

TEST(PersistentFractal, AnEditAfterAnUndoDropsTheRedoSteps) {
  auto fractal = MakeFractal(24, 16);
  fractal->SetCaption("First");
  fractal->SetCaption("Second");
  // A caption is an update of the present step; an edit of a layer adds one.
  ShowView(*fractal, LayerAt(*fractal, 0), kElsewhere, "Move");
  ShowView(*fractal, LayerAt(*fractal, 0), {}, "Back");
  WaitUntilFinished(*fractal);
  ASSERT_EQ(Captions(fractal->History()), (std::vector<std::string>{"Location", "Move", "Back"}));
  fractal->History().Undo();
  fractal->History().Undo();
  // Two undos lead from "Back" over "Move" to "Location". An edit made there replaces both steps
  // ahead of it, leaving "Location" and "Again".
  ShowView(*fractal, LayerAt(*fractal, 0), kElsewhere, "Again");
  WaitUntilFinished(*fractal);
  EXPECT_EQ(Captions(fractal->History()), (std::vector<std::string>{"Location", "Again"}));
  EXPECT_FALSE(fractal->History().CanRedo());
}

TEST(PersistentFractal, AResetInsideABracketLeavesTheStepForTheUpdateInProgress) {
  auto fractal = MakeFractal(24, 16);
  ShowView(*fractal, LayerAt(*fractal, 0), kElsewhere, "Move");
  ASSERT_EQ(fractal->History().Count(), 2);
  fractal->BeginUpdate();
  // With a bracket open, the one step left by the reset is filled and named by the closing
  // EndUpdate. The result is therefore "Set Up" alone, not a first step followed by "Set Up".
  fractal->ResetHistory();
  EXPECT_EQ(fractal->History().Count(), 1);
  fractal->AddNewLayer("Top");
  fractal->EndUpdate("Set Up");
  WaitUntilFinished(*fractal);
  EXPECT_EQ(Captions(fractal->History()), (std::vector<std::string>{"Set Up"}));
  // Outside a bracket the next edit adds a step again.
  ShowView(*fractal, LayerAt(*fractal, 0), {}, "Move");
  WaitUntilFinished(*fractal);
  EXPECT_EQ(Captions(fractal->History()), (std::vector<std::string>{"Set Up", "Move"}));
}

TEST(PersistentFractal, SavingToAFileClearsModified) {
  auto fractal = MakeFractal(16, 12);
  fractal->SetCaption("Changed");
  EXPECT_TRUE(fractal->Modified());
  TParWriter writer;
  // Writing the parameters alone does not count as saving the document: the flag stays until a
  // save carries fsSavingToFile.
  fractal->SaveToParEx(writer, {TFractalSaveOption::fsSaveUIState});
  EXPECT_TRUE(fractal->Modified());
  fractal->SaveToParEx(writer, {TFractalSaveOption::fsSavingToFile});
  EXPECT_FALSE(fractal->Modified());
}

// The layer's gradient as its sections, without the nodes' selection (which makes no undo step of its own).
std::string GradientText(TLayer& layer) {
  TParWriter writer;
  layer.Gradient().SaveToPar(writer);
  writer.WriteEnd();
  // Runs of white space become one space first, because the next pattern expects a single space
  // before "selected"; an entry at the start of an indented line would otherwise be missed.
  const std::string items = std::regex_replace(writer.GetRawText(), std::regex("\\s+"), " ");
  return std::regex_replace(items, std::regex(" selected=(yes|no)"), "");
}

TEST(PersistentFractal, EveryGradientEditIsOneStepThatUndoRecoloursWithoutCalculating) {
  const struct {
    // The caption the step must have, or null where the caption is not checked.
    const char* Step;
    std::function<void(TGradient&)> Edit;
  } cases[] = {
      {"Invert Gradient", [](TGradient& g) { g.Color().Invert(); }},
      {"Reverse Gradient", [](TGradient& g) { g.Color().Reverse(); }},
      {"Randomize Gradient", [](TGradient& g) { g.Color().Randomize(); }},
      {"Randomize Gradient", [](TGradient& g) { g.Color().RandomizeBright(); }},
      {"Randomize Gradient", [](TGradient& g) { g.Opacity().Randomize(); }},
      {"Adjust Gradient Point",
       [](TGradient& g) {
         // The channel is set on the selected points, so the selection has to come first. It must
         // not add a step: the count below allows one for the whole edit.
         g.Color().GetItem(1).SetSelected(true);
         g.Color().SetSelectedChannel(TGradientColorChannel::gcHue, 90);
       }},
      {nullptr, [](TGradient& g) { g.InitializeColorToOpacity(); }},
  };
  for (const auto& c : cases) {
    const std::string name = c.Step != nullptr ? c.Step : "opacity to colour";
    // Each case gets a new fractal, so its history starts at one step and the edit must bring it
    // to exactly two.
    auto fractal = MakeFractal(16, 12);
    TLayer& layer = LayerAt(*fractal, 0);
    const std::string before = GradientText(layer);
    test::TStartCounter counter(*fractal);
    c.Edit(layer.Gradient());
    WaitUntilFinished(*fractal);
    const std::string after = GradientText(layer);
    EXPECT_NE(after, before) << name;
    ASSERT_EQ(fractal->History().Count(), 2) << name;
    if (c.Step != nullptr) {
      EXPECT_EQ(fractal->History().ActiveItem().Caption(), c.Step);
    }
    fractal->History().Undo();
    EXPECT_EQ(GradientText(LayerAt(*fractal, 0)), before) << name;
    fractal->History().Redo();
    EXPECT_EQ(GradientText(LayerAt(*fractal, 0)), after) << name;
    // An index image is recoloured, never calculated again.
    EXPECT_EQ(counter.Starts(), 0) << name;
  }
}

// ---- embedded formulas ----

class SaveFormulas : public ::testing::Test {
 protected:
  // Copies the corpus files under the names the test needs. The two standard files have the same
  // contents as Colorings.zcl and Transforms.zxf, so only the file name can decide whether an
  // entry is written, and the upper-case STANDARD.zxf shows that case does not matter.
  SaveFormulas() {
    for (const auto& [copy, original] : {std::pair{"my fractals.zfm", "Fractals.zfm"},
                                         {"Shapes.zlb", "Shapes.zlb"},
                                         {"Colorings.zcl", "Colorings.zcl"},
                                         {"standard.zcl", "Colorings.zcl"},
                                         {"Transforms.zxf", "Transforms.zxf"},
                                         {"STANDARD.zxf", "Transforms.zxf"}}) {
      std::filesystem::copy_file(testing::CorpusFolder() + "/" + original, FFolder.Path(copy));
    }
    ConfigManager()->Folder().SetFolders(TFolderType::foFormula, FFolder.Path() + "/");
  }
  // The folder list belongs to the shared configuration, so it is emptied here to keep later tests
  // from searching this fixture's folder.
  ~SaveFormulas() override { ConfigManager()->Folder().SetFolders(TFolderType::foFormula, {}); }

  // Layer uses Shape_Trap, the standard file's coloring inside, Colorings.zcl's outside and a transformation of
  // each transformation file.
  void UseFormulas(TCustomFractal& fractal, TLayer& layer) {
    fractal.BeginUpdate();
    layer.Formula().Assign(FFolder.Path("my fractals.zfm"), "Shape_Trap");
    layer.Inside().Assign(FFolder.Path("standard.zcl"), "Direct_Red");
    layer.Outside().Assign(FFolder.Path("Colorings.zcl"), "Scaled_Count");
    for (const char* file : {"Transforms.zxf", "STANDARD.zxf"}) {
      // The transformation is built for the list it will join, and the list takes ownership of it
      // in Add.
      auto transform = std::make_unique<TTransform>(&layer.Mapping().Transforms());
      transform->Assign(FFolder.Path(file), "Shift");
      layer.Mapping().Transforms().Add(std::move(transform));
    }
    fractal.EndUpdate("Formulas");
  }

  // As a member it exists before the constructor copies files into it and until the destructor
  // body has run.
  test::TScratchFolder FFolder;
};

TEST_F(SaveFormulas, WritesEveryEntryOnceAndNothingOfTheStandardFiles) {
  auto fractal = CreateFractal<TPersistentFractal>();
  UseFormulas(*fractal, LayerAt(*fractal, 0));
  // A second layer with the same formulas meets every entry again, which must not write it twice.
  UseFormulas(*fractal, fractal->AddNewLayer("Copy"));

  TEntryWriter collection;
  fractal->SaveFormulas(collection, TEntrySaveCompression::ecUncompressed);
  // A multiset keeps duplicates, so an entry written twice would fail the comparison; a set would
  // hide it.
  std::multiset<std::string> names;
  for (std::int32_t i = 0; i < collection.Count(); ++i) names.insert(collection.GetEntryData(i).Identifier());
  // No layer names Shapes.zlb; its three classes come in through the formulas that use them.
  // Direct_Red is absent, and Shift appears once although both transformation files supply it. The
  // space in "my fractals.zfm" is written as an underscore.
  EXPECT_EQ(names, (std::multiset<std::string>{"Colorings.zcl:Scaled_Count", "Shapes.zlb:class:Disc",
                                               "Shapes.zlb:class:Ring", "Shapes.zlb:class:Shape",
                                               "Transforms.zxf:Shift", "my_fractals.zfm:Shape_Trap"}));
}

}  // namespace
}  // namespace zt::persistent_fractal
