#pragma once
// The age stamp by which entry files and ratings files notice a change on disk, and the few other questions
// about files and their names that the entry-file model asks. Besides the modification time (nanoseconds, -1
// for a missing file) the stamp holds the size and the file's identity, so that a file replaced by a safe save
// within one tick of the file system's clock still counts as changed.

#include <cstdint>
#include <string>

namespace zt {

struct TFileStamp {
  std::int64_t ModificationTime = -1;
  std::int64_t Size = 0;
  std::uint64_t Device = 0;
  std::uint64_t Inode = 0;

  bool operator==(const TFileStamp&) const = default;
};

TFileStamp GetFileStamp(const std::string& fileName);

// Whether the name names a regular file (a symbolic link to one included).
bool IsRegularFile(const std::string& fileName);

// One name for a file however it is reached: absolute, with symbolic links, "." and ".." resolved as far as
// the path exists. Safe from any thread.
std::string CanonicalFileName(const std::string& fileName);
// The same for a file whose stamp the caller has just read under that name (it is not read again).
std::string CanonicalFileName(const std::string& fileName, const TFileStamp& stamp);

// The name of an existing file: the name itself, or else the path whose components equal its components
// ignoring ASCII case (files made on systems that ignore case). The name unchanged when neither exists.
std::string ResolveFileNameCase(const std::string& fileName);

}  // namespace zt
