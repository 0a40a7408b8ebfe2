#pragma once
// A destination folder held open, below which the engine creates folders and files without following links:
// a link planted where a folder belongs is no folder, and a link at a file's name is replaced, never written
// through. Files are written under a temporary name and renamed over their name, so a running program is
// replaced rather than written into, and a failed write keeps the old file. Modes are set explicitly (folders
// 0755; files 0644, or 0755 for programs and scripts) rather than left to the umask. Temporaries that an
// interrupted write left behind (".name.zt-" and 16 hexadecimal digits) are removed from every folder opened.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zt {

class TTargetFolder {
 public:
  static constexpr unsigned kFolderMode = 0755;
  static constexpr unsigned kFileMode = 0644;
  static constexpr unsigned kProgramMode = 0755;

  // Opens the folder at Path as the caller names it (links in it are the caller's choice). An invalid folder
  // (not open) when it cannot be opened.
  static TTargetFolder OpenPath(const std::string& path);

  TTargetFolder() = default;
  TTargetFolder(TTargetFolder&& other) noexcept;
  TTargetFolder& operator=(TTargetFolder&& other) noexcept;
  TTargetFolder(const TTargetFolder&) = delete;
  TTargetFolder& operator=(const TTargetFolder&) = delete;
  ~TTargetFolder();

  bool IsOpen() const { return FHandle >= 0; }
  const std::string& Path() const { return FPath; }

  enum class TFolderResult { frCreated, frExisted, frFailed };
  // Creates the sub-folder Name (mode 0755) unless a real folder of that name is there; anything else at the
  // name (a link, a file) fails, with errno telling why.
  TFolderResult MakeSubFolder(const std::string& name) const;
  // The sub-folder Name opened without following a link; invalid when it is no real folder.
  TTargetFolder OpenSubFolder(const std::string& name) const;

  // Whether anything (a link included) stands at Name.
  bool Exists(const std::string& name) const;

  // Writes the file Name from Produce, which is called with a function that takes the content block by block.
  // The file gets mode 0755 when it begins with "\x7fELF" or "#!", else 0644; ReadOnly clears the write bits;
  // UnixTime, when given, becomes its access and modification time. Raises EFOpenError
  // (with the path and the system's reason) when anything fails; the old file at Name is then unchanged.
  using TContentSink = std::function<void(const void* data, std::int64_t count)>;
  void WriteFile(const std::string& name, const std::function<void(const TContentSink&)>& produce, bool readOnly,
                 std::optional<std::int64_t> unixTime) const;

 private:
  TTargetFolder(int handle, std::string path) : FHandle(handle), FPath(std::move(path)) {}

  int FHandle = -1;
  std::string FPath;  // with a trailing delimiter, for messages
};

// Raises EFOpenError naming the folder Path and the system's reason Error.
[[noreturn]] void RaiseFolderError(const std::string& path, int error);

// Whether Name is that of a temporary the file writer makes, and removes those in the open folder Handle.
bool IsWriterTemporaryName(std::string_view name);
void RemoveWriterTemporaries(int handle);

// The file at Path written as by TTargetFolder::WriteFile into the folder Path names.
void WriteTargetFile(const std::string& path, const std::function<void(const TTargetFolder::TContentSink&)>& produce,
                     bool readOnly, std::optional<std::int64_t> unixTime);

}  // namespace zt
