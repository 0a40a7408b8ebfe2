/*
 * Runs searches over the fixture's files and compares what they report with exact expected lists.
 * A search is built from a file type and criteria, gets its callbacks, and then walks a folder or
 * a single text, calling back for what it finds before the call returns. The callbacks write into
 * locals of the test, so they must be set before the search starts. The last test leaves the
 * search aside and checks class restrictions directly on entries opened through the file manager.
 */
#include "editor/formulaeditor/EntrySearch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "controls/settings/UIConfigManager.h"
#include "editor/formulaeditor/ClassRestriction.h"
#include "editor/tests/EntryFixture.h"
#include "formula/entries/EntryFiles.h"
#include "formula/entries/FileManager.h"
#include "foundation/TextConversion.h"

namespace zt {
namespace {

using test::TEntryFixture;

// Rows is compared as a whole vector, so the order of the finds matters as much as their titles.
struct TSearchCase {
  const char* Name;
  TFileTypeId Kind;
  TEntrySearchCriteria Criteria;
  std::vector<std::string> Rows;  // "title" or "title @ file" for files below the root's subfolder
  bool Subfolders = true;
};

class EntrySearchTest : public TEntryFixture {
 protected:
  // The titles found, each with its file's name relative to the root.
  std::vector<std::string> Run(TFileTypeId kind, const TEntrySearchCriteria& criteria, bool subfolders) {
    std::vector<std::string> rows;
    TEntrySearch search(FileTypeList().FileTypes(kind), criteria);
    // The path is made relative to the root so that the expected rows don't depend on where the
    // fixture put its files.
    search.OnFound = [&](const TFoundEntry& found) {
      rows.push_back(found.Title + " @ " + std::filesystem::relative(found.FileName, Root()).string());
    };
    // True means the search ran to its end; one stopped through Yield returns false.
    EXPECT_TRUE(search.SearchFolder(Root(), subfolders));
    return rows;
  }
};

TEST_F(EntrySearchTest, SearchesByKindAndCriteria) {
  using enum TFileTypeId;
  // Title matches a part of the title in any case: "SPIRAL" finds both "Deep spiral" and "My
  // spiral". "Both" is expected under inside and outside colorings alike, and a class restriction
  // is met by the named class itself as well as by its descendants, here even one in another file.
  const std::vector<TSearchCase> cases = {
      {"every parameter set, subfolders first, .zpr before .par, no comment blocks",
       fiParameters,
       {},
       {"Deep spiral @ sub/more.zpr", "My spiral @ a.zpr", "Other @ a.zpr", "Legacy @ b.par"}},
      {"without subfolders", fiParameters, {}, {"My spiral @ a.zpr", "Other @ a.zpr", "Legacy @ b.par"}, false},
      {"a title in capitals", fiParameters, {.Title = "SPIRAL"}, {"Deep spiral @ sub/more.zpr", "My spiral @ a.zpr"}},
      {"author", fiParameters, {.Author = "ann"}, {"My spiral @ a.zpr"}},
      {"formula file", fiParameters, {.FormulaFiles = "*spirals*"}, {"My spiral @ a.zpr"}},
      {"formula entry", fiParameters, {.Formulas = "wave"}, {"Other @ a.zpr"}},
      {"identifier and comments", fiParameters, {.Comments = "second", .Identifier = "spir"}, {"My spiral @ a.zpr"}},
      {"a word of the file names", fiFormula, {.Files = "*pir*"}, {"Spiral @ spirals.zfm"}},
      {"inside colorings", fiInside, {}, {"Inside only @ colors.zcl", "Both @ colors.zcl"}},
      {"outside colorings", fiOutside, {}, {"Outside only @ colors.zcl", "Both @ colors.zcl"}},
      {"classes deriving from Base",
       fiClass,
       {.Restriction = "lib1.zlb:BASE"},
       {"Base @ lib1.zlb", "Mid @ lib1.zlb", "Leaf @ lib2.zlb"}},
  };
  for (const TSearchCase& c : cases) EXPECT_EQ(Run(c.Kind, c.Criteria, c.Subfolders), c.Rows) << c.Name;
}

TEST_F(EntrySearchTest, TheFoundEntrysColumnsAndRatings) {
  std::vector<TFoundEntry> found;
  TEntrySearch parameters(FileTypeList().FileTypes(TFileTypeId::fiParameters), {.Author = "Ann"});
  parameters.OnFound = [&](const TFoundEntry& entry) { found.push_back(entry); };
  ASSERT_TRUE(parameters.SearchFolder(Root(), false));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].Identifier, "MySpiral");
  // The run of three spaces inside the comment is expected to survive.
  EXPECT_EQ(found[0].Comments, "First line, second   line.");
  EXPECT_EQ(found[0].Author, "Ann Smith");
  EXPECT_EQ(DateToLongText(found[0].Created), "March 5, 2004");
  EXPECT_EQ(found[0].FileName, Root() + "/a.zpr");
  EXPECT_EQ(found[0].Rating, TFormulaRating::frUnrated);  // its own rating does not count

  // Both searches append to the same vector, so the parameter set found above must go before the
  // formulas are counted and indexed.
  found.clear();
  FormulaRatings().UpdateRatings();
  TEntrySearch formulas(FileTypeList().FileTypes(TFileTypeId::fiFormula), {});
  formulas.OnFound = [&](const TFoundEntry& entry) { found.push_back(entry); };
  ASSERT_TRUE(formulas.SearchFolder(Root(), false));
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].Rating, TFormulaRating::frRecommended);     // by the private ratings file
  EXPECT_EQ(found[1].Rating, TFormulaRating::frNotRecommended);  // by its own setting
}

TEST_F(EntrySearchTest, AnEditorsTextAndAStop) {
  std::vector<std::string> titles;
  TEntrySearch text(FileTypeList().FileTypes(TFileTypeId::fiFormula), {.Title = "o"});
  text.OnFound = [&](const TFoundEntry& entry) {
    titles.push_back(entry.Title);
    EXPECT_EQ(entry.FileName, "");
  };
  // Traced with the title "o": the first entry is reported by its title setting, "Two", not by its
  // name "One"; "Three" has no "o"; the comment block is skipped although "comment" has one;
  // "Four" matches.
  EXPECT_TRUE(text.SearchText("One {\ndefault:\n  title = \"Two\"\n}\nThree {\n}\ncomment {\n}\nFour {\n}\n"));
  EXPECT_EQ(titles, (std::vector<std::string>{"Two", "Four"}));

  int files = 0;
  std::vector<std::string> found;
  TEntrySearch stopped(FileTypeList().FileTypes(TFileTypeId::fiParameters), {});
  stopped.OnFile = [&](const std::string&) { ++files; };
  stopped.OnFound = [&](const TFoundEntry& entry) { found.push_back(entry.Title); };
  // Asked during the search, this turns true once something is found and so stops it. Subfolders
  // come first, so the one file visited is the one holding "Deep spiral".
  stopped.Yield = [&] { return !found.empty(); };
  EXPECT_FALSE(stopped.SearchFolder(Root(), true));
  EXPECT_EQ(files, 1);
  EXPECT_EQ(found, std::vector<std::string>{"Deep spiral"});
}

TEST_F(EntrySearchTest, ClassRestrictionsFollowTheAncestorsAcrossFiles) {
  struct TCase {
    const char* File;
    const char* Class;
    const char* Restriction;
    bool Holds;
  };
  // An empty restriction admits the class, and the class name after the colon is matched in any
  // case. The relation runs one way: Mid satisfies Base, but Base does not satisfy Mid. Leaf
  // reaches Base through Mid, across two files.
  const TCase cases[] = {
      {"lib1.zlb", "Mid", "", true},                  {"lib1.zlb", "Base", "lib1.zlb:base", true},
      {"lib1.zlb", "Mid", "lib1.zlb:Base", true},     {"lib2.zlb", "Leaf", "lib1.zlb:Base", true},
      {"lib2.zlb", "Leaf", "lib1.zlb:Mid", true},     {"lib1.zlb", "Base", "lib1.zlb:Mid", false},
      {"lib1.zlb", "LoopA", "lib1.zlb:Base", false},  {"lib1.zlb", "Lost", "lib1.zlb:Base", false},
      {"lib2.zlb", "Untitled", "lib1.zlb:Base", false},
  };
  for (const TCase& c : cases) {
    const std::string fileName = Root() + "/" + c.File;
    TEntryFile& file = FileManager().OpenEntryFile(fileName, TEntryFileMode::efOpenExisting);
    const std::int32_t index = file.FindEntry(c.Class, TEntryKind::ekClass);
    // A negative index means the class was not found, and it must not reach GetEntryData.
    ASSERT_GE(index, 0) << c.Class;
    EXPECT_EQ(ClassMatchesRestriction(file.GetEntryData(index), fileName, c.Restriction), c.Holds)
        << c.Class << " ~ " << c.Restriction;
    // Pairs with OpenEntryFile above; the entry's data is used only before this.
    file.Release();
  }
}

}  // namespace
}  // namespace zt
