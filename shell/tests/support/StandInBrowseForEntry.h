#pragma once
// A plain entry picker for the tests that need one without the browser: a file dialog for a file of the kind
// (skipped when a file is given), then a modal list of that file's entries. A file of one entry gives it at once;
// a file without entries is refused with a message.
//
// Main thread only.

#include <string>
#include <vector>

#include "foundation/files/FileTypes.h"

namespace zt::test {

// True with the chosen file and entry; false (FileName and Entry unchanged) when the user cancels or the file has
// no entries. Raises the entry files' errors of a file that cannot be read.
bool BrowseForEntryStandIn(TFileTypeId fileType, std::string& fileName, std::string& entry);

// The identifiers of the file's entries, in file order; EEntryError when it cannot be read.
std::vector<std::string> EntryIdentifiers(const std::string& fileName);

// "'<file>' holds no entries."
std::string NoEntriesMessage(const std::string& fileName);

}  // namespace zt::test
