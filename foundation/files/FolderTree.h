#pragma once
// Enumerating folders, and copying, moving, deleting and searching whole folder trees. Tree walks never follow
// a symbolic link: a link is copied, moved or deleted as the link itself, so nothing outside the tree is
// touched and a link back up the tree cannot make a walk loop.

#include <cstdint>
#include <dirent.h>
#include <stdexcept>
#include <string>

namespace zt {

class EFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A folder copy or move that failed.
class EFileMoveError : public EFileError {
 public:
  using EFileError::EFileError;
};

// Attribute bits of an enumerated entry.
inline constexpr std::uint32_t kAttrReadOnly = 0x01;
inline constexpr std::uint32_t kAttrHidden = 0x02;   // a name starting with a point
inline constexpr std::uint32_t kAttrFolder = 0x10;
inline constexpr std::uint32_t kAttrArchive = 0x20;  // a regular file
inline constexpr std::uint32_t kAttrSymLink = 0x400;
inline constexpr std::uint32_t kAttrAnyFile = 0x1FF | kAttrSymLink;

// Extended attributes of other systems' file browsers; always empty here.
enum class TFileExtendedAttribute { faBundle, faInvisible, faAlias };
using TFileExtendedAttributes = std::uint32_t;

// One enumerated entry.
struct TSearchRecord {
  std::string Name;
  std::uint32_t Attributes = 0;
  std::int64_t Size = 0;
  std::int64_t Time = -1;  // modification time in nanoseconds since 1970
};

// Enumerates the entries of a folder that match a name pattern ("*", "*.zpr"; letter case is ignored, and
// "*.*" matches every name). Regular files and links are always listed; folders only when Attr includes
// kAttrFolder, names starting with a point only when it includes kAttrHidden. Symbolic links are reported
// with kAttrSymLink and never as folders.
class TFileEnumerator {
 public:
  // Path: a folder and a name pattern ("/data/*.zpr").
  TFileEnumerator(const std::string& path, std::uint32_t attr);
  ~TFileEnumerator();
  TFileEnumerator(const TFileEnumerator&) = delete;
  TFileEnumerator& operator=(const TFileEnumerator&) = delete;

  // Moves to the next entry; false when there is none (and after a failed search).
  bool FindNextFile();

  // The current entry; neutral (0, empty) when there is none.
  std::uint32_t Attributes() const { return FCurrent ? FData.Attributes : 0; }
  TSearchRecord Data() const { return FCurrent ? FData : TSearchRecord(); }
  std::string Name() const { return FCurrent ? FData.Name : std::string(); }
  std::string Path() const { return FCurrent ? FPath + FData.Name : std::string(); }
  std::uint32_t Size() const { return FCurrent ? static_cast<std::uint32_t>(FData.Size) : 0; }
  std::int64_t Time() const { return FCurrent ? FData.Time : 0; }
  // 0 while an entry is current, otherwise the errno of the failed search (ENOENT at the end).
  int Status() const { return FStatus; }

  bool HasAttribute(std::uint32_t attribute) const { return FCurrent && (FData.Attributes & attribute) != 0; }
  // An entry that is neither a folder nor a link.
  bool IsFile() const { return FCurrent && (FData.Attributes & (kAttrFolder | kAttrSymLink)) == 0; }
  // A folder other than "." and "..", and not a link.
  bool IsFolder() const;

 private:
  bool Matches(const std::string& name) const;

  DIR* FDirectory = nullptr;
  TSearchRecord FData;
  std::string FPath;     // the folder, with its delimiter
  std::string FPattern;
  std::uint32_t FAttr;
  bool FCurrent = false;
  int FStatus = 0;
};

// Flags of CopyFolder.
inline constexpr std::uint32_t cfOverwrite = 1;  // replace existing files
inline constexpr std::uint32_t cfCopy = 2;       // copy; without it the source is moved

// Copies or moves a file, or a folder with everything in it. A folder is never copied into itself (nothing
// happens). Copying onto an existing file without cfOverwrite keeps that file. Files are written through the
// safe save, so an existing target is replaced only by a complete copy. Raises EFileMoveError.
void CopyFolder(const std::string& source, const std::string& dest, std::uint32_t flags);

// Deletes a file, or a folder with everything in it (links as links). Raises EFileError "Could not delete
// '%s'." at the first failure; what was deleted before stays deleted.
void DeleteFolderTree(const std::string& path);

// The path of the file Name in Folder or, depth first, in its sub-folders; empty when there is none.
std::string FindFileInTree(const std::string& folder, const std::string& name);

}  // namespace zt
