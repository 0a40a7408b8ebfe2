#pragma once
// Opening documents by their kind. Fractal and parameter files go to the fractal windows' openers, render job
// backups back into the render queue after the user saw what they write (RestoreRenderJob), every other file
// (and a file of no known kind) to the formula editor. The fractal windows fill their slots from the program's
// entry; an empty slot disables the commands that call it.
//
// Main thread only.

#include <functional>
#include <stdexcept>
#include <string>

namespace zt {

class EOpenDocumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TFractalWindowOpeners {
  std::function<void()> NewFractal;
  std::function<void(const std::string& fileName)> OpenFractal;
  std::function<void(const std::string& fileName)> OpenParameters;
};

TFractalWindowOpeners& FractalWindowOpeners();

// Opens FileName by its kind: through the editor's services when they offer it, else as above. Raises EOpenDocumentError "Cannot open '<file>': documents of this kind cannot be
// opened in this version" when the slot for the kind is empty; exceptions of the opener reach the caller.
void OpenFileByType(const std::string& fileName);

}  // namespace zt
