#pragma once
// What the browser's Delete, Rename and New commands do on the disk and in entry files. A rename or a new file or
// folder never takes over a name that exists (the system refuses it atomically, so another program creating the
// same name in between loses nothing either), and a failure carries the system's reason. The window's side of the
// commands (questions, label editing, the views) is in BrowseFileOperations.cpp with TBrowseForm.
//
// Failures raise EBrowseException (editor/browser/BrowseForm.h). Any thread; the browser calls them on its own.

#include <string>

namespace zt {

class TEntryFile;

// Name "Base" for Number 1, "Base (2)", "Base (3)", ... for the later tries, with Extension appended.
std::string NumberedName(const std::string& base, int number, const std::string& extension);

// Makes an empty file in Folder named DefaultName ("New Parameter File.zpr"), or the first of "New Parameter File
// (2).zpr", ... that does not exist at the moment it is made; returns its name.
std::string CreateNewFile(const std::string& folder, const std::string& defaultName);
// The same for a new folder named Name, "Name (2)", ...
std::string CreateNewFolder(const std::string& folder, const std::string& name);

// Renames the file or folder From to To. A To that exists stays, and so does From: "A file or folder named '%s'
// already exists." with To's name; any other failure names both and the system's reason.
void RenameWithoutReplacing(const std::string& from, const std::string& to);

// Whether NewName ends in another extension than OldName (letter case ignored; no extension is one too).
bool ExtensionChanged(const std::string& oldName, const std::string& newName);
// NewName with OldName's extension in place of its own.
std::string WithExtensionOf(const std::string& newName, const std::string& oldName);

// An entry file opened through the file manager for a change: inside the manager's update bracket, so that every
// browser hears of the change once at the end, and locked; unlocked, released and the bracket closed on every path.
class TChangedEntryFile {
 public:
  explicit TChangedEntryFile(const std::string& fileName);
  ~TChangedEntryFile();
  TChangedEntryFile(const TChangedEntryFile&) = delete;
  TChangedEntryFile& operator=(const TChangedEntryFile&) = delete;

  TEntryFile& File() { return *FFile; }

 private:
  TEntryFile* FFile = nullptr;
};

}  // namespace zt
