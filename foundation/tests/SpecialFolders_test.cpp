/*
 * Checks how folder indexes become paths, using the XDG variables, the user-dirs.dirs file and
 * fixed fallbacks. Both tests set the variables to a scratch folder, so the user's own folders
 * play no part.
 */
#include "foundation/desktop/SpecialFolders.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/tests/TestEnvironment.h"

namespace zt {
namespace {

TEST(SpecialFolders, FollowTheXdgDirectories) {
  const test::TScratchFolder scratch;
  const std::string home = scratch.Path("home");
  // The entries call for expanding $HOME, resolving the escaped quotes and dropping the final
  // slash. The desktop folder is not created, so a configured path is returned without having to
  // exist.
  scratch.Write("config/user-dirs.dirs",
                "# written by xdg-user-dirs-update\n"
                "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                "XDG_DOCUMENTS_DIR=\"/data/My \\\"Docs\\\"/\"\n");
  test::TScopedEnvironment environment;
  environment.Set("HOME", home)
      .Set("XDG_CONFIG_HOME", scratch.Path("config"))
      .Set("XDG_DATA_HOME", scratch.Path("data/"));
  EXPECT_EQ(GetSpecialFolder(kSpecialFolderDesktop), home + "/Schreibtisch");
  EXPECT_EQ(GetSpecialFolder(kSpecialFolderDocuments), "/data/My \"Docs\"");
  EXPECT_EQ(GetDocumentsFolder(), "/data/My \"Docs\"");
  EXPECT_EQ(GetSpecialFolder(kSpecialFolderApplicationData), scratch.Path("data"));
  EXPECT_EQ(GetSpecialFolder(kSpecialFolderRoamingApplicationData), scratch.Path("data"));
  EXPECT_EQ(GetApplicationDataFolder(), scratch.Path("data"));
  EXPECT_EQ(GetSpecialFolder(8), scratch.Path("config/autostart"));
  EXPECT_EQ(GetProgramFilesFolder(), "/opt");
  // Indexes without a folder here, and those just outside the range at either end, give an empty
  // text.
  for (const int index : {2, 5, 6, 12, 13, -1, kSpecialFolderCount}) EXPECT_EQ(GetSpecialFolder(index), "") << index;
}

TEST(SpecialFolders, FallBackWhenNothingIsConfigured) {
  const test::TScratchFolder scratch;
  const std::string home = scratch.Path("home");
  // Just the desktop folder is made, since unconfigured names are returned only when the folder
  // exists.
  std::filesystem::create_directories(home + "/Desktop");
  test::TScopedEnvironment environment;
  // The slash after HOME must not be doubled in the results, and a relative data path gives way to
  // .local/share under the home folder.
  environment.Set("HOME", home + "/").Set("XDG_CONFIG_HOME", std::nullopt).Set("XDG_DATA_HOME", "relative/is/ignored");
  EXPECT_EQ(GetSpecialFolder(kSpecialFolderDesktop), home + "/Desktop");
  EXPECT_EQ(GetSpecialFolder(kSpecialFolderDocuments), "");  // ~/Documents does not exist
  EXPECT_EQ(GetDocumentsFolder(), home);
  EXPECT_EQ(GetApplicationDataFolder(), home + "/.local/share");

  environment.Set("HOME", "").Set("XDG_DATA_HOME", std::nullopt);
  EXPECT_EQ(GetSpecialFolder(0), "");
  EXPECT_EQ(GetApplicationDataFolder(), "/opt");  // no data folder: the program files folder
}

}  // namespace
}  // namespace zt
