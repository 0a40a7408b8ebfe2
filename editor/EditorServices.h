#pragma once
// Fills the shell's slots for the formula editor and browser (shell/EditorServices.h) with what this library
// offers, registers its openers of documents (shell/DocumentOpeners.h), and fills the Compiler Messages slot of the
// tool windows (shell/ToolWindowServices.h). Called by the program's
// entry once, before the main form exists. Main thread only.

namespace zt {

void InstallEditorServices();

}  // namespace zt
