/*
 * Checks how the file manager opens, shares, caches and searches entry files, and how it tells
 * listeners about changes. Opening a file returns a shared object with one more reference, which
 * the caller gives back with Release; unreferenced files can stay cached until room is needed.
 * Opening an entry also leaves the file locked, so the caller has to unlock it before releasing
 * it. Other tests cover names that lead to the same file, in-memory files, and notifications that
 * are collected until an update or a write ends.
 */
#include "formula/entries/FileManager.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "formula/entries/FileStamp.h"
#include "formula/tests/TestFiles.h"

namespace zt {
namespace {

// The framework builds a new fixture for each test, so cached files and subscriptions of FManager
// do not carry over from one test to the next.
class FileManagerTest : public ::testing::Test {
 protected:
  TFileManager FManager;
  test::TScratchFolder FFolder;
};

TEST_F(FileManagerTest, OpeningTwiceSharesOneFile) {
  const std::string path = FFolder.Write("Shared.zfm", "a {\n}\n");
  TEntryFile& first = FManager.OpenEntryFile(path, TEntryFileMode::efOpenExisting);
  TEntryFile& second = FManager.OpenEntryFile(path, TEntryFileMode::efOpenExisting);
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(first.RefCount(), 2);
  // A name that differs in case only finds the file when no file of that exact name exists.
  TEntryFile& upper = FManager.OpenEntryFile(FFolder.Path("SHARED.ZFM"), TEntryFileMode::efOpenExisting);
  EXPECT_EQ(&upper, &first);
  // Now a file with exactly this spelling exists, and it wins over the match that ignores case.
  FFolder.Write("shared.zfm", "b {\n}\n");
  TEntryFile& lower = FManager.OpenEntryFile(FFolder.Path("shared.zfm"), TEntryFileMode::efOpenExisting);
  EXPECT_NE(&lower, &first);
  EXPECT_EQ(lower.GetEntryData(0).Identifier(), "b");
}

TEST_F(FileManagerTest, OneFileUnderManyNamesIsOneObject) {
  // A link, a path with "." and "..", a relative name and a hard link all name one file: one object, one lock.
  const std::string path = FFolder.Write("dir/f.zfm", "a {\n}\n");
  ASSERT_EQ(symlink("dir/f.zfm", FFolder.Path("link.zfm").c_str()), 0);
  // A hard link is a full name of its own that resolving the path does not change. Recognizing it
  // takes the identity of the file, not just its canonical name.
  ASSERT_EQ(link(path.c_str(), FFolder.Path("hard.zfm").c_str()), 0);
  TEntryFile& file = FManager.OpenEntryFile(path, TEntryFileMode::efOpenExisting);
  for (const std::string& other : {FFolder.Path("link.zfm"), FFolder.Path() + "/dir/./../dir/f.zfm",
                                   std::filesystem::relative(path).string(), FFolder.Path("hard.zfm")}) {
    TEntryFile& same = FManager.OpenEntryFile(other, TEntryFileMode::efOpenExisting);
    EXPECT_EQ(&same, &file) << other;
    same.Release();
  }
  // Five names were opened, but they share one cache slot.
  EXPECT_EQ(FManager.CachedFileCount(), 1u);
  file.Release();
}

// Names are resolved once per file: a link on the way changed to another folder makes the same name another file.
TEST_F(FileManagerTest, ANameWhoseLinkWasChangedNamesTheNewFile) {
  const std::string first = FFolder.Write("a/f.zfm", "a {\n}\n");
  const std::string second = FFolder.Write("b/f.zfm", "b {\n}\n");
  const std::string link = FFolder.Path("current"), name = FFolder.Path("current/f.zfm");
  ASSERT_EQ(symlink("a", link.c_str()), 0);
  // The canonical name follows the link, so current/f.zfm and a/f.zfm give the same result.
  EXPECT_EQ(CanonicalFileName(name), CanonicalFileName(first));
  TEntryFile& before = FManager.OpenEntryFile(name, TEntryFileMode::efOpenExisting);
  EXPECT_EQ(before.GetEntryData(0).Identifier(), "a");
  before.Release();

  // The name stays the same while its target moves from a to b. A resolution remembered from the
  // first open would return the old file here.
  ASSERT_EQ(unlink(link.c_str()), 0);
  ASSERT_EQ(symlink("b", link.c_str()), 0);
  EXPECT_EQ(CanonicalFileName(name), CanonicalFileName(second));
  TEntryFile& after = FManager.OpenEntryFile(name, TEntryFileMode::efOpenExisting);
  EXPECT_EQ(after.GetEntryData(0).Identifier(), "b");
  after.Release();
}

TEST_F(FileManagerTest, AWriteLocksTheFileAgainstOtherProcesses) {
  const std::string path = FFolder.Write("f.zfm", "a {\n}\n");
  TEntryFile& file = FManager.OpenEntryFile(path, TEntryFileMode::efOpenExisting);
  const int other = open(path.c_str(), O_RDONLY | O_CLOEXEC);  // another open file, as another process has
  ASSERT_GE(other, 0);
  file.BeginWrite();
  // A flock lock belongs to the open file and not to the process, so a second descriptor conflicts
  // even within this process. LOCK_NB makes the call fail at once instead of waiting for EndWrite.
  EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
  file.EndWrite();
  EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  close(other);
  file.Release();
}

TEST_F(FileManagerTest, CacheKeepsReferencedFilesAndEvictsOneUnusedFile) {
  std::vector<TEntryFile*> files;
  // Fills the cache with files that are never released, so none of them may be evicted.
  for (std::size_t i = 0; i < TFileManager::kCacheSize; ++i) {
    files.push_back(&FManager.OpenEntryFile(FFolder.Write("f" + std::to_string(i), "e {\n}\n"),
                                            TEntryFileMode::efOpenExisting));
  }
  // With no unused file to evict, the cache grows past its size to 17 instead of failing or
  // dropping a file in use.
  FManager.OpenEntryFile(FFolder.Write("f16", ""), TEntryFileMode::efOpenExisting);
  EXPECT_EQ(FManager.CachedFileCount(), 17u);
  files[3]->Release();
  files[5]->Release();
  // Two files are unused, but an open evicts only one: 17 - 1 + 1 stays 17.
  FManager.OpenEntryFile(FFolder.Write("f17", ""), TEntryFileMode::efOpenExisting);
  EXPECT_EQ(FManager.CachedFileCount(), 17u);  // f3 made room, f5 stays
  TEntryFile& again = FManager.OpenEntryFile(FFolder.Path("f5"), TEntryFileMode::efOpenExisting);
  EXPECT_EQ(&again, files[5]);
}

TEST_F(FileManagerTest, ACachedFileIsRescannedWhenItChanged) {
  const std::string path = FFolder.Write("f.zfm", "a {\n}\n");
  TEntryFile& file = FManager.OpenEntryFile(path, TEntryFileMode::efOpenExisting);
  TEntryData* entry = &file.GetEntryData(0);
  file.Release();
  // Nothing changed on disk, so reopening keeps the scanned entries, and the pointer taken earlier
  // still matches.
  FManager.OpenEntryFile(path, TEntryFileMode::efOpenExisting).Release();
  EXPECT_EQ(&file.GetEntryData(0), entry);
  FFolder.Write("f.zfm", "a {\n}\nb {\n}\n");
  // Sets the time explicitly, because two writes in quick succession could otherwise end up with
  // the same time stamp.
  test::SetModificationTime(path, 2000);
  FManager.OpenEntryFile(path, TEntryFileMode::efOpenExisting).Release();
  EXPECT_EQ(file.Count(), 2);
}

TEST_F(FileManagerTest, OpenEntryHandsOverLockAndReference) {
  const std::string path = FFolder.Write("f.zfm", "a {\n1\n}\nclass C {\n2\n}\n");
  std::int32_t index = -1;
  // The lookup ignores case, so "c" finds class C, the second entry, at index 1. The file comes
  // back locked and with one reference, and both must be given up below.
  TEntryFile& file = FManager.OpenEntry(path, "c", index, TEntryKind::ekClass);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(file.RefCount(), 1);
  file.Unlock();
  file.Release();
  TEntryFile* streamFile = nullptr;
  // The stream holds only the lines between the braces. The reference to the file comes back
  // through streamFile and has to be released separately.
  const auto stream = FManager.OpenEntryStream(path, "A", streamFile, TEntryKind::ekEntry);
  EXPECT_EQ(stream->Contents(), "1\n");
  EXPECT_EQ(streamFile, &file);
  streamFile->Release();
  struct Case {
    std::string file, entry;
    TEntryKind kind;
    std::string message;
  };
  // An unknown entry, an entry of the wrong kind and a missing file all end in the same form of
  // message. Only a class request adds the word "class".
  const Case failures[] = {
      {path, "missing", TEntryKind::ekEntry, "Could not open 'missing' in '" + path + "'"},
      {path, "a", TEntryKind::ekClass, "Could not open class 'a' in '" + path + "'"},
      {FFolder.Path("none.zfm"), "a", TEntryKind::ekEntry, "Could not open 'a' in '" + FFolder.Path("none.zfm") + "'"},
  };
  for (const Case& c : failures) {
    try {
      FManager.OpenEntry(c.file, c.entry, index, c.kind);
      ADD_FAILURE() << c.message;
    } catch (const EEntryError& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
  // Each failed open has to give back the reference it took, or the file could never be evicted.
  EXPECT_EQ(file.RefCount(), 0);
  // If a failed open had kept the lock, this thread would wait forever and the join would hang.
  std::thread other([&] { file.Lock(); file.Unlock(); });  // no lock left behind
  other.join();
}

TEST_F(FileManagerTest, ThreadsShareTheCacheSafely) {
  constexpr int kThreads = 6;
  constexpr int kRounds = 300;
  // Twenty files are more than the cache size, so the threads force evictions while others are
  // still reading.
  for (int f = 0; f < 20; ++f) FFolder.Write("t" + std::to_string(f), "e" + std::to_string(f) + " {\nbody\n}\n");
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        // 7 and 20 have no common factor, so each thread visits all 20 files. Thread 0 goes 0, 7,
        // 14, 1 and thread 1 goes 1, 8, 15, 2, so they meet on the same files at different times.
        const int f = (i * 7 + t) % 20;
        TEntryFile* file = nullptr;
        const auto stream = FManager.OpenEntryStream(FFolder.Path("t" + std::to_string(f)), "E" + std::to_string(f),
                                                     file, TEntryKind::ekEntry);
        if (stream->Contents() != "body\n") ++failures;
        file->Release();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  // Each thread holds at most one file at a time, so the cache can exceed its size by no more than
  // one file per thread.
  EXPECT_LE(FManager.CachedFileCount(), TFileManager::kCacheSize + kThreads);
}

TEST_F(FileManagerTest, StreamOverAnEntryOfAFileByName) {
  const std::string path = FFolder.Write("s.zfm", "x {\n1\n}\nclass y {\n}\n");
  // Entry names match without regard to case, so "X" opens x.
  EXPECT_EQ(TEntryStream::CreateFromFile(path, "X")->Contents(), "1\n");
  EXPECT_THROW(TEntryStream::CreateFromFile(path, "y"), EEntryError);  // a class is not an ordinary entry
}

TEST_F(FileManagerTest, SearchEntryLooksInFoldersAndSubfolders) {
  const std::string first = FFolder.Path() + "/first";
  const std::string second = FFolder.Path() + "/second";
  FFolder.Write("first/lib.zfm", "other {\n}\n");
  FFolder.Write("second/deep/lib.zfm", "wanted {\n}\n");
  FFolder.Write("second/sub/Lib.ZFM", "x {\n}\n");
  std::string name = "lib.zfm";
  // The first folder has a lib.zfm without the wanted entry, so the search goes on to the second
  // folder and its subfolders. The name is passed by reference and is replaced by the path that
  // was found.
  FManager.SearchEntry({first, second}, name, "WANTED", TEntryKind::ekEntry);
  EXPECT_EQ(name, second + "/deep/lib.zfm");
  name = "SUB\\lib.zfm";  // a folder part written with a backslash, and another letter case
  FManager.SearchEntry({second}, name, "x", TEntryKind::ekEntry);
  EXPECT_EQ(name, second + "/sub/Lib.ZFM");
  // An absolute name is left as it is and raises no error, although the file does not exist. The
  // virtual name below is treated the same way.
  name = "/no/such/file.zfm";
  FManager.SearchEntry({first}, name, "x", TEntryKind::ekEntry);
  EXPECT_EQ(name, "/no/such/file.zfm");
  name = "::00000000:0";
  FManager.SearchEntry({first}, name, "x", TEntryKind::ekEntry);
  EXPECT_EQ(name, "::00000000:0");
  name = "lib.zfm";
  try {
    FManager.SearchEntry({first}, name, "wanted", TEntryKind::ekEntry);
    FAIL();
  } catch (const EEntryError& e) {
    EXPECT_STREQ(e.what(), "Could not open 'wanted' in 'lib.zfm'");
  }
}

TEST_F(FileManagerTest, SearchEntryNeverLeavesTheSearchFolders) {
  const std::string inside = FFolder.Path() + "/inside";
  FFolder.Write("inside/sub/keep.zfm", "");
  FFolder.Write("outside.zfm", "secret {\n}\n");
  // The target exists and contains the entry, so the exception comes from the folder limit and not
  // from a missing file. The second path climbs out only after entering a real subfolder, and the
  // third uses backslashes.
  for (const char* climbing : {"../outside.zfm", "sub/../../outside.zfm", "..\\outside.zfm"}) {
    std::string name = climbing;
    EXPECT_THROW(FManager.SearchEntry({inside}, name, "secret", TEntryKind::ekEntry), EEntryError) << climbing;
    // A failed search leaves the caller's name unchanged.
    EXPECT_EQ(name, climbing);
  }
}

TEST_F(FileManagerTest, SearchEntryEntersLinkedFoldersOnce) {
  // A shared collection linked into the formula folder is searched; links that loop back end the walk.
  const std::string formulas = FFolder.Path() + "/formulas";
  FFolder.Write("formulas/mine/own.zfm", "own {\n}\n");
  FFolder.Write("shared/deep/lib.zfm", "wanted {\n}\n");
  ASSERT_EQ(symlink("../shared", (formulas + "/a-shared").c_str()), 0);
  // Both loop links lead from mine back to formulas, one by a relative and one by an absolute
  // target.
  ASSERT_EQ(symlink("..", (formulas + "/mine/b-loop").c_str()), 0);
  ASSERT_EQ(symlink(formulas.c_str(), (formulas + "/mine/c-loop").c_str()), 0);
  std::string name = "lib.zfm";
  FManager.SearchEntry({formulas}, name, "wanted", TEntryKind::ekEntry);
  // The result keeps the name of the link and not the folder it points to.
  EXPECT_EQ(name, formulas + "/a-shared/deep/lib.zfm");
  name = "lib.zfm";
  // No file holds this entry, so the walk has to come to its own end. Entering the loop links
  // again and again would keep it going.
  EXPECT_THROW(FManager.SearchEntry({formulas}, name, "missing", TEntryKind::ekEntry), EEntryError);
}

TEST_F(FileManagerTest, VirtualAccountsHoldInMemoryFiles) {
  TVirtualAccount& account = FManager.AddVirtualAccount();
  TVirtualAccount& second = FManager.AddVirtualAccount();
  EXPECT_EQ(account.Identifier(), "00000000");
  EXPECT_EQ(second.Identifier(), "00000001");
  // The folder part is dropped and case is ignored, so "my.ZFM" returns this same file. Its public
  // name is made of the account identifier and a number that counts up within the account.
  TVirtualEntryFile& full = account.GetVirtualFile("C:\\Formulas\\My.zfm");
  EXPECT_EQ(full.FileName(), "::00000000:0");
  EXPECT_EQ(&account.GetVirtualFile("my.ZFM"), &full);
  TVirtualEntryFile& other = account.GetVirtualFile("other.zfm");
  EXPECT_EQ(other.FileName(), "::00000000:1");
  const std::string text = "v {\nvirtual body\n}\n";
  full.Stream().WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
  full.Reload(0);  // a virtual file never notices a change itself
  EXPECT_EQ(full.Count(), 0);
  TEntryFile* file = nullptr;
  // The text was written but not scanned, so the entry list is still empty and v cannot be found.
  EXPECT_THROW(FManager.OpenEntryStream("::00000000:0", "v", file, TEntryKind::ekEntry), EEntryError);
  EXPECT_TRUE(TFileManager::IsVirtualFile("::00000000:0"));
  // Opening a virtual name returns the object held by the account, not a second one.
  EXPECT_EQ(&FManager.OpenEntryFile("::00000000:1", TEntryFileMode::efOpenExisting), &other);
  try {
    // The name has the virtual form, but no such account was added, so the open fails like that of
    // a missing file.
    FManager.OpenEntryFile("::0000000A:0", TEntryFileMode::efOpenExisting);
    FAIL();
  } catch (const EEntryError& e) {
    EXPECT_STREQ(e.what(), "Could not open '::0000000A:0'");
  }
  FManager.RemoveVirtualAccount(account);
  EXPECT_THROW(FManager.OpenEntryFile("::00000000:1", TEntryFileMode::efOpenExisting), EEntryError);
}

// Records the file list of each notification. The mutex is needed because notifications can arrive
// from several threads at once.
class TListener {
 public:
  void Changed(TFileManager&, const std::vector<std::string>& files) {
    std::lock_guard guard(FSection);
    FCalls.push_back(files);
  }
  // Returns a copy made under the lock, so the caller can go through it while further
  // notifications come in.
  std::vector<std::vector<std::string>> Calls() {
    std::lock_guard guard(FSection);
    return FCalls;
  }

 private:
  std::mutex FSection;
  std::vector<std::vector<std::string>> FCalls;
};

TEST_F(FileManagerTest, NotificationsAreCollectedInsideAnUpdate) {
  TListener listener;
  const auto handler = TFileChangeEvent::Of<&TListener::Changed>(&listener);
  FManager.Subscribe(handler);
  FManager.BeginUpdate();
  FManager.Notify("a.zfm");
  // Differs from the first name only in case, so it is merged with it and the first spelling is
  // kept. The listener gets one call with two names when the update ends.
  FManager.Notify("A.ZFM");
  FManager.Notify("b.zfm");
  EXPECT_TRUE(listener.Calls().empty());
  FManager.EndUpdate();
  ASSERT_EQ(listener.Calls().size(), 1u);
  EXPECT_EQ(listener.Calls()[0], (std::vector<std::string>{"a.zfm", "b.zfm"}));
  // Outside an update, each notification is delivered at once.
  FManager.Notify("a.zfm");
  EXPECT_EQ(listener.Calls().size(), 2u);
  FManager.Unsubscribe(handler);
  try {
    // The handler was removed just before, so the second attempt finds no match and throws.
    FManager.Unsubscribe(handler);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "TFileManager.Unsubscribe: Cannot find handler");
  }
}

TEST_F(FileManagerTest, SubscriptionsAreLimited) {
  TListener listener;
  // The same handler may be subscribed repeatedly, and each subscription counts towards the limit.
  for (std::size_t i = 0; i < TFileManager::kMaxSubscriptions; ++i) {
    FManager.Subscribe(TFileChangeEvent::Of<&TListener::Changed>(&listener));
  }
  try {
    FManager.Subscribe(TFileChangeEvent::Of<&TListener::Changed>(&listener));
    FAIL();
  } catch (const EEntryError& e) {
    EXPECT_STREQ(e.what(), "TFileManager.Subscribe: Too many subscriptions");
  }
}

TEST_F(FileManagerTest, NotificationsFromManyThreadsLoseNothing) {
  TListener listener;
  FManager.Subscribe(TFileChangeEvent::Of<&TListener::Changed>(&listener));
  constexpr int kThreads = 8;
  constexpr int kFilesPerThread = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kFilesPerThread; ++i) {
        // Updates open at i = 0, 50, 100 and 150 and close at 49, 99, 149 and 199. Since 200 is a
        // multiple of 50, every BeginUpdate gets its EndUpdate and nothing stays pending.
        if (i % 50 == 0) FManager.BeginUpdate();
        FManager.Notify("t" + std::to_string(t) + "_" + std::to_string(i));
        if (i % 50 == 49) FManager.EndUpdate();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  std::multiset<std::string> seen;
  for (const auto& call : listener.Calls()) seen.insert(call.begin(), call.end());
  // The multiset keeps repeats, so 8 * 200 = 1600 names show that none was lost. The set of the
  // same size shows that none was delivered twice.
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kFilesPerThread));
  EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()).size(), seen.size());
}

TEST_F(FileManagerTest, WritesOnAFileNotifyOnceTheOutermostWriteEnds) {
  TListener listener;
  // The file is created directly and not through FManager, so its changes are reported to the
  // program-wide manager.
  FileManager().Subscribe(TFileChangeEvent::Of<&TListener::Changed>(&listener));
  const std::string path = FFolder.Write("w.zfm", "");
  TEntryFile file(path, TEntryFileMode::efOpenExisting, 0);
  file.BeginWrite();
  file.BeginWrite();
  // Ends only the inner write, so the listener must not have been called yet.
  file.EndWrite();
  EXPECT_TRUE(listener.Calls().empty());
  file.EndWrite();
  // The program-wide manager outlives the listener, so the handler is removed before the ASSERT,
  // which would leave the test early on a failure.
  FileManager().Unsubscribe(TFileChangeEvent::Of<&TListener::Changed>(&listener));
  ASSERT_EQ(listener.Calls().size(), 1u);
  EXPECT_EQ(listener.Calls()[0], std::vector<std::string>{path});
}

}  // namespace
}  // namespace zt
