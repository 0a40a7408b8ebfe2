/*
 * Checks the text that the parameter writer builds from labels, comments and settings, packed into
 * indented lines of about seventy columns with long items continued after a backslash. WriteEnd
 * closes the text: only then do GetAsText and SaveToStream wrap it as a named entry, and later
 * items are ignored. Values are written with their keys or, while animating, as their current
 * value alone, and those equal to a given default can be left out.
 */
#include "formula/parameters/ParWriter.h"

#include <gtest/gtest.h>

#include "foundation/Color.h"
#include "foundation/streams/Stream.h"
#include "formula/entries/EntryFiles.h"
#include "formula/EntryStream.h"
#include "values/AnimatedFloat.h"
#include "values/AnimatedOrdinal.h"
#include "values/AnimationController.h"
#include "values/ValueHolders.h"

namespace zt {
namespace {

std::string Lines(std::initializer_list<std::string> lines) {
  std::string text;
  // The last line gets its CR LF too, because the writer ends each line with one.
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

TEST(ParWriter, WritesLabelsCommentsAndIndentedSettings) {
  TParWriter writer;
  writer.WriteLabel("fractal");
  // The inner quotes are dropped from the output, where they would end the string early.
  writer.WriteString("title", "My \"best\" one");
  writer.WriteInt("width", -640);
  writer.WriteBool("aa", true);
  writer.WriteBool("motionblur", false);
  writer.WriteComment("the layer");
  writer.WriteLabel("layer");
  EXPECT_EQ(writer.GetRawText(), Lines({"fractal:", "  title=\"My best one\" width=-640 aa=yes motionblur=no",
                                        "; the layer", "layer:"}));
  writer.WriteFloat("opacity", 0.1);
  writer.WriteFloat("huge", 1.5e300);
  // Floats are written with at most 15 significant digits, so a third does not come back bit for
  // bit.
  writer.WriteFloat("third", 1.0 / 3.0);
  writer.WriteIdentifier("mode", "Normal");
  TRGBAColor color;
  // The channels go into one number with A on top, then R, G and B: 0xFF030201 is 4278387201.
  color.B = 0x01;
  color.G = 0x02;
  color.R = 0x03;
  color.A = 0xFF;
  writer.WriteColor("color", color);
  writer.WriteEnd();
  EXPECT_EQ(writer.GetRawText(),
            Lines({"fractal:", "  title=\"My best one\" width=-640 aa=yes motionblur=no", "; the layer", "layer:",
                   "  opacity=0.1 huge=1.5e+300 third=0.333333333333333 mode=Normal",
                   "  color=4278387201"}));
  EXPECT_EQ(writer.Length(), static_cast<std::int64_t>(writer.GetRawText().size()));
}

TEST(ParWriter, StartsANewLineWhenAnItemWouldReachSeventyColumns) {
  TParWriter writer;
  writer.WriteIdentifier("a", std::string(38, 'x'));  // 40 characters after the indent: 42
  // The sum leaves out the blank between the items, which is how a line that passes the check can
  // still reach 70.
  writer.WriteIdentifier("b", std::string(25, 'y'));  // 42 + 27 = 69: still on the line, which becomes 70 long
  writer.WriteIdentifier("c", "z");                   // 70 + 3: a new line
  writer.WriteEnd();
  const std::string first = "  a=" + std::string(38, 'x') + " b=" + std::string(25, 'y');
  ASSERT_EQ(first.size(), 70u);
  EXPECT_EQ(writer.GetRawText(), Lines({first, "  c=z"}));
}

TEST(ParWriter, ContinuesLongItemsWithoutStartingALineWithABlank) {
  // The split at column 70 would fall into a run of blanks: the chunk ends before the run's last non-blank.
  TParWriter writer;
  // The indent and s=" take 5 columns and the letters run up to 67, so column 70 falls among the
  // blanks. The last a moves to the next line to lead them, because the reader skips blanks at the
  // start of a continued line and would lose them.
  writer.WriteString("s", std::string(62, 'a') + std::string(5, ' ') + std::string(100, 'b'));
  writer.WriteEnd();
  EXPECT_EQ(writer.GetRawText(),
            Lines({"  s=\"" + std::string(61, 'a') + "\\", "  a" + std::string(5, ' ') + std::string(62, 'b') + "\\",
                   "  " + std::string(38, 'b') + "\""}));
}

TEST(ParWriter, ExtendsAChunkOverARunOfBlanksThatFillsTheLine) {
  TParWriter writer;
  // No split inside the 200 blanks would keep a line from starting with one, so the chunk runs
  // past the limit to the end of the run and y follows alone.
  writer.WriteString("s", "x" + std::string(200, ' ') + "y");
  writer.WriteEnd();
  EXPECT_EQ(writer.GetRawText(), Lines({"  s=\"\\", "  x" + std::string(200, ' ') + "\\", "  y\""}));
}

TEST(ParWriter, WritesLineEndsInsideAStringAsBlanks) {
  TParWriter writer;
  // CR LF counts as one line end and gives one blank, just like a bare LF or CR.
  writer.WriteString("notes", "one\r\ntwo\nthree\rfour");
  writer.WriteEnd();
  EXPECT_EQ(writer.GetRawText(), Lines({"  notes=\"one two three four\""}));
}

TEST(ParWriter, KeepsCommentsAndLabelsOnOneLine) {
  // A line end in a comment would put a closing brace on a line of its own, ending the entry early.
  TParWriter writer;
  writer.WriteComment("made by me\r\n}\nstray {\r");
  writer.WriteLabel("two\nlines");
  writer.WriteInt("after", 1);
  writer.WriteEnd();
  EXPECT_EQ(writer.GetRawText(), Lines({"; made by me } stray { ", "two lines:", "  after=1"}));
  // Reading the entry back proves the point: one entry is found, and it still contains the setting
  // written after the brace.
  const auto entries =
      TEntryReader::CreateFromString(writer.GetAsText("Mine", TEntrySaveCompression::ecUncompressed), 0);
  ASSERT_EQ(entries->Count(), 1);
  EXPECT_EQ(entries->GetEntryData(0).Identifier(), "Mine");
  EXPECT_NE(entries->GetEntryData(0).Contents().find("after=1"), std::string::npos);
}

TEST(ParWriter, IgnoresItemsAfterTheEnd) {
  TParWriter writer;
  writer.WriteInt("a", 1);
  // An unfinished text is not handed out: GetAsText gives nothing and SaveToStream leaves the
  // stream empty.
  EXPECT_EQ(writer.GetAsText("Entry", TEntrySaveCompression::ecUncompressed), "");
  TMemoryStream early;
  writer.SaveToStream(early, "Entry");
  EXPECT_EQ(early.Size(), 0);
  writer.WriteEnd();
  writer.WriteInt("b", 2);
  writer.WriteLabel("late");
  writer.WriteEnd();
  EXPECT_EQ(writer.GetRawText(), Lines({"  a=1"}));
}

TEST(ParWriter, WrapsTheTextAsOneEntry) {
  TParWriter writer;
  writer.WriteLabel("fractal");
  writer.WriteString("title", "Caf\xC3\xA9");
  writer.WriteEnd();
  const std::string body = Lines({"fractal:", "  title=\"Caf\xC3\xA9\""});
  EXPECT_EQ(writer.GetAsText("My Entry", TEntrySaveCompression::ecUncompressed), "My Entry {\r\n" + body + "}\r\n");

  TMemoryStream stream;
  const std::string before = "x";
  // A byte already in the stream shows that SaveToStream writes on from the current position
  // instead of starting over.
  stream.WriteBuffer(before.data(), 1);
  writer.SaveToStream(stream, "My Entry");
  const std::string stored(reinterpret_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
  // The stream receives Windows-1252, with E9 for the accented letter, whereas GetAsText above
  // kept the two UTF-8 bytes.
  EXPECT_EQ(stored, "xMy Entry {\r\nfractal:\r\n  title=\"Caf\xE9\"\r\n}\r\n");

  const std::string compressed = writer.GetAsText("Packed", TEntrySaveCompression::ecCompressed);
  ASSERT_TRUE(compressed.starts_with("Packed {\r\n::"));
  // The packed body also holds Windows-1252, so unpacking it gives E9 and not the UTF-8 pair.
  EXPECT_EQ(TEntryStream::CreateFromText(compressed)->Contents(), "fractal:\r\n  title=\"Caf\xE9\"\r\n");
}

class ParWriterValues : public ::testing::Test {
 protected:
  TAnimationController FController;
  TAnimationContainer FRoot{static_cast<IAnimationController*>(&FController)};
};

TEST_F(ParWriterValues, WritesPlainAndAnimatedValues) {
  TFloatValue plain;
  plain.SetValue("-0.7436438870371587");
  TComplexValue complex;
  complex.SetValue("1.5", "-2");
  TOrdinalValue ordinal(0, 10, 7);
  auto animated = CreateAnimatedFloat(&FRoot, "1.5", 0, 0, {});
  auto named = CreateAnimatedOrdinalFromText(&FRoot, 0, "Linear,\"Smooth In\"");

  TParWriter writer;
  writer.WriteFloat("plain", plain);
  writer.WriteComplex("complex", complex);
  writer.WriteOrdinal("ordinal", ordinal);
  writer.WriteFloat("animated", *animated);
  writer.WriteOrdinal("named", *named);
  // The same two objects get their keys only now, so the earlier items show them without keys and
  // the next ones with them.
  dynamic_cast<IAnimatedObject&>(*animated).SetText("1.5@#0LL2@#480");
  // The quotes around Smooth In vanish in the output; the blank makes the writer quote the whole
  // text instead.
  dynamic_cast<IAnimatedObject&>(*named).SetText("Linear@#0NN\"Smooth In\"@#160");
  writer.WriteFloat("keyed", *animated);
  writer.WriteOrdinal("keyednamed", *named);
  writer.SetAnimating(true);
  writer.WriteFloat("current", *animated);
  writer.WriteEnd();
  EXPECT_EQ(writer.GetRawText(), Lines({"  plain=-0.7436438870371587 complex=1.5/-2 ordinal=7 animated=1.5",
                                        "  named=Linear keyed=1.5@#0LL2@#480",
                                        "  keyednamed=\"Linear@#0NNSmooth In@#160\" current=1.5"}));
}

TEST_F(ParWriterValues, LeavesOutValuesEqualToTheirDefaultUnlessKeysMustBeWritten) {
  TFloatValue plain;
  plain.SetValue("2.50");
  TOrdinalValue ordinal(0, 10, 3);
  auto animated = CreateAnimatedFloat(&FRoot, "1", 0, 0, {});

  TParWriter writer;
  // The comparison is by number: the text 2.50 equals 2.5 and is left out despite its extra zero.
  writer.WriteFloat("plain", plain, 2.5L);
  writer.WriteOrdinal("ordinal", ordinal, 3);
  writer.WriteFloat("animated", *animated, 1.0L);
  writer.WriteFloat("other", *animated, 2.0L);
  // Both keys hold the default value 1, but leaving the item out would lose the keys, so it is
  // written.
  dynamic_cast<IAnimatedObject&>(*animated).SetText("1@#0LL1@#160");
  writer.WriteFloat("keyed", *animated, 1.0L);
  writer.SetAnimating(true);
  // While animating no keys would be written, so the comparison with the default decides again and
  // the item is dropped.
  writer.WriteFloat("current", *animated, 1.0L);
  writer.WriteEnd();
  EXPECT_EQ(writer.GetRawText(), Lines({"  other=1 keyed=1@#0LL1@#160"}));
}

}  // namespace
}  // namespace zt
