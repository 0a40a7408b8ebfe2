// The merge walk: its edge cases on 32-bit lines (empty and invisible lists, the top-most opaque item, opacity of
// the bottom item, masks, pass-through groups, the mask-only display), the line pool, and random trees of groups,
// masks, opacities, modes and backgrounds merged in floats against an independent Python model of the walk.

#include "engine/merge/MergeEngine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/merge/ByteMergeOperations.h"
#include "engine/tests/LayerTreeFixture.h"
#include "foundation/tests/TestEnvironment.h"
#include "values/tests/AllocationCount.h"

namespace zt::testing {
namespace {

using enum TMergeBackgroundMode;
// Merges lines of small layer trees and compares the pixels with values worked out in the test or
// by a Python model. The engine asks for the line of an item while it walks the tree: the byte
// tests answer through OnConvertLine from a map of prepared lines, the float tests by overriding
// ConvertLine. Item 0 is the top of a list, so the items are added from the top down. The engine
// takes its working lines from a pool, and several tests check that they are given back.
constexpr std::int32_t kWidth = 16;

// Takes the channels in the usual order although the members start with blue. The int parameters
// let callers pass sums of table values without narrowing errors.
TRGBAColor Pixel(int r, int g, int b, int a) {
  return {static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(r),
          static_cast<std::uint8_t>(a)};
}

// Fixture whose items have one prepared line each. The width must be set with Resize before the
// first merge, as the constructor does.
class MergeEngine : public LayerTreeTest {
 protected:
  MergeEngine() {
    FEngine.Resize(kWidth, 1);
    FEngine.OnConvertLine = [this](TFractalMergeEngine&, TLayerItem& layer, std::int32_t x, std::int32_t,
                                   std::int32_t count, TRGBAColor* line, TMergeOptions) {
      // Counting the requests lets a test prove that an item was not even asked for. An item
      // without a prepared line makes at() throw, and x + count must not pass the end of the line.
      ++FConversions[&layer];
      const std::vector<TRGBAColor>& pixels = FLines.at(&layer);
      std::memcpy(line, pixels.data() + x, sizeof(TRGBAColor) * static_cast<std::size_t>(count));
    };
  }

  // An item whose line is Color throughout.
  TTestLayerItem& Solid(TLayerItemList& list, TRGBAColor color, bool transparent = false,
                        TLayerMask mask = TLayerMask::lmNormal) {
    TTestLayerItem& item = AddItem(list, "", mask);
    item.SetTransparent(transparent);
    // The address of the item is the key, so the entry is of use only while the list keeps the
    // item.
    FLines[&item].assign(kWidth, color);
    return item;
  }

  std::vector<TRGBAColor> Merge(TMergeBackgroundMode background, TMergeOptions options = {},
                                std::int32_t count = kWidth) {
    const TRGBAColor* line = FEngine.MergeLine(FList, 0, 0, count, background, options);
    // The engine owns the line returned and may use it again for the next merge, so the caller
    // gets a copy. An index of 0 means that the walk has given back what it took from the pool.
    EXPECT_EQ(FEngine.AllocIndex(), 0);
    return {line, line + count};
  }

  TFractalMergeEngine FEngine;
  std::map<const TLayerItem*, std::vector<TRGBAColor>> FLines;
  std::map<const TLayerItem*, int> FConversions;
};

void ExpectAll(const std::vector<TRGBAColor>& line, TRGBAColor expected) {
  // ASSERT leaves only this helper, at the first wrong pixel; the calling test goes on.
  for (std::size_t i = 0; i < line.size(); ++i)
    ASSERT_EQ(line[i].Value(), expected.Value()) << "pixel " << i;
}

TEST_F(MergeEngine, EmptyAndInvisibleLists) {
  ExpectAll(Merge(mbTransparent), Pixel(0, 0, 0, 0));
  ExpectAll(Merge(mbWhite), Pixel(255, 255, 255, 0));
  const std::vector<TRGBAColor> blocks = Merge(mbBlocks);
  // In row 0 the blocks are 8 pixels wide: bit 3 of the position is clear for 0 to 7, which are
  // white, and set for 8 to 15, which are grey.
  for (int i = 0; i < kWidth; ++i) EXPECT_EQ(blocks[i].Value(), (i & 8 ? Pixel(192, 192, 192, 0) : Pixel(255, 255, 255, 0)).Value());

  // Nothing visible: whether the result carries alpha follows from item 0.
  Solid(FList, Pixel(10, 20, 30, 255)).SetVisible(false);
  Solid(FList, Pixel(40, 50, 60, 255)).SetVisible(false);
  // Item 0 is opaque, so black takes the place of the background, with alpha 255 over the
  // transparent one and 0 over white. Once item 0 is transparent, the white background shows
  // again.
  ExpectAll(Merge(mbTransparent), Pixel(0, 0, 0, 255));
  ExpectAll(Merge(mbWhite), Pixel(0, 0, 0, 0));
  static_cast<TTestLayerItem&>(FList.GetItem(0)).SetTransparent(true);
  ExpectAll(Merge(mbWhite), Pixel(255, 255, 255, 0));
  EXPECT_TRUE(FConversions.empty());
}

TEST_F(MergeEngine, TheTopMostOpaqueLayerHidesTheRest) {
  TTestLayerItem& top = Solid(FList, Pixel(200, 100, 50, 0), true);  // transparent: laid onto what follows
  // This item is not marked transparent, so its own alpha of 17 is ignored and comes out as 255.
  TTestLayerItem& opaque = Solid(FList, Pixel(1, 2, 3, 17));
  TTestLayerItem& hidden = Solid(FList, Pixel(9, 9, 9, 255));
  // The mode would change the colours if the walk went on below the opaque item.
  hidden.MergeMode().SetValue(static_cast<std::int32_t>(TMergeMode::mmScreen));
  ExpectAll(Merge(mbTransparent), Pixel(1, 2, 3, 255));
  EXPECT_EQ(FConversions.count(&hidden), 0u);
  EXPECT_EQ(FConversions[&opaque], 1);
  // The normal mode at full opacity over an opaque base keeps the colours as they are.
  FLines[&top].assign(kWidth, Pixel(200, 100, 50, 255));
  ExpectAll(Merge(mbTransparent), Pixel(200, 100, 50, 255));
}

TEST_F(MergeEngine, OpacityOfTheBottomLayerAndMasks) {
  // The expected values are built from the engine's own product table, so they round as the engine
  // does.
  const auto& mul = bytemerge::MulTable();
  TTestLayerItem& layer = Solid(FList, Pixel(200, 100, 50, 255));
  layer.Opacity().SetValue(50);
  // An opacity of 50 gives 50 * 255 / 100 = 127.5, cut to 127. Over a transparent background it
  // only becomes the alpha; over white the colours are mixed too, with 255 - 127 = 128 as the
  // share of the background.
  ExpectAll(Merge(mbTransparent), Pixel(200, 100, 50, 127));
  ExpectAll(Merge(mbWhite), Pixel(mul[200][127] + mul[255][128], mul[100][127] + mul[255][128],
                                  mul[50][127] + mul[255][128], 127));
  // Over an opaque layer: the opacity cross-fades; a mask that is not transparent changes nothing.
  Solid(FList, Pixel(0, 40, 80, 255));
  const std::vector<TRGBAColor> faded = Merge(mbTransparent);
  ExpectAll(faded, Pixel(mul[0][128] + mul[200][127], mul[40][128] + mul[100][127], mul[80][128] + mul[50][127], 255));
  TTestLayerItem& mask = Solid(FList, Pixel(0, 0, 0, 51), false, TLayerMask::lmMask);
  // Moves the mask from the end to between the two layers, where it applies to the item above it.
  FList.Move(2, 1);
  ExpectAll(Merge(mbTransparent), faded[0]);
  // A transparent one lays the item on with its alpha.
  mask.SetTransparent(true);
  // The alpha of 51 is the share of what lies above the mask and 255 - 51 = 204 that of the layer
  // below. The share is taken of the cross-faded colours, so the opacity has been applied before
  // the mask.
  ExpectAll(Merge(mbTransparent), Pixel(mul[faded[0].R][51] + mul[0][204], mul[faded[0].G][51] + mul[40][204],
                                        mul[faded[0].B][51] + mul[80][204], 255));
}

TEST_F(MergeEngine, MaskOnlyMasksShowAsGrey) {
  Solid(FList, Pixel(200, 100, 50, 255));
  Solid(FList, Pixel(0, 0, 0, 51), true, TLayerMask::lmMaskOnly);
  // With the option the mask shows its alpha, 51, as an opaque grey and covers the layer above.
  // Without it the same item works as a mask and its 51 becomes the alpha of that layer.
  ExpectAll(Merge(mbTransparent, {TMergeOption::moUseMaskOnly}), Pixel(51, 51, 51, 255));
  ExpectAll(Merge(mbTransparent), Pixel(200, 100, 50, 51));
}

TEST_F(MergeEngine, PassThroughGroups) {
  TLayerGroup& group = AddGroup(FList, "G");
  Solid(group.Items(), Pixel(1, 2, 3, 255)).SetVisible(false);
  std::vector<TRGBAColor> below(kWidth);
  // Each pixel differs from its neighbours, so a shifted or partly copied line would be noticed.
  for (int i = 0; i < kWidth; ++i) below[i] = Pixel(i, 2 * i, 3 * i, 10 * i);
  const auto* line = static_cast<const TRGBAColor*>(
      FEngine.MergeImageLine(group.Items(), 0, 0, kWidth, below.data(), mbPassThrough, {}));
  for (int i = 0; i < kWidth; ++i) EXPECT_EQ(line[i].Value(), below[i].Value());
  // In the stack, a pass-through group's items merge with the layer below the group.
  Solid(FList, Pixel(100, 100, 100, 255));
  TTestLayerItem& inner = static_cast<TTestLayerItem&>(group.Items().GetItem(0));
  inner.SetVisible(true);
  // Multiplying shows what the item was merged with: the products with 100 appear only if the
  // layer below the group reaches it.
  inner.MergeMode().SetValue(static_cast<std::int32_t>(TMergeMode::mmMultiply));
  const auto& mul = bytemerge::MulTable();
  ExpectAll(Merge(mbTransparent), Pixel(mul[1][100], mul[2][100], mul[3][100], 255));
}

TEST_F(MergeEngine, LinesComeFromAPoolThatResizingRenews) {
  // The upper items are transparent, so the walk must go through the group down to the last layer;
  // an opaque one would end it early.
  Solid(FList, Pixel(1, 2, 3, 255), true);
  TLayerGroup& group = AddGroup(FList, "G");
  Solid(group.Items(), Pixel(4, 5, 6, 255), true);
  Solid(FList, Pixel(7, 8, 9, 255));
  Merge(mbBlocks);
  EXPECT_EQ(FEngine.AllocCount(), 6);  // three for the list, three for the group
  // The first merge has filled the pool and also the fixture's counters. From here on a merge must
  // not allocate, for other rows and options too. The loop calls MergeLine itself, because Merge
  // would allocate the copy it returns.
  const std::size_t before = test::AllocationsOnThisThread();
  for (int y = 0; y < 10; ++y) FEngine.MergeLine(FList, 0, y, kWidth, mbBlocks, {TMergeOption::moUseMaskOnly});
  EXPECT_EQ(test::AllocationsOnThisThread(), before);
  // The pooled lines have the old width, so resizing drops them and the next merge allocates six
  // again. A count above the new width of 8 is then refused.
  FEngine.Resize(kWidth / 2, 1);
  EXPECT_EQ(FEngine.AllocCount(), 0);
  Merge(mbTransparent, {}, kWidth / 2);
  EXPECT_EQ(FEngine.AllocCount(), 6);
  EXPECT_THROW(FEngine.MergeLine(FList, 0, 0, kWidth, mbTransparent, {}), std::length_error);
  // A converter that raises leaves the pool as it was.
  FEngine.OnConvertLine = [](TFractalMergeEngine&, TLayerItem&, std::int32_t, std::int32_t, std::int32_t, TRGBAColor*,
                             TMergeOptions) { throw std::runtime_error("no line"); };
  EXPECT_THROW(FEngine.MergeLine(FList, 0, 0, kWidth / 2, mbTransparent, {}), std::runtime_error);
  EXPECT_EQ(FEngine.AllocIndex(), 0);
}

// ---- random trees against the model ----

// Float lines from a table of the test.
class TTestRenderEngine : public TPixelMergeEngine<TFloatColor> {
 public:
  // Keyed by the address of the item, so it has to be cleared together with the list.
  std::map<const TLayerItem*, std::vector<TFloatColor>> Lines;

 protected:
  // The line of each item is the one merged, wherever it lies.
  void ConvertLine(TLayerItem& layer, std::int32_t, std::int32_t, std::int32_t count, void* line,
                   TMergeOptions) override {
    // The position is ignored: the same pixels come back for any x and y.
    std::memcpy(line, Lines.at(&layer).data(), sizeof(TFloatColor) * static_cast<std::size_t>(count));
  }
};

// Writes the bits of the float as eight hexadecimal digits. The comparison with the model is
// therefore exact, with no rounding through decimal text, and tells 0 from -0.
std::string Bits(float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, 4);
  char text[9];
  std::snprintf(text, sizeof text, "%08X", bits);
  return text;
}

// Fixture that builds a random tree and describes it as text in the same pass, so that the engine
// and the model get the same input. All random values come from one generator; adding, removing or
// reordering draws changes all trees that follow.
class MergeTrees : public LayerTreeTest {
 protected:
  // Adds a random list of items to List, described for the model in Text.
  void AddRandomItems(TLayerItemList& list, int depth) {
    // Lists inside groups may be empty, the outer one has at least one item. Groups are made at
    // depths 0 to 2 only, which ends the recursion at depth 3.
    const int count = Uniform(depth == 0 ? 1 : 0, 4);
    for (int k = 0; k < count; ++k) {
      const bool group = depth < 3 && Uniform(0, 3) == 0;
      TLayerItem* item;
      TLayerMask mask = TLayerMask::lmNormal;
      bool transparent = true;
      if (group) {
        item = &AddGroup(list, "");
      } else {
        if (Uniform(0, 3) == 0) mask = Uniform(0, 1) ? TLayerMask::lmMask : TLayerMask::lmMaskOnly;
        transparent = Uniform(0, 1) == 1;
        TTestLayerItem& layer = AddItem(list, "", mask);
        layer.SetTransparent(transparent);
        item = &layer;
      }
      item->SetVisible(Uniform(0, 6) != 0);
      item->SetEditable(Uniform(0, 3) != 0);
      // Full, half and no opacity are drawn more often than chance would, as they are the special
      // cases of the merge.
      const int opacities[] = {100, 100, 50, 0, Uniform(0, 100)};
      item->Opacity().SetValue(opacities[Uniform(0, 4)]);
      // Mode 0 is given to groups only; a layer draws 1 or above.
      const int modes[] = {group ? 0 : 1, 1, Uniform(2, kMergeModeCount - 1)};
      item->MergeMode().SetValue(modes[Uniform(0, 2)]);
      // The depth comes first, so the nesting can be told from a flat list of lines without end
      // marks.
      FText << depth << ' ' << group << ' ' << item->Visible() << ' ' << item->Editable() << ' '
            << static_cast<int>(mask) << ' ' << transparent << ' ' << item->OpacityValue() << ' '
            << static_cast<int>(item->MergeModeValue()) << '\n';
      // Counts groups and layers of all depths, since the header of a case states how many items
      // follow.
      ++FItems;
      // A group has no pixels of its own; the descriptions of its items follow directly.
      if (group) {
        AddRandomItems(item->AsGroup()->Items(), depth + 1);
        continue;
      }
      std::vector<TFloatColor>& pixels = FEngine.Lines[item];
      pixels.resize(kWidth);
      const float special[] = {0, 0.5f, 1};
      for (TFloatColor& p : pixels) {
        for (float* channel : {&p.R, &p.G, &p.B, &p.A}) {
          *channel = Uniform(0, 4) == 0 ? special[Uniform(0, 2)] : std::uniform_real_distribution<float>(0, 1)(FRandom);
          FText << Bits(*channel) << ' ';
        }
      }
      FText << '\n';
    }
  }
  int Uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(FRandom); }

  std::mt19937 FRandom{44};
  std::ostringstream FText;
  int FItems = 0;
  TTestRenderEngine FEngine;
};

TEST_F(MergeTrees, FloatMergesOfRandomTreesEqualTheModel) {
  constexpr int kCases = 300;
  FEngine.Resize(kWidth, 1);
  std::string input;
  std::vector<std::vector<TFloatColor>> merged;
  for (int c = 0; c < kCases; ++c) {
    // Both go together, or lines would remain under the addresses of deleted items.
    FList.Clear();
    FEngine.Lines.clear();
    FText.str({});
    FItems = 0;
    AddRandomItems(FList, 0);
    const auto background = static_cast<TMergeBackgroundMode>(Uniform(0, 2));
    const auto options = TMergeOptions::FromBits(static_cast<unsigned>(Uniform(0, 7)));
    // The prepared lines ignore the position, so x and y can only show in the background.
    const int x = Uniform(0, 100), y = Uniform(0, 100);
    const TFloatColor* line = FEngine.MergeLine(FList, x, y, kWidth, background, options);
    merged.emplace_back(line, line + kWidth);
    // Written after the tree is built, because the number of items is known only then.
    input += "case " + std::to_string(kWidth) + ' ' + std::to_string(static_cast<int>(background)) + ' ' +
             std::to_string(options.Bits()) + ' ' + std::to_string(x) + ' ' + std::to_string(y) + ' ' +
             std::to_string(FItems) + '\n' + FText.str();
  }
  test::TScratchFolder folder;
  const std::string in = folder.Write("trees.txt", input), out = folder.Path("merged.txt");
  const std::string command = "/usr/bin/python3 '" ZT_TEST_DATA "/merge_tree_model.py' < '" + in + "' > '" + out + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream expected(out);
  int mismatches = 0;
  for (int c = 0; c < kCases; ++c) {
    std::string line;
    ASSERT_TRUE(std::getline(expected, line)) << c;
    std::istringstream words(line);
    for (const TFloatColor& p : merged[static_cast<std::size_t>(c)])
      for (float channel : {p.R, p.G, p.B, p.A}) {
        // Declared anew for each channel, so it stays empty if the model wrote too few words and
        // counts as a mismatch.
        std::string word;
        words >> word;
        // Each difference is counted but only the first five are printed, so a broken merge does
        // not flood the output.
        if (word != Bits(channel) && ++mismatches <= 5) ADD_FAILURE() << "case " << c << ": " << Bits(channel) << " model " << word;
      }
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace zt::testing
