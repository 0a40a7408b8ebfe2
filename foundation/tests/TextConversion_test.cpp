/*
 * Pins down the text conversions by example: dates and times to and from text, then trimming,
 * plurals, copy names, escaping and collapsing of line breaks. Dates are day counts with the time
 * of day as the fraction, so tests combine them by plain addition. Malformed dates and times have
 * to raise EConvertError, while the text helpers tested here accept odd input and return a defined
 * result.
 */
#include "foundation/TextConversion.h"

#include <gtest/gtest.h>

#include <tuple>

namespace zt {
namespace {

TEST(DateText, WritesAndReadsBothForms) {
  const TDateTime date = EncodeDate(2018, 12, 14);
  EXPECT_EQ(date, 43448.0);  // days since 30 December 1899
  EXPECT_EQ(DateToNumericText(date + 0.75), "12/14/2018");  // the time of day is ignored
  EXPECT_EQ(DateToLongText(date), "December 14, 2018");
  EXPECT_EQ(NumericTextToDate("12/14/2018"), date);
  EXPECT_EQ(NumericTextToDate("2/29/2000"), EncodeDate(2000, 2, 29));
  EXPECT_EQ(LongTextToDate("December 14, 2018"), date);
  EXPECT_EQ(LongTextToDate("may 5, 2018"), EncodeDate(2018, 5, 5));
  // The month name matches in either case, a tab or repeated commas and blanks may separate the
  // parts, and text after the year is ignored.
  EXPECT_EQ(LongTextToDate("MARCH\t7 ,, 1999 and more"), EncodeDate(1999, 3, 7));
  int y, m, d;
  DecodeDate(EncodeDate(1899, 12, 30), y, m, d);
  // Packs the three parts into one number to compare them at once: 1899 * 10000 + 12 * 100 + 30.
  EXPECT_EQ(y * 10000 + m * 100 + d, 18991230);
  DecodeDate(EncodeDate(1, 1, 1), y, m, d);
  EXPECT_EQ(y * 10000 + m * 100 + d, 10101);
}

TEST(DateText, RejectsWhatIsNoDate) {
  // Besides impossible days and months, a missing, extra, empty or non-numeric part is refused;
  // "1//2018" shows that an empty part is not skipped.
  for (const char* bad : {"2/30/2018", "13/1/2018", "1/1", "1/x/2018", "1/1/2018/4", "", "1//2018"})
    EXPECT_THROW(NumericTextToDate(bad), EConvertError) << bad;
  // Month names must be written out, so "Jun" fails just as "Foo" does. The message quotes the
  // input unchanged, even when it is empty.
  for (const char* bad : {"Jun 5, 2018", "Foo 1, 2000", "May 0, 2018", "May 5", "February 30, 2018", ""}) {
    try {
      LongTextToDate(bad);
      ADD_FAILURE() << bad;
    } catch (const EConvertError& e) {
      EXPECT_EQ(std::string(e.what()), "'" + std::string(bad) + "' is not a valid date");
    }
  }
}

TEST(DateText, TimesOfDay) {
  const TDateTime date = EncodeDate(2018, 12, 14);
  EXPECT_EQ(EncodeTime(18, 0, 0), 0.75);
  EXPECT_EQ(DateTimeToText(date + EncodeTime(9, 5, 7)), "12/14/2018 09:05:07");
  EXPECT_EQ(DateTimeToText(date), "12/14/2018 00:00:00");
  // This is less than a hundredth of a second before midnight. Seconds are cut off, since rounding
  // would show 00:00:00.
  EXPECT_EQ(DateTimeToText(date + 0.9999999), "12/14/2018 23:59:59");
  // The first four break the range of one part each, the last one that of all three.
  for (const auto& [hour, minute, second] : {std::tuple{24, 0, 0}, {0, 60, 0}, {0, 0, 60}, {-1, 0, 0}, {31, 63, 62}}) {
    try {
      EncodeTime(hour, minute, second);
      ADD_FAILURE() << hour << ":" << minute << ":" << second;
    } catch (const EConvertError& e) {
      EXPECT_STREQ(e.what(), "Invalid argument to time encode");
    }
  }
}

TEST(TextHelpers, BlanksAndTrimming) {
  EXPECT_TRUE(IsBlank(' '));
  EXPECT_TRUE(IsBlank('\t'));
  EXPECT_FALSE(IsBlank('\r'));
  EXPECT_TRUE(IsBlankOrControl('\r'));
  EXPECT_TRUE(IsBlankOrControl('\0'));
  EXPECT_FALSE(IsBlankOrControl('!'));
  // Where char is signed this is a negative value; a plain signed comparison with the blank would
  // take it for a control character.
  EXPECT_FALSE(IsBlankOrControl('\xE4'));
  EXPECT_TRUE(IsBlank(std::string_view()));
  EXPECT_TRUE(IsBlank(" \t "));
  EXPECT_FALSE(IsBlank(" x "));
  struct Case {
    const char* text;
    const char* blanks;
    const char* trimmed;
  };
  // Only the characters listed in the second argument go, and only at the ends: "\r" stays unless
  // it is listed, and the blank inside "a b" survives.
  const Case cases[] = {
      {" \ta b\t ", " \t", "a b"}, {"  ", " \t", ""},         {"", " \t", ""},
      {"\ra\r", " \t", "\ra\r"},   {" \ra\r ", " \t\r", "a"}, {"\t a ", " ", "\t a"},
  };
  for (const Case& c : cases) EXPECT_EQ(Trim(c.text, c.blanks), c.trimmed) << c.text;
  EXPECT_EQ(Trim("\t x \t"), "x");
  EXPECT_EQ(TrimControls("\r\n\t x y\x01 "), "x y");
  EXPECT_EQ(TrimControls("\n\n"), "");
}

TEST(TextHelpers, PluralAndCopyNames) {
  // The text before the bar is for one, the text after it for other counts, with %d replaced by
  // the count. Without a bar an "s" is appended.
  EXPECT_EQ(PluralText("file|%d files", 1), "file");
  EXPECT_EQ(PluralText("file|%d files", 3), "3 files");
  EXPECT_EQ(PluralText("layer", 2), "layers");
  EXPECT_EQ(PluralText("layer", 1), "layer");
  EXPECT_EQ(PluralText("one|many", 0), "many");

  // A number in parentheses after "Copy" is raised by one, and a plain "Copy of" becomes number 2.
  // Names that do not fit the pattern get a new "Copy of " in front.
  const struct {
    const char* name;
    const char* copy;
  } copies[] = {
      {"Sky", "Copy of Sky"},
      {"Copy of Sky", "Copy (2) of Sky"},
      {"Copy (2) of Sky", "Copy (3) of Sky"},
      {"Copy (9) of Sky", "Copy (10) of Sky"},
      {"Copy (x) of Sky", "Copy of Copy (x) of Sky"},
      {"Copy of ", "Copy of Copy of "},  // not longer than eight characters
      {"Copy (0)x", "Copy (1) of "},  // the rest after the number runs short
      {"Copy (5 of Sky", "Copy of Copy (5 of Sky"},
  };
  for (const auto& c : copies) EXPECT_EQ(MakeCopyName(c.name), c.copy) << c.name;
}

TEST(TextHelpers, CaptionsAndNames) {
  EXPECT_EQ(ShowHideCaption("Toolbar", 0), "Show Toolbar");
  EXPECT_EQ(ShowHideCaption("Toolbar", 1), "Hide Toolbar");
  EXPECT_EQ(StripEntryNameChars("a\"b{c}d"), "abcd");
  // Positions count from 1, which leaves 0 free to mean not found.
  EXPECT_EQ(LastPos(":", "a:b:c"), 4);
  EXPECT_EQ(LastPos(":", "abc"), 0);
  EXPECT_EQ(LastPos("bc", "abcabc"), 5);
}

TEST(TextHelpers, EscapingLineBreaks) {
  EXPECT_EQ(EscapeText("one\r\ntwo"), "one/ntwo");
  EXPECT_EQ(UnescapeText("one/ntwo"), "one\r\ntwo");
  // A slash is doubled because it starts an escape. A line feed without its carriage return is
  // dropped, so only CR LF pairs survive the round trip below.
  EXPECT_EQ(EscapeText("a/b\nc"), "a//bc");
  EXPECT_EQ(UnescapeText("a//b"), "a/b");
  EXPECT_EQ(UnescapeText("a/xb/"), "ab");  // unknown escapes and a final slash are dropped
  for (const char* text : {"", "x", "/n\r\n//", "line 1\r\nline 2\r\n\r\n/path/"})
    EXPECT_EQ(UnescapeText(EscapeText(text)), text) << text;
}

TEST(TextHelpers, CollapsingToOneLine) {
  // A CR LF pair shrinks to one blank together with the blanks around it, and to nothing at the
  // start of the text. Blanks elsewhere and a lone line feed stay, while a lone carriage return
  // becomes a blank.
  EXPECT_EQ(CollapseWhitespace("one\r\n  two"), "one two");
  EXPECT_EQ(CollapseWhitespace("one \r\ntwo"), "one two");
  EXPECT_EQ(CollapseWhitespace("one\r\n\r\ntwo"), "one two");
  EXPECT_EQ(CollapseWhitespace("\r\nstart"), "start");
  EXPECT_EQ(CollapseWhitespace("a  b\nc"), "a  b\nc");
  EXPECT_EQ(CollapseWhitespace("a\rb"), "a b");
}

}  // namespace
}  // namespace zt
