#pragma once
// The formula editor's and browser's services as the shell calls them. The editor library fills the slots from the
// program's entry, before the main form exists; an empty slot disables the commands that call it. The open dialog
// and the browser have stand-ins (a file dialog) until then.
//
// Main thread only.

#include <functional>
#include <string>

#include "foundation/FileTypes.h"

namespace zt {

struct TEditorServices {
  // File > Open: asks for files and opens every chosen one by its kind.
  std::function<void()> OpenFileDialog;
  // Opens a browser window.
  std::function<void()> ShowBrowser;
  // Opens FileName in a formula editor window (every kind of file the fractal windows do not open).
  std::function<void(const std::string& fileName)> OpenEditorFile;
  // A new formula editor window on an empty file of the kind.
  std::function<void(TFileTypeId fileType)> NewEditorWindow;
  // The modal Update Public Formulas dialog.
  std::function<void()> UpdatePublicFormulas;
};

// The process's slots; OpenFileDialog and ShowBrowser start with the stand-in.
TEditorServices& EditorServices();

// The stand-in of both: a file dialog titled "Open" over the program's kinds of files; every chosen file is opened
// by its kind.
void OpenFileDialogStandIn();

}  // namespace zt
