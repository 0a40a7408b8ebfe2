#pragma once
// Whether a class entry derives from a given class: the plug-in lists of the browser and the entry search show
// only the classes that reach the restriction through their chain of ancestors. Main thread only (it opens files
// through the file manager).

#include <string>

namespace zt {

class TEntryData;

// Restriction is "file:Class" (the file without its folder). Holds for every entry when it is empty; never for an
// entry without a title of its own. Otherwise the entry itself and then its ancestors are compared with it,
// ignoring case: an ancestor named "Class" lies in the file of the class that names it, one named "file:Class" in
// that file, found in the formula search paths. A chain that comes back to a class it named before, or names a
// file or class that cannot be found, does not hold (silently). FileName is the full name of Entry's file.
bool ClassMatchesRestriction(TEntryData& entry, const std::string& fileName, const std::string& restriction);

}  // namespace zt
