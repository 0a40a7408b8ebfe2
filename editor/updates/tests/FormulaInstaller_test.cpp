/*
 * Installs archives and single files into a scratch formula folder and compares the resulting
 * files, file times, log, counters and messages with what is expected. Well-formed archives come
 * from Python's zipfile, damaged ones are put together byte by byte or cut short. The fixture
 * connects the installer's callbacks to its own lists: questions and summaries are recorded, and
 * replies to replace questions are taken from FAnswers, which a test fills before it installs. The
 * installer and the fixture share one ratings object, so a test can see whether an installation
 * refreshed it.
 */
#include "editor/updates/FormulaInstaller.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <thread>

#include "editor/updates/FormulaDownload.h"
#include "editor/updates/ZipReader.h"
#include "editor/updates/tests/UpdatesTestTools.h"
#include "formula/entries/FormulaRatings.h"
#include "foundation/streams/Stream.h"
#include "foundation/tests/TestEnvironment.h"

namespace zt {
namespace {

namespace fs = std::filesystem;
using test::Quoted;

// A Python tuple that becomes the time of each entry. ZIP stores times in steps of two seconds, so
// the seconds have to be even to come back unchanged.
constexpr const char* kArchiveTime = "(2024, 3, 5, 14, 7, 32)";

// The log without its first line, which carries the time of the run.
std::string LogBody(const std::string& log) {
  // With start position 0, rfind can match only at the beginning, which makes it a test for the
  // prefix.
  EXPECT_EQ(log.rfind("; Formula update log on ", 0), 0u) << log;
  return log.substr(log.find('\n') + 1);
}

// Local time of a file as "yyyymmdd.hhmmss", as zipinfo -T shows archive times.
std::string FileTimeText(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  std::tm local{};
  ::localtime_r(&status.st_mtime, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d.%H%M%S", &local);
  return text;
}

// touch reads the text as local time, which matches the local time that FileTimeText gives back.
void SetFileTime(const std::string& path, const char* time) {
  test::RunCommand("touch -d " + Quoted(time) + " " + Quoted(path));
}

// A formula folder with its public folder inside, an installer over them and the answers it was given.
class FormulaInstallerTest : public ::testing::Test {
 protected:
  std::string Formulas(const std::string& relative = {}) const { return FScratch.Path("Formulas/" + relative); }
  std::string Public(const std::string& relative = {}) const { return Formulas("Public/" + relative); }

  // Folder types other than the two used here get an empty path.
  std::string Folder(TFolderType type) const {
    return type == TFolderType::foFormula ? Formulas() : type == TFolderType::foFormulaPublic ? Public() : "";
  }

  // Writes an archive with Python's zipfile: each entry a (name, text) pair, all with one time.
  std::string Archive(const std::vector<std::pair<std::string, std::string>>& entries) const {
    // The name is fixed, so each call overwrites the archive of the call before; install one
    // before building the next.
    const std::string archive = FScratch.Path("update.zip");
    std::string script = "import zipfile\nwith zipfile.ZipFile(" + Quoted(archive) + ", 'w') as z:\n";
    for (const auto& [name, text] : entries)
      script += "  z.writestr(zipfile.ZipInfo(" + test::PythonText(name) + ", " + kArchiveTime + "), " +
                test::PythonBytes(text) + ", zipfile.ZIP_DEFLATED)\n";
    test::RunPython(script);
    return archive;
  }

  // The callbacks capture the fixture, so the installer must not outlive the test. Tests make a
  // new one where they need fresh counters and no earlier "to all" answer.
  std::unique_ptr<TFormulaInstaller> MakeInstaller() {
    auto installer = std::make_unique<TFormulaInstaller>([this](TFolderType type) { return Folder(type); }, &FRatings);
    installer->OnAskShowLog = [this](const std::string& question) {
      FSummaries.push_back(question);
      // Declines the log, so nothing may be opened; the OnOpenDocument handler below turns an
      // attempt into a failure.
      return false;
    };
    installer->OnAskReplace = [this](const std::string& question) {
      FQuestions.push_back(question);
      // The question has just been added, so the first one reads FAnswers[0]. A test that sets
      // answers needs one for each question it expects, since the index is not checked; with no
      // answers at all the reply is No.
      return FAnswers.empty() ? TReplaceAnswer::raNo : FAnswers[FQuestions.size() - 1];
    };
    installer->OnMessage = [this](TInstallMessageKind kind, const std::string& text) {
      FMessages.push_back((kind == TInstallMessageKind::imWarning ? "warning: " : "information: ") + text);
    };
    installer->OnOpenDocument = [](const std::string& document) { ADD_FAILURE() << "opened " << document; };
    return installer;
  }

  // Creates the formula folder along with the public folder inside it.
  void SetUp() override { fs::create_directories(Public()); }

  test::TScratchFolder FScratch;
  // Declared after FScratch, because the folders it asks for lie in there.
  TFormulaRatings FRatings{[this](TFolderType type) { return Folder(type); }};
  std::vector<TReplaceAnswer> FAnswers;
  std::vector<std::string> FQuestions;
  std::vector<std::string> FSummaries;
  std::vector<std::string> FMessages;
};

TEST_F(FormulaInstallerTest, AnEmptyPublicFolderReceivesTheArchiveLikeUnzipJunkingFolders) {
  // Covers entries with and without folders, an empty file and a pure folder entry, "deep/", which
  // must leave neither a file nor a log line.
  const std::string archive = Archive({{"a.zfm", "Spiral {\r\n}\r\n"},
                                       {"coloring/b.zcl", "Smooth {\r\n}\r\n"},
                                       {"deep/er/c.zxf", "Shift {\r\n}\r\n"},
                                       {"d.zlb", "Library {\r\n}\r\n"},
                                       {"Ratings.txt", "a.zfm=R\r\n"},
                                       {"empty.zfm", ""},
                                       {"deep/", ""}});
  auto installer = MakeInstaller();
  installer->Install(archive);

  // unzip -j drops the folders of the entries, just as the installer is meant to, and so gives an
  // independent result to compare with. The log is left out of the comparison because only the
  // installer writes it.
  test::RunCommand("unzip -q -j -d " + Quoted(FScratch.Path("unzipped")) + " " + Quoted(archive));
  test::RunCommand("diff -r -x " + Quoted(TFormulaInstaller::kLogFileName) + " " + Quoted(Public()) + " " +
                   Quoted(FScratch.Path("unzipped")));
  int files = 0;
  for (const test::TListedEntry& entry : test::ZipinfoEntries(archive)) {
    if (entry.Name.back() == '/') continue;
    // Takes the part after the last slash: "coloring/b.zcl" gives "b.zcl". For "a.zfm" rfind finds
    // nothing, and npos + 1 wraps to 0, which keeps the whole name.
    EXPECT_EQ(FileTimeText(Public(entry.Name.substr(entry.Name.rfind('/') + 1))), entry.Time) << entry.Name;
    ++files;
  }
  // Seven entries less the folder; without this check a listing that came back empty would pass
  // unnoticed.
  EXPECT_EQ(files, 6);
  EXPECT_EQ(LogBody(test::ReadFile(installer->LogFileName())),
            "\r\na.zfm [added]\r\nb.zcl [added]\r\nc.zxf [added]\r\nd.zlb [added]\r\nRatings.txt [added]\r\n"
            "empty.zfm [added]\r\n");
  EXPECT_EQ(FSummaries, std::vector<std::string>{"Your formulas have been updated successfully.\n\nReplaced: 0 files\n"
                                                 "Added: 6 files\nSkipped: 0 files\n\nWould you like to see a "
                                                 "detailed log file?"});
  EXPECT_TRUE(FQuestions.empty());
}

TEST_F(FormulaInstallerTest, PrivateCopiesStayAndPublicFilesAreReplacedWhereTheyLie) {
  // A copy outside the public folder marks a.zfm as the user's own. Ratings.txt also lies outside,
  // but is still installed into the public folder.
  FScratch.Write("Formulas/mine/a.zfm", "my own");
  FScratch.Write("Formulas/Ratings.txt", "a.zfm=R\r\n");
  FScratch.Write("Formulas/Public/sub/x.zcl", "old coloring");
  // Older than the archive's entries, so the file is replaced without a question.
  SetFileTime(Public("sub/x.zcl"), "2001-01-01 12:00");
  // A linked folder is not entered: its file does not count as a private copy.
  FScratch.Write("elsewhere/l.zfm", "linked");
  fs::create_directory_symlink(FScratch.Path("elsewhere"), Formulas("linked"));
  // Loads the ratings as they are before the installation. Only then does the changed rating of
  // b.zfm at the end prove that the installer loaded them again.
  FRatings.UpdateRatings();
  EXPECT_NE(FRatings.GetRating("b.zfm", "", TFormulaRating::frUnrated), TFormulaRating::frNotRecommended);

  auto installer = MakeInstaller();
  installer->Install(Archive({{"a.zfm", "library's"},
                              {"x.zcl", "new coloring"},
                              {"Ratings.txt", "b.zfm=N\r\n"},
                              {"b.zfm", "B {\r\n}\r\n"},
                              {"l.zfm", "library's l"}}));

  EXPECT_FALSE(fs::exists(Public("a.zfm")));
  EXPECT_EQ(test::ReadFile(Formulas("mine/a.zfm")), "my own");
  EXPECT_EQ(test::ReadFile(Public("sub/x.zcl")), "new coloring");
  // The file was replaced in its subfolder, and no second copy may appear at the top of the public
  // folder.
  EXPECT_FALSE(fs::exists(Public("x.zcl")));
  EXPECT_EQ(test::ReadFile(Public("Ratings.txt")), "b.zfm=N\r\n");
  EXPECT_EQ(test::ReadFile(Formulas("Ratings.txt")), "a.zfm=R\r\n");
  EXPECT_EQ(test::ReadFile(Public("l.zfm")), "library's l");
  EXPECT_EQ(FRatings.GetRating("b.zfm", "", TFormulaRating::frUnrated), TFormulaRating::frNotRecommended);
  // Entries appear in the order of the archive, except a.zfm, which is listed only in the closing
  // section on private copies.
  EXPECT_EQ(LogBody(test::ReadFile(installer->LogFileName())),
            "\r\nx.zcl [replaced]\r\nRatings.txt [added]\r\nb.zfm [added]\r\nl.zfm [added]\r\n\r\n"
            "; Files not updated because they are already installed, but not in the public formula folder:\r\n"
            "a.zfm\r\n");
  EXPECT_EQ(std::make_tuple(installer->Replaced(), installer->Added(), installer->Skipped()), std::make_tuple(1, 3, 1));
  ASSERT_EQ(FSummaries.size(), 1u);
  EXPECT_NE(FSummaries[0].find("Replaced: 1 files\nAdded: 3 files\nSkipped: 1 files\n"), std::string::npos);
}

TEST_F(FormulaInstallerTest, ANewerLocalFileIsReplacedOnlyWhenTheUserAgrees) {
  // Only the three n files are newer than the archive, so older.zfm and equal.zfm are replaced
  // without a question whatever the answers are. With Yes, No, Yes to all, n1 is replaced, n2 is
  // skipped, and the third question settles n3. A "to all" answer on n1 leaves it at one question.
  const struct {
    std::vector<TReplaceAnswer> answers;
    std::size_t questions;
    std::string log;
  } cases[] = {
      {{TReplaceAnswer::raNoToAll}, 1,
       "n1.zfm [skipped]\r\nolder.zfm [replaced]\r\nn2.zfm [skipped]\r\nequal.zfm [replaced]\r\nn3.zfm [skipped]\r\n"},
      {{TReplaceAnswer::raYes, TReplaceAnswer::raNo, TReplaceAnswer::raYesToAll}, 3,
       "n1.zfm [replaced]\r\nolder.zfm [replaced]\r\nn2.zfm [skipped]\r\nequal.zfm [replaced]\r\nn3.zfm [replaced]\r\n"},
      {{TReplaceAnswer::raYesToAll}, 1,
       "n1.zfm [replaced]\r\nolder.zfm [replaced]\r\nn2.zfm [replaced]\r\nequal.zfm [replaced]\r\nn3.zfm [replaced]\r\n"},
  };
  for (const auto& [answers, questions, log] : cases) {
    for (const char* name : {"n1.zfm", "n2.zfm", "n3.zfm", "older.zfm", "equal.zfm"}) {
      FScratch.Write("Formulas/Public/" + std::string(name), "local");
      SetFileTime(Public(name), "2030-06-01 08:00:00");
    }
    // One ZIP time step before the archive's 14:07:32, the closest an older entry time can be;
    // equal.zfm has exactly that time.
    SetFileTime(Public("older.zfm"), "2024-03-05 14:07:30");
    SetFileTime(Public("equal.zfm"), "2024-03-05 14:07:32");
    FAnswers = answers;
    // The handler uses the number of questions as its index into the answers, so the list has to
    // start empty in each round.
    FQuestions.clear();
    auto installer = MakeInstaller();
    installer->Install(Archive({{"n1.zfm", "library"},
                                {"older.zfm", "library"},
                                {"n2.zfm", "library"},
                                {"equal.zfm", "library"},
                                {"n3.zfm", "library"}}));
    EXPECT_EQ(FQuestions.size(), questions);
    EXPECT_EQ(LogBody(test::ReadFile(installer->LogFileName())), "\r\n" + log);
    for (const char* name : {"n1.zfm", "n2.zfm", "n3.zfm", "older.zfm", "equal.zfm"}) {
      // The expected log also decides which content and time each file must have, so the three
      // cannot disagree. A replaced file takes the archive's time, a skipped one keeps 2030.
      const bool replaced = log.find(std::string(name) + " [replaced]") != std::string::npos;
      EXPECT_EQ(test::ReadFile(Public(name)), replaced ? "library" : "local") << name;
      EXPECT_EQ(FileTimeText(Public(name)), replaced ? "20240305.140732" : "20300601.080000") << name;
    }
  }
  // Holds the questions of the last case only. The assertion stops the test before the access to
  // element 0 if there are none.
  ASSERT_FALSE(FQuestions.empty());
  EXPECT_EQ(FQuestions[0].substr(0, FQuestions[0].find(Public("n1.zfm"))),
            "A formula file on your computer is newer than the corresponding file\nfrom the online formula "
            "library.\n\nDo you want to replace your file\n\n");
  // The sizes are those of "local" and "library", 5 and 7 bytes.
  EXPECT_NE(FQuestions[0].find("n1.zfm\n5 bytes\n6/1/2030 08:00:00\n\nwith this file from the online formula "
                               "library?\n\nn1.zfm\n7 bytes\n3/5/2024 14:07:32"),
            std::string::npos)
      << FQuestions[0];
}

TEST_F(FormulaInstallerTest, NamesThatLeadElsewhereAreRefused) {
  FScratch.Write("outside/target.zfm", "outside");
  // Writing to this name without a check would follow the link and change the file outside the
  // formula folder.
  fs::create_symlink(FScratch.Path("outside/target.zfm"), Public("linked.zfm"));
  // The first eight must be refused, even where the last part alone, such as up.zfm, would be a
  // good name. The last two only lie in a subfolder, written with either separator; the folder is
  // dropped and the file installed.
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"../../evil.zfm", "x"}, {"/absolute.zfm", "x"}, {"sub/../../up.zfm", "x"}, {"C:\\drive.zfm", "x"},
      {"tool.exe", "x"},       {"notes.txt", "x"},     {"linked.zfm", "x"},       {"", "x"},
      {"sub\\fine.zfm", "fine"}, {"sub/also.zcl", "also"}};
  auto installer = MakeInstaller();
  installer->Install(Archive(entries));
  EXPECT_EQ(LogBody(test::ReadFile(installer->LogFileName())),
            "\r\n../../evil.zfm [refused]\r\n/absolute.zfm [refused]\r\nsub/../../up.zfm [refused]\r\n"
            "C:\\drive.zfm [refused]\r\ntool.exe [refused]\r\nnotes.txt [refused]\r\nlinked.zfm [refused]\r\n"
            " [refused]\r\nfine.zfm [added]\r\nalso.zcl [added]\r\n");
  // Refused entries count as skipped.
  EXPECT_EQ(std::make_tuple(installer->Replaced(), installer->Added(), installer->Skipped()), std::make_tuple(0, 2, 8));
  EXPECT_EQ(test::ReadFile(FScratch.Path("outside/target.zfm")), "outside");
  std::vector<std::string> files;
  // Walks the whole scratch folder, so a file written to a wrong place anywhere in it shows up.
  // is_regular_file follows the link, which is why linked.zfm is in the list.
  for (const auto& item : fs::recursive_directory_iterator(FScratch.Path()))
    if (item.is_regular_file()) files.push_back(item.path().lexically_relative(FScratch.Path()).string());
  // The order in which a directory is walked is not specified.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"Formulas/Public/Formula Update Log.txt", "Formulas/Public/also.zcl",
                                             "Formulas/Public/fine.zfm", "Formulas/Public/linked.zfm",
                                             "outside/target.zfm", "update.zip"}));
}

TEST_F(FormulaInstallerTest, ADamagedArchiveLeavesTheOldFile) {
  FScratch.Write("Formulas/Public/a.zfm", "old");
  // Old enough to be replaced without a question, so only the damage can keep it in place.
  SetFileTime(Public("a.zfm"), "2001-01-01 12:00");
  test::TCraftedEntry wrongCrc = test::DeflatedEntry("a.zfm", std::string(4000, 'n') + "new");
  // Built before the checksum is changed below, so this archive is intact until it is cut.
  const std::string whole = test::CraftZip({wrongCrc});
  // Flipping the lowest bit leaves the data itself decompressible; only the comparison with the
  // stored checksum can notice the fault.
  wrongCrc.Crc = *wrongCrc.Crc ^ 1;
  // A wrong checksum, an archive without its last 20 bytes, and an entry that declares one byte
  // more than the allowed maximum although it holds a single byte.
  const std::string archives[] = {
      test::CraftZip({wrongCrc}),
      whole.substr(0, whole.size() - 20),
      test::CraftZip({{.Name = "a.zfm", .Data = "x", .Size = static_cast<std::uint32_t>(TZipEntry::kMaxSize + 1)}}),
  };
  for (const std::string& archive : archives) {
    auto installer = MakeInstaller();
    EXPECT_THROW(installer->Install(FScratch.Write("damaged.zip", archive)), EZipError);
    EXPECT_EQ(test::ReadFile(Public("a.zfm")), "old");
    // A partly written temporary file left behind would raise the count to three.
    EXPECT_EQ(std::distance(fs::directory_iterator(Public()), fs::directory_iterator()), 2);  // a.zfm and the log
    EXPECT_TRUE(FSummaries.empty());
  }
}

// A page served in the archive's place, or an archive cut between its entries, installs nothing and says why;
// the caller then keeps the date of the last update.
TEST_F(FormulaInstallerTest, ADownloadThatIsNoWholeArchiveChangesNothing) {
  FScratch.Write("Formulas/Public/a.zfm", "old");
  const std::string whole =
      test::CraftZip({test::DeflatedEntry("a.zfm", "new"), test::DeflatedEntry("b.zfm", "added")});
  const std::string archives[] = {
      "<!DOCTYPE html>\n<html><body>Moved</body></html>\n",
      whole.substr(0, whole.find("PK\x03\x04", 4)),
  };
  for (const std::string& archive : archives) {
    auto installer = MakeInstaller();
    try {
      installer->Install(FScratch.Write("update.zip", archive));
      ADD_FAILURE() << "installed";
    } catch (const EZipError& error) {
      // Both inputs give the same message, which is meant for the user, not a detail from the
      // reader.
      EXPECT_STREQ(error.what(), TFormulaInstaller::kNotAFormulaArchiveMessage);
    }
    EXPECT_EQ(test::ReadFile(Public("a.zfm")), "old");
    EXPECT_FALSE(fs::exists(Public("b.zfm")));
    EXPECT_TRUE(FSummaries.empty());
  }
}

TEST_F(FormulaInstallerTest, ASingleFileIsCopiedSafely) {
  FScratch.Write("Formulas/Public/sub/one.zfm", "old one");
  FScratch.Write("Formulas/mine/private.zfm", "mine");
  const std::string downloaded = FScratch.Write("Ztdb.tmp", "new one");
  auto installer = MakeInstaller();
  // The same download serves all three calls, so the installer has to copy it and leave it in
  // place. The names cover a file replaced in its subfolder, a new one put at the top of the
  // public folder, and a private copy that only brings a warning.
  installer->InstallSingleFile(downloaded, "one.zfm");
  installer->InstallSingleFile(downloaded, "two.zcl");
  installer->InstallSingleFile(downloaded, "private.zfm");
  EXPECT_EQ(test::ReadFile(Public("sub/one.zfm")), "new one");
  EXPECT_EQ(test::ReadFile(Public("two.zcl")), "new one");
  EXPECT_EQ(test::ReadFile(Formulas("mine/private.zfm")), "mine");
  EXPECT_FALSE(fs::exists(Public("private.zfm")));
  EXPECT_EQ(FMessages, (std::vector<std::string>{
                           "information: The file 'one.zfm' has been installed successfully.",
                           "information: The file 'two.zcl' has been installed successfully.",
                           "warning: The file 'private.zfm' could not be updated because it is\nalready installed, "
                           "but not in the public formula folder."}));
  // Emptied so that the check at the end sees only messages from the failing calls.
  FMessages.clear();
  // A failed copy reports its error and no success, and the old file stays.
  EXPECT_THROW(installer->InstallSingleFile(FScratch.Path("missing.tmp"), "one.zfm"), EFOpenError);
  for (const char* name : {"../one.zfm", "sub/one.zfm", "one.exe", ""})
    EXPECT_THROW(installer->InstallSingleFile(downloaded, name), EDownloadFormulasError) << name;
  EXPECT_EQ(test::ReadFile(Public("sub/one.zfm")), "new one");
  EXPECT_TRUE(FMessages.empty());
  // Neither a temporary file nor a log may be left: installing a single file writes no log.
  EXPECT_EQ(std::distance(fs::directory_iterator(Public()), fs::directory_iterator()), 2);  // sub and two.zcl
}

TEST_F(FormulaInstallerTest, YesOnTheSummaryOpensTheLogWithTheDesktop) {
  // A recording xdg-open first on the PATH.
  const std::string record = FScratch.Path("opened.txt");
  // Appends its arguments as one line for each call, so a second call would show as a second line.
  const std::string opener =
      FScratch.Write("bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$*\" >> " + Quoted(record) + "\n");
  // Without the execute permission the search along the PATH would pass over the script.
  fs::permissions(opener, fs::perms::owner_all);
  test::TScopedEnvironment environment;
  environment.Set("PATH", FScratch.Path("bin") + ":" + std::getenv("PATH"));
  // Made without MakeInstaller, whose OnOpenDocument handler would fail the test; with none set,
  // the installer starts the desktop's opener itself.
  TFormulaInstaller installer([this](TFolderType type) { return Folder(type); }, &FRatings);
  installer.OnAskShowLog = [](const std::string&) { return true; };
  installer.Install(Archive({{"a.zfm", "A"}}));
  // The opener runs as a process of its own and may finish after Install returns, so its record is
  // awaited for up to 500 times 10 ms, about five seconds.
  for (int i = 0; i < 500 && test::ReadFile(record).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(test::ReadFile(record), installer.LogFileName() + "\n");
}

}  // namespace
}  // namespace zt
