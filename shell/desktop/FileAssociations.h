#pragma once
// The program as the desktop's application for its own file kinds. Every extension of the file type table that
// has a description gets the MIME type "application/x-zt-" and the extension without its point, declared in the
// shared-mime-info package "zentrovarium.xml" (its glob, the description as comment, our icon), the launcher
// "zentrovarium.desktop" that starts this program with the files, and a default line in the user's mimeapps.list.
//
// The check reads what the desktop reads: the first mimeapps.list of the XDG search order with a default for the
// type must name our launcher, the first launcher of that name must start this program's path (compared exactly:
// two spellings of a path may be two files), and the first package of ours must declare the type as we write it
// (compared without regard to case). Extensions without a description count as associated.
//
// Main thread only.

#include <stdexcept>
#include <string>

#include "foundation/files/FileTypes.h"
#include "foundation/Object.h"

namespace zt {

inline constexpr char kAssociationsLauncher[] = "zentrovarium.desktop";
inline constexpr char kAssociationsPackage[] = "zentrovarium.xml";
inline constexpr char kAssociationsMimePrefix[] = "application/x-zt-";
inline constexpr char kAssociationsIcon[] = "application-x-zentrovarium";
inline constexpr char kAssociationsFailedMessage[] =
    "Zentrovarium could not write these files, so some of its file types are not associated with it:";

class EFileAssociationsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "application/x-zt-zfr" for ".zfr".
std::string AssociationMimeType(const TFileExtension& extension);

class TFileAssociations : public TObject {
 public:
  // Executable is the program the associations start; the running program's own path by default.
  explicit TFileAssociations(std::string executable = {});

  const std::string& Executable() const { return FExecutable; }

  // Writes the user's package, icon, launcher and default lines, each file whole or not at all, then has the
  // desktop's databases brought up to date. Raises EFileAssociationsError naming each file that could not be
  // written, after writing the others.
  void CreateFileAssociations();
  // True when every described extension is associated with this program in the desktop's merged view.
  bool TestFileAssociations() const;
  // Removes the user's default lines that name our launcher for the types associated with this program, and our
  // package, icon and launcher; defaults of other programs stay.
  void RemoveFileAssociations();

  bool IsAssociated(const TFileExtension& extension) const;

 private:
  std::string FExecutable;
};

// The process's associations for the running program.
TFileAssociations& FileAssociations();

// The start-up check by the setting CheckAssocAtStartup: ask (and maybe write), write silently once, or nothing.
void CheckAssociationsAtStartup();

}  // namespace zt
