#pragma once
// The file dialogs of the editor and browser: Qt's own dialogs (the same on every desktop), modal to the active
// window. Main thread only.

#include <QString>

#include <string>

namespace zt {

// A filter of the form "Description|patterns;...|..." as Qt writes it: "Description (patterns ...);;...". The
// pattern "*.*" (any file) becomes "*", which also takes names without an extension.
QString QtFileFilter(const std::string& filter);

// Asks for an image file; empty when cancelled. Titled "Open Image" when Title is empty. Starts in the folder an
// image was last taken from, else the configured image folder; a chosen file's folder is remembered.
std::string OpenImageDialog(const std::string& title = "");

}  // namespace zt
