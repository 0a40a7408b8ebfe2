/*
 * Checks the values read from the body of an entry: title, author, creation date, rating, leading
 * comments and the formula files and entries it refers to. Most tests feed literal bodies to the
 * reading functions, which look for a setting in certain labelled sections and fall back to a
 * default when none fits. The last test goes through TEntryReader and TEntryData instead and shows
 * that a summary, once computed, outlives a change of the stored text.
 */
#include "formula/entries/EntrySummary.h"

#include <gtest/gtest.h>

#include "formula/entries/EntryFiles.h"

namespace zt {
namespace {

// A body may hold several of these sections, and FindEntrySettings collects values from each.
constexpr std::string_view kFormulaSections[] = {"TRANSFORM", "FORMULA", "INSIDE", "OUTSIDE"};

TEST(EntrySummary, FindsTheTitle) {
  // A quoted value ends at its closing quote, an unquoted one at the line end. A label has to
  // match as a whole, so myfractal is no section, while a setting name is also found inside a
  // longer word such as subtitle. Without a title the identifier passed in is returned, and
  // HasTitle tells this from a title that is present but empty.
  const struct {
    const char* Body;
    const char* Title;
    bool HasTitle;
  } cases[] = {
      {"fractal:\r\n  title=\"Deep Zoom\" width=640\r\n", "Deep Zoom", true},
      {"fractal:\r\n  title=\"\"\r\n", "Ident", true},  // an empty title stands for the identifier
      {"gradient:\r\n  TiTlE  =  Plain text\r\n", "Plain text", true},
      {"default:\r\n  title=\"Part one \\\r\n     part two\" x=1\r\n", "Part one part two", true},
      {"default:\r\n  ; title=\"commented\"\r\n", "Ident", false},
      {"layer:\r\n  title=\"Not here\"\r\n", "Ident", false},
      // the first section label that matches wins, in body order
      {"opacity:\r\n title=\"O\"\r\nfractal:\r\n title=\"F\"\r\n", "O", true},
      // a colon ends the section; the label is the run of letters right before it
      {"fractal: x=1 layer: title=\"L\"\r\n", "Ident", false},
      {"myfractal:\r\n  subtitle=\"Inside a word\"\r\n", "Ident", false},
      {"xdefault:\r\n  subtitle=\"Inside a word\"\r\n", "Ident", false},
      {"default:\r\n  subtitle=\"Inside a word\"\r\n", "Inside a word", true},
      {"default:\r\n  title", "Ident", false},
      {"default:\r\n  title\r\n", "Ident", false},
      {"default:\r\n  title = \"Caf\xE9\"\r\n", "Caf\xC3\xA9", true},
      {"", "Ident", false},
  };
  for (const auto& c : cases) {
    const TEntryTitle title = ReadEntryTitle(c.Body, "Ident");
    EXPECT_EQ(title.Title, c.Title) << c.Body;
    EXPECT_EQ(title.HasTitle, c.HasTitle) << c.Body;
  }
}

TEST(EntrySummary, CollectsEveryValueWithAList) {
  // In a search for ENTRY the colon of c:\Colors.zcl ends the inside section, so Lost is not
  // reached.
  const char* body =
      "fractal:\r\n  title=\"x\"\r\nformula:\r\n  filename=\"Standard.zfm\" entry=\"Mandel\"\r\n"
      "inside:\r\n  entry=\"JuliaSet\" filename=\"c:\\Colors.zcl\" entry=\"Lost\"\r\noutside:\r\n  filename=Plain.zcl entry=Smooth\r\n";
  // A colon ends a section even inside quotes, except in a value that was read.
  EXPECT_EQ(FindEntrySettings(body, "Id", "ENTRY", kFormulaSections),
            (std::vector<std::string>{"Mandel", "JuliaSet", "Smooth"}));
  // Here the same colon is part of a value being read and ends nothing. The unquoted value runs to
  // the line end and takes entry=Smooth along.
  EXPECT_EQ(FindEntrySettings(body, "Id", "FILENAME", kFormulaSections),
            (std::vector<std::string>{"Standard.zfm", "c:\\Colors.zcl", "Plain.zcl entry=Smooth"}));
  // Part of an entry name is enough, whatever its case, and an empty text matches too.
  EXPECT_TRUE(EntryUsesFormulaEntry(body, "Id", "julia"));
  EXPECT_TRUE(EntryUsesFormulaEntry(body, "Id", ""));
  EXPECT_FALSE(EntryUsesFormulaEntry(body, "Id", "spiral"));
  // The file is found without its folder and regardless of case.
  EXPECT_TRUE(EntryUsesFormulaFile(body, "Id", "COLORS.zcl"));
  EXPECT_FALSE(EntryUsesFormulaFile(body, "Id", "other.zfm"));
  // An empty setting name finds no values.
  EXPECT_TRUE(FindEntrySettings(body, "Id", "", kFormulaSections).empty());
}

TEST(EntrySummary, AuthorAndCreationDate) {
  // Credits hold a name, a semicolon and a date as month/day/year. Without a semicolon they give
  // no author. An author setting goes before them, while the date is still taken from the credits,
  // as with Ann. Month 13 gives no date but leaves the name usable.
  const struct {
    const char* Body;
    const char* Author;
    int Year, Month, Day;  // 0: no date
  } cases[] = {
      {"fractal:\r\n  credits=\"Jane Doe;3/7/2021;\"\r\n", "Jane Doe", 2021, 3, 7},
      {"fractal:\r\n  author=\"Ann\" credits=\"Jane Doe; 12/24/2019 ;x\"\r\n", "Ann", 2019, 12, 24},
      {"fractal:\r\n  credits=\"Nobody\"\r\n", "", 0, 0, 0},
      {"fractal:\r\n  credits=\"Jane;13/45/2000\"\r\n", "Jane", 0, 0, 0},
      {"fractal:\r\n  created=\"March 7, 2021\"\r\n", "", 2021, 3, 7},
      {"fractal:\r\n  created=\"someday\"\r\n", "", 0, 0, 0},
      {"layer:\r\n  author=\"Elsewhere\"\r\n", "", 0, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadEntryAuthor(c.Body, "Id"), c.Author) << c.Body;
    // A creation date of 0 stands for none, so EncodeDate is called only for cases that have one.
    const TDateTime expected = c.Year ? EncodeDate(c.Year, c.Month, c.Day) : 0;
    EXPECT_EQ(ReadEntryCreated(c.Body, "Id"), expected) << c.Body;
  }
}

TEST(EntrySummary, Rating) {
  // The value may be quoted and its case does not matter. An unknown word, or a rating in the
  // fractal section, leaves the entry unrated.
  const struct {
    const char* Body;
    TFormulaRating Rating;
  } cases[] = {
      {"default:\r\n  rating=recommended\r\n", TFormulaRating::frRecommended},
      {"default:\r\n  rating = \"Average\"\r\n", TFormulaRating::frAverage},
      {"default:\r\n  rating=NOTRECOMMENDED\r\n", TFormulaRating::frNotRecommended},
      {"default:\r\n  rating=great\r\n", TFormulaRating::frUnrated},
      {"fractal:\r\n  rating=recommended\r\n", TFormulaRating::frUnrated},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadEntryRating(c.Body, "Id"), c.Rating) << c.Body;
}

TEST(EntrySummary, LeadingComments) {
  // Reading stops at the first line without a comment, even an empty one at the top, which
  // TEntryStream::Comments would skip. Text before the semicolon does not matter, and a bare ';'
  // on top adds no line.
  const struct {
    const char* Body;
    const char* Comments;
  } cases[] = {
      {"; First line\r\n;   second\r\n\t;third\r\ninit:\r\n; not any more\r\n", "First line\r\nsecond\r\nthird"},
      {"init: ; after text\r\n; next\r\nz=0\r\n", "after text\r\nnext"},
      {"\r\n; after a blank line\r\n", ""},
      {"   \r\n; after a blank line\r\n", ""},
      {";\r\n; x", "x"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadEntryComments(c.Body), c.Comments) << c.Body;
}

TEST(EntrySummary, EntryDataCachesItsSummaries) {
  const std::string text =
      "Deep {\r\n; A deep zoom.\r\nfractal:\r\n  title=\"Deep Zoom\" credits=\"Jane;3/7/2021;\"\r\n"
      "formula:\r\n  filename=\"Std.zfm\" entry=\"JuliaSet\"\r\n}\r\n"
      "Untitled {\r\ndefault:\r\n  rating=average\r\n}\r\n";
  TMemoryStream storage;
  storage.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
  storage.SetPosition(0);
  // The reader works on this storage, so text overwritten in it later is what the entries read
  // next.
  auto reader = std::make_unique<TEntryReader>(storage, 0);
  TEntryData& deep = reader->GetEntryData(0);
  EXPECT_EQ(deep.Title(), "Deep Zoom");
  EXPECT_TRUE(deep.HasTitle());
  EXPECT_EQ(deep.Author(), "Jane");
  EXPECT_EQ(deep.Created(), EncodeDate(2021, 3, 7));
  EXPECT_EQ(deep.Comments(), "A deep zoom.");
  EXPECT_EQ(deep.Rating(), TFormulaRating::frUnrated);
  EXPECT_TRUE(deep.UsesFormulaEntry("julia"));
  EXPECT_TRUE(deep.UsesFormulaFile("std.zfm"));
  TEntryData& untitled = reader->GetEntryData(1);
  EXPECT_EQ(untitled.Title(), "Untitled");
  EXPECT_FALSE(untitled.HasTitle());
  EXPECT_EQ(untitled.Rating(), TFormulaRating::frAverage);
  EXPECT_EQ(reader->FindEntryByTitle("deep zoom"), 0);
  // Without a title setting the identifier serves as the title.
  EXPECT_EQ(reader->FindEntryByTitle("UNTITLED"), 1);
  // Deep is the identifier and a part of the title, and neither is enough: the whole title has to
  // match.
  EXPECT_EQ(reader->FindEntryByTitle("Deep"), -1);
  // Asked again after the stored text changed under the same offsets, the summaries are the ones computed
  // before: each is computed once per entry object.
  std::string changed = text;
  // Letters become Q one for one and blanks stay, so no offset moves: "Deep Zoom" turns into "QQQQ
  // QQQQ".
  for (const char* from : {"Deep Zoom", "Jane", "A deep", "average"}) {
    const std::size_t at = changed.find(from);
    for (std::size_t i = 0; from[i] != '\0'; ++i) changed[at + i] = from[i] == ' ' ? ' ' : 'Q';
  }
  storage.SetPosition(0);
  storage.WriteBuffer(changed.data(), static_cast<std::int64_t>(changed.size()));
  // Contents read earlier have to go first, or the entry could still show the old text.
  reader->ReleaseContents();
  // Shows that the entry now reads the changed text; otherwise the checks below would prove
  // nothing about the summaries.
  ASSERT_NE(deep.Contents().find("QQQQ QQQQ"), std::string::npos);
  EXPECT_EQ(deep.Title(), "Deep Zoom");
  EXPECT_EQ(deep.Author(), "Jane");
  EXPECT_EQ(deep.Comments(), "A deep zoom.");
  EXPECT_EQ(untitled.Rating(), TFormulaRating::frAverage);
}

}  // namespace
}  // namespace zt
