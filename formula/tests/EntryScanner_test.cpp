/*
 * Checks how entries are found in raw storage text and how their names are put together. The
 * scanner tests run ScanEntries over small files through Scan and compare what the entries report,
 * cutting the body bytes out of the same string with Body. ParseEntryHeader is tested on its own
 * first, as it turns the text before a brace into a kind, an identifier and an option. The last
 * two tests cover the helpers that split, join, format and describe identifiers.
 */
#include "formula/entries/EntryScanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formula/entries/EntryNames.h"

namespace zt {
namespace {

// Gathers what ScanEntries hands to its callback, so that a test can check the number of entries
// and look at them by index.
std::vector<TScannedEntry> Scan(const std::string& storage) {
  std::vector<TScannedEntry> entries;
  ScanEntries(storage, [&](const TScannedEntry& e) { entries.push_back(e); });
  return entries;
}

// BodyOffset and BodySize count bytes of the stored text, so the storage passed here must be the
// one the entry was scanned from.
std::string Body(const std::string& storage, const TScannedEntry& e) {
  return storage.substr(static_cast<std::size_t>(e.BodyOffset), static_cast<std::size_t>(e.BodySize));
}

TEST(EntryHeader, ParsesByTheHeaderRules) {
  struct Case {
    std::string text;
    THeaderKind kind;
    std::string identifier;
    std::string option;
  };
  // The identifier is the last word before the brace or the option. An option counts only when its
  // parenthesis closes right before the brace, and it opens at the last '(', so name(a(b)) splits
  // into "name(a" and "b)". The class word counts only at the start of the line, which makes
  // "public class Sub" an ordinary entry. After an earlier '}' an entry may lack an identifier,
  // while blanks or an option alone are no header.
  const Case cases[] = {
      {"Mandel {", THeaderKind::hkEntry, "Mandel", ""},
      {"Mandel(XAXIS) {", THeaderKind::hkEntry, "Mandel", "XAXIS"},
      {"Mandel ( \t x y\t ) \t{", THeaderKind::hkEntry, "Mandel", "x y"},
      {"class Sub(lib.zlb:Base) {", THeaderKind::hkClass, "Sub", "lib.zlb:Base"},
      {"  CLASS \t Sub {", THeaderKind::hkClass, "Sub", ""},
      {"public class Sub {", THeaderKind::hkEntry, "Sub", ""},
      {"comment {", THeaderKind::hkComment, "comment", ""},
      {"some text CoMmEnT {", THeaderKind::hkComment, "CoMmEnT", ""},
      {"free text before name.v2 {", THeaderKind::hkEntry, "name.v2", ""},
      {"a } b {", THeaderKind::hkEntry, "b", ""},
      {"x}y {", THeaderKind::hkEntry, "y", ""},
      {"x } {", THeaderKind::hkEntry, "", ""},
      {"n\xE9 {", THeaderKind::hkEntry, "n\xC3\xA9", ""},  // stored as Windows-1252, reported as UTF-8
      {"name(a(b)) {", THeaderKind::hkEntry, "name(a", "b)"},
      {"   {", THeaderKind::hkNone, "", ""},
      {"{", THeaderKind::hkNone, "", ""},
      {"(opt) {", THeaderKind::hkNone, "", ""},
      {" (opt) {", THeaderKind::hkNone, "", ""},
  };
  for (const auto& c : cases) {
    const TEntryHeader header = ParseEntryHeader(c.text);
    EXPECT_EQ(header.Kind, c.kind) << c.text;
    // Without a header the identifier and option have no expected value.
    if (c.kind == THeaderKind::hkNone) continue;
    EXPECT_EQ(header.Identifier, c.identifier) << c.text;
    EXPECT_EQ(header.Option, c.option) << c.text;
  }
}

TEST(EntryScanner, BodyStartsOnTheLineAfterABareHeader) {
  // The free text takes 11 bytes and its line end 2, so the identifier is at offset 13. Rows count
  // from 0: the header is on row 1 and the body starts on row 2.
  const std::string file = "; free text\r\nMandel {\r\n  z = 0\r\n}\r\n";
  const auto entries = Scan(file);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].Identifier, "Mandel");
  EXPECT_EQ(entries[0].IdentifierOffset, 13);
  EXPECT_EQ(entries[0].Position, (TCodePosition{2, 0}));
  EXPECT_EQ(Body(file, entries[0]), "  z = 0\r\n");
}

TEST(EntryScanner, OneLineEntryStartsAfterTheBrace) {
  const std::string file = "a {}\nJulia(YAXIS) { z=1 }\n";
  const auto entries = Scan(file);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(Body(file, entries[0]), "");
  EXPECT_EQ(entries[1].Identifier, "Julia");
  EXPECT_EQ(entries[1].Option, "YAXIS");
  // The brace is at column 13 of row 1 and the body begins right after it.
  EXPECT_EQ(entries[1].Position, (TCodePosition{1, 14}));
  EXPECT_EQ(Body(file, entries[1]), " z=1 ");
}

TEST(EntryScanner, ClassEntryBeginsAtItsLine) {
  const std::string file = "x {\n}\n  class Sub(lib.zlb:Base) {\n}\n";
  const auto entries = Scan(file);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].Kind, TEntryKind::ekClass);
  EXPECT_EQ(entries[1].Option, "lib.zlb:Base");
  // For a class the offset is that of its line, indentation included: the first entry takes 4 + 2
  // = 6 bytes.
  EXPECT_EQ(entries[1].IdentifierOffset, 6);
}

TEST(EntryScanner, BracesInCommentsAndStringsDoNotCloseTheEntry) {
  // A backslash continues the string even with blanks between it and the line end, so the '}' that
  // opens the next line is still quoted.
  const std::string file =
      "a {\n"
      "  x = 1 ; a } in a comment\n"
      "  s = \"a } in a string\"\n"
      "  t = \"continued \\  \n"
      "  } still in the string\"\n"
      "}\n";
  const auto entries = Scan(file);
  ASSERT_EQ(entries.size(), 1u);
  // All but the 4 bytes of the header line and the 2 bytes of the closing line belong to the body.
  EXPECT_EQ(entries[0].BodySize, static_cast<std::int64_t>(file.size() - 6));
}

TEST(EntryScanner, ContinuedStringWorksWithCrLfLineEnds) {
  const std::string file = "a {\r\n  t = \"x \\\r\n } y\"\r\n}\r\n";
  const auto entries = Scan(file);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(Body(file, entries[0]), "  t = \"x \\\r\n } y\"\r\n");
}

TEST(EntryScanner, AStringEndsAtTheLineEnd) {
  // No backslash continues the open string, so the brace on the next line still closes the entry.
  const std::string file = "a {\n s = \"open\n}\n";
  ASSERT_EQ(Scan(file).size(), 1u);
}

TEST(EntryScanner, DuplicatesAreListedAndOpenEntriesDropped) {
  // Identifiers that differ only in case are both reported, and the entry without a closing brace
  // is left out.
  const auto entries = Scan("a {\n}\nA {\n}\nopen {\n");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].Identifier, "a");
  EXPECT_EQ(entries[1].Identifier, "A");
}

TEST(EntryScanner, FreeTextWithABraceStartsAnEntry) {
  const auto entries = Scan("Some notes about the { file }\nreal {\n}\n");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].Identifier, "the");
  EXPECT_EQ(entries[1].Identifier, "real");
}

TEST(EntryScanner, AHeaderInsideABodyRestartsTheEntry) {
  // The header of b starts over, so the one closing brace ends b and nothing is reported for a.
  const std::string file = "a {\nb {\nz\n}\n";
  const auto entries = Scan(file);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].Identifier, "b");
  EXPECT_EQ(Body(file, entries[0]), "z\n");
}

TEST(EntryScanner, LoneCrAndLfCountAsLineEnds) {
  // CR LF is one line end but LF CR counts as two: y closes on row 3, z stands on row 5 and its
  // body starts on row 6.
  const auto entries = Scan("x {\r}\ry {\n}\n\rz {\r\n}");
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].Position, (TCodePosition{1, 0}));
  EXPECT_EQ(entries[1].Position, (TCodePosition{3, 0}));
  EXPECT_EQ(entries[2].Position, (TCodePosition{6, 0}));
}

TEST(EntryScanner, ABraceLooksBackAtMostOneHeaderLength) {
  // Header lines are expected below 4096 bytes: a brace sees only the 4095 bytes before it.
  const std::string longName(5000, 'n');
  const auto entries = Scan("class " + longName + " {\n}\n" +                // brace at 5007
                            "class" + std::string(4088, ' ') + "C {}\n" +    // the class word just inside
                            "class" + std::string(4089, ' ') + "D {}\n");    // and just outside
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].Kind, TEntryKind::ekEntry);
  // The brace sees offsets 912 to 5006. The last of these is a blank, so 4094 letters of the name
  // remain and the class word is lost.
  EXPECT_EQ(entries[0].Identifier, std::string(4094, 'n'));
  EXPECT_EQ(entries[0].IdentifierOffset, 5007 - 4095);
  // 5 + 4088 + 1 + 1 bytes make 4095, which just reaches the start of the class word. One more
  // blank leaves "lass", mere text before D.
  EXPECT_EQ(entries[1].Kind, TEntryKind::ekClass);
  EXPECT_EQ(entries[1].Identifier, "C");
  EXPECT_EQ(entries[2].Kind, TEntryKind::ekEntry);
  EXPECT_EQ(entries[2].Identifier, "D");
}

TEST(EntryScanner, EveryBraceOfALineSeesItsOwnHeader) {
  // Each brace examines the line up to itself, earlier braces and parentheses included.
  const auto entries = Scan("a{b(x) {c) {\n}\nx(y)z{}(w){}\n");
  ASSERT_EQ(entries.size(), 3u);
  // The third brace counts here: the only '(' before it opens the option and the ')' next to it
  // closes it.
  EXPECT_EQ(entries[0].Identifier, "a{b");
  EXPECT_EQ(entries[0].Option, "x) {c");
  // The ')' does not stand right before the brace, so the parentheses stay in the identifier.
  EXPECT_EQ(entries[1].Identifier, "x(y)z");
  EXPECT_EQ(entries[1].Option, "");
  // The '}' before (w) cuts off the earlier text, which leaves an option without an identifier.
  EXPECT_EQ(entries[2].Identifier, "");
  EXPECT_EQ(entries[2].Option, "w");
}

TEST(EntryNames, SplitAndJoinUseTheLastColon) {
  std::string file, identifier;
  // The colon of the drive stays in the file part.
  SplitFileAndIdentifier("C:\\f\\a.zfm:Mandel", file, identifier);
  EXPECT_EQ(file, "C:\\f\\a.zfm");
  EXPECT_EQ(identifier, "Mandel");
  SplitFileAndIdentifier("Mandel", file, identifier);
  EXPECT_EQ(file, "");
  EXPECT_EQ(identifier, "Mandel");
  EXPECT_EQ(JoinFileAndIdentifier("a.zfm", "M"), "a.zfm:M");
  EXPECT_EQ(JoinFileAndIdentifier("", "M"), "M");
}

TEST(EntryNames, HeadersIdentifiersAndDescriptions) {
  EXPECT_EQ(FormatEntryHeader("Sub", "lib.zlb:Base", TEntryKind::ekClass), "class Sub(lib.zlb:Base) {\r\n");
  EXPECT_EQ(FormatEntryHeader("M", "", TEntryKind::ekEntry), "M {\r\n");
  // Blanks and punctuation are dropped and the letter after them is capitalized; with nothing left
  // the result is Default.
  EXPECT_EQ(MakeEntryIdentifier("my (nice) formula: v2; {x}"), "myNiceFormulaV2X");
  EXPECT_EQ(MakeEntryIdentifier(" \t()"), "Default");
  EXPECT_EQ(UnderscoresToSpaces("a_b_c"), "a b c");
  EXPECT_TRUE(IsCommentIdentifier("Comment"));
  EXPECT_FALSE(IsCommentIdentifier("Comments"));
  // For a class the last argument chooses between "plug-in" and "class"; the ordinary entry gets
  // neither word.
  EXPECT_EQ(DescribeEntry("a.zfm", "M", TEntryKind::ekEntry, true), "'M' in 'a.zfm'");
  EXPECT_EQ(DescribeEntry("l.zlb", "C", TEntryKind::ekClass, false), "class 'C' in 'l.zlb'");
  EXPECT_EQ(DescribeEntry("l.zlb", "C", TEntryKind::ekClass, true), "plug-in 'C' in 'l.zlb'");
}

}  // namespace
}  // namespace zt
