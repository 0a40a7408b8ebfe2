// The layer: its section inside a tree of layers and groups, the colour table entries it keeps, transparency and
// masks, gradient edits, previews, resetting the location, and the visitors and the timer that need layers. The
// suites that start layers end in "Threads".

#include <gtest/gtest.h>

#include "engine/calculation/FractalTimer.h"
#include "engine/LayerDataVisitors.h"
#include "engine/LayerGroup.h"
#include "engine/tests/LayerTestLayer.h"
#include "formula/entries/EntryError.h"
#include "formula/tests/support/TestCorpus.h"

namespace zt {
namespace {

// Drives layers through their public interface and checks the state, text, pixels and undo reports
// that come out. Sections are read with Load and compared with what Save writes back, while the
// colour tests edit a property and read the colour table or the transparency straight after. Tests
// that set a view start a calculation on the layer and wait until it is idle before they rely on
// pixels. Reports of changes are collected as strings, flags first and then the description;
// TakeUpdates hands them over and empties the collection, so a test calls it once beforehand to
// drop what its setup caused.
class LayerSections : public test::TLayerTestBase {
 protected:
  // The result of AsLayer is dereferenced unchecked, so the index must be that of a layer; groups
  // are reached through AsGroup.
  TLayer& LayerAt(TLayerItemList& list, std::int32_t index) { return *list.GetItem(index).AsLayer(); }
};

TEST_F(LayerSections, ATreeOfLayersAndNestedGroupsIsWrittenReadAndWrittenAgainToTheSameText) {
  // Six sections give four items at the top: items=2 makes the group take the next two sections,
  // "Inner" and "Empty", as its own. With items=0 the nested group takes none, so "Bottom" falls
  // to the outer list as item 3.
  const std::string text =
      "layer:\n  caption=\"Top\" opacity=0@#0LL100@#320 mergemode=multiply method=linear precision=3\n"
      "layer:\n  caption=\"Mask\" opacity=100 mask=maskonly transparent=yes\n"
      "group:\n  caption=\"Group\" expanded=no mergemode=passthrough items=2\n"
      "layer:\n  caption=\"Inner\" visible=no method=multipass\n"
      "group:\n  caption=\"Empty\" items=0\n"
      "layer:\n  caption=\"Bottom\"\n";
  Load(FList, text, 4);
  ASSERT_EQ(FList.Count(), 4);
  TLayer& top = LayerAt(FList, 0);
  EXPECT_EQ(top.Method().Value(), fmLinear);
  EXPECT_EQ(top.ExtraDecimals().Value(), 3);
  EXPECT_EQ(top.MergeModeValue(), TMergeMode::mmMultiply);
  // Compared as text, because the value alone would show one frame and not the keys.
  EXPECT_EQ(GetAnimatedValueText(&top.Opacity()), "0@#0LL100@#320");
  EXPECT_EQ(LayerAt(FList, 1).Mask(), TLayerMask::lmMaskOnly);
  TLayerGroup& group = *FList.GetItem(2).AsGroup();
  EXPECT_FALSE(group.Expanded());
  ASSERT_EQ(group.Items().Count(), 2);
  EXPECT_FALSE(group.Items().GetItem(0).Visible());
  EXPECT_EQ(LayerAt(group.Items(), 0).Method().Value(), fmMultiPass);
  EXPECT_EQ(group.Items().GetItem(1).AsGroup()->Items().Count(), 0);
  // Without "opacity" and "mergemode": 50 and normal.
  EXPECT_EQ(FList.GetItem(3).OpacityValue(), 50);
  EXPECT_EQ(FList.GetItem(3).MergeModeValue(), TMergeMode::mmNormal);

  const std::string written = Save(FList);
  // The round trips below compare one output of Save with another, so a key lost in the first
  // writing would go unnoticed there. These checks look for the keys themselves.
  for (const char* part : {"method=linear", "precision=3", "mask=maskonly", "transparent=yes", "expanded=no",
                           "items=2", "items=0", "mergemode=passthrough", "opacity=0@#0LL100@#320"})
    EXPECT_NE(written.find(part), std::string::npos) << part << " in\n" << written;
  TLayerList copy(&FRoot);
  Load(copy, written, 4);
  EXPECT_EQ(Save(copy), written);
  // Read over the items that are there: every item is reused.
  Load(FList, written, 4);
  EXPECT_EQ(Save(FList), written);
}

TEST_F(LayerSections, AMaskOnlyLayerNeedsTransparentContentAndIsWrittenAsMaskOnlyOnlyWithTheUserInterfaceState) {
  // Without transparent=yes the mask-only kind steps down to an ordinary mask while loading; it is
  // no error.
  Load(FList, "layer:\n  caption=\"M\" mask=maskonly\n", 1);
  EXPECT_EQ(LayerAt(FList, 0).Mask(), TLayerMask::lmMask);
  Load(FList, "layer:\n  caption=\"M\" mask=maskonly transparent=yes\n", 1);
  EXPECT_EQ(LayerAt(FList, 0).Mask(), TLayerMask::lmMaskOnly);
  EXPECT_NE(Save(FList).find("mask=maskonly"), std::string::npos);
  // The empty braces replace the flags Save passes by default. Without them the mask-only kind is
  // written as a plain mask=yes, so reading that text gives an ordinary mask.
  const std::string plain = Save(FList, {});
  EXPECT_NE(plain.find("mask=yes"), std::string::npos);
  EXPECT_EQ(plain.find("maskonly"), std::string::npos);
}

TEST_F(LayerSections, LegacySolidColoursTakeColourAndAlphaFromTheirOwnKeysInEitherOrder) {
  // The number holds red in its lowest byte: 255 is pure red and 16711680, which is 0xFF0000, pure
  // blue. The expected values are in the member order blue, green, red, alpha. A missing alpha key
  // means 255, a missing colour key black, and of an alpha that is too large the low byte counts:
  // 384 - 256 = 128.
  struct {
    const char* Keys;
    TRGBAColor Expected;
  } cases[] = {
      {"inalpha=128 insolid=255", {0, 0, 255, 128}},
      {"insolid=255 inalpha=128", {0, 0, 255, 128}},
      {"insolid=16711680", {255, 0, 0, 255}},
      {"inalpha=384", {0, 0, 0, 128}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Keys);
    // The old keys stand in the layer's section and the section "inside:" after them is empty, so
    // reading that section must not put the colour back to its default.
    Load(FList, std::string("layer:\n  caption=\"L\" ") + c.Keys + "\ninside:\n", 1);
    EXPECT_EQ(LayerAt(FList, 0).Inside().SolidColor().Value().Value(), c.Expected.Value());
  }
}

TEST_F(LayerSections, BadSectionsAreRefusedWithTheReadersErrorAndTheLayerStaysUsable) {
  // Two words that are no valid choice, a number out of range, and a group that does not say how
  // many items it has.
  for (const char* text : {"layer:\n  mask=sometimes\n", "layer:\n  transparent=perhaps\n",
                           "layer:\n  precision=99999\n", "group:\n  caption=\"G\"\n"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(Load(FList, text, 1), EInvalidParFile);
  }
  // A new layer is still inside an update, and this EndUpdate closes it. Without it the caption
  // change below would not be reported.
  auto layer = FListener.CreateLayer();
  layer->EndUpdate();
  TParReader reader(*TEntryStream::CreateFromContents("group:\n  items=0\n"));
  EXPECT_THROW(layer->LoadFromPar(reader), EInvalidParFile);
  // The failed load must have closed any update it opened itself. If one stayed open, the layer
  // would hold its reports back and the flag would stay false.
  bool reported = false;
  layer->OnUpdate = [&](TLayerItem*, TLayerHistoryFlags, const std::string&) { reported = true; };
  layer->SetCaption("after");
  EXPECT_TRUE(reported);
}

// ---- colours, transparency, masks ----

class LayerColors : public test::TLayerTestBase {};

TEST_F(LayerColors, TableEntriesPastTheGradientFollowTheSolidColoursAndTheBackground) {
  auto layer = NewLayer();
  TLayer& l = **layer;
  EXPECT_EQ((*l.Table())[kEmptyIndex].A, 0);
  l.Inside().SolidColor().SetValue({1, 2, 3, 255});
  l.Outside().SolidColor().SetValue({4, 5, 6, 200});
  // The same entry is added twice on purpose: the table keeps one solid colour for each position
  // in the list of transforms, not for each formula, so the two get neighbouring entries.
  l.Mapping().AddTransform(testing::CorpusFolder() + "/Transforms.zxf", "Solid_Disc");
  l.Mapping().AddTransform(testing::CorpusFolder() + "/Transforms.zxf", "Solid_Disc");
  l.Mapping().Transforms().GetTransform(0).SolidColor().SetValue({7, 8, 9, 255});
  l.Mapping().Transforms().GetTransform(1).SolidColor().SetValue({10, 11, 12, 255});
  // Fetched after the edits, so that the entries read below are those that follow from them.
  const TConvertTable& table = *l.Table();
  EXPECT_EQ(table[kInsideSolidIndex].Value(), (TRGBAColor{1, 2, 3, 255}).Value());
  EXPECT_EQ(table[kOutsideSolidIndex].Value(), (TRGBAColor{4, 5, 6, 200}).Value());
  EXPECT_EQ(table[kTransformSolidIndex].Value(), (TRGBAColor{7, 8, 9, 255}).Value());
  EXPECT_EQ(table[kTransformSolidIndex + 1].Value(), (TRGBAColor{10, 11, 12, 255}).Value());
  EXPECT_EQ(table[0].Value(), l.Gradient().Table()[0].Value());
}

TEST_F(LayerColors, ALayerIsTransparentWhenAnythingItDrawsCanBe) {
  auto layer = NewLayer();
  TLayer& l = **layer;
  EXPECT_FALSE(l.Transparent());
  EXPECT_EQ(l.ColorBlendMode(), TColorBlendMode::cbOpaque);
  // Adding a transform with a solid colour changes nothing by itself, as its colour starts opaque;
  // only the alpha set next does.
  TTransform& disc = l.Mapping().AddTransform(testing::CorpusFolder() + "/Transforms.zxf", "Solid_Disc");
  EXPECT_FALSE(l.Transparent());
  disc.SolidColor().SetValue({0, 0, 0, 128});
  EXPECT_TRUE(l.Transparent());
  EXPECT_EQ(l.ColorBlendMode(), TColorBlendMode::cbTransparent);
  disc.SolidColor().SetValue({0, 0, 0, 255});
  EXPECT_FALSE(l.Transparent());
  // One step below 255 is enough to count as transparent.
  l.Inside().SolidColor().SetValue({0, 0, 0, 254});
  EXPECT_TRUE(l.Transparent());
  l.Inside().SolidColor().SetValue({0, 0, 0, 255});
  // The solid colours are opaque again here, so the direct colouring alone makes the layer
  // transparent. It yields colours of its own, whose alpha is not known before the calculation.
  l.Outside().AssignFormula(nullptr, testing::CorpusFolder() + "/Colorings.zcl", "Direct_Red", nullptr,
                            TFormulaAssignContext::facFormulaParameters);
  ASSERT_EQ(l.Outside().Mode(), TColoringMode::cmDirect);
  EXPECT_TRUE(l.Transparent());
  l.Outside().LoadDefault();
  EXPECT_FALSE(l.Transparent());
}

TEST_F(LayerColors, AMaskIsTransparentAndSwitchingBetweenMaskKindsIsNoUndoStep) {
  auto layer = NewLayer();
  TLayer& l = **layer;
  layer->TakeUpdates();
  // Becoming a mask is enough to make the layer transparent, although its colours are still
  // opaque.
  l.SetMask(TLayerMask::lmMaskOnly);
  EXPECT_TRUE(l.Transparent());
  l.SetMask(TLayerMask::lmMask);
  l.SetMask(TLayerMask::lmNormal);
  // The leading number holds the history flags: 2 marks an undo step, 0 a change that is reported
  // without one. Normal to mask-only and mask to normal give a 2, the change between the two mask
  // kinds in the middle a 0.
  const std::vector<std::string> updates = layer->TakeUpdates();
  ASSERT_EQ(updates.size(), 3u);
  EXPECT_EQ(updates[0], "2 Layer Mask");
  EXPECT_EQ(updates[1].substr(0, 2), "0 ");
  EXPECT_EQ(updates[2], "2 Layer Mask");
  l.SetMask(TLayerMask::lmMaskOnly);
  // Mask-only needs transparent content, so taking the transparency away turns the layer into an
  // ordinary mask.
  l.SetTransparent(false);
  EXPECT_EQ(l.Mask(), TLayerMask::lmMask);
}

// ---- previews ----

TEST(LayerPreviewSize, APortraitImageGetsTheTallBoxAnyOtherTheWideOneScaledWithThePixelDensity) {
  // At 96 pixels per inch the boxes are 27 x 36 and 36 x 27. The density scales the box with
  // rounding: 27 * 144 / 96 = 40.5 gives 41. Fitting the image into the box cuts the fraction off:
  // 1000 x 100 is 36 wide and 36 * 100 / 1000 = 3.6, so 3 high. A square counts as not tall, and
  // the height of 27 limits it. An image without width or height has a preview of 0 x 0.
  struct {
    std::int32_t W, H, Ppi, PW, PH;
  } cases[] = {
      {300, 400, 96, 27, 36},  {300, 400, 144, 41, 54}, {400, 300, 96, 36, 27}, {0, 0, 96, 0, 0},
      {1000, 100, 96, 36, 3},  {100, 1000, 96, 3, 36},  {100, 100, 96, 27, 27}, {200, 100, 144, 54, 27},
      {0, 300, 96, 0, 0},
  };
  for (const auto& c : cases) {
    // Starting from -1 shows that the function also sets both results when the size is zero.
    std::int32_t pw = -1, ph = -1;
    LayerPreviewSize(c.W, c.H, c.Ppi, pw, ph);
    EXPECT_EQ(pw, c.PW) << c.W << " x " << c.H << " at " << c.Ppi;
    EXPECT_EQ(ph, c.PH) << c.W << " x " << c.H << " at " << c.Ppi;
  }
}

class LayerThreads : public test::TLayerTestBase {};

TEST_F(LayerThreads, ThePreviewShowsTheImageAndForAMaskItsAlphaAsGrey) {
  auto layer = NewLayer();
  TLayer& l = **layer;
  SetView(l, 300, 400, 50);
  ASSERT_TRUE(layer->WaitIdle());
  EXPECT_EQ(l.PreviewWidth(), 27);
  EXPECT_EQ(l.PreviewHeight(), 36);
  // The size follows the new density at once, without a calculation, and the preview counts as
  // changed until it is drawn.
  l.SetPixelsPerInch(144);
  EXPECT_EQ(l.PreviewWidth(), 41);
  EXPECT_EQ(l.PreviewHeight(), 54);
  EXPECT_TRUE(l.PreviewChanged());
  // Every pixel of one colour: the preview shows it.
  l.Image().SetIndex(0, 0, kInsideSolidIndex);
  // FillRect is given no value; it spreads the index just set in the corner over the whole
  // rectangle.
  l.Image().FillRect(0, 0, 300, 400);
  l.Inside().SolidColor().SetValue({40, 80, 120, 255});
  ASSERT_TRUE(layer->WaitIdle());
  // The colour edit can bring a calculation that writes the image again, so the image is filled a
  // second time once the layer is idle.
  l.Image().SetIndex(0, 0, kInsideSolidIndex);
  l.Image().FillRect(0, 0, 300, 400);
  // Drawing takes the changes in and clears the mark that PreviewChanged reports.
  const TPreviewBitmap& preview = l.DrawPreview();
  EXPECT_FALSE(l.PreviewChanged());
  ASSERT_EQ(preview.Width(), 41);
  ASSERT_EQ(preview.Height(), 54);
  EXPECT_EQ(preview.ScanLine(20)[20].Value(), (TRGBAColor{40, 80, 120, 255}).Value());

  // The alpha of 100 differs from the three colour channels, so the grey of 100 expected below can
  // only come from the alpha.
  l.Inside().SolidColor().SetValue({40, 80, 120, 100});
  l.SetMask(TLayerMask::lmMask);
  ASSERT_TRUE(layer->WaitIdle());
  l.Image().SetIndex(0, 0, kInsideSolidIndex);
  l.Image().FillRect(0, 0, 300, 400);
  EXPECT_TRUE(l.PreviewChanged());
  EXPECT_EQ(l.DrawPreview().ScanLine(20)[20].Value(), (TRGBAColor{100, 100, 100, 255}).Value());
}

TEST_F(LayerThreads, APreviewEndedWithoutAChangeOrWithoutApplyingMakesNoUndoStep) {
  auto layer = NewLayer();
  TLayer& l = **layer;
  SetView(l, 40, 30, 50);
  ASSERT_TRUE(layer->WaitIdle());
  layer->TakeUpdates();
  // Ended with true but without an edit in between: there is nothing to record.
  l.BeginPreview();
  EXPECT_TRUE(l.PreviewMode());
  l.EndPreview(true);
  EXPECT_FALSE(l.PreviewMode());
  // An edit was made this time, but ending with false drops the undo step.
  l.BeginPreview();
  l.Inside().SolidColor().SetValue({1, 1, 1, 255});
  l.EndPreview(false);
  EXPECT_TRUE(layer->TakeUpdates().empty());
  // Previews nest. The first EndPreview only closes the inner one and reports nothing; the second
  // closes the outer one and reports the edit once, under the edit's own name.
  l.BeginPreview();
  l.BeginPreview();
  l.Inside().SolidColor().SetValue({2, 2, 2, 255});
  l.EndPreview(true);
  EXPECT_TRUE(layer->TakeUpdates().empty());
  l.EndPreview(true);
  EXPECT_EQ(layer->TakeUpdates(), std::vector<std::string>{"2 Inside Solid Color"});
}

// ---- gradient edits ----

TEST_F(LayerThreads, AGradientEditRecoloursAnIndexImageAndCalculatesAColourImageAgain) {
  auto layer = NewLayer();
  TLayer& l = **layer;
  SetView(l, 64, 48, 50);
  ASSERT_TRUE(layer->WaitIdle());
  ASSERT_EQ(l.Image().Format(), TLayerImageFormat::lfIndex);
  const int starts = layer->Starts;
  layer->TakeUpdates();
  const std::vector<std::uint8_t> pixels = Pixels(l);
  // An index image holds places in the colour table, not colours. The edit changes the table
  // alone, so the pixels stay and no calculation starts.
  l.Gradient().Color().GetItem(0).Color().SetValue({9, 99, 199, 255});
  EXPECT_EQ(layer->Starts, starts);
  EXPECT_EQ(Pixels(l), pixels);
  const std::vector<std::string> updates = layer->TakeUpdates();
  // An undo step of its own, without calculation.
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0].substr(0, 2), "2 ");

  // A direct colouring gives finished colours, which the image then stores as such. No table lies
  // between them and the gradient any more, so an edit of the gradient has to calculate again.
  l.Outside().AssignFormula(nullptr, testing::CorpusFolder() + "/Colorings.zcl", "Direct_Red", nullptr,
                            TFormulaAssignContext::facFormulaParameters);
  ASSERT_TRUE(layer->WaitIdle());
  ASSERT_EQ(l.Image().Format(), TLayerImageFormat::lfColor);
  const int colourStarts = layer->Starts;
  // Red differs from the edit above, so this is a real change and not the same value set twice.
  l.Gradient().Color().GetItem(0).Color().SetValue({19, 99, 199, 255});
  EXPECT_EQ(layer->Starts, colourStarts + 1);
  ASSERT_TRUE(layer->WaitIdle());
}

// ---- location ----

TEST_F(LayerThreads, ResetLocationTakesTheFormulasDefaultsAsKeysWhileRecordingAndAsPlainValuesOtherwise) {
  auto layer = NewLayer(true, "Native_Mandelbrot");
  TLayer& l = **layer;
  // Centre and magnification are moved away from the defaults first, so that the reset has
  // something to do.
  l.Mapping().Center().SetValue("1", "1");
  l.Mapping().Magnification().SetValue("5");
  ASSERT_TRUE(layer->WaitIdle());
  layer->TakeUpdates();
  l.ResetLocation();
  EXPECT_EQ(GetAnimatedValueText(&l.Mapping().Center()), "-0.75/0");
  EXPECT_EQ(GetAnimatedValueText(&l.Mapping().Magnification()), "1.2");
  const std::vector<std::string> updates = layer->TakeUpdates();
  // Several values change, but they are reported together as one step.
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_NE(updates[0].find("Reset Location"), std::string::npos);
  ASSERT_TRUE(layer->WaitIdle());

  l.Mapping().Magnification().SetValue("5");
  // While the controller is animating, a value set at a frame is recorded as a key. The '@' in the
  // text is the mark of such a key; the plain reset above gave "1.2" alone.
  FController.SetAnimating(true);
  FController.SetFrameIndex(2);
  l.ResetLocation();
  EXPECT_EQ(l.Mapping().Magnification().Value(), "1.2");
  EXPECT_NE(GetAnimatedValueText(&l.Mapping().Magnification()).find('@'), std::string::npos);
  FController.SetAnimating(false);
  ASSERT_TRUE(layer->WaitIdle());
}

// ---- visitors and the timer ----

TEST_F(LayerThreads, ThePreviewModeQueryAnswersWhetherAnyLayerIsPreviewing) {
  // Set to true beforehand, so that the false after an empty list proves that the visitor resets
  // the variable itself.
  bool result = true;
  TLayerQueryPreviewMode empty(result);
  FList.Enumerate(empty);
  EXPECT_FALSE(result);

  auto group = FListener.CreateItem("group");
  TLayerGroup& g = *group->AsGroup();
  // The list takes over ownership, but the object stays where it is, so the reference g remains
  // usable.
  FList.Add(std::move(group));
  g.EndUpdate();
  auto first = FListener.CreateLayer();
  auto second = FListener.CreateLayer();
  TLayer& previewing = *second;
  g.Items().Add(std::move(first));
  g.Items().Add(std::move(second));
  g.Items().GetItem(0).EndUpdate();
  previewing.EndUpdate();
  TLayerQueryPreviewMode none(result);
  FList.Enumerate(none);
  EXPECT_FALSE(result);
  // The layer in preview lies inside a group and behind one that is not in preview, so the query
  // has to go into groups and must not let an earlier layer decide.
  previewing.BeginPreview();
  TLayerQueryPreviewMode one(result);
  FList.Enumerate(one);
  EXPECT_TRUE(result);
  previewing.EndPreview(false);
}

TEST_F(LayerThreads, TheCopyDataActionPairsItemsByVisitingPositionAndTheTimerCountsEveryLayer) {
  // Source and target: a layer, then a group holding a layer; the two views differ.
  TLayerList target(&FRoot);
  std::vector<TLayer*> layers;
  // Both lists get the same shape, since the copy relies on it. Afterwards layers 0 and 1 are the
  // outer and inner layer of the source, 2 and 3 those of the target.
  for (TLayerList* list : {&FList, &target}) {
    auto top = FListener.CreateLayer();
    layers.push_back(top.get());
    list->Add(std::move(top));
    auto group = FListener.CreateItem("group");
    TLayerGroup& g = *group->AsGroup();
    list->Add(std::move(group));
    auto inner = FListener.CreateLayer();
    layers.push_back(inner.get());
    g.Items().Add(std::move(inner));
    for (TLayerItem* item : {&list->GetItem(0), &list->GetItem(1), &g.Items().GetItem(0)}) item->EndUpdate();
  }
  // Odd positions, the inner layers, get another view, so a copy that paired the wrong layers
  // would show.
  for (std::size_t i = 0; i < layers.size(); ++i) {
    layers[i]->Formula().LoadMandelbrot();
    SetView(*layers[i], 80, 60, i % 2 == 0 ? 60 : 200);
    if (i % 2 == 1) layers[i]->Mapping().Magnification().SetValue("3");
  }
  for (TLayer* layer : layers) {
    while (layer->IsCalculating()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The target starts empty.
  for (TLayer* layer : {layers[2], layers[3]}) {
    // Source and target have calculated the same views, so without clearing the target the
    // comparison would hold even if nothing was copied.
    layer->Image().SetIndex(0, 0, kEmptyIndex);
    layer->Image().FillRect(0, 0, 80, 60);
  }
  ASSERT_NE(Pixels(*layers[0]), Pixels(*layers[1]));

  // The action is made for the source and then visits the target; the n-th item visited there
  // receives the data of the n-th item of the source.
  TLayerCopyDataAction copy(FList);
  target.Enumerate(copy);
  EXPECT_EQ(Pixels(*layers[2]), Pixels(*layers[0]));
  EXPECT_EQ(Pixels(*layers[3]), Pixels(*layers[1]));

  TFractalTimer timer(FList);
  EXPECT_EQ(timer.Progress(), 1);
  // Starting the statistics again puts the inner layer back to no progress. With the outer one
  // finished the mean is (1 + 0) / 2 = 0.5, so the group adds no share of its own.
  layers[1]->Statistics().Start(80 * 60, 200);
  EXPECT_DOUBLE_EQ(timer.Progress(), 0.5);
}

}  // namespace
}  // namespace zt

namespace zt {
namespace {

TEST_F(LayerColors, TheRetrieveFormulaVisitorPicksTheLayersObjectOfAFileKind) {
  auto layer = NewLayer();
  TLayer& l = **layer;
  TTransform& active = l.Mapping().AddTransform(testing::CorpusFolder() + "/Transforms.zxf", "Shift");
  struct {
    TFileTypeId Kind;
    TAbstractFormula* Expected;
  } cases[] = {
      {TFileTypeId::fiTransform, &active},          {TFileTypeId::fiTransformPreset, &active},
      {TFileTypeId::fiFormula, &l.Formula()},       {TFileTypeId::fiFormulaPreset, &l.Formula()},
      {TFileTypeId::fiInside, &l.Inside()},         {TFileTypeId::fiInsidePreset, &l.Inside()},
      {TFileTypeId::fiOutside, &l.Outside()},       {TFileTypeId::fiOutsidePreset, &l.Outside()},
      {TFileTypeId::fiGradient, nullptr},           {TFileTypeId::fiColoring, nullptr},
      {TFileTypeId::fiFractal, nullptr},
  };
  for (const auto& c : cases) {
    // Points to a real formula at first, so the null check shows that the constructor clears it.
    // The visitor keeps the reference and writes to it during Visit, and a kind without a matching
    // object leaves null.
    TAbstractFormula* found = &l.Formula();
    auto visitor = MakeInterfaced<TRetrieveFormulaVisitor>(l, found);
    EXPECT_EQ(found, nullptr);
    FileTypeList().FileTypes(c.Kind).Visit(*visitor);
    EXPECT_EQ(found, c.Expected) << static_cast<int>(c.Kind);
  }
}

}  // namespace
}  // namespace zt
