#pragma once
// The editor library's openers of documents by their kind (shell/DocumentOpeners.h), and File > Open.
//
// Main thread only.

#include <string>

#include "foundation/files/FileTypes.h"
#include "shell/DocumentOpeners.h"

namespace zt {

// Opens a file of its kind (parameter or gradient files, palettes too) in a browser on its entries.
class TBrowserOpener final : public IDocumentOpener {
 public:
  explicit TBrowserOpener(TFileTypeId kind) : FKind(kind) {}
  void Open(const std::string& fileName) override;

 private:
  TFileTypeId FKind;
};

// Opens every other file, and one of no known kind, in the formula editor (which asks to revert a file it already
// shows).
class TEditorOpener final : public IDocumentOpener {
 public:
  void Open(const std::string& fileName) override;
};

// Registers the browser for parameter and gradient files and the formula editor for every file no other window
// opens.
void InstallDocumentOpeners();

// File > Open: Qt's own dialog, modal to the active window, over the kinds of files the program opens (the filter
// chosen last, the "OpenFormat" setting, comes first) in the "open" folder. Each chosen file is opened by its kind
// in the order the dialog gives them; the folder of the first becomes the "open" folder when "RememberOpenFolder"
// is on. Cancel does nothing.
void OpenFileDialog();

}  // namespace zt
