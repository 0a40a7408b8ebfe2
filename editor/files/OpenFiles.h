#pragma once
// Opening files by their kind: the shell's OpenFileByType and File > Open once the editor's services are installed.
//
// Main thread only.

#include <string>

namespace zt {

// Fractal files go to a fractal window; parameter and gradient files (palettes too) to a browser on their entries;
// a render job backup back into the render queue after the user saw what it writes (RestoreRenderJob); every other
// file, and one of no known kind, to the formula editor (which asks to revert a file it already shows). What the opener raises (a backup that cannot be read) reaches the caller.
void OpenFileOfKind(const std::string& fileName);

// File > Open: Qt's own dialog, modal to the active window, over the kinds of files the program opens (the filter
// chosen last, the "OpenFormat" setting, comes first) in the "open" folder. Each chosen file is opened by its kind
// in the order the dialog gives them; the folder of the first becomes the "open" folder when "RememberOpenFolder"
// is on. Cancel does nothing.
void OpenFileDialog();

}  // namespace zt
