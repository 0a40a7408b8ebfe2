// The bundle format, the packager and the engine's extraction, checked against the independent Python reference.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sys/stat.h>

#include "foundation/TextConversion.h"
#include "installer/Installer.h"
#include "installer/tests/InstallerTestTools.h"
#include "installer/tools/BundleWriter.h"

namespace zt {
namespace {

using test::TScratchFolder;

// Gives each test a scratch folder with a fake program in "bin" and a place for the bundle beside
// it. A test usually builds a tree, packs it into SetupDat() and opens it with OpenBundle(). The
// fake program is plain text without a trailer, so the engine turns to "Setup.dat" in the same
// folder.
class BundleTest : public ::testing::Test {
 protected:
  // The stand-in program and its "Setup.dat".
  std::string Program() const { return FScratch.Path("bin/Setup"); }
  std::string SetupDat() const { return FScratch.Path("bin/Setup.dat"); }

  void SetUp() override {
    std::filesystem::create_directories(FScratch.Path("bin"));
    std::ofstream(Program()) << "not a program";
  }

  // Each call reads the bundle from disk again, so a test can change its bytes between two calls,
  // and each installer starts with a log of its own.
  std::unique_ptr<TInstaller> OpenBundle() const { return std::make_unique<TInstaller>("", Program()); }

  // The message of the error that opening the bundle raises; empty when it opens.
  std::string OpenError() const {
    try {
      OpenBundle();
      return {};
    } catch (const std::exception& error) {
      return error.what();
    }
  }

  TScratchFolder FScratch;
};

// The reference unpacks here instead of the engine, so a mistake shared by packager and engine
// cannot cancel itself out.
TEST_F(BundleTest, PackagerBundlePassesTheReferenceAndExtractsToTheTree) {
  test::MakeFixtureTree(FScratch.Path("tree"));
  test::WriteTestBundle(SetupDat(), FScratch.Path("tree"));
  std::string output;
  ASSERT_EQ(test::RunReference({"check", SetupDat(), FScratch.Path("out")}, &output), 0) << output;
  EXPECT_EQ(test::DiffTrees(FScratch.Path("tree"), FScratch.Path("out")), "");
}

// The other direction: the reference packs and the engine unpacks. Each level gets its own output
// folder, so that files of an earlier round cannot hide one that is missing.
TEST_F(BundleTest, ReferenceBundlesInstallThroughTheEngine) {
  test::MakeFixtureTree(FScratch.Path("tree"));
  for (const char* level : {"0", "1", "9"}) {
    SCOPED_TRACE(level);
    std::string output;
    ASSERT_EQ(test::RunReference({"make", FScratch.Path("tree"), SetupDat(), level}, &output), 0) << output;
    const std::string dest = FScratch.Path(std::string("out") + level);
    auto installer = OpenBundle();
    EXPECT_EQ(installer->Version().Text(), "6.02");
    installer->InstallFiles(dest);
    EXPECT_EQ(test::DiffTrees(FScratch.Path("tree"), dest), "");
    EXPECT_EQ(installer->GetComponentSpace("Empty"), 0);
    // The lower-case name finds "Docs". Its files add up to 1048576 + 14 + 4 + 13 = 1048607 bytes;
    // folders and the empty file add nothing.
    EXPECT_EQ(installer->GetComponentSpace("docs"), (1 << 20) + 14 + 4 + 13);
  }
}

// Flips one byte at a time in a good bundle and pins down which error, if any, each position
// gives. Nothing is expected here of offsets 8 to 23.
TEST_F(BundleTest, EveryByteOfTheCheckedLengthIsChecked) {
  test::MakeSmallTree(FScratch.Path("tree"));
  test::WriteTestBundle(SetupDat(), FScratch.Path("tree"));
  const std::vector<std::uint8_t> good = test::ReadBytes(SetupDat());
  const std::int64_t checkedLength = GetInt32(good.data() + kCheckedLengthOffset);
  // The stored length counts everything behind the header, so the loops below, which run to the
  // end of the file, also reach the last checked byte.
  ASSERT_EQ(static_cast<std::int64_t>(good.size()), kBundleHeaderSize + checkedLength);

  // Starts from the good bytes each time, so flips do not pile up. XOR with a value other than
  // zero changes the byte whatever it was.
  const auto errorWithFlip = [&](std::size_t offset) {
    std::vector<std::uint8_t> bytes = good;
    bytes[offset] ^= 0x5A;
    test::WriteBytes(SetupDat(), bytes);
    return OpenError();
  };
  for (std::size_t offset = 0; offset < 8; ++offset) EXPECT_EQ(errorWithFlip(offset), kInvalidSignatureMessage);
  // Header bytes outside both checks: the bundle still opens when they differ.
  for (std::size_t offset = 24; offset < 28; ++offset) EXPECT_EQ(errorWithFlip(offset), "") << offset;
  // ASSERT stops at the first wrong offset; EXPECT could print a failure for every byte of the
  // bundle.
  for (std::size_t offset = 28; offset < good.size(); ++offset)
    ASSERT_EQ(errorWithFlip(offset), kCorruptedMessage) << offset;
}

TEST_F(BundleTest, InstallFilesKeepsContentModesAndTheBundleDate) {
  test::TScopedEnvironment environment;
  // The expected file time is worked out in local time, so the zone is fixed. tzset makes the C
  // library take up the changed variable.
  environment.Set("TZ", "Europe/Berlin");
  ::tzset();
  // A strict mask shows whether the engine sets the modes itself: left to the mask, 755 would
  // become 700 and 644 would become 600, and the listing below would differ. The mask belongs to
  // the whole process, so it is put back before the checks.
  const mode_t oldMask = ::umask(077);
  test::MakeFixtureTree(FScratch.Path("tree"));
  test::WriteTestBundle(SetupDat(), FScratch.Path("tree"));
  OpenBundle()->InstallFiles(FScratch.Path("out"));
  ::umask(oldMask);

  EXPECT_EQ(test::DiffTrees(FScratch.Path("tree"), FScratch.Path("out")), "");
  const std::string listing = test::TreeListing(FScratch.Path("out"));
  EXPECT_EQ(listing,
            ". d 755\n./Docs d 755\n./Docs/Café.txt f 644\n./Docs/Inner d 755\n./Docs/Inner/Empty too d 755\n"
            "./Docs/Inner/deep.txt f 644\n./Docs/Read me.txt f 644\n./Docs/empty.dat f 644\n./Docs/noise.bin f 644\n"
            "./Empty d 755\n./Program d 755\n./Program/run.sh f 755\n./Program/tool f 755\n./Setup.ini f 644\n");
  struct stat info {};
  ASSERT_EQ(::stat(FScratch.Path("out/Docs/noise.bin").c_str(), &info), 0);
  std::tm expected{};
  // tm_year counts from 1900 and tm_mon from 0, so this is 17 May 2024. With tm_isdst at -1 mktime
  // finds out by itself that Berlin has summer time then: 13:45:30 there is 11:45:30 UTC.
  expected.tm_year = 124, expected.tm_mon = 4, expected.tm_mday = 17;
  expected.tm_hour = 13, expected.tm_min = 45, expected.tm_sec = 30, expected.tm_isdst = -1;
  EXPECT_EQ(info.st_mtime, std::mktime(&expected));
  environment.Set("TZ", std::nullopt);
  ::tzset();
}

// Edge cases of finding, counting and extracting entries.
TEST_F(BundleTest, FindsCountsAndExtractsAsTheCallerAsks) {
  test::MakeSmallTree(FScratch.Path("tree"));
  test::WriteTestBundle(SetupDat(), FScratch.Path("tree"));
  auto installer = OpenBundle();

  EXPECT_EQ(installer->GetComponentSpace("Setup.ini"), 0);  // a loose file is no component
  EXPECT_EQ(installer->GetComponentSpace("Missing"), 0);
  EXPECT_EQ(installer->GetComponentSpace("Empty"), 0);
  EXPECT_EQ(installer->GetFileStream("Docs"), nullptr);  // a folder is no file
  // File names are matched without regard to case, and the stream arrives filled and positioned at
  // its start.
  const auto ini = installer->GetFileStream("setup.INI");
  ASSERT_NE(ini, nullptr);
  EXPECT_EQ(ini->Position(), 0);
  EXPECT_EQ(std::string(ini->Bytes().begin(), ini->Bytes().end()), "[Setup]\r\nProductName=Test\r\n");

  // The empty component gives its folder and nothing else; the existing parent is logged E, the new ones D.
  const std::string base = FScratch.Path("dest");
  std::filesystem::create_directories(base);
  installer->InstallComponent("empty", base + "/one/two", 0);
  EXPECT_TRUE(std::filesystem::is_directory(base + "/one/two"));
  // Parents are logged before their children, and folder lines end with a slash.
  EXPECT_EQ(installer->Log(), (std::vector<std::string>{"E" + base + "/", "D" + base + "/one/", "D" + base + "/one/two/"}));
  // An unknown component is passed over without an error, and its destination folder is not
  // created.
  installer->InstallComponent("NoSuchComponent", base + "/three", 0);
  EXPECT_FALSE(std::filesystem::exists(base + "/three"));

  // A removable folder that was there before is the user's: logged as existing, never deleted with its files.
  EXPECT_TRUE(installer->InstallEmptyFolder(base + "/one/", true));
  EXPECT_TRUE(installer->InstallEmptyFolder(base + "/four/", true));
  // The first call ends with the E line of "one/". The second logs the existing parent as E and
  // the folder it creates as T, the mark of a removable folder, where InstallComponent above
  // logged D.
  EXPECT_EQ(std::vector<std::string>(installer->Log().end() - 3, installer->Log().end()),
            (std::vector<std::string>{"E" + base + "/one/", "E" + base + "/", "T" + base + "/four/"}));
}

TEST_F(BundleTest, OverwriteAndTheInstallEventDecideWhatIsWritten) {
  test::MakeSmallTree(FScratch.Path("tree"));
  test::WriteTestBundle(SetupDat(), FScratch.Path("tree"));
  auto installer = OpenBundle();
  const std::string dest = FScratch.Path("dest");
  std::filesystem::create_directories(dest + "/Inner");
  std::ofstream(dest + "/Read me.txt") << "mine";
  // A time that a fresh write would not leave, so finding it unchanged afterwards shows that the
  // file was not touched.
  std::filesystem::last_write_time(dest + "/Read me.txt", std::filesystem::file_time_type{});
  installer->SetOverwrite(false);
  installer->InstallComponent("Docs", dest, 0);
  EXPECT_EQ(test::ReadFile(dest + "/Read me.txt"), "mine");
  EXPECT_EQ(std::filesystem::last_write_time(dest + "/Read me.txt"), std::filesystem::file_time_type{});
  // "Read me.txt" was kept, so it has no F line. The uninstaller works from the install log, and a
  // line there would claim the user's own file for the product.
  EXPECT_EQ(installer->Log(), (std::vector<std::string>{"E" + dest + "/", "E" + dest + "/Inner/",
                                                        "F" + dest + "/Inner/deep.txt"}));

  auto renaming = OpenBundle();
  // The event can change both arguments: an emptied name skips the file, another name redirects
  // it, and the attribute decides its mode. After clear() the second test is false, so a skipped
  // file stays skipped.
  renaming->OnInstall = [&](TInstaller&, std::string& fileName, std::int32_t& attr) {
    if (fileName.ends_with("deep.txt")) fileName.clear();
    if (fileName.ends_with("Read me.txt")) {
      fileName = dest + "/renamed.txt";
      attr = TInstaller::kAttrReadOnly;
    }
  };
  renaming->InstallComponent("Docs", dest, 0);
  EXPECT_EQ(test::ReadFile(dest + "/renamed.txt"), "Hello, world.\n");
  EXPECT_EQ(std::filesystem::status(dest + "/renamed.txt").permissions(), std::filesystem::perms(0444));
  // The log holds the name the event chose, not the one in the bundle.
  EXPECT_EQ(renaming->Log().back(), "F" + dest + "/renamed.txt");
  // Looks at the log and not at the disk, because the first installer already left a "deep.txt" in
  // the same folder.
  EXPECT_EQ(std::count_if(renaming->Log().begin(), renaming->Log().end(),
                          [](const std::string& line) { return line.ends_with("deep.txt"); }),
            0);
}

TEST_F(BundleTest, ReadsTheBundleAppendedToTheProgramOrSetupDatBesideIt) {
  test::MakeSmallTree(FScratch.Path("tree"));
  test::WriteTestBundle(FScratch.Path("bundle"), FScratch.Path("tree"), TProgramVersion(6, 1, 0));
  // Without a trailer, or with a trailer whose offset is 0, the bundle is "Setup.dat" beside the program.
  EXPECT_THAT(OpenError(), ::testing::HasSubstr("Setup.dat"));
  std::filesystem::copy_file(FScratch.Path("bundle"), SetupDat());
  // The text form joins the last two numbers without a point: 6.1.0 reads "6.10", as 6.0.2 reads
  // "6.02".
  EXPECT_EQ(OpenBundle()->Version().Text(), "6.10");
  // With "Setup.dat" gone, the joined program below can only be reading the bundle it carries.
  std::filesystem::remove(SetupDat());

  std::string output;
  ASSERT_EQ(test::RunProgram({ZT_BUNDLE_TOOL, "append", Program(), FScratch.Path("bundle"), FScratch.Path("bin/Joined")},
                             &output), 0) << output;
  // The fake program was written through an ofstream and has no execute bits, so mode 755 is the
  // tool's doing.
  EXPECT_EQ(std::filesystem::status(FScratch.Path("bin/Joined")).permissions(), std::filesystem::perms(0755));
  const TExecutableTrailer trailer = ReadExecutableTrailer(FScratch.Path("bin/Joined"));
  EXPECT_TRUE(trailer.Present);
  // The bundle begins where the program ended, so the offset is the program's size: 13 bytes for
  // the text "not a program".
  EXPECT_EQ(trailer.Offset, static_cast<std::int32_t>(std::filesystem::file_size(Program())));
  EXPECT_EQ(trailer.Mode, 0);
  TInstaller appended("", FScratch.Path("bin/Joined"));
  EXPECT_EQ(appended.Version().Text(), "6.10");
  // A second bundle cannot be appended to a program that carries one.
  EXPECT_NE(test::RunProgram({ZT_BUNDLE_TOOL, "append", FScratch.Path("bin/Joined"), FScratch.Path("bundle"),
                              FScratch.Path("bin/Twice")}), 0);
}

// Equal input must give equal bytes, so the date is passed in and only the output name differs
// between the two runs.
TEST_F(BundleTest, PackagerWritesTheSameBytesTwiceAndListsWhatItPacked) {
  test::MakeFixtureTree(FScratch.Path("tree"));
  const std::vector<std::string> create{ZT_BUNDLE_TOOL, "create", FScratch.Path("a.bundle"), FScratch.Path("tree"),
                                        "--version", "6.0.2", "--beta", "3", "--press-preview",
                                        "--date", "2024-05-17T13:45:30", "--depfile", FScratch.Path("a.d")};
  std::string output;
  ASSERT_EQ(test::RunProgram(create, &output), 0) << output;
  std::vector<std::string> again = create;
  again[2] = FScratch.Path("b.bundle");
  ASSERT_EQ(test::RunProgram(again, &output), 0) << output;
  EXPECT_EQ(test::ReadBytes(FScratch.Path("a.bundle")), test::ReadBytes(FScratch.Path("b.bundle")));
  const std::vector<std::uint8_t> bytes = test::ReadBytes(FScratch.Path("a.bundle"));
  // Five files below "Docs", two in "Program" and the loose "Setup.ini"; folders are not counted.
  EXPECT_EQ(GetInt32(bytes.data() + kFileCountOffset), 8);

  const std::string depfile = test::ReadFile(FScratch.Path("a.d"));
  // A blank is escaped with a backslash, because make would otherwise read two names. The empty
  // folder is listed like the files.
  EXPECT_THAT(depfile, ::testing::HasSubstr("/tree/Docs/Inner/Empty\\ too"));
  EXPECT_THAT(depfile, ::testing::HasSubstr("/tree/Program/run.sh"));

  ASSERT_EQ(test::RunProgram({ZT_BUNDLE_TOOL, "list", FScratch.Path("a.bundle")}, &output), 0) << output;
  // In the listing folders end with a slash and files carry their size in bytes.
  EXPECT_THAT(output, ::testing::StartsWith("version 6.02 beta 3 (press preview)\nDocs/\nDocs/Café.txt 13\n"));
}

TEST_F(BundleTest, PackagerRefusesWhatTheFormatCannotHold) {
  // Plant adds one entry that cannot be packed to a tree that is fine otherwise; Named is what the
  // message must contain, so that the user can find the entry.
  struct TCase {
    const char* Description;
    std::function<void(const std::string& tree)> Plant;
    const char* Named;
  };
  const std::vector<TCase> cases = {
      {"link", [](const std::string& t) { std::filesystem::create_symlink("/etc/passwd", t + "/Docs/link"); },
       "/Docs/link"},
      {"fifo", [](const std::string& t) { ::mkfifo((t + "/pipe").c_str(), 0644); }, "/pipe"},
      {"long name", [](const std::string& t) { std::ofstream(t + "/" + std::string(68, 'x')); }, "xxxx"},
      {"67 bytes in UTF-8 but 68 in the code page",
       [](const std::string& t) { std::ofstream(t + "/" + std::string(66, 'y') + "éé"); }, "yyyy"},
      {"character outside the code page", [](const std::string& t) { std::ofstream(t + "/Ω.txt"); }, "Ω.txt"},
      {"backslash", [](const std::string& t) { std::ofstream(t + "/a\\b"); }, "a\\b"},
      {"line feed", [](const std::string& t) { std::ofstream(t + "/Docs/line\nfeed"); }, "/Docs/line"},
      {"carriage return", [](const std::string& t) { std::filesystem::create_directory(t + "/CR\r"); }, "/CR"},
      {"top-level names differing in case", [](const std::string& t) { std::ofstream(t + "/SETUP.INI"); },
       "Setup.ini"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Description);
    // A tree for each case, so that an entry planted earlier cannot be the reason for the refusal.
    const std::string tree = FScratch.Path(std::string("tree-") + c.Description);
    test::MakeSmallTree(tree);
    c.Plant(tree);
    std::string output;
    EXPECT_EQ(test::RunProgram({ZT_BUNDLE_TOOL, "create", FScratch.Path("out.bundle"), tree, "--version", "6.0"},
                               &output), 1);
    // For the names that differ in case, the message must name the entry that was there first,
    // "Setup.ini", and not just the planted "SETUP.INI".
    EXPECT_THAT(output, ::testing::HasSubstr(c.Named));
    // A refusal leaves no output behind that a later build step could take for a finished bundle.
    EXPECT_FALSE(std::filesystem::exists(FScratch.Path("out.bundle")));
  }
  // The same names in a sub-folder, or as a file and a folder, can be told apart.
  const std::string tree = FScratch.Path("fine");
  test::MakeSmallTree(tree);
  std::ofstream(tree + "/Docs/READ ME.TXT");
  // A file "docs" beside the folder "Docs" does not clash: components are looked up among folders
  // only, and streams among files only.
  std::ofstream(tree + "/docs");
  std::string output;
  EXPECT_EQ(test::RunProgram({ZT_BUNDLE_TOOL, "create", FScratch.Path("out.bundle"), tree, "--version", "6.0"},
                             &output), 0) << output;
}

TEST_F(BundleTest, InstallShortcutWritesAValidLauncherAndLogsIt) {
  test::MakeSmallTree(FScratch.Path("tree"));
  test::WriteTestBundle(SetupDat(), FScratch.Path("tree"));
  // Blanks, a dollar sign and double quotes are the characters that the Exec line has to quote or
  // escape.
  const std::string folder = FScratch.Path("Zentrovarium $6 \"test\"");
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/Zt6") << "#!/bin/sh\n";
  std::ofstream(folder + "/Zt6.png") << "png";
  const std::string launcher = FScratch.Path("Zentrovarium 6.desktop");
  auto installer = OpenBundle();
  // The argument text has a blank and a percent sign; it must reach the program as one argument.
  installer->InstallShortcut(launcher, folder + "/Zt6", "/server 50%", 0);
  EXPECT_EQ(installer->Log(), std::vector<std::string>{"F" + launcher});
  std::string output;
  EXPECT_EQ(test::RunProgram({"desktop-file-validate", launcher}, &output), 0) << output;
  // The validator can print warnings and still return 0, so its output has to be empty as well.
  EXPECT_EQ(output, "");
  const std::string text = test::ReadFile(launcher);
  // The name shown is the launcher's file name without its extension.
  EXPECT_THAT(text, ::testing::HasSubstr("\nName=Zentrovarium 6\n"));
  // Exec is escaped twice, once for the quoted argument and once for the string value of the
  // desktop file: $ becomes \$ and then \\$ in the file, and a quote becomes \\" likewise. A
  // percent sign would start a field code and is doubled, so 50% is written as 50%%.
  EXPECT_THAT(text, ::testing::HasSubstr("\nExec=\"" + FScratch.Path() +
                                         "/Zentrovarium \\\\$6 \\\\\"test\\\\\"/Zt6\" \"/server 50%%\"\n"));
  // Path and Icon are not command lines, so the folder stands there with its dollar sign and
  // quotes unescaped.
  EXPECT_THAT(text, ::testing::HasSubstr("\nPath=" + folder + "\n"));
  // The icon is the picture beside the program that has the program's name and the extension
  // ".png".
  EXPECT_THAT(text, ::testing::HasSubstr("\nIcon=" + folder + "/Zt6.png\n"));
}

TEST(EmbeddedBundle, InstallsADocumentFolderFromTheLinkedBundle) {
  TScratchFolder scratch;
  // The component is found without regard to case, as the program asks for it without blanks.
  TInstaller documents("SETUP_DOCUMENTS");
  documents.InstallComponent("HelponFormulas", scratch.Path("Help on Formulas"), 0);
  EXPECT_EQ(test::DiffTrees(std::string(ZT_TEST_DATA) + "/documents/HelpOnFormulas", scratch.Path("Help on Formulas")),
            "");
  EXPECT_NE(documents.GetFileStream("Examples.zpr"), nullptr);
  // An unknown resource fails in the constructor already, not at the first use.
  EXPECT_THROW(TInstaller("NO_SUCH_RESOURCE"), ESetupError);
}

TEST_F(BundleTest, ASetupProgramCutShortIsCorruptedEvenWithSetupDatBesideIt) {
  test::MakeSmallTree(FScratch.Path("tree"));
  test::WriteTestBundle(SetupDat(), FScratch.Path("tree"));
  // Replaces the text file from SetUp by a real program, whose image has an end that can be told
  // from what follows it.
  std::filesystem::copy_file(ZT_SETUP_STAND_IN, Program(), std::filesystem::copy_options::overwrite_existing);
  EXPECT_EQ(OpenError(), "");  // the program is exactly its image: the bundle is "Setup.dat"

  std::string output;
  ASSERT_EQ(test::RunProgram({ZT_BUNDLE_TOOL, "append", ZT_SETUP_STAND_IN, SetupDat(), FScratch.Path("joined")},
                             &output), 0) << output;
  const std::vector<std::uint8_t> joined = test::ReadBytes(FScratch.Path("joined"));
  const std::size_t programSize = std::filesystem::file_size(ZT_SETUP_STAND_IN);
  // One byte short, exactly the trailer missing, 100 bytes of the bundle left, and a single byte
  // left. In each case something still follows the program's image, so the engine must report
  // damage and not fall back to the good "Setup.dat" beside it.
  for (const std::size_t cut : {joined.size() - 1, joined.size() - kTrailerSize, programSize + 100, programSize + 1}) {
    SCOPED_TRACE(cut);
    test::WriteBytes(Program(), std::vector<std::uint8_t>(joined.begin(), joined.begin() + cut));
    EXPECT_EQ(OpenError(), kCorruptedMessage);
  }
}

}  // namespace
}  // namespace zt
