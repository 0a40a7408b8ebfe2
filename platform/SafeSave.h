#pragma once
// Replacing a file so that it is never left half written: the new content goes to a unique temporary file in
// the target's own folder (so the final rename stays on one file system), is flushed to the disk, and only
// then renamed over the target. Until that rename the old target is untouched; after it the new one is
// complete. These are the system-level steps; the foundation's safe file stream and the settings store build
// on them. Every function reports failures by an errno value (0 = success) and never throws.
//
// The temporary file is locked (flock) by its writer until it is renamed or removed. What a process that ended
// mid-save (kill -9, a power cut) left behind is therefore told from a save in progress: the next save of a file
// removes the unlocked temporary files of that file's name pattern that belong to the saving user.
//
// The new file keeps the replaced file's owner and group where the system lets the saver give them (a save by
// root of another user's file), as well as its mode.

#include <sys/types.h>

#include <string>

#include "platform/FileOpen.h"

namespace zt::platform {

// The folder that holds path, without a trailing slash: "." for a bare name, "/" for a file in the root.
std::string FolderOf(const std::string& path);

// The file a save of target replaces: a symbolic link is followed (a chain of them to its end, a relative one
// from the link's own folder), so the link stays and the file it names gets the new content; a dangling link
// names the file to create. Any other path is returned as it is.
std::string SaveDestination(const std::string& target);

// Creates an empty, unique temporary file beside the save destination of target (mode 0600, named after it
// with ".$" and six random characters in place of its extension, the stem shortened where the name would
// exceed the folder's name length), locked until it is committed or discarded; stale temporary files of the
// same name pattern go first. Returns the open descriptor and stores the name, or returns -1 with errno set.
// With lnRefuse the save destination is target itself and a symbolic link at target fails with ELOOP.
int CreateTemporaryBeside(const std::string& target, std::string& temporaryName,
                          TLinkAtName links = TLinkAtName::lnFollow);

// The permission bits a file replacing target gets: target's own bits when it exists, otherwise 0666 less the
// process umask.
mode_t ReplacementMode(const std::string& target);

// Gives the temporary file the owner and group of the file it replaces (where permitted) and its mode, forces
// it to the disk, closes it, renames it over target's save destination and forces the folder entry to the disk.
// On any failure the temporary file is removed, target stays as it was, and the errno of the failed step is
// returned. The descriptor is closed in every case. Links as for CreateTemporaryBeside.
int CommitTemporary(int descriptor, const std::string& temporaryName, const std::string& target, mode_t mode,
                    TLinkAtName links = TLinkAtName::lnFollow);

// Closes the descriptor and removes the temporary file (a save that is given up).
void DiscardTemporary(int descriptor, const std::string& temporaryName);

// The whole save in one call: Size bytes of Data replace target with the given mode. Returns 0 or an errno.
int SaveFileSafely(const std::string& target, const void* data, std::size_t size, mode_t mode,
                   TLinkAtName links = TLinkAtName::lnFollow);

}  // namespace zt::platform
