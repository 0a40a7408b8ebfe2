/*
 * Checks the path functions against small tables of inputs and expected results. Joining,
 * splitting and classifying work on the text alone, with Windows and Unix forms side by side. The
 * special folder test first points HOME and the XDG variables at a scratch folder, then translates
 * paths to their portable names and back.
 */
#include "foundation/files/Paths.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/tests/TestEnvironment.h"

namespace zt {
namespace {

TEST(Paths, JoinAndSplitNames) {
  EXPECT_EQ(IncludeTrailingPathDelimiterOrEmpty(""), "");
  EXPECT_EQ(IncludeTrailingPathDelimiterOrEmpty("/a"), "/a/");
  EXPECT_EQ(IncludeTrailingPathDelimiterOrEmpty("/a/"), "/a/");
  // Repeated delimiters at the end all go, but a path made only of delimiters keeps one, so the
  // root does not turn into an empty path.
  EXPECT_EQ(WithoutTrailingDelimiter("/a/b//"), "/a/b");
  EXPECT_EQ(WithoutTrailingDelimiter("/"), "/");
  EXPECT_EQ(WithoutTrailingDelimiter("//"), "/");
  EXPECT_EQ(WithoutTrailingDelimiter(""), "");
  // By default a backslash is an ordinary character; it counts as a delimiter only when the second
  // argument lists it, as in the next line.
  EXPECT_EQ(WithoutTrailingDelimiter("a\\"), "a\\");
  EXPECT_EQ(WithoutTrailingDelimiter("C:\\a\\/", "/\\"), "C:\\a");
  EXPECT_EQ(JoinPath("", "x.zpr"), "x.zpr");
  EXPECT_EQ(JoinPath("/a", "x.zpr"), "/a/x.zpr");
  EXPECT_EQ(JoinPath3("/a/", "b", "x.zpr"), "/a/b/x.zpr");
  struct Case {
    const char* fileName;
    const char* expected;
  };
  // Just the last extension is cut, and a dot in a folder name does not count. A name that starts
  // with its only dot leaves nothing.
  const Case cases[] = {
      {"C:\\x\\name.tar.gz", "name.tar"}, {"/x/name.zpr", "name"}, {"name", "name"},
      {"/x/.hidden", ""},                 {"/x.y/name", "name"},   {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ExtractFileNameWithoutExt(c.fileName), c.expected) << c.fileName;
}

TEST(Paths, RelativeAndRootPaths) {
  struct Case {
    const char* path;
    bool relative, root;
  };
  // "C:x" is relative because no delimiter follows the drive. Roots are not relative, the empty
  // path is, and "CD\" is no drive since a drive has one letter.
  const Case cases[] = {
      {"lib\\x", true, false}, {"lib/x", true, false}, {"C:x", true, false},    {"\\x", false, false},
      {"C:\\x", false, false}, {"/x", false, false},   {"C:\\", false, true},  {"/", false, true},
      {"c:/", false, true},    {"", true, false},      {"CD\\", true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsRelativeFolderPath(c.path), c.relative) << c.path;
    EXPECT_EQ(IsDriveRoot(c.path), c.root) << c.path;
  }
  // Each forbidden character becomes one space, path delimiters included, so this suits a bare
  // file name and not a whole path.
  EXPECT_EQ(ReplaceInvalidFileNameChars("a\"b*c/d:e<f>g?h\\i|j.zpr"), "a b c d e f g h i j.zpr");
  const std::string executableFolder = GetExecutableFolder();
  EXPECT_EQ(executableFolder.back(), '/');
  EXPECT_TRUE(std::filesystem::is_directory(executableFolder));
}

TEST(Paths, SpecialFolderPathsArePortable) {
  const test::TScratchFolder scratch;
  const std::string home = scratch.Path("home");
  scratch.Write("home/.config/user-dirs.dirs",
                "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n");
  test::TScopedEnvironment environment;
  // With XDG_CONFIG_HOME removed, the folder list is looked up in HOME/.config, where the scratch
  // file lies, and not in the settings of whoever runs the test.
  environment.Set("HOME", home).Set("XDG_CONFIG_HOME", std::nullopt).Set("XDG_DATA_HOME", home + "/appdata");
  struct Case {
    std::string absolute, portable;
  };
  const Case cases[] = {
      {home + "/Documents/Fractals/a.zpr", "Documents/Fractals/a.zpr"},
      {home + "/Documents", "Documents"},
      {home + "/appdata/Zentrovarium 6/Server.log", "Application Data/Zentrovarium 6/Server.log"},
      {home + "/Desktop/x.zfr", "Desktop/x.zfr"},
      {"/elsewhere/a.zpr", "/elsewhere/a.zpr"},
      {home + "/Documents2/a.zpr", home + "/Documents2/a.zpr"},  // only whole folder names
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeSpecialFolderPath(c.absolute), c.portable) << c.absolute;
    EXPECT_EQ(DecodeSpecialFolderPath(c.portable), c.absolute) << c.portable;
  }
  // Kept out of the table because the trailing delimiter is lost, so decoding would not give the
  // same path back.
  EXPECT_EQ(EncodeSpecialFolderPath(home + "/Documents/Fractals/"), "Documents/Fractals");
  // Decoding ignores case and accepts backslashes, which become slashes. A path that starts with
  // no known folder comes back untouched, backslashes included.
  EXPECT_EQ(DecodeSpecialFolderPath("documents\\Fractals\\a.zpr"), home + "/Documents/Fractals/a.zpr");
  EXPECT_EQ(DecodeSpecialFolderPath("Elsewhere\\a.zpr"), "Elsewhere\\a.zpr");
  EXPECT_EQ(DecodeSpecialFolderPath("Desktop notes.txt"), "Desktop notes.txt");
  EXPECT_EQ(EncodeSpecialFolderPath("/"), "/");

  environment.Set("HOME", "/");  // folders that are a root are never used
  EXPECT_EQ(EncodeSpecialFolderPath("/Documents/a"), "/Documents/a");
}

}  // namespace
}  // namespace zt
