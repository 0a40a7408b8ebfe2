/*
 * Tests a tree of named keys holding typed values, the line-based text that tree is written as,
 * and the file store that loads and updates the text. The in-memory tests build a root key, format
 * it, parse the text into a second root and compare the two. The store tests work in a folder of
 * their own: Update is given a function that edits the root, and the outcome is read back through
 * Load or straight from disk. Links, a FIFO, damaged text or tight permissions are set up before
 * the store call they are meant to disturb, so the order of steps matters.
 */
#include "platform/SettingsStore.h"

#include "platform/tests/ChildProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace zt::platform {
namespace {

namespace fs = std::filesystem;

class SettingsStoreTest : public ::testing::Test {
 protected:
  // The process id and the test's name keep parallel runs and neighbouring tests apart, and
  // leftovers under the same name are cleared. The folder itself is not created here: tests that
  // plant files create it, the others rely on Update to make the missing folders.
  void SetUp() override {
    FFolder = fs::temp_directory_path() / ("zt_store_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(FFolder);
  }
  void TearDown() override { fs::remove_all(FFolder); }
  // The store sits one level below the test's folder. That leaves room beside "sub" for link
  // targets, and lets a test change the permissions of "sub" alone.
  std::string StoreFile() const { return (FFolder / "sub" / "CurrentUser.settings").string(); }
  // Reads through links and in binary, so the bytes compare exactly. A file that cannot be opened
  // gives an empty string, the same as an empty file.
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path FFolder;
};

TEST(SettingsKey, NamesIgnoreCaseAndKeepTheirSpelling) {
  TSettingsKey root;
  // The backslashes at both ends must not create keys with empty names: the root's first key is
  // "Software", and a path without them finds the same key.
  root.CreatePath("\\Software\\Zentrovarium\\6.0\\");
  TSettingsKey* key = root.FindPath("software\\ZENTROVARIUM\\6.0");
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->Name(), "6.0");
  EXPECT_EQ(root.Keys().front()->Name(), "Software");
  key->SetValue("TabSize", TSettingsValue::OfInteger(2));
  key->SetValue("TABSIZE", TSettingsValue::OfString("4"));  // replaces, with its new type
  ASSERT_EQ(key->Values().size(), 1u);
  EXPECT_EQ(key->Values().front().first, "TabSize");
  EXPECT_EQ(*key->FindValue("tabsize"), TSettingsValue::OfString("4"));
  // Deleting a path removes its last key with everything below it and leaves the parents, so "6.0"
  // is gone while "Software" stays.
  EXPECT_TRUE(root.DeletePath("SOFTWARE\\zentrovarium"));
  EXPECT_EQ(root.FindPath("Software\\Zentrovarium\\6.0"), nullptr);
  EXPECT_NE(root.FindPath("Software"), nullptr);
  // A path of separators alone names no key below the root, so there is nothing to delete.
  EXPECT_FALSE(root.DeletePath("\\"));
}

TEST(SettingsText, RoundTripsEveryValueType) {
  TSettingsKey root;
  TSettingsKey& key = root.CreatePath("Software\\Zentrovarium\\6.0\\General");
  // These are the characters that could break a quoted value on a single line: the quote, the
  // backslash, a tab, a line feed and a control byte, followed by a two-byte UTF-8 character that
  // needs no escape.
  key.SetValue("Owner", TSettingsValue::OfString("Quote \" slash \\ tab\t line\n \x01 caf\xC3\xA9"));
  // The smallest 32-bit integer, spelled as a subtraction because 2147483648 alone does not fit an
  // int.
  key.SetValue("Count", TSettingsValue::OfInteger(-2147483647 - 1));
  key.SetValue("Blob", TSettingsValue::OfBinary({0x0A, 0x1B, 0xFF}));
  key.SetValue("Empty", TSettingsValue::OfBinary({}));
  root.CreatePath("Software\\Zentrovarium\\6.0\\Forms\\Empty key");
  const std::string text = FormatSettings(root);
  TSettingsKey back;
  std::string problem;
  ASSERT_TRUE(ParseSettings(text, back, problem)) << problem;
  // Comparing texts covers the values but would miss a key that was never written, since both
  // texts would lack it. The key without values is therefore looked up separately in the next
  // check.
  EXPECT_EQ(FormatSettings(back), text);
  EXPECT_NE(back.FindPath("software\\zentrovarium\\6.0\\forms\\empty key"), nullptr);
  EXPECT_NE(text.find("key [\"Software\",\"Zentrovarium\",\"6.0\",\"General\"]\n"), std::string::npos) << text;
  EXPECT_NE(text.find("integer \"Count\" -2147483648\n"), std::string::npos);
  EXPECT_NE(text.find("binary \"Blob\" \"0A1BFF\"\n"), std::string::npos);
}

TEST(SettingsText, BytesThatAreNotUtf8AreEscapedAndReadBack) {
  // Stray Windows-1252 bytes, a cut sequence, an overlong form, an encoded surrogate, and beyond U+10FFFF;
  // well-formed characters of every length stay as they are.
  const std::string text = "caf\xE9 \xC3 \xC0\xAF \xED\xA0\x80 \xF4\x90\x80\x80 \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  TSettingsKey root;
  root.CreatePath("A").SetValue("Text", TSettingsValue::OfString(text));
  const std::string file = FormatSettings(root);
  EXPECT_NE(file.find("caf\\uDCE9 \\uDCC3 \\uDCC0\\uDCAF \\uDCED\\uDCA0\\uDC80 \\uDCF4\\uDC90\\uDC80\\uDC80 "
                      "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"),
            std::string::npos)
      << file;
  TSettingsKey back;
  std::string problem;
  ASSERT_TRUE(ParseSettings(file, back, problem)) << problem;
  EXPECT_EQ(back.FindPath("A")->FindValue("Text")->Text, text);
  EXPECT_FALSE(ParseSettings("format 1\nkey [\"A\"]\nstring \"x\" \"\\uD800\"\n", back, problem));  // other surrogates
}

TEST(SettingsText, DamagedLinesAreSkippedAndReported) {
  // The flag is compared with both the parser's result and the absence of a problem text, so the
  // two have to agree in each case.
  struct Case {
    const char* text;
    bool complete;
    std::size_t values;  // values found under key A
  };
  // A bad value line costs only itself: in the second case 99999999999 is beyond 32 bits, so "x"
  // is dropped while "y" still counts, giving 1. The first case shows that a carriage return
  // before the line feed does no harm. An odd number of hex digits or a second number after an
  // integer makes the line bad.
  const Case cases[] = {
      {"format 1\nkey [\"A\"]\ninteger \"x\" 1\r\nstring \"y\" \"t\"\n", true, 2},
      {"format 1\nkey [\"A\"]\ninteger \"x\" 99999999999\nstring \"y\" \"t\"\n", false, 1},
      {"format 1\nkey [\"A\"]\nstring \"y\" \"unterminated\n", false, 0},
      {"format 1\nkey [\"A\"]\nbinary \"b\" \"ABC\"\ninteger \"x\" 1 2\n", false, 0},
      {"format 1\nkey [\"A\"\ninteger \"x\" 1\n", false, 0},     // values of a bad key line are dropped
      {"format 1\nkey [\"A\"]\nstring \"y\" \"\\ud800\"\n", false, 0},
      {"format 2\nkey [\"A\"]\ninteger \"x\" 1\n", false, 0},  // an unknown format is not guessed at
      {"\x89PNG\r\n\x1a\n\0\0\0", false, 0},
  };
  for (const Case& c : cases) {
    TSettingsKey root;
    std::string problem;
    EXPECT_EQ(ParseSettings(c.text, root, problem), c.complete) << c.text;
    EXPECT_EQ(problem.empty(), c.complete) << c.text;
    // The root is examined even after a failed parse, because what could be read is kept. A key
    // that was never created counts as 0 values, the same as an empty one.
    const TSettingsKey* key = root.FindPath("A");
    EXPECT_EQ(key != nullptr ? key->Values().size() : 0u, c.values) << c.text;
  }
}

TEST_F(SettingsStoreTest, MissingStoreReadsEmptyAndUpdateCreatesAPrivateFile) {
  const TSettingsStore store(StoreFile());
  // The folder has to exist here. Without it no lock file could be created at all, and the check
  // for the lock below would prove nothing.
  fs::create_directories(fs::path(StoreFile()).parent_path());
  const TSettingsStore::TSnapshot missing = store.Load();
  EXPECT_FALSE(missing.Damaged);
  EXPECT_TRUE(missing.Root.Keys().empty());
  // Reading a store that is not there leaves nothing behind, not even its lock (an uninstaller reads it last).
  struct stat lock {};
  // lstat does not follow links, so even a dangling link at the lock's name would be noticed.
  EXPECT_NE(::lstat((StoreFile() + ".lock").c_str(), &lock), 0);
  store.Update([](TSettingsKey& root) {
    root.CreatePath("Software\\Zentrovarium\\6.0\\Server").SetValue("Password", TSettingsValue::OfString("s"));
  });
  struct stat info {};
  ASSERT_EQ(::stat(StoreFile().c_str(), &info), 0);
  // Only the owner may read and write, since the store can hold a password such as the one just
  // written. The mask drops the file type bits.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const TSettingsStore::TSnapshot loaded = store.Load();
  // The pointer leads into the tree held by the snapshot, so the snapshot is kept in a variable
  // for as long as the pointer is used.
  const TSettingsKey* server = loaded.Root.FindPath("software\\zentrovarium\\6.0\\server");
  ASSERT_NE(server, nullptr);
  EXPECT_EQ(server->FindValue("password")->Text, "s");
}

TEST_F(SettingsStoreTest, AStoreThatIsALinkStaysALink) {
  // Settings kept in a dotfiles checkout are reached through a link in the configuration folder.
  fs::create_directories(FFolder / "dotfiles");
  fs::create_directories(FFolder / "sub");
  // A relative target is resolved from the link's own folder, hence the "..". The target does not
  // exist yet, so the first update meets a dangling link and has to create the file behind it.
  fs::create_symlink("../dotfiles/CurrentUser.settings", StoreFile());
  const TSettingsStore store(StoreFile());
  store.Update([](TSettingsKey& root) { root.CreatePath("A").SetValue("x", TSettingsValue::OfInteger(1)); });
  // The second update finds the link with an existing target. Replacing the link's name with a
  // plain file in either update would fail the checks below.
  store.Update([](TSettingsKey& root) { root.CreatePath("A").SetValue("y", TSettingsValue::OfInteger(2)); });
  EXPECT_TRUE(fs::is_symlink(StoreFile()));
  EXPECT_NE(Read((FFolder / "dotfiles" / "CurrentUser.settings").string()).find("integer \"y\" 2"),
            std::string::npos);
  EXPECT_EQ(store.Load().Root.FindPath("A")->Values().size(), 2u);
}

TEST_F(SettingsStoreTest, DamagedStoreIsKeptBesideBeforeItIsReplaced) {
  const TSettingsStore store(StoreFile());
  fs::create_directories(FFolder / "sub");
  const std::string damaged = "format 1\nkey [\"A\"]\ninteger \"x\" 1\ngarbage\n";
  // The temporary stream is closed at the end of this statement, so the text is in the file before
  // Load reads it.
  std::ofstream(StoreFile(), std::ios::binary) << damaged;
  const TSettingsStore::TSnapshot snapshot = store.Load();
  EXPECT_TRUE(snapshot.Damaged);
  EXPECT_NE(snapshot.Problem.find("line 4"), std::string::npos) << snapshot.Problem;
  store.Update([](TSettingsKey& root) { root.CreatePath("A").SetValue("y", TSettingsValue::OfInteger(2)); });
  // The kept file holds the damaged bytes exactly, including the line the parser could not use.
  EXPECT_EQ(Read(StoreFile() + ".damaged"), damaged);
  const TSettingsStore::TSnapshot repaired = store.Load();
  EXPECT_FALSE(repaired.Damaged);
  EXPECT_EQ(repaired.Root.FindPath("A")->Values().size(), 2u);  // the readable value survived
}

// A link someone made at the store's name to a file that is no settings file: the file it names is neither
// written through nor lost; the link is kept aside as the damaged file and a store of its own takes its place.
TEST_F(SettingsStoreTest, ADamagedStoreThatIsALinkIsKeptAsideAndWhatItNamesIsUntouched) {
  fs::create_directories(FFolder / "sub");
  const std::string notes = "Shopping: milk, bread\n";
  std::ofstream((FFolder / "notes.txt").string(), std::ios::binary) << notes;
  fs::create_symlink("../notes.txt", StoreFile());
  const TSettingsStore store(StoreFile());
  EXPECT_TRUE(store.Load().Damaged);
  store.Update([](TSettingsKey& root) { root.CreatePath("A").SetValue("x", TSettingsValue::OfInteger(1)); });
  EXPECT_EQ(Read((FFolder / "notes.txt").string()), notes);
  EXPECT_FALSE(fs::is_symlink(StoreFile()));
  // The single value is the one just set: nothing in the notes was taken for a setting.
  EXPECT_EQ(store.Load().Root.FindPath("A")->Values().size(), 1u);
  EXPECT_TRUE(fs::is_symlink(StoreFile() + ".damaged"));
  // The relative link still resolves because it was kept in the same folder, and Read follows it
  // to the notes.
  EXPECT_EQ(Read(StoreFile() + ".damaged"), notes);
}

// Neither a FIFO at the store's name freezes a start, nor a link at the lock's name makes a file elsewhere.
TEST_F(SettingsStoreTest, AFifoStoreIsReplacedAndALinkedLockIsRefused) {
  fs::create_directories(FFolder / "sub");
  // Opening a FIFO for reading normally waits until some process opens it for writing. Nobody does
  // here, so a plain blocking open in Load would hang the test.
  ASSERT_EQ(::mkfifo(StoreFile().c_str(), 0600), 0);
  const TSettingsStore store(StoreFile());
  const TSettingsStore::TSnapshot fifo = store.Load();
  EXPECT_TRUE(fifo.Damaged);
  EXPECT_NE(fifo.Problem.find("Not a regular file"), std::string::npos) << fifo.Problem;
  store.Update([](TSettingsKey& root) { root.CreatePath("A").SetValue("x", TSettingsValue::OfInteger(1)); });
  EXPECT_TRUE(fs::is_regular_file(StoreFile()));

  // A lock file from the update above would make the creation of the link fail, so the name is
  // freed first.
  fs::remove(StoreFile() + ".lock");
  // The link dangles on purpose: an open that creates files and follows links would make
  // "planted.lock" outside the store's folder.
  fs::create_symlink("../planted.lock", StoreFile() + ".lock");
  EXPECT_THROW(
      store.Update([](TSettingsKey& root) { root.CreatePath("A").SetValue("x", TSettingsValue::OfInteger(2)); }),
      ESettingsStoreError);
  EXPECT_FALSE(fs::exists(FFolder / "planted.lock"));
  // The refused update changed nothing, so "x" is still 1, and Load works even while a link
  // occupies the lock's name.
  EXPECT_EQ(store.Load().Root.FindPath("A")->FindValue("x")->Integer, 1);
}

TEST_F(SettingsStoreTest, UnwritableStoreRaisesAndKeepsTheOldFile) {
  const TSettingsStore store(StoreFile());
  // This update runs while the folder is still writable, so there is an old file to preserve.
  store.Update([](TSettingsKey& root) { root.CreatePath("A").SetValue("x", TSettingsValue::OfInteger(1)); });
  const std::string before = Read(StoreFile());
  // Without write permission on the folder an ordinary user can neither add nor replace a name in
  // it, although the file itself stays writable for its owner.
  fs::permissions(FFolder / "sub", fs::perms(0555));
  // The outcome travels back as a number: 0 if the expected error was raised, 1 if the update went
  // through.
  const int result = test::RunInChild(
      [&] {
        try {
          store.Update([](TSettingsKey& root) { root.CreatePath("A").SetValue("x", TSettingsValue::OfInteger(2)); });
        } catch (const ESettingsStoreError&) {
          return 0;
        }
        return 1;
      },
      true);
  EXPECT_EQ(result, 0);
  // Restored before TearDown, which could not empty a folder it may not write to. The check above
  // is an EXPECT so that a failure still reaches this line.
  fs::permissions(FFolder / "sub", fs::perms::owner_all);
  EXPECT_EQ(Read(StoreFile()), before);
}

// Two processes that each add to one counter many times: with the re-read under the lock, no increment is lost.
TEST_F(SettingsStoreTest, TwoProcessesNeverLoseEachOthersWrites) {
  constexpr int kIncrements = 200;
  const TSettingsStore store(StoreFile());
  auto run = [&](const char* own) {
    for (int i = 0; i < kIncrements; ++i) {
      store.Update([&](TSettingsKey& root) {
        TSettingsKey& key = root.CreatePath("Counters");
        // The total comes from the root that Update hands over, not from an earlier Load, so it
        // includes the other process's latest write. The first increment finds no value and starts
        // at 1.
        const TSettingsValue* total = key.FindValue("Total");
        key.SetValue("Total", TSettingsValue::OfInteger(total != nullptr ? total->Integer + 1 : 1));
        // Only one process writes this value, so its final count shows whether the other process
        // ever put back an older copy of the tree.
        key.SetValue(own, TSettingsValue::OfInteger(i + 1));
      });
    }
  };
  const pid_t child = test::StartChild([&] {
    run("Child");
    return 0;
  });
  ASSERT_GT(child, 0);
  run("Parent");
  ASSERT_EQ(test::WaitForChild(child), 0);
  const TSettingsStore::TSnapshot result = store.Load();
  const TSettingsKey* key = result.Root.FindPath("Counters");
  ASSERT_NE(key, nullptr);
  // 200 increments from each side give 400. Had both processes once read 7 and both written 8, the
  // total would end one short.
  EXPECT_EQ(key->FindValue("Total")->Integer, 2 * kIncrements);
  EXPECT_EQ(key->FindValue("Child")->Integer, kIncrements);
  EXPECT_EQ(key->FindValue("Parent")->Integer, kIncrements);
}

TEST(SettingsFolder, FollowsXdgConfigHome) {
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  // Copied because setenv may invalidate the text getenv points to. Afterwards the pointer only
  // tells whether the variable was set.
  const std::string old = saved != nullptr ? saved : "";
  ::setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
  EXPECT_EQ(SettingsFolder(), "/tmp/cfg/zentrovarium/");
  EXPECT_EQ(TSettingsStore(TSettingsRoot::srCurrentUser).FileName(), "/tmp/cfg/zentrovarium/CurrentUser.settings");
  ::setenv("XDG_CONFIG_HOME", "relative", 1);  // invalid: falls back to the home folder
  const char* home = std::getenv("HOME");
  EXPECT_EQ(SettingsFolder(), std::string(home != nullptr ? home : "") + "/.config/zentrovarium/");
  // A variable that was not set is removed again instead of being left empty, so later tests see
  // the original environment.
  if (saved != nullptr) ::setenv("XDG_CONFIG_HOME", old.c_str(), 1); else ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace zt::platform
