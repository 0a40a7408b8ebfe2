#pragma once
// Reading picture files into the pixels of an Image class. Importers are asked in the order they were registered
// (BMP, PNG, JPEG at start-up); each looks only at files with its extensions, so a ".bmp" holding a PNG picture is
// refused rather than read by the PNG importer. Importers keep no state and serve every thread.

#include <memory>
#include <stdexcept>
#include <string>

#include "compiler/runtime/SystemImage.h"
#include "foundation/images/GenericImageReader.h"

namespace zt {

// A picture file that no importer reads, or a BMP variant we do not read; the message is the one shown.
class EImageLoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TImageImporter {
 public:
  virtual ~TImageImporter() = default;
  // Reads FileName into Image and answers true, or answers false when the file is not of this importer's kind.
  // A file of its kind that it cannot read raises EImageLoadError or the reader's own error.
  virtual bool Import(ISystemImage& image, const std::string& fileName) = 0;
};

// Uncompressed BMP files of 24 or 32 bits per pixel.
class TBitmapImageImporter : public TImageImporter {
 public:
  bool Import(ISystemImage& image, const std::string& fileName) override;
};

// Files that a line reader of the foundation reads, by one or two extensions (with the dot; empty for none).
class TGenericImageImporter : public TImageImporter {
 public:
  TGenericImageImporter(std::string fileExt1, std::string fileExt2, TGenericImageReaderClass readerClass);
  bool Import(ISystemImage& image, const std::string& fileName) override;

 private:
  std::string FFileExt1;
  std::string FFileExt2;
  TGenericImageReaderClass FReaderClass;
};

// Appends an importer to the list the Image classes ask; called at start-up, before any picture is loaded.
void RegisterImporter(std::unique_ptr<TImageImporter> importer);

// Reads FileName into Image with the first importer that takes it; EImageLoadError "Could not open image '...'"
// when none does.
void ImportImageFile(ISystemImage& image, const std::string& fileName);

}  // namespace zt
