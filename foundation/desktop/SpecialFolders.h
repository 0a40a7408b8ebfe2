#pragma once
// The user's special folders. The table keeps the program's fifteen folder indices; on this system they are
// the XDG base directories and the user directories of user-dirs.dirs (what xdg-user-dir reports), and the
// entries without a counterpart here are empty. Paths come without a trailing slash.

#include <string>

namespace zt {

inline constexpr int kSpecialFolderCount = 15;
// The entries the program uses.
inline constexpr int kSpecialFolderDesktop = 1;
inline constexpr int kSpecialFolderDocuments = 3;
inline constexpr int kSpecialFolderApplicationData = 10;
inline constexpr int kSpecialFolderProgramFiles = 11;
inline constexpr int kSpecialFolderRoamingApplicationData = 14;

// The folder of table entry Index; empty when the system has none (or Index is outside the table).
std::string GetSpecialFolder(int index);

// The documents folder; the home folder when none is configured or it does not exist.
std::string GetDocumentsFolder();
// Where programs are installed for everyone.
std::string GetProgramFilesFolder();
// The application data folder; the program files folder when there is none.
std::string GetApplicationDataFolder();

}  // namespace zt
