#pragma once
// Opening files by their kind: the shell's OpenFileByType once the editor's services are installed.
//
// Main thread only.

#include <string>

namespace zt {

// Fractal files go to a fractal window; parameter and gradient files (palettes too) to a browser on their entries;
// a render job backup back into the render queue, then the Render to Disk tool window shows when it is
// registered; every other file, and one of no known kind, to the formula editor (which asks to revert a file it
// already shows). What the opener raises (a backup that cannot be read) reaches the caller.
void OpenFileOfKind(const std::string& fileName);

}  // namespace zt
