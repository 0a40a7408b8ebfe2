#pragma once
// Replacing a file so that it is never left half written: the new content goes to a unique temporary file in
// the target's own folder (so the final rename stays on one file system), is flushed to the disk, and only
// then renamed over the target. Until that rename the old target is untouched; after it the new one is
// complete. These are the system-level steps; the foundation's safe file stream and the settings store build
// on them. Every function reports failures by an errno value (0 = success) and never throws.

#include <sys/types.h>

#include <string>

namespace zt::platform {

// The folder that holds path, without a trailing slash: "." for a bare name, "/" for a file in the root.
std::string FolderOf(const std::string& path);

// The file a save of target replaces: a symbolic link is followed (a chain of them to its end, a relative one
// from the link's own folder), so the link stays and the file it names gets the new content; a dangling link
// names the file to create. Any other path is returned as it is.
std::string SaveDestination(const std::string& target);

// Creates an empty, unique temporary file beside the save destination of target (mode 0600, named after it
// with ".$" and six random characters in place of its extension, the stem shortened where the name would
// exceed the folder's name length). Returns the open descriptor and stores the name, or returns -1 with errno
// set.
int CreateTemporaryBeside(const std::string& target, std::string& temporaryName);

// The permission bits a file replacing target gets: target's own bits when it exists, otherwise 0666 less the
// process umask.
mode_t ReplacementMode(const std::string& target);

// Gives the temporary file its mode, forces it to the disk, closes it, renames it over target's save
// destination and forces the folder entry to the disk. On any failure the temporary file is removed, target stays as it was, and the
// errno of the failed step is returned. The descriptor is closed in every case.
int CommitTemporary(int descriptor, const std::string& temporaryName, const std::string& target, mode_t mode);

// Closes the descriptor and removes the temporary file (a save that is given up).
void DiscardTemporary(int descriptor, const std::string& temporaryName);

// The whole save in one call: Size bytes of Data replace target with the given mode. Returns 0 or an errno.
int SaveFileSafely(const std::string& target, const void* data, std::size_t size, mode_t mode);

}  // namespace zt::platform
