/*
 * Checks listing, copying, moving, deleting and searching of folder trees against real files and
 * symbolic links. SetUp lays out the same tree before each test, the test acts on it, and the
 * outcome is read back from the disk. Listing does that reading with std::filesystem, so an error
 * in the enumerator under test cannot hide one in a copy. Whole trees are compared with kTree,
 * while ExpectOutsideUntouched shows that nothing leaked through a link.
 */
#include "foundation/files/FolderTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <vector>

#include "foundation/tests/TestEnvironment.h"

namespace zt {
namespace {

namespace fs = std::filesystem;

// A scratch tree with links in it: one back up to the tree's root (a walk that follows it loops), one to a
// folder outside (a walk that follows it touches what is not its own) and one to a file outside.
class FolderTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FScratch.Write("outside/keep.txt", "outside");
    FScratch.Write("tree/a.zpr", "a");
    FScratch.Write("tree/sub/b.zpr", "b");
    FScratch.Write("tree/sub/deeper/c.zfm", "c");
    FScratch.Write("tree/.hidden/h.zfm", "h");
    // The links come last: the folders that hold them, tree and tree/sub, only exist once the
    // files above are written.
    fs::create_directory_symlink(Path("tree"), Path("tree/sub/loop"));
    fs::create_directory_symlink(Path("outside"), Path("tree/outside-link"));
    fs::create_symlink(Path("outside/keep.txt"), Path("tree/file-link"));
  }
  std::string Path(const std::string& relative) const { return FScratch.Path(relative); }
  // Every path below Folder, relative to it, without following links.
  std::set<std::string> Listing(const std::string& folder) const {
    std::set<std::string> names;
    // The iterator's default options report a linked folder but do not enter it, so sub/loop ends
    // the walk there. The names are cut by text alone; fs::relative would resolve sub/loop to the
    // tree's root first.
    for (const auto& entry : fs::recursive_directory_iterator(Path(folder)))
      names.insert(entry.path().lexically_relative(Path(folder)).string());
    return names;
  }
  void ExpectOutsideUntouched() const {
    EXPECT_EQ(Listing("outside"), std::set<std::string>{"keep.txt"});
    EXPECT_EQ(test::ReadFile(Path("outside/keep.txt")), "outside");
  }

  test::TScratchFolder FScratch;
};

// Must match what SetUp writes: folders and links count as entries too. Nothing is listed below
// sub/loop or outside-link, so a copy that expanded a link into a real folder fails the
// comparison.
const std::set<std::string> kTree = {"a.zpr",      "sub",         "sub/b.zpr",    "sub/deeper", "sub/deeper/c.zfm",
                                     "sub/loop",   ".hidden",     ".hidden/h.zfm", "outside-link", "file-link"};

TEST_F(FolderTreeTest, EnumeratorListsMatchingEntriesWithTheirAttributes) {
  std::vector<std::string> names;
  // The pattern *.* also matches names without a dot, such as sub. The links turn up although only
  // folders were asked for, but .hidden does not.
  TFileEnumerator entries(Path("tree/*.*"), kAttrFolder);
  while (entries.FindNextFile()) {
    names.push_back(entries.Name());
    if (entries.Name() == "sub") {
      EXPECT_TRUE(entries.IsFolder());
    }
    if (entries.Name() == "outside-link") {
      EXPECT_TRUE(entries.HasAttribute(kAttrSymLink));
      EXPECT_FALSE(entries.IsFolder());  // a linked folder is not walked into
      EXPECT_FALSE(entries.IsFile());
    }
    if (entries.Name() == "a.zpr") {
      EXPECT_TRUE(entries.IsFile());
      EXPECT_EQ(entries.Size(), 1u);
      EXPECT_EQ(entries.Path(), Path("tree/a.zpr"));
      EXPECT_GT(entries.Time(), 0);
    }
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "a.zpr", "file-link", "outside-link", "sub"}));
  EXPECT_EQ(entries.Name(), "");  // neutral after the end
  EXPECT_EQ(entries.Attributes(), 0u);
  EXPECT_NE(entries.Status(), 0);

  // The upper-case pattern finds b.zpr, so matching ignores case, and plain files are returned
  // even with no attributes asked for.
  TFileEnumerator pattern(Path("tree/sub/*.ZPR"), 0);
  ASSERT_TRUE(pattern.FindNextFile());
  EXPECT_EQ(pattern.Name(), "b.zpr");
  EXPECT_FALSE(pattern.FindNextFile());

  // A folder that does not exist raises nothing: the loop simply has no entries, and only Status
  // tells why.
  TFileEnumerator missing(Path("nowhere/*"), kAttrAnyFile);
  EXPECT_FALSE(missing.FindNextFile());
  EXPECT_EQ(missing.Status(), ENOENT);
}

TEST_F(FolderTreeTest, CopyTakesLinksAsLinks) {
  CopyFolder(Path("tree"), Path("copy"), cfCopy);
  EXPECT_EQ(Listing("copy"), kTree);
  EXPECT_EQ(Listing("tree"), kTree);
  EXPECT_TRUE(fs::is_symlink(Path("copy/sub/loop")));
  // The link keeps its stored target, so the copied one still points at the original outside
  // folder.
  EXPECT_EQ(fs::read_symlink(Path("copy/outside-link")), Path("outside"));
  EXPECT_EQ(test::ReadFile(Path("copy/sub/deeper/c.zfm")), "c");
  ExpectOutsideUntouched();
}

TEST_F(FolderTreeTest, CopyKeepsExistingFilesUnlessOverwriting) {
  // Without cfOverwrite an existing file inside the destination is passed over silently and the
  // copy goes on. Moving a single file onto an existing one raises instead, as
  // MoveOntoAnExistingFileNeedsOverwrite shows.
  FScratch.Write("copy/a.zpr", "mine");
  CopyFolder(Path("tree"), Path("copy"), cfCopy);
  EXPECT_EQ(test::ReadFile(Path("copy/a.zpr")), "mine");
  CopyFolder(Path("tree"), Path("copy"), cfCopy | cfOverwrite);
  EXPECT_EQ(test::ReadFile(Path("copy/a.zpr")), "a");
  ExpectOutsideUntouched();
}

TEST_F(FolderTreeTest, FolderIsNeverCopiedIntoItself) {
  CopyFolder(Path("tree"), Path("tree/sub/inner"), cfCopy);
  // sub/loop leads back to tree, so this destination is really tree/sub/x. Both calls return
  // without an error and leave no new folder behind.
  CopyFolder(Path("tree"), Path("tree/sub/loop/sub/x"), cfCopy);  // the same place through a link
  EXPECT_EQ(Listing("tree"), kTree);
}

TEST_F(FolderTreeTest, MoveMovesTheTreeAndRemovesTheSource) {
  // Flags of 0 mean a move; cfCopy is what keeps the source.
  CopyFolder(Path("tree"), Path("moved"), 0);
  EXPECT_FALSE(fs::exists(Path("tree")));
  EXPECT_EQ(Listing("moved"), kTree);
  ExpectOutsideUntouched();
}

TEST_F(FolderTreeTest, MoveOntoAnExistingFileNeedsOverwrite) {
  FScratch.Write("target.zpr", "target");
  EXPECT_THROW(CopyFolder(Path("tree/a.zpr"), Path("target.zpr"), 0), EFileMoveError);
  EXPECT_EQ(test::ReadFile(Path("target.zpr")), "target");
  CopyFolder(Path("tree/a.zpr"), Path("target.zpr"), cfOverwrite);
  EXPECT_EQ(test::ReadFile(Path("target.zpr")), "a");
  EXPECT_FALSE(fs::exists(Path("tree/a.zpr")));
}

TEST_F(FolderTreeTest, FailuresNameTheirPaths) {
  try {
    CopyFolder(Path("tree/nothing.zpr"), Path("x.zpr"), cfCopy);
    ADD_FAILURE();
  } catch (const EFileMoveError& e) {
    EXPECT_EQ(std::string(e.what()), "Could not copy '" + Path("tree/nothing.zpr") + "' to '" + Path("x.zpr") + "'.");
  }
  FScratch.Write("blocker", "a file where a folder should be made");
  try {
    CopyFolder(Path("tree"), Path("blocker"), cfCopy);
    ADD_FAILURE();
  } catch (const EFileMoveError& e) {
    // The destination folder is named with a trailing delimiter, unlike the paths in the other two
    // messages.
    EXPECT_EQ(std::string(e.what()), "Could not create the folder '" + Path("blocker") + "/'.");
  }
  try {
    DeleteFolderTree(Path("tree/nothing"));
    ADD_FAILURE();
  } catch (const EFileError& e) {
    EXPECT_EQ(std::string(e.what()), "Could not delete '" + Path("tree/nothing") + "'.");
  }
}

TEST_F(FolderTreeTest, DeleteRemovesLinksNotTheirTargets) {
  DeleteFolderTree(Path("tree/outside-link/"));  // a trailing delimiter does not lead through the link
  // symlink_status looks at the link itself. A plain fs::exists follows it and would also report
  // false for a link left dangling after its target was deleted.
  EXPECT_FALSE(fs::exists(fs::symlink_status(Path("tree/outside-link"))));
  ExpectOutsideUntouched();
  DeleteFolderTree(Path("tree"));
  EXPECT_FALSE(fs::exists(Path("tree")));
  ExpectOutsideUntouched();
}

TEST_F(FolderTreeTest, FindSearchesDepthFirstWithoutFollowingLinks) {
  EXPECT_EQ(FindFileInTree(Path("tree"), "a.zpr"), Path("tree/a.zpr"));
  EXPECT_EQ(FindFileInTree(Path("tree"), "c.zfm"), Path("tree/sub/deeper/c.zfm"));
  // The search enters hidden folders, which the enumerator test above did not list.
  EXPECT_EQ(FindFileInTree(Path("tree"), "h.zfm"), Path("tree/.hidden/h.zfm"));
  EXPECT_EQ(FindFileInTree(Path("tree"), "keep.txt"), "");  // only behind a link
  EXPECT_EQ(FindFileInTree(Path("tree"), "missing"), "");
}

}  // namespace
}  // namespace zt
