#pragma once
// The browser as the program's modal dialogs: picking an entry of a file (a formula, coloring, transformation,
// plug-in class, gradient or parameter entry, or a replacement for a missing one) and choosing where a parameter or
// gradient entry is saved. Each call runs one modal browser and deletes it.
//
// Main thread only.

#include <memory>
#include <string>

#include "foundation/files/FileTypes.h"

namespace zt {

class IPreviewContext;

// True with the file and entry chosen. An empty FileName starts at the last file of the kind, and then the choice
// becomes that last file; a given one selects Entry in it and leaves the last file alone. Restriction ("file:Class";
// empty for none) limits plug-in lists to classes derived from it; with Replace the caption asks for a replacement
// of Entry in FileName. PreviewContext is the layer a formula entry is previewed in (nullptr: the base parameter set
// of its kind). False when cancelled: FileName and Entry stay (an empty FileName already the last file).
bool BrowseForEntry(const TFileType& kind, std::string& fileName, std::string& entry,
                    const std::string& restriction = {}, bool replace = false,
                    std::shared_ptr<const IPreviewContext> previewContext = nullptr);

// The save dialog for a parameter entry: true with the file, the entry identifier and the title checked by the
// dialog (any entries of that title are for the caller's write to replace), and whether the formulas go with it.
// An empty FileName starts at the last parameter file. False when cancelled.
bool BrowseSaveParameters(std::string& fileName, std::string& entry, std::string& title, bool& saveFormulas);
// The same for a gradient entry, telling which parts are saved; an empty FileName stays empty.
bool BrowseSaveGradient(std::string& fileName, std::string& entry, std::string& title, bool& saveColor,
                        bool& saveOpacity);

}  // namespace zt
