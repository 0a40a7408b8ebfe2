// The uninstaller: written by the engine from its log, run as its own process, and its replay of crafted logs.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>

#include "foundation/streams/SafeFileStream.h"
#include "installer/Installer.h"
#include "installer/Registry64.h"
#include "installer/UninstallData.h"
#include "installer/Uninstaller.h"
#include "installer/tests/InstallerTestTools.h"
#include "platform/SettingsStore.h"

namespace zt {
namespace {

using test::TScratchFolder;

// The machine store of the test, in the scratch folder, for this process and the programs it starts.
class TTestMachineStore {
 public:
  // Keeps the path as well as setting it for this process, because File() later hands the same
  // path to child programs as their --machine-settings argument. The destructor withdraws the
  // setting, so one test's store does not carry over into the next.
  explicit TTestMachineStore(const std::string& file) : FFile(file) { SetMachineSettingsFile(file); }
  ~TTestMachineStore() { SetMachineSettingsFile({}); }
  std::vector<std::string> UninstallEntries() const {
    return TRegistry64({}, TRegistryRootKey::rkLocalMachine).GetKeyNames(kUninstallKey);
  }
  const std::string& File() const { return FFile; }

 private:
  std::string FFile;
};

// Installation and uninstallation run here as separate processes. Both get FStore's file on their
// command line, so the entries they write or remove can be read back from this process.
class UninstallerTest : public ::testing::Test {
 protected:
  // Installs the stand-in with a bundle of Tree appended into Prefix; returns the stand-in's output.
  std::string InstallStandIn(const std::string& tree, const std::string& prefix) {
    // Leaves a finished Setup program in the scratch folder, which other steps may open directly
    // with TInstaller. A second call in the same test writes the bundle and Setup again under the
    // same names.
    test::WriteTestBundle(FScratch.Path("program.bundle"), tree);
    std::string output;
    EXPECT_EQ(test::RunProgram({ZT_BUNDLE_TOOL, "append", ZT_SETUP_STAND_IN, FScratch.Path("program.bundle"),
                                FScratch.Path("Setup")}, &output), 0) << output;
    EXPECT_EQ(test::RunProgram({FScratch.Path("Setup"), "--machine-settings", FStore.File(), prefix}, &output), 0)
        << output;
    return output;
  }
  // Returns the uninstaller's exit status: 0 when everything was removed, 3 when something had to
  // stay. Output of any kind fails the test, whatever the status.
  int RunUninstaller(const std::string& prefix) {
    std::string output;
    const int status = test::RunProgram({prefix + "/app/Uninstall", "--machine-settings", FStore.File()}, &output);
    EXPECT_THAT(output, ::testing::IsEmpty());
    return status;
  }
  // "Program" is the component's name in the bundle; its contents land directly in Prefix/app. The
  // nested folders matter because a folder can go only once it is empty, so deeper/more.txt has to
  // be removed before deeper, and deeper before sub.
  void MakeProgramTree(const std::string& tree) {
    std::filesystem::create_directories(tree + "/Program/sub/deeper");
    std::ofstream(tree + "/Program/readme.txt") << "read me";
    std::ofstream(tree + "/Program/sub/data.bin") << "data";
    std::ofstream(tree + "/Program/sub/deeper/more.txt") << "more";
  }

  // Must be declared before FStore, whose initializer already asks it for a path. Destruction runs
  // the other way round, so the machine store is withdrawn before its folder goes.
  TScratchFolder FScratch;
  TTestMachineStore FStore{FScratch.Path("machine.settings")};
};

TEST_F(UninstallerTest, UndoesTheInstallationAndDeletesItself) {
  MakeProgramTree(FScratch.Path("tree"));
  const std::string prefix = FScratch.Path("prefix");
  // The prefix and a folder in it exist before the installation, so the final comparison also
  // shows that the uninstaller stops at /app and leaves its surroundings alone.
  std::filesystem::create_directories(prefix + "/existing");
  const std::string before = test::TreeListing(prefix);

  InstallStandIn(FScratch.Path("tree"), prefix);
  EXPECT_EQ(test::DiffTrees(FScratch.Path("tree/Program"), prefix + "/app/"),
            "Only in " + prefix + "/app/: Data\nOnly in " + prefix + "/app/: Uninstall\n(status 1)");
  EXPECT_TRUE(IsUninstallerMode(prefix + "/app/Uninstall"));
  EXPECT_EQ(FStore.UninstallEntries(), std::vector<std::string>{"Zentrovarium Test 6"});
  EXPECT_EQ(TRegistry64({}, TRegistryRootKey::rkLocalMachine)
                .ReadString(std::string(kUninstallKey) + "Zentrovarium Test 6", "UninstallString"),
            prefix + "/app/Uninstall");
  // Has to be read before the uninstaller runs, since that run deletes the file the data are
  // stored in.
  const TUninstaller reader(prefix + "/app/Uninstall");
  EXPECT_EQ(reader.ExtraData(), "Zentrovarium Test");
  EXPECT_EQ(reader.Version().Text(), "6.02");

  EXPECT_EQ(RunUninstaller(prefix), 0);
  EXPECT_EQ(test::TreeListing(prefix), before);
  EXPECT_THAT(FStore.UninstallEntries(), ::testing::IsEmpty());
}

TEST_F(UninstallerTest, LeavesTheUsersFilesAndTheFoldersAboveThem) {
  MakeProgramTree(FScratch.Path("tree"));
  const std::string prefix = FScratch.Path("prefix");
  std::filesystem::create_directories(prefix);

  InstallStandIn(FScratch.Path("tree"), prefix);
  std::ofstream(prefix + "/app/sub/deeper/mine.txt") << "mine";
  EXPECT_EQ(RunUninstaller(prefix), 3);  // not everything could be removed
  // The installed files and the uninstaller itself are gone even though the status reports a
  // failure. What stays is the user's file and the chain of folders leading to it.
  EXPECT_EQ(test::TreeListing(prefix), ". d 755\n./app d 755\n./app/sub d 755\n./app/sub/deeper d 755\n"
                                       "./app/sub/deeper/mine.txt f 644\n");
  // Clears the leftovers of the first half; otherwise sub/deeper/mine.txt would still hold folders
  // back and hide the effect of the file placed directly in /app.
  std::filesystem::remove_all(prefix + "/app");

  // Directly in the uninstaller's folder too, though that folder is only removed after the uninstaller.
  InstallStandIn(FScratch.Path("tree"), prefix);
  std::ofstream(prefix + "/app/mine.txt") << "mine";
  EXPECT_EQ(RunUninstaller(prefix), 3);
  EXPECT_EQ(test::TreeListing(prefix), ". d 755\n./app d 755\n./app/mine.txt f 644\n");
}

TEST_F(UninstallerTest, AnInstallationKilledWhileWritingLeavesNoTemporaries) {
  MakeProgramTree(FScratch.Path("tree"));
  // The file has 262144 bytes, 64 times the limit of 4096 set below. The tree's other files are a
  // few bytes each, so big.bin is the one that runs into the limit.
  std::string noise(1 << 18, '\0');
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 2654435761u) >> 11);
  std::ofstream(FScratch.Path("tree/Program/sub/big.bin"), std::ios::binary) << noise;
  const std::string prefix = FScratch.Path("prefix");
  std::filesystem::create_directories(prefix);
  const std::string before = test::TreeListing(prefix);
  InstallStandIn(FScratch.Path("tree"), prefix);

  // An update of the installation, killed for exceeding its file size limit half way through big.bin.
  const auto killedUpdate = [&] {
    // The limits and the fatal signal must hit a contained run, not the test process, which still
    // has to write files afterwards. The core limit of 0 keeps the killed run from leaving a core
    // file.
    return test::RunContained([&] {
      const rlimit fileSize{4096, 4096}, core{0, 0};
      ::setrlimit(RLIMIT_FSIZE, &fileSize);
      ::setrlimit(RLIMIT_CORE, &core);
      TInstaller("", FScratch.Path("Setup")).InstallComponent("Program", prefix + "/app/", 0);
      return 0;
    });
  };
  // A temporary stands beside its target and is named after it: a dot, the target's name, ".zt-"
  // and a suffix, as in /app/sub/.big.bin.zt-... for big.bin.
  const auto temporaries = [&] {
    std::string output;
    test::RunProgram({"find", prefix, "-name", ".*.zt-*"}, &output);
    return output;
  };
  // A write beyond RLIMIT_FSIZE raises SIGXFSZ, which ends the process without running
  // destructors, so the temporary stays behind. RunContained reports a death by signal as 128 plus
  // its number.
  EXPECT_EQ(killedUpdate(), 128 + SIGXFSZ);
  EXPECT_THAT(temporaries(), ::testing::HasSubstr("/app/sub/.big.bin.zt-"));
  // Installing the same component again without the limit completes the file and also clears away
  // the temporary of the killed run.
  TInstaller("", FScratch.Path("Setup")).InstallComponent("Program", prefix + "/app/", 0);
  EXPECT_EQ(temporaries(), "");

  // This time no complete run follows, so the uninstaller has to clear the temporary itself,
  // although its log was written by the first installation, before that temporary existed.
  EXPECT_EQ(killedUpdate(), 128 + SIGXFSZ);
  EXPECT_EQ(RunUninstaller(prefix), 0);
  EXPECT_EQ(test::TreeListing(prefix), before);
}

TEST_F(UninstallerTest, InstallsALargeFileInLittleMemory) {
  const std::string tree = FScratch.Path("tree");
  std::filesystem::create_directories(tree + "/Program");
  {
    // The enclosing block closes the stream, so all 64 blocks of 1 MiB are on disk before the
    // bundle is made from the tree.
    std::ofstream big(tree + "/Program/big.bin", std::ios::binary);
    std::string block(1 << 20, '\0');
    for (int i = 0; i < 64; ++i) {
      for (std::size_t j = 0; j < block.size(); ++j) block[j] = static_cast<char>((j * 2654435761u + i) >> 13);
      big << block;
    }
  }
  const std::string output = InstallStandIn(tree, FScratch.Path("prefix"));
  EXPECT_EQ(std::filesystem::file_size(FScratch.Path("prefix/app/big.bin")), std::uintmax_t{64} << 20);
  long maxrss = 0;
  ASSERT_EQ(std::sscanf(output.c_str(), "maxrss %ld", &maxrss), 1) << output;
#ifndef ZT_SANITIZED_BUILD
  // The limit is 32 MiB counted in KiB, half the size of the 64 MiB file, so an installer that
  // held the whole file in memory would exceed it. Sanitizers add memory of their own, hence the
  // condition around this check.
  EXPECT_LT(maxrss, 32 * 1024);
#endif
}

// Uninstallers made by hand: a stub program with the uninstall data of Log and a trailer.
class UninstallerReplayTest : public ::testing::Test {
 protected:
  // keep.txt is the witness for lines that point out of the program's folder: it lies beside
  // "app", within reach of "..", links and absolute paths.
  void SetUp() override {
    std::filesystem::create_directories(Own());
    std::filesystem::create_directories(FScratch.Path("outside"));
    std::ofstream(FScratch.Path("outside/keep.txt")) << "keep";
  }
  std::string Own() const { return FScratch.Path("app"); }
  std::string Program() const { return Own() + "/Uninstall"; }

  // The usual layout is the 4 bytes of "stub", the uninstall data, then a trailer giving 4 as
  // their offset. With separateData the trailer follows the stub directly and gives 0, and the
  // data go into a file of their own. The streams close on return, so the result can be read at
  // once.
  void WriteUninstaller(const std::vector<std::string>& log, bool separateData = false) const {
    TFileStream file(Program(), TFileMode::fmCreate);
    file.WriteBuffer("stub", 4);
    if (separateData) {
      WriteExecutableTrailer(file, 0, kUninstallerMode);
      TFileStream data(Own() + "/Uninstall.dat", TFileMode::fmCreate);
      WriteUninstallData(data, TProgramVersion(6, 0, 2), log, "extra");
      return;
    }
    WriteUninstallData(file, TProgramVersion(6, 0, 2), log, "extra");
    WriteExecutableTrailer(file, 4, kUninstallerMode);
  }
  // Executes the log within the test process. The program file stays, since deleting it is left to
  // WriteSelfDeleteBatch; each call simply writes it anew with its own log.
  bool Replay(const std::vector<std::string>& log) const {
    WriteUninstaller(log);
    return TUninstaller(Program()).Execute();
  }

  TScratchFolder FScratch;
};

TEST_F(UninstallerReplayTest, ReplaysFromTheLastLineAndCountsFailures) {
  const std::string own = Own();
  std::filesystem::create_directories(own + "/a/b");
  std::ofstream(own + "/a/b/f.txt") << "x";
  // Created first, removed last: the file before its folders.
  EXPECT_TRUE(Replay({"D" + own + "/a/", "D" + own + "/a/b/", "F" + own + "/a/b/f.txt", "E" + own + "/",
                      "?unknown", "", "Ehere"}));
  // Both folders could go because f.txt was removed before b, and b before a. The true result
  // above also shows that the "E" lines, the unknown line and the empty one do not count as
  // failures.
  EXPECT_FALSE(std::filesystem::exists(own + "/a"));

  EXPECT_FALSE(Replay({"F" + own + "/missing.txt"}));  // an item that is gone counts as not removed
  // A "T" line removes the files directly in the folder, including those whose names start with a
  // dot, and then the folder itself. It does not descend: sub stays although it is empty, and that
  // makes the result false.
  std::filesystem::create_directories(own + "/t/sub");
  std::ofstream(own + "/t/one") << "1";
  std::ofstream(own + "/t/.two") << "2";
  EXPECT_FALSE(Replay({"T" + own + "/t"}));  // its files go, the sub-folder stays, so the folder does
  EXPECT_EQ(test::TreeListing(own + "/t"), ". d 755\n./sub d 755\n");
}

TEST_F(UninstallerReplayTest, DefersTheOwnFolderAndItsParents) {
  // These folders cannot go while the uninstaller still lies in them. Execute therefore puts them
  // on a list, from the innermost outwards, and does not count them as failures;
  // WriteSelfDeleteBatch deletes the program first and then tries the folders.
  WriteUninstaller({"D" + FScratch.Path() + "/", "D" + Own() + "/", "E/"});
  TUninstaller uninstaller(Program());
  EXPECT_TRUE(uninstaller.Execute());
  EXPECT_EQ(uninstaller.DeferredFolders(), (std::vector<std::string>{Own() + "/", Own(), FScratch.Path()}));
  EXPECT_TRUE(std::filesystem::exists(Program()));
  uninstaller.WriteSelfDeleteBatch();
  EXPECT_FALSE(std::filesystem::exists(Program()));
  EXPECT_FALSE(std::filesystem::exists(Own()));
  EXPECT_TRUE(std::filesystem::exists(FScratch.Path()));  // not empty: "outside" is still there
}

TEST_F(UninstallerReplayTest, RemovesOnlyWhatLiesInItsOwnFolderOrIsALauncher) {
  test::TScopedEnvironment environment;
  environment.Set("XDG_DATA_HOME", FScratch.Path("data"));
  std::filesystem::create_directories(FScratch.Path("data/applications"));
  const std::string launcher = FScratch.Path("data/applications/zt.desktop");
  const std::string outside = FScratch.Path("outside");
  // "app2" begins with the same letters as the program's folder "app", so comparing paths as plain
  // text without regard to the separator would take app2/x for one of its files.
  std::filesystem::create_directories(FScratch.Path("app2"));
  std::ofstream(FScratch.Path("app2/x")) << "x";
  // A path through this link starts with the program's folder yet ends in "outside", so the text
  // of the path alone cannot decide whether a file belongs to the program.
  std::filesystem::create_directory_symlink(outside, Own() + "/link");
  std::ofstream(FScratch.Path("data/applications/other.txt")) << "x";
  std::ofstream(launcher) << "[Desktop Entry]\n";

  struct TCase {
    const char* Description;
    std::string Line;
    std::string Kept;  // what must still be there afterwards
  };
  // Each line must be refused, which shows twice: Replay returns false, and the path in Kept still
  // exists. For example, Own()/../outside/keep.txt starts with the program's folder but resolves
  // to the witness file beside it.
  const std::vector<TCase> cases = {
      {"file outside", "F" + outside + "/keep.txt", outside + "/keep.txt"},
      {"relative file", "Fapp/../outside/keep.txt", outside + "/keep.txt"},
      {"file through a link", "F" + Own() + "/link/keep.txt", outside + "/keep.txt"},
      {"a folder that only shares the beginning", "F" + FScratch.Path("app2/x"), FScratch.Path("app2/x")},
      {"dot-dot out of the own folder", "F" + Own() + "/../outside/keep.txt", outside + "/keep.txt"},
      {"removable folder that is a link", "T" + Own() + "/link", outside + "/keep.txt"},
      {"removable folder outside", "T" + outside, outside + "/keep.txt"},
      {"folder outside", "D" + FScratch.Path("app2"), FScratch.Path("app2")},
      {"not a launcher", "F" + FScratch.Path("data/applications/other.txt"),
       FScratch.Path("data/applications/other.txt")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Description);
    EXPECT_FALSE(Replay({c.Line}));
    EXPECT_TRUE(std::filesystem::exists(c.Kept));
  }
  // The launcher also lies outside the program's folder but may be removed: it is a .desktop file
  // in the applications folder below XDG_DATA_HOME. other.txt in that same folder was refused
  // above.
  EXPECT_TRUE(Replay({"F" + launcher}));
  EXPECT_FALSE(std::filesystem::exists(launcher));
}

TEST_F(UninstallerReplayTest, ReadsItsDataOrRefusesIt) {
  WriteUninstaller({"E/"}, true);
  EXPECT_EQ(TUninstaller(Program()).ExtraData(), "extra");  // trailer offset 0: "Uninstall.dat" beside it

  // Damages a fresh copy each time, so changes do not add up, and reports how reading ends: 0
  // accepted, 1 a read error, 2 the invalid signature message, 4 another setup error. Constructing
  // TUninstaller is enough to read the data; the log is not executed. The contained run turns a
  // crash into a differing status.
  const auto errorOf = [&](const std::function<void(std::vector<std::uint8_t>&)>& damage) {
    WriteUninstaller({"F/a", "F/b"});
    std::vector<std::uint8_t> bytes = test::ReadBytes(Program());
    damage(bytes);
    test::WriteBytes(Program(), bytes);
    return test::RunContained([&] {
      try {
        TUninstaller uninstaller(Program());
        return 0;
      } catch (const EReadError&) {
        return 1;
      } catch (const ESetupError& error) {
        return std::string(error.what()) == kInvalidUninstallSignatureMessage ? 2 : 4;
      }
    });
  };
  constexpr std::size_t kData = 4;  // the stub's size
  // The undamaged copy must be accepted, or the codes below would say nothing about the damage.
  EXPECT_EQ(errorOf([](std::vector<std::uint8_t>&) {}), 0);
  EXPECT_EQ(errorOf([&](std::vector<std::uint8_t>& b) { b[kData] = 'X'; }), 2);
  // Overwrites the 32-bit number 53 bytes into the data, at file offset 4 + 53 = 57. Negative and
  // oversized values here, and in the number that follows 4 bytes later, must end in a read error.
  EXPECT_EQ(errorOf([&](std::vector<std::uint8_t>& b) { PutInt32(b.data() + kData + 53, -1); }), 1);
  EXPECT_EQ(errorOf([&](std::vector<std::uint8_t>& b) { PutInt32(b.data() + kData + 53, 0x7FFFFFFF); }), 1);
  EXPECT_EQ(errorOf([&](std::vector<std::uint8_t>& b) { PutInt32(b.data() + kData + 57, -5); }), 1);
  EXPECT_EQ(errorOf([&](std::vector<std::uint8_t>& b) { PutInt32(b.data() + kData + 57, 100); }), 1);
  EXPECT_EQ(errorOf([&](std::vector<std::uint8_t>& b) { PutInt32(b.data() + b.size() - kTrailerSize + 8, 0x7FFFFFF0); }), 1);
}

TEST_F(UninstallerReplayTest, TwoInstallsIntoOneFolderLeaveOneEntry) {
  test::TScopedEnvironment environment;
  environment.Set("XDG_CONFIG_HOME", FScratch.Path("config"));
  const TTestMachineStore store(FScratch.Path("config/zentrovarium/LocalMachine.settings"));
  test::MakeSmallTree(FScratch.Path("tree"));
  test::WriteTestBundle(Own() + "/Setup.dat", FScratch.Path("tree"));
  // These 8 bytes of plain text serve as the engine's program; its bundle lies beside it as
  // Setup.dat instead of being appended.
  std::ofstream(Own() + "/Setup") << "stand-in";
  std::filesystem::create_directories(FScratch.Path("dest"));
  // Both rounds write the same dest/Uninstall under different keys. The second has to withdraw the
  // entry of the first, whose uninstaller it replaces.
  for (const char* key : {"Zentrovarium 6.0", "Zentrovarium 6.1"}) {
    TInstaller installer("", Own() + "/Setup");
    installer.CreateUninstaller(FScratch.Path("dest/Uninstall"), key, key, "");
  }
  EXPECT_EQ(store.UninstallEntries(), std::vector<std::string>{"Zentrovarium 6.1"});
  // The engine had no trailer: the whole program is copied and the data follow it.
  const TExecutableTrailer trailer = ReadExecutableTrailer(FScratch.Path("dest/Uninstall"));
  EXPECT_EQ(trailer.Offset, 8);
  // The "M" line naming the registry entry is the last of the log, and since replay starts from
  // the end, it is the first to be undone.
  EXPECT_EQ(TUninstaller(FScratch.Path("dest/Uninstall")).Log().back(),
            std::string("M") + kUninstallKey + "Zentrovarium 6.1");
}

}  // namespace
}  // namespace zt
