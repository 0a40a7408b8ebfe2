#pragma once
// Opening documents by their kind. Every kind of file that opens in a window of its own has one opener, registered
// by the library that makes those windows from the program's entry: fractal files the fractal windows
// (shell/fractal/FractalOpeners.h), parameter and gradient files the browser, every other file (and a file of no known
// kind) the formula editor. Render job backups are the shell's own: they go back into the render queue after the
// user saw what they write (RestoreRenderJob), with no registration.
//
// Main thread only.

#include <stdexcept>
#include <string>

#include "foundation/files/FileTypes.h"

namespace zt {

class EOpenDocumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Opens a file in a window; what it raises reaches the caller of OpenFileByType.
class IDocumentOpener {
 public:
  virtual void Open(const std::string& fileName) = 0;

 protected:
  ~IDocumentOpener() = default;
};

// The fractal windows: they open fractal files, and make a new fractal for File > New > Fractal.
class IFractalWindowOpener : public IDocumentOpener {
 public:
  virtual void NewFractal() = 0;

 protected:
  ~IFractalWindowOpener() = default;
};

// The opener of the files of Kind and of its special kinds (".zal" is a special gradient file), or nullptr. The
// registered object is not owned and outlives its registration; nullptr removes it.
void SetDocumentOpener(TFileTypeId kind, IDocumentOpener* opener);
IDocumentOpener* DocumentOpener(TFileTypeId kind);
// The opener of every file no other opener takes.
void SetOtherDocumentOpener(IDocumentOpener* opener);
IDocumentOpener* OtherDocumentOpener();

// The fractal windows; also the opener of fractal files. While none is registered, File > New > Fractal is
// disabled.
void SetFractalWindowOpener(IFractalWindowOpener* opener);
IFractalWindowOpener* FractalWindowOpener();

// Opens FileName with the opener of its kind: the kind's own, else that of the kind it is a special kind of, else
// the other documents' opener. Raises EOpenDocumentError "Cannot open '<file>': documents of this kind cannot be
// opened in this version" when there is none.
void OpenFileByType(const std::string& fileName);

}  // namespace zt
