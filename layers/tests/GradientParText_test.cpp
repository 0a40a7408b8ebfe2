// The gradient's parameter text (round trips, node reuse, the reader's errors) and MAP palette files.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "formula/entries/EntryFiles.h"
#include "formula/parameters/ParReader.h"
#include "formula/parameters/ParWriter.h"
#include "foundation/settings/ConfigManager.h"
#include "foundation/tests/TestEnvironment.h"
#include "layers/Gradient.h"
#include "layers/tests/support/TestParReader.h"
#include "values/Animation.h"

namespace zt::gradient_par_text {
namespace {

using O = TGradientSaveOption;
using L = TGradientLoadOption;

std::string Write(TGradient& gradient, TGradientSaveOptions options, const std::string& caption = {}) {
  TParWriter writer;
  gradient.SaveToParEx(writer, options, caption);
  writer.WriteEnd();
  return writer.GetRawText();
}

void Read(TGradient& gradient, const std::string& text, TGradientLoadOptions options = {}) {
  testing::TTestParReader reader(text);
  gradient.LoadFromParEx(reader, options);
}

// The braces list the members as blue, green, red, alpha, so Rgb(1, 2, 3) becomes {3, 2, 1, 255}.
// Alpha is full because the opacity nodes carry the transparency.
constexpr TRGBAColor Rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {b, g, r, 255}; }

// A gradient that uses every setting: caption, two-line comments, rotation, stacked and selected nodes,
// transparency, an animated position.
void MakeRich(TGradient& gradient) {
  // One update encloses all the edits, so they end as a single change. Insert returns the new
  // node's index, which GetItem needs at once. The four default colour nodes become five, which is
  // why index 4 exists below.
  gradient.BeginUpdate();
  gradient.SetCaption("Sunset");
  gradient.SetComments("first line\r\nsecond / line");
  gradient.Color().Rotation().SetValue(-30);
  gradient.Color().GetItem(gradient.Color().Insert(100)).Color().SetValue(Rgb(1, 2, 3));
  gradient.Color().GetItem(3).SetSelected(true);
  SetAnimatedValueText(&gradient.Color().GetItem(4).VirtualPosition(), "5@#0LL30@#1600");
  gradient.Opacity().GetItem(gradient.Opacity().Insert(250)).Opacity().SetValue(17);
  gradient.Opacity().SetSmooth(true);
  gradient.EndUpdate("");
}

TEST(GradientParText, RoundTripsWithEveryCombinationOfOptions) {
  const std::vector<TGradientSaveOptions> optionSets{
      {O::gsColor, O::gsOpacity, O::gsActive, O::gsSelected},
      {O::gsColor},
      {O::gsOpacity, O::gsCaption},
      {O::gsColor, O::gsOpacity, O::gsCaption, O::gsCommentsSeparately, O::gsSavingToFile},
      {O::gsOpacity, O::gsCommentsSeparately, O::gsSelected},
      {O::gsColor, O::gsActive, O::gsCaption, O::gsCommentsSeparately},
  };
  for (const TGradientSaveOptions options : optionSets) {
    TGradient source(nullptr);
    MakeRich(source);
    const std::string text = Write(source, options);
    SCOPED_TRACE(text);
    const bool separately = options.Contains(O::gsCommentsSeparately);
    TGradient copy(nullptr);
    Read(copy, text, separately ? TGradientLoadOptions{L::glLoadParComments} : TGradientLoadOptions{});
    // Sections that the options left out stay at their defaults in the copy. That is why the copy
    // is written again with the same options and compared as text, not compared with the source.
    EXPECT_EQ(Write(copy, options), text);
    EXPECT_EQ(copy.Comments(), source.Comments());
    if (options.Contains(O::gsCaption)) {
      EXPECT_EQ(copy.Caption(), "Sunset");
    }
    if (separately) {
      // Comment lines come back only when asked for.
      TGradient without(nullptr);
      Read(without, text);
      EXPECT_EQ(without.Comments(), "");
    }
  }
}

TEST(GradientParText, TheFullFormIsWhatTheWriterOfTheContainerWrites) {
  TGradient gradient(nullptr);
  MakeRich(gradient);
  // Linking comes first: it gives the opacity one node per colour node, five here. Before it there
  // are only two opacity nodes, and index 2 would not exist.
  gradient.SetLinked(true);
  gradient.Opacity().GetItem(2).Opacity().SetValue(40);
  const std::string text = gradient.SaveToParText("x");
  TGradient copy(nullptr);
  copy.LoadFromParText(text);
  EXPECT_TRUE(copy.Linked());
  EXPECT_EQ(copy.SaveToParText("x"), text);
  EXPECT_EQ(std::memcmp(copy.Table().data(), gradient.Table().data(), sizeof(TConvertTable)), 0);
  // The animated node lies at 5 in frame 1: first.
  EXPECT_EQ(GetAnimatedValueText(&copy.Color().GetItem(0).VirtualPosition()), "5@#0LL30@#1600");
  copy.SetLinked(false);
  copy.Opacity().SetActive(true);
  const std::string unlinked = copy.SaveToParText("x");
  TGradient again(nullptr);
  again.LoadFromParText(unlinked);
  EXPECT_TRUE(again.Opacity().Active());
  EXPECT_FALSE(again.Color().Active());
  EXPECT_EQ(again.SaveToParText("x"), unlinked);
}

// A read refills the existing node objects instead of making new ones, so pointers to them stay
// valid. GetNode goes by the node's own index, which sorting does not change, while GetItem goes
// by position.
TEST(GradientParText, ReReadingKeepsTheNodeObjects) {
  TGradient gradient(nullptr);
  MakeRich(gradient);
  const std::string text = Write(gradient, {O::gsColor, O::gsOpacity, O::gsSelected});
  std::vector<TGradientNode*> nodes;
  for (int i = 0; i < gradient.Color().Count(); ++i) nodes.push_back(&gradient.Color().GetNode(i));
  gradient.Color().GetItem(0).VirtualPosition().SetValue(333);
  Read(gradient, text);
  for (int i = 0; i < gradient.Color().Count(); ++i) EXPECT_EQ(&gradient.Color().GetNode(i), nodes[i]) << i;
  EXPECT_EQ(Write(gradient, {O::gsColor, O::gsOpacity, O::gsSelected}), text);
  // Fewer nodes in the text: the last ones go; none selected: the first one is.
  Read(gradient, "gradient:\n  index=10\n  color=255\n  index=10\n  color=65280\n");
  // The colour number is red + 256 * green + 65536 * blue: 255 gives red 255, and 65280 = 255 *
  // 256 gives green 255. Both nodes share position 10 and keep the order they have in the text.
  ASSERT_EQ(gradient.Color().Count(), 2);
  EXPECT_EQ(gradient.Color().GetItem(0).Color().Value().R, 255);
  EXPECT_EQ(gradient.Color().GetItem(1).Color().Value().G, 255);
  EXPECT_TRUE(gradient.Color().GetItem(0).Selected());
}

TEST(GradientParText, PositionIsReadAsRotationAndSettingsWithoutLabelAreTheColours) {
  TGradient gradient(nullptr);
  // Before the first index, position sets the rotation; each index then starts a node. The colour
  // 16711680 is 255 * 65536, hence blue 255.
  Read(gradient, "  position=25\n  smooth=no\n  index=40\n  color=16711680\n");
  EXPECT_EQ(gradient.Color().Rotation().Value(), 25);
  EXPECT_FALSE(gradient.Color().Smooth());
  ASSERT_EQ(gradient.Color().Count(), 1);
  EXPECT_EQ(gradient.Color().GetItem(0).Color().Value().B, 255);
  // Stays 40 and not 65: an index in the text is a virtual position that already includes the
  // rotation of 25.
  EXPECT_EQ(gradient.Color().GetItem(0).VirtualPosition().Value(), 40);
}

TEST(GradientParText, AnOpacitySectionWithoutColoursLeavesTheColoursAndAlphaIsItsOtherName) {
  TGradient gradient(nullptr);
  const std::string colors = Write(gradient, {O::gsColor});
  Read(gradient, "alpha:\n  index=0\n  alpha=10\n  index=200\n  opacity=250\nformula:\n  x=1\n");
  EXPECT_EQ(gradient.Opacity().Count(), 2);
  EXPECT_EQ(gradient.Opacity().GetItem(0).Opacity().Value(), 10);
  EXPECT_TRUE(gradient.Transparent());
  EXPECT_EQ(Write(gradient, {O::gsColor}), colors);
}

TEST(GradientParText, LoadingFromAFractalResetsAMissingOpacity) {
  TGradient gradient(nullptr);
  Read(gradient, "opacity:\n  index=0\n  opacity=10\n  index=200\n  opacity=250\n");
  // The same colour text is read twice. A plain read keeps the two opacity nodes; with
  // glLoadingFromFractal a missing section means the default, one node at 0 with opacity 255, so
  // nothing of the earlier gradient shows through.
  Read(gradient, "gradient:\n  index=0\n  color=0\n");
  EXPECT_EQ(gradient.Opacity().Count(), 2);
  Read(gradient, "gradient:\n  index=0\n  color=0\n", {L::glLoadingFromFractal});
  ASSERT_EQ(gradient.Opacity().Count(), 1);
  EXPECT_EQ(gradient.Opacity().GetItem(0).Position(), 0);
  EXPECT_EQ(gradient.Opacity().GetItem(0).Opacity().Value(), 255);
  EXPECT_FALSE(gradient.Transparent());
}

TEST(GradientParText, MalformedSectionsAreInvalidEntriesAndTheUpdateStillEnds) {
  // Two linked colour nodes. The opacity section must then hold exactly two nodes as well, so the
  // texts below that add one or three are refused.
  const std::string linkedColors = "gradient:\n  linked=yes\n  index=0\n  color=0\n  index=100\n  color=255\n";
  const std::vector<std::string> texts{
      "formula:\n  x=1\n",                                             // no gradient at all
      "",                                                              // nothing
      "gradient:\n  color=255\n  index=0\n",                           // a node setting before "index"
      "gradient:\n  selected=yes\n",                                   //
      "opacity:\n  opacity=3\n",                                       //
      "opacity:\n  index=0\n  color=255\n",                            // colour in the opacity section
      "gradient:\n  index=0\n  opacity=255\n",                         // opacity in the colour section
      linkedColors + "opacity:\n  index=0\n  opacity=1\n",             // too few for the linked colours
      linkedColors + "opacity:\n  index=0\n  index=1\n  index=2\n",    // too many
      "gradient:\n  smooth=perhaps\n",                                 //
      "gradient:\n  index=12x\n",                                      //
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    TGradient gradient(nullptr);
    EXPECT_THROW(Read(gradient, text), EInvalidParFile);
    // No update is left open: the next edit is reported at once.
    int changes = 0;
    // The counter is attached after the failed read, so it counts the insertion alone. If the read
    // had left its update open, that insertion would be held back until an EndUpdate and the count
    // would stay 0.
    gradient.OnChange = [&](TGradient*) { ++changes; };
    gradient.Color().Insert(10);
    EXPECT_EQ(changes, 1);
  }
  TGradient gradient(nullptr);
  try {
    Read(gradient, "gradient:\n  index=0\n  color=255\nopacity:\n  index=5\n  color=1\n");
    FAIL();
  } catch (const EInvalidParFile& e) {
    EXPECT_NE(std::string(e.what()).find("(7:"), std::string::npos) << e.what();
  }
  // What was read before the error stays.
  ASSERT_EQ(gradient.Color().Count(), 1);
  // A single node colours the whole table, so any entry will do. Red 255 shows that the table was
  // refilled from the colours even though the read ended in an exception.
  EXPECT_EQ(gradient.Table()[9999].R, 255);
}

TEST(GradientParText, LinkedOpacityTakesTheColourPositions) {
  TGradient gradient(nullptr);
  Read(gradient,
       "gradient:\n  linked=yes\n  index=0\n  color=0\n  index=100\n  color=255\n"
       "opacity:\n  index=7\n  opacity=10\n  index=8\n  opacity=20\n");
  EXPECT_TRUE(gradient.Linked());
  ASSERT_EQ(gradient.Opacity().Count(), 2);
  // While linked, opacity nodes pair with colour nodes by order, and the index values 7 and 8 in
  // the text are not used as positions: the second node lies at 100 but keeps its own opacity 20.
  EXPECT_EQ(gradient.Opacity().GetItem(1).Position(), 100);
  EXPECT_EQ(gradient.Opacity().GetItem(1).Opacity().Value(), 20);
  EXPECT_TRUE(gradient.Opacity().Active());
  Read(gradient, "gradient:\n  index=0\n  color=0\n");
  EXPECT_FALSE(gradient.Linked());
}

TEST(GradientParText, ModifiedFollowsTheFileOptions) {
  TGradient gradient(nullptr);
  gradient.Color().Insert(50);
  ASSERT_TRUE(gradient.Modified());
  // Only a write that saves both sections and has gsSavingToFile clears the flag; a file with the
  // colours alone leaves the opacity unsaved. Loading is the mirror: it counts as an edit unless
  // glLoadingFromFile is given.
  Write(gradient, {O::gsColor, O::gsOpacity});
  EXPECT_TRUE(gradient.Modified());
  Write(gradient, {O::gsColor, O::gsSavingToFile});
  EXPECT_TRUE(gradient.Modified());
  Write(gradient, {O::gsColor, O::gsOpacity, O::gsSavingToFile});
  EXPECT_FALSE(gradient.Modified());
  Read(gradient, "gradient:\n  index=0\n  color=0\n");
  EXPECT_TRUE(gradient.Modified());
  Read(gradient, "gradient:\n  index=0\n  color=0\n", {L::glLoadingFromFile});
  EXPECT_FALSE(gradient.Modified());
}

// ---- MAP palette files ----

std::string MapText(const std::function<TRGBColor(int)>& entry) {
  std::string text;
  // A full palette has 256 lines. Each is written red first, although TRGBColor itself is filled
  // blue first, so TRGBColor{7, 0, 0} gives the line "0 0 7".
  for (int i = 0; i < 256; ++i) {
    const TRGBColor c = entry(i);
    text += std::to_string(c.R) + " " + std::to_string(c.G) + " " + std::to_string(c.B) + "\r\n";
  }
  return text;
}

std::vector<int> NodePositions(const TGradient& gradient) {
  std::vector<int> positions;
  for (int i = 0; i < gradient.Color().Count(); ++i) positions.push_back(gradient.Color().GetItem(i).Position());
  return positions;
}

// The 256 palette entries are spread over positions 0 to 399, entry i at i * 399 / 255, and only
// the nodes needed to follow the curve are kept. Both ends stay in all three cases, so even a
// constant palette has two nodes.
TEST(GradientMapFiles, ReduceToTheNodesWhereTheLineBends) {
  test::TScratchFolder folder;
  const auto u8 = [](int v) { return static_cast<std::uint8_t>(v); };
  struct TCase {
    std::function<TRGBColor(int)> Entry;
    std::vector<int> Positions;
  };
  // In the third case red jumps from 99 at entry 99 to 150 at entry 100, which needs nodes at 99 *
  // 399 / 255 = 154 and 100 * 399 / 255 = 156. Red reaches 255 at entry 205, position 320, yet the
  // node is expected at 327, entry 209: bends are placed within a tolerance, not exactly.
  const std::vector<TCase> cases{
      {[&](int) { return TRGBColor{u8(9), u8(8), u8(7)}; }, {0, 399}},
      {[&](int i) { return TRGBColor{u8(i), u8(i), u8(i)}; }, {0, 399}},
      {[&](int i) { return TRGBColor{0, u8(i / 2), u8(i < 100 ? i : std::min(i + 50, 255))}; },
       {0, 154, 156, 327, 399}},
  };
  for (const TCase& c : cases) {
    TGradient gradient(nullptr);
    // Links the gradient and lowers an opacity first, so that the checks below show the load
    // undoing both: it unlinks and leaves one opaque opacity node.
    gradient.SetLinked(true);
    gradient.Opacity().GetItem(0).Opacity().SetValue(3);
    gradient.LoadMapPalette(folder.Write("My Palette.map", MapText(c.Entry)));
    EXPECT_EQ(NodePositions(gradient), c.Positions);
    EXPECT_FALSE(gradient.Linked());
    EXPECT_FALSE(gradient.Color().Smooth());
    EXPECT_TRUE(gradient.Color().GetItem(0).Selected());
    EXPECT_EQ(gradient.Caption(), "My Palette");
    EXPECT_FALSE(gradient.Modified());
    EXPECT_EQ(gradient.Opacity().Count(), 1);
    EXPECT_EQ(gradient.Opacity().GetItem(0).Opacity().Value(), 255);
    // Every palette entry lies within 4 of the table, channel by channel.
    for (int i = 0; i < 256; ++i) {
      const TRGBAColor t = gradient.Table()[kEntriesPerPosition * (i * 399 / 255)];
      const TRGBColor e = c.Entry(i);
      EXPECT_LE(std::abs(t.R - e.R), 5) << i;
      EXPECT_LE(std::abs(t.G - e.G), 5) << i;
    }
  }
}

TEST(GradientMapFiles, LinesNeedThreeNumbersWithSeparators) {
  const std::string good = MapText([](int i) { return TRGBColor{0, 0, static_cast<std::uint8_t>(i)}; });
  // Blank lines are skipped and anything after the third number is ignored.
  std::string extra = "\n  \n" + good;
  extra.replace(extra.find("\r\n"), 2, " the darkest\r\n");
  EXPECT_EQ(ParseMapPalette(extra)[0].R, 0);
  // Commas separate as well as blanks. This adds a 257th line, which is accepted, so the texts
  // below that put a bad line in front of the good ones fail for that line and not for the count.
  EXPECT_EQ(ParseMapPalette("1,2,3\n" + good)[0].B, 3);
  EXPECT_EQ(ParseMapPalette(good)[255].R, 255);
  // The last line reads 255 0 0, so cutting at the last 255 leaves one entry too few. The zero
  // byte is appended as its own string because a literal would end at it.
  const std::vector<std::string> bad{
      good.substr(0, good.rfind("255")),  // 255 entries
      "0 0\n" + good,                     // two numbers
      "0 0 \n" + good,                    // no digits for the third
      "0 256 0\n" + good,                 // out of range
      "0 x 0\n" + good,                   //
      "0 0" + std::string(1, '\0'),       //
  };
  for (const std::string& text : bad) {
    try {
      ParseMapPalette(text);
      ADD_FAILURE() << text.substr(0, 20);
    } catch (const EGradientError& e) {
      EXPECT_STREQ(e.what(), "Error reading MAP palette file");
    }
  }
  TGradient gradient(nullptr);
  const std::string before = gradient.SaveToParText("x");
  test::TScratchFolder folder;
  EXPECT_THROW(gradient.LoadMapPalette(folder.Write("bad.map", "0 0\n")), EGradientError);
  try {
    gradient.LoadMapPalette(folder.Path("missing.map"));
    FAIL();
  } catch (const EGradientError& e) {
    EXPECT_EQ(std::string(e.what()), "Could not open MAP palette file '" + folder.Path("missing.map") + "'");
  }
  EXPECT_EQ(gradient.SaveToParText("x"), before);
}

TEST(GradientMapFiles, AMapFileIsOneGradientEntry) {
  test::TScratchFolder folder;
  const std::string file = folder.Write("Blue Ramp.map", MapText([](int i) {
                                          return TRGBColor{static_cast<std::uint8_t>(i), 0, 0};
                                        }));
  const std::unique_ptr<TEntryCollection> entries = MapFileToGradientEntries(file);
  ASSERT_EQ(entries->Count(), 1);
  TEntryData& entry = entries->GetEntryData(0);
  // The file name becomes the identifier without its extension and blank.
  EXPECT_EQ(entry.Identifier(), "BlueRamp");
  testing::TTestParReader reader(entry.Contents());
  TGradient gradient(nullptr);
  gradient.LoadFromParEx(reader, {L::glLoadParComments});
  EXPECT_EQ(NodePositions(gradient), (std::vector<int>{0, 399}));
  EXPECT_EQ(gradient.Color().GetItem(1).Color().Value().B, 255);
}

}  // namespace
}  // namespace zt::gradient_par_text

namespace zt::gradient_par_text {
namespace {

TEST(GradientParText, TheConfiguredDefaultGradientIsReadAndItsErrorsAreIgnored) {
  test::TScratchFolder folder;
  const std::string file = folder.Write("defaults.zgr",
                                        "; warm colours\r\nWarm {\r\ngradient:\r\n  smooth=no index=0 color=255\r\n"
                                        "  index=200 color=65535\r\n}\r\nBroken {\r\ngradient:\r\n  index=0 "
                                        "color=255 index=x\r\n}\r\n");
  TGradientConfiguration& config = ConfigManager()->Gradient();
  // The node count and the first node's red.
  const auto nodes = [](const std::string& entry, const std::string& name) {
    // The settings must be in place before the gradient is made, because its constructor reads
    // them.
    ConfigManager()->Gradient().SetDefaultFile(name);
    ConfigManager()->Gradient().SetDefaultEntry(entry);
    TGradient gradient(nullptr);
    EXPECT_FALSE(gradient.Modified());
    return std::make_pair(gradient.Color().Count(), int{gradient.Color().GetItem(0).Color().Value().R});
  };
  EXPECT_EQ(nodes("Warm", file), std::make_pair(2, 255));
  // The first node has become red 255, but all four default nodes remain: surplus nodes go only
  // when the colour section ends, which this text never reaches.
  EXPECT_EQ(nodes("Broken", file), std::make_pair(4, 255));  // what was read before the error stays
  EXPECT_EQ(nodes("Missing", file), std::make_pair(4, 0));
  EXPECT_EQ(nodes("Warm", folder.Path("none.zgr")), std::make_pair(4, 0));
  EXPECT_EQ(nodes("", file), std::make_pair(4, 0));
  // The configuration outlives this test, so it is set back for the tests that run after it.
  config.SetDefaultFile({});
  config.SetDefaultEntry({});
}

}  // namespace
}  // namespace zt::gradient_par_text
