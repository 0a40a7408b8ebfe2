/*
 * Checks how formula ratings are looked up in a private and a public Ratings.txt and how they are
 * written back. The ratings object asks a callback for its folders, and the fixture answers from a
 * map, so a test can redirect a folder at any time and call UpdateRatings to have it followed.
 * SetRating rewrites the private file, whose bytes are then compared exactly.
 */
#include "formula/entries/FormulaRatings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "formula/tests/TestFiles.h"

namespace zt {
namespace {

class FormulaRatingsTest : public ::testing::Test {
 protected:
  FormulaRatingsTest()
      : FRatings([this](TFolderType folder) { return FFolderPaths[folder]; }) {
    FFolderPaths[TFolderType::foFormula] = FFolder.Path() + "/private";
    FFolderPaths[TFolderType::foFormulaPublic] = FFolder.Path() + "/public";
  }

  std::string WritePrivate(const std::string& bytes) { return FFolder.Write("private/Ratings.txt", bytes); }
  std::string WritePublic(const std::string& bytes) { return FFolder.Write("public/Ratings.txt", bytes); }

  TFormulaRating Get(const std::string& file, const std::string& entry,
                     TFormulaRating own = TFormulaRating::frUnrated) {
    return FRatings.GetRating(file, entry, own);
  }

  test::TScratchFolder FFolder;
  // Declared before FRatings, whose callback reads this map, so it is constructed earlier and
  // destroyed later.
  std::map<TFolderType, std::string> FFolderPaths;
  TFormulaRatings FRatings;
};

TEST_F(FormulaRatingsTest, PrivateBeforeOwnBeforePublic) {
  WritePrivate("a.zfm:Mandel=N\r\nA.ZFM=R\r\n");
  WritePublic("a.zfm:mandel=R\r\na.zfm:Julia=N\r\na.zfm:Other=r\r\na.zfm:Odd=x\r\nb.zfm=A\r\n");
  FRatings.UpdateRatings();
  // The private N wins over the R passed in, and Mandel is found as MANDEL because names match
  // without regard to case.
  EXPECT_EQ(Get("a.zfm", "MANDEL", TFormulaRating::frRecommended), TFormulaRating::frNotRecommended);
  EXPECT_EQ(Get("a.zfm", "Julia", TFormulaRating::frAverage), TFormulaRating::frAverage);
  EXPECT_EQ(Get("a.zfm", "Julia"), TFormulaRating::frNotRecommended);
  EXPECT_EQ(Get("a.zfm", "Other"), TFormulaRating::frAverage);  // letters compare exactly
  // A letter that is not recognised still counts as a rating and reads as average, not as unrated.
  EXPECT_EQ(Get("a.zfm", "Odd"), TFormulaRating::frAverage);
  // An empty entry name asks for the rating of the file as a whole, here from the line A.ZFM=R.
  EXPECT_EQ(Get("a.zfm", ""), TFormulaRating::frRecommended);
  EXPECT_EQ(Get("b.zfm", ""), TFormulaRating::frAverage);
  EXPECT_EQ(Get("c.zfm", "x"), TFormulaRating::frUnrated);
}

TEST_F(FormulaRatingsTest, SettingWritesThePrivateFileInWindows1252) {
  // Makes the private folder exist without a ratings file in it; SetRating fails when the folder
  // is absent.
  FFolder.Write("private/keep", "");
  FRatings.SetRating(TFormulaRating::frRecommended, "caf\xC3\xA9.zfm", "Mandel");
  FRatings.SetRating(TFormulaRating::frNotRecommended, "b.zfm", "");
  FRatings.SetRating(TFormulaRating::frAverage, "CAF\xC3\xA9.zfm", "mandel");
  // The third call replaced the line of the first one in place and brought its own spelling along.
  // The two UTF-8 bytes C3 A9 are stored as the single byte E9.
  EXPECT_EQ(test::ReadFile(FFolderPaths[TFolderType::foFormula] + "/Ratings.txt"),
            "CAF\xE9.zfm:mandel=A\r\nb.zfm=N\r\n");
  FRatings.SetRating(TFormulaRating::frUnrated, "caf\xC3\xA9.zfm", "MANDEL");
  // Setting a rating to unrated removes its line.
  EXPECT_EQ(test::ReadFile(FFolderPaths[TFolderType::foFormula] + "/Ratings.txt"), "b.zfm=N\r\n");
  EXPECT_EQ(Get("b.zfm", ""), TFormulaRating::frNotRecommended);
}

TEST_F(FormulaRatingsTest, AByteOrderMarkIsKept) {
  struct Case {
    std::string stored;
    std::string written;
  };
  // The new line follows the encoding that the mark announces, and an unfinished or bare line end
  // before it is completed to CR LF. The UTF-16 texts carry explicit lengths because their zero
  // bytes would otherwise end them early.
  const Case cases[] = {
      {"\xEF\xBB\xBF" "a=R\nx\xC3\xA9=N",
       "\xEF\xBB\xBF" "a=R\r\nx\xC3\xA9=N\r\nnew=A\r\n"},
      {std::string("\xFF\xFE" "a\0=\0R\0\r\0\n\0", 12),
       std::string("\xFF\xFE" "a\0=\0R\0\r\0\n\0n\0e\0w\0=\0A\0\r\0\n\0", 26)},
      {std::string("\xFE\xFF\0a\0=\0R\xD8\x3D\xDE\x00\0\r", 14),
       std::string("\xFE\xFF\0a\0=\0R\xD8\x3D\xDE\x00\0\r\0\n\0n\0e\0w\0=\0A\0\r\0\n", 30)},
      {"a=R\r\n\r\n\xE9=N\r", "a=R\r\n\r\n\xE9=N\r\nnew=A\r\n"},
  };
  long time = 3000;
  for (const Case& c : cases) {
    const std::string path = WritePrivate(c.stored);
    // The path repeats, so each round gets its own modification time and two quick writes cannot
    // share one.
    test::SetModificationTime(path, ++time);
    FRatings.SetRating(TFormulaRating::frAverage, "new", "");
    EXPECT_EQ(test::ReadFile(path), c.written);
    std::remove(path.c_str());
  }
}

TEST_F(FormulaRatingsTest, FollowsAChangedFolderAndAChangedFile) {
  WritePrivate("a=R\r\n");
  FFolder.Write("other/Ratings.txt", "a=N\r\n");
  FRatings.UpdateRatings();
  EXPECT_EQ(Get("a", ""), TFormulaRating::frRecommended);
  FFolderPaths[TFolderType::foFormula] = FFolder.Path() + "/other";
  FRatings.UpdateRatings();
  EXPECT_EQ(Get("a", ""), TFormulaRating::frNotRecommended);
  const std::string path = FFolder.Write("other/Ratings.txt", "a=A\r\n");
  // Both versions are 5 bytes long, so the size cannot tell them apart; the time can.
  test::SetModificationTime(path, 4000);
  FRatings.UpdateRatings();
  EXPECT_EQ(Get("a", ""), TFormulaRating::frAverage);
  FFolderPaths[TFolderType::foFormula] = FFolder.Path() + "/missing";
  FRatings.UpdateRatings();
  // A folder without a ratings file drops the ratings loaded before.
  EXPECT_EQ(Get("a", ""), TFormulaRating::frUnrated);
}

TEST_F(FormulaRatingsTest, AFailedWriteIsReported) {
  FFolderPaths[TFolderType::foFormula] = FFolder.Path() + "/no/such/folder";
  EXPECT_ANY_THROW(FRatings.SetRating(TFormulaRating::frRecommended, "a.zfm", ""));
}

}  // namespace
}  // namespace zt
