#pragma once
// The indexes of the main form's menu and tool-bar images (resources/menu-images.txt draws them; other windows
// borrow the list for their menus and buttons).

namespace zt {

inline constexpr int kImageNew = 0;
inline constexpr int kImageOpen = 1;
inline constexpr int kImageBrowse = 2;
inline constexpr int kImageSave = 3;
inline constexpr int kImageAbout = 12;
inline constexpr int kImagePreferences = 30;
inline constexpr int kImageHelp = 34;
inline constexpr int kMenuImageCount = 35;

// Makes the shell's images known to the resource lookup; call before the first image of the program is looked up.
void InitializeShellResources();

}  // namespace zt
