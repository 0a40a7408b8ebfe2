#pragma once
// How documents get into fractal windows: a new fractal, a fractal file or a parameter entry, each into a new
// window or into the untouched window of the start-up action; finding the window that already shows a document;
// and the start-up action itself. The File menu, the command line, the recent documents and the browser reach
// them through the fractal window opener (shell/DocumentOpeners.h) that InstallFractalOpeners registers.
//
// A window records where its document came from: a fractal file (FileName) or a parameter entry
// (ParameterFileName, ParameterEntry); new and default fractals have neither. A document is "already open" in a
// window when the file is the same file on disk (however it is spelled) and, for an entry, the entry's name is
// equal without regard to letter case.
//
// Loads are shown, not passed on: the window still opens (with the default fractal when a new window's load
// failed). Every routine returns the window that shows the document, or nullptr when none does.
//
// Main thread only.

#include <functional>
#include <string>

#include "document/Fractal.h"
#include "layers/CollectionParReader.h"

namespace zt {

class TFractalForm;

// "This document is already open:" questions and warnings, with the file (and the entry) named.
std::string AlreadyOpenFileQuestion(const std::string& fileName);
std::string AlreadyOpenEntryQuestion(const std::string& fileName, const std::string& entry);
std::string AlreadyOpenFileWarning(const std::string& fileName);
std::string AlreadyOpenEntryWarning(const std::string& fileName, const std::string& entry);

inline constexpr char kOpeningParametersProgress[] = "Opening parameter set";
inline constexpr char kOpenParametersUndo[] = "Open Parameters";
inline constexpr char kPastingParametersProgress[] = "Pasting parameter set";
inline constexpr char kPasteUndo[] = "Paste";

// What parameter text loads into a window, from the Fractal settings "UseParameterSize", "UseParameterResolution",
// "UseParameterGamma", "UseParameterAspect" and "UseParameterAntiAliasing".
TFractalLoadOptions ParameterLoadOptions();

// Loads the parameter entry that Source makes into the window's document inside the edit bracket the caller
// opened, which this closes with Description on every path (also when Source fails): the window's defaults first,
// then the text with ParameterLoadOptions (at the current frame while Animating), under the progress operation
// ProgressTitle; the reader shows its warnings.
void LoadParameterSource(TFractalForm& form, const std::function<TParEntrySource()>& source,
                         const char* description, const char* progressTitle, bool animating = false);

// The fractal windows, front to back: the active one first, then the others from the newest.
std::vector<TFractalForm*> FractalForms();
TFractalForm* FindFractalFileWindow(const std::string& fileName);
TFractalForm* FindFractalWindow(const std::string& fileName, const std::string& entry);

// The untouched start-up window (reused: its history is reset after the load) or a new window; either way with an
// edit bracket open on its document, which the caller closes.
TFractalForm* GetStartupFractalForm();

// File > New > Fractal: the default parameter set, or a window on a formula the user picks (nullptr when the user
// cancels), by the Fractal setting "NewAction".
TFractalForm* NewFractal();
TFractalForm* OpenFractalFile(const std::string& fileName);
// AsDefault: the window shows the entry as a new fractal ("FractalN", no parameter names kept).
TFractalForm* OpenParameterEntry(const std::string& fileName, const std::string& entry, bool asDefault);
TFractalForm* OpenParameters(const std::string& fileName, const std::string& entry);
// The Fractal settings' "DefaultFile" and "DefaultEntry" as a new fractal; without a default file the built-in
// default fractal.
TFractalForm* OpenDefaultParameters();
// The General setting "StartupAction"; when no window results, a browser window opens.
TFractalForm* RunStartupAction();

// Registers the fractal windows as the opener of fractal files and of new fractals.
void InstallFractalOpeners();

}  // namespace zt
